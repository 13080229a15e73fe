/*
 * Checks the property list a TIFF handle yields, and the property classes on their own. The
 * directory tests write tags with libtiff, build an iterator over the handle through propertiesOf,
 * and pick members out of it by type with find. One reopens a finished file and expects what its
 * directory holds; the other stops before any pixels are written and expects defaults worked out
 * from the tags set so far, so tags must be set before the iterator is made. The remaining tests
 * construct properties directly and check which values they accept, refuse or fall back to.
 */
#include "formats/tiff/TiffPropertySet.h"
#include "formats/tiff/TiffProperties.h"

#include "support/Files.h"

#include <ovin/codec/FormatCodecImageProperties.h>
#include <ovin/codec/FormatCodecValueProperties.h>

#include <gtest/gtest.h>
#include <tiffio.h>

#include <filesystem>
#include <memory>

namespace {

// Restarts the iterator on each call, so lookups may come in any order, and returns the first
// member whose dynamic type is T or derives from it. Null means the list has no such member. The
// tests use the pointer only while the iterator exists and never delete it.
template <class T> T* find(TiffFormatCodecPropertySetIterator& list)
{
    for (list.start(); !list.endOfList(); list.step())
        if (auto* found = dynamic_cast<T*>(list.openProperty()))
            return found;
    return nullptr;
}

// Takes ownership of the raw iterator that createTiffIterator returns. The handle stays with the
// caller, who must keep it open while the list is being read.
std::unique_ptr<TiffFormatCodecPropertySetIterator> propertiesOf(TIFF* tiff, bool writing)
{
    return std::unique_ptr<TiffFormatCodecPropertySetIterator>(createTiffIterator(tiff, true, writing));
}

TEST(TiffPropertySet, ReadsWhatTheDirectoryHolds)
{
    Testing::TempDir dir;
    const std::string path = dir.file("tags.tif");
    // libtiff refuses to set a tag it has no definition for, so 42113 is described as a custom
    // ASCII field and merged into the output handle before TIFFSetField uses it.
    static const TIFFFieldInfo kNoData[] = {
        {42113, -1, -1, TIFF_ASCII, FIELD_CUSTOM, 1, 0, const_cast<char*>("NoData")}};
    {
        TIFF* out = TIFFOpen(path.c_str(), "w");
        TIFFMergeFieldInfo(out, kNoData, 1);
        TIFFSetField(out, TIFFTAG_IMAGEWIDTH, 600);
        TIFFSetField(out, TIFFTAG_IMAGELENGTH, 40);
        TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 16);
        TIFFSetField(out, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_INT);
        TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(out, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
        // 40 rows at 10 a strip make four strips, which is why the organization below must be
        // strips and not a single strip.
        TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, 10);
        TIFFSetField(out, TIFFTAG_XRESOLUTION, 300.0f);
        TIFFSetField(out, TIFFTAG_YRESOLUTION, 150.0f);
        TIFFSetField(out, TIFFTAG_RESOLUTIONUNIT, RESUNIT_CENTIMETER);
        TIFFSetField(out, TIFFTAG_ARTIST, "someone");
        // This tag takes two values, the page and the page total; getPageNumber below must give
        // the first, 2, and not 5.
        TIFFSetField(out, TIFFTAG_PAGENUMBER, 2, 5);
        // The leading blank is part of the test: the text must still parse to the number -9999,
        // which fits the signed 16-bit samples declared above.
        TIFFSetField(out, 42113, " -9999");
        // One row is 600 samples of 2 bytes, so 1200 bytes.
        std::vector<std::uint8_t> row(1200, 0);
        for (int y = 0; y < 40; ++y)
            TIFFWriteScanline(out, row.data(), y, 0);
        TIFFClose(out);
    }
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    auto list = propertiesOf(tiff, false);
    auto* density = find<TiffDensity>(*list);
    ASSERT_TRUE(density);
    double x = 0, y = 0;
    density->getValues(x, y);
    EXPECT_EQ(std::pair(x, y), std::pair(300.0, 150.0));
    Ovin::FormatCodecDensity::Units units{};
    density->getUnits(units);
    EXPECT_EQ(units, 1);
    auto* photometric = find<TiffPhotometricInterpretation>(*list);
    ASSERT_TRUE(photometric);
    EXPECT_EQ(photometric->photometricInterpretation(), TiffPhotometricInterpretation::kMinIsWhite);
    auto* compression = find<TiffCompression>(*list);
    ASSERT_TRUE(compression);
    EXPECT_EQ(compression->getCompressionType(compression->getSelectedIndex()), TiffCompressionType::kDeflate);
    auto* organization = find<TiffDataOrganization>(*list);
    ASSERT_TRUE(organization);
    EXPECT_EQ(organization->getOrganization(), Ovin::FormatCodecDataOrganization::kStrips);
    int rows = 0;
    organization->getRowsPerStrip(rows);
    EXPECT_EQ(rows, 10);
    // Artist is the text member found first although 42113 is ASCII too; that tag is looked up as
    // a TiffVoidDataProperty further down.
    auto* artist = find<TiffText>(*list);
    ASSERT_TRUE(artist);
    EXPECT_EQ(artist->getTiffId(), TiffFormatCodec::kTiffIdArtist);
    auto* format = find<TiffSampleFormatProperty>(*list);
    ASSERT_TRUE(format);
    EXPECT_EQ(format->getValue(), Ovin::FormatCodecSampleFormatProperty::kSignedInteger);
    auto* noData = find<TiffVoidDataProperty>(*list);
    ASSERT_TRUE(noData);
    short value = 0;
    ASSERT_TRUE(noData->getValue(value));
    EXPECT_EQ(value, -9999);
    auto* page = find<TiffPageInformation>(*list);
    ASSERT_TRUE(page);
    int number = 0;
    page->getPageNumber(number);
    EXPECT_EQ(number, 2);
    auto* association = find<TiffAssociation>(*list);
    ASSERT_TRUE(association);
    EXPECT_EQ(association->getType(), 1);
    // Neither member has a tag in this directory, so a list for reading must leave it out and not
    // offer a default.
    EXPECT_FALSE(find<TiffTransparency>(*list));
    EXPECT_FALSE(find<TiffFillOrder>(*list));
    TIFFClose(tiff);
}

