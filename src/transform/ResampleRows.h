#pragma once

#include <ovin/transform/Resampler.h>

#include <cstddef>
#include <cstdint>

// Vector bodies of the 8-bit resampling passes, chosen for the running processor. Each gives the same bytes as
// the plain loops: float weights, sums in double in tap order, one rounding half up, clamped to 0 to 255.

namespace Ovin::ResampleRows {

/// Outputs per block of the gray horizontal body.
constexpr std::size_t kBlock = 4;

/// `count` bytes to doubles.
void widen(const std::uint8_t* in, std::size_t count, double* out);

/// Gray columns in blocks of `kBlock` outputs: lane l of block b is the sum over s below `span` of
/// weights[(b * span + s) * kBlock + l] * row[starts[b] + s], in that order, into out[b * kBlock + l].
void grayColumns(const double* row, const std::int32_t* starts, const double* weights, std::size_t blocks,
                 std::size_t span, std::uint8_t* out);

/// RGBA columns: channel c of output i is the sum over k below `span` of weights[i * span + k] *
/// row[4 * (starts[i] + k) + c], in that order, into out[4 * i + c].
void rgbaColumns(const double* row, const std::int32_t* starts, const double* weights, std::size_t outputs,
                 std::size_t span, std::uint8_t* out);

/// Rows: sample x of `out` is the sum over k below `count` of double(taps[k].weight * float(rows[k][x])), in
/// that order, for x below `samples`.
void byteRows(const std::uint8_t* const* rows, const Contributer* taps, int count, std::size_t samples,
              std::uint8_t* out);

} // namespace Ovin::ResampleRows
