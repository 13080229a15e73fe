/*
 * Pins down the pixel and sample value types, the lookup table, the format helpers and the
 * reusable band buffer. BandPixel is a set of BandSample objects whose colours and types follow
 * from a colour space, and PixelLookupTable and ReusableBSQBuffer take their band layout from such
 * a pixel. The tests concentrate on borders: types that differ between bands, values read through
 * another type, indexes past the end and sizes that overflow.
 */
#include "sid/support/Pixel.h"
#include "sid/support/ReusableBSQBuffer.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <memory>
#include <vector>

using namespace Sid;

TEST(BandPixel, ColoursTheBandsOfItsColourSpace)
{
    // Expected colours and types are written as the numeric enum values. The requested type is not
    // always used: kColorSpaceFourBand gives 8-bit bands even when asked for kSampleUint16, and a
    // fourth band added to RGB is uncoloured and 8-bit. The shared type is kSampleNone when bands
    // disagree, as in that RGB case, or when there are no bands.
    const struct {
        ColorSpace space;
        unsigned short bands;
        SampleType type;
        std::vector<int> colors;
        std::vector<int> types;
        SampleType shared;
    } cases[] = {
        {kColorSpaceRGB, 3, kSampleUint16, {1, 2, 3}, {3, 3, 3}, kSampleUint16},
        {kColorSpaceMultiband, 5, kSampleFloat32, {9, 9, 9, 9, 9}, {7, 7, 7, 7, 7}, kSampleFloat32},
        {kColorSpaceFourBand, 4, kSampleUint16, {9, 9, 9, 9}, {1, 1, 1, 1}, kSampleUint8},
        {kColorSpaceRGB, 4, kSampleFloat32, {1, 2, 3, 9}, {7, 7, 7, 1}, kSampleNone},
        {kColorSpaceCMYK, 4, kSampleSint8, {4, 5, 6, 7}, {2, 2, 2, 2}, kSampleSint8},
        // Fewer bands than the colour space names: only those that exist are coloured.
        {kColorSpaceRGB, 1, kSampleUint16, {1}, {3}, kSampleUint16},
        {kColorSpaceCMYK, 2, kSampleUint8, {4, 5}, {1, 1}, kSampleUint8},
        {kColorSpaceGrayscale, 0, kSampleUint8, {}, {}, kSampleNone},
    };
    for (const auto& c : cases) {
        const BandPixel pixel(c.space, c.bands, c.type, nullptr);
        ASSERT_EQ(pixel.getNumBands(), c.bands);
        for (unsigned short band = 0; band < c.bands; ++band) {
            EXPECT_EQ(pixel.getSample(band).getColor(), c.colors[band]) << c.space << " band " << band;
            EXPECT_EQ(pixel.getSample(band).getDataType(), c.types[band]) << c.space << " band " << band;
            EXPECT_EQ(pixel.getSample(band).getPrecision(),
                      8u * ImageUtils::getNumBytes(static_cast<SampleType>(c.types[band])));
        }
        EXPECT_EQ(pixel.getDataType(), c.shared) << c.space;
    }
    EXPECT_EQ(BandPixel(kColorSpaceRGB, 3, kSampleUint16, nullptr).getNumBytes(), 6u);
    // A multiband space fixes no band count, which is reported as 0.
    EXPECT_EQ(ImageUtils::getSamplesPerPixel(kColorSpaceMultiband), 0);
}

