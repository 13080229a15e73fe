/*
 * Checks how plane data are found and read in a planeset, from single length codes up to whole
 * stores. A Planeset puts hand-built bytes in a memory stream and hands out readers over them; a
 * Gen3FilePlaneStore scans the codes through one reader in initialize and records positions in its
 * table; readSubblock then uses that table and a reader to fetch the planes of one sub-block. The
 * same bytes are often run through the full and the partial memory model, which must give the same
 * planes. A store has to be initialized with success before it is read. The last tests cover huge
 * claimed grids and damaged bytes.
 */
#include "Gen3Bytes.h"
#include "sid/gen3/Gen3MSPTable.h"
#include "sid/gen3/Gen3PlaneStore.h"
#include "sid/gen3/Gen3Status.h"

#include <gtest/gtest.h>

#include <random>

using namespace Sid;
using namespace Gen3Bytes;

namespace {

// Levels are fixed at 0, so the image has only sub-band 0 and sub-blocks are numbered row by row.
// A 4 x 2 image with blocks of 2, used often below, has exactly two.
Gen3ImageInfo infoOf(std::uint32_t width, std::uint32_t height, std::uint16_t bands, std::uint8_t planes,
                     std::uint16_t block, bool optimizable = false)
{
    return Gen3ImageInfo(0, width, height, 0, bands, planes, block, kGen3DataUint8, 0, 255, kGen3ColorGray,
                         kGen3ColorGray, kTransformNone, kGen3Wavelet53, kGen3SubblockPlain, 0, kGen3BacFirst,
                         kGen3BoundarySymmetric, optimizable, kGen3OrderNone, kGen3StyleNotSet);
}

// A planeset whose plane data are the whole stream.
struct Planeset {
    Gen3ImageInfo info;
    Gen3PlanesetPacket packet;
    std::unique_ptr<IODynamicMemStream> stream;

