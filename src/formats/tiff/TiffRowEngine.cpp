/*
 * Reads one row of a TIFF frame at a time and delivers it in the frame's pixel layout. The
 * constructor settles two choices from the layout: where stored bytes come from (strips,
 * scanlines, tiles or libtiff's RGBA reader) and which conversion follows. `readRow` then fetches
 * the row through the matching source method and hands the bytes to `format`. Each `Plane`
 * remembers its last strip, row, tile band or file window, so neighbouring rows reuse decoded
 * data. Nothing here takes the context's lock, though every source moves state inside the libtiff
 * handle, so callers must keep other threads off that handle.
 */
#include "formats/tiff/TiffRowEngine.h"

#include "formats/common/RgbVectors.h"
#include "formats/tiff/TiffStrile.h"

#include <ovin/base/StringBuffer.h>
#include <ovin/codec/FormatCodecException.h>
#include <ovin/pixel/DataModel.h>

#include <algorithm>
#include <cmath>
#include <cstring>

using Ovin::DataModelAttributes;

namespace {

// Upper bound, in bytes, for the raster that libtiff's RGBA reader fills in one call; a band still
// has at least one row, however wide the image.
constexpr std::int64_t kMaxRgbaBand = std::int64_t(64) << 20;
// Bytes of the file read at once for uncompressed strips: several small strips a read, and the window stays in
// the core's cache while its rows are copied out.
constexpr std::uint64_t kFileWindow = std::uint64_t(256) << 10;

/// Bits `bits` wide at bit `position` of `row`, most significant first; bytes past `rowBytes` read as 0.
unsigned bitsAt(const unsigned char* row, std::int64_t rowBytes, std::int64_t position, int bits)
{
    // Three bytes hold any value of up to 17 bits, since it may start as late as bit 7 of the
    // first byte. For 12-bit samples, the second one is at position 12: `first` is 1, the shift is
    // 24 - 4 - 12 = 8, and the mask keeps the lower half of byte 1 and all of byte 2.
    const std::int64_t first = position >> 3;
    std::uint32_t window = 0;
    for (int i = 0; i < 3; ++i) {
        const std::int64_t at = first + i;
        // The window often reaches beyond the value itself, so the last samples of a row would
        // otherwise read outside the row's buffer.
        window = (window << 8) | (at < rowBytes ? row[at] : 0u);
    }
    const int shift = 24 - int(position & 7) - bits;
    return (window >> shift) & ((1u << bits) - 1);
}

/// Divides the colours of `count` RGBA pixels by their alpha: associated alpha, whose colours are stored multiplied
/// by it, becomes the library's. Colours above their alpha, which no writer of associated alpha stores, saturate.
void unassociate(unsigned char* rgba, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i, rgba += 4) {
        const unsigned alpha = rgba[3];
        // Opaque pixels come out of the division unchanged, so they are skipped.
        if (alpha == 255)
            continue;
        // Rounds to nearest: colour 64 with alpha 128 gives (16320 + 64) / 128 = 128. Alpha 0
        // would divide by zero and yields black instead. Colour 200 with alpha 100 gives 510,
        // which is cut to 255.
        for (int c = 0; c < 3; ++c)
            rgba[c] = alpha == 0 ? 0 : static_cast<unsigned char>(std::min(255u, (rgba[c] * 255u + alpha / 2) / alpha));
    }
}

// Inverts gray in place. Flipping all bits equals 255 - v for a byte and also swaps black and
// white in packed one-bit rows, so both formats share it.
void complement(unsigned char* bytes, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<unsigned char>(~bytes[i]);
}

} // namespace

