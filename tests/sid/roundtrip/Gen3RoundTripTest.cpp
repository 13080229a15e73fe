/*
 * Checks the generation-3 decoder against files made by the encoder support code, and the
 * encoder's own building blocks against values worked out by hand. The first tests cover the
 * entropy coder, the lifting and colour steps, the length codes and one complete small file. The
 * later ones encode a picture, open it with openGen3 and compare reads with the source or with a
 * model given the same options. A test has to assert the status from openGen3 before reading,
 * since a failed open can leave the decoder tool null. Apart from planes dropped on purpose,
 * full-size reads must return the source exactly.
 */
#include "Gen3Tool.h"

#include "support/sid/Gen3Encoder.h"
#include "support/sid/MqEncoder.h"

#include <gtest/gtest.h>

using namespace RoundTrip;
using namespace SidEncoding;

namespace {

// One way to store an image together with one way to read it: the first four fields shape the
// file, while memory only selects how the plane store is held during decoding.
struct Layout {
    Gen3Layout layout;
    int order;
    bool longCodes;
    bool optimizable;
    Sid::Gen3MemoryModel memory;
};

// Each layout appears with orders 1 and 5 and with short and long codes, but the table is a
// selection and not the full product. The partial memory model is paired only with the data-first
// layout at order 1.
const Layout kLayouts[] = {
    {Gen3Layout::kInterleaved, 5, false, false, Sid::kGen3MemoryFull},
    {Gen3Layout::kInterleaved, 1, true, true, Sid::kGen3MemoryFull},
    {Gen3Layout::kDataFirst, 5, false, true, Sid::kGen3MemoryFull},
    {Gen3Layout::kDataFirst, 1, true, false, Sid::kGen3MemoryPartial},
    {Gen3Layout::kDataFirst, 1, false, false, Sid::kGen3MemoryPartial},
    {Gen3Layout::kRasterBlock, 5, true, false, Sid::kGen3MemoryFull},
    {Gen3Layout::kRasterBlock, 1, false, true, Sid::kGen3MemoryFull},
};

// Labels a failing combination. The fourth row, for instance, ends in "order 1 long partial
// table".
std::string describe(const Layout& l)
{
    return "style " + std::to_string(int(l.layout)) + " order " + std::to_string(l.order) +
           (l.longCodes ? " long" : " short") + (l.optimizable ? " optimizable" : "") +
           (l.memory == Sid::kGen3MemoryPartial ? " partial table" : "");
}

// The memory model is not copied, because it belongs to reading: the caller passes it to openGen3.
// The block size keeps its default until the caller sets it.
Gen3Options optionsFor(const Layout& l, int levels)
{
    Gen3Options o;
    o.levels = levels;
    o.layout = l.layout;
    o.order = l.order;
    o.longCodes = l.longCodes;
    o.optimizable = l.optimizable;
    return o;
}

// Dereferences the tool, so the file must have opened with success.
Raster readAt(Gen3Opened& file, Window w, int level)
{
    return readWindow(*file.tool, w, level);
}

Window whole(const Raster& r)
{
    return {0, 0, r.width, r.height};
}

} // namespace

TEST(Gen3RoundTrip, TheMqEncoderGivesTheStandardTestSequence)
{
    const Bytes decisions = {0x00, 0x02, 0x00, 0x51, 0x00, 0x00, 0x00, 0xC0, 0x03, 0x52, 0x87,
                             0x2A, 0xAA, 0xAA, 0xAA, 0xAA, 0x82, 0xC0, 0x20, 0x00, 0xFC, 0xD7,
                             0x9E, 0xF6, 0xBF, 0x7F, 0xED, 0x90, 0x4F, 0x46, 0xA3, 0xBF};
    const Bytes coded = {0x84, 0xC7, 0x3B, 0xFC, 0xE1, 0xA1, 0x43, 0x04, 0x02, 0x20, 0x00, 0x00, 0x41, 0x0D,
                         0xBB, 0x86, 0xF4, 0x31, 0x7F, 0xFF, 0x88, 0xFF, 0x37, 0x47, 0x1A, 0xDB, 0x6A, 0xDF};
    // A fixed sequence tests the encoder without the decoder, so a mistake that the two share
    // would still show. The context has to be set before the first decision is coded.
    MqEncoder mq;
    mq.setContext(0, 0, 0);
    mq.begin();
    // Decisions go in from the highest bit down: 0x51 is coded as 0 1 0 1 0 0 0 1. The 32 bytes
    // make 256 decisions, all in context 0.
    for (std::uint8_t byte : decisions)
        for (int bit = 7; bit >= 0; --bit)
            mq.encode(0, (byte >> bit) & 1);
    // The test sequence ends with the marker FF AC, which this flush leaves out: a final FF is dropped.
    EXPECT_EQ(mq.flush(), coded);
}