    Planeset(const Gen3ImageInfo& i, Gen3PlanesetStyle style, Gen3PlanesetOrder order, std::uint8_t minor,
             const Bytes& data)
        : info(i), packet(Gen3PacketType(kGen3PlanesetPacket, 0, 0, 0, 0, minor)), stream(streamOf(data))
    {
        packet.setStyle(style);
        packet.setOrder(order);
        packet.setDataOffset(0);
        // The end is exclusive: it is the offset just after the last byte, not the offset of that
        // byte.
        packet.setDataEnd(static_cast<std::int64_t>(data.size()));
    }
    std::unique_ptr<Gen3FilePlaneReader> reader()
    {
        // Each call makes a new reader over the same stream. The readers therefore share one
        // stream position, which matters when a test uses two at a time or checks tell.
        return Gen3FilePlaneReader::create(info, packet, *stream, false, info.isOptimizable(), true);
    }
};

struct Decoded {
    Status status;
    std::vector<Bytes> planes; // per plane index: the bytes, empty without data
};

Decoded readSubblock(const Gen3FilePlaneStore& store, Gen3FilePlaneReader& reader, const Gen3ImageInfo& info,
                     std::uint32_t subblock)
{
    // One record per plane of the sub-block, with all planes of a band together; plane p of band b
    // lands at b x planes per band + p.
    std::vector<Gen3PlaneData> records(std::size_t{info.getNumBands()} * info.getPlanesPerBand());
    bool found = false;
    Decoded d;
    // Band and plane carry their largest values instead of naming a real plane, because the call
    // fills the records for the whole sub-block. The found flag is dropped, so callers see a
    // sub-block without data as success with empty planes.
    d.status = store.getSubblockData(Gen3PlaneDesc(0, subblock, 0xFFFF, 0xFF), reader, found, records.data());
    // A plane can have data of length zero, with a null pointer; it comes out as empty here, just
    // like a plane without data.
    for (const Gen3PlaneData& r : records)
        d.planes.push_back(r.hasData() && r.getData() ? Bytes(r.getData(), r.getData() + r.getLength()) : Bytes());
    return d;
}

TEST(Gen3PlaneLength, ReadsShortAndLongCodes)
{
    struct Case {
        Bytes bytes;
        bool longCodes;
        Status status;
        bool hasData, raw;
        std::uint64_t value;
        std::uint32_t used;
    };
    // In the first byte 0x80 means data, 0x40 raw, 0x20 that more bytes follow, and the low 5 bits
    // start the value. Later bytes add 7 bits each: 0xA1, 0x05 is 1 + 5 x 32 = 161. In the short
    // form the fourth byte is the last and gives all 8 bits, hence 255 << 19. A run of zero planes
    // is an error because it would cover nothing, while data of length zero (0xC0) is accepted.
    const Case cases[] = {
        {{0x85}, false, 0, true, false, 5, 1},
        {{0xC0}, false, 0, true, true, 0, 1},
        {{0x03}, false, 0, false, false, 3, 1},
        {{0xA1, 0x05}, false, 0, true, false, 161, 2},
        {{0x20, 0x80, 0x80, 0xFF}, false, 0, false, false, 255u << 19, 4},
        {{0xBF, 0x7F}, true, 0, true, false, 31 + 127 * 32, 2},
        {{0xA0, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}, true, kGen3Missing, true, false, 0, 0},
        {{0x00}, false, kGen3ShortRead, false, false, 0, 0},
        {{0x00}, true, kGen3ShortRead, false, false, 0, 0},
        {{0xA1}, false, kGen3ShortRead, true, false, 0, 0},
    };
    for (const Case& c : cases) {
        // The packet's minor version picks the code form: 0 reads short codes, 1 long ones.
        Planeset p(infoOf(2, 2, 1, 32, 2), kGen3StyleInterleaved, kGen3OrderSubbandMajor, c.longCodes ? 1 : 0, c.bytes);
        auto reader = p.reader();
        bool hasData = false, raw = false;
        std::uint64_t value = 0;
        std::uint32_t used = 0;
        ASSERT_EQ(reader->readPlaneLength(hasData, raw, value, used), c.status);
        // After an error the outputs are not compared, so the remaining columns of the failing
        // rows carry no meaning.
        if (c.status)
            continue;
        EXPECT_EQ(hasData, c.hasData);
        EXPECT_EQ(raw, c.raw);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(used, c.used);
    }
}

TEST(Gen3PlaneLength, BufferedScanLeavesTheStreamAfterTheLastCode)
{
    Bytes codes(64, 0x81);
    Planeset p(infoOf(2, 2, 1, 32, 2), kGen3StyleDataFirst, kGen3OrderSubbandMajor, 1, codes);
    auto reader = p.reader();
    for (int i = 0; i < 10; ++i) {
        // The buffer is topped up before each code, so the stream itself may be read far ahead of
        // the code being decoded.
        ASSERT_EQ(reader->fillLengthBuffer(64), 0u);
        bool hasData = false, raw = false;
        std::uint64_t value = 0;
        std::uint32_t used = 0;
        ASSERT_EQ(reader->readPlaneLength(hasData, raw, value, used), 0u);
    }
    ASSERT_EQ(reader->flushLengthBuffer(), 0u);
    // Ten one-byte codes were used. Flushing must move the stream back to just after them, or
    // whatever is read next would start at the wrong byte.
    EXPECT_EQ(p.stream->tell(), 10);
}

TEST(Gen3PlaneData, RecordsOwnTheirBytes)
{
    Gen3PlaneData record;
    auto* bytes = new std::uint8_t[3]{1, 2, 3};
    // The second argument hands the array over to the record, so the test must not delete it. With
    // length 0 the record exposes no pointer and reports no data.
    record.set(bytes, true, 0, 7, false);
    EXPECT_EQ(record.getData(), nullptr);
    EXPECT_FALSE(record.hasData());
    std::uint8_t held[4] = {1, 3, 2, 4};
    // This array lives on the stack, so it is passed as not owned; the record only points at it.
    record.set(held, false, 4, 9, true);
    EXPECT_EQ(record.checksum(), 2u);
    Gen3PlaneData copy;
    ASSERT_EQ(copy.performDeepCopy(record), 0u);
    EXPECT_NE(copy.getData(), record.getData());
    // The copy has its own buffer, so it carries kOwnsData although the source was set up without
    // ownership. The raw mark and the value come along unchanged.
    EXPECT_EQ(copy.getFlags(),
              Gen3PlaneData::kRaw | Gen3PlaneData::kOwnsData | Gen3PlaneData::kHasData | Gen3PlaneData::kHasValue);

    auto stream = streamOf({});
    IOStreamWriter<true> writer(*stream);
    ASSERT_EQ(copy.write(writer, true, true), 0u);
    // Length 4, value 9 and the four bytes all go to the stream after a leading byte, and the read
    // below must get them back and report both value and data as present.
    EXPECT_EQ(bytesOf(*stream), (Bytes{0xC2, 4, 0, 9, 1, 3, 2, 4}));
    Gen3PlaneData back;
    auto in = streamOf(bytesOf(*stream));
    IOStreamReader<true> reader(*in);
    bool hasValue = false, hasData = false;
    ASSERT_EQ(back.read(reader, hasValue, hasData), 0u);
    EXPECT_TRUE(hasValue && hasData);
    EXPECT_EQ(Bytes(back.getData(), back.getData() + back.getLength()), (Bytes{1, 3, 2, 4}));
    EXPECT_EQ(back.getValue(), 9);
}

TEST(Gen3PlaneData, ReadsRecordsWithTheirValue)
{
    for (const bool optimizable : {false, true}) {
        Planeset p(infoOf(2, 2, 1, 32, 2, optimizable), kGen3StyleInterleaved, kGen3OrderSubbandMajor, 0,
                   {0x12, 0x34, 9, 8, 7, 6});
        auto reader = p.reader();
        Gen3PlaneData record;
        ASSERT_EQ(reader->readPlaneData(record, 4, false), 0u);
        // An optimizable image stores a two-byte value, high byte first, ahead of the data. The
        // length of 4 does not include it, so 6 bytes are used and the data start at 9; otherwise
        // they start at 0x12 and no value is read.
        EXPECT_EQ(p.stream->tell(), optimizable ? 6 : 4);
        EXPECT_EQ(record.getData()[0], optimizable ? 9 : 0x12);
        EXPECT_EQ(record.getValue(), optimizable ? 0x1234 : 0);
        Gen3PlaneData empty;
        p.stream->seek(0, kSeekFromStart);
        ASSERT_EQ(reader->readPlaneData(empty, 0, false), 0u);
        // The flag says that the plane has data even though the length is 0 and the pointer null,
        // so a null pointer alone does not mean that the plane is absent.
        EXPECT_TRUE(empty.getFlags() & Gen3PlaneData::kHasData);
        EXPECT_EQ(empty.getData(), nullptr);
        // A length beyond the planeset is refused before anything is allocated.
        Gen3PlaneData tooLong;
        p.stream->seek(0, kSeekFromStart);
        EXPECT_EQ(reader->readPlaneData(tooLong, 0xFFFFFFF0u, false), kGen3ShortRead);
    }
}

TEST(Gen3Interleaved, CountsEveryPlaneOfTheImage)
{
    // One band, two planes per band, two sub-blocks.
    const Bytes good = {0x01, 0x83, 0xA, 0xB, 0xC, 0x02};
    // The codes read: a run of 1 (plane 0 of sub-block 0), 3 bytes for its plane 1, and a run of 2
    // over sub-block 1. That is 1 + 1 + 2 = 4 planes, exactly two sub-blocks of two.
    Planeset p(infoOf(4, 2, 1, 2, 2), kGen3StyleInterleaved, kGen3OrderSubbandMajor, 0, good);
    auto reader = p.reader();
    Gen3FilePlaneStore store(p.info, kGen3MemoryFull);
    ASSERT_EQ(store.initialize(*reader), 0u);
    const auto* table = static_cast<const Gen3FullMSPTable*>(store.getTable());
    // Only sub-blocks with data get an entry. This one starts at plane 1, whose code is at offset
    // 1 and whose bytes start at offset 2.
    EXPECT_EQ(table->getNumEntries(), 1u);
    const auto* entry = table->entryOf(0, 0);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->plane, 1);
    EXPECT_EQ(entry->lengthPosition, 1);
    EXPECT_EQ(entry->dataPosition, 2);
    const Decoded first = readSubblock(store, *reader, p.info, 0);
    ASSERT_EQ(first.status, 0u);
    EXPECT_EQ(first.planes, (std::vector<Bytes>{{}, {0xA, 0xB, 0xC}}));
    const Decoded second = readSubblock(store, *reader, p.info, 1);
    EXPECT_EQ(second.planes, (std::vector<Bytes>{{}, {}}));
    Gen3FilePlaneStoreClient client(store, p.reader());
    // Sub-block 1 has only the run, so a range holding it alone has nothing. A range that starts
    // after its end also answers false, not an error.
    EXPECT_FALSE(client.hasSubblocksInRange(0, 1, 1));
    EXPECT_TRUE(client.hasSubblocksInRange(0, 0, 1));
    EXPECT_FALSE(client.hasSubblocksInRange(0, 5, 4));

