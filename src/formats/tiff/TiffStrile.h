#pragma once

// Reading one strip or tile of a TIFF directory: its decoded bytes, checked against its stored bytes first.

#include "formats/tiff/TiffDecodedCache.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdint>

/// Throws `FormatCodecException*` "Corrupt image file".
[[noreturn]] void throwCorruptTiff();

/// Where strip or tile `index` of the handle's directory lies in the image; striles run down each plane in turn.
struct TiffStrileShape {
    std::uint32_t width = 0;       ///< of a tile, or of the image for a strip
    std::uint32_t rows = 1;        ///< that a strip or tile holds, at least 1
    std::uint32_t imageHeight = 0; ///< rows of the image
    std::int64_t firstRow = 0;     ///< the strile's first row in the image
    /// The rows of the image that the strile covers, fewer than `rows` at the foot of the image.
    std::uint32_t rowsInImage() const
    {
        return std::uint32_t(std::clamp<std::int64_t>(std::int64_t(imageHeight) - firstRow, 0, rows));
    }
};
TiffStrileShape tiffStrileShape(TIFF* tiff, bool tiled, std::uint32_t index);

/// Throws "Corrupt image file" when the stored bytes of strip or tile `strile`, deflate or LZW data, cannot
/// decode to `decodedBytes`. Called before the memory for the decoded data is taken.
void checkStrileCanHold(TIFF* tiff, std::uint32_t strile, std::uint64_t decodedBytes);

/// Decodes strip or tile `index` of the handle's directory into `into`, resized to `bytes`; what the data does not
/// fill, and all of a strip or tile that has no bytes, is zero. Throws "Corrupt image file" for data that cannot be
/// decoded.
void decodeTiffStrile(TIFF* tiff, bool tiled, std::uint32_t index, std::int64_t bytes, TiffDecodedBytes& into);

/// What libtiff decodes strip or tile `index` to when the data fills it: the bytes of its rows, clipped to `bytes`.
tmsize_t tiffStrileSize(TIFF* tiff, bool tiled, std::uint32_t index, tmsize_t bytes);

/// Reads strip or tile `index` as `TIFFReadEncodedStrip` or `TIFFReadEncodedTile` would, into `bytes` bytes at
/// `into`, and returns how many it decoded, or -1 when the data cannot be decoded. LZW data of eight-bit samples,
/// with or without horizontal differencing, and CCITT data are decoded here, the rest by libtiff; both give the same
/// bytes, but CCITT data that ends before its rows or whose runs overflow them throws `FormatCodecException*`
/// naming the row, where libtiff would make up the rest. Bytes that libtiff's decoders do not write are zero. The
/// caller alone uses `tiff` meanwhile. `raw`, when given, holds the stored bytes, so that a caller reading many
/// striles allocates them once.
tmsize_t readTiffStrile(TIFF* tiff, bool tiled, std::uint32_t index, unsigned char* into, tmsize_t bytes,
                        std::vector<unsigned char>* raw = nullptr);