TEST(Gen3RoundTrip, HandWorkedLiftingAndColour)
{
    // Ties in both steps: 3/2 and 7/2 go to the even 2 and 4; 6/4 goes to 2 and 10/4 to the even 2.
    std::vector<long long> line{1, 5, 2, 9, 5};
    // The odd places are lifted first, from their even neighbours: 5 - 2 = 3 and 9 - 4 = 5. The
    // even places then use those results: 1 + 2 = 3, 2 + 8/4 = 4 and 5 + 2 = 7, where an end
    // counts its only neighbour twice. Low and detail values stay interleaved.
    forward53(line);
    EXPECT_EQ(line, (std::vector<long long>{3, 3, 4, 5, 7}));
    // Has to undo the two steps in the opposite order with the same rounding of ties, or the line
    // would not come back exactly.
    inverse53(line);
    EXPECT_EQ(line, (std::vector<long long>{1, 5, 2, 9, 5}));
    // (200, 100, 50): a = 100, b = -50, u = 169, w = 149, t = -44; Y = 125, then 149 and 179 - 169.
    long long r = 200, g = 100, b = 50;
    forwardYiq(r, g, b);
    EXPECT_EQ((std::vector<long long>{r, g, b}), (std::vector<long long>{125, 149, 10}));

    // The line as five equal rows of an image (the columns then carry no detail) decodes back, and so
    // does one coloured pixel in a two-by-two image without levels.
    EXPECT_EQ(gen3MaxLevels(5, 5), 1);
    // The four results fit halving the smaller side, rounded up, for as long as it is above 4: 9
    // goes to 5 and 3 in two steps, 1024 reaches 4 in eight, and a side of 4 allows none however
    // long the other is.
    EXPECT_EQ(gen3MaxLevels(4, 1000), 0);
    EXPECT_EQ(gen3MaxLevels(9, 9), 2);
    EXPECT_EQ(gen3MaxLevels(1024, 1024), 8);
    Raster rows(5, 5, 1);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            rows.at(0, x, y) = static_cast<std::uint32_t>(std::vector<int>{1, 5, 2, 9, 5}[x]);
    Gen3Options one;
    one.levels = 1;
    auto lines = openGen3(encodeGen3(rows, one));
    ASSERT_EQ(lines->status, Sid::kSuccess);
    EXPECT_EQ(readAt(*lines, whole(rows), 0), rows);
    Raster colour(2, 2, 3);
    // Samples are stored band after band, four to a band here. Only pixel 0 has the colour worked
    // out above; the others are gray 7.
    for (int i = 0; i < 4; ++i) {
        colour.samples[i] = i == 0 ? 200 : 7;
        colour.samples[4 + i] = i == 0 ? 100 : 7;
        colour.samples[8 + i] = i == 0 ? 50 : 7;
    }
    Gen3Options flat;
    // Without levels no lifting takes place, so this file tests the colour transform and its
    // inverse on their own.
    flat.levels = 0;
    auto pixel = openGen3(encodeGen3(colour, flat));
    ASSERT_EQ(pixel->status, Sid::kSuccess);
    EXPECT_EQ(readAt(*pixel, whole(colour), 0), colour);
}

