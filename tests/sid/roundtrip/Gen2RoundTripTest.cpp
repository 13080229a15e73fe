/*
 * Encodes small synthetic pictures into generation-2 files in memory, reads them back through
 * Gen2ImageReader and compares the pixels with the source or with a model from the encoder support
 * code. A test fills Gen2Options, hands the bytes from encodeGen2 to open, then calls readWindow
 * with a window and a level: 0 is full size, positive levels are reduced, negative ones magnified.
 * Encoder and model must get matching options, or the model describes a different file.
 * Comparisons are exact where the coding should lose nothing and otherwise allow a stated
 * difference. The last test also pins the file's bytes.
 */
#include "Decoded.h"

#include "sid/gen2/Gen2ImageReader.h"
#include "support/sid/Gen2Encoder.h"

#include <gtest/gtest.h>

#include <tuple>

using namespace RoundTrip;
using namespace SidEncoding;

namespace {

// Owns what an open reader depends on. The reader holds a raw pointer to the stream, and members
// are destroyed in reverse order, so the reader has to stay declared after the stream, and the
// stream after the bytes it is made from.
struct Opened {
    Bytes bytes;
    std::unique_ptr<Sid::IOStreamInf> stream;
    std::unique_ptr<Sid::Gen2ImageReader> reader;
};

// A failed initialize is recorded with EXPECT because ASSERT needs a function that returns void.
// The caller therefore gets an object back even then, with the test already marked as failed.
std::unique_ptr<Opened> open(Bytes bytes, Sid::SidMemoryUsage memory = Sid::kSidMemoryDefault)
{
    auto o = std::make_unique<Opened>();
    o->bytes = std::move(bytes);
    // Made from the member, since the parameter has been moved from by now. The struct lives on
    // the heap, so the member keeps its address when the pointer is returned.
    o->stream = streamOver(o->bytes);
    o->reader = std::make_unique<Sid::Gen2ImageReader>(o->stream.get(), nullptr, memory, Sid::kSidStreamOpenPerUse);
    EXPECT_EQ(o->reader->initialize(), Sid::kSuccess);
    return o;
}

Window whole(const Raster& r)
{
    return {0, 0, r.width, r.height};
}

struct Case {
    int width, height, bands, levels;
};

} // namespace

TEST(Gen2RoundTrip, EightBitGrayComesBackExactlyThroughEveryWindowAndStripHeight)
{
    // Each picture has at least one odd side, which splits into halves of unequal length when a
    // level is taken. The 23 x 70 picture has no levels, so it tests the coding without a
    // transform.
    for (Case c : {Case{37, 29, 1, 2}, Case{50, 41, 1, 3}, Case{23, 70, 1, 0}, Case{64, 33, 1, 4}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " levels " << c.levels);
        const Raster source = testPicture(c.width, c.height, c.bands);
        Gen2Options options;
        options.levels = c.levels;
        auto file = open(encodeGen2(source, options));
        EXPECT_FALSE(file->reader->isDithered());
        EXPECT_EQ(readWindow(*file->reader, whole(source), 0), source);
        // A strip of 64 rows holds three of these pictures whole, while the one with 70 rows needs
        // more than one strip. The height stays set on the reader until the next pass changes it.
        for (unsigned strip : {1u, 7u, 64u}) {
            ASSERT_EQ(file->reader->setStripHeight(strip), Sid::kSuccess);
            // An inner window, the last pixel alone, the lower half and the whole picture.
            // Subtracting for the lower half keeps an odd row: 29 rows give a start at 14 and 15
            // rows.
            for (Window w : {Window{5, 3, 13, 11}, Window{c.width - 1, c.height - 1, 1, 1},
                             Window{0, c.height / 2, c.width, c.height - c.height / 2}, whole(source)})
                EXPECT_EQ(readWindow(*file->reader, w, 0), source.crop(w.x, w.y, w.width, w.height))
                    << "strip " << strip << " window " << w.x << "," << w.y;
        }
    }
}

TEST(Gen2RoundTrip, ReducedLevelsMatchTheWholeImageSynthesis)
{
    const Raster source = testPicture(45, 38, 1);
    Gen2Options options;
    options.levels = 3;
    auto file = open(encodeGen2(source, options));
    for (int level = 1; level <= 3; ++level) {
        SCOPED_TRACE(level);
        const Raster model = gen2Model(source, options, level);
        const Raster full = readWindow(*file->reader, whole(model), level);
        // The model is matched within 1, but reads of one file have to agree with each other
        // exactly. The windows below are therefore compared with this read and not with the model,
        // so that a strip-dependent error of 1 cannot hide in the tolerance.
        EXPECT_LE(maxDifference(full, model), 1);
        for (unsigned strip : {1u, 3u, 64u}) {
            ASSERT_EQ(file->reader->setStripHeight(strip), Sid::kSuccess);
            // Leaves out one column on either side and runs from a third of the height to the
            // bottom row, so both inner and outer edges are met.
            const Window w{1, model.height / 3, model.width - 2, model.height - model.height / 3};
            EXPECT_EQ(readWindow(*file->reader, w, level), full.crop(w.x, w.y, w.width, w.height)) << strip;
        }
    }
}

