/*
 * Turns an opened JPEG 2000 file into a frame with rows of pixels and a set of properties. The
 * frame's constructor does the checking: it opens the reader, fixes the pixel layout from the
 * number of bands, and builds the correlation, datum and projection from the reader's description.
 * getRowIterator and newPropertySetIterator rely on that having succeeded, since a failure throws
 * and leaves no frame. The text "RAW" stands for a datum or projection that is not given.
 */
#include "formats/jpeg2000/Jpeg2000ReadFile.h"

#include <ovin/base/StringBuffer.h>
#include <ovin/codec/FormatCodecException.h>
#include <ovin/codec/FormatCodecImageProperties.h>

#include "formats/common/FilePath.h"
#include "formats/common/InternalFormatsResourceFinder.h"

#include <algorithm>
#include <cmath>
#include <strings.h>

namespace {

[[noreturn]] void throwCorrupt(const std::string& cause = "Corrupt image file")
{
    // Thrown as a pointer, so a handler must catch a pointer to the exception, not a reference.
    throw new Ovin::FormatCodecException(Ovin::AsciiStringBuffer(cause.c_str()),
                                         Ovin::FormatCodecException::kCorruptImageFile);
}

/// A sound file of a kind that is not read, `cause` saying which.
[[noreturn]] void throwUnread(const std::string& cause)
{
    throw new Ovin::FormatCodecException(Ovin::AsciiStringBuffer(cause.c_str()),
                                         Ovin::FormatCodecException::kUnsupportedDataModel);
}

bool isRaw(const std::string& text)
{
    return strcasecmp(text.c_str(), "RAW") == 0;
}

} // namespace

Jpeg2000Correlation::Jpeg2000Correlation()
{
    identifier_ = Ovin::kPropertyCorrelation;
    usage_ = kUsageReadWrite;
}

Jpeg2000Correlation::Jpeg2000Correlation(const InternalFormats::RasterDescription& d)
    : height_(d.height), width_(d.width)
{
    // The georeference of the file's box, whole, under this codec's own name.
    if (d.georeference)
        static_cast<Ovin::FormatCodecGeoCorrelation&>(*this) = *d.georeference;
    else
        setUnusable("it holds a datum or projection and nothing that places the picture");
    identifier_ = Ovin::kPropertyCorrelation;
    usage_ = kUsageRead;
    setTexts(17111, 17112);
    // "WGS 84" with "UTM zone 33N" reads "WGS 84 / UTM zone 33N"; with a projection of "RAW" it is
    // "WGS 84" alone, and with a datum of "RAW" it stays empty.
    if (!isRaw(d.datum)) {
        description_ = d.datum;
        if (!isRaw(d.projection))
            description_ += " / " + d.projection;
    }
}

void Jpeg2000Correlation::getCoordinateSystemDescription(Ovin::StringBuffer& description) const
{
    description = Ovin::AsciiStringBuffer(description_.c_str());
}

Jpeg2000StringProperty::Jpeg2000StringProperty(const std::string& text, TypeId type)
    : CopyCloned(Ovin::AsciiStringBuffer(text.c_str()), int(text.size()) + 1), type_(type)
{
    identifier_ = Ovin::kPropertyAssociation;
    usage_ = kUsageReadWrite;
    setTexts(type == kDatum ? 17117 : 17118, type == kDatum ? 17117 : 17118);
    setValue(Ovin::AsciiStringBuffer(text.c_str()));
}

Ovin::ReadImageFileFrameInterface* Jpeg2000ReadFile::getFrame(int)
{
    // Each call makes a new frame that opens the file again. The side files are only lent to it
    // and stay with this object.
    return new Jpeg2000ReadFileFrame(file_, sideFiles_.get());
}

Jpeg2000ReadFileFrame::Jpeg2000ReadFileFrame(const Ovin::FileSpecifier& file, CorrelationPropertySetIterator* sideFiles)
    : RasterFrame(sideFiles), file_(file)
{
    if (!reader_.open(InternalFormats::pathOf(file_))) {
        // A variant that is not read is told apart from a damaged file first, since the two carry
        // different exception codes. A failure without a reason gets the general text.
        if (reader_.unreadVariant())
            throwUnread(reader_.failure());
        reader_.failure().empty() ? throwCorrupt() : throwCorrupt(reader_.failure());
    }
    const InternalFormats::RasterDescription& d = reader_.describe();
    // Gray, RGB, or RGB with opacity.
    if ((d.bands != 1 && d.bands != 3 && d.bands != 4) || !setLayout(d.width, d.height,
                                                                     d.bands == 1   ? 8
                                                                     : d.bands == 3 ? 24
                                                                                    : 32))
        throwCorrupt();
    // The correlation hangs on the datum: a file that names only a projection gets the projection
    // property and no correlation.
    if (!isRaw(d.datum)) {
        correlation_ = std::make_unique<Jpeg2000Correlation>(d);
        datum_ = std::make_unique<Jpeg2000StringProperty>(d.datum, Jpeg2000StringProperty::kDatum);
    }
    if (!isRaw(d.projection))
        projection_ = std::make_unique<Jpeg2000StringProperty>(d.projection, Jpeg2000StringProperty::kProjection);
    readSideFiles();
}

Jpeg2000ReadFileFrame::~Jpeg2000ReadFileFrame() = default;

Ovin::RowIteratorInterface* Jpeg2000ReadFileFrame::getRowIterator()
{
    // The layout set by the constructor chooses the iterator: four bands use 32 bits, three use 24
    // and one uses 8.
    if (bitsUsed_ == 32)
        return new Jpeg2000RowIteratorUC_32_32(reader_, height_, width_);
    if (bitsUsed_ == 24)
        return new Jpeg2000RowIteratorUC_24_32(reader_, height_, width_);
    return new Jpeg2000RowIteratorUC_8_8(reader_, height_, width_);
}

Ovin::FormatCodecPropertySetIterator* Jpeg2000ReadFileFrame::newPropertySetIterator()
{
    // Held by a unique_ptr so that an exception while properties are added does not leak the set;
    // release() at the end passes it to the caller.
    auto set = std::make_unique<Jpeg2000PropertySetIterator>();
    if (correlation_ && correlation_->isValid())
        set->appendProperty(static_cast<const Ovin::FormatCodecPropertyInterface*>(correlation_.get()));
    if (datum_)
        set->appendProperty(static_cast<const Ovin::FormatCodecPropertyInterface*>(datum_.get()));
    if (projection_)
        set->appendProperty(static_cast<const Ovin::FormatCodecPropertyInterface*>(projection_.get()));
    // The fourth byte of a pixel is its opacity.
    if (bitsUsed_ == 32) {
        const Ovin::FormatCodecTransparency alpha(Ovin::FormatCodecTransparency::kAlphaChannel);
        set->appendProperty(static_cast<const Ovin::FormatCodecPropertyInterface*>(&alpha));
    }
    appendSideFiles(*set);
    // One that cannot be used comes after every one that can, to say why.
    if (correlation_ && !correlation_->isValid() && correlation_->hasUnusableCause())
        set->appendProperty(static_cast<const Ovin::FormatCodecPropertyInterface*>(correlation_.get()));
    return set.release();
}