// The order of the tests matters: RGBA, gray with alpha and colour maps are recognised before the
// plain model and bit depth are looked at. A layout that needs libtiff's RGBA reader overrides the
// `source` passed in and leaves the constructor early, so the scanline, window and tile members
// are not set up for it.
TiffRowEngine::TiffRowEngine(const TiffFrameContext& context, Source source) : context_(context), source_(source)
{
    const TiffFrameLayout& layout = *context_.layout;
    const TiffDirectoryInfo& info = layout.info;
    const bool separate = info.planar == PLANARCONFIG_SEPARATE;
    storedSamples_ = layout.storedSamples();
    bits_ = Ovin::DataModel::bitsPerPixel(layout.bitsPerPixel);
    if (layout.rgbaImage) {
        source_ = Source::kRgba;
        format_ = Format::kRgba;
    } else if (layout.grayAlpha) {
        format_ = Format::kGrayAlpha;
    } else if (layout.colourMapped) {
        // One value above 255 in any of the three maps selects the shift for all of them: 0xFFFF
        // then becomes 255, while a map with no value above 255 keeps its numbers.
        format_ = Format::kColourMap;
        // Colours of 8-bit values are taken as they are, else by their high bytes, as for palettes.
        const int shift = std::any_of(info.red.begin(), info.red.end(), [](auto v) { return v > 255; }) ||
                                  std::any_of(info.green.begin(), info.green.end(), [](auto v) { return v > 255; }) ||
                                  std::any_of(info.blue.begin(), info.blue.end(), [](auto v) { return v > 255; })
                              ? 8
                              : 0;
        colours_.resize(info.red.size());
        for (std::size_t i = 0; i < colours_.size(); ++i) {
            const unsigned char rgba[4] = {static_cast<unsigned char>(info.red[i] >> shift),
                                           static_cast<unsigned char>(info.green[i] >> shift),
                                           static_cast<unsigned char>(info.blue[i] >> shift), 255};
            // Copying bytes keeps red, green, blue, alpha in that order in memory on any machine;
            // `format` copies the entry out the same way.
            std::memcpy(&colours_[i], rgba, 4);
        }
    } else if (layout.model == DataModelAttributes::kModelRgb) {
        format_ = Format::kRgb;
    } else if (layout.bitsPerPixel == DataModelAttributes::kBits1) {
        format_ = Format::kBits;
    } else if (info.bitsPerSample < 8) {
        // Gray levels are scaled to eight bits, palette indices kept.
        format_ = Format::kTable;
        // For 4-bit gray the top level is 15, so 5 becomes 85 and 15 becomes 255. A 4-bit palette
        // index 5 stays 5, because it must still address its palette entry.
        const int levels = (1 << info.bitsPerSample) - 1;
        const bool scaled = layout.model == DataModelAttributes::kModelGray;
        for (int v = 0; v <= levels; ++v)
            table_[v] = static_cast<unsigned char>(scaled ? std::lrint(double(v) * 255.0 / double(levels)) : v);
    } else if (info.bitsPerSample == 8) {
        format_ = Format::kSample8;
    } else if (info.bitsPerSample < 16) {
        // Samples of 9 to 15 bits are widened to 16 bits without scaling: a 12-bit 4095 stays
        // 4095.
        format_ = Format::kUnpack16;
    } else if (info.bitsPerSample == 16) {
        format_ = Format::kSample16;
    } else {
        format_ = Format::kSample32;
    }
    if (source_ == Source::kRgba) {
        char message[1024] = {};
        rgba_ = new TIFFRGBAImage();
        if (!TIFFRGBAImageOK(context_.tiff, message) || !TIFFRGBAImageBegin(rgba_, context_.tiff, 1, message)) {
            // The destructor does not run for an object whose constructor throws, so the structure
            // is released here first.
            delete rgba_;
            rgba_ = nullptr;
            throwCorruptTiff();
        }
        // With the requested and the stored orientation equal, libtiff flips nothing, and row r of
        // the raster is row r of the band. `rgbaRow` relies on this for its addressing.
        rgba_->req_orientation = ORIENTATION_TOPLEFT;
        rgba_->orientation = ORIENTATION_TOPLEFT;
        // A band follows the file's own tile or strip height so that blocks are not decoded
        // repeatedly, within the memory bound. At width 4096 a row takes 16384 bytes, so a strip
        // of 10000 rows is read in bands of 4096. The image height is the last limit, as the rows
        // per strip may exceed it.
        std::int64_t rows = info.tiled ? info.tileLength : info.rowsPerStrip;
        rows =
            std::clamp<std::int64_t>(rows, 1, std::max<std::int64_t>(1, kMaxRgbaBand / (std::int64_t(info.width) * 4)));
        bandRows_ = int(std::min<std::int64_t>(rows, info.height));
        raster_.resize(std::size_t(bandRows_) * info.width);
        planes_.resize(1);
        return;
    }
    // The order of `samplesRead_` is the slot order that `format` expects: red, green, blue, then
    // alpha, or gray, then alpha. Other cases read one buffer. In an interleaved file
    // `sampleOffset_` then selects the frame's sample: plane 2 of three samples starts at sample 2
    // of each pixel.
    if (separate && format_ == Format::kRgb) {
        samplesRead_ = {0, 1, 2};
        if (layout.alphaSample >= 0)
            samplesRead_.push_back(layout.alphaSample);
    } else if (separate && format_ == Format::kGrayAlpha) {
        samplesRead_ = {0, layout.alphaSample};
    } else {
        samplesRead_ = {separate ? layout.plane : 0};
        sampleOffset_ = separate ? 0 : layout.plane;
    }
    planes_.resize(samplesRead_.size());
    scanlineBytes_ =
        source_ == Source::kTiles ? info.storedRowBytes() : std::int64_t(TIFFScanlineSize64(context_.tiff));
    // `format` reads up to `storedRowBytes` from a row, so a shorter scanline would let it run
    // past the buffer.
    if (scanlineBytes_ <= 0 || scanlineBytes_ < info.storedRowBytes())
        throwCorruptTiff();
    // libtiff reverses the bits of a strip stored least significant bit first and swaps the bytes of samples
    // wider than a byte in the other byte order; such strips go through libtiff.
    fileRows_ = source_ == Source::kStrips && info.compression == COMPRESSION_NONE &&
                info.fillOrder == FILLORDER_MSB2LSB && (info.bitsPerSample <= 8 || !TIFFIsByteSwapped(context_.tiff));
    if (fileRows_) {
        fileSize_ = TIFFGetSizeProc(context_.tiff)(TIFFClientdata(context_.tiff));
        const std::uint64_t scanline = std::uint64_t(scanlineBytes_);
        // The window holds at least one row, however long, and no more than the image needs. With
        // 3000-byte rows and 100 of them, the limit of 262144 bytes applies, which is 87 whole
        // rows.
        windowSize_ = std::max(scanline, std::min(kFileWindow, scanline * info.height));
    }
    if (source_ == Source::kTiles) {
        tileBytes_ = TIFFTileSize64(context_.tiff);
        tileRowBytes_ = TIFFTileRowSize64(context_.tiff);
        // `readRow` and `tileRow` step through a decoded tile by `tileRowBytes_`, so all
        // `tileLength` rows must fit into the bytes decoded for it.
        if (tileBytes_ <= 0 || tileRowBytes_ <= 0 || tileRowBytes_ * info.tileLength > tileBytes_)
            throwCorruptTiff();
        // Rounded up so that a partial tile at the right edge counts: width 1000 with tiles of 256
        // gives 4.
        tilesAcross_ = (std::int64_t(info.width) + info.tileWidth - 1) / info.tileWidth;
    }
}