TEST(BandPixel, ComparesValuesAndFormats)
{
    BandPixel a(kColorSpaceRGB, 3, kSampleUint8, nullptr), b(a);
    const std::uint8_t values[] = {1, 2, 3};
    b.setSampleValuesUint8(values);
    EXPECT_NE(a, b);
    // checkImpedance compares formats only, so pixels that are unequal by value still match.
    EXPECT_EQ(a.checkImpedance(b), kSuccess);
    a = b;
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.getSampleValueUint8(2), 3);
    EXPECT_EQ(a.checkImpedance(BandPixel(kColorSpaceRGB, 3, kSampleUint16, nullptr)), kDataTypeMismatch);
    // The type and band count agree in this check and the next, leaving the colours as the only
    // difference.
    EXPECT_EQ(a.checkImpedance(BandPixel(kColorSpaceThreeUncolored, 3, kSampleUint8, nullptr)), kColorMismatch);
    EXPECT_EQ(a.checkImpedance(BandPixel(kColorSpaceMultiband, 3, kSampleUint8, nullptr)), kColorMismatch);
    const BandPixel four(kColorSpaceRGB, 4, kSampleUint8, nullptr);
    EXPECT_EQ(a.checkImpedance(four), kBandCountMismatch);
    EXPECT_EQ(four.getMaxBytesPerSample(), 1u);
}

TEST(BandSample, TakesLimitsOfItsType)
{
    BandSample wide(kBandRed, kSampleUint32, nullptr);
    EXPECT_EQ(wide.getNumBytes(), 4u);
    EXPECT_EQ(wide.getPrecision(), 32u);
    EXPECT_EQ(wide.getValueUint32(), 0u);
    wide.setValueToMax();
    EXPECT_EQ(wide.getValueUint32(), 4294967295u);

    BandSample real(kBandGray, kSampleFloat32, nullptr);
    real.setValueToMin();
    // For floats the minimum is FLT_MIN, the smallest positive normal number, not the most
    // negative one.
    EXPECT_EQ(real.getValueFloat32(), FLT_MIN);
    real.setValueToMax();
    EXPECT_EQ(real.getValueFloat32(), FLT_MAX);

    BandSample s16(kBandGray, kSampleSint16, nullptr), other(kBandGray, kSampleSint16, nullptr);
    s16.setValueSint16(-1);
    other.setValueSint16(5);
    // With an argument, setValueToMin keeps the smaller of the two values. The comparison has to
    // be signed: read as unsigned, -1 would be 65535 and lose to 5.
    s16.setValueToMin(other);
    EXPECT_EQ(s16.getValueSint16(), -1);
    s16.setValueToMax(other);
    EXPECT_EQ(s16.getValueSint16(), 5);
    BandSample u16(kBandGray, kSampleUint16, nullptr);
    u16.setValueUint16(65535);
    // Here the comparison has to be unsigned, although the other sample is signed: 65535 taken as
    // a signed 16-bit value would be -1 and would stay.
    u16.setValueToMin(other);
    EXPECT_EQ(u16.getValueUint16(), 5);

    // A wider accessor on a narrow sample reads and writes only the sample's own bytes.
    BandSample narrow(kBandGray, kSampleUint8, nullptr);
    narrow.setValueFloat64(1.0);
    // Two readings are compared instead of a fixed number, because which byte of the double ends
    // up in the sample depends on the machine's byte order.
    EXPECT_EQ(narrow.getValueUint64(), narrow.getValueUint8());
    BandSample opaque(kBandGray, kSampleOpaque128, nullptr);
    EXPECT_EQ(opaque.getNumBytes(), 16u);
    // An opaque sample has no numeric limit to take, so its value stays zero.
    opaque.setValueToMax();
    EXPECT_EQ(opaque.getValueUint64(), 0u);
    EXPECT_EQ(real.checkImpedance(s16), kDataTypeMismatch);
    EXPECT_EQ(s16.checkImpedance(BandSample(kBandRed, kSampleSint16, nullptr)), kColorMismatch);
}

