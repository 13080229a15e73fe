/*
 * Checks the SID readers from the signature down to decoded samples, over containers that are
 * mostly built in memory by SidFiles and Gen2Testing. openFront reads bytes through
 * SidImageReader, while openDirect wires the packets, plane store and decoder tool of one image
 * together by hand; readScene turns the output of either into the same widened samples, so the two
 * can be compared. Mosaics are compared with a paste of their separately decoded tiles. The later
 * tests cover how damaged bytes are borne, how memory models are settled and how readers given a
 * file name open it.
 */
#include "../gen2/Gen2Model.h"
#include "SidFiles.h"
#include "sid/gen3/Gen3DecoderTool.h"
#include "sid/gen3/Gen3HeaderPacket.h"
#include "sid/gen3/Gen3PacketDB.h"
#include "sid/gen3/Gen3PlanesetPacket.h"
#include "sid/gen3/Gen3Status.h"
#include "sid/reader/SidImageReader.h"
#include "sid/stage/SceneBuffer.h"
#include "sid/support/LevelMath.h"
#include "support/Files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>

using namespace Sid;
using SidFiles::Bytes;
using SidFiles::Writer;

namespace {

// ---- reading

// The scene's samples, band-interleaved by pixel, widened.
std::vector<long long> readScene(ImageStage& stage, double x, double y, int w, int h, double mag, Status& status)
{
    SceneBuffer buffer(stage.getPixelProps(), static_cast<unsigned>(w), static_cast<unsigned>(h), nullptr);
    // `status` gets the result of the read, but samples are collected whatever it says, so a
    // caller has to check it before using them.
    status = stage.read(Scene(x, y, w, h, mag), buffer);
    std::vector<long long> out;
    const unsigned bytes = stage.getPixelProps().getSample(0).getNumBytes();
    const SampleType type = stage.getDataType();
    for (int r = 0; r < h; ++r)
        for (int k = 0; k < w; ++k)
            for (unsigned short c = 0; c < stage.getNumBands(); ++c) {
                // Each band is a plane of its own whose rows are getTotalNumCols() samples apart.
                // With 10 columns and 2-byte samples, row 2, column 3 is (2 * 10 + 3) * 2 = 46
                // bytes after the window's start.
                const auto* at = static_cast<const std::uint8_t*>(buffer.getWindowBandData(c)) +
                                 (std::size_t(r) * buffer.getTotalNumCols() + std::size_t(k)) * bytes;
                // For signed bytes the flip of the top bit does the sign extension: 0xFD becomes
                // 0x7D, or 125, and less 128 that is -3.
                long long v = 0;
                if (type == kSampleSint8)
                    v = static_cast<long long>(*at ^ 0x80) - 0x80; // the byte as a signed value
                else if (bytes == 1)
                    v = *at;
                else {
                    std::uint16_t s;
                    std::memcpy(&s, at, 2);
                    v = type == kSampleSint16 ? static_cast<std::int16_t>(s) : s;
                }
                out.push_back(v);
            }
    return out;
}

// The size comes from the stage itself for this magnification. If that fails, the result is empty
// and `status` tells why.
std::vector<long long> readAll(ImageStage& stage, double mag, Status& status)
{
    unsigned int w = 0, h = 0;
    status = stage.getDimsAtMag(mag, w, h);
    if (status)
        return {};
    return readScene(stage, 0, 0, static_cast<int>(w), static_cast<int>(h), mag, status);
}

// Members are destroyed last to first, so the reader goes before the stream it points to.
struct Front {
    std::unique_ptr<IODynamicMemStream> stream;
    std::unique_ptr<SidImageReader> reader;
    Status status = 0;
};

// The reader is handed over even when initialize fails, so tests can still ask which kind was
// chosen. It gets a bare pointer to the stream, which stays owned by the Front.
Front openFront(const Bytes& bytes, SidMemoryUsage memory = kSidMemoryDefault,
                SidStreamUsage streams = kSidStreamOpenPerUse)
{
    Front f;
    f.stream = Gen3Bytes::streamOf(bytes);
    f.reader = std::make_unique<SidImageReader>(f.stream.get(), nullptr, memory, streams);
    f.status = f.reader->initialize();
    return f;
}

// ---- the decoder tool straight over the packets of one image, without the readers

class DirectTool final : public Gen3DecoderTool {
public:
    using Gen3DecoderTool::Gen3DecoderTool;
    std::int64_t getPhysicalFileSize() const override { return 0; }
};

// The order of the members matters: the tool and the store are built on the info, packets and
// streams above them, and are destroyed first. The three streams give the packet load, the scan
// and the decoding a read position each.
struct Direct {
    std::unique_ptr<IODynamicMemStream> stream, scanStream, clientStream;
    Gen3PacketDB db;
    std::unique_ptr<Gen3ImageInfo> info;
    std::unique_ptr<Gen3FilePlaneStore> store;
    std::unique_ptr<DirectTool> tool;
};

// Returns null when the image has no header or planeset packet. Other failed steps are recorded by
// EXPECT_EQ and do not stop the set-up, so a caller checks only for null.
std::unique_ptr<Direct> openDirect(const Bytes& bytes, std::uint32_t number)
{
    auto d = std::make_unique<Direct>();
    d->stream = Gen3Bytes::streamOf(bytes);
    d->scanStream = Gen3Bytes::streamOf(bytes);
    d->clientStream = Gen3Bytes::streamOf(bytes);
    IOStreamReader<true> reader(*d->stream);
    EXPECT_EQ(d->db.loadImage(reader), 0u);
    const auto any = [number](Gen3PacketTypeEnum type) {
        return Gen3PacketType(type, Gen3PacketType::ANY_SUBTYPE, Gen3PacketType::ANY_SUBSUBTYPE, number,
                              Gen3PacketType::ANY_MAJOR_VERSION, Gen3PacketType::ANY_MINOR_VERSION);
    };
    Gen3Packet* header = nullptr;
    Gen3Packet* planeset = nullptr;
    EXPECT_EQ(d->db.findSinglePacket(any(kGen3HeaderPacket), header), 0u);
    EXPECT_EQ(d->db.findSinglePacket(any(kGen3PlanesetPacket), planeset), 0u);
    if (!header || !planeset)
        return nullptr;
    auto* set = static_cast<Gen3PlanesetPacket*>(planeset);
    // A copy, so adding the planeset's order and style leaves the header packet's own info as it
    // is. Both are set before the store and the plane readers are made from the info, so that
    // these see them.
    d->info = std::make_unique<Gen3ImageInfo>(*static_cast<Gen3HeaderPacket*>(header)->getImageInfo());
    d->info->setPlanesetOrder(set->getOrder());
    d->info->setPlanesetStyle(set->getStyle());
    d->store = std::make_unique<Gen3FilePlaneStore>(*d->info, kGen3MemoryFull);
    // This reader serves only the scan that fills the store and ends with the function. The tool's
    // client gets another, on a stream of its own, for the planes it reads while decoding.
    auto scanner = Gen3FilePlaneReader::create(*d->info, *set, *d->scanStream, false, false, true);
    EXPECT_EQ(d->store->initialize(*scanner), 0u);
    d->tool = std::make_unique<DirectTool>(*d->info, nullptr);
    d->tool->setPlaneStoreClient(std::make_unique<Gen3FilePlaneStoreClient>(
        *d->store, Gen3FilePlaneReader::create(*d->info, *set, *d->clientStream, false, false, true)));
    EXPECT_EQ(d->tool->initialize(), 0u);
    return d;
}

Bytes container(std::initializer_list<Bytes> parts)
{
    Writer w;
    w.raw(Gen3Bytes::versionRecord());
    for (const Bytes& part : parts)
        w.raw(part);
    return w.bytes;
}

// The zero-level image of one raw 2 x 2 sub-block of signed 8-bit samples: 6, -3, -4, 3.
const Bytes kLiteralFile = {
    'm', 's', 'i', 'd', 3, 0, 26, 't', 0x01, 0x03, 0, 0, 0, 0, 0, 0, 0, 40, 0, 0, 0, 0, 0, 0, 0,
    2,                                                                 // header packet, flags: new
    0, 0, 0, 2, 0, 0, 0, 2,                                            // 2 x 2
    0, 0, 1, 32, 0, 2, 7,                                              // no levels, 1 band, 32 planes, blocks of 2
    0xFF, 0xFF, 0xFF, 0x80, 0, 0, 0, 0x7F,                             // range -128 .. 127
    1, 1, 1, 0, 0, 0, 0, 0, 1,                                         // gray, no transform, coder 1
    0x04, 0x03, 0, 0, 0, 0, 0, 0, 0, 16, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, // planeset, order 5,
                                                                       // interleaved
    0x1D, 0xC1, 0x98, 0xC1, 0xEC, 0x01,                                // planes 29 and 30 raw, one byte each
};

} // namespace

