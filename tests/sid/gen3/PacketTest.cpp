/*
 * Tests the packet layer of the container format: packet headers, the version record, and the
 * database that lists packets and loads them on request. Containers are built in memory as bytes,
 * read through a stream reader into a Gen3PacketDB, and then searched, loaded or written back.
 * Listing makes one proxy per packet from its header, and a packet's object appears when a search
 * or a load asks for it. Many expected values are stream offsets, which add up from the 8-byte
 * version record and the header and body sizes of the packets in front. The last tests feed cut,
 * inconsistent and randomly changed containers.
 */
#include "Gen3Bytes.h"
#include "sid/gen3/Gen3HeaderPacket.h"
#include "sid/gen3/Gen3PacketDB.h"
#include "sid/gen3/Gen3PlanesetPacket.h"
#include "sid/gen3/Gen3Status.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

using namespace Sid;
using namespace Gen3Bytes;

namespace {

// The left operand is taken by value, so it can be extended and returned without touching the
// caller's bytes.
Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(Gen3PacketType, WritesTheWorkedHeaderAndPatchesItsLength)
{
    // The 16 bytes are 2 leading ones, 4 for image number 3, 2 for version 0.1 and 8 for the
    // length, which therefore starts at offset 8.
    const Gen3PacketType type(kGen3PlanesetPacket, 0, 0, 3, 0, 1);
    EXPECT_EQ(type.computeHeaderLength(), 16u);
    auto stream = streamOf({});
    IOStreamWriter<true> writer(*stream);
    std::int64_t lengthPosition = 0;
    ASSERT_EQ(type.writeHeader(writer, lengthPosition), 0u);
    EXPECT_EQ(lengthPosition, 8);
    // The length is not known when the header is written, so its field holds all ones until
    // rewriteHeader fills it in. Left that way, it reads as a packet that runs to the end of its
    // stream.
    EXPECT_EQ(bytesOf(*stream), (Bytes{0x44, 0x07, 0, 0, 0, 3, 0, 1, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
    // 1000 is 0x03E8. After the patch the position has to be behind the header again, or the body
    // would overwrite the length field.
    ASSERT_EQ(type.rewriteHeader(writer, lengthPosition, 1000), 0u);
    EXPECT_EQ(stream->tell(), 16);
    const Bytes written = bytesOf(*stream);
    EXPECT_EQ(written, (Bytes{0x44, 0x07, 0, 0, 0, 3, 0, 1, 0, 0, 0, 0, 0, 0, 0x03, 0xE8}));

    Gen3PacketType back;
    auto in = streamOf(written);
    IOStreamReader<true> r(*in);
    std::int64_t length = 0;
    ASSERT_EQ(back.readHeader(r, length), 0u);
    EXPECT_EQ(back.getType(), kGen3PlanesetPacket);
    EXPECT_EQ(back.getImageNumber(), 3u);
    EXPECT_EQ(back.getMinorVersion(), 1);
    EXPECT_EQ(length, 1000);
    EXPECT_EQ(back.getHeaderLength(), 16);
}

TEST(Gen3PacketType, ReadsHeadersOfEveryWidth)
{
    struct Case {
        Bytes bytes;
        Status status;
        int type;
        std::uint32_t subtype, subsubtype;
        std::int64_t length, headerLength;
    };
    // The fields vary in width and can be absent. In the first case 0x00 0x05 is the subtype, 0x02
    // the subsubtype and 0x00 0x2A the length 42, which with the 2 leading bytes makes a header of
    // 7. The three incompatible headers are still parsed in full, so their length is known too.
    // The last one breaks off inside the subtype.
    const Case cases[] = {
        {{0x01, 0x91, 0x00, 0x05, 0x02, 0x00, 0x2A}, 0, 1, 5, 2, 42, 7},
        {{0x01, 0x00, 0x09}, 0, 1, 0, 0, 9, 3},
        {{0x81, 0x00, 0x09}, kGen3Incompatible, 1, 0, 0, 9, 3},
        {{0x21, 0x00, 0x09}, kGen3Incompatible, 1, 0, 0, 9, 3},
        {{0x11, 0x00, 0x09}, kGen3Incompatible, 1, 0, 0, 9, 3},
        {{0x01, 0xC2, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00}, 0, 1, 65536, 0, 256, 10},
        {{0x01, 0x91, 0x00}, kGen3ShortRead, 1, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        auto stream = streamOf(c.bytes);
        IOStreamReader<true> reader(*stream);
        Gen3PacketType type;
        std::int64_t length = 0;
        EXPECT_EQ(type.readHeader(reader, length), c.status);
        EXPECT_EQ(type.getType(), c.type);
        // After a short read just the type is checked; it comes from the first byte, which was
        // still there.
        if (c.status == kGen3ShortRead)
            continue;
        EXPECT_EQ(type.getSubtype(), c.subtype);
        EXPECT_EQ(type.getSubsubtype(), c.subsubtype);
        EXPECT_EQ(length, c.length);
        EXPECT_EQ(type.getHeaderLength(), c.headerLength);
    }
}

TEST(Gen3PacketType, WritesTheNarrowestSubtypeAndMatchesWildcards)
{
    // 256 does not fit into one byte, so the subtype takes two. Image number 0 and version 0.0
    // take no bytes at all, which leaves 2 + 2 + 8 = 12.
    const Gen3PacketType wide(kGen3MetadataPacket, 256, 0, 0, 0, 0);
    auto stream = streamOf({});
    IOStreamWriter<true> writer(*stream);
    std::int64_t lengthPosition = 0;
    ASSERT_EQ(wide.writeHeader(writer, lengthPosition), 0u);
    EXPECT_EQ(bytesOf(*stream), (Bytes{0x02, 0x83, 0x01, 0x00, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));

    // The versions 9.9 and 0.0 differ and the types still compare equal: versions play no part in
    // a match.
    const Gen3PacketType any(kGen3MetadataPacket, Gen3PacketType::ANY_SUBTYPE, 0, 0, 9, 9);
    EXPECT_TRUE(any == wide);
    EXPECT_FALSE(Gen3PacketType(kGen3MetadataPacket, 3, 0, 0, 0, 0) == wide);
    // A type of -1 matches any type, while the subtype still has to agree.
    EXPECT_TRUE(Gen3PacketType(static_cast<Gen3PacketTypeEnum>(-1), 256, 0, 0, 0, 0) == wide);
    // Types without a name give null, so a caller has to test the result before printing it.
    EXPECT_EQ(Gen3PacketType::name(kGen3UnknownPacket), nullptr);
    EXPECT_EQ(Gen3PacketType::name(static_cast<Gen3PacketTypeEnum>(8)), nullptr);
    EXPECT_STREQ(Gen3PacketType::name(kGen3ContentsPacket), "Contents");
}

TEST(Gen3Version, AcceptsLettersUpToTheSupportedOne)
{
    struct Case {
        Bytes bytes;
        Status status;
    };
    // The letter counts within release 3.0.26: 't' is the last one accepted. A higher release is
    // refused even with the low letter 'a', and a wrong signature gives the same status as a
    // version that is too new. Seven bytes are one short of a record.
    const Case cases[] = {
        {versionRecord('q'), 0},
        {versionRecord('t'), 0},
        {versionRecord('u'), kGen3Incompatible},
        {{'m', 's', 'i', 'd', 3, 0, 27, 'a'}, kGen3Incompatible},
        {{'M', 'S', 'I', 'D', 3, 0, 26, 'q'}, kGen3Incompatible},
        {{'m', 's', 'i', 'd', 3, 0, 26}, kGen3ShortRead},
    };
    for (const Case& c : cases) {
        Gen3Version version;
        EXPECT_EQ(version.read(*streamOf(c.bytes)), c.status);
    }
    // toString() hands over a new array that the caller must free with delete[], which the
    // unique_ptr does.
    std::unique_ptr<char[]> text(Gen3Version(3, 0, 26, 'q').toString());
    EXPECT_STREQ(text.get(), "3.0.26.q");
}

// A container of a header-less unknown packet, a Gen2 packet for image 2, an index packet and a
// planeset packet for image 2.
Bytes smallContainer()
{
    // The packets start at offsets 8, 22, 56 and 67, and the container ends at 94.
    Writer w;
    w.raw(versionRecord());
    w.raw(packet(0, 0, 0, 0, {1, 2, 0, 4}));
    w.raw(packet(7, 2, 0, 0, Bytes(20, 0xAB)));
    w.raw(packet(3, 0, 0, 0, {9}));
    w.raw(packet(4, 2, 0, 1, {0x01, 0x02, 0, 0, 0, 0, 0, 0, 0x01, 0xF4, 0xEE}));
    return w.bytes;
}

TEST(Gen3PacketDB, ListsPacketsWithoutReadingThemAndLoadsEachOnce)
{
    auto stream = streamOf(smallContainer());
    IOStreamReader<true> reader(*stream);
    Gen3PacketDB db;
    ASSERT_EQ(db.loadImage(reader), 0u);
    ASSERT_EQ(db.getNumObjects(), 4u);
    EXPECT_EQ(db.getRoots()[0]->getObject(), nullptr);

    // Finding a packet loads it, which moves the stream; the position has to be restored
    // afterwards, so that a search does not disturb a caller who is reading the same stream.
    const std::int64_t before = stream->tell();
    Gen3Packet* planeset = nullptr;
    // Type and image number 2 select the packet here; the wildcards leave the rest open. The type
    // is needed because the Gen2 packet also belongs to image 2.
    const Gen3PacketType key(kGen3PlanesetPacket, Gen3PacketType::ANY_SUBTYPE, Gen3PacketType::ANY_SUBSUBTYPE, 2,
                             Gen3PacketType::ANY_MAJOR_VERSION, Gen3PacketType::ANY_MINOR_VERSION);
    ASSERT_EQ(db.findSinglePacket(key, planeset), 0u);
    ASSERT_NE(planeset, nullptr);
    EXPECT_EQ(stream->tell(), before);
    const auto* p = static_cast<Gen3PlanesetPacket*>(planeset);
    EXPECT_EQ(p->getOrder(), kGen3OrderPipe);
    EXPECT_EQ(p->getStyle(), kGen3StyleDataFirst);
    // The plane count comes from the bytes 0x01 0xF4, which are 256 + 244 = 500. The trailing 0xEE
    // is the first byte of plane data, at offset 93.
    EXPECT_EQ(p->getPlaneCount(), 500u);
    // Version record 8 + three packets (10 + 4, 14 + 20, 10 + 1) + the planeset header 16 + 10.
    EXPECT_EQ(p->getDataOffset(), 8 + 14 + 34 + 11 + 16 + 10);
    Gen3Packet* again = nullptr;
    ASSERT_EQ(db.findSinglePacket(key, again), 0u);
    EXPECT_EQ(again, planeset);

    Gen3Packet* gen2 = nullptr;
    // The offsets enclose the embedded stream without its packet header: 36 up to, but not
    // including, 56, which is its 20 bytes.
    ASSERT_EQ(db.findSinglePacket(Gen3PacketType(kGen3Gen2Packet, 0, 0, 2, 0, 0), gen2), 0u);
    ASSERT_NE(gen2, nullptr);
    EXPECT_EQ(static_cast<Gen3Gen2Packet*>(gen2)->getStartOffset(), 8 + 14 + 14);
    EXPECT_EQ(static_cast<Gen3Gen2Packet*>(gen2)->getEndOffset(), 8 + 14 + 34);

    // Two packets carry image number 0 with any type: no single match.
    Gen3Packet* ambiguous = nullptr;
    // An ambiguous search returns status 0 and leaves the pointer null, so a caller has to check
    // the pointer as well as the status.
    const Gen3PacketType anyOfImage0(kGen3AnyPacket, Gen3PacketType::ANY_SUBTYPE, Gen3PacketType::ANY_SUBSUBTYPE, 0, 0,
                                     0);
    EXPECT_EQ(db.findSinglePacket(anyOfImage0, ambiguous), 0u);
    EXPECT_EQ(ambiguous, nullptr);
    // Type 3 has no class.
    Gen3Packet* index = nullptr;
    EXPECT_EQ(db.findSinglePacket(Gen3PacketType(kGen3IndexPacket, 0, 0, 0, 0, 0), index), kGen3Missing);
    std::list<Gen3Packet*> unknown;
    ASSERT_EQ(db.findMultiplePackets(Gen3PacketType(kGen3UnknownPacket, 0, 0, 0, 0, 0), unknown), 0u);
    ASSERT_EQ(unknown.size(), 1u);
    EXPECT_EQ(static_cast<Gen3UnknownPacket*>(unknown.front())->getRawData(), (Bytes{1, 2, 0, 4}));
}

TEST(Gen3PacketDB, CopiesComparesAndWritesBackDatabases)
{
    Writer w;
    w.raw(versionRecord()).raw(packet(0, 0, 0, 0, {1, 2, 0, 4})).raw(packet(2, 1, 0, 0, {0, 0, 0, 2, 7, 8}, 3));
    auto stream = streamOf(w.bytes);
    IOStreamReader<true> reader(*stream);
    Gen3PacketDB db, copy;
    ASSERT_EQ(db.loadImage(reader), 0u);
    // The copy is taken while nothing is loaded, and its proxies read their packets later, so the
    // source stream has to stay alive for both databases.
    ASSERT_EQ(copy.copyDatabase(db), 0u);
    EXPECT_FALSE(db == copy); // proxies that were never loaded are never equal

    // Unloaded, the contents are copied from the stream; loaded, each packet's writer writes them.
    auto raw = streamOf({});
    IOStreamWriter<true> rawWriter(*raw);
    ASSERT_EQ(db.write(rawWriter), 0u);
    EXPECT_EQ(bytesOf(*raw), w.bytes);
    ASSERT_EQ(db.loadAllObjects(), 0u);
    ASSERT_EQ(copy.loadAllObjects(), 0u);
    EXPECT_TRUE(db == copy);
    auto out = streamOf({});
    IOStreamWriter<true> writer(*out);
    // The copy now goes through the packets' own writers, and the result must still match the
    // source byte for byte, version record included.
    ASSERT_EQ(copy.write(writer), 0u);
    EXPECT_EQ(bytesOf(*out), w.bytes);
}

// Proxies whose objects are made on request: loaded once, written with the object's writer.
TEST(Gen3PacketDB, IndirectProxiesMakeTheirObjectsWhenAsked)
{
    struct Maker : DBIndirectObjectDelegate {
        int calls = 0;
        Status invoke(const DBObjectType& type, std::unique_ptr<DBObject>& object) override
        {
            ++calls;
            // The cast relies on the type with which the proxy was registered below, which is a
            // Gen3PacketType.
            auto packet = std::make_unique<Gen3UnknownPacket>(static_cast<const Gen3PacketType&>(type));
            packet->setRawData({9, 8, 7});
            object = std::move(packet);
            return 0;
        }
    };
    struct Writes : DBIndirectStreamDelegate {
        Status invoke(IOStreamInf& out) override
        {
            const std::uint8_t bytes[2] = {5, 6};
            // The delegate supplies the body alone; the database puts the header in front, as the
            // expected bytes below show. A partial write has to be turned into a status here.
            return out.write(bytes, 2) == 2 ? 0u : kGen3ShortWrite;
        }
    };
    auto maker = std::make_shared<Maker>();
    Gen3PacketDB db;
    const Gen3PacketType type(kGen3UnknownPacket, 0, 0, 4, 0, 0);
    // A null parent makes the proxy a root, and roots keep the order in which they were added, so
    // this one is root 0 and the next one root 1.
    db.addProxyByIndirectObject(nullptr, type, maker);
    db.addProxyByIndirectStream(nullptr, type, std::make_shared<Writes>());
    auto out = streamOf({});
    IOStreamWriter<true> writer(*out);
    ASSERT_EQ(db.writeExcludingVersion(writer), 0u);
    EXPECT_EQ(bytesOf(*out), (packet(0, 4, 0, 0, {9, 8, 7}) + packet(0, 4, 0, 0, {5, 6})));
    DBObject* first = nullptr;
    DBObject* again = nullptr;
    // Writing did not keep the object it made, so the first load makes another, and the second
    // load returns that same one.
    ASSERT_EQ(db.loadObject(db.getRoots()[0], first, false), 0u);
    ASSERT_EQ(db.loadObject(db.getRoots()[0], again, false), 0u);
    EXPECT_EQ(first, again);
    EXPECT_EQ(maker->calls, 2); // once for the write, once for the load
    DBObject* streamed = nullptr;
    // Here the bytes the delegate writes are read back as a packet body.
    ASSERT_EQ(db.loadObject(db.getRoots()[1], streamed, false), 0u);
    EXPECT_EQ(static_cast<Gen3UnknownPacket*>(streamed)->getRawData(), (Bytes{5, 6}));
}

TEST(Gen3PacketDB, EndsTheListAtTheStreamOrFailsCleanly)
{
    struct Case {
        Bytes bytes;
        Status status;
        std::size_t proxies;
    };
    Writer toEnd;
    toEnd.raw(versionRecord()).raw({0x00, 0x03}).u64(~std::uint64_t{0}).raw({5, 6, 7});
    Writer past;
    past.raw(versionRecord()).raw(packet(0, 0, 0, 0, {1})).raw({0x00, 0x03}).u64(100).raw({5});
    Writer backwards;
    backwards.raw(versionRecord()).raw({0x00, 0x03}).u64(std::uint64_t{1} << 63 | 5).raw({5});
    Writer cut;
    cut.raw(versionRecord()).raw(packet(0, 0, 0, 0, {1})).raw({0x00});
    // A length of all ones means up to the end of the stream and is valid. A packet of 100 bytes
    // with 1 present is still listed, so two proxies remain beside the error. A length with its
    // top bit set, other than all ones, adds no proxy. A header cut after one byte leaves the
    // packet before it in the list.
    const Case cases[] = {
        {versionRecord(), 0, 0},         {toEnd.bytes, 0, 1},
        {past.bytes, kGen3ShortRead, 2}, {backwards.bytes, kGen3ShortRead, 0},
        {cut.bytes, kGen3ShortRead, 1},  {{'m', 's', 'i'}, kGen3ShortRead, 0},
    };
    for (const Case& c : cases) {
        auto stream = streamOf(c.bytes);
        IOStreamReader<true> reader(*stream);
        Gen3PacketDB db;
        EXPECT_EQ(db.loadImage(reader), c.status);
        EXPECT_EQ(db.getNumObjects(), c.proxies);
    }
    // An embedded generation-2 stream that runs to the end ends with the stream.
    Writer gen2;
    // The data starts at 8 + 10 = 18, and the 5 bytes that follow end the stream at 23, which
    // replaces the open length.
    gen2.raw(versionRecord()).raw({0x07, 0x03}).u64(~std::uint64_t{0}).raw({1, 2, 3, 4, 5});
    auto gen2Stream = streamOf(gen2.bytes);
    IOStreamReader<true> gen2Reader(*gen2Stream);
    Gen3PacketDB gen2Db;
    ASSERT_EQ(gen2Db.loadImage(gen2Reader), 0u);
    Gen3Packet* embedded = nullptr;
    ASSERT_EQ(gen2Db.findSinglePacket(Gen3PacketType(kGen3Gen2Packet, 0, 0, 0, 0, 0), embedded), 0u);
    EXPECT_EQ(static_cast<Gen3Gen2Packet*>(embedded)->getStartOffset(), 18);
    EXPECT_EQ(static_cast<Gen3Gen2Packet*>(embedded)->getEndOffset(), 23);

    // A packet that runs to the end takes every byte that is left.
    auto stream = streamOf(toEnd.bytes);
    IOStreamReader<true> reader(*stream);
    Gen3PacketDB db;
    ASSERT_EQ(db.loadImage(reader), 0u);
    Gen3Packet* raw = nullptr;
    ASSERT_EQ(db.findSinglePacket(Gen3PacketType(kGen3UnknownPacket, 0, 0, 0, 0, 0), raw), 0u);
    EXPECT_EQ(static_cast<Gen3UnknownPacket*>(raw)->getRawData(), (Bytes{5, 6, 7}));
}

TEST(Gen3PacketDB, StopsWhereTheBudgetSays)
{
    Writer w;
    const Bytes a = packet(0, 0, 0, 0, {1, 2});
    const Bytes b = packet(0, 0, 0, 0, {3});
    w.raw(a).raw(b).raw(packet(0, 0, 0, 0, {4}));
    struct Case {
        std::int64_t budget;
        std::size_t proxies;
    };
    // The packets take 12, 11 and 11 bytes, and there is no version record because
    // addProxiesByStream reads packets directly. A budget of 23 is used up exactly after two
    // packets. A budget of 20 ends inside the second one, and then the third is listed as well. A
    // budget of -1 sets no limit.
    const auto ab = static_cast<std::int64_t>(a.size() + b.size());
    for (const Case c : {Case{0, 0}, Case{ab, 2}, Case{ab - 3, 3}, Case{-1, 3}}) {
        auto stream = streamOf(w.bytes);
        IOStreamReader<true> reader(*stream);
        Gen3PacketDB db;
        EXPECT_EQ(db.addProxiesByStream(nullptr, reader, c.budget), 0u);
        EXPECT_EQ(db.getNumObjects(), c.proxies) << c.budget;
    }
}

// Every prefix and many single-byte changes of a container with header, planeset and unknown packets:
// listing and loading give a status, never a fault.
TEST(Gen3PacketDB, SurvivesTruncatedAndMutatedContainers)
{
    Writer header;
    header.u64(6).u32(64).u32(48).u8(2).u16(1).u8(32).u16(16).u8(8).u32(0).u32(255).u8(1).u8(1).u8(1).u32(0).u8(0).u8(
        1);
    Writer w;
    w.raw(smallContainer()).raw(packet(1, 2, 0, 0, header.bytes));
    std::mt19937 random(7);
    // The first trials cut the container to every length from 0 to one byte short of the whole;
    // the 400 after them overwrite three random positions, which may coincide and may hit the
    // version record.
    for (std::size_t trial = 0; trial < w.size() + 400; ++trial) {
        Bytes bytes = w.bytes;
        if (trial < w.size())
            bytes.resize(trial);
        else
            for (int k = 0; k < 3; ++k)
                bytes[random() % bytes.size()] = static_cast<std::uint8_t>(random());
        auto stream = streamOf(bytes);
        IOStreamReader<true> reader(*stream);
        Gen3PacketDB db;
        // The status is ignored on purpose of the test: whatever was listed before an error must
        // still be fit to search and load.
        db.loadImage(reader);
        std::list<Gen3Packet*> all;
        db.findMultiplePackets(Gen3PacketType(kGen3AnyPacket, Gen3PacketType::ANY_SUBTYPE,
                                              Gen3PacketType::ANY_SUBSUBTYPE, Gen3PacketType::ANY_IMAGE_NUMBER, 0, 0),
                               all);
        // Loading proxy by proxy also reaches the packets that come after one that fails.
        for (DBObjectProxy* proxy : db.getRoots()) {
            DBObject* object = nullptr;
            proxy->loadObject(object, false);
        }
    }
}

} // namespace
