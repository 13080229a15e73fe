#pragma once

#include "support/sid/Raster.h"

#include <functional>
#include <vector>

// A whole-image, lossless (unless asked otherwise) encoder of generation-3 files: an integer 5/3
// lifting over whole rows then whole columns, the YIQ transform on coefficient triples, every
// sub-block's bit planes coded in one raster pass each, and the planes laid out in any of the three
// planeset layouts.

namespace SidEncoding {

enum class Gen3Layout : int { kInterleaved = 0, kDataFirst = 2, kRasterBlock = 3 };

struct Gen3Options {
    int levels = 2;
    int blockSize = 8;
    bool signedSamples = false; ///< samples hold two's-complement values of `bits` bits
    Gen3Layout layout = Gen3Layout::kInterleaved;
    int order = 5;            ///< 5 band by band; 1 in the order the pipelined synthesis reads them
    bool longCodes = false;   ///< planeset packet version 0.1
    bool optimizable = false; ///< every plane record starts with a 16-bit value
    int sections = 3;         ///< raster-block sections
    int rawFromPlane = 32;    ///< planes from this one on are stored raw
    int lastPlane = 31;       ///< planes below it are dropped
    bool crop = false;
    int support[4] = {0, 0, 0, 0}; ///< x0, y0, x1, y1 of the presented window, on the scale offset's level
    int scaleOffset = 0;           ///< the presented image is the coded one reduced this many levels
    /// Values put into the otherwise empty band in the low-low place of a level group (band 4k-3,
    /// k >= 2): called with the band, the component, column and row.
    int fillBand = -1;
    std::function<int(int, int, int)> fill;
    std::uint32_t imageNumber = 0;
};

/// One packet of a container.
struct Gen3Packet {
    int type = 0;
    std::uint32_t subtype = 0;
    std::uint32_t subsubtype = 0;
    std::uint32_t imageNumber = 0;
    int major = 0, minor = 0;
    Bytes content;
};

/// The version record and the packets.
Bytes gen3Container(const std::vector<Gen3Packet>& packets, char letter = 't');
/// The header and planeset packets of one image.
std::vector<Gen3Packet> gen3ImagePackets(const Raster& image, const Gen3Options& options);
/// A metadata packet: its length, then the bytes.
Gen3Packet gen3MetadataPacket(std::uint32_t subtype, std::uint32_t imageNumber, const Bytes& bytes);
/// The georeference record: upper-left x and y, lower-right x and y, resolutions.
Bytes gen3GeorefRecord(const double values[6]);
/// The most levels an image of this size may have.
int gen3MaxLevels(int width, int height);
/// A whole single-image file.
Bytes encodeGen3(const Raster& image, const Gen3Options& options);

/// Coefficients of one component of one band, row-major.
struct Gen3Band {
    int width = 0;
    int height = 0;
    std::vector<std::vector<long long>> components;
};
/// Every band (4 x levels + 1; band 0 the coarsest low-low, bands 4k-3 empty) after the colour
/// transform.
std::vector<Gen3Band> gen3Coefficients(const Raster& image, const Gen3Options& options);

/// The reversible steps, exposed for hand-worked checks: the 5/3 lifting of one line (low samples at
/// even, high at odd places) and the YIQ transform of one triple.
void forward53(std::vector<long long>& line);
void inverse53(std::vector<long long>& line);
void forwardYiq(long long& c0, long long& c1, long long& c2);

/// A length code of a plane: with data its byte count, else the number of planes without data.
Bytes gen3LengthCode(bool data, bool raw, unsigned long long value, bool longForm);
/// The first and last coefficient of a band `level` levels down that the samples start .. end need.
std::pair<int, int> gen3RelevantCoefs(int level, bool high, int dim, int start, int end);
/// The picture enlarged `levels` times by synthesis levels without detail, clamped: what a magnified
/// read of a lossless file gives.
Raster gen3Magnified(const Raster& image, const Gen3Options& options, int levels);

/// What the decoder rebuilds when low planes were dropped: the stored magnitudes with the half step,
/// the inverse colour transform, then the whole-image inverse wavelet, clamped.
Raster gen3Model(const Raster& image, const Gen3Options& options);
/// The low-low band at `level` (plus any filled band there), clamped: what a reduced read gives.
Raster gen3LowBand(const Raster& image, const Gen3Options& options, int level);

/// The sub-block sequence of the pipelined order: the number of (band, row, column).
long long pipeOrdering(int blockSize, int levels, int width, int height, int band, int row, int column);

} // namespace SidEncoding
