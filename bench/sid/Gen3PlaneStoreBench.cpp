// The generation-3 plane store: the one pass over a planeset's length codes that builds the sub-block
// pointer table, and the reading of every sub-block's plane records, with the full and partial tables.

#include "sid/gen3/Gen3PlaneStore.h"
#include "sid/support/MemoryStreams.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace {

using namespace Sid;

constexpr int kSize = 2048;
constexpr int kLevels = 6;
constexpr int kFirstPlane = 20;
constexpr std::uint32_t kPlaneBytes = 300;

// A data-first planeset in memory: every sub-block of every band but the levels' low-pass positions
// has planes 20 to 31 of 300 bytes each.
struct Planeset {
    Gen3ImageInfo info{0,
                       kSize,
                       kSize,
                       kLevels,
                       1,
                       32,
                       64,
                       kGen3DataUint8,
                       0,
                       255,
                       kGen3ColorGray,
                       kGen3ColorGray,
                       kTransformNone,
                       kGen3Wavelet53,
                       kGen3SubblockPlain,
                       0,
                       kGen3BacFirst,
                       kGen3BoundarySymmetric,
                       false,
                       kGen3OrderSubbandMajor,
                       kGen3StyleDataFirst};
    Gen3PlanesetPacket packet{Gen3PacketType(kGen3PlanesetPacket, 0, 0, 0, 0, 1)};
    std::vector<std::uint8_t> bytes;
    std::uint32_t subblocks = 0;

    // Lays out an 8-byte number, then all the records, then all the length codes. The codes follow
    // sub-band, sub-block and plane in that order. Planes without data are not coded one by one
    // but counted in a run, which may pass from one sub-block or sub-band into the next.
    Planeset()
    {
        std::vector<std::uint8_t> codes, records;
        std::uint64_t run = 0;
        // Writes a number in groups of bits, lowest first: 5 bits in the first byte, where 0x20
        // says more follow, then 7 bits a byte, where 0x80 does. With the flag 0x80, 300 leaves 12
        // in the first byte and 9 for the second, giving AC 09. A run of 20 fits in the single
        // byte 14.
        const auto code = [&codes](std::uint8_t flags, std::uint64_t value) {
            std::uint8_t first = static_cast<std::uint8_t>(flags | (value & 0x1F));
            value >>= 5;
            codes.push_back(static_cast<std::uint8_t>(first | (value ? 0x20 : 0)));
            for (; value; value >>= 7)
                codes.push_back(static_cast<std::uint8_t>((value & 0x7F) | (value > 0x7F ? 0x80 : 0)));
        };
        std::mt19937 random(5);
        for (std::uint8_t s = 0; s < info.getNumSubbands(); ++s) {
            const Gen3SubbandInfo& b = info.getSubband(s);
            // Sub-bands 1, 5, 9 and so on have no data; their planes only lengthen the run.
            const bool coded = s == 0 || (s - 1) % 4 != 0;
            for (std::uint32_t i = 0; i < std::uint32_t{b.subblockRows} * b.subblockColumns; ++i) {
                subblocks += coded;
                for (int p = 0; p < 32; ++p) {
                    if (!coded || p < kFirstPlane) {
                        ++run;
                        continue;
                    }
                    // The run must be written before the length that ends it, since a code's place
                    // in the sequence tells which plane it is for. One uncoded sub-block followed
                    // by a coded one gives 32 + 20 = 52. Between neighbouring coded planes the run
                    // is zero and nothing is written.
                    if (run)
                        code(0, run);
                    run = 0;
                    code(0x80, kPlaneBytes);
                    for (std::uint32_t k = 0; k < kPlaneBytes; ++k)
                        records.push_back(static_cast<std::uint8_t>(random()));
                }
            }
        }
        // A run is left over only when the last planes have no data.
        if (run)
            code(0, run);
        const std::uint64_t x = 8 + records.size() + 10;
        // Most significant byte first.
        for (int k = 7; k >= 0; --k)
            bytes.push_back(static_cast<std::uint8_t>(x >> (8 * k)));
        bytes.insert(bytes.end(), records.begin(), records.end());
        bytes.insert(bytes.end(), codes.begin(), codes.end());
        // The packet has to name the style and order in which the bytes were just laid out, and
        // its end must be their full length.
        packet.setStyle(kGen3StyleDataFirst);
        packet.setOrder(kGen3OrderSubbandMajor);
        packet.setDataEnd(static_cast<std::int64_t>(bytes.size()));
    }

