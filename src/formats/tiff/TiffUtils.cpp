#include <ovin/formats/tiff/TiffUtils.h>

#include <algorithm>
#include <cstring>

namespace {

template <class T> void reverseEach(T* values, long count)
{
    for (long i = 0; i < count; ++i) {
        unsigned char bytes[sizeof(T)];
        std::memcpy(bytes, &values[i], sizeof(T));
        std::reverse(bytes, bytes + sizeof(T));
        std::memcpy(&values[i], bytes, sizeof(T));
    }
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
    reverseEach(&value, 1);
    return value;
}

unsigned short TiffUtils::swab1(unsigned short value)
{
    return static_cast<unsigned short>((value >> 8) | (value << 8));
}