TEST(TiffPropertySet, WritingDefaultsFollowTheLayout)
{
    // One image layout and the defaults expected for it. A tile of -1 means the tile size is not
    // checked for that case.
    struct Case {
        std::uint32_t width, height;
        std::uint16_t bits, samples, photometric;
        Ovin::FormatCodecDataOrganization::Organization organization;
        int rowsPerStrip;
        int tile;
    };
    // In the second case 16 rows of 512 bytes come to 8192 bytes, and in the third 4 rows of 2000
    // bytes come to 8000. The last case expects a single strip and yet 1 row per strip, so the two
    // answers must be read separately.
    const Case cases[] = {
        {3000, 2000, 8, 3, PHOTOMETRIC_RGB, Ovin::FormatCodecDataOrganization::kStrips, 11, 128},
        {512, 512, 8, 1, PHOTOMETRIC_MINISBLACK, Ovin::FormatCodecDataOrganization::kTiles, 16, 256},
        {1000, 1000, 16, 1, PHOTOMETRIC_MINISBLACK, Ovin::FormatCodecDataOrganization::kStrips, 4, -1},
        {100, 50, 8, 1, PHOTOMETRIC_MINISBLACK, Ovin::FormatCodecDataOrganization::kSingleStrip, 1, 256},
    };
    Testing::TempDir dir;
    for (const Case& c : cases) {
        const std::string path = dir.file("write.tif");
        TIFF* tiff = TIFFOpen(path.c_str(), "w");
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, c.width);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, c.height);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, c.bits);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, c.samples);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, c.photometric);
        // The list is built after the tags above, since the expected organization differs with
        // size, depth and sample count.
        auto list = propertiesOf(tiff, true);
        auto* organization = find<TiffDataOrganization>(*list);
        ASSERT_TRUE(organization);
        EXPECT_EQ(organization->getOrganization(), c.organization) << c.width;
        int rows = 0;
        organization->getRowsPerStrip(rows);
        EXPECT_EQ(rows, c.rowsPerStrip) << c.width;
        int tileWidth = 0, tileHeight = 0;
        if (c.tile > 0) {
            organization->getTileDimensions(tileWidth, tileHeight);
            EXPECT_EQ(tileWidth, c.tile) << c.width;
        }
        // Tag 42113 was not set on this handle, so this member must be offered for writing without
        // one.
        EXPECT_TRUE(find<TiffVoidDataProperty>(*list));
        TIFFClose(tiff);
        std::filesystem::remove(path);
    }
}

