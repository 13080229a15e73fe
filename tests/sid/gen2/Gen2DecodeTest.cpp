/*
 * Opens generation-2 images held in memory and compares what the reader returns with pixels known
 * beforehand. The first test uses bytes that can be decoded by hand; the second builds files from
 * pseudo-random bins and checks regions, reduced and enlarged sizes and strip heights against
 * crops of an image computed by the model. Both go through open(), which keeps stream and reader
 * together, and readScene(), which copies each band into a vector of ints.
 */
#include "Gen2Model.h"

#include "sid/gen2/Gen2ImageReader.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

using namespace Sid;
using namespace Gen2Testing;

namespace {

/// A 4 x 2 gray image without levels, worked by hand: one sub-band, one block, one record coded with
/// 00 escape (+8 bits), 01 a run of two zeros, 100 the value 7; bin width 1.
const Bytes kFlatFile = {
    0x6D, 0x73, 0x69, 0x64, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, //
    0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x1D, 0xFF, 0xD3, 0xFF, 0xAC, 0x00, //
    0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x39, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, //
    0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0xFF, 0xAA, 0x00, 0x02, 0x01, 0x00, 0x00, //
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x65, 0x02, 0xBB, 0x3F, 0x80, //
    0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x5E, 0xFF, 0xA3, //
    0x19, 0x06, 0x44, 0xC8, 0x8F, 0xFF, 0xD9,
};

// The reader is given a raw pointer to the stream. Members are destroyed in reverse order, so the
// reader goes first and the stream outlives it; keep them declared this way round. Moving an
// Opened leaves both objects at their addresses.
struct Opened {
    std::unique_ptr<IOStreamInf> stream;
    std::unique_ptr<Gen2ImageReader> reader;
};

Opened open(const Bytes& bytes, Status expected = kSuccess, SidMemoryUsage memory = kSidMemoryDefault,
            SidStreamUsage usage = kSidStreamOpenPerUse)
{
    Opened o;
    o.stream = streamOf(bytes);
    o.reader = std::make_unique<Gen2ImageReader>(o.stream.get(), nullptr, memory, usage);
    // A mismatch is recorded but does not stop the test, and the reader is returned even if it
    // failed to initialise.
    EXPECT_EQ(o.reader->initialize(), expected);
    return o;
}

/// Every band of the scene, row-major.
std::vector<std::vector<int>> readScene(Gen2ImageReader& reader, const Scene& scene, unsigned int stripHeight,
                                        Status* status = nullptr)
{
    EXPECT_EQ(reader.setStripHeight(stripHeight), kSuccess);
    SceneBuffer buffer(reader.getPixelProps(), unsigned(scene.getNumCols()), unsigned(scene.getNumRows()), nullptr);
    const Status s = reader.read(scene, buffer);
    // Without a status pointer the read has to succeed; with one the caller judges the result.
    if (status != nullptr)
        *status = s;
    else
        EXPECT_EQ(s, kSuccess);
    std::vector<std::vector<int>> out(reader.getNumBands());
    // The window data is untyped, so the sample type decides whether it is read as 16-bit or 8-bit
    // values.
    const bool wide = reader.getDataType() == kSampleUint16;
    for (unsigned short b = 0; b < reader.getNumBands(); ++b) {
        const void* data = buffer.getWindowBandData(b);
        for (unsigned int i = 0; i < buffer.getWindowNumPixels(); ++i)
            out[b].push_back(wide ? static_cast<const std::uint16_t*>(data)[i]
                                  : static_cast<const std::uint8_t*>(data)[i]);
    }
    return out;
}

// Cuts w x h samples at (x, y) out of planes that are `width` samples wide. The region must lie
// inside them, as nothing is clipped.
std::vector<std::vector<int>> crop(const std::vector<std::vector<int>>& planes, int width, int x, int y, int w, int h)
{
    std::vector<std::vector<int>> out(planes.size());
    for (std::size_t b = 0; b < planes.size(); ++b)
        for (int r = y; r < y + h; ++r)
            for (int c = x; c < x + w; ++c)
                out[b].push_back(planes[b][std::size_t(r * width + c)]);
    return out;
}

// The same arguments give the same bin, so file and model agree without storing anything. The hash
// is unsigned so that its multiplication may wrap.
int pseudo(int k, int band, int x, int y)
{
    unsigned int h = unsigned(k * 7919 + band * 104729 + x * 31 + y * 1009);
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    const int r = int(h % 23);
    if (k == 0)
        return band == 0 ? 60 + int(h % 90) : int(h % 41) - 20; // the low band carries the picture
    // r runs from 0 to 22: 0 to 13 give zero, 14 to 22 give -4 to 4. With r = 18, that makes 15 of
    // 23 remainders zero.
    return r < 14 ? 0 : r - 18;                                 // sparse, small details of both signs
}

} // namespace