    // The final run covers 1 plane instead of 2, so the codes account for 3 of the 4 planes and
    // the scan meets the end of the planeset while still looking for the last.
    Planeset shortCount(infoOf(4, 2, 1, 2, 2), kGen3StyleInterleaved, kGen3OrderSubbandMajor, 0,
                        {0x01, 0x83, 0xA, 0xB, 0xC, 0x01});
    Gen3FilePlaneStore bad(shortCount.info, kGen3MemoryFull);
    EXPECT_EQ(bad.initialize(*shortCount.reader()), kGen3ShortRead);
    // Codes that run on past the end of the planeset, into whatever follows it.
    Planeset pastEnd(infoOf(4, 2, 1, 2, 2), kGen3StyleInterleaved, kGen3OrderSubbandMajor, 0, good);
    // Only the declared end moves, to 5; the last code, at offset 5, is still in the stream. The
    // scan has to stop at the packet's end, not at the end of the stream.
    pastEnd.packet.setDataEnd(static_cast<std::int64_t>(good.size()) - 1);
    Gen3FilePlaneStore cut(pastEnd.info, kGen3MemoryFull);
    EXPECT_EQ(cut.initialize(*pastEnd.reader()), kGen3ShortRead);
}

// A data-first section: X, the records, then the codes.
Bytes dataFirst(const std::vector<Bytes>& records, const Bytes& codes, bool longForm, std::uint32_t headerLength = 0)
{
    Bytes body;
    for (const Bytes& r : records)
        body.insert(body.end(), r.begin(), r.end());
    // X is 10 more than the offset of the code table, which starts after the X field (8 bytes in
    // the long form, 4 in the short) and the records. For records of 3 and 5 bytes in the long
    // form, the table is at 16 and X is 26.
    const std::uint64_t x = (longForm ? 8 : 4) + body.size() + 10;
    Writer w;
    if (longForm)
        w.u64(x);
    else
        w.u32(x + headerLength);
    w.raw(body).raw(codes);
    return w.bytes;
}

