/*
 * Writes one gray or RGB picture, with its georeference, to a JPEG 2000 file, pulling the pixels
 * row by row from the host's iterator. The frame collects the data model, bit depths and
 * properties first, and the model has to be set before the bit depths, which are checked against
 * it. writeImageFileFrame then checks the frame against the rows, lets inscribeParameters reduce
 * the properties to one FileInfo, and runs a CJp2Compressor on it. The compressor passes the
 * encoder a callback that fetches a row per call and splits it into bands. Side files are written
 * last, after a successful encode.
 */
#include "formats/jpeg2000/Jpeg2000WriteFile.h"

#include "codec/WriteFailure.h"

#include <ovin/base/StringBuffer.h>
#include <ovin/codec/FormatCodecException.h>
#include <ovin/codec/FormatCodecImageProperties.h>
#include <ovin/codec/RowIteratorInterface.h>
#include <ovin/georef/FormatCodecExternalCorrelation.h>

#include "codec/CorrelationCopy.h"
#include "formats/common/FilePath.h"
#include "formats/common/SideFiles.h"
#include "formats/jpeg2000/Jpeg2000Writer.h"

#include <array>
#include <cmath>
#include <cstring>
#include <strings.h>

using Ovin::DataModelAttributes;
using Ovin::FormatCodecException;
using Ovin::FormatCodecPropertyInterface;

namespace {

// Throws a pointer to a heap object, so a handler has to catch FormatCodecException*; a catch by
// reference does not match.
[[noreturn]] void throwCodec(const char* message, FormatCodecException::ExceptionType type)
{
    throw new FormatCodecException(Ovin::AsciiStringBuffer(message), type);
}

/// Per compression type: the target ratio and the resource texts of its name and description.
struct CompressionChoice {
    float rate;
    unsigned nameId;
};
// The index is the compression type, so reordering the entries changes what a type means. The
// description's text id is nameId + 1: type 2 has ratio 10, name 17125 and description 17126.
constexpr std::array<CompressionChoice, 4> kChoices{{{1, 17121}, {4, 17123}, {10, 17125}, {25, 17127}}};

bool isChoice(int compression)
{
    return compression >= 0 && compression < int(kChoices.size());
}

bool isRaw(const std::string& text)
{
    return strcasecmp(text.c_str(), "RAW") == 0;
}

// The copy ends at the first zero byte or at the buffer's byte count, whichever comes first, so
// the text need not be terminated. A null buffer gives an empty string.
std::string textOf(const Ovin::FormatCodecStringProperty& property)
{
    Ovin::StringBuffer value;
    property.getValue(value);
    const auto* bytes = reinterpret_cast<const char*>(value.data());
    const std::size_t limit = value.numDataBytes() > 0 ? std::size_t(value.numDataBytes()) : 0;
    return bytes ? std::string(bytes, strnlen(bytes, limit)) : std::string();
}

/// The georeference to write for a picture of `height` rows, in degrees where its angles are in other units: the
/// file holds angles in degrees only.
void placeImage(const Ovin::FormatCodecCorrelation& given, Ovin::FormatCodecGeoCorrelation& geo)
{
    Ovin::copyGeoreference(given, geo);
    Ovin::angleUnitsToDegrees(geo);
}

} // namespace

// A type outside the table keeps its number in compression_ but shows the texts of entry 0.
Jpeg2000CompressionType::Jpeg2000CompressionType(int compression) : compression_(compression)
{
    dataType_ = kDataNone;
    usage_ = kUsageWrite;
    level_ = 1;
    const unsigned nameId = kChoices[isChoice(compression) ? std::size_t(compression) : 0].nameId;
    setTexts(nameId, nameId + 1);
}

Jpeg2000Compression::Jpeg2000Compression(int compression) : CopyCloned(int(kChoices.size()))
{
    identifier_ = Ovin::kPropertyCompression;
    dataType_ = kDataExclusiveSet;
    required_ = true;
    usage_ = kUsageWrite;
    level_ = 1;
    setTexts(17113, 17114);
    // The local choice ends with each pass, so this relies on appendProperty storing a copy.
    for (int each = 0; each < int(kChoices.size()); ++each) {
        Jpeg2000CompressionType choice(each);
        appendProperty(&choice);
    }
    defaultIndex_ = 0;
    // An unknown type falls back to lossless, while the default index stays 0 whatever is
    // selected.
    if (!selectCompression(compression))
        selectCompression(Jpeg2000CompressionType::kLossless);
}

