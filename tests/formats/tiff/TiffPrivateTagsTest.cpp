#include "formats/tiff/TiffProperties.h"
#include "formats/tiff/TiffPropertySet.h"

#include "support/Files.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <clocale>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr ttag_t kNoDataTag = 42113;

/// Registers the no-data tag as an uncounted text, as another library in the process may have done.
void registerUncounted(TIFF* tiff)
{
    static const TIFFFieldInfo kInfo[] = {
        {kNoDataTag, -1, -1, TIFF_ASCII, FIELD_CUSTOM, 1, 0, const_cast<char*>("NoData")}};
    ASSERT_EQ(TIFFMergeFieldInfo(tiff, kInfo, 1), 0);
}

/// Writes a one-sample float image whose no-data property holds `value`.
void writeFloatImage(const std::string& path, float value, bool uncounted)
{
    TIFF* out = TIFFOpen(path.c_str(), "w");
    ASSERT_TRUE(out);
    if (uncounted)
        registerUncounted(out);
    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, 4);
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, 2);
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 32);
    TIFFSetField(out, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
    TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, 2);
    TiffVoidDataProperty property;
    ASSERT_TRUE(property.setDataType(Ovin::FormatCodecVoidDataProperty::kFloat));
    ASSERT_TRUE(property.setValue(value));
    EXPECT_TRUE(property.write(out));
    std::vector<float> row(4, 0.0f);
    for (std::uint32_t y = 0; y < 2; ++y)
        ASSERT_EQ(TIFFWriteScanline(out, row.data(), y, 0), 1);
    TIFFClose(out);
}

/// The raw text of the tag as stored in the file, read back as an anonymous counted field.
std::string storedText(const std::string& path)
{
    TIFF* in = TIFFOpen(path.c_str(), "r");
    if (!in)
        return {};
    std::string text;
    std::uint32_t count = 0;
    const char* data = nullptr;
    const TIFFField* field = TIFFFindField(in, kNoDataTag, TIFF_ANY);
    if (field && TIFFFieldPassCount(field) && TIFFGetField(in, kNoDataTag, &count, &data) && data)
        text.assign(data, strnlen(data, count));
    TIFFClose(in);
    return text;
}

bool readNoData(const std::string& path, bool uncounted, float& value)
{
    TIFF* in = nullptr;
    if (uncounted) {
        // Register before the directory is read, so the tag comes in uncounted.
        in = TIFFOpen(path.c_str(), "rh");
        if (!in)
            return false;
        registerUncounted(in);
        TIFFSetDirectory(in, 0);
    } else {
        in = TIFFOpen(path.c_str(), "r");
    }
    if (!in)
        return false;
    std::unique_ptr<TiffFormatCodecPropertySetIterator> list(createTiffIterator(in, true, false));
    bool found = false;
    for (list->start(); !list->endOfList() && !found; list->step())
        if (auto* noData = dynamic_cast<TiffVoidDataProperty*>(list->openProperty()))
            found = noData->getValue(value);
    TIFFClose(in);
    return found;
}

TEST(TiffPrivateTags, NoDataRoundTripsCountedAndUncounted)
{
    struct Case {
        float value;
        bool uncountedWrite, uncountedRead;
        const char* numericLocale;
    };
    const Case cases[] = {
        {-9999.5f, false, false, nullptr}, {-32768.0f, true, true, nullptr},       {0.25f, true, false, nullptr},
        {1.5e6f, false, true, nullptr},    {-9999.5f, false, false, "de_DE.utf8"},
    };
    Testing::TempDir dir;
    int index = 0;
    for (const Case& c : cases) {
        const std::string path = dir.file("nodata" + std::to_string(index++) + ".tif");
        std::string saved = std::setlocale(LC_NUMERIC, nullptr);
        if (c.numericLocale && !std::setlocale(LC_NUMERIC, c.numericLocale))
            continue;
        writeFloatImage(path, c.value, c.uncountedWrite);
        float value = 0;
        const bool found = readNoData(path, c.uncountedRead, value);
        std::setlocale(LC_NUMERIC, saved.c_str());
        ASSERT_TRUE(found) << path;
        EXPECT_EQ(value, c.value) << path;
        if (c.numericLocale) {
            EXPECT_EQ(storedText(path).find(','), std::string::npos);
        }
    }
}

TEST(TiffPrivateTags, NoDataTextIsBoundedAndRequired)
{
    Testing::TempDir dir;
    TIFF* out = TIFFOpen(dir.file("refused.tif").c_str(), "w");
    ASSERT_TRUE(out);
    EXPECT_FALSE(writeTiffNoDataText(out, nullptr));
    EXPECT_FALSE(writeTiffNoDataText(out, ""));
    EXPECT_FALSE(writeTiffNoDataText(out, std::string(300, '9').c_str()));
    EXPECT_TRUE(writeTiffNoDataText(out, "-1"));
    TIFFClose(out);
}

} // namespace
