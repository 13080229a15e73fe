#pragma once

#include <cstddef>

/// Three-byte pixels to four, alpha 255: the vector body for the running processor, with the same bytes as the
/// plain loop. `from` and `out` do not overlap.
void widenRgbVector(const unsigned char* from, unsigned char* out, std::size_t pixels);

/// Four-byte pixels to three, dropping the fourth byte: the vector body for the running processor. `out` is
/// `from`, or does not overlap it.
void narrowRgbVector(const unsigned char* from, unsigned char* out, std::size_t pixels);