// Matches on the type that each entry holds, not on its position. When nothing matches, the
// selection stays as it was.
bool Jpeg2000Compression::selectCompression(int compression)
{
    for (int i = 0; i < getNumProperties(); ++i) {
        auto* choice = dynamic_cast<Jpeg2000CompressionType*>(getProperty(i));
        if (choice && choice->type() == compression) {
            setSelectedIndex(i);
            return true;
        }
    }
    return false;
}

int Jpeg2000Compression::getCompressionType(int index) const
{
    auto* choice = dynamic_cast<Jpeg2000CompressionType*>(getProperty(index));
    return choice ? choice->type() : Jpeg2000CompressionType::kLossless;
}

// Goes from the selected index to the entry's type and from there to the table, so a selected type
// 3 gives 25. A type outside the table gives the ratio of entry 0, which is 1.
float Jpeg2000Compression::rate() const
{
    const int type = getCompressionType(getSelectedIndex());
    return kChoices[isChoice(type) ? std::size_t(type) : 0].rate;
}

// Starts the reading that the destructor ends, so `rows` has to outlive this object. The row
// buffer is sized once, from the iterator's row bytes.
CJp2Compressor::CJp2Compressor(const Ovin::FileSpecifier& file, Ovin::RowIteratorInterface& rows,
                               const Jpeg2000::FileInfo& info)
    : file_(file), rows_(rows), info_(info), row_(rows.rowBytes())
{
    rows_.beginReadingRows();
}

// Ending the reading here covers a failed or throwing Compress as well.
CJp2Compressor::~CJp2Compressor()
{
    rows_.doneReadingRows();
}

bool CJp2Compressor::Compress()
{
    const std::string path = InternalFormats::pathOf(file_);
    if (path.empty())
        return false;
    // The georeference stays empty in the request unless inscribeParameters found one worth
    // writing.
    Jpeg2000::WriteRequest request{info_.width, info_.height, info_.bands, info_.rate, {}};
    if (info_.georeferenced)
        request.geo = info_.geo;
    int line = 0;
    std::string error;
    // `line` counts the calls, so the first one passes 0 and reads without stepping. Three rows
    // give calls 0, 1 and 2 and two steps of the iterator.
    const bool written = Jpeg2000::writeJpeg2000(
        path, request, [&](std::span<std::uint8_t* const> bands) { return WriteReadLine(line++, bands); }, error);
    // The comparison is on the exact text, so the writer's wording and this one have to change
    // together.
    if (!written && !error.empty())
        Ovin::WriteFailure::note(error == "the rows stopped" ? "the write was cancelled" : error);
    return written;
}

// `nextLine` only tells the first call from later ones; it does not seek. Lines therefore have to
// be asked for in order, once each. False means that the iterator would not step on.
bool CJp2Compressor::WriteReadLine(int nextLine, std::span<std::uint8_t* const> bandBuffers)
{
    if (nextLine > 0 && !rows_.incrementRowPointer())
        return false;
    rows_.getRow(&row_);
    const std::uint8_t* in = row_.dataPtr();
    const auto width = std::size_t(info_.width);
    if (bandBuffers.size() == 1) {
        std::memcpy(bandBuffers[0], in, width);
    } else {
        // Pixels are four bytes apart even when three bands are written, and the fourth byte is
        // then skipped. Band 2 of pixel 5 comes from in[22].
        for (std::size_t b = 0; b < bandBuffers.size() && b < 4; ++b) {
            std::uint8_t* band = bandBuffers[b];
            for (std::size_t i = 0; i < width; ++i)
                band[i] = in[4 * i + b];
        }
    }
    return true;
}

