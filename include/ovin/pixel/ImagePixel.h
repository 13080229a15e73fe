#pragma once

#include <ovin/base/Export.h>
#include <ovin/pixel/DataModelAttributes.h>
#include <ovin/pixel/RgbColor.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Ovin {

/// One pixel value of up to 128 bits with its pixel type: fill, clear, background, out-of-bounds and key colours.
/// The value lies from byte 0 in the layout of its type, in the machine's byte order: for `kPixelRgba` the bytes
/// red, green, blue, alpha; for four-channel 16-bit and half-float pixels (`kPixel64`) and four-channel float
/// pixels (`kPixel128`) the channels red, green, blue, alpha.
class OVIN_API ImagePixel {
public:
    using PixelType = DataModelAttributes::PixelType;

    /// A pixel of `type` with all 16 value bytes 0.
    explicit ImagePixel(PixelType type = DataModelAttributes::kPixel1) : type_(type) {}
    /// A `kPixelRgba` pixel of the colour.
    explicit ImagePixel(RgbColor color) : ImagePixel(DataModelAttributes::kPixelRgba) { setRgba(color); }
    /// A pixel of `type` whose value starts with `count` bytes (at most 16) from `bytes`.
    ImagePixel(PixelType type, const void* bytes, std::size_t count);

    static ImagePixel rgba(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha = 255)
    {
        return ImagePixel(RgbColor(red, green, blue, alpha));
    }
    static ImagePixel gray(std::uint8_t level) { return ofValue(DataModelAttributes::kPixelGray, level); }
    static ImagePixel palette(std::uint8_t index) { return ofValue(DataModelAttributes::kPixelPalette, index); }
    /// 1 is white.
    static ImagePixel bitonal(bool white) { return ofValue(DataModelAttributes::kPixelBitonal, std::uint8_t(white)); }
    static ImagePixel gray16(std::uint16_t level) { return ofValue(DataModelAttributes::kPixelGray16i, level); }
    /// `bits` is the binary16 pattern of the level.
    static ImagePixel gray16f(std::uint16_t bits) { return ofValue(DataModelAttributes::kPixelGray16f, bits); }
    static ImagePixel gray32f(float level) { return ofValue(DataModelAttributes::kPixelGray32f, level); }
    /// A `kPixel64` pixel of four 16-bit channels (integers or binary16 patterns), red first.
    static ImagePixel rgba16(std::uint16_t red, std::uint16_t green, std::uint16_t blue, std::uint16_t alpha);
    /// A `kPixel128` pixel of four float channels, red first.
    static ImagePixel rgba32f(float red, float green, float blue, float alpha);
    /// A plain pixel: `kPixel1` (the low bit), `kPixel8`, `kPixel16`, `kPixel32` or `kPixel64`, as wide as the type.
    static ImagePixel plain(PixelType type, std::uint64_t value);

    PixelType type() const { return type_; }
    const std::uint8_t* data() const { return value_.data(); }
    std::uint8_t* data() { return value_.data(); }

    /// Channels of a `kPixelRgba` value.
    RgbColor rgbColor() const { return {value_[0], value_[1], value_[2], value_[3]}; }
    std::uint8_t red() const { return value_[0]; }
    std::uint8_t green() const { return value_[1]; }
    std::uint8_t blue() const { return value_[2]; }
    std::uint8_t alpha() const { return value_[3]; }
    void setRgba(RgbColor color)
    {
        value_[0] = color.red;
        value_[1] = color.green;
        value_[2] = color.blue;
        value_[3] = color.alpha;
    }

    /// The leading bytes of the value read as one number; `value1` is the low bit of byte 0.
    bool value1() const { return value_[0] & 1; }
    std::uint8_t value8() const { return value_[0]; }
    std::uint16_t value16() const { return load<std::uint16_t>(0); }
    std::uint32_t value32() const { return load<std::uint32_t>(0); }
    std::uint64_t value64() const { return load<std::uint64_t>(0); }
    float float32() const { return load<float>(0); }
    /// Channel 0 to 3 of a four-channel 16-bit or float value.
    std::uint16_t channel16(int channel) const { return load<std::uint16_t>(2 * (channel & 3)); }
    float channel32f(int channel) const { return load<float>(4 * (channel & 3)); }

    void setValue8(std::uint8_t value) { value_[0] = value; }
    void setValue16(std::uint16_t value) { store(0, value); }
    void setValue32(std::uint32_t value) { store(0, value); }
    void setValue64(std::uint64_t value) { store(0, value); }
    void setFloat32(float value) { store(0, value); }
    void setChannel16(int channel, std::uint16_t value) { store(2 * (channel & 3), value); }
    void setChannel32f(int channel, float value) { store(4 * (channel & 3), value); }

    /// The bytes of the value that the type occupies (1, 2, 4, 8 or 16); 0 for an unknown type.
    static int valueBytes(PixelType type);
    /// Clears the bytes that the type occupies and no others.
    void setToZero();

    /// Equal types and all 16 value bytes equal, also those the type does not use.
    bool operator==(const ImagePixel& other) const { return type_ == other.type_ && value_ == other.value_; }
    bool operator!=(const ImagePixel& other) const { return !(*this == other); }

private:
    template <class T> static ImagePixel ofValue(PixelType type, T value)
    {
        ImagePixel pixel(type);
        pixel.store(0, value);
        return pixel;
    }
    template <class T> T load(std::size_t at) const
    {
        T value;
        std::memcpy(&value, value_.data() + at, sizeof value);
        return value;
    }
    template <class T> void store(std::size_t at, T value) { std::memcpy(value_.data() + at, &value, sizeof value); }

    alignas(8) std::array<std::uint8_t, 16> value_{};
    PixelType type_;
};

} // namespace Ovin