TEST(TiffProperties, CompressionChoicesFollowTheLayout)
{
    using C = TiffCompressionType;
    // Lists the compression types in the order the set offers them, so that both membership and
    // order are compared.
    const auto choices = [](const TiffCompression& set) {
        std::vector<int> types;
        types.reserve(set.getNumProperties());
        for (int i = 0; i < set.getNumProperties(); ++i)
            types.push_back(set.getCompressionType(i));
        return types;
    };
    const TiffCompression bitonal(1, PHOTOMETRIC_MINISWHITE, 1, C::kCcittFax3, false, true);
    EXPECT_EQ(choices(bitonal), (std::vector<int>{0, 5, 4, 3, 1, 2, 6, 8}));
    // The selected index is a position in the list, not a type: position 3 holds type 3 here.
    EXPECT_EQ(bitonal.getSelectedIndex(), 3);
    const TiffCompression palette(8, PHOTOMETRIC_PALETTE, 1, C::kJpeg, false, false);
    EXPECT_EQ(choices(palette), (std::vector<int>{0, 6, 8}));
    // JPEG is not offered for a palette, so the requested type is dropped and the selection falls
    // back to position 0.
    EXPECT_EQ(palette.getSelectedIndex(), 0);
    // The first argument is bits per pixel, 24 for three 8-bit samples. Type 7 appears here but
    // not for 16-bit gray below.
    EXPECT_EQ(choices(TiffCompression(24, PHOTOMETRIC_RGB, 3, C::kNone, false, false)), (std::vector<int>{0, 7, 6, 8}));
    EXPECT_EQ(choices(TiffCompression(16, PHOTOMETRIC_MINISBLACK, 1, C::kNone, false, false)),
              (std::vector<int>{0, 8}));
    TiffDataOrganization organization(Ovin::FormatCodecDataOrganization::kTiles, 16);
    // Tiles are kept square by the width: asking for 48 by 100 gives 48 by 48. A width of 40 is
    // refused below, as it is not a multiple of 16.
    EXPECT_TRUE(organization.setTileDimensions(48, 100));
    int w = 0, h = 0;
    organization.getTileDimensions(w, h);
    EXPECT_EQ(std::pair(w, h), std::pair(48, 48));
    EXPECT_FALSE(organization.setTileDimensions(40, 40));
    organization.setOrganizationAllowance(Ovin::FormatCodecDataOrganization::kSingleStrip, false);
    EXPECT_FALSE(organization.setOrganization(Ovin::FormatCodecDataOrganization::kSingleStrip));
    const double px = 2.5;
    const TiffPageInformation page(nullptr, nullptr, 0, 0, &px, nullptr);
    // y starts at 1 so that the 0 expected afterwards can only come from the call: with just one
    // coordinate given, the other is reported as zero.
    double x = 0, y = 1;
    EXPECT_TRUE(page.getPosition(x, y));
    EXPECT_EQ(std::pair(x, y), std::pair(2.5, 0.0));
    // Names answer only when they differ from their defaults.
    Ovin::StringBuffer name;
    EXPECT_FALSE(page.getDocumentName(name));
    EXPECT_FALSE(page.getPageName(name));
    const Ovin::AsciiStringBuffer document("survey"), sheet("sheet 4");
    const TiffPageInformation named(&document, &sheet, 0, 0, nullptr, nullptr);
    ASSERT_TRUE(named.getDocumentName(name));
    EXPECT_STREQ(reinterpret_cast<const char*>(name.data()), "survey");
    ASSERT_TRUE(named.getPageName(name));
    EXPECT_STREQ(reinterpret_cast<const char*>(name.data()), "sheet 4");
}

} // namespace

TEST(TiffProperties, TextAndNumberMembersTakeNewBoundsAndDefaults)
{
    TiffDoubleProperty position(14212, 14213);
    // Refused under the limits the property starts with; the same value is accepted once setLimits
    // has lowered the minimum to -10.
    EXPECT_FALSE(position.setValue(-1.0));
    ASSERT_TRUE(position.setValue(3.0));
    position.setLimits(-10, 5);
    position.setDefaultValue(-2);
    double minimum = 0, maximum = 0, value = 0;
    position.getPropertyLimits(minimum, maximum);
    EXPECT_EQ(std::pair(minimum, maximum), std::pair(-10.0, 5.0));
    position.getDefaultValue(value);
    EXPECT_EQ(value, -2.0);
    // New limits and a new default must leave the current value alone, so 3 is still there and not
    // -2.
    position.getValue(value);
    EXPECT_EQ(value, 3.0);
    EXPECT_TRUE(position.setValue(-1.0));
    EXPECT_FALSE(position.setValue(6.0));

    TiffStringProperty name(14206, 14207);
    EXPECT_EQ(name.maximumStringBytes(), 1024);
    ASSERT_TRUE(name.setValue(Ovin::AsciiStringBuffer("page")));
    // "page" fits in 16 bytes and must survive both the lower maximum and the new default.
    name.setMaxStringBytes(16);
    name.setDefaultValue(Ovin::AsciiStringBuffer("none"));
    EXPECT_EQ(name.maximumStringBytes(), 16);
    Ovin::StringBuffer text;
    name.getDefaultValue(text);
    EXPECT_STREQ(reinterpret_cast<const char*>(text.data()), "none");
    name.getValue(text);
    EXPECT_STREQ(reinterpret_cast<const char*>(text.data()), "page");
}