    // Each call gives a separate copy with a position of its own, rewound to the start after the
    // write, so that readers of different streams do not move each other.
    std::unique_ptr<IODynamicMemStream> stream() const
    {
        auto s = std::make_unique<IODynamicMemStream>();
        s->initialize(static_cast<unsigned int>(bytes.size()), 1.5f);
        s->open();
        s->write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        s->seek(0, kSeekFromStart);
        return s;
    }
};

// Built on the first call and shared by both benchmarks. Each makes that call before its timed
// loop.
const Planeset& planeset()
{
    static const Planeset p;
    return p;
}

void BM_PlaneStoreScan(benchmark::State& state)
{
    const Planeset& p = planeset();
    auto stream = p.stream();
    for (auto _ : state) {
        // The scan fills the store, so each iteration starts from an empty one with a new reader.
        Gen3FilePlaneStore store(p.info, static_cast<Gen3MemoryModel>(state.range(0)));
        auto reader = Gen3FilePlaneReader::create(p.info, p.packet, *stream, false, false, true);
        benchmark::DoNotOptimize(store.initialize(*reader));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(p.bytes.size()));
}
BENCHMARK(BM_PlaneStoreScan)->Arg(kGen3MemoryFull)->Arg(kGen3MemoryPartial)->Unit(benchmark::kMillisecond);

// Every sub-block's records, row by row, as a decode of the whole image asks for them.
void BM_PlaneStoreReadEverySubblock(benchmark::State& state)
{
    const Planeset& p = planeset();
    auto scanStream = p.stream();
    auto clientStream = p.stream();
    Gen3FilePlaneStore store(p.info, static_cast<Gen3MemoryModel>(state.range(0)));
    auto scanner = Gen3FilePlaneReader::create(p.info, p.packet, *scanStream, false, false, true);
    // A nonzero result is a failure. The scan is done once here, outside the timed loop, so only
    // the reading of records is measured.
    if (store.initialize(*scanner)) {
        state.SkipWithError("the planeset does not scan");
        return;
    }
    Gen3FilePlaneStoreClient client(store,
                                    Gen3FilePlaneReader::create(p.info, p.packet, *clientStream, false, false, true));
    Gen3PlaneStoreSource source(client);
    // One entry for each of the 32 planes, reused for every sub-block: a call's results last until
    // the next call.
    std::vector<SubblockPlane> planes(32);
    for (auto _ : state)
        for (std::uint8_t s = 0; s < p.info.getNumSubbands(); ++s) {
            const Gen3SubbandInfo& b = p.info.getSubband(s);
            // Goes through the sub-blocks of the empty sub-bands too, since a decoder's request
            // for those also has a cost.
            for (std::uint32_t i = 0; i < std::uint32_t{b.subblockRows} * b.subblockColumns; ++i) {
                benchmark::DoNotOptimize(source.getSubblockPlanes(s, i, planes.data()));
                benchmark::DoNotOptimize(planes.data());
            }
        }
    // Items count only the sub-blocks that have records, while the bytes are those of the whole
    // planeset, length codes included.
    state.SetItemsProcessed(state.iterations() * p.subblocks);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(p.bytes.size()));
}
BENCHMARK(BM_PlaneStoreReadEverySubblock)->Arg(kGen3MemoryFull)->Arg(kGen3MemoryPartial)->Unit(benchmark::kMillisecond);

} // namespace