// The bytes are spelled out one by one, so this test does not lean on the writers of SidFiles.
// Planes 29 and 30 hold 0x98 and 0xEC, the two planes worked by hand for SubblockDecode, which
// give 6, -3, -4, 3.
TEST(SidImageReader, ReadsALiteralGeneration3File)
{
    Front f = openFront(kLiteralFile);
    ASSERT_EQ(f.status, 0u);
    EXPECT_EQ(f.reader->getReaderKind(), SidImageReader::kGen3SingleReader);
    ASSERT_NE(f.reader->getGen3SingleReader(), nullptr);
    EXPECT_EQ(f.reader->getGen2Reader(), nullptr);
    EXPECT_EQ(f.reader->getWidth(), 2u);
    EXPECT_EQ(f.reader->getDataType(), kSampleSint8);
    EXPECT_EQ(f.reader->getNumLevels(), 0);
    EXPECT_TRUE(f.reader->isGeoCoordImplicit());
    unsigned char major = 0, minor = 0, revision = 0;
    char letter = 0;
    f.reader->getVersion(major, minor, revision, letter);
    EXPECT_EQ((std::vector<int>{major, minor, revision, letter}), (std::vector<int>{3, 0, 26, 't'}));
    // Starts at 1 so that a read that never sets it would show as a failure.
    Status status = 1;
    EXPECT_EQ(readAll(*f.reader, 1.0, status), (std::vector<long long>{6, -3, -4, 3}));
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(readScene(*f.reader, 1, 0, 1, 2, 1.0, status), (std::vector<long long>{-3, 3}));
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(f.reader->getMinMagnification(), 1.0);
    // The caller's stream is never deleted and stays usable.
    f.reader.reset();
    ASSERT_EQ(f.stream->open(), 0u);
    EXPECT_EQ(Gen3Bytes::bytesOf(*f.stream), kLiteralFile);
}