// `TIFFRGBAImageEnd` frees what the reader allocated inside the structure; the structure itself
// belongs to the engine. The libtiff handle is left open, as it comes from the context.
TiffRowEngine::~TiffRowEngine()
{
    if (rgba_) {
        TIFFRGBAImageEnd(rgba_);
        delete rgba_;
    }
}

// `out` must have room for `rowBytes(columns)` bytes, because the tail beyond the pixels is
// cleared too. The row and column range is not checked here against the image size.
void TiffRowEngine::readRow(int row, int firstColumn, int columns, unsigned char* out)
{
    // Slots without a sample stay null; `format` tells separate planes from interleaved samples by
    // whether slot 1 is set.
    const unsigned char* planes[4] = {};
    const int bits = bits_;
    if (source_ == Source::kRgba) {
        planes[0] = rgbaRow(row);
        // The stored size is passed as 0 because the RGBA conversion does not use it.
        format(planes, 0, firstColumn, columns, out);
    } else if (source_ == Source::kTiles && (bits != 1 || (firstColumn & 7) == 0)) {
        // Each tile's part of the row goes straight from the decoded band to its place in the output.
        const TiffDirectoryInfo& info = context_.layout->info;
        const int tileWidth = int(info.tileWidth);
        const std::int64_t inTile = (row % std::int64_t(info.tileLength)) * tileRowBytes_;
        // With 256-wide tiles, columns 200 to 299 take 56 pixels from tile 0, starting at 200,
        // then 44 from tile 1, starting at 0. One-bit rows come this way only from a byte-aligned
        // first column, since each piece is written from a whole output byte; other starts go
        // through `storedRow`, which joins the tiles first.
        for (int column = firstColumn; column < firstColumn + columns;) {
            const int k = column / tileWidth;
            const int within = column - k * tileWidth;
            const int count = std::min(tileWidth - within, firstColumn + columns - column);
            for (std::size_t slot = 0; slot < samplesRead_.size(); ++slot)
                planes[slot] = bandTile(row, k, samplesRead_[slot], planes_[slot]) + inTile;
            format(planes, tileRowBytes_, within, count, out + std::int64_t(column - firstColumn) * bits / 8);
            column += count;
        }
    } else {
        for (std::size_t slot = 0; slot < samplesRead_.size(); ++slot)
            planes[slot] = storedRow(row, samplesRead_[slot], int(slot));
        format(planes, context_.layout->info.storedRowBytes(), firstColumn, columns, out);
    }
    // Bits and bytes right of the row are zero.
    const std::int64_t used = (std::int64_t(columns) * bits + 7) / 8;
    // Clears the unused low bits of the last byte: with 10 columns, 0xFF00 >> 2 leaves 0xC0 in its
    // low byte, so the top two bits survive.
    if (bits == 1 && (columns & 7))
        out[used - 1] &= static_cast<unsigned char>(0xFF00 >> (columns & 7));
    // The row size is worked out again only when the width changes, which saves the call for a run
    // of equal rows.
    if (columns != rowColumns_) {
        rowTotal_ = rowBytes(columns);
        rowColumns_ = columns;
    }
    const std::int64_t total = rowTotal_;
    if (total > used)
        std::memset(out + used, 0, std::size_t(total - used));
}