TEST(Gen3DataFirst, FindsRecordsThroughTheTable)
{
    // Two sub-blocks of one band and two planes: plane 1 of the first and plane 0 of the second have data.
    const Bytes section = dataFirst({{1, 2, 3}, {4, 5, 6, 7, 8}}, {0x01, 0x83, 0x85, 0x01}, true);
    EXPECT_EQ(section[7], 26); // X = 26: records 8 bytes in, table 16 bytes in
    // Both models must find the same planes from the same bytes, although they keep different
    // tables.
    for (const Gen3MemoryModel model : {kGen3MemoryFull, kGen3MemoryPartial}) {
        Planeset p(infoOf(4, 2, 1, 2, 2), kGen3StyleDataFirst, kGen3OrderPipe, 1, section);
        auto reader = p.reader();
        Gen3FilePlaneStore store(p.info, model);
        ASSERT_EQ(store.initialize(*reader), 0u);
        EXPECT_EQ(readSubblock(store, *reader, p.info, 0).planes, (std::vector<Bytes>{{}, {1, 2, 3}}));
        // The codes hold lengths, not positions: this record is found by adding the earlier
        // lengths, 8 + 3 = 11.
        EXPECT_EQ(readSubblock(store, *reader, p.info, 1).planes, (std::vector<Bytes>{{4, 5, 6, 7, 8}, {}}));
    }
    // Version 0.0 counts X from the start of the packet's header.
    const Gen3PacketType type(kGen3PlanesetPacket, 0, 0, 0, 0, 0);
    // The stream holds no packet header, so the header's length is added to X here and the reader
    // has to take it off again to find the table.
    Planeset old(infoOf(4, 2, 1, 2, 2), kGen3StyleDataFirst, kGen3OrderPipe, 0,
                 dataFirst({{1, 2, 3}, {4, 5, 6, 7, 8}}, {0x01, 0x83, 0x85, 0x01}, false, type.computeHeaderLength()));
    auto reader = old.reader();
    Gen3FilePlaneStore store(old.info, kGen3MemoryFull);
    ASSERT_EQ(store.initialize(*reader), 0u);
    EXPECT_EQ(readSubblock(store, *reader, old.info, 1).planes, (std::vector<Bytes>{{4, 5, 6, 7, 8}, {}}));
    // A table that would lie before the records.
    Bytes backwards = dataFirst({{1, 2, 3}}, {0x01, 0x83, 0x02}, true);
    // The field is stored high byte first, so index 7 is its lowest byte. X = 12 puts the table at
    // offset 2, inside the X field and before the first record at 8.
    backwards[7] = 12;
    Planeset bad(infoOf(4, 2, 1, 2, 2), kGen3StyleDataFirst, kGen3OrderPipe, 1, backwards);
    Gen3FilePlaneStore badStore(bad.info, kGen3MemoryFull);
    EXPECT_EQ(badStore.initialize(*bad.reader()), kGen3ShortRead);
}

