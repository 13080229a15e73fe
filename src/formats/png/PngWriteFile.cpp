/*
 * Writes one frame of bitonal, gray, palette or RGB pixels as a PNG through libpng, to a caller's
 * stream or to a file that takes its name only when finished. A frame object first collects model,
 * size, palette and properties. `writeImageFileFrame` then has them checked by `layoutOf` before
 * an output is opened, and runs header, row set-up, rows and close in that fixed order. The stages
 * share the frame's property list, which has a single cursor moved by `start` and `step`, so one
 * walk must not begin inside another.
 */
#include "formats/png/PngWriteFile.h"

#include <ovin/codec/FormatCodecCorrelation.h>
#include <ovin/codec/RowIteratorInterface.h>
#include <ovin/georef/FormatCodecExternalCorrelation.h>
#include <ovin/pixel/DataBuffer.h>

#include "codec/WriteFailure.h"
#include "formats/common/FilePath.h"
#include "formats/common/SideFileEntry.h"
#include "formats/common/SideFiles.h"
#include "formats/png/PngLibrary.h"
#include "formats/png/PngTexts.h"
#include "runtime/ReplacingFile.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

using Ovin::DataModelAttributes;
using Ovin::FormatCodecPropertyInterface;
using Ovin::StringBuffer;

namespace {

PngText emptyText(PngText::Keyword keyword)
{
    return PngText(Ovin::AsciiStringBuffer(""), Png::kTextBytes, keyword);
}

} // namespace

/// How the frame's rows are stored: colour type and bit depth, and the choices the frame's properties make.
struct PngLayout {
    int colorType = 0;
    int depth = 0;
    bool interlaced = false;
    const PngTransparency* transparency = nullptr; ///< the one written, when several were set
};

namespace {

bool refuse(const char* cause)
{
    Ovin::WriteFailure::note(cause);
    return false;
}

/// The bytes of a row that a frame of this model and width needs.
long long rowBytesNeeded(DataModelAttributes::DataModelType model, long long width)
{
    // For a width of 10 this gives 2 bytes for bitonal, (10 + 7) / 8 with the last byte part
    // filled, 40 for RGB with its fourth byte, and 10 for gray or palette. The sum is done in
    // `long long` so that four times a large width does not overflow an `int`.
    return model == DataModelAttributes::kModelBitonal ? (width + 7) / 8
           : model == DataModelAttributes::kModelRgb   ? 4 * width
                                                       : width;
}

/// Feeds every row to libpng: straight, or held whole for the passes of an interlaced image. False when the rows
/// stop early.
bool writeRows(Png::PngWriter& writer, Ovin::RowIteratorInterface& rows, int height, int passes)
{
    png_structp png = writer.png();
    Ovin::DataBuffer row(rows.rowBytes());
    std::vector<unsigned char> image;
    std::vector<png_bytep> table;
    // An interlaced image goes through libpng once per pass, but the iterator is read only once
    // here, so the rows are copied into one block. `image` gets its full size before pointers into
    // it are stored in `table`; a later resize would leave them dangling.
    if (passes > 1) {
        image.resize(std::size_t(rows.rowBytes()) * std::size_t(height));
        table.resize(std::size_t(height));
    }
    rows.beginReadingRows();
    for (int y = 0; y < height; ++y) {
        // The first row is in place after `beginReadingRows`, so the pointer moves only from the
        // second on; a height of 3 makes two moves. A false return before the last row is taken as
        // a cancel.
        if (y > 0 && !rows.incrementRowPointer()) {
            rows.doneReadingRows();
            return refuse("the write was cancelled");
        }
        rows.getRow(&row);
        if (passes > 1) {
            table[std::size_t(y)] = image.data() + std::size_t(y) * std::size_t(rows.rowBytes());
            std::memcpy(table[std::size_t(y)], row.dataPtr(), std::size_t(rows.rowBytes()));
        } else {
            writer.guarded([&] { png_write_row(png, row.dataPtr()); });
        }
    }
    rows.doneReadingRows();
    writer.guarded([&] {
        // Each pass hands libpng the whole image, and libpng picks out the pixels that belong to
        // the pass. The `passes > 1` test skips the loop for a plain image, whose rows went out
        // above and whose `table` is empty.
        for (int pass = 0; passes > 1 && pass < passes; ++pass)
            png_write_rows(png, table.data(), png_uint_32(height));
        if (passes <= 1)
            png_write_flush(png);
        png_write_end(png, writer.info());
    });
    return true;
}

} // namespace

