// The LZW decoder against libtiff's own, on files libtiff writes and on their data damaged.

#include "formats/tiff/TiffLzw.h"
#include "formats/tiff/TiffDifferenceVectors.h"
#include "formats/tiff/TiffStrile.h"

#include "support/Files.h"

#include <gtest/gtest.h>
#include <hwy/targets.h>
#include <tiffio.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Describes one file to write. The planar and predictor fields hold libtiff's own tag values,
// which writeLzw passes on unchanged. For a tiled layout rowsPerStrip sets both tile sides, so
// tiles are square, and the TIFF format wants that edge to be a multiple of 16.
struct Layout {
    const char* name;
    std::uint16_t samples;
    std::uint16_t planar;
    std::uint16_t predictor;
    bool tiled;
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t rowsPerStrip; ///< or the tile edge
};

/// Photograph-like samples: smooth areas, which make long strings and a full table, next to noise, which makes
/// literals, and flat runs, which make strings that name themselves.
std::uint8_t sampleAt(std::uint32_t x, std::uint32_t y, std::uint32_t c, std::mt19937& noise)
{
    // The first ten rows of each fifty depend on the sample index alone, so sample 2 is 80 across
    // the whole band and horizontal differences within it are zero.
    if (y % 50 < 10)
        return static_cast<std::uint8_t>(c * 40);
    if (x < 60)
        return static_cast<std::uint8_t>(noise());
    // The sum may pass 255 and wraps in the cast. Integer division keeps the base equal for three
    // neighbouring pixels, and the masked noise adds 0 to 3.
    return static_cast<std::uint8_t>((x / 3 + y + c * 17) + (noise() & 3));
}

// Writes the layout's file with libtiff and returns its path. The noise generator starts from a
// fixed seed on each call, so the same layout gives the same samples in each run.
std::string writeLzw(const Layout& layout, const std::filesystem::path& dir)
{
    std::string path = (dir / (std::string(layout.name) + ".tif")).string();
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, layout.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, layout.height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, layout.samples);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, layout.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    if (layout.samples == 4) {
        // libtiff expects a count and then a pointer to 16-bit values for this tag, hence the
        // named variable instead of a constant in the call.
        const std::uint16_t alpha = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &alpha);
    }
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, layout.planar);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    // The predictor tag belongs to the LZW codec in libtiff and is known only once the compression
    // is set, so this call has to follow the one above.
    TIFFSetField(tiff, TIFFTAG_PREDICTOR, layout.predictor);
    if (layout.tiled) {
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, layout.rowsPerStrip);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, layout.rowsPerStrip);
    } else {
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, layout.rowsPerStrip);
    }
    std::mt19937 noise(7);
    // Exactly one of these two carries the sample count. Three separate planes give planes = 3 and
    // perPixel = 1; three interleaved samples give planes = 1 and perPixel = 3. In both cases
    // plane + x % perPixel is then the sample's index.
    const std::uint32_t planes = layout.planar == PLANARCONFIG_SEPARATE ? layout.samples : 1;
    const std::uint32_t perPixel = planes == 1 ? layout.samples : 1;
    const std::uint32_t edge = layout.rowsPerStrip;
    for (std::uint32_t plane = 0; plane < planes; ++plane) {
        if (layout.tiled) {
            // Tiles at the right and bottom edges are filled whole, padding included. With a width
            // of 300 and an edge of 64 the fifth column starts at 256, so 44 columns are image and
            // 20 are padding, and the decoders are compared on both.
            Bytes tile(std::size_t(edge) * edge * perPixel);
            for (std::uint32_t ty = 0; ty < layout.height; ty += edge)
                for (std::uint32_t tx = 0; tx < layout.width; tx += edge) {
                    for (std::uint32_t y = 0; y < edge; ++y)
                        for (std::uint32_t x = 0; x < edge * perPixel; ++x)
                            tile[std::size_t(y) * edge * perPixel + x] =
                                sampleAt(tx + x / perPixel, ty + y, plane + x % perPixel, noise);
                    TIFFWriteTile(tiff, tile.data(), tx, ty, 0, std::uint16_t(plane));
                }
        } else {
            // Scanlines go out plane by plane and top to bottom, because an LZW strip is one
            // continuous stream that cannot be entered in the middle.
            Bytes row(std::size_t(layout.width) * perPixel);
            for (std::uint32_t y = 0; y < layout.height; ++y) {
                for (std::uint32_t x = 0; x < row.size(); ++x)
                    row[x] = sampleAt(x / perPixel, y, plane + x % perPixel, noise);
                TIFFWriteScanline(tiff, row.data(), y, std::uint16_t(plane));
            }
        }
    }
    // Closing writes the directory; until then the file cannot be opened for reading.
    TIFFClose(tiff);
    return path;
}

// With separate planes libtiff counts the strips of all planes: 75 rows at 16 a strip are 5 strips
// a plane, 15 for three planes.
std::uint32_t strileCount(TIFF* tiff)
{
    return TIFFIsTiled(tiff) ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
}

