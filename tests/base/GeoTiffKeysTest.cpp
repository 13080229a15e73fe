/*
 * Tests the path of GeoTIFF tags from file bytes to decoded keys and back. tiffOf builds small
 * TIFFs independently of the library, so that a mistake shared by its reader and writer cannot
 * hide. The constants describe one consistent set of keys, which the tag tests and the key test
 * both use. The last test goes the other way and lets libtiff judge a file that the library wrote.
 */
#include "base/GeoTiffKeys.h"

#include "support/Files.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <bit>
#include <cstring>
#include <string>
#include <variant>
#include <vector>

namespace {

using Values = std::variant<std::vector<std::uint16_t>, std::vector<double>, std::string>;

// The alternative held in values decides the TIFF field type that tiffOf writes, which lets a test
// give a tag the wrong type on purpose.
struct Tag {
    std::uint16_t number;
    Values values;
};

/// A TIFF of one directory holding `tags`, in the byte order and form asked, written here field by field and
/// apart from the library's own writer. Values too long for their entry follow the directory.
Testing::Bytes tiffOf(const std::vector<Tag>& tags, std::endian order, bool big)
{
    Testing::Bytes bytes;
    // Emits the low size bytes of value in the chosen order. For 42 in two bytes the shifts are 0
    // and 8 in little-endian order, giving 2A 00, and 8 and 0 in big-endian order, giving 00 2A.
    auto put = [&](std::uint64_t value, int size) {
        for (int i = 0; i < size; ++i) {
            const int shift = order == std::endian::little ? 8 * i : 8 * (size - 1 - i);
            bytes.push_back(static_cast<std::uint8_t>(value >> shift));
        }
    };
    // Overwrites bytes that put has already laid down; used for offsets known only once the
    // directory is complete.
    auto putAt = [&](std::size_t at, std::uint64_t value, int size) {
        for (int i = 0; i < size; ++i) {
            const int shift = order == std::endian::little ? 8 * i : 8 * (size - 1 - i);
            bytes[at + std::size_t(i)] = static_cast<std::uint8_t>(value >> shift);
        }
    };
    const char mark = order == std::endian::little ? 'I' : 'M';
    bytes = {std::uint8_t(mark), std::uint8_t(mark)};
    // Counts and offsets take 4 bytes in a classic TIFF and 8 in a BigTIFF. The same width limits
    // which values can stay inside their entry.
    const int field = big ? 8 : 4;
    put(big ? 43 : 42, 2);
    if (big) {
        // A BigTIFF header states its offset size, 8, followed by a zero word, before the
        // directory offset.
        put(8, 2);
        put(0, 2);
    }
    // The directory follows the header directly, and the header is 8 bytes long in classic form
    // and 16 in big form.
    put(big ? 16 : 8, field);
    put(tags.size(), big ? 8 : 2);
    // Remembers where an entry's offset field lies and which bytes it must point to.
    struct Pending {
        std::size_t entry;
        Testing::Bytes values;
    };
    std::vector<Pending> pending;
    for (const Tag& tag : tags) {
        Testing::Bytes values;
        std::uint16_t type = 0;
        std::uint64_t count = 0;
        // put appends to bytes, so the file so far is set aside while the values are encoded in
        // the same buffer, then restored. The clear is needed because a moved-from vector has no
        // guaranteed content.
        Testing::Bytes saved = std::move(bytes);
        bytes.clear();
        if (const auto* shorts = std::get_if<std::vector<std::uint16_t>>(&tag.values)) {
            type = 3;
            count = shorts->size();
            for (const std::uint16_t value : *shorts)
                put(value, 2);
        } else if (const auto* doubles = std::get_if<std::vector<double>>(&tag.values)) {
            type = 12;
            count = doubles->size();
            for (const double value : *doubles)
                put(std::bit_cast<std::uint64_t>(value), 8);
        } else {
            type = 2;
            const std::string& text = std::get<std::string>(tag.values);
            // The count of an ASCII field includes its closing NUL, so "NAD83 a|" counts 9.
            count = text.size() + 1;
            bytes.assign(text.begin(), text.end());
            bytes.push_back(0);
        }
        values = std::move(bytes);
        bytes = std::move(saved);
        put(tag.number, 2);
        put(type, 2);
        put(count, field);
        const std::size_t entry = bytes.size();
        // Values that fit stand in the field itself, first byte first, padded with zeros at the
        // end. This holds in both byte orders.
        if (values.size() <= std::size_t(field)) {
            bytes.insert(bytes.end(), values.begin(), values.end());
            bytes.resize(entry + std::size_t(field), 0);
        } else {
            // Holds the place of the offset until the end of the directory is known.
            put(0, field);
            pending.push_back({entry, values});
        }
    }
    // A next-directory offset of zero ends the chain.
    put(0, field);
    for (const Pending& p : pending) {
        // The values go where the file now ends. With soundTags in classic form the directory ends
        // at 8 + 2 + 5 · 12 + 4 = 74, so the pixel scale is found at offset 74.
        putAt(p.entry, bytes.size(), field);
        bytes.insert(bytes.end(), p.values.begin(), p.values.end());
    }
    return bytes;
}

// Four shorts of header, the last being the number of keys, then four shorts per key: id, tag
// holding the value, count, and value or index. Location 0 means that the value is inline. Key
// 4096 points into this directory at index 20, which is 4 + 4 · 4, just past the entries, where
// 5030 and 5031 stand.
const std::vector<std::uint16_t> kDirectory = {1, 1,    1,     4, 1024, 0,    1,     1, 1026, 34737, 8,
                                               0, 3075, 34736, 2, 0,    4096, 34735, 2, 20,   5030,  5031};
const std::vector<double> kDoubles = {0.5, -120.25};
// The bar ends the text within the shared string. It is part of the count of 8 in the directory,
// but not of the decoded key.
const std::string kText = "NAD83 a|";

// Tags are listed in ascending order, as a TIFF directory requires; tiffOf does not sort them.
std::vector<Tag> soundTags()
{
    return {{33550, std::vector<double>{10, 10, 0}},
            {33922, std::vector<double>{0, 0, 0, 500000, 4100000, 0}},
            {34735, kDirectory},
            {34736, kDoubles},
            {34737, kText}};
}

} // namespace

