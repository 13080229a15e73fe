#pragma once

#include "support/sid/Gen3Encoder.h"

#include <functional>
#include <vector>

// The pieces the generation-3 encoder is made of: band geometry, the sub-block bit-plane coder and the
// length codes.

namespace SidEncoding {

struct BandSize {
    int width, height;
};
/// Band sizes: 4 x levels + 1 of them, band 0 the coarsest low-low (as big as band 1).
std::vector<BandSize> bandSizes(int width, int height, int levels);

/// One coded bit plane of one component of a sub-block.
struct PlaneRecord {
    bool data = false;
    bool raw = false;
    Bytes bytes;
};

/// Which significance contexts a band uses: those of the low-low and vertically high bands, of the
/// horizontally high bands (neighbours across and down exchanged), or of the diagonal band.
enum class ContextKind { kLowOrVertical, kHorizontal, kDiagonal };

/// The 32 planes of one component of a sub-block, coded over the window (fx .. lx, fy .. ly); planes
/// before the first with a bit set and after the options' last plane stay without data.
std::vector<PlaneRecord> codeSubblock(const std::vector<long long>& coefs, int width, int height, int fx, int lx,
                                      int fy, int ly, ContextKind kind, const Gen3Options& options);

/// The first and last coefficient of a band `level` levels down that the samples start .. end need.
void relevantCoefs(int level, bool high, int dim, int start, int end, int& first, int& last);

/// One length code, short or long.
void lengthCode(Bytes& out, bool data, bool raw, unsigned long long value, bool longForm);

/// A plane in storage order.
struct PlaneSlot {
    const PlaneRecord* plane;
    bool stored() const { return plane && plane->data; }
};

/// The length codes of every plane, those outside `inside` (and those without data) as runs.
void lengthTable(Bytes& out, const std::vector<PlaneSlot>& planes, bool longForm,
                 const std::function<bool(std::size_t)>& inside);

/// A plane's record: its 16-bit value when optimizable, then its bytes.
void record(Bytes& out, const PlaneRecord& plane, bool optimizable);

} // namespace SidEncoding