TEST(SidImageReader, RoutesBySignature)
{
    // The letters are compared with case, and the byte after them is the major version: 3 leads to
    // the generation-3 readers, 4 and 0 are refused. An `expected` of 0 asks for any failure, not
    // for success.
    const struct {
        Bytes bytes;
        Status expected;
    } cases[] = {
        {{'M', 'S', 'I', 'D', 3, 0, 26, 't'}, kSidNotSidFile},
        {{'m', 's', 'i', 'd', 4, 0, 0, 0}, kSidNotSidFile},
        {{'m', 's', 'i', 'd', 0, 0, 0, 0}, kSidNotSidFile},
        {{'m', 's', 'i'}, 0},                       // a short file: some failure
        {{}, 0},                                    // an empty one
        {Gen3Bytes::versionRecord(), kGen3Missing}, // a container without images
    };
    for (const auto& c : cases) {
        Front f = openFront(c.bytes);
        if (c.expected)
            EXPECT_EQ(f.status, c.expected) << c.bytes.size();
        else
            EXPECT_NE(f.status, 0u) << c.bytes.size();
        EXPECT_EQ(f.reader->getReaderKind() == SidImageReader::kGen3SingleReader ||
                      f.reader->getReaderKind() == SidImageReader::kNoReader,
                  true);
    }
    // Generation 2: versions 1.0 and 1.1 open, a version byte of 2 is refused by the generation-2 reader.
    Gen2Testing::Gen2Spec spec;
    spec.width = 9;
    spec.height = 7;
    spec.levels = 1;
    Gen2Testing::fillBins(spec, [](int k, int, int x, int y) { return k == 0 ? 50 + x + y : 0; });
    Bytes gen2 = Gen2Testing::buildFile(spec);
    Front one = openFront(gen2);
    ASSERT_EQ(one.status, 0u);
    EXPECT_EQ(one.reader->getReaderKind(), SidImageReader::kGen2Reader);
    EXPECT_NE(one.reader->getGen2Reader(), nullptr);
    EXPECT_EQ(one.reader->getWidth(), 9u);
    // Byte 4 is the major version. Getting 8105 and not kSidNotSidFile shows that the file was
    // still routed to generation 2 and refused there.
    gen2[4] = 2;
    EXPECT_EQ(openFront(gen2).status, 8105u);
}

