/*
 * Encodes generated pictures as generation-2 and generation-3 images in memory, opens them through
 * Sid::SidImageReader and compares the decoded windows with the source pixels. A test builds
 * packets or a whole file with the encoders, hands the bytes to openFront(), checks the status
 * kept there and then reads through readWindow(). Expected pixels are crops of the source raster
 * at full size and come from gen3LowBand() at reduced levels. The mosaic tests cut one picture
 * into tiles, give each a georeference record and expect the picture back.
 */
#include "Decoded.h"

#include "sid/reader/SidImageReader.h"
#include "support/sid/Gen2Encoder.h"
#include "support/sid/Gen3Encoder.h"

#include <gtest/gtest.h>

using namespace RoundTrip;
using namespace SidEncoding;

namespace {

// Keeps an opened reader together with what it reads from. Members are destroyed in reverse order,
// so the reader goes before the stream whose raw pointer it was given, and the stream before the
// bytes; reordering the fields would break that.
struct Front {
    Bytes bytes;
    std::unique_ptr<Sid::IOStreamInf> stream;
    std::unique_ptr<Sid::SidImageReader> reader;
    Sid::Status status = 0;
};

// Moves the bytes into their final place before a stream is made over them, and returns the Front
// by pointer so that its fields keep their addresses. The result of initialize() is stored and not
// asserted, which lets a test expect a refusal; check it before reading.
std::unique_ptr<Front> openFront(Bytes bytes, Sid::SidMemoryUsage memory = Sid::kSidMemoryDefault,
                                 Sid::SidStreamUsage streams = Sid::kSidStreamOpenPerUse)
{
    auto f = std::make_unique<Front>();
    f->bytes = std::move(bytes);
    f->stream = streamOver(f->bytes);
    f->reader = std::make_unique<Sid::SidImageReader>(f->stream.get(), nullptr, memory, streams);
    f->status = f->reader->initialize();
    return f;
}

Window whole(const Raster& r)
{
    return {0, 0, r.width, r.height};
}

// Places a tile with one map unit per pixel. Map y falls as rows go down, so the far corner is y -
// height: a 25 x 17 tile at (30, -20) ends at (55, -37). The sign of yResolution is left to the
// caller.
Bytes georef(double x, double y, int width, int height, double yResolution)
{
    const double values[6] = {x, y, x + width, y - height, 1.0, yResolution};
    return gen3GeorefRecord(values);
}

} // namespace

TEST(SidReaderRoundTrip, ASingleImageBringsItsMetadataAndGeoreference)
{
    const Raster source = testPicture(41, 33, 3);
    Gen3Options options;
    options.levels = 2;
    options.imageNumber = 4;
    std::vector<Gen3Packet> packets = gen3ImagePackets(source, options);
    packets.push_back(gen3MetadataPacket(1, 4, metadataBlock({{"USER::IMAGE_ID", 2, 4711}})));
    // The corners span 41 x 33 units for 41 x 33 pixels while the stated resolution is 2, so the
    // values expected below cannot come from dividing the extent by the size. The positive y
    // resolution is expected back as -2.
    const double corner[6] = {1000.0, 2000.0, 1041.0, 1967.0, 2.0, 2.0};
    packets.push_back(gen3MetadataPacket(3, 4, gen3GeorefRecord(corner)));
    auto front = openFront(gen3Container(packets));
    ASSERT_EQ(front->status, Sid::kSuccess);
    EXPECT_EQ(front->reader->getReaderKind(), Sid::SidImageReader::kGen3SingleReader);
    EXPECT_TRUE(front->reader->getMetadata().has("USER::IMAGE_ID"));
    ASSERT_TRUE(front->reader->hasGeoCoord());
    const Sid::GeoCoord& geo = front->reader->getGeoCoord();
    EXPECT_EQ((std::vector<double>{geo.getX(), geo.getY(), geo.getXRes(), geo.getYRes()}),
              (std::vector<double>{1000.0, 2000.0, 2.0, -2.0}));
    // 33 rows do not divide into strips of 7: four full strips leave 5 rows over.
    ASSERT_EQ(front->reader->setStripHeight(7), Sid::kSuccess);
    EXPECT_EQ(readWindow(*front->reader, whole(source), 0), source);
    const Raster low = gen3LowBand(source, options, 1);
    EXPECT_EQ(readWindow(*front->reader, {3, 2, low.width - 3, low.height - 4}, 1),
              low.crop(3, 2, low.width - 3, low.height - 4));
}

