/*
 * Decodes whole container files held in memory and compares the pixels with known or separately
 * computed ones. A Picture describes a file, containerOf writes it as a version record, a header
 * packet and a planeset packet, and open takes the bytes back through the packet database, the
 * plane store and the decoder tool, stopping at the first failure. readScene then returns a region
 * as plain numbers. The larger tests fill the planes with random data and compare against a simple
 * inverse wavelet over the full image, fed by DecodeBase; others cover refusals, georeference data
 * and damaged bytes.
 */
#include "Gen3Bytes.h"
#include "NaiveWavelet.h"
#include "sid/gen3/DecodeBase.h"
#include "sid/gen3/Gen3DecoderTool.h"
#include "sid/gen3/Gen3HeaderPacket.h"
#include "sid/gen3/Gen3PacketDB.h"
#include "sid/gen3/Gen3PlanesetPacket.h"
#include "sid/gen3/Gen3Status.h"
#include "sid/gen3/Ordering.h"
#include "sid/stage/SceneBuffer.h"
#include "sid/support/LevelMath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <random>

using namespace Sid;
using namespace Gen3Bytes;
using namespace NaiveWavelet;

namespace {

// ---- writing a container by hand

struct Plane {
    Bytes bytes;
    bool raw = false;
};
// Per sub-band and sub-block: planes of band b, plane p at b x 32 + p (absent when empty).
using Planes = std::map<std::pair<int, std::uint32_t>, std::map<int, Plane>>;

struct Picture {
    std::uint32_t width = 2, height = 2;
    std::uint8_t levels = 0;
    std::uint16_t bands = 1;
    std::uint16_t block = 2;
    std::uint8_t precision = 7; // signed 8-bit
    std::int32_t min = -128, max = 127;
    std::uint8_t color = 1, transform = 1;
    // When set, a 16-bit value precedes each stored plane; the size in the plane's code does not
    // count it.
    bool optimizable = false;
    Gen3PlanesetStyle style = kGen3StyleInterleaved;
    std::uint8_t minor = 0;
    Planes planes;
    Gen3PlanesetOrder order = kGen3OrderSubbandMajor;
    bool cropped = false; // with a support block
    // Both corners belong to the rectangle, which is in pixels of the image after scaleOffset is
    // applied.
    GeomRect<int, true> support;
    std::int8_t scaleOffset = 0;
};

// Writes one code: bit 7 marks data, bit 6 raw, bit 5 that more bytes follow, and the low five
// bits start the value, least significant part first. A run of 100 empty planes gives 0x24, 0x03,
// since 100 is 3 * 32 + 4.
void code(Writer& w, bool hasData, bool raw, std::uint64_t value, bool longForm)
{
    std::uint8_t first = static_cast<std::uint8_t>((hasData ? 0x80 : 0) | (raw ? 0x40 : 0) | (value & 0x1F));
    value >>= 5;
    if (value)
        first |= 0x20;
    w.u8(first);
    for (int byte = 1; value; ++byte) {
        // The short form ends with a fourth byte that uses all eight bits for the value, so it
        // holds 5 + 7 + 7 + 8 = 27 bits and drops what lies above. The long form goes on in groups
        // of seven.
        if (!longForm && byte == 3) {
            w.u8(value & 0xFF);
            return;
        }
        const std::uint8_t next = static_cast<std::uint8_t>((value & 0x7F) | (value > 0x7F ? 0x80 : 0));
        w.u8(next);
        value >>= 7;
    }
}

// The codes and records of sub-blocks [first, last) in sub-band-major order, with empty planes of
// other sub-blocks as runs.
void layout(const Picture& p, const Gen3ImageInfo& info, std::uint32_t firstBlock, std::uint32_t lastBlock,
            Writer& codes, Writer& records, bool interleaved)
{
    // Empty planes are counted across sub-block borders, and sub-blocks outside the range count as
    // empty. So the codes of one section still describe the planes of the whole image.
    std::uint64_t run = 0;
    // Called before a data code and once at the end; a run of zero writes nothing.
    const auto flush = [&] {
        if (run)
            code(codes, false, false, run, p.minor == 1);
        run = 0;
    };
    // The sub-blocks in storage order: sub-band after sub-band, or the pipeline's order.
    std::vector<std::pair<int, std::uint32_t>> blocks;
    for (int s = 0; s < info.getNumSubbands(); ++s) {
        const Gen3SubbandInfo& b = info.getSubband(static_cast<std::uint8_t>(s));
        for (std::uint32_t i = 0; i < std::uint32_t{b.subblockRows} * b.subblockColumns; ++i)
            blocks.emplace_back(s, i);
    }
    if (p.order == kGen3OrderPipe) {
        // The ordering numbers sub-blocks by sub-band, row and column, so the index is converted
        // first. The range passed to layout counts positions after this sort.
        const auto ordering = OrderingPipe::create(p.block, p.levels, p.height, p.width);
        const auto number = [&](const std::pair<int, std::uint32_t>& block) {
            std::uint16_t row = 0, column = 0;
            info.getSubblockRowCol(static_cast<std::uint8_t>(block.first), block.second, row, column);
            return ordering->get_ordering(static_cast<std::uint8_t>(block.first), row, column);
        };
        std::sort(blocks.begin(), blocks.end(), [&](const auto& a, const auto& b) { return number(a) < number(b); });
    }
    for (std::uint32_t sequence = 0; sequence < blocks.size(); ++sequence) {
        const auto found = p.planes.find(blocks[sequence]);
        const bool mine = sequence >= firstBlock && sequence < lastBlock;
        for (int k = 0; k < p.bands * 32; ++k) {
            const Plane* plane = nullptr;
            if (mine && found != p.planes.end() && found->second.count(k))
                plane = &found->second.at(k);
            if (!plane) {
                ++run;
                continue;
            }
            flush();
            code(codes, true, plane->raw, plane->bytes.size(), p.minor == 1);
            // Interleaved puts the record right behind its code; otherwise the records collect in
            // their own writer and the caller joins the two.
            Writer& to = interleaved ? codes : records;
            if (p.optimizable)
                to.u16(0xBEEF);
            to.raw(plane->bytes);
        }
    }
    flush();
}

Bytes dataFirstSection(const Picture& p, const Gen3ImageInfo& info, std::uint32_t first, std::uint32_t last,
                       std::uint32_t headerLength)
{
    // The records are laid out first because the leading field depends on their total size.
    Writer codes, records;
    layout(p, info, first, last, codes, records, false);
    // The field counts itself and the records. With minor 0 it is four bytes and adds the packet
    // header: two one-byte records give 4 + 2 + 10 + 10 = 26. With minor 1 it is eight bytes and
    // leaves the header out.
    const std::uint64_t x = (p.minor == 1 ? 8 : 4) + records.size() + 10;
    Writer w;
    if (p.minor == 1)
        w.u64(x);
    else
        w.u32(x + headerLength);
    return w.raw(records.bytes).raw(codes.bytes).bytes;
}

Bytes containerOf(const Picture& p)
{
    // Only its sub-band grids and sub-block count are used here, so the sample type and colour
    // given need not match the picture.
    const Gen3ImageInfo info(0, p.width, p.height, p.levels, p.bands, 32, p.block, kGen3DataNone, 0, 0, kGen3ColorGray,
                             kGen3ColorGray, kTransformNone, kGen3Wavelet53, kGen3SubblockPlain, 0, kGen3BacFirst,
                             kGen3BoundarySymmetric, false, kGen3OrderNone, kGen3StyleNotSet);
    Writer header;
    // Bit 1 is set for each file, bit 2 for the 16-bit values before the records, and bit 15 when
    // the support block follows at the end of the header.
    header.u64((p.optimizable ? 6 : 2) | (p.cropped ? 1u << 15 : 0))
        .u32(p.width)
        .u32(p.height)
        .u8(p.levels)
        .u16(p.bands)
        .u8(32)
        .u16(p.block);
    header.u8(p.precision).u32(static_cast<std::uint32_t>(p.min)).u32(static_cast<std::uint32_t>(p.max));
    header.u8(p.color).u8(p.color == 10 ? 8 : p.color).u8(p.transform).u32(0).u8(0).u8(1);
    if (p.cropped) {
        for (const int v : {p.support.x0, p.support.y0, p.support.x1, p.support.y1})
            header.u32(static_cast<std::uint32_t>(v));
        header.u8(static_cast<std::uint8_t>(p.scaleOffset));
    }
    Writer planeset;
    planeset.u8(p.order).u8(p.style).u64(0);
    const std::uint32_t headerLength = 2 + (p.minor ? 2 : 0) + 8; // image 0, 8-byte length
    const std::uint32_t total = info.getTotalNumSubblocks();
    if (p.style == kGen3StyleInterleaved) {
        Writer codes, unused;
        layout(p, info, 0, total, codes, unused, true);
        planeset.raw(codes.bytes);
    } else if (p.style == kGen3StyleDataFirst) {
        planeset.raw(dataFirstSection(p, info, 0, total, headerLength));
    } else {
        // Two sections split the sub-blocks at half the count. With a single sub-block the split
        // is 1 / 2 = 0, so the first section has no data and the second holds it.
        planeset.u64(2).raw(dataFirstSection(p, info, 0, total / 2, headerLength));
        planeset.raw(dataFirstSection(p, info, total / 2, total, headerLength));
    }
    Writer w;
    w.raw(versionRecord()).raw(packet(1, 0, 0, 0, header.bytes)).raw(packet(4, 0, 0, p.minor, planeset.bytes));
    return w.bytes;
}

// ---- reading it through the container, the plane store and the decoder tool

class FileTool final : public Gen3DecoderTool {
public:
    using Gen3DecoderTool::Gen3DecoderTool;
    // The bytes come from memory streams, so no file has a size to report.
    std::int64_t getPhysicalFileSize() const override { return 0; }
};

// Members are destroyed from last to first, so the tool goes before the store, the packets and the
// streams its client was given. Keep the declaration order. The planeset pointer comes from db and
// is not freed here.
struct Opened {
    std::unique_ptr<IODynamicMemStream> stream, scanStream, clientStream;
    Gen3PacketDB db;
    std::unique_ptr<Gen3ImageInfo> info;
    Gen3PlanesetPacket* planeset = nullptr;
    std::unique_ptr<Gen3FilePlaneStore> store;
    std::unique_ptr<FileTool> tool;
    Status status = 0;
};

std::unique_ptr<Opened> open(const Bytes& bytes, Gen3MemoryModel model = kGen3MemoryFull)
{
    // On an early return the tool is null, so callers check status before they use it.
    auto o = std::make_unique<Opened>();
    o->stream = streamOf(bytes);
    // Three streams over equal bytes: the packet database, the store's scan and the client's reads
    // each move their own position.
    o->scanStream = streamOf(bytes);
    o->clientStream = streamOf(bytes);
    IOStreamReader<true> reader(*o->stream);
    if ((o->status = o->db.loadImage(reader)))
        return o;
    Gen3Packet* header = nullptr;
    Gen3Packet* planeset = nullptr;
    // Matches on the packet type with any subtype and version, so planesets of minor 0 and 1 are
    // both found.
    const auto any = [](Gen3PacketTypeEnum type) {
        return Gen3PacketType(type, Gen3PacketType::ANY_SUBTYPE, Gen3PacketType::ANY_SUBSUBTYPE, 0,
                              Gen3PacketType::ANY_MAJOR_VERSION, Gen3PacketType::ANY_MINOR_VERSION);
    };
    if ((o->status = o->db.findSinglePacket(any(kGen3HeaderPacket), header)) || !header ||
        (o->status = o->db.findSinglePacket(any(kGen3PlanesetPacket), planeset)) || !planeset) {
        // A search that returns 0 with a null packet is turned into kGen3Missing, so the caller
        // sees a nonzero status here too.
        o->status = o->status ? o->status : kGen3Missing;
        return o;
    }
    o->planeset = static_cast<Gen3PlanesetPacket*>(planeset);
    // A copy, because the order and style come from the planeset packet and are set on it here.
    // The store and the readers take this object, so it has to be complete before they are made.
    o->info = std::make_unique<Gen3ImageInfo>(*static_cast<Gen3HeaderPacket*>(header)->getImageInfo());
    o->info->setPlanesetOrder(o->planeset->getOrder());
    o->info->setPlanesetStyle(o->planeset->getStyle());
    o->store = std::make_unique<Gen3FilePlaneStore>(*o->info, model);
    auto scanner =
        Gen3FilePlaneReader::create(*o->info, *o->planeset, *o->scanStream, false, o->info->isOptimizable(), true);
    if (!scanner || (o->status = o->store->initialize(*scanner))) {
        o->status = o->status ? o->status : kGen3BadRequest;
        return o;
    }
    o->tool = std::make_unique<FileTool>(*o->info, nullptr);
    o->tool->setPlaneStoreClient(std::make_unique<Gen3FilePlaneStoreClient>(
        *o->store,
        Gen3FilePlaneReader::create(*o->info, *o->planeset, *o->clientStream, false, o->info->isOptimizable(), true)));
    o->status = o->tool->initialize();
    return o;
}

// The scene's samples, band-interleaved by pixel, widened to 64 bits.
std::vector<long long> readScene(FileTool& tool, int x, int y, int w, int h, int level, Status& status)
{
    SceneBuffer buffer(tool.getPixelProps(), static_cast<unsigned>(w), static_cast<unsigned>(h), nullptr);
    // Samples are returned even when the read fails, so the caller has to look at status before
    // trusting them.
    status = tool.read(Scene(x, y, w, h, LevelMath::levelToMag(level)), buffer);
    std::vector<long long> out;
    const unsigned bytes = tool.getPixelProps().getSample(0).getNumBytes();
    const SampleType type = tool.getDataType();
    for (int r = 0; r < h; ++r)
        for (int k = 0; k < w; ++k)
            for (unsigned short c = 0; c < tool.getNumBands(); ++c) {
                // Rows in the buffer are getTotalNumCols() samples apart, which need not equal w,
                // and the offset is scaled to bytes by the sample size.
                const auto* base = static_cast<const std::uint8_t*>(buffer.getWindowBandData(c)) +
                                   (std::size_t(r) * buffer.getTotalNumCols() + std::size_t(k)) * bytes;
                // For a signed byte, 0xFD ^ 0x80 is 0x7D = 125, and 125 - 128 = -3, with no cast
                // of an out-of-range value.
                long long v = 0;
                if (type == kSampleSint8)
                    v = static_cast<long long>(*base ^ 0x80) - 0x80; // the byte as a signed value
                else if (type == kSampleUint8)
                    v = *base;
                else if (type == kSampleSint16) {
                    std::int16_t s;
                    // Copied because the byte pointer need not be aligned for a 16-bit read.
                    std::memcpy(&s, base, 2);
                    v = s;
                } else {
                    std::uint16_t s;
                    std::memcpy(&s, base, 2);
                    v = s;
                }
                out.push_back(v);
            }
    return out;
}

// The zero-level image of one raw 2 x 2 sub-block, as literal bytes: planes 29 and 30 carry bits 2 and
// 1 and decode to 6, -3, -4, 3 (worked in the sub-block decoder's tests).
TEST(Gen3DecoderTool, DecodesALiteralZeroLevelFile)
{
    // These bytes do not go through Writer, so an error shared by the writing helpers and the
    // reader would show here. In the codes, 0xC1 is 0x80 + 0x40 + 1: data, raw, one byte. 0x1D is
    // a run of 29.
    const Bytes file = {
        'm', 's', 'i', 'd', 3, 0, 26, 't',
        // header packet: type 1, 8-byte length 40
        0x01, 0x03, 0, 0, 0, 0, 0, 0, 0, 40, 0, 0, 0, 0, 0, 0, 0, 2, // flags: new
        0, 0, 0, 2, 0, 0, 0, 2,                                      // 2 x 2
        0, 0, 1, 32, 0, 2, 7,                  // no levels, 1 band, 32 planes, blocks of 2, 7 bits: signed 8-bit
        0xFF, 0xFF, 0xFF, 0x80, 0, 0, 0, 0x7F, // range -128 .. 127
        1, 1, 1, 0, 0, 0, 0, 0, 1,             // gray, gray, no transform, boundary 0, wavelet 0, coder 1
        // planeset packet: type 4, 8-byte length 16: order 5, interleaved, then the codes
        0x04, 0x03, 0, 0, 0, 0, 0, 0, 0, 16, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        0x1D,       // planes 0 to 28 without data
        0xC1, 0x98, // plane 29: raw, one byte
        0xC1, 0xEC, // plane 30: raw, one byte
        0x01,       // plane 31 without data
    };
    auto o = open(file);
    ASSERT_EQ(o->status, 0u);
    EXPECT_EQ(o->tool->getWidth(), 2u);
    EXPECT_EQ(o->tool->getDataType(), kSampleSint8);
    Status status = 0;
    EXPECT_EQ(readScene(*o->tool, 0, 0, 2, 2, 0, status), (std::vector<long long>{6, -3, -4, 3}));
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(readScene(*o->tool, 1, 1, 1, 1, 0, status), (std::vector<long long>{3}));
    auto out = streamOf({});
    // The rectangle includes both corners, so it covers 2 x 2 pixels; -3 and -4 are stored as 0xFD
    // and 0xFC.
    ASSERT_EQ(o->tool->decodeToStream(*out, GeomRect<int, true>(0, 0, 1, 1), 0), 0u);
    EXPECT_EQ(bytesOf(*out), (Bytes{6, 0xFD, 0xFC, 3}));
    // A level coarser than the image's: refused.
    readScene(*o->tool, 0, 0, 1, 1, 1, status);
    EXPECT_NE(status, 0u);
}

// The same image in every layout, with and without the records' 16-bit values.
TEST(Gen3DecoderTool, EveryLayoutGivesTheSamePixels)
{
    Picture p;
    p.planes[{0, 0}][29] = {{0x98}, true};
    p.planes[{0, 0}][30] = {{0xEC}, true};
    // Three styles, two code forms and the optional 16-bit values make twelve files, which differ
    // only in how the same two planes are stored.
    for (const Gen3PlanesetStyle style : {kGen3StyleInterleaved, kGen3StyleDataFirst, kGen3StyleRasterBlock})
        for (const std::uint8_t minor : {0, 1})
            for (const bool optimizable : {false, true}) {
                p.style = style;
                p.minor = minor;
                p.optimizable = optimizable;
                auto o = open(containerOf(p));
                ASSERT_EQ(o->status, 0u) << style << " " << int{minor};
                Status status = 0;
                EXPECT_EQ(readScene(*o->tool, 0, 0, 2, 2, 0, status), (std::vector<long long>{6, -3, -4, 3}))
                    << style << " " << int{minor} << " " << optimizable;
            }
}

// Random planes for every band but the levels' low-pass positions, which the pipeline does not read.
Planes randomPlanes(std::mt19937& random, const Gen3ImageInfo& info, std::uint16_t bands)
{
    Planes planes;
    for (int s = 0; s < info.getNumSubbands(); ++s) {
        // Skips bands 1, 5, 9 and so on; band 0 is kept.
        if (s != 0 && (s - 1) % 4 == 0)
            continue;
        const Gen3SubbandInfo& b = info.getSubband(static_cast<std::uint8_t>(s));
        for (std::uint32_t i = 0; i < std::uint32_t{b.subblockRows} * b.subblockColumns; ++i) {
            if (random() % 7 == 0)
                continue; // a sub-block without data
            for (int c = 0; c < bands; ++c) {
                // Planes start at 20 to 25 and run to 31 without a gap, with 1 to 12 random bytes
                // each. The bytes need not be real encoder output, since both sides of the
                // comparison decode the same ones.
                const int first = 20 + static_cast<int>(random() % 6);
                for (int k = first; k <= 31; ++k) {
                    Bytes bytes(1 + random() % 12);
                    for (auto& byte : bytes)
                        byte = static_cast<std::uint8_t>(random());
                    planes[{s, i}][c * 32 + k] = {bytes, random() % 4 == 0};
                }
            }
        }
    }
    return planes;
}

// The planes as the pixel pipeline's plane source sees them.
class MapPlanes : public SubblockPlaneSource {
public:
    // Keeps a reference and hands out pointers into the map, so the planes have to outlive this
    // object and stay unchanged.
    MapPlanes(const Planes& planes, std::uint16_t bands) : planes_(planes), bands_(bands) {}
    Status getSubblockPlanes(std::uint8_t band, std::uint32_t index, SubblockPlane* out) override
    {
        const auto found = planes_.find({band, index});
        if (found == planes_.end())
            return 0;
        // Planes past the last component are dropped, so nothing is written beyond bands_ * 32
        // records.
        for (const auto& [k, plane] : found->second)
            if (k < bands_ * 32)
                out[k] = {plane.bytes.data(), static_cast<std::uint32_t>(plane.bytes.size()), plane.raw};
        return 0;
    }

private:
    const Planes& planes_;
    std::uint16_t bands_;
};

TEST(Gen3DecoderTool, RegionsLevelsAndStripsEqualTheWholeImage)
{
    // The seed is fixed, so the trial number in a failure message names the same picture on the
    // next run.
    std::mt19937 random(2024);
    for (int trial = 0; trial < 24; ++trial) {
        Picture p;
        p.width = 9 + static_cast<std::uint32_t>(random() % 40);
        p.height = 9 + static_cast<std::uint32_t>(random() % 40);
        p.levels = static_cast<std::uint8_t>(1 + random() % Gen3ImageInfo::calcMaxNLev(p.width, p.height));
        const bool colour = trial % 3 == 0;
        p.bands = colour ? 3 : 1;
        p.color = colour ? 10 : 1;
        p.transform = colour ? 10 : 1;
        p.block = static_cast<std::uint16_t>(2 + random() % 14);
        p.precision = 15;
        p.min = -32768;
        p.max = 32767;
        p.style = static_cast<Gen3PlanesetStyle>(std::array{0, 2, 3}[trial % 3]);
        p.minor = static_cast<std::uint8_t>(random() % 2);
        p.optimizable = random() % 2;
        p.order = random() % 2 ? kGen3OrderPipe : kGen3OrderSubbandMajor;
        const Gen3ImageInfo shape(0, p.width, p.height, p.levels, p.bands, 32, p.block, kGen3DataSint16, 0, 0,
                                  kGen3ColorGray, kGen3ColorGray, kTransformNone, kGen3Wavelet53, kGen3SubblockPlain, 0,
                                  kGen3BacFirst, kGen3BoundarySymmetric, false, kGen3OrderNone, kGen3StyleNotSet);
        p.planes = randomPlanes(random, shape, p.bands);
        // Only the data-first layout can walk its codes, which the partial table needs.
        const bool partial = p.style == kGen3StyleDataFirst && random() % 2;
        auto o = open(containerOf(p), partial ? kGen3MemoryPartial : kGen3MemoryFull);
        ASSERT_EQ(o->status, 0u) << trial;

        // The whole-image model: every band decoded, then the naive inverse at the level asked for.
        const Gen3PipelineInfo pipeline = makePipelineInfo(*o->info);
        // The expected side takes its coefficients from the map through DecodeBase, without the
        // container or the plane store.
        MapPlanes mapPlanes(p.planes, p.bands);
        DecodeBase source(pipeline, mapPlanes, nullptr);
        // Reads one coefficient as a row of one column. For a band past the last one get_line
        // succeeds and leaves the null pointers alone, which gives 0.
        const auto value = [&](std::size_t band, int c, int r, int k) {
            std::vector<int> got(p.bands);
            std::vector<int*> lines(p.bands, nullptr);
            EXPECT_EQ(source.get_line(lines.data(), 0, 0, static_cast<std::uint8_t>(band),
                                      static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(k),
                                      static_cast<std::uint32_t>(k)),
                      0u);
            return lines[c] ? static_cast<long long>(lines[c][0]) : 0ll;
        };
        // From one level of magnification, whose finest detail bands are zero, to the coarsest level.
        const int level = static_cast<int>(random() % (p.levels + 2)) - 1;
        // Level -1 asks for one level more than the file has; its bands lie past the coded ones
        // and so read as 0.
        const Image g = geometry(LevelMath::projectImageDimension(static_cast<int>(p.width), level),
                                 LevelMath::projectImageDimension(static_cast<int>(p.height), level), p.levels - level);
        std::vector<NaiveWavelet::Plane> images;
        images.reserve(static_cast<std::size_t>(p.bands));
        for (int c = 0; c < p.bands; ++c)
            images.push_back(naiveInverse(value, g, c));

        // The corner lies inside the image and the size is at least 1 and ends at the edge at the
        // latest, so the scene cannot reach outside.
        const int x0 = static_cast<int>(random() % g.width), y0 = static_cast<int>(random() % g.height);
        const int w = 1 + static_cast<int>(random() % (g.width - x0)),
                  h = 1 + static_cast<int>(random() % (g.height - y0));
        // Strips of 1 to 7 rows cut the scene at different places, which must not show in the
        // pixels.
        ASSERT_EQ(o->tool->setStripHeight(1 + static_cast<unsigned>(random() % 7)), 0u);
        Status status = 0;
        const std::vector<long long> got = readScene(*o->tool, x0, y0, w, h, level, status);
        ASSERT_EQ(status, 0u) << trial;
        // Follows readScene's order: rows, then columns, then bands. The model is clamped to the
        // signed 16-bit range because its sums are wider than the samples.
        std::size_t i = 0;
        for (int r = y0; r < y0 + h; ++r)
            for (int k = x0; k < x0 + w; ++k)
                for (int c = 0; c < p.bands; ++c, ++i)
                    ASSERT_EQ(got[i], std::clamp<long long>(images[c][r][k], -32768, 32767))
                        << "trial " << trial << " level " << level << " at " << k << "," << r;
    }
}

// A cropped or scaled image presents part of the coded one, and only the coefficients that part needs
// are coded. So its pixels must not depend on any other coefficient: the model fills those with noise.
TEST(Gen3DecoderTool, CroppedImagesNeedOnlyTheirWindow)
{
    std::mt19937 random(77);
    for (int trial = 0; trial < 24; ++trial) {
        Picture p;
        p.width = 20 + static_cast<std::uint32_t>(random() % 30);
        p.height = 20 + static_cast<std::uint32_t>(random() % 30);
        // At least two levels, so that one remains after an offset of 1.
        p.levels = static_cast<std::uint8_t>(2 + random() % (Gen3ImageInfo::calcMaxNLev(p.width, p.height) - 1));
        p.block = static_cast<std::uint16_t>(2 + random() % 6);
        p.precision = 15;
        p.min = -32768;
        p.max = 32767;
        p.style = kGen3StyleDataFirst;
        const Gen3ImageInfo shape(0, p.width, p.height, p.levels, 1, 32, p.block, kGen3DataSint16, 0, 0, kGen3ColorGray,
                                  kGen3ColorGray, kTransformNone, kGen3Wavelet53, kGen3SubblockPlain, 0, kGen3BacFirst,
                                  kGen3BoundarySymmetric, false, kGen3OrderNone, kGen3StyleNotSet);
        p.planes = randomPlanes(random, shape, 1);
        const int offset = static_cast<int>(random() % 2);
        const int w = LevelMath::projectImageDimension(static_cast<int>(p.width), offset);
        const int h = LevelMath::projectImageDimension(static_cast<int>(p.height), offset);
        p.cropped = true;
        p.scaleOffset = static_cast<std::int8_t>(offset);
        // The corner leaves at least two more columns and rows, so each modulus below is 2 or
        // more, and the far corner falls between x0 + 1 and w - 1, or y0 + 1 and h - 1.
        const int x0 = static_cast<int>(random() % (w - 2)), y0 = static_cast<int>(random() % (h - 2));
        p.support = GeomRect<int, true>(x0, y0, x0 + 1 + static_cast<int>(random() % (w - x0 - 1)),
                                        y0 + 1 + static_cast<int>(random() % (h - y0 - 1)));
        auto o = open(containerOf(p));
        ASSERT_EQ(o->status, 0u);
        unsigned int pw = 0, ph = 0;
        ASSERT_EQ(o->tool->getDimsAtMag(1.0, pw, ph), 0u);
        ASSERT_EQ(pw, static_cast<unsigned>(p.support.getWidth()));
        ASSERT_EQ(ph, static_cast<unsigned>(p.support.getHeight()));
        EXPECT_EQ(o->tool->getNumLevels(), static_cast<unsigned>(p.levels - offset));

        const Gen3PipelineInfo pipeline = makePipelineInfo(*o->info);
        MapPlanes mapPlanes(p.planes, 1);
        DecodeBase source(pipeline, mapPlanes, nullptr);
        const auto value = [&](std::size_t band, int, int r, int k) {
            const Gen3BandInfo& b = pipeline.bands[band];
            // Outside the band's window the model gets a repeatable made-up value from -1000 to
            // 1000. If the window were too narrow, this noise would reach the compared pixels and
            // the comparison would fail.
            if (k < b.firstColumn || k > b.lastColumn || r < b.firstRow || r > b.lastRow)
                return static_cast<long long>((band * 7919 + r * 104729 + k * 1299709) % 2001) - 1000;
            int* line = nullptr;
            EXPECT_EQ(source.get_line(&line, 0, 0, static_cast<std::uint8_t>(band), static_cast<std::uint32_t>(r),
                                      static_cast<std::uint32_t>(k), static_cast<std::uint32_t>(k)),
                      0u);
            return line ? static_cast<long long>(line[0]) : 0ll;
        };
        // The model inverts the full image at the offset's level, so its indices start at the
        // image origin. The loop below therefore begins at the support corner, while the samples
        // in got begin at 0.
        const NaiveWavelet::Plane all = naiveInverse(value, geometry(w, h, p.levels - offset), 0);
        Status status = 0;
        const std::vector<long long> got =
            readScene(*o->tool, 0, 0, static_cast<int>(pw), static_cast<int>(ph), 0, status);
        ASSERT_EQ(status, 0u) << trial;
        std::size_t i = 0;
        for (int r = p.support.y0; r <= p.support.y1; ++r)
            for (int k = p.support.x0; k <= p.support.x1; ++k, ++i)
                ASSERT_EQ(got[i], std::clamp<long long>(all[r][k], -32768, 32767))
                    << "trial " << trial << " at " << k << "," << r;
    }
}

TEST(Gen3DecoderTool, RefusesImagesItCannotDecode)
{
    Picture p;
    p.planes[{0, 0}][29] = {{0x98}, true};
    p.precision = 32; // 32-bit samples
    EXPECT_EQ(open(containerOf(p))->status, kUnsupportedDataType);
    p.precision = 8;
    p.color = 4; // four bands without an image colour space
    EXPECT_EQ(open(containerOf(p))->status, kGen3NoImageColorSpace);
    // A colour transform over one band opens, and its decode fails instead of reading missing bands.
    p.color = 1;
    p.transform = 10;
    auto o = open(containerOf(p));
    ASSERT_EQ(o->status, 0u);
    Status status = 0;
    readScene(*o->tool, 0, 0, 2, 2, 0, status);
    EXPECT_EQ(status, kGen3BadRequest);
}

TEST(Gen3DecoderTool, TakesGeoreferencePixelsAndRange)
{
    Picture p;
    p.precision = 8;
    p.min = 0;
    p.max = 255;
    const Bytes bytes = containerOf(p);
    auto o = open(bytes);
    ASSERT_EQ(o->status, 0u);
    Gen3GeorefData georef;
    georef.setGeoData(100, 200, 0, 0, 1.5, 2.5);
    // One 8-bit gray sample like the image's own, so it is taken over; the RGB pixel below is not.
    BandPixel good(kColorSpaceGrayscale, 1, kSampleUint8, nullptr);
    good.setSampleValuesUint8(std::uint8_t{9});
    BandPixel wrong(kColorSpaceRGB, 3, kSampleUint8, nullptr);
    georef.setNoDataPixel(&good);
    georef.setBackgroundPixel(&wrong);
    FileTool tool(*o->info, &georef);
    tool.setPlaneStoreClient(std::make_unique<Gen3FilePlaneStoreClient>(
        *o->store, Gen3FilePlaneReader::create(*o->info, *o->planeset, *o->clientStream, false, false, true)));
    ASSERT_EQ(tool.initialize(), 0u);
    EXPECT_EQ(tool.getGeoCoord().getYRes(), -2.5);
    EXPECT_EQ(tool.getGeoCoord().getX(), 100);
    ASSERT_NE(tool.getNoDataPixel(), nullptr);
    EXPECT_EQ(tool.getNoDataPixel()->getSampleValueUint8(0), 9);
    EXPECT_EQ(tool.getBackgroundPixel(), nullptr); // another layout than the image's
    EXPECT_EQ(tool.getMaxDynamicRange().getSampleValueUint8(0), 255);
    EXPECT_EQ(tool.getMinMagnification(), 1.0);
    // Far magnifications saturate or are refused, never wrap.
    unsigned int w = 0, h = 0;
    ASSERT_EQ(tool.getDimsAtMag(std::ldexp(1.0, 40), w, h), 0u);
    EXPECT_EQ(w, static_cast<unsigned>(INT32_MAX));
    ASSERT_EQ(tool.getDimsAtMag(2.0, w, h), 0u);
    EXPECT_EQ(w, 4u);
    double projected = 0;
    // 5e8 * 8 = 4e9 is above INT32_MAX, so the point is refused rather than saturated as the
    // dimensions are.
    EXPECT_EQ(tool.projectPointAtMag(5e8, 8.0, projected), kGen3Overflow);
    // 3.5 * 0.5 = 1.75, and the result is rounded to the whole number 2.
    ASSERT_EQ(tool.projectDimAtMag(3.5, 0.5, projected), 0u);
    EXPECT_EQ(projected, 2.0);
}

// Damaged files decode to a status or to pixels, never to a fault.
TEST(Gen3DecoderTool, SurvivesDamagedFiles)
{
    std::mt19937 random(3);
    Picture p;
    p.width = 13;
    p.height = 11;
    p.levels = 1;
    p.block = 4;
    p.precision = 8;
    p.min = 0;
    p.max = 255;
    const Gen3ImageInfo shape(0, p.width, p.height, p.levels, 1, 32, p.block, kGen3DataUint8, 0, 0, kGen3ColorGray,
                              kGen3ColorGray, kTransformNone, kGen3Wavelet53, kGen3SubblockPlain, 0, kGen3BacFirst,
                              kGen3BoundarySymmetric, false, kGen3OrderNone, kGen3StyleNotSet);
    p.planes = randomPlanes(random, shape, 1);
    for (const Gen3PlanesetStyle style : {kGen3StyleInterleaved, kGen3StyleDataFirst, kGen3StyleRasterBlock}) {
        p.style = style;
        const Bytes good = containerOf(p);
        for (int trial = 0; trial < 150; ++trial) {
            // A third of the trials cut the file short, possibly to nothing; the others overwrite
            // bytes at three random positions past the first eight.
            Bytes bytes = good;
            if (trial % 3 == 0)
                bytes.resize(random() % bytes.size());
            else
                for (int k = 0; k < 3; ++k)
                    bytes[8 + random() % (bytes.size() - 8)] = static_cast<std::uint8_t>(random());
            // The memory model alternates by trial % 2 and the damage by trial % 3, so both kinds
            // of damage meet both models.
            auto o = open(bytes, trial % 2 ? kGen3MemoryFull : kGen3MemoryPartial);
            if (o->status)
                continue;
            // Neither the status nor the pixels are checked: damage may be reported or go
            // unnoticed, and the trial passes if the read returns.
            Status status = 0;
            readScene(*o->tool, 0, 0, static_cast<int>(o->tool->getWidth()), static_cast<int>(o->tool->getHeight()), 0,
                      status);
        }
    }
}

} // namespace
