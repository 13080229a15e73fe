/*
 * Tests the single-value codec properties: numbers, texts, dates, void data, data organization,
 * transparency, positions, points and colours. The setters share one contract, which is to answer
 * false and keep the old value when the input is out of range or of the wrong type. Many results
 * are read from a clone instead of the original, so a clone that loses a field fails the same
 * checks.
 */
#include <ovin/codec/FormatCodecImageProperties.h>
#include <ovin/codec/FormatCodecPositionProperties.h>
#include <ovin/codec/FormatCodecValueProperties.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace Ovin {
namespace {

template <class Property> std::unique_ptr<Property> cloneOf(const Property& property)
{
    // clone returns a raw pointer that the caller owns. It is held here until the cast has shown
    // that the clone has the same class as the original.
    std::unique_ptr<FormatCodecPropertyInterface> copy(property.clone());
    auto* typed = dynamic_cast<Property*>(copy.get());
    EXPECT_NE(typed, nullptr);
    (void)copy.release();
    return std::unique_ptr<Property>(typed);
}

TEST(Properties, NumbersStayWithinTheirLimits)
{
    FormatCodecIntProperty number(0, 100, 50);
    EXPECT_EQ(number.getDataType(), FormatCodecPropertyInterface::kDataInt);
    EXPECT_EQ(number.getLevel(), 1);
    EXPECT_EQ(number.getUsage(), FormatCodecPropertyInterface::kUsageUnset);
    EXPECT_FALSE(number.isRequired());
    // One step beyond each limit is refused, while the limits 0 and 100 themselves are accepted
    // below.
    for (int refused : {101, -1})
        EXPECT_FALSE(number.setValue(refused));
    EXPECT_EQ(number.getValue(), 50);
    EXPECT_TRUE(number.setValue(0));
    EXPECT_TRUE(number.setValue(100));
    int value = 0;
    // The default stays the value given at construction, even after the current value has moved to
    // 100.
    number.getDefaultValue(value);
    EXPECT_EQ(value, 50);
    EXPECT_EQ(cloneOf(number)->getValue(), 100);

    FormatCodecDoubleProperty real(-1.0, 1.0, 0.25);
    // NaN needs its own case: each ordering comparison with it is false, so a check that only asks
    // for "below minimum" or "above maximum" would let it in.
    for (double refused : {std::nan(""), 1.5, -std::numeric_limits<double>::infinity()})
        EXPECT_FALSE(real.setValue(refused));
    double got = 0;
    real.getValue(got);
    EXPECT_EQ(got, 0.25);
    EXPECT_TRUE(real.setValue(-1.0));
    cloneOf(real)->getValue(got);
    EXPECT_EQ(got, -1.0);
}

TEST(Properties, TextsAndDates)
{
    // The 4 does not cap the length, since a longer text is accepted below.
    FormatCodecStringProperty text(AsciiStringBuffer("default"), 4);
    EXPECT_TRUE(text.setValue(AsciiStringBuffer("longer than four")));
    // An empty buffer is refused as a value.
    EXPECT_FALSE(text.setValue(StringBuffer()));
    EXPECT_TRUE(text.setValue(AsciiStringBuffer("kept")));
    StringBuffer value, fallback;
    cloneOf(text)->getValue(value);
    text.getDefaultValue(fallback);
    EXPECT_EQ(value, AsciiStringBuffer("kept"));
    EXPECT_EQ(fallback, AsciiStringBuffer("default"));

    // A month or day of 0 means that it is not given. A day other than 0 makes both count as
    // present, even with month 0, so 2005, 0, 7 has a month and a day. A negative day counts as
    // given too.
    struct Case {
        FormatCodecDateProperty date;
        bool month, day;
    } cases[] = {
        {{2005, 3, 0}, true, false},
        {{2005, 0, 0}, false, false},
        {{2005, 0, 7}, true, true},
        {{2005, 3, -2}, true, true},
        {{2005, 3}, true, false},
        {{2005, 0}, false, false},
        {FormatCodecDateProperty(2005), false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.date.hasMonth(), c.month) << c.date.month() << " " << c.date.day();
        EXPECT_EQ(c.date.hasDay(), c.day) << c.date.month() << " " << c.date.day();
        EXPECT_EQ(c.date.year(), 2005);
    }
}

TEST(Properties, VoidDataKeepsOneTypeAtATime)
{
    FormatCodecVoidDataProperty voidData;
    EXPECT_EQ(voidData.getIdentifier(), kPropertyVoidData);
    EXPECT_EQ(voidData.getUsage(), FormatCodecPropertyInterface::kUsageReadWrite);
    // Until a data type has been chosen, no value is accepted.
    EXPECT_FALSE(voidData.setValue(3.5));
    EXPECT_TRUE(voidData.setDataType(FormatCodecVoidDataProperty::kFloat));
    EXPECT_TRUE(voidData.setValue(-9999.0f));
    // The overload has to match the chosen type exactly; a short is not converted to the float
    // that was selected.
    EXPECT_FALSE(voidData.setValue(short(1)));
    float value = 0;
    // The 7 shows that a refused getter leaves its output untouched.
    int wrong = 7;
    auto copy = cloneOf(voidData);
    EXPECT_TRUE(copy->getValue(value));
    EXPECT_EQ(value, -9999.0f);
    EXPECT_FALSE(copy->getValue(wrong));
    EXPECT_EQ(wrong, 7);
}

TEST(Properties, DataOrganizationFallsBackToItsDefaults)
{
    FormatCodecDataOrganization organization(FormatCodecDataOrganization::kStrips);
    organization.setDefaultTileDimensions(256, 256);
    organization.setDefaultRowsPerStrip(8);
    // A default of 0 rows is ignored, so the 8 set before it is still reported below.
    organization.setDefaultRowsPerStrip(0);
    EXPECT_FALSE(organization.setTileDimensions(0, 256));
    EXPECT_FALSE(organization.setRowsPerStrip(0));
    int width = 0, height = 0, rows = 0;
    // The refused dimensions leave nothing set, so the getters answer with the defaults.
    organization.getTileDimensions(width, height);
    organization.getRowsPerStrip(rows);
    EXPECT_EQ(width, 256);
    EXPECT_EQ(height, 256);
    EXPECT_EQ(rows, 8);
    // A value that was set takes precedence over the default, here 64 by 32 over 256 by 256.
    EXPECT_TRUE(organization.setTileDimensions(64, 32));
    cloneOf(organization)->getTileDimensions(width, height);
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 32);
}

