/*
 * Writes one gray or RGB image as a JPEG, to a named file or a caller's stream, by driving libjpeg
 * through Jfif::JpegEncoder. The frame first gathers size, colour space and a property list;
 * writeImageFileFrame() then checks frame and rows against each other. The frame sets the
 * encoder's parameters before compression starts and adds its comments before the first row, and
 * rows then pass one at a time through a single buffer. Refusals return false with a noted cause,
 * while encoding failures are thrown. Georeferences go to side files, written last, once the image
 * is complete.
 */
#include "formats/jfif/JfifWriteFile.h"

#include <ovin/codec/FormatCodecCorrelation.h>
#include <ovin/codec/FormatCodecException.h>
#include <ovin/codec/RowIteratorInterface.h>
#include <ovin/georef/FormatCodecExternalCorrelation.h>
#include <ovin/pixel/DataBuffer.h>

#include "codec/WriteFailure.h"
#include "formats/common/FilePath.h"
#include "formats/common/SideFileEntry.h"
#include "formats/common/SideFiles.h"
#include "formats/jfif/JfifTexts.h"
#include "formats/jfif/JpegLibrary.h"
#include "runtime/ReplacingFile.h"

#include <cmath>
#include <cstring>
#include <string>

using Ovin::DataModelAttributes;
using Ovin::FormatCodecException;
using Ovin::FormatCodecPropertyInterface;
using Ovin::StringBuffer;

namespace {

// Throws a pointer, so a handler must catch FormatCodecException* and delete what it catches.
[[noreturn]] void throwCodec(const char* message, FormatCodecException::ExceptionType type)
{
    throw new FormatCodecException(Ovin::AsciiStringBuffer(message), type);
}

JfifComment emptyComment()
{
    return JfifComment(Ovin::AsciiStringBuffer(""), Jfif::kWriteCommentBytes);
}

// The result is false in every case, so a caller can note the cause and leave in one return
// statement.
bool refuse(const char* cause)
{
    Ovin::WriteFailure::note(cause);
    return false;
}

} // namespace

bool JfifWriteFile::writeImageFileFrame(Ovin::WriteImageFileFrameInterface* frameInterface,
                                        Ovin::RowIteratorInterface* rows)
{
    // Gives null for a null frame as well as for a frame of another codec; the next test refuses
    // both.
    auto* frame = dynamic_cast<JfifWriteFileFrame*>(frameInterface);
    if (written_ || !frame || !rows || !frame->requiredPropertiesSet())
        return refuse(written_ ? "a JPEG file holds one image"
                               : "the frame is not described: a gray or RGB model and a size are needed");
    const bool gray = frame->colorSpace_ == JfifWriteFileFrame::kGray;
    // Computed in long long because the width is not yet checked: four bytes a pixel would
    // overflow an int from a width of 536870912 on. At the largest accepted width, 65500, an RGB
    // row needs 262000 bytes.
    const long long neededBytes = (gray ? 1LL : 4LL) * frame->width_;
    if (frame->width_ > Jfif::kMaximumSide || frame->height_ > Jfif::kMaximumSide)
        return refuse("JPEG holds images of up to 65500 rows and columns");
    // Rows may be longer than needed: a gray frame 10 wide accepts rows of 12 bytes, and the two
    // extra bytes are not encoded. Shorter rows would make libjpeg read past the buffer.
    if (rows->numRows() != frame->height_ || rows->numColumns() != frame->width_ || rows->rowBytes() < neededBytes)
        return refuse("the rows do not fit the frame");

    // The file is made under a new name and replaces the named one only once whole, so that a failed or cancelled
    // write leaves what was there; a stream stays the caller's.
    Ovin::ReplacingFile output(stream_ ? std::string() : InternalFormats::pathOf(file_));
    // Declared after `output`, so it is destroyed first: on an early return or an exception the
    // file is closed before `output` goes.
    std::unique_ptr<Jfif::JpegEncoder> encoder;
    if (stream_) {
        encoder = std::make_unique<Jfif::JpegEncoder>(stream_);
    } else {
        Ovin::StdioFile file(output.open("w+b"));
        if (!file)
            return refuse("no file can be made in the output's folder");
        encoder = std::make_unique<Jfif::JpegEncoder>(std::move(file));
    }

    // The order is libjpeg's: parameters are fixed once compression starts, and a marker can be
    // written only after that start and before the first scanline.
    frame->inscribeParameters(*encoder);
    encoder->startCompress();
    frame->addComments(*encoder);

    Ovin::DataBuffer row(rows->rowBytes());
    rows->beginReadingRows();
    for (int y = 0; y < frame->height_; ++y) {
        // The iterator already stands on row 0 after beginReadingRows(), so it is advanced only
        // before later rows: a height of 3 takes two increments. A false answer counts as
        // cancellation.
        if (y > 0 && !rows->incrementRowPointer()) {
            encoder->abort();
            rows->doneReadingRows();
            return refuse("the write was cancelled");
        }
        rows->getRow(&row);
        encoder->writeScanline(row.dataPtr());
    }
    rows->doneReadingRows();
    // Flushes and closes the target, and throws if that fails, so commit() below is reached only
    // with a complete, closed file.
    encoder->finish();
    if (!stream_ && !output.commit())
        return refuse("the written file could not take the output's name");
    // Set only after the commit, so a refused write is not later mistaken for a first image.
    written_ = true;
    // Comes after the commit so that a failed or cancelled image leaves no new side files behind.
    frame->writeSideFiles();
    return true;
}

