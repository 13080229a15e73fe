/*
 * Feeds generated rows one at a time to the strip and tile composers, then opens the written file
 * again and checks the pixels, the strip or tile count and the zero padding through libtiff
 * itself. A second test points libtiff at an in-memory sink with a byte limit, to see that a
 * refused write comes back through appendRow() and finish(). The remaining tests run the row
 * converters alone, over one buffer and between two. In the composer tests the size and layout
 * tags are set before a composer is built, and finish() is called before TIFFClose().
 */
#include "formats/tiff/TiffComposers.h"

#include "support/Files.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// The value depends on both coordinates, so a shifted or swapped row shows up. It wraps at 256:
// pixel(36, 0) is 253 and pixel(37, 0) is 260 - 256 = 4.
unsigned char pixel(int x, int y)
{
    return static_cast<unsigned char>(x * 7 + y * 13 + 1);
}

struct ComposeCase {
    // Becomes the suffix of the generated test's name, so it must be unique among the cases and
    // hold only letters, digits or underscores.
    const char* name;
    int width;
    int height;
    int rowsPerStrip; ///< 0 for tiles
    // Side of the square tiles, used only when rowsPerStrip is 0.
    int tileEdge;
};

class TiffComposer : public ::testing::TestWithParam<ComposeCase> {};

TEST_P(TiffComposer, RowsReadBackAndPaddingIsZero)
{
    const ComposeCase& c = GetParam();
    Testing::TempDir dir;
    const std::string path = dir.file("composed.tif");
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    ASSERT_TRUE(tiff);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, c.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, c.height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    Bytes row(c.width);
    if (c.rowsPerStrip > 0) {
        // The composer is handed no strip height, so the tag has to be on the handle before the
        // composer is built.
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, c.rowsPerStrip);
        TiffStripComposer composer(tiff, c.width);
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x)
                row[x] = pixel(x, y);
            ASSERT_TRUE(composer.appendRow(row.data()));
        }
        // With 250 rows at 100 per strip the last 50 never fill a strip, so appendRow() alone
        // cannot tell that the image has ended. The read below expects them in the file.
        ASSERT_TRUE(composer.finish());
    } else {
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, c.tileEdge);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, c.tileEdge);
        TiffTileComposer composer(tiff, c.width, c.tileEdge);
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x)
                row[x] = pixel(x, y);
            ASSERT_TRUE(composer.appendRow(row.data()));
        }
        ASSERT_TRUE(composer.finish());
    }
    TIFFClose(tiff);

    tiff = TIFFOpen(path.c_str(), "r");
    ASSERT_TRUE(tiff);
    if (c.rowsPerStrip > 0) {
        // Rounds up: 250 rows at 100 give 349 / 100 = 3 strips, and 300 rows give 399 / 100 = 3 as
        // well, with no empty fourth strip.
        const int strips = (c.height + c.rowsPerStrip - 1) / c.rowsPerStrip;
        ASSERT_EQ(TIFFNumberOfStrips(tiff), static_cast<uint32_t>(strips));
        // The last strip holds only its own rows.
        const int lastRows = c.height - (strips - 1) * c.rowsPerStrip;
        Bytes strip(TIFFStripSize(tiff));
        // A size of -1 asks for the whole strip, and the return value is the number of decoded
        // bytes. For partialLastStrip that is 50 * 37 = 1850, although the buffer has room for a
        // full strip of 3700.
        EXPECT_EQ(TIFFReadEncodedStrip(tiff, strips - 1, strip.data(), -1), lastRows * c.width);
        for (int y = 0; y < c.height; ++y) {
            // Rows are read in ascending order because libtiff cannot seek freely to a row inside
            // a compressed strip.
            ASSERT_EQ(TIFFReadScanline(tiff, row.data(), y, 0), 1);
            for (int x = 0; x < c.width; ++x)
                ASSERT_EQ(row[x], pixel(x, y)) << x << "," << y;
        }
    } else {
        Bytes tile(TIFFTileSize(tiff));
        const int across = (c.width + c.tileEdge - 1) / c.tileEdge;
        const int down = (c.height + c.tileEdge - 1) / c.tileEdge;
        ASSERT_EQ(TIFFNumberOfTiles(tiff), static_cast<uint32_t>(across * down));
        for (int ty = 0; ty < down; ++ty)
            for (int tx = 0; tx < across; ++tx) {
                // Tiles are numbered left to right, then top to bottom. An edge tile still decodes
                // to the full tile size, unlike the short last strip.
                ASSERT_EQ(TIFFReadEncodedTile(tiff, ty * across + tx, tile.data(), -1), tmsize_t(tile.size()));
                for (int y = 0; y < c.tileEdge; ++y)
                    for (int x = 0; x < c.tileEdge; ++x) {
                        const int ix = tx * c.tileEdge + x;
                        const int iy = ty * c.tileEdge + y;
                        // Outside the image the tile must hold zeros. At 600 pixels with 256-pixel
                        // tiles, the third column has 600 - 512 = 88 image columns and 168 of
                        // padding.
                        const unsigned char want = ix < c.width && iy < c.height ? pixel(ix, iy) : 0;
                        ASSERT_EQ(tile[y * c.tileEdge + x], want) << ix << "," << iy;
                    }
            }
    }
    TIFFClose(tiff);
}