// A single-image file reads as the decoder tool over its packets does, with its georeference.
TEST(SidImageReader, SingleImagesEqualTheirDecoder)
{
    std::mt19937 random(11);
    for (int trial = 0; trial < 12; ++trial) {
        SidFiles::Image image;
        image.number = trial % 2 ? 4 : 0;
        image.width = 5 + random() % 30;
        image.height = 5 + random() % 30;
        image.levels =
            static_cast<std::uint8_t>(random() % (Gen3ImageInfo::calcMaxNLev(image.width, image.height) + 1));
        image.bands = trial % 3 == 0 ? 3 : 1;
        image.block = static_cast<std::uint16_t>(2 + random() % 9);
        image.sixteenBits = trial % 4 == 1;
        image.seed = static_cast<std::uint32_t>(trial + 1);
        const Bytes bytes =
            container({SidFiles::imagePackets(image), SidFiles::georefPacket(image.number, 300.5, -20.25, 2.0, 3.0)});
        auto direct = openDirect(bytes, image.number);
        ASSERT_NE(direct, nullptr);
        for (const SidStreamUsage streams : {kSidStreamOpenPerUse, kSidStreamKeepOpen}) {
            Front f = openFront(bytes, kSidMemoryDefault, streams);
            ASSERT_EQ(f.status, 0u) << trial;
            EXPECT_EQ(f.reader->getWidth(), image.width);
            EXPECT_EQ(f.reader->getHeight(), image.height);
            EXPECT_EQ(f.reader->getNumLevels(), image.levels);
            EXPECT_EQ(f.reader->getMinMagnification(), LevelMath::levelToMag(image.levels));
            EXPECT_EQ(f.reader->getDataType(), image.sixteenBits ? kSampleUint16 : kSampleUint8);
            EXPECT_EQ(f.reader->getColorSpace(), image.bands == 3 ? kColorSpaceRGB : kColorSpaceGrayscale);
            const GeoCoord& geo = f.reader->getGeoCoord();
            EXPECT_FALSE(f.reader->isGeoCoordImplicit());
            EXPECT_EQ(geo.getX(), 300.5);
            EXPECT_EQ(geo.getY(), -20.25);
            EXPECT_EQ(geo.getXRes(), 2.0);
            // The record stores 3.0; the reader gives it a minus sign, since rows run downwards
            // while y grows upwards.
            EXPECT_EQ(geo.getYRes(), -3.0);
            const int level = static_cast<int>(random() % (image.levels + 1));
            const double mag = LevelMath::levelToMag(level);
            unsigned int w = 0, h = 0;
            ASSERT_EQ(f.reader->getDimsAtMag(mag, w, h), 0u);
            const int x0 = static_cast<int>(random() % w), y0 = static_cast<int>(random() % h);
            // The crop stays inside the level and has at least one pixel: w = 10 with x0 = 7 gives
            // a width of 1 to 3.
            const int cw = 1 + static_cast<int>(random() % (w - x0)), ch = 1 + static_cast<int>(random() % (h - y0));
            // Only the reader gets a random strip height; the direct tool keeps its default. Equal
            // samples therefore also show that strips leave no trace in the result.
            ASSERT_EQ(f.reader->setStripHeight(1 + static_cast<unsigned>(random() % 5)), 0u);
            Status status = 1, expectedStatus = 1;
            const auto got = readScene(*f.reader, x0, y0, cw, ch, mag, status);
            const auto expected = readScene(*direct->tool, x0, y0, cw, ch, mag, expectedStatus);
            ASSERT_EQ(expectedStatus, 0u);
            ASSERT_EQ(status, 0u) << trial;
            EXPECT_EQ(got, expected) << "trial " << trial << " level " << level;
        }
        // The random planes give pixels across the range, not a flat image.
        Status status = 1;
        const auto all = readAll(*direct->tool, 1.0, status);
        EXPECT_GT(std::set<long long>(all.begin(), all.end()).size(), 3u) << trial;
    }
}

namespace {

// A georeference record with a no-data pixel and a background pixel of the given band counts.
Bytes georefWithPixels(std::uint32_t number, std::uint16_t noDataBands, std::uint16_t backgroundBands)
{
    Writer record;
    record.u8(0x0D);
    for (const double v : {1.0, 2.0, 3.0, 4.0, 0.5, 0.5})
        record.u64(SidFiles::bitsOf(v));
    // A pixel is its band count, one further byte and then one sample for each band: 9 for
    // no-data, 200 for background. The counts are free, so a record can disagree with its image.
    record.u16(noDataBands).u8(5);
    for (int i = 0; i < noDataBands; ++i)
        record.u8(9);
    record.u16(backgroundBands).u8(5);
    for (int i = 0; i < backgroundBands; ++i)
        record.u8(200);
    Writer content;
    content.u32(record.size()).raw(record.bytes);
    return Gen3Bytes::packet(2, number, 0, 0, content.bytes, 3);
}

Gen2Testing::Gen2Spec gen2Tile(int width, int height)
{
    Gen2Testing::Gen2Spec spec;
    spec.width = width;
    spec.height = height;
    spec.levels = 1;
    Gen2Testing::fillBins(
        spec, [](int k, int, int x, int y) { return k == 0 ? 40 + (x * 7 + y * 13) % 150 : (x + y + k) % 5 - 2; });
    return spec;
}

struct Mosaic {
    Bytes bytes;
    Bytes gen2;
    SidFiles::Image a, b;
};

// Three tiles side by side and below: coded images 7 (10 x 8) and 3 (9 x 8) on top, an embedded
// generation-2 image 5 (19 x 6) below, all at one unit a pixel.
Mosaic threeTiles()
{
    Mosaic m;
    m.a.number = 7;
    m.a.width = 10;
    m.a.height = 8;
    m.a.seed = 21;
    m.b.number = 3;
    m.b.width = 9;
    m.b.height = 8;
    m.b.block = 3;
    m.b.seed = 22;
    m.gen2 = Gen2Testing::buildFile(gen2Tile(19, 6));
    // The corners make the tiles meet: 100 + 10 columns = 110 for image 3, and 500 - 8 rows = 492
    // for image 5, whose 19 columns span 10 + 9. The packets are not in order of number, and image
    // 5 states its y resolution as -1 where the others state 1.
    m.bytes = container({SidFiles::imagePackets(m.a), SidFiles::georefPacket(7, 100, 500, 1, 1),
                         SidFiles::imagePackets(m.b), SidFiles::georefPacket(3, 110, 500, 1, 1),
                         Gen3Bytes::packet(7, 5, 0, 0, m.gen2), SidFiles::georefPacket(5, 100, 492, 1, -1)});
    return m;
}

// Pastes a tile's interleaved samples into a gray canvas.
void paste(std::vector<long long>& canvas, int canvasWidth, const std::vector<long long>& tile, int x, int y, int w)
{
    // Sample i is at row i / w and column i % w of the tile: with w = 9, sample 20 goes to row 2,
    // column 2. `w` must be the tile's true width, or its rows shear.
    for (std::size_t i = 0; i < tile.size(); ++i)
        canvas[std::size_t(y + int(i) / w) * canvasWidth + std::size_t(x + int(i) % w)] = tile[i];
}

} // namespace

