/*
 * Reads a PNG from a path or a stream and presents it as a single frame whose rows are decoded on
 * demand. PngReadFile parses the chunks ahead of the pixels once, and the frame takes its
 * dimensions, pixel model, palette and properties from that header reader. Pixels come through a
 * second reader, opened from the start for each row iterator, because libpng only decodes
 * forwards. An iterator is given a region, then beginReadingRows, and after that getRow and
 * incrementRowPointer in turn. A partly used reader can pass from one iterator to the next through
 * a slot in the frame.
 */
#include "formats/png/PngReadFile.h"

#include "formats/common/FilePath.h"
#include "formats/common/RgbVectors.h"
#include "formats/common/SideFiles.h"

#include <ovin/codec/DataStreamInterface.h>
#include <ovin/codec/FormatCodecException.h>
#include <ovin/pixel/DataBuffer.h>

#include "formats/png/PngTexts.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <string>

using Ovin::DataModelAttributes;
using Ovin::FormatCodecPropertyInterface;
using Ovin::StringBuffer;

namespace {

// A null key or one outside the known keywords is filed under the title, so its text is kept
// although its key is not.
PngText::Keyword keywordOf(const char* key)
{
    for (std::size_t i = 0; key && i < Png::kKeywords.size(); ++i)
        if (std::strcmp(key, Png::kKeywords[i]) == 0)
            return PngText::Keyword(i);
    return PngText::kTitle;
}

} // namespace

PngReadFile::PngReadFile(const Ovin::ImageFormatCodec& codec, const Ovin::FileSpecifier& file,
                         std::unique_ptr<CorrelationPropertySetIterator> sideFiles)
    : RasterReadFile(codec, file, std::move(sideFiles)), path_(InternalFormats::pathOf(file))
{
    // A file that cannot be opened raises no error here. header_ stays empty, and getFrame then
    // returns null.
    Ovin::StdioFile handle(std::fopen(path_.c_str(), "rb"));
    if (handle)
        header_ = std::make_unique<Png::PngReader>(std::move(handle));
}

PngReadFile::PngReadFile(const Ovin::ImageFormatCodec& codec, Ovin::DataStreamInterface* stream)
    : RasterReadFile(codec, Ovin::FileSpecifier(Ovin::AsciiStringBuffer(""), Ovin::FileSpecifier::kDefault), nullptr),
      stream_(stream)
{
    if (stream_)
        header_ = std::make_unique<Png::PngReader>(stream_);
}

PngReadFile::~PngReadFile()
{
    // The header reader was built on the stream, so it goes before the stream is closed.
    header_.reset();
    if (stream_)
        stream_->close();
}

// Only index 0 exists. The new frame keeps a reference to this object, so the file must outlive
// it.
Ovin::ReadImageFileFrameInterface* PngReadFile::getFrame(int index)
{
    if (index != 0 || !header_)
        return nullptr;
    return new PngReadFileFrame0(*this);
}

// Supplies a reader placed at the beginning of the data, whichever source the file has. A stream
// that cannot be rewound or a path that no longer opens is reported as corruption, so callers do
// not get null.
std::unique_ptr<Png::PngReader> PngReadFile::restart()
{
    if (stream_) {
        if (!stream_->reset())
            Png::throwCorrupt();
        return std::make_unique<Png::PngReader>(stream_);
    }
    Ovin::StdioFile handle(std::fopen(path_.c_str(), "rb"));
    if (!handle)
        Png::throwCorrupt();
    return std::make_unique<Png::PngReader>(std::move(handle));
}

