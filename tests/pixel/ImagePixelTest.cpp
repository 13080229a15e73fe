/*
 * Checks a pixel value that is a type tag over 16 bytes of storage, whatever the type. A type uses
 * the bytes from byte 0 up to its own width, and the factories, typed readers and setToZero work
 * on that part, while equality takes in the type and all of the storage. The two helpers serve the
 * clearing test: one fills the storage with bytes that are not zero, the other counts the zeros.
 */
#include <ovin/pixel/ImagePixel.h>

#include <gtest/gtest.h>

#include <cstring>

using namespace Ovin;

namespace {

using Model = DataModelAttributes;

ImagePixel filled(Model::PixelType type)
{
    // None of the bytes 0xA0 to 0xAF is zero, so a zero found later was put there by setToZero.
    unsigned char bytes[16];
    for (int i = 0; i < 16; ++i)
        bytes[i] = static_cast<unsigned char>(0xA0 + i);
    return ImagePixel(type, bytes, sizeof bytes);
}

int zeroBytes(const ImagePixel& pixel)
{
    int count = 0;
    for (int i = 0; i < 16; ++i)
        count += pixel.data()[i] == 0;
    return count;
}

} // namespace

TEST(ImagePixel, ConstructionZeroesTheValue)
{
    EXPECT_EQ(zeroBytes(ImagePixel(Model::kPixel128)), 16);
    EXPECT_EQ(ImagePixel(Model::kPixelRgba), ImagePixel(Model::kPixelRgba));
    // Both values are all zeros, so only the type can make them differ.
    EXPECT_NE(ImagePixel(Model::kPixelRgba), ImagePixel(Model::kPixel32));
    EXPECT_EQ(ImagePixel().type(), Model::kPixel1);
}

TEST(ImagePixel, EqualityComparesAllSixteenBytes)
{
    ImagePixel a = ImagePixel::gray(7), b = ImagePixel::gray(7);
    EXPECT_EQ(a, b);
    b.data()[5] = 1; // a byte the gray type does not use
    EXPECT_NE(a, b);
    EXPECT_FALSE(a == b);
}

// Types outside the enum, such as 99, have a width of 0, so clearing them changes nothing.
TEST(ImagePixel, SetToZeroClearsOnlyTheTypesBytes)
{
    const struct {
        Model::PixelType type;
        int cleared;
    } cases[] = {{Model::kPixel1, 1},       {Model::kPixel8, 1},       {Model::kPixel16, 2},
                 {Model::kPixel32, 4},      {Model::kPixel64, 8},      {Model::kPixel128, 16},
                 {Model::kPixelBitonal, 1}, {Model::kPixelGray, 1},    {Model::kPixelPalette, 1},
                 {Model::kPixelRgba, 4},    {Model::kPixelGray16i, 2}, {Model::kPixelGray16f, 2},
                 {Model::kPixelGray32f, 4}, {Model::PixelType(10), 0}, {Model::PixelType(99), 0}};
    for (const auto& c : cases) {
        ImagePixel pixel = filled(c.type);
        pixel.setToZero();
        EXPECT_EQ(zeroBytes(pixel), c.cleared) << c.type;
        for (int i = c.cleared; i < 16; ++i)
            EXPECT_EQ(pixel.data()[i], 0xA0 + i) << c.type;
        EXPECT_EQ(ImagePixel::valueBytes(c.type), c.cleared);
    }

    // Byte 2 lies just past the two that this type uses. It survives the clearing, so the cleared
    // pixel still differs from a new one.
    ImagePixel pixel(Model::kPixel16);
    pixel.setValue16(0x1234);
    pixel.data()[2] = 0x56;
    pixel.setToZero();
    EXPECT_EQ(pixel.value16(), 0);
    EXPECT_EQ(pixel.data()[2], 0x56);
}

TEST(ImagePixel, TypedValuesLieFromByteZero)
{
    const ImagePixel rgba = ImagePixel::rgba(1, 2, 3, 4);
    EXPECT_EQ(rgba.type(), Model::kPixelRgba);
    EXPECT_EQ(rgba.value32(), 0x04030201u); // red is the low byte of the little-endian word
    EXPECT_EQ(rgba.rgbColor(), RgbColor(1, 2, 3, 4));
    EXPECT_EQ(ImagePixel(RgbColor(9, 8, 7)).alpha(), 255);

    EXPECT_EQ(ImagePixel::gray(200).value8(), 200);
    EXPECT_EQ(ImagePixel::gray(200).type(), Model::kPixelGray);
    EXPECT_EQ(ImagePixel::palette(17).type(), Model::kPixelPalette);
    EXPECT_TRUE(ImagePixel::bitonal(true).value1());
    EXPECT_EQ(ImagePixel::bitonal(true).type(), Model::kPixelBitonal);
    EXPECT_EQ(ImagePixel::gray16(0xBEEF).value16(), 0xBEEF);
    EXPECT_EQ(ImagePixel::gray16f(0x3C00).type(), Model::kPixelGray16f);
    EXPECT_EQ(ImagePixel::gray32f(1.5f).float32(), 1.5f);

    const ImagePixel wide = ImagePixel::rgba16(1, 2, 0xFFFF, 4);
    EXPECT_EQ(wide.type(), Model::kPixel64);
    EXPECT_EQ(wide.channel16(2), 0xFFFF);
    // Channel 0 takes the lowest 16 bits and channel 3 the highest, so the 0xFFFF of channel 2
    // shows up in bits 32 to 47.
    EXPECT_EQ(wide.value64(), 0x0004FFFF00020001ull);

    const ImagePixel real = ImagePixel::rgba32f(0.25f, 0.5f, 0.75f, 1.0f);
    EXPECT_EQ(real.type(), Model::kPixel128);
    // Copying the bytes into real floats avoids reading the byte storage through a float pointer.
    float channels[4];
    std::memcpy(channels, real.data(), sizeof channels);
    EXPECT_EQ(channels[2], 0.75f);
    EXPECT_EQ(real.channel32f(3), 1.0f);

    // A plain value is cut to its type: 3 becomes 1 in one bit, and 0x123456 keeps 0x3456 in
    // sixteen. At 128 bits the 64-bit argument fills half of the storage and the other 8 bytes
    // stay zero.
    EXPECT_EQ(ImagePixel::plain(Model::kPixel1, 3).value8(), 1);
    EXPECT_EQ(ImagePixel::plain(Model::kPixel16, 0x123456).value32(), 0x3456u);
    EXPECT_EQ(ImagePixel::plain(Model::kPixel64, 0x1122334455667788ull).value64(), 0x1122334455667788ull);
    EXPECT_EQ(zeroBytes(ImagePixel::plain(Model::kPixel128, ~0ull)), 8);
}