TEST(SidReaderRoundTrip, AScaledImagePresentsItsSupportOnTheReducedLevel)
{
    const Raster source = testPicture(40, 32, 1);
    Gen3Options options;
    options.levels = 3;
    options.crop = true;
    options.scaleOffset = 1;
    // Both corners belong to the support: columns 3 to 17 make 15 pixels and rows 2 to 14 make 13.
    const int support[4] = {3, 2, 17, 14}; // of the 20 x 16 pixels of level 1
    std::copy(std::begin(support), std::end(support), options.support);
    auto front = openFront(encodeGen3(source, options));
    ASSERT_EQ(front->status, Sid::kSuccess);
    unsigned w = 0, h = 0;
    ASSERT_EQ(front->reader->getDimsAtMag(1.0, w, h), Sid::kSuccess);
    ASSERT_EQ(w, 15u);
    ASSERT_EQ(h, 13u);
    EXPECT_EQ(readWindow(*front->reader, {0, 0, 15, 13}, 0), gen3LowBand(source, options, 1).crop(3, 2, 15, 13));
    // With the offset of 1, presented level 1 is level 2 of the source. The support corners halve,
    // rounded down, to (1, 1) and (8, 7), which leaves 8 x 7 pixels.
    EXPECT_EQ(readWindow(*front->reader, {0, 0, 8, 7}, 1), gen3LowBand(source, options, 2).crop(1, 1, 8, 7));
}

TEST(SidReaderRoundTrip, EveryMemoryAndStreamUsageGivesThePixels)
{
    const Raster source = testPicture(39, 26, 3);
    Gen3Options options;
    options.layout = Gen3Layout::kDataFirst;
    options.order = 1; // allows the partial table
    const Bytes gen3 = encodeGen3(source, options);
    const Bytes gen2 = encodeGen2(source, Gen2Options{});
    for (auto memory : {Sid::kSidMemoryDefault, Sid::kSidMemoryPartial, Sid::kSidMemoryFull, Sid::kSidMemoryCacheAll})
        for (auto streams : {Sid::kSidStreamKeepOpen, Sid::kSidStreamOpenPerUse}) {
            auto three = openFront(gen3, memory, streams);
            ASSERT_EQ(three->status, Sid::kSuccess);
            // The window covers rows 3 to 22, far more than one strip of 4 rows.
            ASSERT_EQ(three->reader->setStripHeight(4), Sid::kSuccess);
            EXPECT_EQ(readWindow(*three->reader, {2, 3, 30, 20}, 0), source.crop(2, 3, 30, 20)) << memory << streams;
            auto two = openFront(gen2, memory, streams);
            ASSERT_EQ(two->status, Sid::kSuccess);
            // A difference of 1 is accepted for this three-band generation-2 picture; the one-band
            // picture of the next test must match exactly.
            EXPECT_LE(maxDifference(readWindow(*two->reader, whole(source), 0), source), 1) << memory << streams;
        }
}

TEST(SidReaderRoundTrip, AGeneration2FileThroughTheFront)
{
    const Raster source = testPicture(29, 31, 1);
    auto front = openFront(encodeGen2(source, Gen2Options{}));
    ASSERT_EQ(front->status, Sid::kSuccess);
    EXPECT_EQ(front->reader->getReaderKind(), Sid::SidImageReader::kGen2Reader);
    EXPECT_EQ(readWindow(*front->reader, whole(source), 0), source);
}