// The strip cases cover a short last strip, an exact multiple and strips that are complete after
// one row. The tile cases cover a 3 by 3 grid with cut edges and an image smaller than its only
// tile.
INSTANTIATE_TEST_SUITE_P(Cases, TiffComposer,
                         ::testing::Values(ComposeCase{"partialLastStrip", 37, 250, 100, 0},
                                           ComposeCase{"wholeStrips", 37, 300, 100, 0},
                                           ComposeCase{"oneRowStrips", 5, 3, 1, 0},
                                           ComposeCase{"tilesWithEdges", 600, 600, 0, 256},
                                           ComposeCase{"oneTile", 10, 7, 0, 16}),
                         [](const auto& info) { return std::string(info.param.name); });

// A file of at most `limit` bytes in memory: writes beyond it fail, as on a full disk.
struct LimitedSink {
    Bytes bytes;
    toff_t position = 0;
    std::size_t limit;

    static tmsize_t read(thandle_t, void*, tmsize_t) { return 0; }
    // A write that would end past the limit stores nothing and leaves the position alone; one that
    // ends exactly at the limit succeeds. Writing beyond the current end, after a seek, grows the
    // buffer and fills the gap with zeros.
    static tmsize_t write(thandle_t h, void* data, tmsize_t size)
    {
        auto* sink = static_cast<LimitedSink*>(h);
        if (sink->position + size > sink->limit)
            return -1;
        if (sink->bytes.size() < sink->position + size)
            sink->bytes.resize(sink->position + size);
        std::memcpy(sink->bytes.data() + sink->position, data, size);
        sink->position += size;
        return size;
    }
    static toff_t seek(thandle_t h, toff_t offset, int whence)
    {
        auto* sink = static_cast<LimitedSink*>(h);
        sink->position = whence == SEEK_SET   ? offset
                         : whence == SEEK_CUR ? sink->position + offset
                                              : sink->bytes.size() + offset;
        return sink->position;
    }
    // Nothing to release: the sink belongs to the test and outlives the handle.
    static int close(thandle_t) { return 0; }
    static toff_t size(thandle_t h) { return static_cast<LimitedSink*>(h)->bytes.size(); }
    // Returning 0 tells libtiff that the file cannot be memory mapped.
    static int map(thandle_t, void**, toff_t*) { return 0; }
    static void unmap(thandle_t, void*, toff_t) {}
};

TEST(TiffComposer, FailedWritesAreReported)
{
    for (const bool tiled : {false, true}) {
        // The limit lets one small strip through but no tile. The 8-byte header and a strip of 2 *
        // 64 = 128 bytes end at 136, a second strip would end at 264, and a single 16 by 16 tile
        // already needs 256. No compression is set, so these sizes are what gets written.
        LimitedSink sink{{}, 0, 200};
        TIFF* tiff = TIFFClientOpen("sink", "w", &sink, LimitedSink::read, LimitedSink::write, LimitedSink::seek,
                                    LimitedSink::close, LimitedSink::size, LimitedSink::map, LimitedSink::unmap);
        ASSERT_TRUE(tiff);
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 64);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 64);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        const Bytes row(64, 1);
        bool failed = false;
        if (tiled) {
            TIFFSetField(tiff, TIFFTAG_TILEWIDTH, 16);
            TIFFSetField(tiff, TIFFTAG_TILELENGTH, 16);
            TiffTileComposer composer(tiff, 64, 16);
            // Stops at the first refusal. The failure has to surface while rows are being
            // appended, not only in finish().
            for (int y = 0; y < 64 && !failed; ++y)
                failed = !composer.appendRow(row.data());
            EXPECT_FALSE(composer.finish());
        } else {
            TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 2);
            TiffStripComposer composer(tiff, 64);
            EXPECT_TRUE(composer.appendRow(row.data()));
            EXPECT_TRUE(composer.appendRow(row.data())); // the first strip fits
            // The third row only half fills the second strip, so nothing has to be written yet.
            // The fourth completes it and meets the limit.
            EXPECT_TRUE(composer.appendRow(row.data()));
            failed = !composer.appendRow(row.data());
            // The error is sticky: once a strip has failed, further rows and finish() must report
            // failure too.
            EXPECT_FALSE(composer.appendRow(row.data()));
            EXPECT_FALSE(composer.finish());
        }
        EXPECT_TRUE(failed) << tiled;
        TIFFClose(tiff);
    }
}