TEST(Gen3RoundTrip, TheWorkedBytesOfTheFormat)
{
    // A planeset packet of image 3, version 0.1, 1000 bytes long.
    Gen3Packet planeset;
    planeset.type = 4;
    planeset.imageNumber = 3;
    planeset.minor = 1;
    // The content matters only for its length, which must appear as 0x03E8 at the end of the
    // packet header.
    planeset.content.assign(1000, 0);
    const Bytes container = gen3Container({planeset});
    // The first packet starts after the 8 bytes that open the file, and its header takes the next
    // 16.
    EXPECT_EQ(Bytes(container.begin() + 8, container.begin() + 24),
              (Bytes{0x44, 0x07, 0, 0, 0, 3, 0, 1, 0, 0, 0, 0, 0, 0, 0x03, 0xE8}));
    // Length codes in both forms.
    EXPECT_EQ(gen3LengthCode(true, false, 5, false), Bytes{0x85});
    EXPECT_EQ(gen3LengthCode(true, true, 0, false), Bytes{0xC0});
    EXPECT_EQ(gen3LengthCode(false, false, 3, false), Bytes{0x03});
    // 161 is 1 + 5 * 32: the first byte carries the low five bits next to the mark 0x20, which
    // says that another byte follows, and the second byte carries the 5.
    EXPECT_EQ(gen3LengthCode(true, false, 161, false), (Bytes{0xA1, 0x05}));
    // The first three bytes carry 5 + 7 + 7 = 19 zero bits and their continuation marks. The
    // fourth has no mark, so it can use its full eight bits for 255.
    EXPECT_EQ(gen3LengthCode(false, false, 255ULL << 19, false), (Bytes{0x20, 0x80, 0x80, 0xFF}));
    EXPECT_EQ(gen3LengthCode(true, false, 31 + 127 * 32, true), (Bytes{0xBF, 0x7F}));
    // The coefficients a window needs one level down.
    EXPECT_EQ(gen3RelevantCoefs(1, false, 100, 10, 21), (std::pair{5, 11}));
    EXPECT_EQ(gen3RelevantCoefs(1, true, 100, 10, 21), (std::pair{4, 11}));
}

TEST(Gen3RoundTrip, AZeroLevelFileOfOneRawSubblockByHand)
{
    // Coefficients 3, -1, 0, 2 of signed 8-bit samples, stored raw. Plane 30 (bit 1): 3 becomes
    // significant, positive against the prediction 0; -1 and 0 stay out; 2 becomes significant: bits
    // 1 0 0 0 1 0. Plane 31 (bit 0): 3 refines with 1; -1 becomes significant with its left and lower
    // neighbours positive (prediction 0), so its sign bit is 1; 0 stays out; 2 refines with 0: 1 1 1 0 0.
    const Bytes file = {
        'm',  's',  'i',  'd',  3,    0, 26, 't',  0x01, 0x03, 0, 0, 0, 0, 0, 0, 0, 40, // header packet, 40 bytes
        0,    0,    0,    0,    0,    0, 0,  2,    0,    0,    0, 2, 0, 0, 0, 2,        // flags, 2 x 2
        0,    0,    1,    32,   0,    2, 7, // no levels, 1 band, 32 planes, 2, 7 bits
        0xFF, 0xFF, 0xFF, 0x80, 0,    0, 0,  0x7F, 1,    1,    1, 0, 0, 0, 0, 0, 1, // -128 .. 127, gray, 5/3, MQ
        0x04, 0x03, 0,    0,    0,    0, 0,  0,    0,    15,                        // planeset packet, 15 bytes
        5,    0,    0,    0,    0,    0, 0,  0,    0,    2, // order 5, interleaved, 2 planes stored
        0x1E, 0xC1, 0x88, 0xC1, 0xE0,                       // 30 planes without data, two raw planes
    };
    Raster pixels(2, 2, 1);
    // A raster holds unsigned values, so the coefficient -1 is written as its 8-bit pattern 255.
    pixels.samples = {3, 255, 0, 2};
    Gen3Options options;
    options.levels = 0;
    options.blockSize = 2;
    options.signedSamples = true;
    // Raw coding from plane 0 on means that no plane goes through the arithmetic coder, which
    // keeps the expected bytes workable by hand.
    options.rawFromPlane = 0;
    EXPECT_EQ(encodeGen3(pixels, options), file);
    auto opened = openGen3(file);
    ASSERT_EQ(opened->status, Sid::kSuccess);
    EXPECT_EQ(readAt(*opened, whole(pixels), 0), pixels);
}