TEST(SidImageReader, MosaicsEqualAPasteOfTheirTiles)
{
    const Mosaic m = threeTiles();
    Front f = openFront(m.bytes);
    ASSERT_EQ(f.status, 0u);
    ASSERT_EQ(f.reader->getReaderKind(), SidImageReader::kGen3CompositeReader);
    Gen3CompositeImageReader* composite = f.reader->getGen3CompositeReader();
    ASSERT_NE(composite, nullptr);
    EXPECT_FALSE(composite->isOptimizable()); // a generation-2 tile
    EXPECT_TRUE(composite->hasGen2Data());
    EXPECT_EQ(composite->getMinBlockSize(), 3u);
    EXPECT_EQ(composite->getMaxBlockSize(), 4u);
    // 10 + 9 columns and 8 + 6 rows. The corner is the smallest x and the largest y of the tiles.
    EXPECT_EQ(f.reader->getWidth(), 19u);
    EXPECT_EQ(f.reader->getHeight(), 14u);
    EXPECT_EQ(f.reader->getGeoCoord().getX(), 100.0);
    EXPECT_EQ(f.reader->getGeoCoord().getY(), 500.0);
    EXPECT_EQ(f.reader->getGeoCoord().getYRes(), -1.0);

    // The listing is by image number, with each image's corner and kind.
    auto stream = Gen3Bytes::streamOf(m.bytes);
    Gen3FileSimpleContainer listed(*stream, true);
    ASSERT_EQ(listed.initialize(), 0u);
    std::vector<Gen3CompositeImageReader::CompositeImageInfo> infos;
    ASSERT_EQ(Gen3CompositeImageReader::getCompositeImageInfo(listed, infos), 0u);
    ASSERT_EQ(infos.size(), 3u);
    // Kind 2 is a coded image and kind 1 an embedded generation-2 file. Image 3 is second in the
    // container but first here.
    EXPECT_EQ((std::vector<double>{double(infos[0].number), infos[0].x, double(infos[0].kind)}),
              (std::vector<double>{3, 110, 2}));
    EXPECT_EQ((std::vector<double>{double(infos[1].number), infos[1].y, double(infos[1].kind)}),
              (std::vector<double>{5, 492, 1}));
    EXPECT_EQ((std::vector<double>{double(infos[2].number), infos[2].x, double(infos[2].kind)}),
              (std::vector<double>{7, 100, 2}));

    auto a = openDirect(m.bytes, 7);
    auto b = openDirect(m.bytes, 3);
    auto gen2Stream = Gen2Testing::streamOf(m.gen2);
    Gen2ImageReader c(gen2Stream.get(), nullptr, kSidMemoryDefault, kSidStreamOpenPerUse);
    ASSERT_EQ(c.initialize(), 0u);
    for (const int level : {0, 1}) {
        const double mag = LevelMath::levelToMag(level);
        const int aw = LevelMath::projectImageDimension(10, level), ah = LevelMath::projectImageDimension(8, level);
        const int width = LevelMath::projectImageDimension(19, level),
                  height = LevelMath::projectImageDimension(14, level);
        // -1 cannot be an unsigned sample, so the count below finds pixels that no tile covered.
        std::vector<long long> canvas(std::size_t(width) * height, -1);
        Status status = 1;
        // At level 1 the first tile is 5 x 4. The second takes the columns right of it up to the
        // reduced mosaic width, the third the rows below.
        paste(canvas, width, readAll(*a->tool, mag, status), 0, 0, aw);
        paste(canvas, width, readAll(*b->tool, mag, status), aw, 0, width - aw);
        paste(canvas, width, readAll(c, mag, status), 0, ah, width);
        ASSERT_EQ(std::count(canvas.begin(), canvas.end(), -1), 0);
        EXPECT_EQ(readAll(*f.reader, mag, status), canvas) << level;
        EXPECT_EQ(status, 0u);
        // A window across all three tiles, in strips of a few rows.
        ASSERT_EQ(f.reader->setStripHeight(3), 0u);
        // At level 0 this is columns 6 to 14 and rows 1 to 12. It crosses the border at column 10
        // and the one at row 8, and the third strip, rows 7 to 9, needs the top tiles and the
        // bottom one at once.
        const int x0 = width / 3, y0 = 1, w = width / 2, h = height - 2;
        const auto window = readScene(*f.reader, x0, y0, w, h, mag, status);
        EXPECT_EQ(status, 0u);
        for (int r = 0; r < h; ++r)
            for (int k = 0; k < w; ++k)
                ASSERT_EQ(window[std::size_t(r) * w + k], canvas[std::size_t(y0 + r) * width + x0 + k])
                    << level << " at " << k << "," << r;
    }
}

