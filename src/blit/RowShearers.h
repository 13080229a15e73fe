#pragma once

#include <ovin/blit/Blitters.h>

#include <array>
#include <cstddef>

namespace Ovin::Blit {

/// Sub-pixel shifts of 8-bit or 32-bit rows, byte lane by byte lane: every byte keeps itself less its share and
/// receives the share of the same byte of its right-hand neighbour; nothing comes in from beyond the row. The
/// tables that the shear filters build keep every result within 0 to 255.
template <int Bytes> class RowShearerOf final : public RowShearer {
public:
    /// `vector` chooses the vector body for `shearRow`; both bodies give the same bytes.
    RowShearerOf(int rowBytes, bool vector) : pixels_(rowBytes / Bytes), vector_(vector) {}

    void shearRow(unsigned char* destination, unsigned char const* source, unsigned char const* table) override;
    void vshearRow(unsigned char* destination, unsigned char const** rows, int const* rowIndex,
                   unsigned char const* tables, unsigned char* carry) override;
    void* allocate(int bytes) override;
    void deallocate(void* row) override;

private:
    /// 8-bit shearers lend this as the carry row of vertical shears up to its size, which saves an allocation.
    static constexpr int kLentBytes = Bytes == 1 ? 1024 : 0;

    int pixels_;
    bool vector_;
    alignas(16) std::array<unsigned char, kLentBytes> lent_{};
};

using EightBitRowShearer = RowShearerOf<1>;
using ThirtyTwoBitRowShearer = RowShearerOf<4>;

} // namespace Ovin::Blit
