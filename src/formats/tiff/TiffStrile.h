#pragma once

// Reading one strip or tile of a TIFF directory: its decoded bytes, checked against its stored bytes first.

#include "formats/tiff/TiffDecodedCache.h"

#include <tiffio.h>

#include <cstdint>

/// Throws `FormatCodecException*` "Corrupt image file".
[[noreturn]] void throwCorruptTiff();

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