TEST(Gen2Decode, ReadsAHandWorkedFileWithoutLevels)
{
    Opened o = open(kFlatFile);
    Gen2ImageReader& reader = *o.reader;
    EXPECT_EQ(reader.getWidth(), 4u);
    EXPECT_EQ(reader.getHeight(), 2u);
    EXPECT_EQ(reader.getColorSpace(), kColorSpaceGrayscale);
    EXPECT_EQ(reader.getDataType(), kSampleUint8);
    EXPECT_EQ(reader.getNumLevels(), 0);
    EXPECT_TRUE(reader.isDithered()); // no metadata, so no record that says otherwise
    EXPECT_EQ(reader.getMinMagnification(), 1.0);
    EXPECT_EQ(reader.getMaxDynamicRange().getSampleValueUint8(0), 255);
    unsigned char major, minor, revision;
    char letter;
    reader.getVersion(major, minor, revision, letter);
    EXPECT_EQ(major, 1);
    EXPECT_EQ(revision, 1);
    // The coded bits read 00 + 01100100 (100), the same again, 01 (two zeros), 00 + 11001000
    // (200), 100 (7), 01 (two zeros) and three padding ones. A strip height of 1 splits the two
    // rows into separate strips.
    const auto pixels = readScene(reader, Scene(0, 0, 4, 2, 1.0), 1);
    EXPECT_EQ(pixels[0], (std::vector<int>{100, 100, 0, 0, 200, 7, 0, 0}));
    // Columns 1 and 2 of the second row, 200 7 0 0, with a strip far taller than the scene.
    EXPECT_EQ(readScene(reader, Scene(1, 1, 2, 1, 1.0), 64)[0], (std::vector<int>{7, 0}));
}

TEST(Gen2Decode, AnyRegionLevelAndStripHeightIsACropOfTheWholeImage)
{
    for (int bands : {1, 3}) {
        Gen2Spec spec;
        spec.bands = bands;
        spec.levels = 3;
        spec.width = 61;
        spec.height = 45;
        spec.binWidth = 0.75f;
        fillBins(spec, pseudo);
        const Bytes file = buildFile(spec);
        // One reader serves every combination below, so anything left over from an earlier scene,
        // level or strip height would show up as a mismatch.
        Opened o = open(file);
        ASSERT_EQ(o.reader->getNumLevels(), 3);
        EXPECT_FALSE(o.reader->isDithered());
        for (int level = -1; level <= 3; ++level) {
            const Size size = bandAt(spec.width, spec.height, level);
            const auto whole = modelSamples(modelPlanes(spec, dither_table, level), 255);
            // A flat plane would equal a crop taken from the wrong place, so the comparison needs
            // several distinct values.
            for (const auto& plane : whole)
                ASSERT_GT(std::set<int>(plane.begin(), plane.end()).size(), 5u) << "a picture worth comparing";
            // Level -1 is magnification 2, level 0 is 1 and level 3 is 0.125.
            const double mag = std::ldexp(1.0, -level);
            // The whole image, an inner part, the bottom right corner and a single pixel. At level
            // 0 the inner part of 61 x 45 is 30 x 22 at (20, 11).
            const int regions[][4] = {{0, 0, size.width, size.height},
                                      {size.width / 3, size.height / 4, size.width / 2, size.height / 2},
                                      {size.width - 3, size.height - 5, 3, 5},
                                      {1, 2, 1, 1}};
            for (const auto& r : regions)
                for (unsigned int strip : {1u, 7u, 64u}) {
                    const auto got = readScene(*o.reader, Scene(r[0], r[1], r[2], r[3], mag), strip);
                    ASSERT_EQ(got, crop(whole, size.width, r[0], r[1], r[2], r[3]))
                        << "bands " << bands << " level " << level << " region " << r[0] << "," << r[1] << " " << r[2]
                        << "x" << r[3] << " strip " << strip;
                }
        }
    }
}