JfifWriteFileFrame::JfifWriteFileFrame(CorrelationPropertySetIterator* sideFiles) : PalettelessWriteFileFrame(sideFiles)
{}

JfifWriteFileFrame::~JfifWriteFileFrame() = default;

// Any other model leaves the colour space as it was; a frame that has never had gray or RGB stays
// kUnset, and requiredPropertiesSet() then turns it away.
void JfifWriteFileFrame::setDataModel(DataModelAttributes::DataModelType model)
{
    if (model == DataModelAttributes::kModelGray)
        colorSpace_ = kGray;
    else if (model == DataModelAttributes::kModelRgb)
        colorSpace_ = kRgb;
    resetProperties();
}

// Only checks the value and stores nothing, since the colour space alone decides the layout
// written. While no model is set, either 8 or 32 passes.
void JfifWriteFileFrame::setBitsPerPixel(int bits)
{
    const bool fits = colorSpace_ == kGray ? bits == 8 : colorSpace_ == kRgb ? bits == 32 : bits == 8 || bits == 32;
    if (!fits)
        throwCodec("Invalid bits used per pixel", FormatCodecException::kInvalidPixelLayout);
}

// Unlike setBitsPerPixel(), this takes 24 for RGB: three of a pixel's four bytes carry colour. It
// too stores nothing.
void JfifWriteFileFrame::setBitsUsedPerPixel(int bits)
{
    const bool fits = colorSpace_ == kGray  ? bits == 8
                      : colorSpace_ == kRgb ? bits == 24 || bits == 32
                                            : bits == 8 || bits == 24 || bits == 32;
    if (!fits)
        throwCodec("Invalid bits used per pixel", FormatCodecException::kInvalidPixelLayout);
}

Ovin::FormatCodecPropertySetIterator* JfifWriteFileFrame::newPropertySetIterator()
{
    auto list = std::make_unique<JfifPropertySetIterator>();
    // These are default values that show which properties can be set; what setProperty() has
    // stored is not listed here.
    const JfifDensity density;
    const JfifCompression compression;
    const JfifComment comment = emptyComment();
    const JfifProgressiveOutput progressive;
    list->appendProperty(&density);
    list->appendProperty(&compression);
    list->appendProperty(&comment);
    list->appendProperty(&progressive);
    InternalFormats::appendSideFiles(sideFiles_.get(), *list, false);
    return list.release();
}

// Answers a fresh default object, not the value stored in the frame. The comment and progressive
// properties are not found here, only by name below.
FormatCodecPropertyInterface* JfifWriteFileFrame::getProperty(Ovin::PropertyIdentifier identifier)
{
    switch (identifier) {
    case Ovin::kPropertyDensity: return new JfifDensity;
    case Ovin::kPropertyCompression: return new JfifCompression;
    case Ovin::kPropertyCorrelation: return InternalFormats::firstSideFile(sideFiles_.get(), false);
    default: return nullptr;
    }
}

FormatCodecPropertyInterface* JfifWriteFileFrame::getProperty(const StringBuffer& name)
{
    if (JfifLocal::isSameString(name, Jfif::text(Jfif::kDensityName)))
        return new JfifDensity;
    if (JfifLocal::isSameString(name, Jfif::text(Jfif::kCommentName)))
        return new JfifComment(emptyComment());
    if (JfifLocal::isSameString(name, Jfif::text(Jfif::kProgressiveName)))
        return new JfifProgressiveOutput;
    if (JfifLocal::isSameString(name, Jfif::text(Jfif::kCompressionName)))
        return new JfifCompression;
    return nullptr;
}

