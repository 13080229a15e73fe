/*
 * Reverses the byte order of 16-, 32- and 64-bit values, arrays in place and single values by
 * return. An array call with a null pointer does nothing.
 */
#include <ovin/formats/tiff/TiffUtils.h>

#include "base/ByteOrder.h"

// Swapped as 64-bit patterns, never handled as floating-point numbers.
void TiffUtils::swabnd(double* values, int count)
{
    if (values)
        Ovin::byteSwapEach<std::uint64_t>(values, count);
}

void TiffUtils::swabnl(std::uint32_t* values, int count)
{
    if (values)
        Ovin::byteSwapEach<std::uint32_t>(values, count);
}

void TiffUtils::swabns(unsigned short* values, int count)
{
    if (values)
        Ovin::byteSwapEach<std::uint16_t>(values, count);
}

void TiffUtils::swabn(unsigned short* values, unsigned short count)
{
    if (values)
        Ovin::byteSwapEach<std::uint16_t>(values, count);
}

std::uint32_t TiffUtils::swab1l(std::uint32_t value)
{
    return Ovin::byteSwapped(value);
}

unsigned short TiffUtils::swab1(unsigned short value)
{
    return Ovin::byteSwapped(value);
}