// The tags read the same from a TIFF of either byte order, classic or big.
TEST(GeoTiffTags, ReadTheSameFromEveryFormOfTiff)
{
    for (const std::endian order : {std::endian::little, std::endian::big}) {
        for (const bool big : {false, true}) {
            SCOPED_TRACE(std::string(order == std::endian::little ? "II" : "MM") + (big ? " BigTIFF" : ""));
            std::vector<std::string> warnings;
            const auto tags = Ovin::readGeoTiffTagsOf(tiffOf(soundTags(), order, big), warnings);
            ASSERT_TRUE(tags);
            EXPECT_TRUE(warnings.empty());
            EXPECT_EQ(tags->pixelScale, (std::vector<double>{10, 10, 0}));
            EXPECT_EQ(tags->tiePoints, (std::vector<double>{0, 0, 0, 500000, 4100000, 0}));
            EXPECT_EQ(tags->keyDirectory, kDirectory);
            EXPECT_EQ(tags->doubleParameters, kDoubles);
            EXPECT_EQ(tags->asciiParameters, kText);
        }
    }
}

// Bytes cut anywhere, and a tag whose values lie past the end or are not of its type, read as far as they go.
TEST(GeoTiffTags, DamagedFilesReadAsFarAsTheyGo)
{
    const Testing::Bytes whole = tiffOf(soundTags(), std::endian::little, false);
    // The text comes last in the file, so every cut loses at least its NUL. Getting no tags at all
    // is accepted; getting tags without the full text is accepted only with a warning.
    for (std::size_t length = 0; length < whole.size(); ++length) {
        std::vector<std::string> warnings;
        const Testing::Bytes cut(whole.begin(), whole.begin() + std::ptrdiff_t(length));
        const auto tags = Ovin::readGeoTiffTagsOf(cut, warnings);
        if (tags) {
            EXPECT_FALSE(warnings.empty() && tags->asciiParameters != kText) << length;
        }
    }
    std::vector<Tag> wrong = soundTags();
    // Shorts where doubles are expected: this tag alone is dropped, with one warning that names
    // it, and the others are still read.
    wrong[0].values = std::vector<std::uint16_t>{10, 10, 0};
    std::vector<std::string> warnings;
    const auto tags = Ovin::readGeoTiffTagsOf(tiffOf(wrong, std::endian::big, false), warnings);
    ASSERT_TRUE(tags);
    EXPECT_TRUE(tags->pixelScale.empty());
    EXPECT_EQ(tags->tiePoints.size(), 6u);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("33550"), std::string::npos);
}

