#include <ovin/formats/tiff/TiffUtils.h>

#include "base/ByteOrder.h"

namespace {

template <class T> void reverseEach(T* values, long count)
{
    for (long i = 0; i < count; ++i)
        values[i] = Ovin::byteSwapped(values[i]);
}

} // namespace

void TiffUtils::swabnd(double* values, int count)
{
    if (values)
        reverseEach(values, count);
}

void TiffUtils::swabnl(std::uint32_t* values, int count)
{
    if (values)
        reverseEach(values, count);
}

void TiffUtils::swabns(unsigned short* values, int count)
{
    if (values)
        reverseEach(values, count);
}

void TiffUtils::swabn(unsigned short* values, unsigned short count)
{
    if (values)
        reverseEach(values, count);
}

std::uint32_t TiffUtils::swab1l(std::uint32_t value)
{
    return Ovin::byteSwapped(value);
}

unsigned short TiffUtils::swab1(unsigned short value)
{
    return Ovin::byteSwapped(value);
}