bool Jpeg2000WriteFile::writeImageFileFrame(Ovin::WriteImageFileFrameInterface* frameInterface,
                                            Ovin::RowIteratorInterface* rows)
{
    auto* frame = dynamic_cast<Jpeg2000WriteFileFrame*>(frameInterface);
    if (written_ || !frame || !rows) {
        Ovin::WriteFailure::note(written_ ? "a JPEG 2000 file holds one image" : "no frame or no rows were given");
        return false;
    }
    const bool gray = frame->model_ == DataModelAttributes::kModelGray;
    if (!gray && frame->model_ != DataModelAttributes::kModelRgb) {
        Ovin::WriteFailure::note("JPEG 2000 is written from gray and RGB images only");
        return false;
    }
    // WriteReadLine trusts the row to hold width bytes for gray and 4 * width for RGB, so shorter
    // rows are refused here: an RGB frame 1000 wide needs at least 4000. The product is taken in
    // 64 bits so that a large width cannot overflow.
    if (frame->width_ < 1 || frame->height_ < 1 || rows->numRows() != frame->height_ ||
        rows->numColumns() != frame->width_ ||
        std::int64_t(rows->rowBytes()) < std::int64_t(frame->width_) * (gray ? 1 : 4)) {
        Ovin::WriteFailure::note("the rows do not fit the frame");
        return false;
    }
    Jpeg2000::FileInfo info;
    frame->inscribeParameters(info);
    // Set before the encode, so a failed encode also uses up this object, while the refusals above
    // leave it free for another try.
    written_ = true;
    bool complete = false;
    {
        // The block ends the compressor, and with it the reading of rows, before a side file is
        // written.
        CJp2Compressor compressor(file_, *rows, info);
        complete = compressor.Compress();
    }
    // Side files describe the image, so they are written only once it exists.
    if (complete)
        for (Ovin::FormatCodecExternalCorrelation* side : info.sideFiles) {
            // Height goes first here. Where bitsUsed_ is 0, the depth passed on is 8 for gray and
            // 24 for RGB.
            side->setImageDimensions(info.height, info.width);
            side->setImageBitsPerPixel(frame->bitsUsed_ ? frame->bitsUsed_ : (gray ? 8 : 24));
            side->writeCorrelation();
        }
    return complete;
}

Jpeg2000WriteFileFrame::Jpeg2000WriteFileFrame(CorrelationPropertySetIterator* sideFiles)
    : PalettelessWriteFileFrame(sideFiles)
{}

Jpeg2000WriteFileFrame::~Jpeg2000WriteFileFrame() = default;

void Jpeg2000WriteFileFrame::setDataModel(DataModelAttributes::DataModelType model)
{
    if (model != DataModelAttributes::kModelGray && model != DataModelAttributes::kModelRgb)
        throwCodec("Unsupported data model", FormatCodecException::kInvalidPixelLayout);
    model_ = model;
}

// RGB takes 32 only, matching the four bytes per pixel that the rows are read with; whether the
// fourth counts is left to the bits used.
void Jpeg2000WriteFileFrame::setBitsPerPixel(int bits)
{
    if (!(model_ == DataModelAttributes::kModelGray ? bits == 8
                                                    : model_ == DataModelAttributes::kModelRgb && bits == 32))
        throwCodec("Invalid bits used per pixel", FormatCodecException::kInvalidPixelLayout);
    bitsPerPixel_ = bits;
}

void Jpeg2000WriteFileFrame::setBitsUsedPerPixel(int bits)
{
    if (!(model_ == DataModelAttributes::kModelGray
              ? bits == 8
              : model_ == DataModelAttributes::kModelRgb && (bits == 24 || bits == 32)))
        throwCodec("Invalid bits used per pixel", FormatCodecException::kInvalidPixelLayout);
    bitsUsed_ = bits;
}

// The caller owns the result. Until the release the unique_ptr frees the set if an append throws.
// The local compression may end here because the set stores copies.
Ovin::FormatCodecPropertySetIterator* Jpeg2000WriteFileFrame::newPropertySetIterator()
{
    auto set = std::make_unique<Jpeg2000PropertySetIterator>();
    if (correlation_.isValid())
        set->appendProperty(static_cast<const FormatCodecPropertyInterface*>(&correlation_));
    const Jpeg2000Compression compression;
    set->appendProperty(static_cast<const FormatCodecPropertyInterface*>(&compression));
    InternalFormats::appendSideFiles(sideFiles_.get(), *set, false);
    return set.release();
}

FormatCodecPropertyInterface* Jpeg2000WriteFileFrame::getProperty(Ovin::PropertyIdentifier identifier)
{
    switch (identifier) {
    case Ovin::kPropertyCompression: return new Jpeg2000Compression;
    // A georeference of GeoTIFF's kind, which can hold the EPSG code that the file keeps beside the corners.
    case Ovin::kPropertyCorrelation: return new Ovin::FormatCodecGeoCorrelation;
    default: return nullptr;
    }
}

