#pragma once

#include <cstddef>

namespace Ovin::Blit {

/// The shear of a row as bytes: byte b becomes source[b] − table[source[b]] + table[source[b + neighbour]], the
/// last term 0 beyond the row; `neighbour` is the pixel size (1 or 4). The destination may lie at the source or
/// whole pixels to its right. Vector body chosen for the running processor; the same bytes as the plain loop.
void shearBytesVector(unsigned char* destination, unsigned char const* source, unsigned char const* table,
                      std::size_t bytes, std::size_t neighbour);

/// The shear of a row as bytes towards the right: byte b becomes source[b] − table[source[b]] +
/// table[source[b − neighbour]], where the last term is `edge[b]` for the first pixel. The destination may lie at
/// the source or whole pixels to its right. Vector body chosen for the running processor.
void shareBytesRightwardVector(unsigned char* destination, unsigned char const* source, unsigned char const* table,
                               std::size_t bytes, std::size_t neighbour, unsigned char const* edge);

} // namespace Ovin::Blit