// Keys decode as libgeotiff reads a sound directory: a short inline, shorts kept in the directory, doubles and a
// text; and encode back to the same directory.
TEST(GeoTiffKeys, DecodeAndEncodeBackToTheSameDirectory)
{
    Ovin::GeoTiffTags tags;
    tags.keyDirectory = kDirectory;
    tags.doubleParameters = kDoubles;
    tags.asciiParameters = kText;
    // Starts at a value the directory does not hold, so the check below proves that decoding set
    // it.
    int revision = -1;
    std::vector<std::string> warnings;
    const std::vector<Ovin::GeoKey> keys = Ovin::decodeGeoKeys(tags, revision, warnings);
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(revision, 1);
    const std::vector<Ovin::GeoKey> expected = {{1024, Ovin::GeoKey::kShort, {1}, {}},
                                                {1026, Ovin::GeoKey::kText, {}, "NAD83 a"},
                                                {3075, Ovin::GeoKey::kDouble, {0.5, -120.25}, {}},
                                                {4096, Ovin::GeoKey::kShort, {5030, 5031}, {}}};
    EXPECT_EQ(keys, expected);
    Ovin::GeoTiffTags written;
    Ovin::encodeGeoKeys(keys, revision, written);
    EXPECT_EQ(written.keyDirectory, kDirectory);
    EXPECT_EQ(written.doubleParameters, kDoubles);
    EXPECT_EQ(written.asciiParameters, kText);
}

// The one-pixel TIFF that a GeoJP2 box carries is one that libtiff reads, with every tag as it was set.
TEST(GeoTiffTags, TheOnePixelTiffIsOneThatLibtiffReads)
{
    Ovin::GeoTiffTags tags;
    tags.keyDirectory = kDirectory;
    tags.doubleParameters = kDoubles;
    tags.asciiParameters = kText;
    // A 4 × 4 matrix, row by row. Its off-diagonal terms differ, so a transposed copy would not
    // compare equal.
    tags.transformation = {2, 0.5, 0, 100, 0.25, -3, 0, 200, 0, 0, 1, 0, 0, 0, 0, 1};
    Testing::TempDir dir;
    const std::string path = dir.file("one.tif");
    Testing::writeBytes(path, Ovin::onePixelGeoTiff(tags));
    // libtiff knows no GeoTIFF tag here, and says so.
    const TIFFErrorHandler warnings = TIFFSetWarningHandler(nullptr);
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    // Restored before the assertion, which may leave the test early; otherwise later tests would
    // run with libtiff's warnings silenced.
    TIFFSetWarningHandler(warnings);
    ASSERT_TRUE(tiff);
    std::uint32_t width = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    EXPECT_EQ(width, 1u);
    std::vector<std::uint8_t> row(TIFFScanlineSize(tiff));
    EXPECT_EQ(TIFFReadScanline(tiff, row.data(), 0, 0), 1);
    TIFFClose(tiff);
    std::vector<std::string> passed;
    const auto back = Ovin::readGeoTiffTagsOf(Testing::readBytes(path), passed);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->transformation, tags.transformation);
    EXPECT_EQ(back->keyDirectory, tags.keyDirectory);
    EXPECT_EQ(back->doubleParameters, tags.doubleParameters);
    EXPECT_EQ(back->asciiParameters, tags.asciiParameters);
}