PngReadFileFrame0::PngReadFileFrame0(PngReadFile& file) : file_(file)
{
    Png::PngReader& header = file.header();
    png_structp png = header.png();
    png_infop info = header.info();
    int compression = 0, filter = 0;
    if (png_get_IHDR(png, info, &width_, &height_, &depth_, &colorType_, &interlace_, &compression, &filter) == 0)
        throw new Ovin::FormatCodecException(Ovin::AsciiStringBuffer("Unable to read PNG IHDR"),
                                             Ovin::FormatCodecException::kCorruptImageFile);
    // Transparency, whether an alpha channel or the alphas of palette entries or of one key colour, comes as
    // RGB with alpha, which is the one model that holds it.
    alpha_ = (colorType_ & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    switch (colorType_) {
    case PNG_COLOR_TYPE_GRAY:
        // One-bit gray is the only case delivered as packed bits; 2, 4, 8 and 16-bit gray all come
        // out as one byte per pixel.
        model_ = depth_ == 1 ? DataModelAttributes::kModelBitonal : DataModelAttributes::kModelGray;
        break;
    case PNG_COLOR_TYPE_PALETTE: model_ = DataModelAttributes::kModelPalette; break;
    default: model_ = DataModelAttributes::kModelRgb; break;
    }
    // Overrides the choice above: a palette image with a tRNS chunk, for example, is presented as
    // RGB and not as palette.
    if (alpha_)
        model_ = DataModelAttributes::kModelRgb;
    if (colorType_ == PNG_COLOR_TYPE_PALETTE) {
        png_colorp entries = nullptr;
        int count = 0;
        // Stored flat as red, green, blue triples, so entry i starts at 3 * i. This is filled even
        // when transparency has turned the model into RGB.
        if (png_get_PLTE(png, info, &entries, &count) != 0)
            for (int i = 0; i < count && i < Png::kPaletteLimit; ++i)
                palette_.insert(palette_.end(), {entries[i].red, entries[i].green, entries[i].blue});
    }

    // The properties the file holds.
    if (alpha_) {
        // The alpha channel that the rows carry, as a writer takes it.
        const PngTransparency transparency(PNG_COLOR_TYPE_RGBA);
        properties_.appendProperty(&transparency);
    }
    if (png_get_valid(png, info, PNG_INFO_gAMA)) {
        const PngGamma gamma(png, info);
        properties_.appendProperty(&gamma);
    }
    png_uint_32 px = 0, py = 0;
    int unit = 0;
    // Zero densities are skipped because they describe neither a size nor an aspect ratio.
    if (png_get_pHYs(png, info, &px, &py, &unit) != 0 && px > 0 && py > 0) {
        const PngDensity density(png, info);
        properties_.appendProperty(&density);
    }
    if (png_get_valid(png, info, PNG_INFO_bKGD)) {
        const PngBackground background(png, info);
        properties_.appendProperty(&background);
    }
    if (png_get_valid(png, info, PNG_INFO_sRGB)) {
        const PngSRGB srgb(png, info);
        properties_.appendProperty(&srgb);
    }
    if (png_get_valid(png, info, PNG_INFO_sCAL)) {
        const PngScale scale(png, info);
        properties_.appendProperty(&scale);
    }
    if (png_get_valid(png, info, PNG_INFO_oFFs)) {
        const PngPageOffset offset(png, info);
        properties_.appendProperty(&offset);
    }
    // Depths below 8 get the property even without an sBIT chunk, since widening the samples to 8
    // bits would otherwise hide how many bits were stored.
    if ((colorType_ == PNG_COLOR_TYPE_GRAY || colorType_ == PNG_COLOR_TYPE_GRAY_ALPHA) &&
        (png_get_valid(png, info, PNG_INFO_sBIT) || depth_ < 8)) {
        const PngGraySignificantBits bits(png, info);
        properties_.appendProperty(&bits);
    }
    // Reached by name only.
    if (png_get_valid(png, info, PNG_INFO_hIST))
        histogram_ = std::make_unique<PngHistogram>(png, info);
    if (interlace_ == PNG_INTERLACE_ADAM7) {
        const PngInterlacing interlacing(png, info);
        properties_.appendProperty(&interlacing);
    }
    png_textp texts = nullptr;
    const int count = png_get_text(png, info, &texts, nullptr);
    for (int i = 0; texts && i < count; ++i) {
        // Values of 1 and above mark international text chunks, whose UTF-8 content does not suit
        // the eight-bit string built below.
        if (texts[i].compression >= 1)
            continue;
        // The limit is one below the largest int so that length + 1, which takes in libpng's
        // terminating zero, cannot overflow.
        const auto length = int(std::min<std::size_t>(texts[i].text_length, std::numeric_limits<int>::max() - 1));
        StringBuffer value(length + 1, reinterpret_cast<const unsigned char*>(texts[i].text), StringBuffer::kEightBit);
        const PngText text(value, length + 1, keywordOf(texts[i].key));
        properties_.appendProperty(&text);
    }

    InternalFormats::readSideFiles(file.sideFiles(), int(height_), int(width_));
}

PngReadFileFrame0::~PngReadFileFrame0() = default;

DataModelAttributes::BitsPerPixel PngReadFileFrame0::bitsPerPixel() const
{
    switch (model_) {
    case DataModelAttributes::kModelBitonal: return DataModelAttributes::kBits1;
    // RGB takes 32 bits even without alpha, because the row iterator delivers four bytes per pixel
    // in either case.
    case DataModelAttributes::kModelRgb: return DataModelAttributes::kBits32;
    default: return DataModelAttributes::kBits8;
    }
}

int PngReadFileFrame0::bitsUsedPerPixel() const
{
    switch (model_) {
    case DataModelAttributes::kModelBitonal: return 1;
    // Gives the stored index size, while bitsPerPixel gives the delivered one: a 16-colour file of
    // depth 4 answers 4 here and 8 there.
    case DataModelAttributes::kModelPalette: return depth_;
    case DataModelAttributes::kModelRgb: return alpha_ ? 32 : 24;
    default: return 8;
    }
}

void PngReadFileFrame0::getPaletteEntries(int count, unsigned char* rgb)
{
    if (!rgb || count <= 0)
        return;
    // Limits the copy to the palette's own size. A request for 256 entries from a 16-entry palette
    // writes 48 bytes and leaves the rest of the buffer alone.
    const std::size_t bytes = std::min(std::size_t(count) * 3, palette_.size());
    std::copy_n(palette_.begin(), bytes, rgb);
}

Ovin::RowIteratorInterface* PngReadFileFrame0::getRowIterator()
{
    return new PngRowIterator(file_.restart(), model_, this);
}

// Hands over the kept reader if it has not yet passed the wanted row; otherwise it stays in the
// slot. With 100 rows decoded, rows 0 to 99 are gone and row 100 is next, so a request for row 100
// succeeds and one for 99 fails. The lock keeps two iterators from taking the same reader.
std::unique_ptr<Png::PngReader> PngReadFileFrame0::takeReader(int row, int& decoded)
{
    std::lock_guard guard(spareLock_);
    if (!spare_ || spareDecoded_ > row)
        return nullptr;
    decoded = spareDecoded_;
    return std::move(spare_);
}

// The slot holds one reader, so a newer one replaces the old. It arrives with its libpng
// transforms already set, which suits the next iterator because getRowIterator passes the same
// model.
void PngReadFileFrame0::keepReader(std::unique_ptr<Png::PngReader> reader, int decoded)
{
    std::lock_guard guard(spareLock_);
    spare_ = std::move(reader);
    spareDecoded_ = decoded;
}

Ovin::FormatCodecPropertySetIterator* PngReadFileFrame0::newPropertySetIterator()
{
    auto* list = new PngPropertySetIterator(properties_);
    InternalFormats::appendSideFiles(file_.sideFiles(), *list, true);
    return list;
}

FormatCodecPropertyInterface* PngReadFileFrame0::getProperty(Ovin::PropertyIdentifier identifier)
{
    if (identifier == Ovin::kPropertyCorrelation)
        return InternalFormats::sideFileGeoreference(file_.sideFiles());
    if (identifier == Ovin::kPropertyCodecSpecific)
        return nullptr;
    // The list keeps its own object, and the caller gets a clone.
    FormatCodecPropertyInterface* property = properties_.openProperty(identifier);
    return property ? property->clone() : nullptr;
}

FormatCodecPropertyInterface* PngReadFileFrame0::getProperty(const StringBuffer& name)
{
    // The histogram is not in properties_, so it has to be compared before the list is searched.
    if (histogram_ && name == histogram_->getName())
        return histogram_->clone();
    for (properties_.start(); !properties_.endOfList(); properties_.step()) {
        FormatCodecPropertyInterface* property = properties_.openProperty();
        if (property->getName() == name)
            return property->clone();
    }
    return nullptr;
}

// Sets up the libpng transforms that turn the stored samples into rows of the wanted model, and
// works out two row sizes: storedBytes_ for what libpng puts in the buffer and rowBytes_ for a
// full delivered row. They differ when RGB is widened or palette indices are looked up. The region
// starts as the whole image.
PngRowIterator::PngRowIterator(std::unique_ptr<Png::PngReader> reader, DataModelAttributes::DataModelType model,
                               PngReadFileFrame0* frame)
    : reader_(std::move(reader)), model_(model), frame_(frame)
{
    png_structp png = reader_->png();
    png_infop info = reader_->info();
    columns_ = int(png_get_image_width(png, info));
    rows_ = int(png_get_image_height(png, info));
    const int depth = png_get_bit_depth(png, info);
    const int colorType = png_get_color_type(png, info);
    interlaced_ = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        png_colorp entries = nullptr;
        int count = 0;
        png_get_PLTE(png, info, &entries, &count);
        paletteEntries_ = std::clamp(count, 0, 256);
        if (model_ == DataModelAttributes::kModelRgb) {
            // Looked up here rather than by libpng, which gives an index past the palette as black.
            png_bytep alphas = nullptr;
            int alphaCount = 0;
            png_get_tRNS(png, info, &alphas, &alphaCount, nullptr);
            lookUp_ = true;
            // Filling with 255 makes all entries opaque at first, so those beyond the end of the
            // tRNS table need no further handling.
            colours_.assign(4 * std::size_t(paletteEntries_), 255);
            for (int i = 0; i < paletteEntries_; ++i) {
                colours_[4 * std::size_t(i)] = entries[i].red;
                colours_[4 * std::size_t(i) + 1] = entries[i].green;
                colours_[4 * std::size_t(i) + 2] = entries[i].blue;
                if (alphas && i < alphaCount)
                    colours_[4 * std::size_t(i) + 3] = alphas[i];
            }
        }
    }
    long long rowBytes = columns_;
    reader_->guarded([&] {
        if (depth == 16)
            png_set_strip_16(png);
        switch (model_) {
        case DataModelAttributes::kModelBitonal: rowBytes = (static_cast<long long>(columns_) + 7) / 8; break;
        case DataModelAttributes::kModelGray:
            if (depth < 8)
                png_set_expand_gray_1_2_4_to_8(png);
            break;
        case DataModelAttributes::kModelPalette:
            if (depth < 8)
                png_set_packing(png);
            break;
        default:
            if (lookUp_) {
                rowBytes = 4LL * columns_;
                if (depth < 8)
                    png_set_packing(png);
                break;
            }
            // RGB with alpha: palette entries and gray widened to RGB, a palette's alphas and a key colour
            // turned into alpha (the key compared with the samples as they are stored, of 16 bits too).
            rowBytes = 4LL * columns_;
            if (png_get_valid(png, info, PNG_INFO_tRNS))
                png_set_tRNS_to_alpha(png);
            else if (colorType == PNG_COLOR_TYPE_RGB)
                widen_ = true;
            if (colorType == PNG_COLOR_TYPE_PALETTE || (colorType & PNG_COLOR_MASK_COLOR) == 0)
                png_set_expand(png);
            if ((colorType & PNG_COLOR_MASK_COLOR) == 0)
                png_set_gray_to_rgb(png);
            break;
        }
        // The passes of an interlaced file come one after the other, each as it is stored.
        png_read_update_info(png, info);
    });
    // For 100 columns this gives 300 bytes for widened RGB against 400 delivered, and 100 for
    // looked-up indices, also against 400.
    const long long storedBytes = widen_ ? 3LL * columns_ : lookUp_ ? columns_ : rowBytes;
    // png_read_row writes as many bytes as libpng computes, with no regard to the buffer. A
    // mismatch must therefore stop here, before a buffer of storedBytes_ is filled; the first test
    // keeps the casts to int below in range.
    if (rowBytes > std::numeric_limits<int>::max() || png_get_rowbytes(png, info) != std::size_t(storedBytes))
        Png::throwCorrupt();
    rowBytes_ = int(rowBytes);
    storedBytes_ = int(storedBytes);
    endRow_ = rows_ - 1;
    endColumn_ = columns_ - 1;
}

