#pragma once

#include "formats/tiff/TiffDecodedCache.h"
#include "formats/tiff/TiffDirectory.h"
#include "formats/tiff/TiffStrile.h"

#include <tiffio.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

struct TiffLentHandle;

/// What the row iterators borrow from their frame: a handle, set to the frame's directory, its layout, the lock
/// that every use of the handle holds, and the decoded strips and tiles that region reads share. The handle is the
/// frame's own, or one lent to the iterator alone, which `lent` keeps, with its lock, while the iterator lives.
struct TiffFrameContext {
    TIFF* tiff = nullptr;
    const TiffFrameLayout* layout = nullptr;
    std::mutex* lock = nullptr;
    TiffDecodedCache* decoded = nullptr;
    std::shared_ptr<TiffLentHandle> lent;
};

/// Delivers stored rows, decoded but not converted, and turns them into the frame's rows. Each stored row comes
/// as one buffer per plane in use: all samples of a pixel together, or one sample a buffer for separate planes.
class TiffRowEngine {
public:
    enum class Source : int {
        kStrips = 0,    ///< whole decoded strips, kept while their rows are read
        kScanlines = 1, ///< one scanline at a time (uncompressed data at any row, other data in order)
        kTiles = 2,     ///< one band of decoded tiles
        kRgba = 3,      ///< libtiff's RGBA image, one band of rows at a time
    };

    /// Reads nothing yet. Throws `std::bad_alloc`.
    TiffRowEngine(const TiffFrameContext& context, Source source);
    ~TiffRowEngine();
    TiffRowEngine(const TiffRowEngine&) = delete;
    TiffRowEngine& operator=(const TiffRowEngine&) = delete;

    /// Writes `columns` pixels of row `row`, from `firstColumn` on, at `out`, which holds `rowBytes(columns)`.
    /// The caller holds the frame's lock. Throws `FormatCodecException*` for data that cannot be decoded.
    void readRow(int row, int firstColumn, int columns, unsigned char* out);
    /// From now on, decoded strips and tiles come from the frame's cache, which keeps them for later iterators:
    /// for iterators that read regions. Whole rows read in order gain nothing from it.
    void shareDecoded() { shared_ = context_.decoded; }
    /// Converts one stored row of `columns` pixels, a row of a decoded tile for an engine of tiles, from its first
    /// pixel on.
    void formatStored(const unsigned char* row, int columns, unsigned char* out) const
    {
        const unsigned char* planes[4] = {row};
        format(planes, source_ == Source::kTiles ? tileRowBytes_ : context_.layout->info.storedRowBytes(), 0, columns,
               out);
    }
    /// Whether `formatStored` turns three samples of a pixel into red, green, blue and an opaque alpha, and nothing
    /// else: `widenRgbVector` of the stored row.
    bool widensPackedRgb() const { return format_ == Format::kRgb && storedSamples_ == 3; }
    /// Whether `formatStored` copies the stored row's bytes as they are.
    bool copiesStoredRows() const
    {
        const TiffFrameLayout& layout = *context_.layout;
        switch (format_) {
        case Format::kSample8: return storedSamples_ == 1 && !layout.invert;
        case Format::kSample16:
        case Format::kSample32: return storedSamples_ == 1;
        case Format::kRgb: return storedSamples_ == 4 && layout.alphaSample == 3;
        default: return false;
        }
    }
    int rowBytes(int columns) const { return context_.layout->rowBytes(columns); }
    const TiffFrameContext& context() const { return context_; }

private:
    enum class Format : int {
        kBits = 0,     ///< packed 1-bit rows
        kTable = 1,    ///< samples of fewer than 8 bits through a table to bytes
        kUnpack16 = 3, ///< 9- to 15-bit samples to 16-bit words, unscaled
        kSample8 = 4,
        kSample16 = 5,
        kSample32 = 6,
        kRgb = 7,       ///< colour samples to red, green, blue, alpha
        kRgba = 8,      ///< libtiff's RGBA pixels
        kGrayAlpha = 9, ///< a gray sample and an alpha to red, green, blue, alpha
        kColourMap = 10 ///< indices of 9 to 16 bits to the red, green, blue of their colours
    };
    struct Plane {
        std::vector<unsigned char> buffer; ///< the scanline row
        std::vector<unsigned char> row;    ///< one assembled stored row (tiles), or a row of zeros (file rows)
        long long cached = -1;             ///< strip or band of tiles held, the scanline row, or the strip checked
        /// The decoded strip, or the decoded tiles of the band, null where not decoded yet.
        std::vector<TiffDecoded> decoded;
        std::vector<char> ready; ///< which tiles of the band are decoded
        // File rows: the strip in use, and a window of the file's bytes, which may span several strips
        std::int64_t firstRow = 0; ///< the strip's rows are [firstRow, endRow)
        std::int64_t endRow = 0;
        std::uint64_t stripOffset = 0;
        bool sparse = false; ///< the strip has no bytes, and its rows are `row`, all zero
        std::unique_ptr<unsigned char[]> window;
        std::uint64_t windowStart = 0;
        std::uint64_t windowBytes = 0;
    };