TEST(Gen2RoundTrip, MagnifiedReadsMatchTheSynthesisWithoutDetail)
{
    const Raster source = testPicture(23, 19, 1);
    Gen2Options options;
    options.levels = 2;
    auto file = open(encodeGen2(source, options));
    for (int level : {-1, -2}) {
        const Raster model = gen2Model(source, options, level);
        // The level is negative, so its sign is turned before shifting: level -1 gives 46 columns
        // and level -2 gives 92.
        ASSERT_EQ(model.width, 23 << -level);
        EXPECT_LE(maxDifference(readWindow(*file->reader, whole(model), level), model), 1) << level;
        // Starts at odd coordinates, which fall between the positions that a doubling takes from
        // the stored pixels.
        const Window w{5, 9, 17, 20};
        EXPECT_LE(maxDifference(readWindow(*file->reader, w, level), model.crop(w.x, w.y, w.width, w.height)), 1);
    }
}

TEST(Gen2RoundTrip, ColourComesBackWithinOne)
{
    // Three bands go through a colour transform as well as the wavelet, so a difference of 1 is
    // accepted even at full size, where the gray test asks for equality.
    const Raster source = testPicture(41, 27, 3);
    Gen2Options options;
    options.levels = 2;
    options.blockSize = 8;
    auto file = open(encodeGen2(source, options), Sid::kSidMemoryCacheAll);
    EXPECT_LE(maxDifference(readWindow(*file->reader, whole(source), 0), source), 1);
    const Raster model = gen2Model(source, options, 1);
    EXPECT_LE(maxDifference(readWindow(*file->reader, whole(model), 1), model), 1);
    ASSERT_EQ(file->reader->setStripHeight(5), Sid::kSuccess);
    // 17 rows are not a multiple of the strip height 5, so this read cannot be made of full strips
    // alone.
    const Window w{7, 4, 20, 17};
    EXPECT_LE(maxDifference(readWindow(*file->reader, w, 0), source.crop(w.x, w.y, w.width, w.height)), 1);
}

TEST(Gen2RoundTrip, SixteenBitSamplesFollowTheirDataType)
{
    const Raster source = testPicture(30, 26, 1, 16);
    Gen2Options options;
    options.levels = 1;
    // Wide bins make the coding lossy, which is why the read is held to two bounds: within 1 of
    // the model, which quantizes in the same way, and within 16, or two bins, of the source.
    options.binWidth = 8.0f;
    auto file = open(encodeGen2(source, options));
    ASSERT_EQ(file->reader->getDataType(), Sid::kSampleUint16);
    const Raster full = readWindow(*file->reader, whole(source), 0);
    EXPECT_LE(maxDifference(full, gen2Model(source, options, 0)), 1);
    EXPECT_LE(maxDifference(full, source), 16); // a few bins of width 8
}

TEST(Gen2RoundTrip, AVirtualSupportIsTheWindowThatIsRead)
{
    const Raster source = testPicture(40, 31, 1);
    for (bool metadata : {true, false}) {
        SCOPED_TRACE(metadata);
        Gen2Options options;
        options.virtualSupport = true;
        options.metadata = metadata; // without it the support section comes first, and the file is dithered
        // Left, top, right and bottom, with both ends included: 33 - 3 + 1 = 31 columns and 27 - 2
        // + 1 = 26 rows, the size that getDimsAtMag must report below.
        const int support[4] = {3, 2, 33, 27};
        std::copy(std::begin(support), std::end(support), options.support);
        auto file = open(encodeGen2(source, options));
        unsigned char major, minor, revision;
        char letter;
        file->reader->getVersion(major, minor, revision, letter);
        // Widening to int makes a failure print numbers instead of characters. The outer
        // parentheses keep the commas of the template arguments from splitting the macro's
        // arguments.
        EXPECT_EQ((std::array<int, 3>{major, minor, revision}), (std::array<int, 3>{1, 1, 0}));
        unsigned w = 0, h = 0;
        ASSERT_EQ(file->reader->getDimsAtMag(1.0, w, h), Sid::kSuccess);
        ASSERT_EQ(w, 31u);
        ASSERT_EQ(h, 26u);
        // Window coordinates count from the corner of the support, so (0, 0) here is (3, 2) in the
        // source. Only the file with metadata is free of dither and has to match exactly.
        EXPECT_LE(maxDifference(readWindow(*file->reader, {0, 0, 31, 26}, 0), source.crop(3, 2, 31, 26)),
                  metadata ? 0 : 1);
    }
}

