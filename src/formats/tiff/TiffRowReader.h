#pragma once

#include "formats/tiff/TiffDirectory.h"

#include <tiffio.h>

#include <cstdint>
#include <mutex>
#include <vector>

/// What the row iterators borrow from their frame: its handle, set to the frame's directory, its layout, and the
/// lock that every use of the handle holds.
struct TiffFrameContext {
    TIFF* tiff = nullptr;
    const TiffFrameLayout* layout = nullptr;
    std::mutex* lock = nullptr;
};

/// Throws `FormatCodecException*` "Corrupt image file".
[[noreturn]] void throwCorruptTiff();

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
    /// Converts one stored row of `columns` pixels, such as a row of a decoded tile, from its first pixel on.
    void formatStored(const unsigned char* row, int columns, unsigned char* out) const
    {
        const unsigned char* planes[4] = {row};
        format(planes, 0, columns, out);
    }
    int rowBytes(int columns) const { return context_.layout->rowBytes(columns); }
    const TiffFrameContext& context() const { return context_; }

private:
    enum class Format : int {
        kBits = 0,     ///< packed 1-bit rows
        kTable = 1,    ///< 2- and 4-bit samples through a table to bytes
        kUnpack8 = 2,  ///< 3- to 7-bit samples to bytes, unscaled
        kUnpack16 = 3, ///< 9- to 15-bit samples to 16-bit words, unscaled
        kSample8 = 4,
        kSample16 = 5,
        kSample32 = 6,
        kRgb = 7,  ///< colour samples to red, green, blue, alpha
        kRgba = 8, ///< libtiff's RGBA pixels
    };
    struct Plane {
        std::vector<unsigned char> buffer;
        std::vector<unsigned char> row; ///< one assembled stored row (tiles)
        long long cached = -1;          ///< strip, tile row or band held, or the scanline row
    };

    const unsigned char* storedRow(int row, int plane, int slot);
    const unsigned char* stripRow(int row, int sample, Plane& plane);
    const unsigned char* scanlineRow(int row, int sample, Plane& plane);
    const unsigned char* tileRow(int row, int sample, Plane& plane);
    /// The decoded band of tiles that holds `row`.
    const unsigned char* bandRow(int row, int sample, Plane& plane);
    const unsigned char* rgbaRow(int row);
    void format(const unsigned char* const* planes, int firstColumn, int columns, unsigned char* out) const;

    TiffFrameContext context_;
    Source source_;
    Format format_;
    int storedSamples_ = 1;
    int sampleOffset_ = 0;
    std::int64_t scanlineBytes_ = 0;
    std::int64_t tileBandStride_ = 0; ///< bytes of one decoded tile in a band
    std::vector<int> samplesRead_;    ///< the planes whose rows are needed, for separate planes
    std::vector<Plane> planes_;
    unsigned char table_[16] = {};
    // libtiff's RGBA image, when that is the source
    TIFFRGBAImage* rgba_ = nullptr;
    std::vector<std::uint32_t> raster_;
    int bandRows_ = 0;
};