TEST(SidImageReader, RefusesTilesItCannotPlaceAndBadSetUps)
{
    SidFiles::Image a, b;
    b.number = 1;
    // A tile whose record has no resolution cannot be placed.
    EXPECT_EQ(openFront(container({SidFiles::imagePackets(a), SidFiles::georefPacket(0, 0, 0, 1, 1),
                                   SidFiles::imagePackets(b), SidFiles::georefPacket(1, 0, 0, 0, 1)}))
                  .status,
              kGen3BadGeoref);
    // A container whose only image is an embedded generation-2 file has no header packet to start from.
    EXPECT_EQ(openFront(container({Gen3Bytes::packet(7, 0, 0, 0, Gen2Testing::buildFile(gen2Tile(5, 5)))})).status,
              kGen3Missing);
    // A memory usage outside the known ones opens, and then fails to decode.
    Front f = openFront(kLiteralFile, static_cast<SidMemoryUsage>(5));
    ASSERT_EQ(f.status, 0u);
    Status status = 0;
    readAll(*f.reader, 1.0, status);
    EXPECT_EQ(status, kSidInternalError);
    // The second read fails in the same way, so the first failure is not remembered as a finished
    // set-up.
    readAll(*f.reader, 1.0, status);
    EXPECT_EQ(status, kSidInternalError);
}

TEST(SidImageReader, KeepsStoredPixelsOfTheImagesLayoutOnly)
{
    // One gray band. The no-data pixel of one band fits it and is kept; the background pixel of
    // three bands is dropped, and the file still opens.
    SidFiles::Image image;
    Front f = openFront(container({SidFiles::imagePackets(image), georefWithPixels(0, 1, 3)}));
    ASSERT_EQ(f.status, 0u);
    ASSERT_NE(f.reader->getNoDataPixel(), nullptr);
    EXPECT_EQ(f.reader->getNoDataPixel()->getSampleValueUint8(0), 9);
    EXPECT_EQ(f.reader->getBackgroundPixel(), nullptr);
    EXPECT_EQ(f.reader->getGeoCoord().getYRes(), -0.5);
}

// Damaged files give a status or pixels, never a fault, and in bounded time.
TEST(SidImageReader, SurvivesDamagedFiles)
{
    const Mosaic m = threeTiles();
    std::mt19937 random(5);
    // No status is expected: the test passes by reaching its end. A file that fails to open is not
    // read, and one that opens is read at full size and at its smallest.
    const auto tryRead = [](const Bytes& bytes) {
        Front f = openFront(bytes);
        if (f.status)
            return;
        Status status = 0;
        readAll(*f.reader, 1.0, status);
        readAll(*f.reader, f.reader->getMinMagnification(), status);
    };
    // The step grows with the length: every cut up to 16 bytes, then steps of 11 around 160. The
    // start is thus tried densely without reading the file once for each byte.
    for (std::size_t cut = 0; cut < m.bytes.size(); cut += 1 + cut / 16)
        tryRead(Bytes(m.bytes.begin(), m.bytes.begin() + static_cast<std::ptrdiff_t>(cut)));
    for (int trial = 0; trial < 300; ++trial) {
        Bytes bytes = m.bytes;
        // Changes one to four bytes. The first 8 are left alone, so the signature still leads to
        // the generation-3 readers and the damage reaches the packets.
        for (int n = 0; n < 1 + trial % 4; ++n)
            bytes[8 + random() % (bytes.size() - 8)] = static_cast<std::uint8_t>(random());
        tryRead(bytes);
    }
}