// This is the size of a full strip or tile. A last strip can hold less: 301 x 120 gray at 37 rows
// a strip gives 11137 bytes here, but the fourth strip has 9 rows and 2709 bytes.
tmsize_t strileBytes(TIFF* tiff)
{
    return TIFFIsTiled(tiff) ? TIFFTileSize(tiff) : TIFFStripSize(tiff);
}

// Closes the handle also when a failed assertion leaves the test early. A null handle from a
// failed open never reaches it, since unique_ptr does not call its deleter on null.
struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

class TiffLzw : public testing::Test {
protected:
    void SetUp() override
    {
        // Damaged streams would otherwise fill the output with libtiff's messages. Both handlers
        // are process-wide and are not put back; failures still show in the return values.
        TIFFSetWarningHandler(nullptr);
        TIFFSetErrorHandler(nullptr);
    }
    Testing::TempDir dir_;
};

TEST_F(TiffLzw, EveryStripAndTileReadsAsLibtiffDecodesIt)
{
    const Layout layouts[] = {
        {"gray-strips", 1, PLANARCONFIG_CONTIG, PREDICTOR_NONE, false, 301, 120, 37},
        {"rgb-strips-differenced", 3, PLANARCONFIG_CONTIG, PREDICTOR_HORIZONTAL, false, 257, 90, 90},
        {"rgba-strips-differenced", 4, PLANARCONFIG_CONTIG, PREDICTOR_HORIZONTAL, false, 130, 61, 1},
        {"rgb-planes-differenced", 3, PLANARCONFIG_SEPARATE, PREDICTOR_HORIZONTAL, false, 200, 75, 16},
        {"two-samples-differenced", 2, PLANARCONFIG_CONTIG, PREDICTOR_HORIZONTAL, false, 99, 40, 8},
        {"rgb-tiles-differenced", 3, PLANARCONFIG_CONTIG, PREDICTOR_HORIZONTAL, true, 300, 170, 64},
        {"gray-tiles", 1, PLANARCONFIG_CONTIG, PREDICTOR_NONE, true, 100, 100, 32},
        // One strip of 600 KB: the table fills and clears many times.
        {"rgb-one-strip", 3, PLANARCONFIG_CONTIG, PREDICTOR_NONE, false, 500, 400, 400},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        const std::string path = writeLzw(layout, dir_.path());
        // The letter m turns off libtiff's memory mapping of the file. Each side has its own
        // handle, so neither decoder sees the other's position or buffers.
        TiffPtr ours(TIFFOpen(path.c_str(), "rm"));
        TiffPtr theirs(TIFFOpen(path.c_str(), "rm"));
        ASSERT_TRUE(ours && theirs);
        const bool tiled = TIFFIsTiled(ours.get()) != 0;
        const tmsize_t size = strileBytes(ours.get());
        for (std::uint32_t index = 0; index < strileCount(ours.get()); ++index) {
            // The two buffers start with different bytes, so a byte that neither decoder writes
            // still differs and fails the comparison. Only the first theirCount bytes are
            // compared, as a last strip may be short.
            Bytes expected(std::size_t(size), 0xA5);
            Bytes got(std::size_t(size), 0x5A);
            const tmsize_t theirCount = tiled ? TIFFReadEncodedTile(theirs.get(), index, expected.data(), size)
                                              : TIFFReadEncodedStrip(theirs.get(), index, expected.data(), size);
            ASSERT_GT(theirCount, 0);
            ASSERT_EQ(readTiffStrile(ours.get(), tiled, index, got.data(), size), theirCount) << index;
            expected.resize(std::size_t(theirCount));
            got.resize(std::size_t(theirCount));
            ASSERT_EQ(got, expected) << index;
            // What libtiff writes is the plain form, decoded here rather than handed back to libtiff.
            const std::uint64_t count = TIFFGetStrileByteCount(ours.get(), index);
            // The raw call returns the compressed bytes as stored. By now got has been cut to
            // theirCount, so the decoder is asked for exactly the strip's length; its bytes were
            // compared above, and here only its acceptance counts.
            Bytes raw(count);
            ASSERT_EQ(tiled ? TIFFReadRawTile(ours.get(), index, raw.data(), tmsize_t(count))
                            : TIFFReadRawStrip(ours.get(), index, raw.data(), tmsize_t(count)),
                      tmsize_t(count));
            EXPECT_TRUE(decodeTiffLzw(raw.data(), raw.size(), got.data(), got.size())) << index;
        }
    }
}