// The returned pointer leads into the plane's own buffers and holds only until the next read
// through that plane. The default branch serves tiled one-bit rows that start within a byte.
const unsigned char* TiffRowEngine::storedRow(int row, int sample, int slot)
{
    Plane& plane = planes_[std::size_t(slot)];
    switch (source_) {
    case Source::kStrips: return fileRows_ ? fileRow(row, sample, plane) : stripRow(row, sample, plane);
    case Source::kScanlines: return scanlineRow(row, sample, plane);
    default: return tileRow(row, sample, plane);
    }
}

const unsigned char* TiffRowEngine::stripRow(int row, int sample, Plane& plane)
{
    TIFF* tiff = context_.tiff;
    const TiffDirectoryInfo& info = context_.layout->info;
    const std::uint32_t rowsPerStrip = std::max<std::uint32_t>(info.rowsPerStrip, 1);
    const std::uint32_t strip = TIFFComputeStrip(tiff, std::uint32_t(row), std::uint16_t(sample));
    const std::int64_t first = std::int64_t(row) / rowsPerStrip * rowsPerStrip;
    // `cached` is the strip number here. It is cleared before decoding, so if that fails, a
    // half-filled buffer is not taken for the strip on the next call.
    if (plane.cached != strip) {
        plane.cached = -1;
        // The last strip may be short: with 10 rows a strip and a height of 105, the strip from
        // row 100 holds 5.
        const std::int64_t rows = std::min<std::int64_t>(rowsPerStrip, std::int64_t(info.height) - first);
        if (strip >= TIFFNumberOfStrips(tiff))
            throwCorruptTiff();
        plane.decoded.resize(1);
        decode(false, strip, rows * scanlineBytes_, plane.decoded[0]);
        plane.cached = strip;
    }
    return plane.decoded[0]->data() + (std::int64_t(row) - first) * scanlineBytes_;
}

// Fills `into` with one strip or tile, either as a shared reference from the cache or by decoding
// into a buffer of the engine's own. The use count matters because overwriting a buffer with
// another holder would change the pixels under that holder.
void TiffRowEngine::decode(bool tiled, std::uint32_t index, std::int64_t bytes, TiffDecoded& into)
{
    if (shared_) {
        into = shared_->get(context_.tiff, tiled, index, bytes);
        return;
    }
    // The buffer is reused unless the cache holds it too.
    if (!into || into.use_count() > 1)
        into = std::make_shared<TiffDecodedBytes>();
    decodeTiffStrile(context_.tiff, tiled, index, bytes, *into);
}