namespace {

// A container of one image whose planeset packet declares an order, a style and a plane count, and holds
// no codes: enough to settle a memory model, not to decode.
Bytes declaredPlaneset(std::uint8_t order, std::uint8_t style, std::uint64_t count)
{
    SidFiles::Image image;
    Writer planeset;
    planeset.u8(order).u8(style).u64(count);
    return container(
        {Gen3Bytes::packet(1, 0, 0, 0, SidFiles::headerContent(image)), Gen3Bytes::packet(4, 0, 0, 0, planeset.bytes)});
}

Gen3MemoryModel settledModel(const Bytes& bytes, Gen3MemoryModel given, const char* environment)
{
    // The variable belongs to the whole process. It is cleared when no value is wanted, so that
    // the caller's shell has no influence, and again before the return, so that later tests do not
    // inherit it.
    if (environment)
        setenv("SID_GEN3_MEMORY_MODEL", environment, 1);
    else
        unsetenv("SID_GEN3_MEMORY_MODEL");
    auto stream = Gen3Bytes::streamOf(bytes);
    Gen3FileSimpleContainer container(*stream, true);
    EXPECT_EQ(container.initialize(), 0u);
    Gen3FileSimpleImageSource image(container, 0);
    EXPECT_EQ(image.initialize(), 0u);
    Gen3FileSimplePlaneSource planes(image, given);
    // The qualified name calls the base class's own version and passes over an override.
    // initializeMemoryModel then follows directly, which a planeset without codes is enough for.
    EXPECT_EQ(planes.Gen3PlaneSource::initialize(), 0u);
    EXPECT_EQ(planes.initializeMemoryModel(), 0u);
    unsetenv("SID_GEN3_MEMORY_MODEL");
    return planes.getMemoryModel();
}

} // namespace

TEST(Gen3PlaneSource, SettlesTheMemoryModel)
{
    const Bytes partialCapable = declaredPlaneset(1, 2, 0);
    const Bytes interleaved = declaredPlaneset(5, 0, 0);
    // 100000000 * 3.4 = 340000000, above 2^28 = 268435456. Only the count is large; the planeset
    // holds no codes.
    const Bytes huge = declaredPlaneset(1, 2, 100000000); // an estimate above 2^28 bytes
    // `given` is what the caller asks for. Partial tables are granted for order 1 with style 2 but
    // not for the interleaved order 5, which falls back to full. The default lets the estimate
    // choose.
    const struct {
        const Bytes& bytes;
        Gen3MemoryModel given;
        // Replaces `given` where it is understood: "partia" and "fullest" count as partial and
        // full, "default" brings back the estimate, and "FULL" and "part" are ignored. Null means
        // that the variable is unset.
        const char* environment;
        Gen3MemoryModel settled;
    } cases[] = {
        {partialCapable, kGen3MemoryPartial, nullptr, kGen3MemoryPartial},
        {interleaved, kGen3MemoryPartial, nullptr, kGen3MemoryFull},
        {declaredPlaneset(5, 2, 0), kGen3MemoryPartial, nullptr, kGen3MemoryFull},
        {partialCapable, kGen3MemoryDefault, nullptr, kGen3MemoryFull},
        {huge, kGen3MemoryDefault, nullptr, kGen3MemoryPartial},
        {huge, kGen3MemoryFull, nullptr, kGen3MemoryFull},
        {partialCapable, kGen3MemoryFull, "partia", kGen3MemoryPartial},
        {partialCapable, kGen3MemoryPartial, "fullest", kGen3MemoryFull},
        {huge, kGen3MemoryFull, "default", kGen3MemoryPartial},
        {partialCapable, kGen3MemoryPartial, "FULL", kGen3MemoryPartial},
        {partialCapable, kGen3MemoryFull, "part", kGen3MemoryFull},
    };
    for (const auto& c : cases)
        EXPECT_EQ(settledModel(c.bytes, c.given, c.environment), c.settled)
            << c.given << " " << (c.environment ? c.environment : "-");

    // The estimate: coded planes x 3.4 / bands + planes per band x sub-blocks x bands x 8, and a constant.
    auto stream = Gen3Bytes::streamOf(declaredPlaneset(1, 2, 1000));
    Gen3FileSimpleContainer container(*stream, true);
    ASSERT_EQ(container.initialize(), 0u);
    std::int64_t bytes = 0;
    ASSERT_EQ(Gen3FileSimplePlaneSource::getMemoryUsageForFullTable(container, 0, bytes), 0u);
    // Must repeat the header that SidFiles::Image writes by default, 12 x 9 with one level, one
    // band and blocks of 4, or the number of sub-blocks would differ.
    const Gen3ImageInfo info(0, 12, 9, 1, 1, 32, 4, kGen3DataUint8, 0, 255, kGen3ColorGray, kGen3ColorGray,
                             kTransformNone, kGen3Wavelet53, kGen3SubblockPlain, 0, kGen3BacFirst,
                             kGen3BoundarySymmetric, false, kGen3OrderNone, kGen3StyleNotSet);
    EXPECT_EQ(bytes, 3400 + std::int64_t{32} * info.getTotalNumSubblocks() * 8 + 11814);
    EXPECT_EQ(Gen3FileSimplePlaneSource::getMemoryUsageForFullTable(container, 1, bytes), kGen3Missing);
}