TEST(Gen3DataFirst, ARunThenData)
{
    // A run of 5 covers planes 0 to 4, the 7 bytes belong to plane 5, and a run of 2 covers planes
    // 6 and 7: 5 + 1 + 2 = 8 planes, the whole sub-block.
    Planeset p(infoOf(2, 2, 1, 8, 2), kGen3StyleDataFirst, kGen3OrderSubbandMajor, 1,
               dataFirst({{1, 2, 3, 4, 5, 6, 7}}, {0x05, 0x87, 0x02}, true));
    auto reader = p.reader();
    Gen3FilePlaneStore store(p.info, kGen3MemoryFull);
    ASSERT_EQ(store.initialize(*reader), 0u);
    const Decoded d = readSubblock(store, *reader, p.info, 0);
    ASSERT_EQ(d.status, 0u);
    EXPECT_EQ(d.planes[5], (Bytes{1, 2, 3, 4, 5, 6, 7}));
    for (int i : {0, 1, 2, 3, 4, 6, 7})
        EXPECT_TRUE(d.planes[static_cast<std::size_t>(i)].empty());
}

// Three sub-blocks in one row, one plane each, each with one record: the partial table walks to them.
TEST(Gen3PartialTable, WalksTheRowToLaterSubblocks)
{
    Planeset p(infoOf(6, 2, 1, 1, 2), kGen3StyleDataFirst, kGen3OrderPipe, 1,
               dataFirst({{1}, {2, 2}, {3, 3, 3}}, {0x81, 0x82, 0x83}, true));
    Gen3FilePlaneStore full(p.info, kGen3MemoryFull), partial(p.info, kGen3MemoryPartial);
    ASSERT_EQ(full.initialize(*p.reader()), 0u);
    ASSERT_EQ(partial.initialize(*p.reader()), 0u);
    auto reader = p.reader();
    // Reading backwards and then returning to sub-block 2 shows that a lookup does not depend on
    // where the previous one left the reader or the stream.
    for (std::uint32_t s : {2u, 1u, 0u, 2u})
        EXPECT_EQ(readSubblock(partial, *reader, p.info, s).planes, readSubblock(full, *reader, p.info, s).planes) << s;
    EXPECT_EQ(readSubblock(partial, *reader, p.info, 2).planes, (std::vector<Bytes>{{3, 3, 3}}));

    // The walk itself: from sub-block 0's code (the table lies at 8 + 6) to sub-block 2's.
    Gen3PlaneDesc at;
    std::int64_t lengthAt = 0, dataAt = 0;
    // The walk starts with the code at 14 and the data at 8. Passing two one-byte codes leads to
    // 16, and passing their records of 1 and 2 bytes leads to 11.
    ASSERT_EQ(reader->advanceToSubblock(Gen3PlaneDesc(0, 0, 0, 0), 14, 8, 2, at, lengthAt, dataAt), 0u);
    EXPECT_EQ(at, Gen3PlaneDesc(0, 2, 0, 0));
    EXPECT_EQ(lengthAt, 16);
    EXPECT_EQ(dataAt, 11);

    // With an interleaved reader only the row's first sub-block can be found.
    Planeset inter(infoOf(6, 2, 1, 1, 2), kGen3StyleInterleaved, kGen3OrderPipe, 0, {0x81, 1, 0x81, 2, 0x81, 3});
    Gen3FilePlaneStore store(inter.info, kGen3MemoryPartial);
    auto interReader = inter.reader();
    // Initializing still succeeds with this layout; the refusal comes only when a later sub-block
    // of the row is read, as an error status and not as empty planes.
    ASSERT_EQ(store.initialize(*interReader), 0u);
    EXPECT_EQ(readSubblock(store, *interReader, inter.info, 0).status, 0u);
    EXPECT_EQ(readSubblock(store, *interReader, inter.info, 1).status, kGen3CannotWalk);
}

