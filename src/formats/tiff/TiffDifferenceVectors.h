#pragma once

#include <cstddef>

/// Undoes horizontal differencing in one row of `bytes` eight-bit samples, each added to the one `stride` bytes
/// before it, for a stride of 1 to 4: the vector body for the running processor, with the same bytes as the
/// plain loop.
void sumDifferencesVector(unsigned char* row, std::size_t bytes, std::size_t stride);
