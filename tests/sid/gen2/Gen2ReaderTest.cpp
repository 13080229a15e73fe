/*
 * Builds small files from a spec, reads them through Gen2ImageReader and expects exactly the
 * samples that modelPlanes and modelSamples give for the same spec. spec() supplies the usual
 * image, readAll decodes a whole scene into ints, and flatten brings the model into the same
 * order. The readers work on a raw stream pointer, so the stream is declared first and outlives
 * them, and initialize comes before any other call. Further tests cover opening by path,
 * interrupts, supports and duplicating the index.
 */
#include "Gen2Model.h"

#include "sid/gen2/Gen2ImageReader.h"
#include "sid/support/LevelMath.h"

#include "support/Files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace Sid;
using namespace Gen2Testing;

namespace {

// Both sides are odd, so rounding is exercised: 33 x 27 goes to 17 x 14 and then 9 x 7. A caller
// that changes the size afterwards has to run fillBins again.
Gen2Spec spec(int bands = 1, int levels = 2)
{
    Gen2Spec s;
    s.width = 33;
    s.height = 27;
    s.levels = levels;
    s.bands = bands;
    // The coarsest band gets bins from 40 to 129 and the details run from -3 to 3, so positive,
    // negative and zero bins all occur.
    fillBins(s, [](int k, int band, int x, int y) {
        return k == 0 ? 40 + (x * 5 + y * 11 + band * 3) % 90 : (x * y + k) % 7 - 3;
    });
    return s;
}

// Reads the whole image at `mag` as one scene. A failure in here is recorded without stopping the
// test, and the buffer's contents are still returned for the caller to compare.
std::vector<int> readAll(Gen2ImageReader& reader, double mag = 1.0, Status expected = kSuccess)
{
    unsigned int w = 0, h = 0;
    EXPECT_EQ(reader.getDimsAtMag(mag, w, h), kSuccess);
    SceneBuffer buffer(reader.getPixelProps(), w, h, nullptr);
    EXPECT_EQ(reader.read(Scene(0, 0, w, h, mag), buffer), expected);
    std::vector<int> out;
    // The band data is untyped, so the reader's sample type decides whether it is walked in bytes
    // or in 16-bit steps.
    for (unsigned short b = 0; b < reader.getNumBands(); ++b)
        for (unsigned int i = 0; i < w * h; ++i)
            out.push_back(reader.getDataType() == kSampleUint16
                              ? static_cast<const std::uint16_t*>(buffer.getWindowBandData(b))[i]
                              : static_cast<const std::uint8_t*>(buffer.getWindowBandData(b))[i]);
    return out;
}

// Puts the bands one after another, the order readAll returns.
std::vector<int> flatten(const std::vector<std::vector<int>>& planes)
{
    std::vector<int> out;
    for (const auto& p : planes)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Lets the first `calls` checks pass and refuses from then on: with 3, the fourth check takes the
// counter to -1 and returns 1.
class StopAfter final : public InterruptDelegate {
public:
    explicit StopAfter(int calls) : calls_(calls) {}
    Status checkInterrupt() override { return --calls_ < 0 ? 1 : kSuccess; }

private:
    int calls_;
};

} // namespace

TEST(Gen2Reader, TakesItsPropertiesFromTheHeaderAndMetadata)
{
    Gen2Spec s = spec(1, 5);
    s.width = 97;
    s.height = 70;
    // The bins from spec() fit 33 x 27, so they are made anew for the new size.
    fillBins(s, [](int, int, int, int) { return 1; });
    Bytes file = buildFile(s);
    auto stream = streamOf(file);
    Gen2ImageReader reader(stream.get(), nullptr, kSidMemoryDefault, kSidStreamOpenPerUse);
    ASSERT_EQ(reader.initialize(), kSuccess);
    EXPECT_FALSE(reader.isDithered());
    EXPECT_EQ(reader.getNumLevels(), 5);
    // Five levels allow five halvings, 1 / 2^5.
    EXPECT_EQ(reader.getMinMagnification(), 1.0 / 32);
    EXPECT_EQ(reader.getMaxMagnification(), 1 << 20);
    EXPECT_EQ(reader.getPhysicalFileSize(), std::int64_t(file.size()));
    unsigned int w = 0, h = 0;
    // A magnification of 0.25 is level 2: 97 goes to 49 and 25, and 70 to 35 and 18.
    ASSERT_EQ(reader.getDimsAtMag(0.25, w, h), kSuccess);
    EXPECT_EQ(w, 25u);
    EXPECT_EQ(h, 18u);

    // Two bands have no colour space of their own.
    Gen2Spec two = spec(2, 1);
    auto twoStream = streamOf(buildFile(two));
    Gen2ImageReader twoBands(twoStream.get(), nullptr, kSidMemoryDefault, kSidStreamOpenPerUse);
    EXPECT_EQ(twoBands.initialize(), kSidUnsupportedColorSpace);

    // 16-bit samples from the data-type record, with the full range.
    auto wideStream = streamOf(buildFile(spec(1, 2), true));
    Gen2ImageReader wide(wideStream.get(), nullptr, kSidMemoryDefault, kSidStreamOpenPerUse);
    ASSERT_EQ(wide.initialize(), kSuccess);
    EXPECT_EQ(wide.getDataType(), kSampleUint16);
    EXPECT_EQ(wide.getMaxDynamicRange().getSampleValueUint16(0), 65535);
    // The bins are those of the 8-bit file; the metadata record alone changes the sample type, and
    // with it the limit given to the model.
    EXPECT_EQ(readAll(wide), flatten(modelSamples(modelPlanes(spec(1, 2), dither_table, 0), 65535)));

    // A metadata offset that points at something else opens without metadata, hence dithered.
    const std::size_t at = 27 + 12 * 2 + 2;
    file = buildFile(spec(1, 2));
    const std::uint32_t offset = std::uint32_t(file[at]) << 24 | std::uint32_t(file[at + 1]) << 16 |
                                 std::uint32_t(file[at + 2]) << 8 | file[at + 3];
    // Turns the block's marker from 0xFFD1 into 0xFFD2, so the no-dither record behind it goes
    // unread.
    file[offset + 1] = 0xD2;
    auto otherStream = streamOf(file);
    Gen2ImageReader other(otherStream.get(), nullptr, kSidMemoryDefault, kSidStreamOpenPerUse);
    ASSERT_EQ(other.initialize(), kSuccess);
    EXPECT_TRUE(other.isDithered());
}

TEST(Gen2Reader, DitheredBandsLoseTheirDither)
{
    Gen2Spec s = spec(3, 2);
    s.dithered = true;
    // Offsets this close to 128 make the table wrap within the image: column 3, row 1 of a
    // sub-band already reads table entry 0.
    s.ditherX = 125;
    s.ditherY = 127;
    auto stream = streamOf(buildFile(s));
    Gen2ImageReader reader(stream.get(), nullptr, kSidMemoryDefault, kSidStreamOpenPerUse);
    ASSERT_EQ(reader.initialize(), kSuccess);
    ASSERT_TRUE(reader.isDithered());
    const auto withDither = modelPlanes(s, dither_table, 0);
    // The file is already built, so this changes the model alone.
    s.dithered = false;
    const auto without = modelPlanes(s, dither_table, 0);
    // Guards the test itself: unless the dither alters band 0 and leaves band 1 alone, the
    // comparison below would say nothing about it.
    EXPECT_NE(withDither[0], without[0]);
    EXPECT_EQ(withDither[1], without[1]);
    EXPECT_EQ(readAll(reader), flatten(modelSamples(withDither, 255)));
}

TEST(Gen2Reader, EveryMemoryAndStreamUsageDecodesTheSame)
{
    const Gen2Spec s = spec(3, 3);
    const Bytes file = buildFile(s);
    const auto expected = flatten(modelSamples(modelPlanes(s, dither_table, 1), 255));
    for (SidMemoryUsage memory : {kSidMemoryDefault, kSidMemoryCacheAll})
        for (SidStreamUsage usage : {kSidStreamKeepOpen, kSidStreamOpenPerUse}) {
            // A new stream and reader for each pair, so no stream position or cached block carries
            // over from the one before.
            auto stream = streamOf(file);
            Gen2ImageReader reader(stream.get(), nullptr, memory, usage);
            ASSERT_EQ(reader.initialize(), kSuccess);
            // The image is 17 x 14 at level 1, so strips of 3 rows make five, the last with 2
            // rows, and one block serves several strips.
            reader.setStripHeight(3);
            EXPECT_EQ(readAll(reader, 0.5), expected);
            EXPECT_EQ(readAll(reader, 0.5), expected); // again, from cached blocks where kept
        }
}

TEST(Gen2Reader, ReadsAFileByItsPath)
{
    const Gen2Spec s = spec(1, 2);
    const Bytes file = buildFile(s);
    // Declared before the reader, so the directory object outlives it.
    const Testing::TempDir dir;
    const std::string path = dir.file("gen2.sid");
    Testing::writeBytes(path, file);
    Gen2ImageReader reader(FileSpec(path.c_str()), false, kSidMemoryDefault, kSidStreamOpenPerUse);
    ASSERT_EQ(reader.initialize(), kSuccess);
    EXPECT_STREQ(reader.getName(), path.c_str());
    EXPECT_EQ(readAll(reader), flatten(modelSamples(modelPlanes(s, dither_table, 0), 255)));

    // The constructor accepts a path that doesn't exist; the error comes from initialize.
    Gen2ImageReader missing(FileSpec("/nonexistent/none.sid"), false, kSidMemoryDefault, kSidStreamOpenPerUse);
    EXPECT_EQ(missing.initialize(), kSidCannotOpenFile);
}

TEST(Gen2Reader, StopsWhenAskedAndRefusesScenesOutsideTheImage)
{
    auto stream = streamOf(buildFile(spec(1, 2)));
    Gen2ImageReader reader(stream.get(), nullptr, kSidMemoryDefault, kSidStreamOpenPerUse);
    ASSERT_EQ(reader.initialize(), kSuccess);
    // The read has to make more than three checks for this to stop it.
    StopAfter stop(3);
    reader.setInterruptDelegate(&stop);
    SceneBuffer buffer(reader.getPixelProps(), 33, 27, nullptr);
    EXPECT_NE(reader.read(Scene(0, 0, 33, 27, 1.0), buffer), kSuccess);
    // `stop` is destroyed before the reader, which was declared earlier, so its pointer is
    // withdrawn once it has done its work.
    reader.setInterruptDelegate(nullptr);
    Gen2Rect real;
    int level = 0;
    // One column too many: 34 against 33.
    EXPECT_EQ(reader.getSupport(Scene(0, 0, 34, 27, 1.0), real, level), kGen2OutsideSupport);
    // Origin and size count pixels at the scene's own magnification: 4 columns from 2 end at 5,
    // and 5 rows from 3 end at 7. Nothing is scaled to full size.
    EXPECT_EQ(reader.getSupport(Scene(2, 3, 4, 5, 0.5), real, level), kSuccess);
    EXPECT_EQ(real, Gen2Rect(2, 3, 5, 7));
    EXPECT_EQ(level, 1);
}

TEST(Gen2Reader, AVirtualSupportMovesFullResolution)
{
    Gen2Spec s = spec(1, 3);
    s.width = 61;
    s.height = 45;
    fillBins(s,
             [](int k, int, int x, int y) { return k == 0 ? 30 + (x * 13 + y * 7) % 150 : (x + 2 * y + k) % 9 - 4; });
    // The file's level 1 is the image, less a border of 2 at the top left.
    s.virtualSupport[0] = 2;
    // At level 1 the file is 31 x 23, with last column 30 and last row 22, so this support covers
    // 29 x 21.
    s.virtualSupport[1] = 2;
    s.virtualSupport[2] = 30;
    s.virtualSupport[3] = 22;
    s.virtualScale = 1;
    auto stream = streamOf(buildFile(s));
    Gen2ImageReader reader(stream.get(), nullptr, kSidMemoryDefault, kSidStreamOpenPerUse);
    ASSERT_EQ(reader.initialize(), kSuccess);
    // One of the file's three levels now counts as full size, which leaves two below it.
    EXPECT_EQ(reader.getNumLevels(), 2);
    EXPECT_EQ(reader.getMinMagnification(), 0.25);
    EXPECT_EQ(reader.getWidth(), 29u);
    EXPECT_EQ(reader.getHeight(), 21u);
    // Level 0 of the reader is level 1 of the file, and -1 is the file's own full size, where it
    // still has details to decode.
    for (int level : {0, -1}) {
        const Size file = bandAt(s.width, s.height, level + 1);
        const auto whole = modelSamples(modelPlanes(s, dither_table, level + 1), 255)[0];
        const int scale = level < 0 ? 2 : 1;
        unsigned int w = 0, h = 0;
        ASSERT_EQ(reader.getDimsAtMag(std::ldexp(1.0, -level), w, h), kSuccess);
        // Doubled, the support would pass the file's last column and row, which ends it there.
        EXPECT_EQ(w, level < 0 ? 57u : 29u);
        EXPECT_EQ(h, level < 0 ? 41u : 21u);
        SceneBuffer buffer(reader.getPixelProps(), w, h, nullptr);
        ASSERT_EQ(reader.read(Scene(0, 0, w, h, std::ldexp(1.0, -level)), buffer), kSuccess);
        const auto* got = static_cast<const std::uint8_t*>(buffer.getWindowBandData(0));
        for (unsigned int r = 0; r < h; ++r)
            for (unsigned int c = 0; c < w; ++c)
                ASSERT_EQ(
                    got[r * w + c],
                    whole[std::size_t((r + 2u * unsigned(scale)) * unsigned(file.width) + c + 2u * unsigned(scale))])
                    << level << " " << r << " " << c;
    }
}

TEST(Gen2Reader, AbsentBandsAndSubbandsDecodeAsZeros)
{
    // First a band stored nowhere, then sub-band 5, which is the y-high one of the finest level,
    // then band 0 and the coarsest sub-band together.
    for (const auto& [band, subband] : {std::pair{1, -1}, std::pair{-1, 5}, std::pair{0, 0}}) {
        Gen2Spec s = spec(3, 2);
        s.absentBand = band;
        s.absentSubband = subband;
        auto stream = streamOf(buildFile(s));
        Gen2ImageReader reader(stream.get(), nullptr, kSidMemoryDefault, kSidStreamOpenPerUse);
        ASSERT_EQ(reader.initialize(), kSuccess);
        reader.setStripHeight(8);
        EXPECT_EQ(readAll(reader), flatten(modelSamples(modelPlanes(s, dither_table, 0), 255))) << band << subband;
    }
}

TEST(Gen2Reader, ADuplicatedDatabaseReadsTheSameIndex)
{
    auto stream = streamOf(buildFile(spec(1, 2)));
    Gen2FileDBInfo db(stream.get(), false, false, false);
    ASSERT_EQ(db.init(), kSuccess);
    // The copy belongs to the caller, hence the unique_ptr.
    const std::unique_ptr<Gen2DBInfo> copy(db.clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getWidth(), 33u);
    // 1 + 3 * 2 for two levels.
    EXPECT_EQ(copy->getNumSubbands(), 7u);
    for (unsigned int k = 0; k < 7; ++k)
        EXPECT_EQ(copy->getSubbandInfo(k)->getNumBlocks(), db.getSubbandInfo(k)->getNumBlocks());
}