PngRowIterator::~PngRowIterator()
{
    // A reader part of the way through a file that is not interlaced serves a region further down.
    if (frame_ && !interlaced_ && !failed_ && decoded_ > 0 && decoded_ < rows_)
        frame_->keepReader(std::move(reader_), decoded_);
}

void PngRowIterator::setRegionToExtents()
{
    startRow_ = startColumn_ = 0;
    endRow_ = rows_ - 1;
    endColumn_ = columns_ - 1;
}

void PngRowIterator::setStart(int row, int column)
{
    // Clamped into the image, so that later code can index the row buffer without further checks:
    // row -5 becomes 0, and column 100 of a 100-column image becomes 99.
    startRow_ = std::clamp(row, 0, rows_ - 1);
    startColumn_ = std::clamp(column, 0, columns_ - 1);
}

void PngRowIterator::getStart(int& row, int& column) const
{
    row = startRow_;
    column = startColumn_;
}

void PngRowIterator::setEnd(int row, int column)
{
    endRow_ = std::clamp(row, 0, rows_ - 1);
    endColumn_ = std::clamp(column, 0, columns_ - 1);
}

void PngRowIterator::getEnd(int& row, int& column) const
{
    row = endRow_;
    column = endColumn_;
}

// Brings the first row of the region into the buffer, so the region has to be set before this call
// and getRow works right after it.
void PngRowIterator::beginReadingRows()
{
    row_ = startRow_;
    try {
        buffer_.assign(std::size_t(storedBytes_), 0);
    } catch (const std::bad_alloc&) {
        // Running out of memory for the row is reported in the same way as a damaged file, so
        // callers meet one kind of failure.
        Png::throwCorrupt();
    }
    // Adam7 spreads the pixels of a row over several passes, so no row is complete until the
    // passes have been decoded. This happens in one go here, and nextRow then delivers finished
    // rows.
    if (interlaced_) {
        const int bits = model_ == DataModelAttributes::kModelBitonal ? 1 : 8 * storedBytes_ / columns_;
        passes_.reset();
        passes_ = std::make_unique<Png::PngPasses>(columns_, rows_, bits, startRow_, endRow_);
        passes_->decode(*reader_);
        passes_->nextRow(buffer_.data());
        return;
    }
    // The rows above the region are decoded and dropped, unless an earlier region decoded them.
    if (frame_) {
        int decoded = 0;
        if (auto resumed = frame_->takeReader(startRow_, decoded)) {
            reader_ = std::move(resumed);
            decoded_ = decoded;
        }
    }
    // decoded_ counts finished rows, so the loop ends with startRow_ itself in the buffer. For
    // startRow_ 5 a fresh reader decodes six rows, and a resumed one with decoded_ at 4 only two.
    while (decoded_ <= startRow_)
        readRow();
}