// The agreement runs one way. Where decodeTiffLzw accepts the data, libtiff must accept it too and
// give the same bytes; where it refuses, nothing is asked of libtiff.
TEST_F(TiffLzw, DamagedDataDecodesOnlyAsLibtiffWouldOrIsLeftToIt)
{
    const Layout layout{"gray-one-strip", 1, PLANARCONFIG_CONTIG, PREDICTOR_NONE, false, 300, 200, 200};
    const std::string path = writeLzw(layout, dir_.path());
    TiffPtr tiff(TIFFOpen(path.c_str(), "rm"));
    ASSERT_TRUE(tiff);
    const std::uint64_t count = TIFFGetStrileByteCount(tiff.get(), 0);
    Bytes raw(count);
    ASSERT_EQ(TIFFReadRawStrip(tiff.get(), 0, raw.data(), tmsize_t(count)), tmsize_t(count));
    const std::size_t size = std::size_t(TIFFStripSize(tiff.get()));
    std::mt19937 random(11);
    int decoded = 0;
    int refused = 0;
    for (int trial = 0; trial < 400; ++trial) {
        Bytes damaged = raw;
        // Bytes changed anywhere, or the data cut short.
        if (trial % 4 == 3) {
            // Leaves anything from no bytes at all to one byte less than the whole.
            damaged.resize(random() % damaged.size());
        } else {
            // One to three single-bit flips. Two may hit the same bit and cancel, which leaves a
            // valid stream.
            for (int flips = 1 + trial % 3; flips > 0; --flips)
                damaged[random() % damaged.size()] ^= static_cast<std::uint8_t>(1u << (random() % 8));
        }
        Bytes ours(size);
        if (!decodeTiffLzw(damaged.data(), damaged.size(), ours.data(), size)) {
            ++refused;
            continue;
        }
        ++decoded;
        Bytes theirs(size);
        // Decodes the damaged bytes in memory as if they were strip 0, under the open file's tags,
        // and returns 1 on success. The file itself stays as written.
        ASSERT_EQ(TIFFReadFromUserBuffer(tiff.get(), 0, damaged.data(), tmsize_t(damaged.size()), theirs.data(),
                                         tmsize_t(size)),
                  1)
            << trial;
        ASSERT_EQ(ours, theirs) << trial;
    }
    // Both roads were taken.
    EXPECT_GT(decoded, 0);
    EXPECT_GT(refused, 0);
}

TEST_F(TiffLzw, StreamsOutsideThePlainFormAreLeftToLibtiff)
{
    Bytes out(16);
    // Codes 256 (clear), 65, 66, 258 and 257 (end), nine bits each: "ABAB".
    const Bytes plain = {0x80, 0x10, 0x48, 0x50, 0x28, 0x08};
    // After the clear, 65 and 66 put "AB" into the table as its first free code, 258, so the
    // fourth code repeats both letters.
    ASSERT_TRUE(decodeTiffLzw(plain.data(), plain.size(), out.data(), 4));
    EXPECT_EQ(std::string(out.begin(), out.begin() + 4), "ABAB");
    // Old-style data, whose codes run least significant bit first.
    const Bytes oldStyle = {0x00, 0x01, 0x08, 0x10};
    // Read from the low bit up, the first nine bits give 256, a clear. Read from the high bit down
    // they give 0, so the stream does not open with a clear.
    EXPECT_FALSE(decodeTiffLzw(oldStyle.data(), oldStyle.size(), out.data(), 4));
    // No clear code first: 65 then 66.
    const Bytes unclear = {0x20, 0x90, 0x80};
    EXPECT_FALSE(decodeTiffLzw(unclear.data(), unclear.size(), out.data(), 2));
    // The end before the output is full.
    EXPECT_FALSE(decodeTiffLzw(plain.data(), plain.size(), out.data(), 5));
    // Code 300, not yet in the table, after a clear and 65.
    const Bytes unknown = {0x80, 0x10, 0x65, 0x80};
    // After a clear and one literal the next free code is 258, and a string that names itself may
    // use it. 300 lies beyond that, so no string exists for it.
    EXPECT_FALSE(decodeTiffLzw(unknown.data(), unknown.size(), out.data(), 3));
}

TEST(TiffDifferences, VectorSumsMatchTheRunningSumAtEveryLengthAndStride)
{
    std::mt19937 random(5);
    // The vector body on every instruction set that this processor runs and the build holds.
    for (std::int64_t target : hwy::SupportedAndGeneratedTargets()) {
        // Forces the dispatch to one instruction set for the whole process until it is set again.
        hwy::SetSupportedTargetsForTest(target);
        SCOPED_TRACE(hwy::TargetName(target));
        for (std::size_t stride = 1; stride <= 4; ++stride)
            for (std::size_t bytes : {0, 1, 3, 15, 16, 17, 30, 31, 32, 45, 46, 48, 64, 100, 765, 1000}) {
                Bytes row(bytes);
                for (auto& b : row)
                    b = static_cast<std::uint8_t>(random());
                Bytes expected = row;
                // The first stride bytes stay as they are, and each later byte adds the already
                // summed byte one stride back, modulo 256. With stride 3, 10 20 30 1 2 3 becomes
                // 10 20 30 11 22 33. A row no longer than the stride does not change.
                for (std::size_t i = stride; i < bytes; ++i)
                    expected[i] = static_cast<std::uint8_t>(expected[i] + expected[i - stride]);
                sumDifferencesVector(row.data(), row.size(), stride);
                EXPECT_EQ(row, expected) << "stride " << stride << ", " << bytes << " bytes";
            }
    }
    // Zero gives the choice of instruction set back to detection; without it later tests in the
    // process would stay on the last target.
    hwy::SetSupportedTargetsForTest(0);
}

} // namespace