TEST(PixelLookupTable, StoresBandAfterBand)
{
    const BandPixel rgb(kColorSpaceRGB, 3, kSampleUint8, nullptr);
    PixelLookupTable table(rgb, 256);
    BandPixel p(rgb);
    const std::uint8_t values[] = {1, 2, 3};
    p.setSampleValuesUint8(values);
    table.setTableEntry(10, p);
    // Index 256 must be rejected rather than written, since in this layout that position belongs
    // to entry 0 of the second band.
    table.setTableEntry(256, p); // past the end: ignored
    const auto* entries = static_cast<const std::uint8_t*>(table.getTableEntries());
    // Each band holds 256 consecutive entries, so entry 10 is found at 10, 256 + 10 and 512 + 10.
    EXPECT_EQ(entries[10], 1);
    EXPECT_EQ(entries[266], 2);
    EXPECT_EQ(entries[522], 3);
    // getTableEntry returns a new pixel that the caller has to delete.
    std::unique_ptr<BandPixel> entry(table.getTableEntry(10));
    EXPECT_EQ(*entry, p);
    const PixelLookupTable copy(table);
    EXPECT_EQ(static_cast<const std::uint8_t*>(copy.getTableEntries())[266], 2);

    // No table is kept for 32-bit samples. Setting an entry then has no effect, and reading one
    // still yields a pixel, with zero values.
    PixelLookupTable none(BandPixel(kColorSpaceRGB, 3, kSampleUint32, nullptr), 16);
    EXPECT_EQ(none.getTableEntries(), nullptr);
    none.setTableEntry(1, p);
    std::unique_ptr<BandPixel> plain(none.getTableEntry(1));
    EXPECT_EQ(plain->getSample(0).getValueUint32(), 0u);
}

TEST(ImageUtils, ConvertsWindowsAndLevels)
{
    double window = 0, level = 0, min = 0, max = 0;
    ImageUtils::convertMinMaxToWindowLevel(-1000, 3000, window, level);
    // Both ends are counted, so the window is 3000 - (-1000) + 1 = 4001 and the level is the
    // midpoint, 1000. Converting back takes (4001 - 1) / 2 = 2000 to either side of the level.
    EXPECT_EQ(window, 4001);
    EXPECT_EQ(level, 1000);
    ImageUtils::convertWindowLevelToMinMax(window, level, min, max);
    EXPECT_EQ(min, -1000);
    EXPECT_EQ(max, 3000);
    EXPECT_TRUE(ImageUtils::isSigned(kSampleFloat32));
    EXPECT_FALSE(ImageUtils::isIntegral(kSampleFloat32));
    EXPECT_TRUE(ImageUtils::isIntegral(kSampleSint64));
    EXPECT_EQ(ImageUtils::getNumBytes(static_cast<SampleType>(99)), 0);
    EXPECT_STREQ(ImageUtils::getVersionString(), "SDK Version 6.0.7.1407.ovin");
}

TEST(ReusableBSQBuffer, GrowsPerBand)
{
    // The fourth band is twice as wide as the others, so its size in bytes has to be worked out
    // separately.
    const BandSample samples[] = {
        BandSample(kBandUncolored, kSampleUint8, nullptr), BandSample(kBandUncolored, kSampleUint8, nullptr),
        BandSample(kBandUncolored, kSampleUint8, nullptr), BandSample(kBandUncolored, kSampleUint16, nullptr)};
    ReusableBSQBuffer buffer(BandPixel(samples, 4, kColorSpaceMultiband));
    EXPECT_FALSE(buffer.safeResize(0));
    ASSERT_TRUE(buffer.safeResize(100));
    EXPECT_TRUE(buffer.didRealloc());
    // Copies the four band pointers, so that the check after shrinking can show the blocks have
    // not moved.
    std::vector<void*> before(buffer.getData(), buffer.getData() + 4);
    ASSERT_TRUE(buffer.safeResize(10));
    EXPECT_FALSE(buffer.didRealloc());
    EXPECT_EQ(std::vector<void*>(buffer.getData(), buffer.getData() + 4), before);
    auto* band3 = static_cast<std::uint8_t*>(buffer.getBandData(3));
    // Byte 20 lies past the 10 pixels now in use but inside the block allocated for 100, so it may
    // be written. It marks where memset has to stop.
    band3[20] = 7;
    buffer.memset(9);
    EXPECT_EQ(band3[19], 9);
    EXPECT_EQ(band3[20], 7); // beyond the 10 pixels of 2 bytes

    // Pixels times bytes beyond 32 bits is refused, not wrapped.
    EXPECT_FALSE(buffer.safeResize(0x80000001u));
}