// False is returned for a no-data value only. A null, an unknown kind or an invalid georeference
// is dropped and still reported as accepted.
bool Jpeg2000WriteFileFrame::setProperty(const FormatCodecPropertyInterface* property)
{
    if (!property)
        return true;
    switch (property->getIdentifier()) {
    case Ovin::kPropertyCompression:
    case Ovin::kPropertyAssociation:
    case Ovin::kPropertyTransparency: properties_->appendProperty(property); break;
    case Ovin::kPropertyCorrelation:
        if (auto* c = dynamic_cast<const Ovin::FormatCodecCorrelation*>(property); c && c->isValid())
            properties_->appendProperty(property);
        break;
    // The file holds no no-data value: refused, so that a host can say the copy lacks it.
    case Ovin::kPropertyVoidData: return false;
    default: break;
    }
    return true;
}

// Walks the properties in the order given, so a later compression, text or transparency replaces
// an earlier one, while side files add up. The pointers gathered are used after their properties
// are closed, which relies on the list keeping its entries.
void Jpeg2000WriteFileFrame::inscribeParameters(Jpeg2000::FileInfo& info)
{
    const Jpeg2000Compression* compression = nullptr;
    // The last georeference given holds, whichever codec's it is: a host hands over the source's before the one
    // moved to what it writes.
    const Ovin::FormatCodecCorrelation* georeference = nullptr;
    const Jpeg2000StringProperty* datum = nullptr;
    const Jpeg2000StringProperty* projection = nullptr;
    bool alpha = false;
    info.sideFiles.clear();
    for (properties_->start(); !properties_->endOfList(); properties_->step()) {
        FormatCodecPropertyInterface* property = properties_->openProperty();
        // A null property is sent to the default case, so the loop still closes it and moves on.
        switch (property ? property->getIdentifier() : Ovin::kPropertyCodecSpecific) {
        case Ovin::kPropertyCompression: compression = dynamic_cast<const Jpeg2000Compression*>(property); break;
        case Ovin::kPropertyCorrelation:
            // Tested before the general kind so that a side file never becomes the georeference,
            // not even an invalid one, which is dropped.
            if (auto* side = dynamic_cast<Ovin::FormatCodecExternalCorrelation*>(property)) {
                if (side->isValid())
                    info.sideFiles.push_back(side);
            } else if (auto* other = dynamic_cast<const Ovin::FormatCodecCorrelation*>(property)) {
                georeference = other;
            }
            break;
        case Ovin::kPropertyAssociation:
            if (auto* text = dynamic_cast<const Jpeg2000StringProperty*>(property))
                (text->typeId() == Jpeg2000StringProperty::kDatum ? datum : projection) = text;
            break;
        case Ovin::kPropertyTransparency:
            if (auto* t = dynamic_cast<const Ovin::FormatCodecTransparency*>(property))
                alpha = t->getTransparencyModel() == Ovin::FormatCodecTransparency::kAlphaChannel;
            break;
        default: break;
        }
        properties_->closeProperty();
    }

    info.width = width_;
    info.height = height_;
    // RGB keeps its fourth byte as the opacity only with 32 bits used and an alpha channel said to be there.
    info.bands = model_ == DataModelAttributes::kModelGray ? 1 : bitsUsed_ == 32 && alpha ? 4 : 3;
    // Without a compression property the ratio is 1, that of the table's first entry.
    info.rate = compression ? compression->rate() : 1;
    info.geo = {};
    // With no georeference given, the frame's own correlation_ stands in, so that a datum or
    // projection alone still has a placement to go with.
    placeImage(georeference ? *georeference : correlation_, info.geo.georeference);
    // "RAW" is the file's word for no datum or projection; such a text is not stored.
    const std::string datumText = datum ? textOf(*datum) : "RAW";
    const std::string projectionText = projection ? textOf(*projection) : "RAW";
    info.geo.datum = isRaw(datumText) ? std::string() : datumText;
    info.geo.projection = isRaw(projectionText) ? std::string() : projectionText;
    // A map that places no picture is written as none.
    const Ovin::FormatCodecGeoCorrelation& placed = info.geo.georeference;
    // Control points without an affine map are accepted as they are; otherwise the map for this
    // height must report no reason against its use.
    const bool placeable =
        (placed.hasControlPoints() && !placed.hasMapAffine()) || placed.mapAffine(height_).unusable() == nullptr;
    info.georeferenced = placeable && (georeference || !isRaw(datumText) || !isRaw(projectionText));
}