TEST(SidReaderRoundTrip, AMosaicEqualsAPasteOfItsTiles)
{
    // Four tiles of one picture, listed out of order, one of them an embedded generation-2 file; one
    // tile's georeference gives its y resolution as positive.
    const Raster picture = testPicture(55, 37, 1);
    struct Tile {
        std::uint32_t number;
        Window place;
        bool gen2;
        double yResolution;
    };
    // The tiles cover the picture without gap or overlap: columns split at 30 (30 + 25 = 55) and
    // rows at 20 (20 + 17 = 37). Change one rectangle and its neighbours must follow.
    const Tile tiles[] = {{7, {0, 0, 30, 20}, false, -1.0},
                          {3, {30, 0, 25, 20}, false, 1.0},
                          {5, {0, 20, 30, 17}, true, -1.0},
                          {9, {30, 20, 25, 17}, false, -1.0}};
    std::vector<Gen3Packet> packets;
    for (const Tile& t : tiles) {
        const Raster part = picture.crop(t.place.x, t.place.y, t.place.width, t.place.height);
        if (t.gen2) {
            // A generation-2 tile travels as one packet holding a complete file; the image number
            // ties it to the georeference packet added below.
            Gen3Packet embedded;
            embedded.type = 7;
            embedded.imageNumber = t.number;
            embedded.content = encodeGen2(part, Gen2Options{});
            packets.push_back(embedded);
        } else {
            Gen3Options options;
            options.imageNumber = t.number;
            options.levels = 2;
            options.layout = t.number == 3 ? Gen3Layout::kDataFirst : Gen3Layout::kInterleaved;
            for (Gen3Packet& p : gen3ImagePackets(part, options))
                packets.push_back(p);
        }
        // Rows become negative map y, so a tile at row 20 lies at y = -20, under the one at y = 0.
        packets.push_back(gen3MetadataPacket(
            3, t.number, georef(t.place.x, -t.place.y, t.place.width, t.place.height, t.yResolution)));
    }
    auto front = openFront(gen3Container(packets));
    ASSERT_EQ(front->status, Sid::kSuccess);
    EXPECT_EQ(front->reader->getReaderKind(), Sid::SidImageReader::kGen3CompositeReader);
    unsigned w = 0, h = 0;
    ASSERT_EQ(front->reader->getDimsAtMag(1.0, w, h), Sid::kSuccess);
    ASSERT_EQ(w, 55u);
    ASSERT_EQ(h, 37u);
    EXPECT_EQ(readWindow(*front->reader, whole(picture), 0), picture);
    for (unsigned strip : {3u, 64u}) {
        ASSERT_EQ(front->reader->setStripHeight(strip), Sid::kSuccess);
        // The first window crosses both seams, the second takes one pixel from each of the four
        // tiles, and the third runs along the bottom through the embedded tile and its neighbour.
        for (Window win : {Window{20, 15, 20, 10}, Window{29, 19, 2, 2}, Window{0, 30, 55, 7}})
            EXPECT_EQ(readWindow(*front->reader, win, 0), picture.crop(win.x, win.y, win.width, win.height))
                << strip << " " << win.x << "," << win.y;
    }
}

TEST(SidReaderRoundTrip, AContainerOfOneEmbeddedGeneration2FileIsRefused)
{
    Gen3Packet embedded;
    embedded.type = 7;
    embedded.imageNumber = 2;
    embedded.content = encodeGen2(testPicture(20, 20, 1), Gen2Options{});
    // The mosaic above accepts such a packet among other tiles; as the sole content, without a
    // georeference, it must make initialize() fail with this status.
    auto front = openFront(gen3Container({embedded}));
    EXPECT_EQ(front->status, 2010);
}

TEST(SidReaderRoundTrip, AReducedMosaicEqualsAPasteOfReducedTiles)
{
    const Raster picture = testPicture(52, 36, 3);
    const Window places[] = {{0, 0, 28, 20}, {28, 0, 24, 20}, {0, 20, 28, 16}, {28, 20, 24, 16}};
    std::vector<Gen3Packet> packets;
    Gen3Options options;
    options.levels = 2;
    // Tile origins and sizes are all even, so halving them is exact: 14 + 12 = 26 columns and 10 +
    // 8 = 18 rows. An odd origin would make the paste below ambiguous.
    Raster expected(26, 18, 3);
    std::uint32_t number = 1;
    for (const Window& w : places) {
        const Raster part = picture.crop(w.x, w.y, w.width, w.height);
        options.imageNumber = number;
        for (Gen3Packet& p : gen3ImagePackets(part, options))
            packets.push_back(p);
        packets.push_back(gen3MetadataPacket(3, number, georef(w.x, -w.y, w.width, w.height, -1.0)));
        ++number;
        // Each tile is encoded by itself, so its reduced pixels are computed from the tile alone
        // and not from the whole picture, where pixels across a seam could have a say.
        const Raster low = gen3LowBand(part, options, 1);
        for (int b = 0; b < 3; ++b)
            for (int y = 0; y < low.height; ++y)
                for (int x = 0; x < low.width; ++x)
                    expected.at(b, w.x / 2 + x, w.y / 2 + y) = low.at(b, x, y);
    }
    auto front = openFront(gen3Container(packets));
    ASSERT_EQ(front->status, Sid::kSuccess);
    EXPECT_EQ(readWindow(*front->reader, whole(picture), 0), picture);
    EXPECT_EQ(readWindow(*front->reader, whole(expected), 1), expected);
}