TEST(Gen3PartialTable, AWalkThatSkipsTheTargetFindsNothing)
{
    // Sub-block 1 has no data: a run covers it.
    Planeset p(infoOf(6, 2, 1, 1, 2), kGen3StyleDataFirst, kGen3OrderPipe, 1,
               dataFirst({{1}, {3}}, {0x81, 0x01, 0x81}, true));
    Gen3FilePlaneStore partial(p.info, kGen3MemoryPartial);
    ASSERT_EQ(partial.initialize(*p.reader()), 0u);
    auto reader = p.reader();
    EXPECT_EQ(readSubblock(partial, *reader, p.info, 1).planes, (std::vector<Bytes>{{}}));
    // The run moves the walk on by one plane but adds nothing to the data position, so the record
    // of sub-block 2 follows directly after that of sub-block 0.
    EXPECT_EQ(readSubblock(partial, *reader, p.info, 2).planes, (std::vector<Bytes>{{3}}));
}

TEST(Gen3RasterBlock, TakesEachSubblockFromItsFirstSection)
{
    const Bytes first = dataFirst({{1, 1}}, {0x82, 0x03}, true);                      // sub-block 0 only
    const Bytes second = dataFirst({{9}, {2, 2, 2}}, {0x81, 0x01, 0x83, 0x01}, true); // 0 again, and 1
    Writer w;
    // The raster layout starts with an 8-byte count of sections, then the sections back to back.
    // Each X is counted from the start of its own section, so the second needs no adjustment for
    // its place in the stream.
    w.u64(2).raw(first).raw(second);
    Planeset p(infoOf(4, 2, 1, 2, 2), kGen3StyleRasterBlock, kGen3OrderSubbandMajor, 1, w.bytes);
    auto reader = p.reader();
    Gen3FilePlaneStore store(p.info, kGen3MemoryFull);
    ASSERT_EQ(store.initialize(*reader), 0u);
    // Sub-block 0 has data in both sections, and the bytes 1, 1 of the first win over the 9 of the
    // second. Sub-block 1 is only a run in the first section, which does not block its data in the
    // second.
    EXPECT_EQ(readSubblock(store, *reader, p.info, 0).planes, (std::vector<Bytes>{{1, 1}, {}}));
    EXPECT_EQ(readSubblock(store, *reader, p.info, 1).planes, (std::vector<Bytes>{{2, 2, 2}, {}}));

    // A count of zero sections is valid: the store initializes, and sub-blocks read as empty.
    Planeset none(infoOf(4, 2, 1, 2, 2), kGen3StyleRasterBlock, kGen3OrderSubbandMajor, 1, Bytes(8, 0));
    Gen3FilePlaneStore empty(none.info, kGen3MemoryFull);
    ASSERT_EQ(empty.initialize(*none.reader()), 0u);
    EXPECT_EQ(readSubblock(empty, *none.reader(), none.info, 0).planes, (std::vector<Bytes>{{}, {}}));
}