std::optional<PngLayout> PngWriteFile::layoutOf(const PngWriteFileFrame& frame, const Ovin::RowIteratorInterface& rows)
{
    const DataModelAttributes::DataModelType model = frame.model_;
    if (model < DataModelAttributes::kModelRgb || model > DataModelAttributes::kModelBitonal)
        return refuse("PNG holds bitonal, gray, palette and RGB images only"), std::nullopt;
    PngLayout layout;
    // `pngColorType` may walk the property list itself, so it is called before the loop below
    // starts its own walk.
    layout.colorType = frame.pngColorType();
    // For gray and palette, bits outside 1 to 8 are pulled to the nearer end, so 0 becomes 1 and
    // 12 becomes 8; the tests below then refuse 3, 5, 6 and 7.
    layout.depth = model == DataModelAttributes::kModelBitonal ? 1
                   : model == DataModelAttributes::kModelRgb   ? 8
                                                               : std::clamp(frame.bitsUsed_, 1, 8);
    const int depth = layout.depth;
    if (model == DataModelAttributes::kModelGray && depth != 1 && depth != 2 && depth != 4 && depth != 8)
        return refuse("PNG holds gray of 1, 2, 4 or 8 bits only"), std::nullopt;
    if (model == DataModelAttributes::kModelPalette && (depth == 3 || (depth > 4 && depth < 8)))
        return refuse("PNG holds palette indices of 1, 2, 4 or 8 bits only"), std::nullopt;
    // Height and width must match exactly, since the header states the frame's size and
    // `writeRows` counts the frame's height. Row bytes may exceed the need, as with padded rows,
    // but fewer would let libpng read beyond the row buffer.
    if (rows.numRows() != frame.height_ || rows.numColumns() != frame.width_ ||
        rows.rowBytes() < rowBytesNeeded(model, frame.width_))
        return refuse("the rows do not fit the frame"), std::nullopt;
    // The walk does not stop at a match: when the list holds several interlacing or transparency
    // entries, the last of each decides.
    for (frame.properties_->start(); !frame.properties_->endOfList(); frame.properties_->step()) {
        FormatCodecPropertyInterface* property = frame.properties_->openProperty();
        if (auto* choice = dynamic_cast<PngInterlacing*>(property))
            choice->getValue(layout.interlaced);
        if (auto* t = dynamic_cast<PngTransparency*>(property))
            layout.transparency = t;
    }
    return layout;
}

