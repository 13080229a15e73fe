/*
 * Tests the fixed-width text layer under the elevation files: numbers read from and written to
 * columns, and 1024-byte records read forwards or from the end. Written numbers are compared as
 * exact text, blanks included, since a field's width is its only boundary. Record tests go through
 * real files opened in binary mode, so line ends reach the reader as written.
 */
#include "formats/dem/DEMFileIO.h"

#include "support/Files.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

using namespace DEMFileIO;

namespace {

// Runs `write` on a field of `width` marks and returns it, so a column left unwritten shows as
// '#'.
std::string put(auto write, int width)
{
    std::string field(static_cast<std::size_t>(width), '#');
    write(field.data());
    return field;
}

/// Reads every record of `content` with the forward reader.
std::vector<std::string> records(const std::string& content)
{
    Testing::TempDir dir;
    Testing::writeText(dir.file("r.dem"), content);
    FILE* file = std::fopen(dir.file("r.dem").c_str(), "rb");
    std::vector<std::string> found;
    char buffer[1025] = {};
    while (GetDEMRecord(nullptr, file, buffer, true, 1024))
        found.emplace_back(buffer, 1024);
    std::fclose(file);
    return found;
}

// `text` may be 1024 bytes at most; a longer one would make the unsigned difference wrap.
std::string padded(const std::string& text)
{
    return text + std::string(1024 - text.size(), ' ');
}

} // namespace

TEST(DEMFileIO, ReadsFields)
{
    // Six columns of number, then six blanks, then letters that must not be read. A blank field
    // fails the checked reader and leaves the value alone, while the plain reader gives 0.
    char field[] = "  -123      xyz";
    int value = 7;
    GetInt(field, value, 6);
    EXPECT_EQ(value, -123);
    EXPECT_TRUE(GetCheckedInt(field, value, 6));
    EXPECT_FALSE(GetCheckedInt(field + 6, value, 6));
    EXPECT_EQ(value, -123);
    GetInt(field + 6, value, 6);
    EXPECT_EQ(value, 0);

    // All five are 5: a Fortran D or d stands for E, and hexadecimal 0x1.4p2 is 1.25 * 4.
    for (const char* text : {"   0.500000000000000D+01", "   0.500000000000000d+01", "                 0.5E+01",
                             "                   +5.0 ", "               0x1.4p2  "}) {
        double real = 0;
        GetDouble(text, real, 24);
        EXPECT_EQ(real, 5.0) << text;
    }
    double real = 0;
    GetDouble("   -inf", real, 7);
    EXPECT_EQ(real, -std::numeric_limits<double>::infinity());
    GetDouble("  -0.25D-01xyz", real, 11);
    EXPECT_EQ(real, -0.025);
    EXPECT_FALSE(IsFieldNumeric("  1E5 ", 6));
    EXPECT_FALSE(IsFieldNumeric("  + - ", 6));
    EXPECT_TRUE(IsFieldNumeric(" -1.5 ", 6));
    EXPECT_TRUE(IsFieldBlank(" \t\r\n ", 5));
}

TEST(DEMFileIO, WritesIntegersOrAsterisks)
{
    struct Case {
        int value, width;
        const char* text;
    };
    // -32767 just fills six columns. A value too wide gives asterisks rather than lost digits.
    // INT_MIN has no positive int, so a plain negation would overflow.
    for (const Case& c : {Case{-32767, 6, "-32767"}, Case{1234567, 6, "******"}, Case{-100000, 6, "******"},
                          Case{-5, 1, "*"}, Case{5, 1, "5"}, Case{42, 6, "    42"}, Case{INT_MIN, 6, "******"},
                          Case{INT_MIN, 11, "-2147483648"}, Case{INT_MAX, 10, "2147483647"}})
        EXPECT_EQ(put([&](char* f) { PutInt(f, c.value, c.width); }, c.width), c.text) << c.value;
}

