/*
 * Carries one pixel value as raw bytes together with the type that says how many of them count.
 * The factories write channels or an integer straight into that storage in the machine's byte
 * order. valueBytes() gives the width that plain() and setToZero() work to, so a new pixel type
 * needs an entry there.
 */
#include <ovin/pixel/ImagePixel.h>

#include <algorithm>

namespace Ovin {

ImagePixel::ImagePixel(PixelType type, const void* bytes, std::size_t count) : type_(type)
{
    // The copy is capped by the storage, not by the type's width; a null source copies nothing.
    if (bytes)
        std::memcpy(value_.data(), bytes, std::min(count, value_.size()));
}

ImagePixel ImagePixel::rgba16(std::uint16_t red, std::uint16_t green, std::uint16_t blue, std::uint16_t alpha)
{
    ImagePixel pixel(DataModelAttributes::kPixel64);
    const std::uint16_t channels[] = {red, green, blue, alpha};
    std::memcpy(pixel.value_.data(), channels, sizeof channels);
    return pixel;
}

ImagePixel ImagePixel::rgba32f(float red, float green, float blue, float alpha)
{
    ImagePixel pixel(DataModelAttributes::kPixel128);
    const float channels[] = {red, green, blue, alpha};
    std::memcpy(pixel.value_.data(), channels, sizeof channels);
    return pixel;
}

ImagePixel ImagePixel::plain(PixelType type, std::uint64_t value)
{
    ImagePixel pixel(type);
    // A one-bit pixel still fills a whole byte, so the higher bits are dropped: 3 becomes 1.
    if (type == DataModelAttributes::kPixel1)
        value &= 1;
    // Taking the leading bytes yields the low part of the value only on a little-endian machine:
    // 0x1234 as kPixel8 stores 0x34. A 128-bit type receives just its first 8 bytes here.
    std::memcpy(pixel.value_.data(), &value, std::min(8, std::max(valueBytes(type), 0)));
    return pixel;
}

int ImagePixel::valueBytes(PixelType type)
{
    switch (type) {
    case DataModelAttributes::kPixel1:
    case DataModelAttributes::kPixel8:
    case DataModelAttributes::kPixelBitonal:
    case DataModelAttributes::kPixelGray:
    case DataModelAttributes::kPixelPalette: return 1;
    case DataModelAttributes::kPixel16:
    case DataModelAttributes::kPixelGray16i:
    case DataModelAttributes::kPixelGray16f: return 2;
    case DataModelAttributes::kPixel32:
    case DataModelAttributes::kPixelRgba:
    case DataModelAttributes::kPixelGray32f: return 4;
    case DataModelAttributes::kPixel64: return 8;
    case DataModelAttributes::kPixel128: return 16;
    // With a width of zero, plain() copies nothing and setToZero() clears nothing.
    default: return 0;
    }
}

void ImagePixel::setToZero()
{
    std::memset(value_.data(), 0, valueBytes(type_));
}

} // namespace Ovin
