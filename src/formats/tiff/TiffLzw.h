#pragma once

#include <tiffio.h>

#include <cstddef>
#include <cstdint>
#include <vector>

/// Decodes the LZW data of one strip or tile, `count` bytes at `raw`, into exactly `bytes` bytes at `out`. Returns
/// false, leaving `out` in any state, for data that is not the plain form: old-style codes, a stream that does not
/// start with a clear code, a code not yet in the table, a table grown past twelve bits, or data that ends before
/// `out` is full. libtiff reads those, or reports them, with its own rules.
bool decodeTiffLzw(const unsigned char* raw, std::size_t count, unsigned char* out, std::size_t bytes);

/// Reads LZW strip or tile `index` of eight-bit samples, with or without horizontal differencing, into `bytes` bytes
/// at `into`, as libtiff would; false, leaving `into` in any state, for other data, which libtiff must read. The
/// stored bytes are read into `raw`, kept by a caller that reads many.
bool readTiffLzwStrile(TIFF* tiff, bool tiled, std::uint32_t index, unsigned char* into, tmsize_t bytes,
                       std::vector<unsigned char>& raw);