void PngRowIterator::readRow()
{
    png_structp png = reader_->png();
    // Set before the call and cleared after it, so the mark stays if guarded leaves by an
    // exception. The destructor then does not pass a broken reader on to another iterator.
    failed_ = true;
    reader_->guarded([&] { png_read_row(png, buffer_.data(), nullptr); });
    failed_ = false;
    ++decoded_;
}

void PngRowIterator::getRow(Ovin::DataBuffer* row)
{
    if (!row || !row->dataPtr())
        return;
    const int columns = numColumns();
    // This is the size of the region's part of a row, not of the full row. The copy is further
    // limited by the caller's buffer, so a short buffer receives a cut row.
    const int regionBytes = model_ == DataModelAttributes::kModelBitonal ? (columns + 7) / 8
                            : widen_                                     ? 4 * columns
                                                                         : rowBytes_ / columns_ * columns;
    const int bytes = std::min(regionBytes, row->numBytes());
    // Rows past the end of the region come out as zeros, so a caller that steps too far does not
    // see the last row again.
    if (row_ > endRow_ || bytes <= 0) {
        std::memset(row->dataPtr(), 0, std::size_t(row->numBytes()));
        return;
    }
    const unsigned char* source = buffer_.data();
    if (model_ == DataModelAttributes::kModelBitonal) {
        // A set bit is black here, white in the file. A region that starts inside a byte takes its bits from
        // two bytes of the file's row.
        const int shift = startColumn_ % 8;
        const unsigned char* from = source + startColumn_ / 8;
        const int last = (storedBytes_ - 1) - startColumn_ / 8;
        for (int i = 0; i < bytes; ++i) {
            unsigned value = unsigned(from[i]) << shift;
            // The test against last keeps the read of the following byte inside the stored row.
            if (shift != 0 && i < last)
                value |= unsigned(from[i + 1]) >> (8 - shift);
            row->dataPtr()[i] = static_cast<unsigned char>(~value);
        }
        // Bits past the last pixel stay clear.
        if (const int used = columns % 8; used != 0 && bytes == regionBytes)
            row->dataPtr()[bytes - 1] &= static_cast<unsigned char>(0xFF00 >> used);
        return;
    }
    // The offset is counted in stored pixels, which take three bytes for widened RGB and one for
    // an index, though both are delivered as four.
    if (widen_)
        source += 3 * std::size_t(startColumn_);
    else if (lookUp_)
        source += std::size_t(startColumn_);
    else
        source += std::size_t(rowBytes_ / columns_) * std::size_t(startColumn_);
    if (lookUp_) {
        // Rounded up so that a buffer ending inside a pixel still gets part of it: 10 bytes make 3
        // pixels, the last of them cut to 2 bytes.
        const std::size_t pixels = std::size_t(bytes + 3) / 4;
        // Has to come before the loop, which uses the indices to address colours_ without a check
        // of its own.
        checkIndices(source, pixels);
        unsigned char* out = row->dataPtr();
        for (std::size_t i = 0; i < pixels; ++i) {
            const unsigned char* colour = &colours_[4 * std::size_t(source[i])];
            std::memcpy(out + 4 * i, colour, std::min<std::size_t>(4, std::size_t(bytes) - 4 * i));
        }
    } else if (model_ == DataModelAttributes::kModelPalette) {
        checkIndices(source, std::size_t(bytes));
        std::memcpy(row->dataPtr(), source, std::size_t(bytes));
    } else if (widen_) {
        const std::size_t pixels = std::size_t(bytes / 4), left = std::size_t(bytes % 4);
        widenRgbVector(source, row->dataPtr(), pixels);
        // A row shorter than a whole pixel's worth still gets the samples it has room for.
        std::memcpy(row->dataPtr() + 4 * pixels, source + 3 * pixels, std::min<std::size_t>(left, 3));
    } else {
        std::memcpy(row->dataPtr(), source, std::size_t(bytes));
    }
}

