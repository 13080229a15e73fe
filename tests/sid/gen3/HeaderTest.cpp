/*
 * Checks how Gen3 header packets, planeset packets, georeference records and metadata packets are
 * parsed, refused and written back. Input bytes are built by hand, read through a memory stream,
 * and the resulting fields, status codes and stream positions are compared with worked values. The
 * metadata tests add a layer: bytes are loaded into a Gen3PacketDB, Finder exposes it, and the
 * reader or tool works through that finder. The database must therefore be loaded first and
 * outlive both.
 */
#include "Gen3Bytes.h"
#include "sid/gen3/Gen3GeorefData.h"
#include "sid/gen3/Gen3HeaderPacket.h"
#include "sid/gen3/Gen3Metadata.h"
#include "sid/gen3/Gen3PacketDB.h"
#include "sid/gen3/Gen3PlanesetPacket.h"
#include "sid/gen3/Gen3Status.h"

#include <gtest/gtest.h>

using namespace Sid;
using namespace Gen3Bytes;

namespace {

// Header content whose defaults parse successfully, so a test changes just the fields it is about.
// The support and scaleOffset fields reach the bytes only when flag bit 15 is set.
struct Record {
    std::uint64_t flags = 6;
    std::uint32_t width = 1000, height = 600;
    std::uint8_t levels = 3;
    std::uint16_t bands = 1;
    std::uint8_t planes = 32;
    std::uint16_t block = 64;
    std::uint8_t precision = 8;
    std::int32_t min = 0, max = 255;
    std::uint8_t bac = 1;
    GeomRect<int, true> support{0, 0, 0, 0};
    std::int8_t scaleOffset = 0;