// Tiles whose full tables would together exceed 2^28 bytes are made with partial tables where they can
// have them, and still decode.
TEST(Gen3CompositeImageReader, MakesLargeTilesWithPartialTables)
{
    // A tile with 50000000 planes is estimated at about 170000000 bytes, below 2^28 = 268435456;
    // the two together pass it.
    for (const std::uint64_t count : {std::uint64_t{0}, std::uint64_t{50000000}}) {
        SidFiles::Image a, b;
        b.number = 1;
        a.planeCount = b.planeCount = count;
        const Bytes bytes = container({SidFiles::imagePackets(a), SidFiles::georefPacket(0, 0, 0, 1, 1),
                                       SidFiles::imagePackets(b), SidFiles::georefPacket(1, 12, 0, 1, 1)});
        Front f = openFront(bytes);
        ASSERT_EQ(f.status, 0u);
        ASSERT_NE(f.reader->getGen3CompositeReader(), nullptr);
        // What the tiles are asked for, not what they get: SidFiles writes order 5, for which a
        // plane source goes back to full tables. The read has to succeed all the same.
        EXPECT_EQ(f.reader->getGen3CompositeReader()->getTileMemoryUsage(),
                  count ? kSidMemoryPartial : kSidMemoryDefault);
        Status status = 1;
        readAll(*f.reader, 1.0, status);
        EXPECT_EQ(status, 0u);
    }
}

TEST(SidImageReader, ReadersOfFilesOpenThemThemselves)
{
    Testing::TempDir dir;
    SidFiles::Image a, b;
    b.number = 1;
    const Bytes single = container({SidFiles::imagePackets(a)});
    const Bytes mosaic = container({SidFiles::imagePackets(a), SidFiles::georefPacket(0, 0, 0, 1, 1),
                                    SidFiles::imagePackets(b), SidFiles::georefPacket(1, 12, 0, 1, 1)});
    Testing::writeBytes(dir.file("single.sid"), single);
    Testing::writeBytes(dir.file("mosaic.sid"), mosaic);
    const FileSpec singleFile(dir.file("single.sid").c_str(), nullptr, nullptr);
    const FileSpec mosaicFile(dir.file("mosaic.sid").c_str(), nullptr, nullptr);
    const FileSpec missing(dir.file("missing.sid").c_str(), nullptr, nullptr);

    Gen3SingleImageReader one(singleFile, 0, false, kSidMemoryDefault, kSidStreamOpenPerUse);
    ASSERT_EQ(one.initialize(), 0u);
    EXPECT_EQ(one.getPhysicalFileSize(), static_cast<std::int64_t>(single.size()));
    EXPECT_STREQ(one.getName(), dir.file("single.sid").c_str());
    Status status = 1;
    auto direct = openDirect(single, 0);
    EXPECT_EQ(readAll(one, 1.0, status), readAll(*direct->tool, 1.0, status));

    // Null with a count of 0 takes all images. The second tile starts at x = 12, so two widths of
    // 12 give 24.
    Gen3CompositeImageReader many(mosaicFile, nullptr, 0, false, kSidMemoryDefault, kSidStreamKeepOpen);
    ASSERT_EQ(many.initialize(), 0u);
    EXPECT_EQ(many.getPhysicalFileSize(), static_cast<std::int64_t>(mosaic.size()));
    EXPECT_EQ(many.getWidth(), 24u);
    readAll(many, 1.0, status);
    EXPECT_EQ(status, 0u);
    // Only the tiles asked for, in the order asked.
    const std::uint32_t numbers[] = {1};
    // Image 1 alone: the size and corner are those of this tile, not of the whole mosaic.
    Gen3CompositeImageReader part(mosaicFile, numbers, 1, false, kSidMemoryDefault, kSidStreamOpenPerUse);
    ASSERT_EQ(part.initialize(), 0u);
    EXPECT_EQ(part.getWidth(), 12u);
    EXPECT_EQ(part.getGeoCoord().getX(), 12.0);

    // The same absent file gives three statuses: the single reader reports kSidCannotOpenFile, the
    // composite 50006 and SidImageReader kSidNotSidFile.
    EXPECT_EQ(Gen3SingleImageReader(missing, 0, false, kSidMemoryDefault, kSidStreamOpenPerUse).initialize(),
              kSidCannotOpenFile);
    EXPECT_EQ(
        Gen3CompositeImageReader(missing, nullptr, 0, false, kSidMemoryDefault, kSidStreamOpenPerUse).initialize(),
        50006u);
    EXPECT_EQ(SidImageReader(missing, false, kSidMemoryDefault, kSidStreamOpenPerUse).initialize(), kSidNotSidFile);
    // An image number the container does not hold.
    auto stream = Gen3Bytes::streamOf(single);
    EXPECT_EQ(Gen3SingleImageReader(stream.get(), 9, nullptr, kSidMemoryDefault, kSidStreamOpenPerUse).initialize(),
              kGen3Missing);
}