TEST(DEMFileIO, WritesFixedAndExponentReals)
{
    struct Case {
        double value;
        int width, decimals;
        char type;
        const char* text;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Exponent form keeps the mantissa from 0.1 up to 1: 1234.5 is 0.12345 * 10^4. Where a column
    // is short a decimal is given up, as in -30, whose sign takes the place of the sixth. A
    // three-digit exponent widens the text, as in D+301 for 1e300. With no decimals the point
    // stays, and 2.5 rounds up to 3.
    for (const Case& c : {
             Case{30.5, 7, 4, 'F', "30.5000"},
             Case{7.5, 7, 4, 'F', " 7.5000"},
             Case{-0.75, 7, 2, 'F', "  -0.75"},
             Case{123456.0, 7, 2, 'F', "*******"},
             Case{2.5, 4, 0, 'F', "  3."},
             Case{NAN, 7, 2, 'F', "*******"},
             Case{inf, 7, 2, 'F', "*******"},
             Case{1e300, 24, 2, 'F', "************************"},
             Case{1234.5, 24, 15, 'D', "   0.123450000000000D+04"},
             Case{0.0, 24, 15, 'D', "   0.000000000000000D+00"},
             Case{30.0, 12, 6, 'E', "0.300000E+02"},
             Case{-30.0, 12, 6, 'E', "-0.30000E+02"},
             Case{0.001, 12, 6, 'E', "0.100000E-02"},
             Case{1e300, 24, 15, 'D', "  0.100000000000000D+301"},
             Case{-inf, 24, 15, 'D', "************************"},
             Case{NAN, 12, 6, 'E', "************"},
             Case{3.4028234663852886e38, 24, 15, 'D', "   0.340282346638529D+39"},
         })
        EXPECT_EQ(put([&](char* f) { PutDouble(f, c.value, c.width, c.decimals, c.type); }, c.width), c.text)
            << c.value << " " << c.type;

    // The start values differ from 0, so both outputs are seen to be written. -250 is -0.25 *
    // 10^3.
    double mantissa = 1;
    int exponent = 1;
    SplitDouble(0, mantissa, exponent);
    EXPECT_EQ(mantissa, 0);
    EXPECT_EQ(exponent, 0);
    SplitDouble(-250, mantissa, exponent);
    EXPECT_DOUBLE_EQ(mantissa, -0.25);
    EXPECT_EQ(exponent, 3);
}

TEST(DEMFileIO, ReadsRecordsOverAnyLineEnds)
{
    const std::string a = padded("A1"), b = padded("B2");
    // A bare carriage return counts as an end too, and with no line ends the length alone divides
    // the records.
    for (const char* end : {"", "\n", "\r\n", "\r"})
        EXPECT_EQ(records(std::string(a).append(end).append(b).append(end)), (std::vector{a, b}))
            << (int)std::strlen(end);

    // Short lines are records padded with blanks; blank lines between them are skipped.
    EXPECT_EQ(records("A1\nB2\r\n\r\nC3"), (std::vector{padded("A1"), padded("B2"), padded("C3")}));
    // A last record cut short by the end of the file keeps its bytes; line ends alone are no record.
    EXPECT_EQ(records(a + std::string(700, 'x')), (std::vector{a, padded(std::string(700, 'x'))}));
    EXPECT_EQ(records(a + "\n\n"), std::vector{a});
}

TEST(DEMFileIO, ReadsTheLastRecordAndKeepsThePosition)
{
    Testing::TempDir dir;
    for (const char* end : {"", "\n", "\r\n"}) {
        Testing::writeText(dir.file("r.dem"), padded("A") + end + padded("B") + end + padded("C") + end);
        FILE* file = std::fopen(dir.file("r.dem").c_str(), "rb");
        char buffer[1025] = {};
        ASSERT_TRUE(GetDEMRecord(nullptr, file, buffer, true, 1024));
        // Reading the last record must put the file position back, so the forward reader goes on
        // from A to B.
        ASSERT_TRUE(GetLastDEMRecord(nullptr, file, buffer, 1024));
        EXPECT_EQ(std::string(buffer, 1024), padded("C"));
        ASSERT_TRUE(GetDEMRecord(nullptr, file, buffer, true, 1024));
        EXPECT_EQ(std::string(buffer, 1024), padded("B"));
        std::fclose(file);
    }
}

TEST(DEMFileIO, ReadsSdtsCoordinates)
{
    unsigned lat = 0, lon = 0, sdts = 0;
    const char name[] = "PLACE LAT:: 45 7 30.0 N LONG:: 116 52 30 W (SDTS rest";
    ASSERT_TRUE(IsSDTSHeader(name, lat, lon, sdts));
    double degrees = 0;
    // The header check returns offsets into `name`, so the latitude's text runs from `lat` up to
    // `lon`. West makes the longitude negative: 116 + 52/60 + 30/3600 becomes -116.875.
    ASSERT_TRUE(GetSDTSDegrees(name + lat, lon - lat, degrees));
    EXPECT_DOUBLE_EQ(degrees, 45.125);
    ASSERT_TRUE(GetSDTSDegrees(name + lon, sdts - lon, degrees));
    EXPECT_DOUBLE_EQ(degrees, -116.875);
    EXPECT_FALSE(IsSDTSHeader("X LONG:: 1 LAT:: 2 (SDTS", lat, lon, sdts));
    ASSERT_TRUE(GetSDTSDegrees("45 30 S", 7, degrees));
    EXPECT_DOUBLE_EQ(degrees, 45.5);
    ASSERT_TRUE(GetSDTSDegrees("LAT:: -45 30 S", 14, degrees));
    EXPECT_DOUBLE_EQ(degrees, -45.5);

    char text[] = "PLACE LAT:: 1 LONG:: 2 (SDTS";
    // The bytes from 6 up to 23, the two coordinates, are cut out in place, so `text` has to be a
    // writable array.
    TrimSDTSLatLon(text, 6, 23);
    EXPECT_STREQ(text, "PLACE (SDTS");
}