TEST(Properties, TransparencyActsOnlyInItsModel)
{
    unsigned char alphas[256];
    // The values fall from 255 to 0, so a table copied in the wrong order or only in part would
    // show at its ends.
    for (int i = 0; i < 256; ++i)
        alphas[i] = static_cast<unsigned char>(255 - i);
    FormatCodecTransparency palette(FormatCodecTransparency::kPaletteAlphas);
    const unsigned char keys[6] = {1, 2, 3, 4, 5, 6};
    // The model is fixed by the constructor, and the setters of the other models refuse without
    // touching the object.
    EXPECT_FALSE(palette.setGrayAlphas(alphas));
    EXPECT_FALSE(palette.setKeyColors(2, keys));
    EXPECT_TRUE(palette.setPaletteAlphas(alphas));
    unsigned char back[256] = {};
    auto copy = cloneOf(palette);
    // Zeros are written to the original after the copy was made; shared storage would make the
    // checks below read 0 at the front.
    palette.setPaletteAlphas(back); // the copy has its own bytes
    EXPECT_TRUE(copy->getPaletteAlphas(back));
    EXPECT_EQ(back[0], 255);
    EXPECT_EQ(back[255], 0);
    EXPECT_FALSE(copy->getGrayAlphas(back));

    FormatCodecTransparency key(FormatCodecTransparency::kKeyColors);
    EXPECT_TRUE(key.setKeyColors(2, keys));
    EXPECT_EQ(key.numKeyColors(), 2);
    // Byte keys hold three components per colour, so six bytes make two keys of 24 bits each.
    EXPECT_EQ(key.keyColorComponentBits(), 24);
    unsigned short wide[2];
    // The getter must match the width that was stored, and the 16-bit one refuses 24-bit keys.
    EXPECT_FALSE(key.getKeyColors(wide));
    RgbColor colors[2];
    EXPECT_TRUE(key.getKeyColors(colors));
    // The second key comes from bytes 4, 5 and 6 of the array, and its alpha is 0.
    EXPECT_EQ(colors[1], RgbColor(4, 5, 6, 0));
    const unsigned short sixteen[1] = {0xabcd};
    // Setting 16-bit keys replaces the 24-bit ones, so the two getters now swap their answers.
    EXPECT_TRUE(key.setKeyColors(1, sixteen));
    EXPECT_EQ(key.keyColorComponentBits(), 16);
    EXPECT_FALSE(key.getKeyColors(colors));
    EXPECT_TRUE(key.getKeyColors(wide));
    EXPECT_EQ(wide[0], 0xabcd);
}