// Serves rows of uncompressed strips straight from the file's bytes, without libtiff's decoder.
// Window positions are file offsets, not offsets in the strip, so when strips lie one after
// another in the file, a window filled for one also serves rows of the next.
const unsigned char* TiffRowEngine::fileRow(int row, int sample, Plane& plane)
{
    if (row < plane.firstRow || row >= plane.endRow)
        enterStrip(row, sample, plane);
    if (plane.sparse)
        return plane.row.data();
    const std::uint64_t scanline = std::uint64_t(scanlineBytes_);
    const std::uint64_t within = std::uint64_t(row - plane.firstRow);
    const std::uint64_t at = plane.stripOffset + within * scanline;
    if (at < plane.windowStart || at + scanline > plane.windowStart + plane.windowBytes) {
        // Rows read downwards start the window, rows read upwards end it, so that either way each byte is read once.
        const std::uint64_t rows = windowSize_ / scanline;
        // Going upwards with 87 rows to a window, row 200 of the strip starts the window at row
        // 114, so rows 199 down to 114 need no further read. Near the top the start stops at the
        // strip's first row.
        const std::uint64_t start =
            at >= plane.windowStart ? at : plane.stripOffset + (within + 1 > rows ? within + 1 - rows : 0) * scanline;
        // `fillWindow` also succeeds after a short read, so the row must be checked again to lie
        // wholly inside the window.
        if (!fillWindow(plane, start) || at + scanline > plane.windowStart + plane.windowBytes)
            throwCorruptTiff();
    }
    return plane.window.get() + (at - plane.windowStart);
}

void TiffRowEngine::enterStrip(int row, int sample, Plane& plane)
{
    TIFF* tiff = context_.tiff;
    const TiffDirectoryInfo& info = context_.layout->info;
    // The empty range makes the next `fileRow` come back here if a check below throws, instead of
    // using a half-updated strip.
    plane.firstRow = plane.endRow = 0;
    const std::uint32_t strip = TIFFComputeStrip(tiff, std::uint32_t(row), std::uint16_t(sample));
    if (strip >= TIFFNumberOfStrips(tiff))
        throwCorruptTiff();
    const std::int64_t rowsPerStrip = std::max<std::uint32_t>(info.rowsPerStrip, 1);
    const std::int64_t first = row / rowsPerStrip * rowsPerStrip;
    const std::int64_t end = std::min<std::int64_t>(first + rowsPerStrip, info.height);
    const std::uint64_t scanline = std::uint64_t(scanlineBytes_);
    // A strip with a byte count of zero has no data in the file; its rows are all served from one
    // zeroed row.
    plane.sparse = TIFFGetStrileByteCount(tiff, strip) == 0;
    if (plane.sparse) {
        if (plane.row.size() < scanline)
            plane.row.assign(std::size_t(scanline), 0);
    } else {
        // Like libtiff, which reads an uncompressed strip whole, refuse a strip that the file does not hold.
        const std::uint64_t offset = TIFFGetStrileOffset(tiff, strip);
        // The offset is tested first so that the subtraction cannot wrap; adding the size to the
        // offset could overflow for a corrupt offset.
        if (offset > fileSize_ || std::uint64_t(end - first) * scanline > fileSize_ - offset)
            throwCorruptTiff();
        plane.stripOffset = offset;
    }
    plane.firstRow = first;
    plane.endRow = end;
}

// Returns false only when the seek fails. A read that ends early leaves `windowBytes` smaller, and
// the caller decides whether its row is covered.
bool TiffRowEngine::fillWindow(Plane& plane, std::uint64_t start)
{
    TIFF* tiff = context_.tiff;
    thandle_t client = TIFFClientdata(tiff);
    if (!plane.window)
        plane.window.reset(new unsigned char[std::size_t(windowSize_)]);
    // The window is marked empty before the seek, so a failure does not leave old bytes labelled
    // with the new position.
    plane.windowStart = start;
    plane.windowBytes = 0;
    if (TIFFGetSeekProc(tiff)(client, toff_t(start), SEEK_SET) != toff_t(start))
        return false;
    const std::uint64_t wanted = std::min(windowSize_, fileSize_ - std::min(start, fileSize_));
    // The handle's read procedure may deliver fewer bytes than asked for, so it is called until
    // the window is full or nothing more comes.
    while (plane.windowBytes < wanted) {
        const tmsize_t got =
            TIFFGetReadProc(tiff)(client, plane.window.get() + plane.windowBytes, tmsize_t(wanted - plane.windowBytes));
        if (got <= 0)
            break;
        plane.windowBytes += std::uint64_t(got);
    }
    return true;
}