TEST(Gen3RoundTrip, EveryLayoutWindowLevelAndStripHeightEqualsTheWholeImage)
{
    struct Picture {
        int width, height, bands, levels, block;
    };
    // The block sizes include 6, which is not a power of two, and 64, which is larger than the 20
    // x 18 picture it is used with.
    for (const Layout& layout : kLayouts)
        for (Picture pic : {Picture{37, 29, 1, 2, 8}, Picture{40, 23, 3, 3, 4}, Picture{50, 47, 1, 3, 6},
                            Picture{20, 18, 3, 2, 64}}) {
            SCOPED_TRACE(describe(layout) + " bands " + std::to_string(pic.bands));
            const Raster source = testPicture(pic.width, pic.height, pic.bands);
            Gen3Options options = optionsFor(layout, pic.levels);
            options.blockSize = pic.block;
            auto file = openGen3(encodeGen3(source, options), layout.memory);
            ASSERT_EQ(file->status, Sid::kSuccess);
            // Read once before a strip height is set, so the tool's initial height is covered too.
            EXPECT_EQ(readAt(*file, whole(source), 0), source);
            for (int level = 0; level <= pic.levels; ++level) {
                // Computed from the source and not from an earlier read, so a fault common to the
                // reads of one level would still show.
                const Raster expected = gen3LowBand(source, options, level);
                for (unsigned strip : {1u, 5u, 16u}) {
                    ASSERT_EQ(file->tool->setStripHeight(strip), Sid::kSuccess);
                    const int w = expected.width, h = expected.height;
                    // The last window is a single column at an odd place, whose value at level 0
                    // depends on columns outside the window on both sides. Even the smallest low
                    // band here is wide enough for it.
                    for (Window win : {Window{0, 0, w, h}, Window{w / 3, h / 4, w - w / 3, h / 2},
                                       Window{w - 1, h - 1, 1, 1}, Window{1, 0, 1, h}})
                        EXPECT_EQ(readAt(*file, win, level), expected.crop(win.x, win.y, win.width, win.height))
                            << "level " << level << " strip " << strip << " window " << win.x << "," << win.y << " "
                            << win.width << "x" << win.height;
                }
            }
        }
}

TEST(Gen3RoundTrip, AMagnifiedReadIsASynthesisWithoutDetail)
{
    for (int bands : {1, 3}) {
        const Raster source = testPicture(21, 17, bands);
        Gen3Options options;
        options.levels = 2;
        auto file = openGen3(encodeGen3(source, options));
        ASSERT_EQ(file->status, Sid::kSuccess);
        // The model takes the number of doublings as a positive 1, while the read asks for level
        // -1. Unlike generation 2, equality is expected, for gray and for colour.
        const Raster expected = gen3Magnified(source, options, 1);
        ASSERT_EQ(file->tool->setStripHeight(5), Sid::kSuccess);
        EXPECT_EQ(readAt(*file, whole(expected), -1), expected) << bands;
        EXPECT_EQ(readAt(*file, {9, 7, 20, 13}, -1), expected.crop(9, 7, 20, 13)) << bands;
    }
}

TEST(Gen3RoundTrip, SixteenBitAndSignedSamples)
{
    for (bool isSigned : {false, true}) {
        const Raster source = testPicture(33, 21, 1, 16, isSigned ? 5 : 4);
        Gen3Options options;
        options.levels = 2;
        options.signedSamples = isSigned;
        auto file = openGen3(encodeGen3(source, options));
        ASSERT_EQ(file->status, Sid::kSuccess);
        // The signed flag has to survive in the header, since the same 16 bits would otherwise be
        // reported as unsigned samples.
        EXPECT_EQ(file->tool->getDataType(), isSigned ? Sid::kSampleSint16 : Sid::kSampleUint16);
        EXPECT_EQ(readAt(*file, whole(source), 0), source) << isSigned;
        EXPECT_EQ(readAt(*file, {2, 3, 9, 5}, 1), gen3LowBand(source, options, 1).crop(2, 3, 9, 5)) << isSigned;
    }
}