// False does not always mean that nothing was kept. A null property, an invalid correlation, or
// one without a side-file entry is dropped, but a property refused at the end is still appended.
bool JfifWriteFileFrame::setProperty(const FormatCodecPropertyInterface* property)
{
    if (!property)
        return false;
    bool accepted = false;
    switch (property->getIdentifier()) {
    case Ovin::kPropertyDensity:
    case Ovin::kPropertyCompression: accepted = true; break;
    case Ovin::kPropertyCorrelation: {
        auto* correlation = dynamic_cast<const Ovin::FormatCodecCorrelation*>(property);
        if (!correlation || !correlation->isValid())
            return false;
        if (dynamic_cast<const Ovin::FormatCodecExternalCorrelation*>(correlation) &&
            !correlation->namesSourceSideFile()) {
            accepted = true;
            break;
        }
        // Any other georeference is kept in a side file beside the image; a stream has none, so it is refused.
        std::unique_ptr<Ovin::FormatCodecCorrelation> entry = sideFileEntryFor(*correlation, sideFiles_.get());
        if (!entry)
            return false;
        // The entry made for the side file is stored in place of the caller's property. Returning
        // here keeps the original from being appended as well.
        properties_->appendProperty(entry.get());
        return true;
    }
    default: accepted = dynamic_cast<const JfifProperty*>(property) != nullptr; break;
    }
    // A refused property is still kept; it is skipped when the image is written.
    properties_->appendProperty(property);
    return accepted;
}

void JfifWriteFileFrame::inscribeParameters(Jfif::JpegEncoder& encoder)
{
    jpeg_compress_struct& info = encoder.info();
    info.image_width = JDIMENSION(width_);
    info.image_height = JDIMENSION(height_);
    // RGB rows carry four bytes a pixel; libjpeg skips the fourth itself.
    info.input_components = colorSpace_ == kGray ? 1 : 4;
    info.in_color_space = colorSpace_ == kGray ? JCS_GRAYSCALE : JCS_EXT_RGBX;
    // libjpeg derives its defaults from the input colour space, so that must be set first. The
    // call also overwrites the DCT method, density and quality, so those must come after it.
    encoder.setDefaults();
    info.dct_method = JDCT_FLOAT;

    bool progressive = false;
    // Entries apply in list order, so of several valid densities or qualities the last one wins.
    for (properties_->start(); !properties_->endOfList(); properties_->step()) {
        FormatCodecPropertyInterface* property = properties_->openProperty();
        if (auto* choice = dynamic_cast<JfifProgressiveOutput*>(property)) {
            choice->getValue(progressive);
        } else if (auto* density = dynamic_cast<JfifDensity*>(property);
                   density && property->getIdentifier() == Ovin::kPropertyDensity) {
            Ovin::FormatCodecDensity::Units units;
            double x = 0;
            double y = 0;
            density->getUnits(units);
            density->getValues(x, y);
            // The density fields hold 16 bits. Values outside the range leave libjpeg's defaults,
            // a 1 by 1 ratio without a unit.
            if (x > 0 && x < 65536 && y > 0 && y < 65536) {
                // libjpeg uses 1 for dots per inch and 2 for dots per centimetre, the reverse of
                // the numbers in `units`. So units 2 with 300.4 by 300.4 is stored as unit 1 and
                // 300 by 300.
                info.density_unit = units == 2 ? 1 : units == 1 ? 2 : 0;
                info.X_density = static_cast<UINT16>(std::nearbyint(x));
                info.Y_density = static_cast<UINT16>(std::nearbyint(y));
            }
        } else if (auto* quality = dynamic_cast<JfifCompression*>(property);
                   quality && property->getIdentifier() == Ovin::kPropertyCompression) {
            // A quality outside 0 to 100 is ignored and the default from setDefaults() stays.
            const int q = quality->getValue();
            if (q >= 0 && q <= 100)
                encoder.setQuality(q);
        }
    }
    // Applied once after the loop, when the last choice is known; the scan script is built from
    // the components that setDefaults() laid out.
    if (progressive)
        encoder.simpleProgression();
}

void JfifWriteFileFrame::writeSideFiles()
{
    for (properties_->start(); !properties_->endOfList(); properties_->step())
        InternalFormats::writeSideFile(properties_->openProperty(), height_, width_, 8);
}

// Each comment becomes a COM marker of its own, in list order.
void JfifWriteFileFrame::addComments(Jfif::JpegEncoder& encoder)
{
    for (properties_->start(); !properties_->endOfList(); properties_->step()) {
        auto* comment = dynamic_cast<JfifComment*>(properties_->openProperty());
        if (!comment)
            continue;
        StringBuffer text;
        comment->getValue(text);
        // A marker's 16-bit length counts its own two bytes, leaving 65533 for data;
        // kWriteCommentBytes stays below that. An empty text still writes a marker, with no data.
        encoder.writeMarker(JPEG_COM, text.data(), unsigned(text.numDataBytes() > 0 ? text.numDataBytes() : 0));
    }
}
