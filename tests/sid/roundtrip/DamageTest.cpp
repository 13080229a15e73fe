#include "Decoded.h"

#include "sid/reader/SidImageReader.h"
#include "support/sid/Gen2Encoder.h"
#include "support/sid/Gen3Encoder.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>

using namespace RoundTrip;
using namespace SidEncoding;

namespace {

struct Sample {
    std::string name;
    Raster source;
    Bytes bytes;
    Sid::SidMemoryUsage memory = Sid::kSidMemoryDefault;
};

std::vector<Sample> samples()
{
    std::vector<Sample> out;
    const Raster gray = testPicture(37, 29, 1);
    const Raster colour = testPicture(30, 22, 3);
    Gen2Options gen2;
    out.push_back({"generation 2", gray, encodeGen2(gray, gen2)});
    for (Gen3Layout layout : {Gen3Layout::kInterleaved, Gen3Layout::kDataFirst, Gen3Layout::kRasterBlock}) {
        Gen3Options o;
        o.layout = layout;
        o.optimizable = layout == Gen3Layout::kDataFirst;
        o.rawFromPlane = 30;
        out.push_back({"generation 3 style " + std::to_string(int(layout)), colour, encodeGen3(colour, o)});
    }
    Gen3Options partial;
    partial.layout = Gen3Layout::kDataFirst;
    partial.order = 1;
    out.push_back({"generation 3 with a partial table", gray, encodeGen3(gray, partial), Sid::kSidMemoryPartial});
    // A mosaic of a coded tile and an embedded generation-2 tile side by side.
    std::vector<Gen3Packet> packets;
    Gen3Options tile;
    tile.imageNumber = 1;
    for (Gen3Packet& p : gen3ImagePackets(gray.crop(0, 0, 20, 29), tile))
        packets.push_back(p);
    Gen3Packet embedded;
    embedded.type = 7;
    embedded.imageNumber = 2;
    embedded.content = encodeGen2(gray.crop(20, 0, 17, 29), gen2);
    packets.push_back(embedded);
    for (std::uint32_t n : {1u, 2u}) {
        const double corner[6] = {n == 1 ? 0.0 : 20.0, 0.0, n == 1 ? 20.0 : 37.0, -29.0, 1.0, -1.0};
        packets.push_back(gen3MetadataPacket(3, n, gen3GeorefRecord(corner)));
    }
    out.push_back({"mosaic", gray, gen3Container(packets)});
    return out;
}

// Opens and reads the whole image; the statuses of both steps, and the pixels when both succeeded.
std::pair<Sid::Status, Raster> readDamaged(const Bytes& bytes, const Raster& like, Sid::SidMemoryUsage memory)
{
    auto stream = streamOver(bytes);
    Sid::SidImageReader reader(stream.get(), nullptr, memory, Sid::kSidStreamOpenPerUse);
    Sid::Status status = reader.initialize();
    if (status)
        return {status, {}};
    unsigned w = 0, h = 0;
    if ((status = reader.getDimsAtMag(1.0, w, h)) || w != unsigned(like.width) || h != unsigned(like.height) ||
        reader.getNumBands() != like.bands)
        return {status ? status : 1, {}};
    Raster pixels = readWindow(reader, {0, 0, like.width, like.height}, 0, &status);
    return {status, pixels};
}

} // namespace

// A file cut short never reads as a whole image of other pixels: it fails, or the part that went was
// not needed.
TEST(SidDamage, TruncatedFilesFailOrGiveTheirPixels)
{
    for (const Sample& s : samples()) {
        SCOPED_TRACE(s.name);
        ASSERT_EQ(readDamaged(s.bytes, s.source, s.memory).second, s.source);
        for (std::size_t length = 0; length < s.bytes.size(); length += 1 + length / 40) {
            const auto [status, pixels] =
                readDamaged(Bytes(s.bytes.begin(), s.bytes.begin() + length), s.source, s.memory);
            if (status == Sid::kSuccess) {
                EXPECT_EQ(pixels, s.source) << "cut at " << length << " of " << s.bytes.size();
            }
        }
    }
}

// Changed bytes anywhere may give any pixels or any status, but the reading ends and stays in bounds
// (run under the sanitizers).
TEST(SidDamage, MutatedFilesAreReadSafely)
{
    std::uint32_t state = 12345;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (const Sample& s : samples()) {
        SCOPED_TRACE(s.name);
        for (int trial = 0; trial < 300; ++trial) {
            Bytes bytes = s.bytes;
            const int changes = 1 + static_cast<int>(next() % 3);
            for (int k = 0; k < changes; ++k) {
                const std::size_t at = next() % bytes.size();
                bytes[at] = static_cast<std::uint8_t>(trial % 4 == 0 ? 0xFF : next());
            }
            readDamaged(bytes, s.source, s.memory);
        }
    }
}

// A header that declares a picture far larger than the file holds is found out, or read, without the
// memory that such a picture would need: the sub-block tables follow the data the file holds.
TEST(SidDamage, AHugeDeclaredSizeTakesLittleMemory)
{
    const Raster gray = testPicture(37, 29, 1);
    for (Gen3Layout layout : {Gen3Layout::kInterleaved, Gen3Layout::kDataFirst, Gen3Layout::kRasterBlock})
        for (const bool partial : {false, true}) {
            if (partial && layout != Gen3Layout::kDataFirst)
                continue;
            SCOPED_TRACE(std::to_string(int(layout)) + (partial ? " partial" : ""));
            Gen3Options o;
            o.layout = layout;
            o.order = partial ? 1 : 5;
            Bytes bytes = encodeGen3(gray, o);
            // The width and height, 37 and 29, become 262,144 each: about a billion sub-blocks.
            const std::uint8_t size[] = {0, 0, 0, 37, 0, 0, 0, 29};
            const auto found = std::search(bytes.begin(), bytes.end(), std::begin(size), std::end(size));
            ASSERT_NE(found, bytes.end());
            const std::uint8_t huge[] = {0, 4, 0, 0, 0, 4, 0, 0};
            std::copy(std::begin(huge), std::end(huge), found);
            const Sid::SidMemoryUsage memory = partial ? Sid::kSidMemoryPartial : Sid::kSidMemoryDefault;
            // In a child of its own, so that the peak of this process's memory says what the reads took.
            EXPECT_EXIT(
                {
                    rusage before{};
                    ::getrusage(RUSAGE_SELF, &before);
                    auto stream = streamOver(bytes);
                    Sid::SidImageReader reader(stream.get(), nullptr, memory, Sid::kSidStreamOpenPerUse);
                    if (reader.initialize() == Sid::kSuccess) {
                        Sid::Status status = Sid::kSuccess;
                        readWindow(reader, {0, 0, 64, 64}, 0, &status);
                        readWindow(reader, {200000, 100000, 64, 64}, 0, &status);
                        readWindow(reader, {0, 0, 64, 64}, 6, &status);
                    }
                    rusage after{};
                    ::getrusage(RUSAGE_SELF, &after);
                    std::exit(after.ru_maxrss - before.ru_maxrss < 64 * 1024 ? 0 : 1);
                },
                ::testing::ExitedWithCode(0), "");
        }
}