// Rejects a row that refers to a missing palette entry, naming the first such index. Only the
// pixels being delivered are examined, so a bad index outside the region goes unnoticed.
void PngRowIterator::checkIndices(const unsigned char* indices, std::size_t count) const
{
    // With 256 entries no byte can lie past the palette, so the scan is skipped.
    if (paletteEntries_ >= 256)
        return;
    const unsigned char* past =
        std::find_if(indices, indices + count, [this](unsigned char index) { return index >= paletteEntries_; });
    if (past == indices + count)
        return;
    const std::string what = "row " + std::to_string(row_) + " holds palette index " + std::to_string(*past) +
                             ", past the " + std::to_string(paletteEntries_) + " entries of the palette";
    throw new Ovin::FormatCodecException(Ovin::AsciiStringBuffer(what.c_str()),
                                         Ovin::FormatCodecException::kCorruptImageFile);
}

bool PngRowIterator::incrementRowPointer()
{
    // The row number goes up even past the region, which is how getRow knows to deliver zeros. The
    // result is true in either case and does not signal the end.
    ++row_;
    // The rows below the region are never decoded.
    if (row_ <= endRow_) {
        if (!interlaced_)
            readRow();
        else if (passes_)
            passes_->nextRow(buffer_.data());
    }
    return true;
}
