#pragma once

#include <ovin/base/Export.h>

// Copies and fills of pixel runs, callable from any thread. Memory may have any alignment; copied areas do not
// overlap; a count of 0 or less does nothing. Counts are in pixels, except for `memoryCopy`.

extern "C" {

/// Copies `count` bytes forward.
OVIN_API void memoryCopy(void* destination, void const* source, int count);

/// Copies `count` bits from bit 0 of `source` to bit 0 of `destination` (most significant bit first).
OVIN_API void pixelCopy1(unsigned char* destination, unsigned char* source, int count);
/// Sets (`value` not 0) or clears `count` bits from bit 0 of `destination`.
OVIN_API void pixelDraw1(unsigned char* destination, unsigned char value, int count);

OVIN_API void pixelCopy8(unsigned char* destination, unsigned char* source, int count);
OVIN_API void pixelDraw8(unsigned char* destination, unsigned char value, int count);

OVIN_API void pixelCopy16(unsigned char* destination, unsigned char* source, int count);
OVIN_API void pixelDraw16(unsigned char* destination, unsigned short value, int count);

OVIN_API void pixelCopy32(unsigned char* destination, unsigned char* source, int count);
OVIN_API void pixelDraw32(unsigned char* destination, unsigned int value, int count);

OVIN_API void pixelCopy64(unsigned char* destination, unsigned char* source, int count);
/// Fills `count` 64-bit pixels, each the 32-bit word `low` followed in memory by `high`.
OVIN_API void pixelDraw64(unsigned char* destination, unsigned int low, unsigned int high, int count);

OVIN_API void pixelCopy128(unsigned char* destination, unsigned char* source, int count);
/// Fills `count` 128-bit pixels, each the four 32-bit words in memory order.
OVIN_API void pixelDraw128(unsigned char* destination, unsigned int w0, unsigned int w1, unsigned int w2,
                           unsigned int w3, int count);

/// Probes the processor once; the imaging session calls it when it starts. Later calls change nothing.
OVIN_API void pixelBlitsInitialize();
}
