#pragma once

#include "support/sid/Raster.h"

#include <vector>

// A whole-image encoder of generation-2 files, and the naive whole-image decoding of what it stored.
// Colour goes to YIQ, each plane through a forward 9/7 lifting over whole rows then whole columns, and
// the bins through one canonical Huffman code per band of each block.

namespace SidEncoding {

struct Gen2Options {
    int levels = 2;
    float binWidth = 0.25f;
    int blockSize = 16;
    int recordWidth = 8;
    int recordHeight = 5;
    bool noDither = true; ///< writes "IMAGE::NO_DITHER"; without it the file counts as dithered
    bool metadata = true; ///< a metadata block after the last record; else two spare bytes
    bool virtualSupport = false;
    int support[4] = {0, 0, 0, 0}; ///< x0, y0, x1, y1 of the virtual support
    int supportScale = 0;
};

/// Bins of one plane of one sub-band, row-major.
struct Gen2Band {
    int width = 0;
    int height = 0;
    std::vector<std::vector<int>> planes;
};

/// The sub-bands in file order (the coarsest low band, then x-high, y-high and both for each level
/// from the coarsest), quantised. Throws `std::runtime_error` when a bin does not fit 16 bits.
std::vector<Gen2Band> gen2Bins(const Raster& image, const Gen2Options& options);

/// The file. Throws `std::runtime_error` when the options cannot be coded.
Bytes encodeGen2(const Raster& image, const Gen2Options& options);

/// What a decode at `level` must give: the stored bins dequantised, synthesised over the whole image
/// down to that level and converted back to samples.
Raster gen2Model(const Raster& image, const Gen2Options& options, int level);

/// The colour constants of the decoder's YIQ to RGB conversion, row by row.
extern const float kGen2YiqToRgb[3][3];

} // namespace SidEncoding