const unsigned char* TiffRowEngine::scanlineRow(int row, int sample, Plane& plane)
{
    TIFF* tiff = context_.tiff;
    if (plane.buffer.size() < std::size_t(scanlineBytes_))
        plane.buffer.resize(std::size_t(scanlineBytes_));
    // Here `cached` is a row number, so asking again for the same row costs no decoding.
    if (plane.cached == row)
        return plane.buffer.data();
    plane.cached = -1;
    const std::uint32_t strip = TIFFComputeStrip(tiff, std::uint32_t(row), std::uint16_t(sample));
    if (strip >= TIFFNumberOfStrips(tiff))
        throwCorruptTiff();
    // A scanline that libtiff's decoder leaves short reads as zero beyond what it wrote.
    std::memset(plane.buffer.data(), 0, plane.buffer.size());
    if (TIFFGetStrileByteCount(tiff, strip) != 0) {
        // Compressed scanlines decode in order from the start of their strip: a row that is not the next one
        // decodes those before it in its strip, from the next one when it lies further on, else from the first.
        if (context_.layout->info.compression != COMPRESSION_NONE) {
            const std::uint32_t rowsPerStrip = std::max<std::uint32_t>(context_.layout->info.rowsPerStrip, 1);
            std::uint32_t from = std::uint32_t(row) / rowsPerStrip * rowsPerStrip;
            // With 10 rows a strip and row 27 wanted, a decoder standing at row 24 passes over 24
            // to 26. One standing at row 29 cannot go back, so decoding restarts at row 20. The
            // strip is compared as well, because with separate planes the same row number belongs
            // to a different strip for each sample.
            if (TIFFCurrentStrip(tiff) == strip && TIFFCurrentRow(tiff) >= from &&
                TIFFCurrentRow(tiff) <= std::uint32_t(row))
                from = TIFFCurrentRow(tiff);
            for (std::uint32_t skipped = from; skipped < std::uint32_t(row); ++skipped)
                if (TIFFReadScanline(tiff, plane.buffer.data(), skipped, std::uint16_t(sample)) < 0)
                    throwCorruptTiff();
        }
        if (TIFFReadScanline(tiff, plane.buffer.data(), std::uint32_t(row), std::uint16_t(sample)) < 0)
            throwCorruptTiff();
    }
    plane.cached = row;
    return plane.buffer.data();
}

// Returns the start of tile `k` in the band of tiles that contains `row`; callers add the offset
// of the row within the tile. Tiles are decoded when first asked for, so a narrow region costs
// only the tiles it touches.
const unsigned char* TiffRowEngine::bandTile(int row, std::int64_t k, int sample, Plane& plane)
{
    TIFF* tiff = context_.tiff;
    const TiffDirectoryInfo& info = context_.layout->info;
    const long long band = row / std::int64_t(info.tileLength);
    if (plane.cached != band) {
        // The buffers stay for the next band's tiles.
        plane.cached = band;
        // Clearing the marks makes every tile of the new band decode again, although the old
        // buffers are still in place.
        plane.ready.assign(std::size_t(tilesAcross_), 0);
        plane.decoded.resize(std::size_t(tilesAcross_));
    }
    if (k < 0 || k >= tilesAcross_)
        throwCorruptTiff();
    TiffDecoded& tile = plane.decoded[std::size_t(k)];
    if (!plane.ready[std::size_t(k)]) {
        const std::uint32_t index =
            TIFFComputeTile(tiff, std::uint32_t(k * info.tileWidth), std::uint32_t(row), 0, std::uint16_t(sample));
        if (index >= TIFFNumberOfTiles(tiff))
            throwCorruptTiff();
        decode(true, index, tileBytes_, tile);
        // Marked only after decoding has succeeded, so a tile that failed is tried again rather
        // than served from its buffer.
        plane.ready[std::size_t(k)] = 1;
    }
    return tile->data();
}

// Joins one row from all tiles across into a continuous stored row. The last piece is cut to the
// scanline: at one bit a pixel, width 1000 and tiles of 256, the pieces are 32, 32, 32 and 29
// bytes.
const unsigned char* TiffRowEngine::tileRow(int row, int sample, Plane& plane)
{
    const TiffDirectoryInfo& info = context_.layout->info;
    plane.row.resize(std::size_t(scanlineBytes_));
    const std::int64_t inTile = (row % std::int64_t(info.tileLength)) * tileRowBytes_;
    for (std::int64_t k = 0; k < tilesAcross_; ++k) {
        const std::int64_t at = k * tileRowBytes_;
        const std::int64_t count = std::min(tileRowBytes_, scanlineBytes_ - at);
        if (count <= 0)
            break;
        std::memcpy(plane.row.data() + at, bandTile(row, k, sample, plane) + inTile, std::size_t(count));
    }
    return plane.row.data();
}

