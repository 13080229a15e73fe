/*
 * Picks the entry of a writer's side-file list that can carry a given georeference and returns a
 * filled copy of it. One pass over the list notes the first entry of the same class and the first
 * world-file entry, and the former wins. The copy keeps the class of the chosen entry and takes
 * its placement values from the georeference.
 */
#include "formats/common/SideFileEntry.h"

#include <ovin/codec/FormatCodecCorrelation.h>
#include <ovin/georef/FormatCodecWorldCorrelation.h>

#include <typeinfo>

std::unique_ptr<Ovin::FormatCodecCorrelation> sideFileEntryFor(const Ovin::FormatCodecCorrelation& georeference,
                                                               Ovin::FormatCodecPropertySetIterator* sideFiles)
{
    if (!sideFiles)
        return nullptr;
    const Ovin::FormatCodecCorrelation* sameClass = nullptr;
    const Ovin::FormatCodecCorrelation* world = nullptr;
    for (sideFiles->start(); !sideFiles->endOfList(); sideFiles->step()) {
        const auto* entry = dynamic_cast<const Ovin::FormatCodecCorrelation*>(sideFiles->openProperty());
        // An entry that itself names a source side file is no candidate, whatever its class.
        if (entry && !entry->namesSourceSideFile()) {
            // typeid asks for the exact class, so a subclass does not match here, while the
            // world-file test below accepts subclasses too.
            if (!sameClass && georeference.namesSourceSideFile() && typeid(*entry) == typeid(georeference))
                sameClass = entry;
            if (!world && dynamic_cast<const FormatCodecWorldCorrelation*>(entry))
                world = entry;
        }
        sideFiles->closeProperty();
    }
    const Ovin::FormatCodecCorrelation* chosen = sameClass ? sameClass : world;
    if (!chosen)
        return nullptr;
    std::unique_ptr<Ovin::FormatCodecCorrelation> entry(dynamic_cast<Ovin::FormatCodecCorrelation*>(chosen->clone()));
    if (!entry)
        return nullptr;
    Ovin::Point3d insertion;
    Ovin::Vector2d scale, resolution;
    double rotation = 0;
    Ovin::FormatCodecCorrelation::Units units{};
    // Values pass through the base interface alone, so source and entry may be of different
    // classes.
    georeference.getInsertionPoint(insertion);
    georeference.getScale(scale);
    georeference.getRotation(rotation);
    georeference.getResolution(resolution);
    georeference.getResolutionUnits(units);
    entry->setInsertionPoint(insertion);
    entry->setScale(scale);
    entry->setRotation(rotation);
    entry->setResolution(resolution);
    entry->setResolutionUnits(units);
    if (georeference.hasMapAffine())
        entry->keepMapAffine(georeference.mapAffine(0), 0);
    return entry;
}