TEST(Gen3RoundTrip, RawAndDroppedPlanesDecodeAsTheModelSays)
{
    const Raster gray = testPicture(30, 27, 1);
    const Raster colour = testPicture(26, 19, 3);
    for (const Raster* source : {&gray, &colour})
        for (int raw : {32, 28, 1})
            for (int last : {31, 29, 27}) {
                SCOPED_TRACE(testing::Message()
                             << "bands " << source->bands << " raw from " << raw << " last " << last);
                Gen3Options options;
                options.levels = 2;
                options.rawFromPlane = raw;
                options.lastPlane = last;
                auto file = openGen3(encodeGen3(*source, options));
                ASSERT_EQ(file->status, Sid::kSuccess);
                // With plane 31 stored nothing is lost and the source itself is expected. A last
                // plane of 29 drops bits 1 and 0, so only the model can tell what comes back.
                const Raster expected = last == 31 ? *source : gen3Model(*source, options);
                EXPECT_EQ(readAt(*file, whole(*source), 0), expected);
                ASSERT_EQ(file->tool->setStripHeight(3), Sid::kSuccess);
                EXPECT_EQ(readAt(*file, {5, 7, 11, 9}, 0), expected.crop(5, 7, 11, 9));
            }
}

TEST(Gen3RoundTrip, AReducedReadAddsTheBandInTheLowLowPlaceOfItsLevel)
{
    const Raster source = testPicture(35, 30, 1);
    Gen3Options options;
    options.levels = 3;
    options.fillBand = 5; // the low-low place of the second level group: added at level 2
    // Gives values from -20 to 20, for example -20 at (0, 0) and 1 at (3, 0), so the band is
    // plainly not zero.
    options.fill = [](int, int x, int y) { return (x * 7 + y * 3) % 41 - 20; };
    auto file = openGen3(encodeGen3(source, options));
    ASSERT_EQ(file->status, Sid::kSuccess);
    // At full size the extra band must have no influence.
    EXPECT_EQ(readAt(*file, whole(source), 0), source);
    const Raster expected = gen3LowBand(source, options, 2);
    Gen3Options plain = options;
    plain.fillBand = -1;
    // Guards the next check: if the fill left level 2 unchanged, a decoder that ignores the band
    // would pass as well.
    ASSERT_NE(expected, gen3LowBand(source, plain, 2));
    EXPECT_EQ(readAt(*file, whole(expected), 2), expected);
    // Level 1 lies outside the band's group, so the read has to match a model without the fill.
    EXPECT_EQ(readAt(*file, whole(gen3LowBand(source, plain, 1)), 1), gen3LowBand(source, plain, 1));
}

TEST(Gen3RoundTrip, ACroppedImageNeedsOnlyItsWindow)
{
    const Raster source = testPicture(45, 38, 1);
    // One window inside the picture, one over its full width and one over its full height that
    // ends at the right edge.
    for (Window crop : {Window{7, 5, 20, 17}, Window{0, 11, 45, 9}, Window{30, 0, 15, 38}}) {
        SCOPED_TRACE(testing::Message() << crop.x << "," << crop.y << " " << crop.width << "x" << crop.height);
        Gen3Options options;
        options.levels = 2;
        options.crop = true;
        // Corners include both ends: 7, 5, 20, 17 becomes 7, 5, 26, 21. The read below counts from
        // the cropped corner, so it starts at (0, 0).
        const int support[4] = {crop.x, crop.y, crop.x + crop.width - 1, crop.y + crop.height - 1};
        std::copy(std::begin(support), std::end(support), options.support);
        auto file = openGen3(encodeGen3(source, options));
        ASSERT_EQ(file->status, Sid::kSuccess);
        EXPECT_EQ(readAt(*file, {0, 0, crop.width, crop.height}, 0),
                  source.crop(crop.x, crop.y, crop.width, crop.height));
    }
}