TEST(Gen3MSPTables, KeepTheFirstEntryOfEachSubblock)
{
    const Gen3ImageInfo info = infoOf(2048, 2, 3, 32, 1);
    std::vector<std::uint32_t> counts = {2048 * 2};
    auto full = Gen3FullMSPTable::create(info, 1, counts.data(), 3, 32);
    ASSERT_EQ(full->addMSP(Gen3PlaneDesc(0, 5, 1, 3), {100, 10}), 0u);
    // Adding a second entry for a sub-block succeeds but changes nothing, so callers get no sign
    // that it was ignored.
    ASSERT_EQ(full->addMSP(Gen3PlaneDesc(0, 5, 2, 0), {200, 20}), 0u);
    const auto* first = full->entryOf(0, 5);
    for (std::uint32_t s = 0; s < 1100; ++s)
        full->addMSP(Gen3PlaneDesc(0, 1000 + s, 0, 0), {s, s});
    // Callers keep pointers to entries, so 1100 further additions must not move this one in
    // memory.
    EXPECT_EQ(full->entryOf(0, 5), first);
    EXPECT_EQ(full->getNumEntries(), 1101u);
    EXPECT_EQ(first->dataPosition, 100);
    Planeset p(info, kGen3StyleDataFirst, kGen3OrderPipe, 1, {});
    auto reader = p.reader();
    struct Case {
        std::uint16_t band;
        std::uint8_t plane;
        bool found;
    };
    // The entry starts at band 1, plane 3, and planes are ordered by band, then plane. Planes from
    // there on are found, as is band 2, plane 0; band 1, plane 2 and band 0, plane 31 come before
    // it and are not.
    for (const Case c : {Case{1, 3, true}, Case{2, 0, true}, Case{1, 2, false}, Case{0, 31, false}}) {
        bool found = false;
        ASSERT_EQ(full->lookupMSP(Gen3PlaneDesc(0, 5, c.band, c.plane), *reader, found), 0u);
        EXPECT_EQ(found, c.found) << c.band << "." << int{c.plane};
    }
}