TEST(Properties, LatitudeAndLongitudeConvert)
{
    FormatCodecLatLonProperty position;
    double first = 1, second = 2;
    // An unset position answers false and leaves the outputs alone, which the start value of 1
    // makes visible.
    EXPECT_FALSE(position.getArcSeconds(first, second));
    EXPECT_EQ(first, 1);

    // The sign of the degrees applies to the whole angle: -1 degree 30 minutes is -(3600 + 1800) =
    // -5400 seconds, not -3600 + 1800. The second angle is 3600 + 1800 + 15.5 = 5415.5.
    EXPECT_TRUE(position.setDegreesMinutesSeconds(-1, 30, 0, 1, 30, 15.5));
    position.getArcSeconds(first, second);
    EXPECT_EQ(first, -5400);
    EXPECT_EQ(second, 5415.5);
    int d1 = 0, d2 = 0;
    unsigned m1 = 0, m2 = 0;
    double s1 = 0, s2 = 0;
    ASSERT_TRUE(cloneOf(position)->getDegreesMinutesSeconds(d1, m1, s1, d2, m2, s2));
    EXPECT_EQ(d1, -1);
    EXPECT_EQ(m1, 30u);
    EXPECT_EQ(s1, 0);
    EXPECT_EQ(d2, 1);
    EXPECT_EQ(m2, 30u);
    EXPECT_DOUBLE_EQ(s2, 15.5);

    // Minutes must stay below 60, seconds must be a number, and a full turn of 360 degrees, which
    // is 1296000 arc seconds, is outside the range in either direction.
    EXPECT_FALSE(position.setDegreesMinutesSeconds(1, 60, 0, 0, 0, 0));
    EXPECT_FALSE(position.setDegreesMinutesSeconds(1, 0, std::nan(""), 0, 0, 0));
    EXPECT_FALSE(position.setDecimalDegrees(360, 0));
    EXPECT_FALSE(position.setArcSeconds(0, -1296000));
    position.getDecimalDegrees(first, second);
    // None of the four refused calls changed the position: -5400 / 3600 = -1.5.
    EXPECT_EQ(first, -1.5);
    EXPECT_TRUE(position.setDecimalDegrees(359.9, -359.9));
    position.getDecimalDegrees(first, second);
    EXPECT_DOUBLE_EQ(first, 359.9);
    EXPECT_DOUBLE_EQ(second, -359.9);
}

TEST(Properties, APointKeepsItsGeometryAndType)
{
    FormatCodecPointProperty integers(3, 4);
    int x = 0, y = 0;
    double dx = 0, dy = 0;
    EXPECT_TRUE(integers.getPoint(x, y));
    EXPECT_EQ(x, 3);
    // An integer point is not converted for a caller who asks for doubles, and setting doubles on
    // it is refused as well.
    EXPECT_FALSE(integers.getPoint(dx, dy));
    EXPECT_FALSE(integers.setPoint(1.5, 2.5));
    EXPECT_TRUE(integers.setPoint(5, 6));
    cloneOf(integers)->getPoint(x, y);
    EXPECT_EQ(y, 6);

    FormatCodecPointProperty unset;
    int z = 0;
    EXPECT_FALSE(unset.getPoint(x, y));
    // A property built without a point takes its geometry and number type from the first value
    // set, here three integers.
    EXPECT_TRUE(unset.setPoint(1, 2, 3));
    EXPECT_EQ(unset.getGeometry(), FormatCodecPointProperty::kThreeDimensional);
    EXPECT_EQ(unset.getPointType(), FormatCodecPointProperty::kIntegerPoint);
    // The two-coordinate getter refuses a three-dimensional point instead of dropping z.
    EXPECT_FALSE(unset.getPoint(x, y));
    EXPECT_TRUE(unset.getPoint(x, y, z));
    EXPECT_EQ(z, 3);
}

TEST(Properties, DescriptiveClassesCarryTheirIdentifiers)
{
    FormatCodecColorProperty color(FormatCodecColorProperty::kColorUnset);
    EXPECT_EQ(color.getColor().type(), DataModelAttributes::kPixel1);
    EXPECT_TRUE(color.setColor(ImagePixel::rgba(1, 2, 3), FormatCodecColorProperty::ColorType(2)));
    auto colorCopy = cloneOf(color);
    EXPECT_EQ(colorCopy->getColor(), ImagePixel::rgba(1, 2, 3));
    EXPECT_EQ(colorCopy->getType(), 2);

    FormatCodecMultispectralBucket bucket(1, 4, AsciiStringBuffer("near"));
    FormatCodecMultispectralReferenceName reference(AsciiStringBuffer("ref"));
    FormatCodecAssociation association(FormatCodecAssociation::kAssociationNone, 3);
    FormatCodecSampleFormatProperty sample(FormatCodecSampleFormatProperty::kFloatingPoint);
    // The rows refer to the local properties above, which outlive the table.
    const struct {
        const FormatCodecPropertyInterface& property;
        PropertyIdentifier identifier;
        int dataType, level;
    } cases[] = {
        {color, kPropertyColor, FormatCodecPropertyInterface::kDataStructured, 1},
        {bucket, kPropertyMultispectralBucket, FormatCodecPropertyInterface::kDataStructured, 2},
        {reference, kPropertyMultispectralReferenceName, FormatCodecPropertyInterface::kDataString, 3},
        {association, kPropertyAssociation, FormatCodecPropertyInterface::kDataStructured, 1},
        {sample, kPropertySampleFormat, FormatCodecPropertyInterface::kDataStructured, 1},
    };
    for (const auto& c : cases) {
        // The identifiers, data types and levels are read through the base interface of a clone,
        // so they must survive copying.
        std::unique_ptr<FormatCodecPropertyInterface> copy(c.property.clone());
        EXPECT_EQ(copy->getIdentifier(), c.identifier);
        EXPECT_EQ(copy->getDataType(), c.dataType);
        EXPECT_EQ(copy->getLevel(), c.level);
    }
    EXPECT_EQ(cloneOf(association)->associatedTo(), 3);
    EXPECT_EQ(cloneOf(sample)->getValue(), FormatCodecSampleFormatProperty::kFloatingPoint);
}

} // namespace
} // namespace Ovin
