#pragma once

#include <cstddef>

namespace Ovin::Blit {

/// Four adjacent columns of `count` rows of four-byte pixels, `stride` bytes apart from `source` on, into the
/// four rows `rows`, pixel i of each at byte 4 * i, or at byte -4 * i when `backward`. The columns lie to the left
/// of `source` when `leftward`. Vector body chosen for the running processor, turning four rows by four columns in
/// registers; the same bytes as copying pixel by pixel.
void turnFours(unsigned char const* source, std::ptrdiff_t stride, bool leftward, unsigned char* const* rows,
               bool backward, int count);

} // namespace Ovin::Blit
