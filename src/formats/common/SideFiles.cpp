/*
 * Walks the georeferences of an image's side files to load them, copy them out or write one back.
 * Loading hands each external entry the image size and reads it; the lookups only test and copy
 * what the entries then hold. They share one walk that opens and closes each property and stops
 * once its callback answers true. A null list counts as empty throughout.
 */
#include "formats/common/SideFiles.h"

#include <ovin/codec/FormatCodecCorrelation.h>
#include <ovin/georef/FormatCodecExternalCorrelation.h>

namespace InternalFormats {

namespace {

/// Calls `use` with each georeference of the side files that passes, until it answers true.
template <class Use> void forEachGeoreference(CorrelationPropertySetIterator* sideFiles, bool validOnly, Use use)
{
    if (!sideFiles)
        return;
    for (sideFiles->start(); !sideFiles->endOfList(); sideFiles->step()) {
        const auto* c = dynamic_cast<const Ovin::FormatCodecCorrelation*>(sideFiles->openProperty());
        // `use` runs while the property is open, and its answer is kept so that the property is
        // closed before an early return as well.
        const bool done = c && (!validOnly || c->isValid()) && use(*c);
        sideFiles->closeProperty();
        if (done)
            return;
    }
}

} // namespace

void readSideFiles(CorrelationPropertySetIterator* sideFiles, int height, int width)
{
    if (!sideFiles)
        return;
    for (sideFiles->start(); !sideFiles->endOfList(); sideFiles->step()) {
        if (auto* external = dynamic_cast<Ovin::FormatCodecExternalCorrelation*>(sideFiles->openProperty())) {
            // The size is set before the read, so that it is already there when the side file is
            // read.
            external->setImageDimensions(height, width);
            external->readCorrelation();
        }
        sideFiles->closeProperty();
    }
}

void appendSideFiles(CorrelationPropertySetIterator* sideFiles, Ovin::FormatCodecPropertySetIterator& set,
                     bool validOnly)
{
    forEachGeoreference(sideFiles, validOnly, [&](const Ovin::FormatCodecCorrelation& c) {
        set.appendProperty(static_cast<const Ovin::FormatCodecPropertyInterface*>(&c));
        // Answering false keeps the walk going, so every match is appended and not just the first.
        return false;
    });
}

Ovin::FormatCodecPropertyInterface* firstSideFile(CorrelationPropertySetIterator* sideFiles, bool validOnly)
{
    Ovin::FormatCodecPropertyInterface* first = nullptr;
    forEachGeoreference(sideFiles, validOnly, [&](const Ovin::FormatCodecCorrelation& c) {
        // Cloned while the property is still open; the copy is what the caller gets.
        first = c.clone();
        return true;
    });
    return first;
}

Ovin::FormatCodecPropertyInterface* unusableSideFile(CorrelationPropertySetIterator* sideFiles)
{
    Ovin::FormatCodecPropertyInterface* first = nullptr;
    forEachGeoreference(sideFiles, false, [&](const Ovin::FormatCodecCorrelation& c) {
        // An invalid entry without a cause is passed over too, as it could not say why it is
        // unusable.
        if (c.isValid() || !c.hasUnusableCause())
            return false;
        first = c.clone();
        return true;
    });
    return first;
}

// Two walks, so that list order does not let an unusable entry win: with an unusable one first and
// a valid one second, the second is returned.
Ovin::FormatCodecPropertyInterface* sideFileGeoreference(CorrelationPropertySetIterator* sideFiles)
{
    if (Ovin::FormatCodecPropertyInterface* valid = firstSideFile(sideFiles, true))
        return valid;
    return unusableSideFile(sideFiles);
}

void writeSideFile(Ovin::FormatCodecPropertyInterface* property, int height, int width, int bitsPerPixel)
{
    // A null property fails the cast as well, so it is skipped without an error, like one of
    // another kind or one that is not valid.
    auto* side = dynamic_cast<Ovin::FormatCodecExternalCorrelation*>(property);
    if (!side || side->getIdentifier() != Ovin::kPropertyCorrelation || !side->isValid())
        return;
    side->setImageDimensions(height, width);
    side->setImageBitsPerPixel(bitsPerPixel);
    side->writeCorrelation();
}

} // namespace InternalFormats