TEST(Gen2RoundTrip, AVirtualSupportOfScaleOnePresentsTheStoredLevelOne)
{
    const Raster source = testPicture(44, 36, 1);
    Gen2Options options;
    options.levels = 3;
    options.virtualSupport = true;
    const int support[4] = {2, 1, 19, 16}; // in the pixels of level 1, which is 22 x 18
    std::copy(std::begin(support), std::end(support), options.support);
    options.supportScale = 1;
    auto file = open(encodeGen2(source, options));
    // The support lies on level 1, so that level is presented as full size and one of the three
    // stored levels is no longer available as a reduction.
    EXPECT_EQ(file->reader->getNumLevels(), 2);
    unsigned w = 0, h = 0;
    ASSERT_EQ(file->reader->getDimsAtMag(1.0, w, h), Sid::kSuccess);
    ASSERT_EQ(w, 18u);
    ASSERT_EQ(h, 16u);
    // With the support switched off the model yields the whole of level 1, which is then cropped
    // by hand to the 18 x 16 pixels starting at (2, 1).
    Gen2Options plain = options;
    plain.virtualSupport = false;
    const Raster level1 = gen2Model(source, plain, 1);
    EXPECT_LE(maxDifference(readWindow(*file->reader, {0, 0, 18, 16}, 0), level1.crop(2, 1, 18, 16)), 1);
}

TEST(Gen2RoundTrip, FilesWithoutTheNoDitherRecordAreDithered)
{
    const Raster source = testPicture(33, 20, 1);
    // Metadata alone does not turn dithering off: both files lack the record, and both must be
    // reported as dithered.
    for (bool metadata : {false, true}) {
        Gen2Options options;
        options.noDither = false;
        options.metadata = metadata;
        auto file = open(encodeGen2(source, options));
        EXPECT_TRUE(file->reader->isDithered());
        // The dither moves band-0 coefficients by at most a quarter of a small step.
        EXPECT_LE(maxDifference(readWindow(*file->reader, whole(source), 0), source), 1);
    }
}

TEST(Gen2RoundTrip, LongZeroRunsAndLargeBinsUseEveryEscape)
{
    // A flat picture leaves whole records of zero detail (runs of 150 and of 4096 coefficients), and
    // hard edges give bins beyond 8 bits of either sign.
    Raster flat(64, 64, 1);
    for (std::uint32_t& v : flat.samples)
        v = 128;
    Raster edges(64, 64, 1);
    // Tiles 3 wide and 5 high alternate between the extremes: (0, 0) is 0, (3, 0) is 255 and (3,
    // 5) is 0 again.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            edges.at(0, x, y) = ((x / 3 + y / 5) % 2) ? 255 : 0;
    // The record sizes give the run lengths named above: 64 x 64 is 4096 coefficients and 15 x 10
    // is 150.
    for (const Raster* source : {&flat, &edges})
        for (auto [block, rw, rh] : {std::tuple{64, 64, 64}, std::tuple{32, 15, 10}}) {
            Gen2Options options;
            options.levels = 2;
            options.blockSize = block;
            options.recordWidth = rw;
            options.recordHeight = rh;
            auto file = open(encodeGen2(*source, options));
            EXPECT_EQ(readWindow(*file->reader, whole(*source), 0), *source) << block;
        }
}

TEST(Gen2RoundTrip, AZeroLevelFileByHand)
{
    // One pixel of 100, bin width 1: bin 100 is the escape 101 with the magnitude in 8 bits, after the
    // one-bit code 0 of the table's only symbol.
    const Bytes bytes = {'m', 's', 'i', 'd', 1, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, //
                         0, 0, 0, 35,                          // the sub-band header
                         0xFF, 0xD0, 0, 0, 0, 102, 0xFF, 0xD3, // the metadata offset, the end of the header
                         0xFF, 0xAC, 0, 0, 0, 0, 0, 1,         // one block
                         0, 0, 0, 63, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,     // its band and rectangle
                         0xFF, 0xAA, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 101, // one code of one bit
                         0x3F, 0x80, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 98,           // bin width 1, 1 x
                                                                                          // 1 records
                         0xFF, 0xA3, 0x32, 0x00,                                          // 0, then 01100100
                         0xFF, 0xD1, 0, 1, 0, 0, 0, 0, 0, 0, 'I', 'M', 'A', 'G', 'E', ':', ':', 'N', 'O', '_', 'D', 'I',
                         'T', 'H', 'E', 'R', 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0};
    Raster pixel(1, 1, 1);
    pixel.at(0, 0, 0) = 100;
    Gen2Options options;
    options.levels = 0;
    options.binWidth = 1.0f;
    options.recordWidth = options.recordHeight = 1;
    // Checking the encoder against fixed bytes and then reading those same bytes keeps encoder and
    // reader from passing through a mistake they share.
    EXPECT_EQ(encodeGen2(pixel, options), bytes);
    auto file = open(bytes);
    EXPECT_FALSE(file->reader->isDithered());
    EXPECT_EQ(readWindow(*file->reader, {0, 0, 1, 1}, 0), pixel);
}