    const unsigned char* storedRow(int row, int plane, int slot);
    const unsigned char* stripRow(int row, int sample, Plane& plane);
    /// A row of an uncompressed strip, straight from a window of the file.
    const unsigned char* fileRow(int row, int sample, Plane& plane);
    /// Makes the strip that holds `row` the plane's strip in use.
    void enterStrip(int row, int sample, Plane& plane);
    /// Fills the plane's window from `start` on; false when the file cannot be read there.
    bool fillWindow(Plane& plane, std::uint64_t start);
    const unsigned char* scanlineRow(int row, int sample, Plane& plane);
    const unsigned char* tileRow(int row, int sample, Plane& plane);
    /// The first row of tile `k` across, in the band of tiles that holds `row`; decodes only that tile.
    const unsigned char* bandTile(int row, std::int64_t k, int sample, Plane& plane);
    /// Decodes strip or tile `index` into `into`, through the frame's cache when it is shared.
    void decode(bool tiled, std::uint32_t index, std::int64_t bytes, TiffDecoded& into);
    const unsigned char* rgbaRow(int row);
    /// Converts pixels from `firstColumn` on of stored rows of `storedBytes` bytes, one a plane in use.
    void format(const unsigned char* const* planes, std::int64_t storedBytes, int firstColumn, int columns,
                unsigned char* out) const;

    TiffFrameContext context_;
    Source source_;
    Format format_;
    int storedSamples_ = 1;
    int bits_ = 8;        ///< bits of a delivered pixel
    int rowColumns_ = -1; ///< the width of the last row delivered, and its bytes
    std::int64_t rowTotal_ = 0;
    int sampleOffset_ = 0;
    std::int64_t scanlineBytes_ = 0;
    std::int64_t tileBytes_ = 0;    ///< bytes of one decoded tile
    std::int64_t tileRowBytes_ = 0; ///< bytes of one row of a decoded tile
    std::int64_t tilesAcross_ = 0;
    TiffDecodedCache* shared_ = nullptr;
    // Uncompressed strips whose bytes are the stored rows as they are read straight from the file, which saves
    // a copy of every row and reads several strips at once.
    bool fileRows_ = false;
    std::uint64_t fileSize_ = 0;
    std::uint64_t windowSize_ = 0;
    std::vector<int> samplesRead_; ///< the planes whose rows are needed, for separate planes
    std::vector<Plane> planes_;
    unsigned char table_[256] = {};
    std::vector<std::uint32_t> colours_; ///< the colour map as RGBA bytes, for `kColourMap`
    // libtiff's RGBA image, when that is the source
    TIFFRGBAImage* rgba_ = nullptr;
    std::vector<std::uint32_t> raster_;
    int bandRows_ = 0;
};
