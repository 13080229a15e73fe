/*
 * Shifts rows by a fraction of a pixel: each byte gives away the share its table names and takes
 * in the share carried from its neighbour. Horizontal shears carry from pixel to pixel within one
 * call, while vertical shears carry from row to row in a buffer that the caller passes in.
 */
#include "blit/RowShearers.h"

#include "blit/ShearBytes.h"

#include <cstdlib>

namespace Ovin::Blit {

template <int Bytes>
void RowShearerOf<Bytes>::shearRow(unsigned char* destination, unsigned char const* source, unsigned char const* table)
{
    if (vector_) {
        shearBytesVector(destination, source, table, static_cast<std::size_t>(pixels_) * Bytes, Bytes);
        return;
    }
    // From the last pixel to the first, each read before the store that could overwrite it, so that the
    // destination may lie whole pixels to the right of the source in one buffer.
    unsigned char carry[Bytes] = {};
    // With three 4-byte pixels, i runs 8, 4, 0 and ends at -4, which is why the index is signed.
    for (std::ptrdiff_t i = static_cast<std::ptrdiff_t>(pixels_) * Bytes - Bytes; i >= 0; i -= Bytes) {
        for (int lane = 0; lane < Bytes; ++lane) {
            const unsigned char value = source[i + lane];
            const unsigned char share = table[value];
            // A value of 200 with a share of 50 and a carry of 30 is stored as 180, and the 50
            // goes on to the pixel on the left.
            destination[i + lane] = static_cast<unsigned char>(value - share + carry[lane]);
            carry[lane] = share;
        }
    }
}

template <int Bytes>
void RowShearerOf<Bytes>::vshearRow(unsigned char* destination, unsigned char const** rows, int const* rowIndex,
                                    unsigned char const* tables, unsigned char* carry)
{
    for (int column = 0; column < pixels_; ++column) {
        const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(column) * Bytes;
        // Each column picks its own source row and its own 256-byte table. `carry` needs pixels_ ×
        // Bytes bytes and leaves holding this row's shares for the next call.
        unsigned char const* pixel = rows[rowIndex[column]] + at;
        unsigned char const* table = tables + static_cast<std::ptrdiff_t>(column) * 256;
        for (int lane = 0; lane < Bytes; ++lane) {
            const unsigned char share = table[pixel[lane]];
            destination[at + lane] = static_cast<unsigned char>(pixel[lane] - share + carry[at + lane]);
            carry[at + lane] = share;
        }
    }
}

template <int Bytes> void* RowShearerOf<Bytes>::allocate(int bytes)
{
    // Every small request gets the same member buffer, uncleared, so only one such row can be in
    // use at a time.
    if (bytes <= kLentBytes && pixels_ <= kLentBytes)
        return lent_.data();
    void* row = nullptr;
    return posix_memalign(&row, 16, bytes > 0 ? static_cast<std::size_t>(bytes) : 1) == 0 ? row : nullptr;
}

template <int Bytes> void RowShearerOf<Bytes>::deallocate(void* row)
{
    // The lent buffer is part of this object and must not reach free.
    if (row != lent_.data())
        std::free(row);
}

template class RowShearerOf<1>;
template class RowShearerOf<4>;

} // namespace Ovin::Blit