// A header may claim billions of sub-blocks that a few codes cover: the tables follow the sub-blocks
// with data, not the claim.
TEST(Gen3MSPTables, HugeClaimedGridsCostWhatTheirDataCosts)
{
    Writer codes;
    const std::uint64_t blocks = 65535ull * 65535ull;
    // This is 4294836224, which still fits 32 bits, so the cast to a sub-block number below loses
    // nothing. The count of planes needs 64 bits.
    const std::uint64_t last = blocks - 1;
    // One run to the last sub-block's first plane, its data, and a run over its other 31 planes.
    const std::uint64_t run = last * 32;
    // The first byte has no data bit and says that more follow; its low 5 bits are 0, as the run
    // is a multiple of 32. The loop adds 7 bits at a time and marks each byte but the last with
    // 0x80. Five such bytes follow, more than the short form can hold, so the planeset below uses
    // minor version 1.
    codes.u8(0x20 | (run & 0x1F));
    for (std::uint64_t v = run >> 5; v; v >>= 7)
        codes.u8((v & 0x7F) | (v > 0x7F ? 0x80 : 0));
    codes.raw({0x82, 0x1F});
    const Bytes section = dataFirst({{7, 7}}, codes.bytes, true);
    for (const Gen3MemoryModel model : {kGen3MemoryFull, kGen3MemoryPartial}) {
        Planeset p(infoOf(65535, 65535, 1, 32, 1), kGen3StyleDataFirst, kGen3OrderSubbandMajor, 1, section);
        ASSERT_EQ(p.info.getTotalNumSubblocks64(), blocks);
        Gen3FilePlaneStore store(p.info, model);
        ASSERT_EQ(store.initialize(*p.reader()), 0u);
        auto reader = p.reader();
        const Decoded d = readSubblock(store, *reader, p.info, static_cast<std::uint32_t>(last));
        ASSERT_EQ(d.status, 0u);
        EXPECT_EQ(d.planes[0], (Bytes{7, 7}));
        // Sub-block 12345 lies inside the long run, so it has no entry and reads as empty.
        EXPECT_TRUE(readSubblock(store, *reader, p.info, 12345).planes[0].empty());
    }
}

// Truncated and mutated planesets of each layout give a status, never a fault.
TEST(Gen3Planesets, SurviveDamage)
{
    Writer raster;
    raster.u64(2).raw(dataFirst({{1, 1}}, {0x82, 0x03}, true)).raw(dataFirst({{2, 2, 2}}, {0x02, 0x83, 0x01}, true));
    const std::pair<Gen3PlanesetStyle, Bytes> layouts[] = {
        {kGen3StyleInterleaved, {0x01, 0x83, 0xA, 0xB, 0xC, 0x02}},
        {kGen3StyleDataFirst, dataFirst({{1, 2, 3}, {4, 5, 6, 7, 8}}, {0x01, 0x83, 0x85, 0x01}, true)},
        {kGen3StyleRasterBlock, raster.bytes},
    };
    // The fixed seed makes the damage the same on each run, so a failing trial can be repeated.
    std::mt19937 random(11);
    for (const auto& [style, bytes] : layouts)
        for (int trial = 0; trial < 600; ++trial) {
            Bytes damaged = bytes;
            // The first trials cut the bytes to each length from 0 to one short of the whole; the
            // later ones keep the full length and overwrite two random bytes. The modulo is
            // therefore never taken with an empty buffer.
            if (trial < static_cast<int>(bytes.size()))
                damaged.resize(static_cast<std::size_t>(trial));
            else
                for (int k = 0; k < 2; ++k)
                    damaged[random() % damaged.size()] = static_cast<std::uint8_t>(random());
            for (const Gen3MemoryModel model : {kGen3MemoryFull, kGen3MemoryPartial}) {
                // The packet's end follows the damaged size, so a cut planeset ends where its
                // stream does.
                Planeset p(infoOf(4, 2, 1, 2, 2), style, kGen3OrderPipe, 1, damaged);
                Gen3FilePlaneStore store(p.info, model);
                if (store.initialize(*p.reader()) != kSuccess)
                    continue;
                auto reader = p.reader();
                // The results are dropped on purpose: damaged bytes may still decode to something,
                // and the only demand is that the reads return.
                for (std::uint32_t s = 0; s < 2; ++s)
                    readSubblock(store, *reader, p.info, s);
            }
        }
}

} // namespace