void PngWriteFile::writeHeader(Png::PngWriter& writer, const PngWriteFileFrame& frame, const PngLayout& layout)
{
    png_structp png = writer.png();
    png_infop info = writer.info();
    writer.guarded([&] {
        png_set_IHDR(png, info, png_uint_32(frame.width_), png_uint_32(frame.height_), layout.depth, layout.colorType,
                     layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        // The palette goes in before the properties because libpng accepts a histogram only when
        // the info already has a palette.
        if (layout.colorType == PNG_COLOR_TYPE_PALETTE) {
            std::vector<png_color> entries(std::size_t(std::max(frame.paletteCount_, 1)));
            for (int i = 0; i < frame.paletteCount_; ++i)
                entries[std::size_t(i)] = {frame.palette_[std::size_t(i) * 3], frame.palette_[std::size_t(i) * 3 + 1],
                                           frame.palette_[std::size_t(i) * 3 + 2]};
            png_set_PLTE(png, info, entries.data(), frame.paletteCount_);
        }
        for (frame.properties_->start(); !frame.properties_->endOfList(); frame.properties_->step()) {
            FormatCodecPropertyInterface* property = frame.properties_->openProperty();
            if (auto* custom = dynamic_cast<PngCustomProperty*>(property)) {
                custom->write(png, info);
            } else if (auto* t = dynamic_cast<PngTransparency*>(property)) {
                if (t == layout.transparency)
                    t->write(png, info, frame.paletteCount_);
            } else if (auto* density = dynamic_cast<PngDensity*>(property)) {
                density->write(png, info);
            } else if (auto* background = dynamic_cast<PngBackground*>(property)) {
                background->write(png, info);
            } else if (auto* compression = dynamic_cast<PngCompression*>(property)) {
                compression->write(png, info);
            }
        }
    });
}

int PngWriteFile::startRows(Png::PngWriter& writer, const PngLayout& layout)
{
    int passes = 1;
    png_structp png = writer.png();
    writer.guarded([&] {
        // The calls below must follow `png_write_info`: libpng's writer takes the colour type,
        // depth and interlacing they rely on from the header as it is written.
        png_write_info(png, writer.info());
        // Plain RGB rows still come with four bytes a pixel; the filler setting makes libpng drop
        // the fourth. With PNG_COLOR_TYPE_RGBA this test fails and that byte is written as alpha.
        if (layout.colorType == PNG_COLOR_TYPE_RGB)
            png_set_filler(png, 0, PNG_FILLER_AFTER);
        else if (layout.depth == 1)
            png_set_invert_mono(png);
        else if (layout.depth < 8)
            png_set_packing(png);
        if (layout.interlaced)
            passes = png_set_interlace_handling(png);
    });
    return passes;
}

bool PngWriteFile::writeImageFileFrame(Ovin::WriteImageFileFrameInterface* frameInterface,
                                       Ovin::RowIteratorInterface* rows)
{
    auto* frame = dynamic_cast<PngWriteFileFrame*>(frameInterface);
    if (written_)
        return refuse("a PNG file holds one image");
    if (!frame || !rows || !frame->requiredPropertiesSet())
        return refuse("the frame is not described: model, size and bits are needed");
    // `setNumPaletteEntries` returns nothing, so a bad count is remembered there and reported
    // here.
    if (frame->paletteRefused_)
        return refuse("PNG holds palettes of up to 256 entries");
    const std::optional<PngLayout> layout = layoutOf(*frame, *rows);
    if (!layout)
        return false;

    // The file is made under a new name and replaces the named one only once whole, so that a failed or cancelled
    // write leaves what was there; a stream stays the caller's.
    Ovin::ReplacingFile output(stream_ ? std::string() : InternalFormats::pathOf(file_));
    // Declared after `output` so that it is destroyed before it: on an early return the writer,
    // which was given the open file, goes first.
    Png::PngWriter writer;
    if (stream_) {
        writer.attach(stream_);
    } else {
        Ovin::StdioFile file(output.open("w+b"));
        if (!file)
            return refuse("no file can be made in the output's folder");
        writer.attach(std::move(file));
    }
    writeHeader(writer, *frame, *layout);
    if (!writeRows(writer, *rows, frame->height_, startRows(writer, *layout)))
        return false;
    // The writer has to be closed ahead of `commit`, so that the file takes its final name only
    // after its last bytes are out.
    writer.close();
    if (!stream_ && !output.commit())
        return refuse("the written file could not take the output's name");
    written_ = true;
    // Side files describe the image, so they are written once it stands; outside libpng's error frame, as they
    // throw their own exceptions.
    for (frame->properties_->start(); !frame->properties_->endOfList(); frame->properties_->step())
        InternalFormats::writeSideFile(frame->properties_->openProperty(), frame->height_, frame->width_,
                                       frame->bitsUsed_);
    return true;
}

PngWriteFileFrame::PngWriteFileFrame(CorrelationPropertySetIterator* sideFiles) : OneFrameWriteFileFrame(sideFiles) {}

PngWriteFileFrame::~PngWriteFileFrame() = default;

// Set the model before the properties: `setProperty` judges some of them by `colorType_`, and this
// method ends by calling `resetProperties`. A model outside the four leaves `colorType_` as it
// was, and `layoutOf` refuses it later through `model_`.
void PngWriteFileFrame::setDataModel(DataModelAttributes::DataModelType model)
{
    switch (model) {
    case DataModelAttributes::kModelRgb: colorType_ = PNG_COLOR_TYPE_RGB; break;
    case DataModelAttributes::kModelPalette: colorType_ = PNG_COLOR_TYPE_PALETTE; break;
    case DataModelAttributes::kModelGray:
    case DataModelAttributes::kModelBitonal: colorType_ = PNG_COLOR_TYPE_GRAY; break;
    default: break;
    }
    model_ = model;
    resetProperties();
}

// RGB keeps its fourth byte as alpha only with 32 bits used and an alpha-channel transparency set.
bool PngWriteFileFrame::keepsAlpha() const
{
    if (bitsUsed_ != 32)
        return false;
    for (properties_->start(); !properties_->endOfList(); properties_->step()) {
        auto* t = dynamic_cast<const Ovin::FormatCodecTransparency*>(properties_->openProperty());
        if (t && t->getTransparencyModel() == Ovin::FormatCodecTransparency::kAlphaChannel)
            return true;
    }
    return false;
}

// Gives the type for the header, judged from the properties set so far. RGB with 32 bits used and
// no alpha transparency yields PNG_COLOR_TYPE_RGB here, while `declaredColorType` yields
// PNG_COLOR_TYPE_RGBA for the same frame.
int PngWriteFileFrame::pngColorType() const
{
    if (colorType_ == PNG_COLOR_TYPE_RGB)
        return keepsAlpha() ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB;
    return colorType_;
}

// The colour type that the frame's model and bits describe: 32 bits of RGB are RGB with alpha, so that the
// transparency the frame offers, handed back, keeps the alpha channel.
int PngWriteFileFrame::declaredColorType() const
{
    if (colorType_ < 0)
        return PNG_COLOR_TYPE_GRAY;
    return colorType_ == PNG_COLOR_TYPE_RGB && bitsUsed_ == 32 ? PNG_COLOR_TYPE_RGBA : colorType_;
}

// Accepts 0 to 256. A count of 300 is stored as 0 with `paletteRefused_` set; a later good count
// clears the flag again. The entries start black, so those never filled are still defined.
void PngWriteFileFrame::setNumPaletteEntries(int count)
{
    paletteRefused_ = count < 0 || count > Png::kPaletteLimit;
    paletteCount_ = paletteRefused_ ? 0 : count;
    palette_.assign(std::size_t(paletteCount_) * 3, 0);
}

void PngWriteFileFrame::setPaletteEntries(const unsigned char* rgb)
{
    // Reads three bytes for each entry counted by `setNumPaletteEntries`, which must come first:
    // after a count of 16 the caller has to supply 48 bytes. Null leaves the palette as it is.
    if (rgb)
        std::copy_n(rgb, palette_.size(), palette_.begin());
}

Ovin::FormatCodecPropertySetIterator* PngWriteFileFrame::newPropertySetIterator()
{
    auto list = std::make_unique<PngPropertySetIterator>();
    const PngTransparency transparency(declaredColorType());
    const PngCompression compression(6);
    const PngGamma gamma;
    const PngDensity density;
    const PngInterlacing interlacing;
    // The properties appended here are locals that end with this function, so the code relies on
    // `appendProperty` taking copies.
    list->appendProperty(&transparency);
    list->appendProperty(&compression);
    list->appendProperty(&gamma);
    list->appendProperty(&density);
    const PngScale scale;
    const PngPageOffset offset;
    list->appendProperty(&scale);
    list->appendProperty(&offset);
    for (int k = 0; k < int(Png::kKeywords.size()); ++k) {
        const PngText text = emptyText(PngText::Keyword(k));
        list->appendProperty(&text);
    }
    const PngBackground background;
    const PngSRGB srgb;
    list->appendProperty(&background);
    list->appendProperty(&srgb);
    if (colorType_ == PNG_COLOR_TYPE_GRAY) {
        const PngGraySignificantBits bits;
        list->appendProperty(&bits);
    }
    list->appendProperty(&interlacing);
    InternalFormats::appendSideFiles(sideFiles_.get(), *list, false);
    return list.release();
}

// Apart from the correlation, a supported identifier gets a new object with default content for
// the caller to own; values given to `setProperty` are not returned here.
FormatCodecPropertyInterface* PngWriteFileFrame::getProperty(Ovin::PropertyIdentifier identifier)
{
    switch (identifier) {
    case Ovin::kPropertyDensity: return new PngDensity;
    case Ovin::kPropertyColor: return new PngBackground;
    case Ovin::kPropertyCompression: return new PngCompression(6);
    case Ovin::kPropertyTransparency: return new PngTransparency(declaredColorType());
    case Ovin::kPropertyCorrelation: return InternalFormats::firstSideFile(sideFiles_.get(), false);
    default: return nullptr;
    }
}

// An unknown name gives null, as does the significant-bits name on a frame that is not gray. The
// histogram can be had here by name, though `newPropertySetIterator` does not append one itself.
FormatCodecPropertyInterface* PngWriteFileFrame::getProperty(const StringBuffer& name)
{
    if (name == Png::text(Png::kDensityName))
        return new PngDensity;
    if (name == Png::text(Png::kBackgroundName))
        return new PngBackground;
    if (name == Png::text(Png::kTransparencyName))
        return new PngTransparency(declaredColorType());
    if (name == Png::text(Png::kCompressionName))
        return new PngCompression(6);
    if (name == Png::text(Png::kPngNames[PngFormatCodec::kPngGamma]))
        return new PngGamma;
    if (name == Png::text(Png::kPngNames[PngFormatCodec::kPngScale]))
        return new PngScale;
    if (name == Png::text(Png::kPngNames[PngFormatCodec::kPngPageOffset]))
        return new PngPageOffset;
    if (name == Png::text(Png::kPngNames[PngFormatCodec::kPngSRGB]))
        return new PngSRGB;
    if (name == Png::text(Png::kPngNames[PngFormatCodec::kPngHistogram]))
        return new PngHistogram;
    if (name == Png::text(Png::kPngNames[PngFormatCodec::kPngGraySignificantBits]))
        return colorType_ == PNG_COLOR_TYPE_GRAY ? new PngGraySignificantBits : nullptr;
    if (name == Png::text(Png::kPngNames[PngFormatCodec::kPngInterlacing]))
        return new PngInterlacing;
    // Goes from keyword position to property number to name: position 0, "Title", leads through
    // `kPngTextTitle` to its entry in `kPngNames`.
    for (std::size_t k = 0; k < Png::kKeywords.size(); ++k)
        if (name == Png::text(Png::kPngNames[Png::kKeywordIds[k]]))
            return new PngText(emptyText(PngText::Keyword(k)));
    return nullptr;
}

bool PngWriteFileFrame::setProperty(const FormatCodecPropertyInterface* property)
{
    if (!property)
        return false;
    if (auto* custom = dynamic_cast<const PngCustomProperty*>(property)) {
        // Significant gray bits need a gray image, a histogram a palette.
        if (custom->pngId() == PngFormatCodec::kPngGraySignificantBits && colorType_ != PNG_COLOR_TYPE_GRAY)
            return false;
        if (custom->pngId() == PngFormatCodec::kPngHistogram && colorType_ != PNG_COLOR_TYPE_PALETTE)
            return false;
        properties_->appendProperty(property);
        return true;
    }
    switch (property->getIdentifier()) {
    case Ovin::kPropertyCompression:
        if (!dynamic_cast<const PngCompression*>(property))
            return false;
        break;
    case Ovin::kPropertyDensity:
        if (!dynamic_cast<const PngDensity*>(property))
            return false;
        break;
    case Ovin::kPropertyColor: {
        auto* color = dynamic_cast<const Ovin::FormatCodecColorProperty*>(property);
        if (!color)
            return false;
        // A background of the standard class is written in this codec's form; other colours have no chunk.
        if (!dynamic_cast<const PngBackground*>(color)) {
            // A colour of another type is reported as accepted but not stored, so the caller goes
            // on and the file carries nothing for it.
            if (color->getType() != PngBackground().getType())
                return true;
            PngBackground own;
            own.setColor(color->getColor(), own.getType());
            properties_->appendProperty(&own);
            return true;
        }
        break;
    }
    case Ovin::kPropertyTransparency: {
        auto* t = dynamic_cast<const Ovin::FormatCodecTransparency*>(property);
        if (!t)
            return false;
        // A transparency of the standard class is written in this codec's form.
        if (!dynamic_cast<const PngTransparency*>(t)) {
            PngTransparency own(PNG_COLOR_TYPE_RGBA);
            // The cast makes this the base class's assignment: it replaces the standard part and
            // leaves what `PngTransparency` adds as its constructor set it.
            static_cast<Ovin::FormatCodecTransparency&>(own) = *t;
            properties_->appendProperty(&own);
            return true;
        }
        break;
    }
    case Ovin::kPropertyCorrelation: {
        auto* c = dynamic_cast<const Ovin::FormatCodecCorrelation*>(property);
        if (!c || !c->isValid())
            return false;
        // An external correlation that does not name its source's side file is stored as handed
        // in, by the append at the end.
        if (dynamic_cast<const Ovin::FormatCodecExternalCorrelation*>(c) && !c->namesSourceSideFile())
            break;
        // Any other georeference is kept in a side file beside the image; a stream has none, so it is refused.
        std::unique_ptr<Ovin::FormatCodecCorrelation> entry = sideFileEntryFor(*c, sideFiles_.get());
        if (!entry)
            return false;
        properties_->appendProperty(entry.get());
        return true;
    }
    default: return false;
    }
    properties_->appendProperty(property);
    return true;
}
