/*
 * C entry points that copy or fill runs of pixels of 1 to 128 bits. Depths of 8 bits and more pass
 * their size in bytes to two small templates over the word code, while 1-bit runs go to OneBit. No
 * state is kept between calls, and at the byte-sized depths a count of zero or less writes
 * nothing.
 */
#include <ovin/blit/PixelRuns.h>

#include "blit/OneBit.h"
#include "blit/PixelWords.h"

#include <cstring>

using namespace Ovin::Blit;

namespace {

// The Opaque test reduces copyForward to one memcpy of count × Bytes bytes, so the two runs must
// not overlap.
template <int Bytes> void copyPixels(unsigned char* destination, unsigned char const* source, int count)
{
    copyForward<Bytes>(destination, source, count, Opaque{});
}

// The pixel is taken in memory order: `words` must point to at least Bytes readable bytes, but
// needs no alignment.
template <int Bytes> void fillWords(unsigned char* destination, void const* words, int count)
{
    fill<Bytes>(destination, static_cast<unsigned char const*>(words), count);
}

} // namespace

extern "C" {

void memoryCopy(void* destination, void const* source, int count)
{
    // The C library's copy already chooses the best moves for this processor.
    if (count > 0)
        std::memcpy(destination, source, static_cast<std::size_t>(count));
}

void pixelCopy1(unsigned char* destination, unsigned char* source, int count)
{
    OneBit::copy(destination, 0, source, 0, count);
}

void pixelDraw1(unsigned char* destination, unsigned char value, int count)
{
    OneBit::putRun(destination, value, 0, count);
}

void pixelCopy8(unsigned char* destination, unsigned char* source, int count)
{
    copyPixels<1>(destination, source, count);
}

void pixelDraw8(unsigned char* destination, unsigned char value, int count)
{
    fillWords<1>(destination, &value, count);
}

void pixelCopy16(unsigned char* destination, unsigned char* source, int count)
{
    copyPixels<2>(destination, source, count);
}

void pixelDraw16(unsigned char* destination, unsigned short value, int count)
{
    fillWords<2>(destination, &value, count);
}

void pixelCopy32(unsigned char* destination, unsigned char* source, int count)
{
    copyPixels<4>(destination, source, count);
}

void pixelDraw32(unsigned char* destination, unsigned int value, int count)
{
    fillWords<4>(destination, &value, count);
}

void pixelCopy64(unsigned char* destination, unsigned char* source, int count)
{
    copyPixels<8>(destination, source, count);
}

void pixelDraw64(unsigned char* destination, unsigned int low, unsigned int high, int count)
{
    // Array order puts `low` in bytes 0 to 3 of each pixel and `high` in bytes 4 to 7.
    const unsigned int words[] = {low, high};
    fillWords<8>(destination, words, count);
}

void pixelCopy128(unsigned char* destination, unsigned char* source, int count)
{
    copyPixels<16>(destination, source, count);
}

void pixelDraw128(unsigned char* destination, unsigned int w0, unsigned int w1, unsigned int w2, unsigned int w3,
                  int count)
{
    // A count of 2 writes 32 bytes: w0 to w3, then w0 to w3 again.
    const unsigned int words[] = {w0, w1, w2, w3};
    fillWords<16>(destination, words, count);
}
}