TEST(TiffPrepareRow, RowsAreConvertedInPlace)
{
    // The first pixel goes into the high nibble, so 1, 2, 3 pack to 0x12 and 0x30, where the odd
    // last pixel is padded with a zero nibble.
    Bytes nibbles = {0x01, 0x02, 0x03};
    TiffCompress8to4(3).prepareRow(nibbles.data());
    EXPECT_EQ(nibbles[0], 0x12);
    EXPECT_EQ(nibbles[1], 0x30);
    // Only the low nibble of each source byte counts: 0xAB and 0xCD give 0xBD.
    Bytes pair = {0xAB, 0xCD};
    TiffCompress8to4(2).prepareRow(pair.data());
    EXPECT_EQ(pair[0], 0xBD);
    Bytes rgba = {10, 20, 30, 40, 50, 60, 70, 80};
    TiffCompress32to24(2).prepareRow(rgba.data());
    EXPECT_EQ(Bytes(rgba.begin(), rgba.begin() + 6), (Bytes{10, 20, 30, 50, 60, 70}));
    Bytes swapped = {10, 20, 30, 40};
    TiffRgbatoBgra(1).prepareRow(swapped.data());
    EXPECT_EQ(swapped, (Bytes{30, 20, 10, 40}));
}

TEST(TiffPrepareRow, FourBytePixelsNarrowInPlaceAtEveryWidth)
{
    // Widths on both sides of whole vectors, so that the vector steps and the tail both run.
    for (int width : {1, 7, 15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 200}) {
        Bytes row(static_cast<std::size_t>(width) * 4);
        for (std::size_t i = 0; i < row.size(); ++i)
            row[i] = static_cast<unsigned char>(i * 7 + 3);
        Bytes expected;
        for (int x = 0; x < width; ++x)
            expected.insert(expected.end(), row.begin() + 4 * x, row.begin() + 4 * x + 3);
        // Into another buffer, as rows go straight into a strip, without a byte past the row.
        Bytes into(static_cast<std::size_t>(width) * 3 + 1, 0xEE);
        // The last byte of the target is a guard that must keep 0xEE. The source must also survive
        // this call, because the same row is converted in place next.
        TiffCompress32to24(width).prepareRow(row.data(), into.data());
        EXPECT_EQ(Bytes(into.begin(), into.end() - 1), expected) << width;
        EXPECT_EQ(into.back(), 0xEE) << width;
        TiffCompress32to24(width).prepareRow(row.data());
        EXPECT_EQ(Bytes(row.begin(), row.begin() + 3 * width), expected) << width;
    }
}

TEST(TiffPrepareRow, RowsConvertIntoAnotherBufferAsInPlace)
{
    // The same 12 bytes serve as five one-byte pixels or as three four-byte pixels. For the first
    // converter 0x14 has a high nibble to be dropped, and five pixels of 4 bits fill 20 bits,
    // hence 3 bytes.
    const Bytes source = {0x01, 0x02, 0x03, 0x14, 10, 20, 30, 40, 50, 60, 70, 80};
    struct Case {
        std::unique_ptr<TiffPrepareRow> preparer;
        std::size_t bytes; ///< what the converted row takes
    };
    Case cases[] = {{std::make_unique<TiffCompress8to4>(5), 3},
                    {std::make_unique<TiffCompress32to24>(3), 9},
                    {std::make_unique<TiffRgbatoBgra>(3), 12}};
    for (const Case& c : cases) {
        Bytes inPlace = source;
        c.preparer->prepareRow(inPlace.data());
        Bytes into(source.size(), 0xEE);
        c.preparer->prepareRow(source.data(), into.data());
        EXPECT_EQ(Bytes(into.begin(), into.begin() + std::ptrdiff_t(c.bytes)),
                  Bytes(inPlace.begin(), inPlace.begin() + std::ptrdiff_t(c.bytes)));
        // Bytes after the converted row must stay untouched. For the last converter the row fills
        // the buffer, so this range is empty and the check holds trivially.
        EXPECT_TRUE(
            std::all_of(into.begin() + std::ptrdiff_t(c.bytes), into.end(), [](unsigned char b) { return b == 0xEE; }));
    }
}

} // namespace