const unsigned char* TiffRowEngine::rgbaRow(int row)
{
    const TiffDirectoryInfo& info = context_.layout->info;
    Plane& plane = planes_[0];
    const long long band = row / bandRows_;
    if (plane.cached != band) {
        plane.cached = -1;
        const std::int64_t first = band * bandRows_;
        const std::int64_t rows = std::min<std::int64_t>(bandRows_, std::int64_t(info.height) - first);
        // `row_offset` tells libtiff at which image row the band starts; the raster is always
        // filled from its beginning.
        rgba_->row_offset = int(first);
        rgba_->col_offset = 0;
        if (!TIFFRGBAImageGet(rgba_, raster_.data(), info.width, std::uint32_t(rows)))
            throwCorruptTiff();
        plane.cached = band;
    }
    return reinterpret_cast<const unsigned char*>(raster_.data() + std::size_t(row - band * bandRows_) * info.width);
}

// Converts `columns` pixels from `firstColumn` on. `storedBytes` is the length of the stored row
// and limits the reads of the bit-packed formats, which look ahead of the current value. A
// negative column count is treated as zero.
void TiffRowEngine::format(const unsigned char* const* planes, std::int64_t storedBytes, int firstColumn, int columns,
                           unsigned char* out) const
{
    const TiffFrameLayout& layout = *context_.layout;
    const std::size_t n = std::size_t(std::max(columns, 0));
    const int stride = storedSamples_;
    const int offset = sampleOffset_;
    const unsigned char* in = planes[0];
    switch (format_) {
    case Format::kBits: {
        const std::size_t bytes = (n + 7) / 8;
        const std::int64_t stored = storedBytes;
        const int shift = firstColumn & 7;
        const unsigned char* from = in + firstColumn / 8;
        if (shift == 0) {
            std::memcpy(out, from, bytes);
        } else {
            // Each output byte joins the rest of one stored byte with the top of the next: from
            // column 3, five bits come from the first and three from the second. After the last
            // stored byte, zeros are shifted in.
            const std::int64_t left = stored - firstColumn / 8;
            for (std::size_t i = 0; i < bytes; ++i) {
                const unsigned next = std::int64_t(i + 1) < left ? from[i + 1] : 0u;
                out[i] = static_cast<unsigned char>((from[i] << shift) | (next >> (8 - shift)));
            }
        }
        if (layout.invert)
            complement(out, bytes);
        break;
    }
    case Format::kTable: {
        const int bits = layout.info.bitsPerSample;
        const std::int64_t stored = storedBytes;
        for (std::size_t i = 0; i < n; ++i)
            out[i] = table_[bitsAt(in, stored, (std::int64_t(firstColumn) + std::int64_t(i)) * bits, bits)];
        if (layout.invert)
            complement(out, n);
        break;
    }
    case Format::kColourMap: {
        const int bits = layout.info.bitsPerSample;
        const std::int64_t stored = storedBytes;
        const std::size_t last = colours_.size() - 1;
        for (std::size_t i = 0; i < n; ++i) {
            std::uint16_t index = 0;
            // 16-bit indices are in the machine's byte order, whereas `bitsAt` reads the most
            // significant byte first, so they are copied directly.
            if (bits == 16)
                std::memcpy(&index, in + 2 * (std::size_t(firstColumn) + i), 2);
            else
                index = static_cast<std::uint16_t>(
                    bitsAt(in, stored, (std::int64_t(firstColumn) + std::int64_t(i)) * bits, bits));
            // An index beyond the colour map takes its last entry: with 16 colours, index 20 reads
            // entry 15.
            std::memcpy(out + 4 * i, &colours_[std::min<std::size_t>(index, last)], 4);
        }
        break;
    }
    case Format::kGrayAlpha: {
        // Only the gray level is inverted; alpha keeps its meaning.
        const unsigned char flip = layout.invert ? 0xFF : 0;
        const bool separate = planes[1] != nullptr;
        const std::size_t s = std::size_t(stride);
        const unsigned char* gray = separate ? planes[0] + firstColumn : in + std::size_t(firstColumn) * s;
        const unsigned char* alpha =
            separate ? planes[1] + firstColumn : in + std::size_t(firstColumn) * s + std::size_t(layout.alphaSample);
        // Separate planes advance one byte a pixel, interleaved ones a whole pixel of `s` samples.
        const std::size_t step = separate ? 1 : s;
        for (std::size_t i = 0; i < n; ++i) {
            const auto level = static_cast<unsigned char>(gray[i * step] ^ flip);
            out[4 * i] = out[4 * i + 1] = out[4 * i + 2] = level;
            out[4 * i + 3] = alpha[i * step];
        }
        if (layout.associatedAlpha)
            unassociate(out, n);
        break;
    }
    case Format::kUnpack16: {
        const int bits = layout.info.bitsPerSample;
        const std::int64_t stored = storedBytes;
        for (std::size_t i = 0; i < n; ++i) {
            const auto v = static_cast<std::uint16_t>(
                bitsAt(in, stored, (std::int64_t(firstColumn) + std::int64_t(i)) * bits, bits));
            std::memcpy(out + 2 * i, &v, 2);
        }
        break;
    }
    case Format::kSample8:
        if (stride == 1) {
            std::memcpy(out, in + firstColumn, n);
        } else {
            // With three samples a pixel, offset 1 and first column 10, the bytes read are 31, 34,
            // 37 and so on.
            const unsigned char* from = in + std::size_t(firstColumn) * stride + offset;
            for (std::size_t i = 0; i < n; ++i)
                out[i] = from[i * std::size_t(stride)];
        }
        if (layout.invert)
            complement(out, n);
        break;
    case Format::kSample16:
    case Format::kSample32: {
        // Samples are moved as raw bytes, which needs no alignment of the stored row and suits
        // integer and floating-point values alike.
        const std::size_t size = format_ == Format::kSample16 ? 2 : 4;
        if (stride == 1) {
            std::memcpy(out, in + std::size_t(firstColumn) * size, n * size);
        } else {
            const unsigned char* from = in + (std::size_t(firstColumn) * stride + offset) * size;
            for (std::size_t i = 0; i < n; ++i)
                std::memcpy(out + i * size, from + i * std::size_t(stride) * size, size);
        }
        break;
    }
    case Format::kRgb: {
        const int alpha = layout.alphaSample;
        if (planes[1]) { // separate planes: one buffer a sample
            const std::size_t c = std::size_t(firstColumn);
            for (std::size_t i = 0; i < n; ++i) {
                out[4 * i] = planes[0][c + i];
                out[4 * i + 1] = planes[1][c + i];
                out[4 * i + 2] = planes[2][c + i];
                out[4 * i + 3] = alpha >= 0 ? planes[3][c + i] : 255;
            }
        } else if (stride == 3) {
            const unsigned char* from = in + std::size_t(firstColumn) * 3;
            // Three-sample pixels have no alpha to fetch, and this helper handles the whole run in
            // one call.
            widenRgbVector(from, out, n);
        } else if (stride == 4 && alpha == 3) {
            // Four samples with alpha last already match the output, so the row is copied whole;
            // alpha at another position goes through the general loop below.
            std::memcpy(out, in + std::size_t(firstColumn) * 4, n * 4);
        } else {
            const std::size_t s = std::size_t(stride);
            const unsigned char* from = in + std::size_t(firstColumn) * s;
            for (std::size_t i = 0; i < n; ++i) {
                out[4 * i] = from[s * i];
                out[4 * i + 1] = from[s * i + 1];
                out[4 * i + 2] = from[s * i + 2];
                out[4 * i + 3] = alpha >= 0 ? from[s * i + std::size_t(alpha)] : 255;
            }
        }
        if (layout.associatedAlpha)
            unassociate(out, n);
        break;
    }
    case Format::kRgba: {
        // libtiff's RGBA reader takes a first extra sample of unspecified meaning for alpha; it is not.
        const auto& extra = layout.info.extraSamples;
        const bool opaque = !extra.empty() && extra.front() == EXTRASAMPLE_UNSPECIFIED;
        // The row pointer was passed as bytes to fit the common signature; it is turned back to
        // pixels before adding the column, so the step is four bytes.
        const auto* pixels = reinterpret_cast<const std::uint32_t*>(in) + firstColumn;
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t p = pixels[i];
            // The macros take the channels out of the packed value by shifting, so the output
            // order is red, green, blue, alpha whatever the machine's byte order.
            out[4 * i] = static_cast<unsigned char>(TIFFGetR(p));
            out[4 * i + 1] = static_cast<unsigned char>(TIFFGetG(p));
            out[4 * i + 2] = static_cast<unsigned char>(TIFFGetB(p));
            out[4 * i + 3] = opaque ? 255 : static_cast<unsigned char>(TIFFGetA(p));
        }
        break;
    }
    }
}