    Bytes bytes() const
    {
        Writer w;
        // The order and widths are the layout the reader expects. This line writes 23 bytes and
        // the next statement 17, which makes the 40 bytes the tests count on.
        w.u64(flags).u32(width).u32(height).u8(levels).u16(bands).u8(planes).u16(block).u8(precision);
        w.u32(static_cast<std::uint32_t>(min))
            .u32(static_cast<std::uint32_t>(max))
            .u8(1)
            .u8(1)
            .u8(1)
            .u32(0)
            .u8(0)
            .u8(bac);
        // The optional block is four 4-byte corners and one offset byte, so the content grows from
        // 40 to 57 bytes.
        if (flags & (1u << 15))
            w.u32(static_cast<std::uint32_t>(support.x0))
                .u32(static_cast<std::uint32_t>(support.y0))
                .u32(static_cast<std::uint32_t>(support.x1))
                .u32(static_cast<std::uint32_t>(support.y1))
                .u8(static_cast<std::uint8_t>(scaleOffset));
        return w.bytes;
    }
};

// Parses content as the header packet of image 4, version 0.minor, and returns the reader's
// status. The packet is replaced on every call, even a failing one, so a caller can reuse its
// pointer.
Status readHeader(const Bytes& content, std::unique_ptr<Gen3HeaderPacket>& packet, std::uint8_t minor = 0,
                  std::int64_t* consumed = nullptr)
{
    packet = std::make_unique<Gen3HeaderPacket>(Gen3PacketType(kGen3HeaderPacket, 0, 0, 4, 0, minor));
    auto stream = streamOf(content);
    IOStreamReader<true> reader(*stream);
    Gen3HeaderPacketReader headerReader(*packet);
    const Status status = headerReader.read(reader, static_cast<std::int64_t>(content.size()));
    if (consumed)
        *consumed = stream->tell();
    return status;
}

TEST(Gen3HeaderPacket, ReadsTheRecordAndBuildsTheSubbandTable)
{
    std::unique_ptr<Gen3HeaderPacket> packet;
    std::int64_t consumed = 0;
    ASSERT_EQ(readHeader(Record().bytes(), packet, 0, &consumed), 0u);
    EXPECT_EQ(consumed, 40);
    const Gen3ImageInfo& info = *packet->getImageInfo();
    EXPECT_EQ(info.getImageNumber(), 4u);
    EXPECT_EQ(info.getDataType(), kGen3DataUint8);
    EXPECT_TRUE(info.isOptimizable());
    EXPECT_FALSE(info.isCroppedOrScaled());
    // Without a support block the support is the whole image. Its corners are inclusive, hence 999
    // and 599.
    EXPECT_EQ(info.getSupport(), (GeomRect<int, true>(0, 0, 999, 599)));
    // Three levels give 1 + 3 * 4 = 13 sub-bands, smallest first. The sides halve at each level,
    // from 1000 x 600 to 500 x 300, 250 x 150 and 125 x 75, and the extra sub-band has the
    // smallest size.
    ASSERT_EQ(info.getNumSubbands(), 13);
    const std::uint32_t sizes[13][2] = {{125, 75},  {125, 75},  {125, 75},  {125, 75},  {125, 75},
                                        {250, 150}, {250, 150}, {250, 150}, {250, 150}, {500, 300},
                                        {500, 300}, {500, 300}, {500, 300}};
    for (std::uint8_t s = 0; s < 13; ++s) {
        EXPECT_EQ(info.getSubband(s).width, sizes[s][0]) << int{s};
        EXPECT_EQ(info.getSubband(s).height, sizes[s][1]) << int{s};
    }
    // Partial blocks count: 300 / 64 rounds up to 5 rows and 500 / 64 to 8 columns.
    EXPECT_EQ(info.getSubband(12).subblockRows, 5);
    EXPECT_EQ(info.getSubband(12).subblockColumns, 8);
    std::uint16_t w = 0, h = 0, row = 0, col = 0;
    // Blocks are numbered row by row from 0, so 39 = 4 * 8 + 7 is the last one. It holds the
    // remainder: 500 - 7 * 64 = 52 wide and 300 - 4 * 64 = 44 high.
    info.getSubblockRowCol(12, 39, row, col);
    EXPECT_EQ(row, 4);
    EXPECT_EQ(col, 7);
    info.getSubblockWidthHeight(12, 39, w, h);
    EXPECT_EQ(w, 52);
    EXPECT_EQ(h, 44);
    GeomRect<int, true> support;
    info.getSubblockSupport(12, 39, support);
    EXPECT_EQ(support, (GeomRect<int, true>(448, 256, 499, 299)));
    // 5 sub-bands of 2 x 2 blocks, 4 of 4 x 3, 4 of 8 x 5.
    EXPECT_EQ(info.getTotalNumSubblocks(), 5u * 4 + 4u * 12 + 4u * 40);
}

TEST(Gen3ImageInfo, OddSizesAndLevelLimits)
{
    const Gen3ImageInfo info(0, 5, 3, 1, 1, 32, 64, kGen3DataUint8, 0, 255, kGen3ColorGray, kGen3ColorGray,
                             kTransformNone, kGen3Wavelet53, kGen3SubblockPlain, 0, kGen3BacFirst,
                             kGen3BoundarySymmetric, false, kGen3OrderNone, kGen3StyleNotSet);
    // An odd side splits into a rounded-up and a rounded-down half: 5 into 3 and 2, 3 into 2 and
    // 1. Sub-bands 1 to 4 are the four pairings, and their areas 6 + 4 + 3 + 2 add up to the 15
    // image samples.
    const std::uint32_t sizes[5][2] = {{3, 2}, {3, 2}, {2, 2}, {3, 1}, {2, 1}};
    for (std::uint8_t s = 0; s < 5; ++s) {
        EXPECT_EQ(info.getSubband(s).width, sizes[s][0]);
        EXPECT_EQ(info.getSubband(s).height, sizes[s][1]);
    }
    // The limits match halving the smaller side, rounding up, until it is at most 4: 9 goes to 5
    // and then 3, so two levels, while 4 x 1000 allows none.
    EXPECT_EQ(Gen3ImageInfo::calcMaxNLev(4, 1000), 0u);
    EXPECT_EQ(Gen3ImageInfo::calcMaxNLev(8, 8), 1u);
    EXPECT_EQ(Gen3ImageInfo::calcMaxNLev(9, 9), 2u);
    EXPECT_EQ(Gen3ImageInfo::calcMaxNLev(1024, 1024), 8u);
    EXPECT_EQ(Gen3Type::getDataTypeFromBitsPrecision(12), kGen3DataNone);
    EXPECT_EQ(Gen3Type::toGen3(kSampleFloat32), kGen3DataNone);
    EXPECT_EQ(Gen3Type::toGen3(kSampleSint16), kGen3DataSint16);
    EXPECT_EQ(Gen3Type::toSDK(kGen3ColorCMYK), kColorSpaceCMYK);

    Gen3ImageInfo cropped(info);
    // The support origin (100, 50) is added to the requested rectangle, so (0, 0, 9, 9) becomes
    // (100, 50, 109, 59).
    cropped.setSupport(GeomRect<int, true>(100, 50, 199, 99), 0);
    GeomRect<int, true> out;
    cropped.projectSupportToScale(0, GeomRect<int, true>(0, 0, 9, 9), true, out);
    EXPECT_EQ(out, (GeomRect<int, true>(100, 50, 109, 59)));
}

// Cases start from a valid record and change only what they name. Note that kGen3ShortRead does
// not always mean missing bytes: version 0.1 and coder values 0 and 6 yield it on a complete
// record.
TEST(Gen3HeaderPacket, RefusesWhatItCannotDecode)
{
    struct Case {
        const char* what;
        Record record;
        std::uint8_t minor;
        Status status;
    };
    const auto with = [](auto change) {
        Record r;
        change(r);
        return r;
    };
    const Case cases[] = {
        {"version 0.1", Record(), 1, kGen3ShortRead},
        {"flag 6", with([](Record& r) { r.flags |= 1u << 6; }), 0, kGen3Incompatible},
        {"flag 40", with([](Record& r) { r.flags |= std::uint64_t{1} << 40; }), 0, kGen3Incompatible},
        {"shifted", with([](Record& r) { r.flags |= 1u << 17; }), 0, kGen3Incompatible},
        {"coder 6", with([](Record& r) { r.bac = 6; }), 0, kGen3ShortRead},
        {"coder 0", with([](Record& r) { r.bac = 0; }), 0, kGen3ShortRead},
        {"no planes", with([](Record& r) { r.planes = 0; }), 0, kGen3Incompatible},
        {"no bands", with([](Record& r) { r.bands = 0; }), 0, kGen3Incompatible},
        {"block 0", with([](Record& r) { r.block = 0; }), 0, kGen3Incompatible},
        {"width 0", with([](Record& r) { r.width = 0; }), 0, kGen3Incompatible},
        {"height 2^31", with([](Record& r) { r.height = 0x80000000u; }), 0, kGen3Incompatible},
        {"64 levels", with([](Record& r) { r.levels = 64; }), 0, kGen3Incompatible},
        {"65536 block rows", with([](Record& r) {
             // One-sample blocks make 65536 rows, one more than a 16-bit count can hold.
             r.block = 1;
             r.levels = 0;
             r.height = 65536;
         }),
         0, kGen3Incompatible},
        {"65535 x 65535 blocks", with([](Record& r) {
             // Accepted with status 0: 65535 * 65535 = 4294836225 blocks still fit in 32 bits, and
             // zero levels means a single sub-band.
             r.block = 1;
             r.levels = 0;
             r.width = r.height = 65535;
         }),
         0, 0},
        {"inverted support", with([](Record& r) {
             // Bit 15 is needed, or bytes() would leave the support out.
             r.flags |= 1u << 15;
             r.support = {10, 0, 9, 5};
         }),
         0, kGen3Incompatible},
        {"negative support", with([](Record& r) {
             r.flags |= 1u << 15;
             r.support = {-1, 0, 9, 5};
         }),
         0, kGen3Incompatible},
    };
    for (const Case& c : cases) {
        std::unique_ptr<Gen3HeaderPacket> packet;
        EXPECT_EQ(readHeader(c.record.bytes(), packet, c.minor), c.status) << c.what;
    }
    // One level over 65535 x 65535 one-coefficient sub-blocks: five grids of about 2^30, beyond 32 bits.
    Record big;
    // Each grid alone is within limits here, with at most 32768 rows and columns, so the refusal
    // has to come from the total.
    big.block = 1;
    big.levels = 1;
    big.width = big.height = 65535;
    std::unique_ptr<Gen3HeaderPacket> packet;
    EXPECT_EQ(readHeader(big.bytes(), packet), kGen3Incompatible);
    Record shortRecord;
    Bytes bytes = shortRecord.bytes();
    bytes.resize(39);
    EXPECT_EQ(readHeader(bytes, packet), kGen3ShortRead);
}

TEST(Gen3HeaderPacket, SupportBlockAndWriteBack)
{
    Record r;
    // Bit 2, the optimizable flag, is clear here, and bit 15 announces the support block.
    r.flags = 2 | 1u << 15;
    r.support = {0, 0, 999, 599};
    std::unique_ptr<Gen3HeaderPacket> packet;
    std::int64_t consumed = 0;
    ASSERT_EQ(readHeader(r.bytes(), packet, 0, &consumed), 0u);
    EXPECT_EQ(consumed, 57);
    EXPECT_FALSE(packet->getImageInfo()->isCroppedOrScaled());
    EXPECT_FALSE(packet->getImageInfo()->isOptimizable());
    // A non-zero scale offset is enough to count as cropped or scaled, even though the support
    // still covers the whole image.
    r.scaleOffset = 1;
    ASSERT_EQ(readHeader(r.bytes(), packet), 0u);
    EXPECT_TRUE(packet->getImageInfo()->isCroppedOrScaled());

    // The writer takes the optimizable bit from the record.
    packet->getMutableImageInfo()->setOptimizable(true);
    auto out = streamOf({});
    IOStreamWriter<true> writer(*out);
    Gen3HeaderPacketWriter headerWriter(*packet);
    ASSERT_EQ(headerWriter.write(writer), 0u);
    // Apart from the optimizable bit, the record must survive the round trip unchanged, support
    // block included.
    Record expected = r;
    expected.flags |= 4;
    EXPECT_EQ(bytesOf(*out), expected.bytes());
}

TEST(Gen3PlanesetPacket, ReadsTheFixedPart)
{
    struct Case {
        std::uint8_t major, minor;
        Bytes content;
        Status status;
    };
    // Two bytes for order and style, then an 8-byte plane count: 0x01F4 is 500.
    const Bytes fixed = {0x01, 0x02, 0, 0, 0, 0, 0, 0, 0x01, 0xF4};
    // Versions 0.0 and 0.1 are accepted, while 1.0 and 0.2 are refused with the same content. The
    // last case lacks one of the ten bytes.
    const Case cases[] = {{0, 1, fixed, 0},
                          {0, 0, fixed, 0},
                          {1, 0, fixed, kGen3Incompatible},
                          {0, 2, fixed, kGen3Incompatible},
                          {0, 1, Bytes(fixed.begin(), fixed.end() - 1), kGen3ShortRead}};
    for (const Case& c : cases) {
        Gen3PlanesetPacket packet(Gen3PacketType(kGen3PlanesetPacket, 0, 0, 0, c.major, c.minor));
        // Three filler bytes place the content at a non-zero position, which shows that the data
        // offset is absolute: 3 + 10 = 13. streamOf() rewinds, so the seek to the end is needed
        // before appending.
        auto stream = streamOf(Bytes(3, 0));
        stream->seek(0, kSeekFromEnd);
        stream->write(c.content.data(), static_cast<std::uint32_t>(c.content.size()));
        stream->seek(3, kSeekFromStart);
        IOStreamReader<true> reader(*stream);
        Gen3PlanesetPacketReader planesetReader(packet);
        ASSERT_EQ(planesetReader.read(reader, static_cast<std::int64_t>(c.content.size())), c.status);
        if (c.status)
            continue;
        EXPECT_EQ(packet.getOrder(), kGen3OrderPipe);
        EXPECT_EQ(packet.getStyle(), kGen3StyleDataFirst);
        EXPECT_EQ(packet.getPlaneCount(), 500u);
        EXPECT_EQ(packet.getDataOffset(), 13);
        const auto copy = packet.createCopy();
        EXPECT_EQ(static_cast<Gen3PlanesetPacket&>(*copy).getDataOffset(), 13);
        // No data offset is set on this packet, yet it must compare equal to the one that was
        // read.
        Gen3PlanesetPacket moved(packet.getPacketType());
        moved.setOrder(kGen3OrderPipe);
        moved.setStyle(kGen3StyleDataFirst);
        moved.setPlaneCount(500);
        EXPECT_TRUE(moved == static_cast<const Gen3Packet&>(packet));
    }
}

TEST(Gen3GeorefData, ReadsAndWritesRecords)
{
    Gen3GeorefData empty;
    // A record is one flags byte followed by the parts it announces; 0 announces none and is
    // valid.
    ASSERT_EQ(empty.read(*streamOf({0}), kGen3ColorGray), 0u);
    EXPECT_FALSE(empty.hasGeoData());
    auto out = streamOf({});
    ASSERT_EQ(empty.write(*out), 0u);
    EXPECT_EQ(bytesOf(*out), Bytes{0});
    // Bit 4 lies outside the four known parts and is refused. 0x0F is a valid flags byte, but
    // three more bytes cannot hold the parts it promises.
    EXPECT_EQ(empty.read(*streamOf({0x10}), kGen3ColorGray), kGen3BadGeoref);
    EXPECT_EQ(empty.read(*streamOf({0x0F, 1, 2, 3}), kGen3ColorGray), kGen3ShortRead);

    Gen3GeorefData data;
    data.setGeoData(100.5, 200.25, 300, 50, 2.5, -2.5);
    data.setZNumber(17);
    BandPixel noData(kColorSpaceGrayscale, 1, kSampleUint8, nullptr);
    noData.setSampleValuesUint8(std::uint8_t{0});
    BandPixel background(kColorSpaceRGB, 3, kSampleUint16, nullptr);
    const std::uint16_t values[3] = {1, 2, 3};
    background.setSampleValuesUint16(values);
    ASSERT_EQ(data.setNoDataPixel(&noData), 0u);
    ASSERT_EQ(data.setBackgroundPixel(&background), 0u);
    auto stream = streamOf({});
    ASSERT_EQ(data.write(*stream), 0u);
    const Bytes bytes = bytesOf(*stream);
    // Flags, six 8-byte doubles, the 4-byte Z number, then the two pixels. A pixel is a 2-byte
    // band count, a type byte and its samples, so three 16-bit samples take 2 + 1 + 6 = 9 bytes.
    ASSERT_EQ(bytes.size(), 1u + 48 + 4 + 4 + 9);
    EXPECT_EQ(bytes[0], 0x0F);
    EXPECT_EQ(Bytes(bytes.begin() + 1, bytes.begin() + 9), (Bytes{0x40, 0x59, 0x20, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Bytes(bytes.end() - 13, bytes.end()), (Bytes{0, 1, 5, 0, 0, 3, 7, 0, 1, 0, 2, 0, 3}));

    Gen3GeorefData back;
    // The stored pixels carry no colour space, so the reader is told which one applies.
    ASSERT_EQ(back.read(*streamOf(bytes), kGen3ColorRGB), 0u);
    EXPECT_EQ(back.getXUL(), 100.5);
    EXPECT_EQ(back.getYRes(), -2.5);
    EXPECT_EQ(back.getZNumber(), 17u);
    ASSERT_NE(back.getBackgroundPixel(), nullptr);
    EXPECT_EQ(back.getBackgroundPixel()->getColorSpace(), kColorSpaceRGB);
    EXPECT_EQ(back.getBackgroundPixel()->getSampleValueUint16(2), 3);
    EXPECT_EQ(back.getNoDataPixel()->getSampleValueUint8(0), 0);

    // Float samples are stored without values and read back as absent.
    Gen3GeorefData floats;
    BandPixel floatPixel(kColorSpaceGrayscale, 1, kSampleFloat32, nullptr);
    floats.setNoDataPixel(&floatPixel);
    auto floatStream = streamOf({});
    floats.write(*floatStream);
    // Flag 4 announces the no-data pixel: band count 1 and type byte 0, with no samples after it.
    EXPECT_EQ(bytesOf(*floatStream), (Bytes{4, 0, 1, 0}));
    Gen3GeorefData floatBack;
    ASSERT_EQ(floatBack.read(*streamOf(bytesOf(*floatStream)), kGen3ColorGray), 0u);
    EXPECT_EQ(floatBack.getNoDataPixel(), nullptr);
}

// A finder over one packet database, as a container is.
class Finder : public Gen3PacketFinder {
public:
    explicit Finder(const Gen3PacketDB& db) : db_(db) {}
    Status db_findSinglePacket(const Gen3PacketType& type, Gen3Packet*& packet) const override
    {
        return db_.findSinglePacket(type, packet);
    }
    Status db_findMultiplePackets(const Gen3PacketType& type, std::list<Gen3Packet*>& packets) const override
    {
        return db_.findMultiplePackets(type, packets);
    }
    Status db_copyDatabase(std::unique_ptr<Gen3PacketDB>& copy) const override
    {
        // The caller's previous copy is replaced before copying starts, so a failing status still
        // comes with a new object.
        copy = std::make_unique<Gen3PacketDB>();
        return copy->copyDatabase(db_);
    }

private:
    const Gen3PacketDB& db_;
};

TEST(Gen3MetadataReader, ListsExtractsAndReadsTheGeoreference)
{
    Writer geo;
    geo.u8(1);
    // Flags byte 1 is followed by six doubles; bit_cast keeps their bits so that u64() can store
    // them big-endian.
    for (double v : {10.0, 20.0, 30.0, 0.0, 1.0, 2.5})
        geo.u64(std::bit_cast<std::uint64_t>(v));
    Writer geoContent;
    // Metadata content begins with a 4-byte payload length, here 1 + 6 * 8 = 49.
    geoContent.u32(geo.size()).raw(geo.bytes);
    Writer w;
    w.raw(versionRecord())
        .raw(packet(2, 5, 0, 0, {0, 0, 0, 3, 'a', 0, 'b'}, 1))
        .raw(packet(2, 5, 0, 0, geoContent.bytes, 3));
    w.raw(packet(2, 6, 0, 0, {0, 0, 0, 9, 1}, 1)); // a length beyond the packet
    auto stream = streamOf(w.bytes);
    IOStreamReader<true> reader(*stream);
    Gen3PacketDB db;
    // Loading succeeds because the packet's outer length is right. The bad inner length, 9 with
    // one byte present, surfaces when the metadata reader is initialized.
    ASSERT_EQ(db.loadImage(reader), 0u);
    Finder finder(db);
    Gen3MetadataReader metadata(finder);
    EXPECT_EQ(metadata.initialize(), kGen3ShortRead);

    Gen3PacketDB good;
    // The broken packet was appended last, so cutting its size off the end leaves the two good
    // ones.
    Bytes valid(w.bytes.begin(),
                w.bytes.end() - static_cast<std::ptrdiff_t>(packet(2, 6, 0, 0, {0, 0, 0, 9, 1}, 1).size()));
    auto goodStream = streamOf(valid);
    IOStreamReader<true> goodReader(*goodStream);
    ASSERT_EQ(good.loadImage(goodReader), 0u);
    Finder goodFinder(good);
    Gen3MetadataReader reader2(goodFinder);
    ASSERT_EQ(reader2.initialize(), 0u);
    EXPECT_EQ(reader2.getList().size(), 2u);
    EXPECT_TRUE(reader2.lookup(Gen3MetadataDesc(1, 0, 5)));
    EXPECT_FALSE(reader2.lookup(Gen3MetadataDesc(1, 0, 6)));
    auto out = streamOf({});
    ASSERT_EQ(reader2.extract(Gen3MetadataDesc(1, 0, 5), *out), 0u);
    // Extraction yields the payload without its length prefix, and a zero byte inside does not end
    // it.
    EXPECT_EQ(bytesOf(*out), (Bytes{'a', 0, 'b'}));
    EXPECT_EQ(reader2.extract(Gen3MetadataDesc(1, 0, 6), *out), kGen3BadRequest);

    // Starts as true so that the call for image 6 has to clear it. A missing georeference is
    // reported through this flag, not as an error status.
    bool found = true;
    Gen3GeorefData data;
    ASSERT_EQ(reader2.extractGeorefData(6, found, data, kGen3ColorGray), 0u);
    EXPECT_FALSE(found);
    ASSERT_EQ(reader2.extractGeorefData(5, found, data, kGen3ColorGray), 0u);
    EXPECT_TRUE(found);
    EXPECT_EQ(data.getYUL(), 20.0);
    EXPECT_EQ(data.getYRes(), 2.5);
}

// Supplies the payload alone; the tool puts the length prefix 0, 0, 0, 10 in front of it.
class TenBytes : public Gen3MetadataAdderDelegate {
public:
    Status invoke(const Gen3MetadataDesc&, IOStreamInf& out) override
    {
        const Bytes bytes = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
        return out.write(bytes.data(), 10) == 10 ? 0u : kGen3ShortWrite;
    }
};

class Doubler : public Gen3MetadataModifierDelegate {
public:
    Status invoke(const Gen3MetadataDesc&, IOStreamInf& in, IOStreamInf& out) override
    {
        std::uint8_t byte = 0;
        // The input is the payload without its prefix, read up to its end: 'a', 'b' becomes four
        // bytes, and the tool writes a new prefix of 4.
        while (in.read(&byte, 1) == 1) {
            const std::uint8_t two[2] = {byte, byte};
            out.write(two, 2);
        }
        return 0;
    }
};

TEST(Gen3MetadataTool, AddsCopiesModifiesAndRemovesPackets)
{
    Writer w;
    w.raw(versionRecord())
        .raw(packet(2, 5, 0, 0, {0, 0, 0, 2, 'a', 'b'}, 1))
        .raw(packet(2, 5, 0, 0, {0, 0, 0, 1, 'g'}, 2));
    auto stream = streamOf(w.bytes);
    IOStreamReader<true> reader(*stream);
    Gen3PacketDB db;
    ASSERT_EQ(db.loadImage(reader), 0u);
    Finder finder(db);

    Gen3MetadataTool tool(finder);
    ASSERT_EQ(tool.initialize(), 0u);
    EXPECT_EQ(tool.getList().size(), 2u);
    TenBytes ten;
    Doubler doubler;
    // Image 5 already has subtype 1, so adding it again is refused, while the unused subtype 7 is
    // accepted.
    EXPECT_EQ(tool.add(Gen3MetadataDesc(1, 0, 5), ten), kGen3BadRequest);
    ASSERT_EQ(tool.add(Gen3MetadataDesc(7, 0, 5), ten), 0u);
    EXPECT_EQ(tool.modify(Gen3MetadataDesc(7, 0, 5), doubler), kGen3BadRequest); // not in the file
    std::int64_t offset = 0, length = 0;
    EXPECT_EQ(tool.getFileOffset(Gen3MetadataDesc(7, 0, 5), offset, length), kFailure);
    ASSERT_EQ(tool.getFileOffset(Gen3MetadataDesc(2, 0, 5), offset, length), 0u);
    EXPECT_EQ(offset, 8 + 21 + 15); // after the version record, the first packet and the second header
    // The range covers the whole packet content: the 4-byte length prefix and 'g'.
    EXPECT_EQ(length, 5);
    ASSERT_EQ(tool.modify(Gen3MetadataDesc(1, 0, 5), doubler), 0u);
    ASSERT_EQ(tool.remove(Gen3MetadataDesc(2, 0, 5)), 0u);
    // The packet is already marked for removal, so a second request is refused.
    EXPECT_EQ(tool.remove(Gen3MetadataDesc(2, 0, 5)), kGen3BadRequest);

    auto out = streamOf({});
    // The requests take effect in this output: the added packet comes before the modified one, as
    // they were requested, and the removed one is absent.
    ASSERT_EQ(tool.execute(*out), 0u);
    Writer expected;
    expected.raw(versionRecord()).raw(packet(2, 5, 0, 0, {0, 0, 0, 10, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 7));
    expected.raw(packet(2, 5, 0, 0, {0, 0, 0, 4, 'a', 'a', 'b', 'b'}, 1));
    EXPECT_EQ(bytesOf(*out), expected.bytes);

    // Starts again from the same finder. Both original packets are still there to copy, so the
    // earlier edits must not have touched the database.
    Gen3MetadataSupport fresh(&finder);
    ASSERT_EQ(fresh.initialize(), 0u);
    ASSERT_EQ(fresh.requestCopyAll(false), 0u);
    EXPECT_EQ(fresh.getNumPendingActions(), 2u);
    // Copying all has already queued this packet, and a second action for it is refused.
    EXPECT_EQ(fresh.requestCopy(Gen3MetadataDesc(1, 0, 5)), kGen3BadRequest);
    Gen3PacketDB target;
    ASSERT_EQ(fresh.execute(&target), 0u);
    auto copied = streamOf({});
    IOStreamWriter<true> writer(*copied);
    ASSERT_EQ(target.write(writer), 0u);
    EXPECT_EQ(bytesOf(*copied), w.bytes);
    EXPECT_EQ(fresh.execute(nullptr), kGen3BadRequest);
}

} // namespace
