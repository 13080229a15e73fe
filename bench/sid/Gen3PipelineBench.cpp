// The generation-3 pixel pipeline: the inverse wavelet over whole images, windows and reduced levels,
// and the decoding of one sub-block's bit planes.

#include "sid/gen3/PipelinedWaveletDecoder.h"
#include "sid/gen3/SubblockDecode.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

using namespace Sid;

// Random coefficients of every band of a square image, handed out in place.
class StoredBands : public Gen3CoefficientSource {
public:
    // Fills bands_ in the order get_line indexes it: band 0 is the coarsest low-pass, then come
    // four entries a level, coarse to fine. Sizes are halved rounding up, so 2048 with 6 levels
    // goes down to 32, and a side of 5 would split into 3 low and 2 high.
    StoredBands(int size, int levels)
    {
        std::mt19937 random(1);
        std::vector<int> dims(levels + 1);
        dims[levels] = size;
        for (int j = levels; j >= 1; --j)
            dims[j - 1] = (dims[j] + 1) / 2;
        add(random, dims[0], dims[0]);
        for (int j = 1; j <= levels; ++j) {
            const int n = dims[j];
            // An empty entry holds the place of the level's low-pass, so that level j's other
            // three bands are numbered 4j - 2 to 4j.
            add(random, 0, 0);
            add(random, n / 2, (n + 1) / 2);
            add(random, (n + 1) / 2, n / 2);
            add(random, n / 2, n / 2);
        }
    }

    // Points the caller into the stored values instead of copying them. The same store serves
    // every iteration, so a caller that wrote through the pointer would change the input of later
    // ones. For an empty band lines[0] is left as it was. The row and columns are not checked
    // against the band's size.
    Status get_line(int** lines, int, int, std::uint8_t band, std::uint32_t row, std::uint32_t x0,
                    std::uint32_t) const override
    {
        if (band >= bands_.size() || bands_[band].values.empty())
            return 0; // an empty band: zeros
        // In a band 32 wide, row 3 from column 5 starts at value 3 * 32 + 5 = 101.
        lines[0] = const_cast<int*>(bands_[band].values.data()) + std::size_t{row} * bands_[band].width + x0;
        return 0;
    }

private:
    struct Band {
        int width;
        std::vector<int> values;
    };
    void add(std::mt19937& random, int width, int height)
    {
        Band b{width, std::vector<int>(std::size_t(width) * height)};
        // Values run from -32 to 31, and the generator's fixed seed makes them the same in every
        // run.
        for (int& v : b.values)
            v = static_cast<int>(random() % 64) - 32;
        bands_.push_back(std::move(b));
    }
    std::vector<Band> bands_;
};

constexpr int kSize = 2048;
constexpr int kLevels = 6;

// Each iteration makes its own decoder, so its creation and preparation are timed with the strips.
// The post-processing and strip height are set before begin, and the strips are then asked for
// from top to bottom.
void decode(benchmark::State& state, const StoredBands& bands, int size, std::uint8_t levels, std::int8_t offset,
            const GeomRect<int, true>& region)
{
    for (auto _ : state) {
        auto decoder = PipelinedWaveletDecoder::create(region, levels, size, size, 1, offset, bands);
        decoder->setPostProcParms(0, 255, PipelinedWaveletDecoder::kUint8);
        decoder->setStripHeight(16);
        decoder->begin();
        decoder->doStripHeightPrep();
        // The region's edges are inclusive, so a strip ends at y + 15 and the last is cut to the
        // region. Rows 0 to 19 would give 0 to 15 and 16 to 19; no strip exceeds the height of 16
        // set above.
        for (int y = region.y0; y <= region.y1; y += 16) {
            char* data = nullptr;
            decoder->decodeStrip(GeomRect<int, true>(region.x0, y, region.x1, std::min(region.y1, y + 15)), data);
            benchmark::DoNotOptimize(data);
        }
    }
    state.SetItemsProcessed(state.iterations() * region.getWidth() * region.getHeight());
}

void BM_WaveletWholeImage(benchmark::State& state)
{
    // Static, so that repeated calls of the benchmark share one set of coefficients.
    static const StoredBands bands(kSize, kLevels);
    decode(state, bands, kSize, kLevels, 0, GeomRect<int, true>(0, 0, kSize - 1, kSize - 1));
}
BENCHMARK(BM_WaveletWholeImage)->Unit(benchmark::kMillisecond);

void BM_WaveletWindow(benchmark::State& state)
{
    static const StoredBands bands(kSize, kLevels);
    // Inclusive edges again: 256 by 256 pixels, columns 700 to 955 and rows 900 to 1155.
    decode(state, bands, kSize, kLevels, 0, GeomRect<int, true>(700, 900, 700 + 255, 900 + 255));
}
BENCHMARK(BM_WaveletWindow)->Unit(benchmark::kMillisecond);

void BM_WaveletQuarterLevel(benchmark::State& state)
{
    static const StoredBands bands(kSize, kLevels);
    // Leaving out the two finest levels gives a side of 512 with 4 levels. Bands are numbered from
    // the coarsest, so the same store serves: the decode needs just bands 0 to 16.
    decode(state, bands, kSize / 4, kLevels - 2, 2, GeomRect<int, true>(0, 0, kSize / 4 - 1, kSize / 4 - 1));
}
BENCHMARK(BM_WaveletQuarterLevel)->Unit(benchmark::kMillisecond);

// A 64 x 64 sub-block with twelve coded planes of arbitrary bytes.
void BM_SubblockDecode(benchmark::State& state)
{
    Gen3PipelineInfo info;
    info.components = 1;
    info.subblockSize = 64;
    info.levels = 1;
    info.bands.resize(5);
    // Only band 4 is described, the one the decoder below is made for.
    info.bands[4] = Gen3BandInfo{64, 64, 1, 1, 0, 63, 0, 63};
    std::mt19937 random(3);
    std::vector<std::vector<std::uint8_t>> bytes(kPlanesPerBand, std::vector<std::uint8_t>(700));
    std::vector<SubblockPlane> planes(kPlanesPerBand);
    // Planes 20 to 31 get data; the others stay as constructed. Each plane points into bytes,
    // which must therefore keep its buffers until the last decode.
    for (int p = 20; p < 32; ++p) {
        for (auto& b : bytes[p])
            b = static_cast<std::uint8_t>(random());
        planes[p] = {bytes[p].data(), 700, false};
    }
    std::vector<int> out(64 * 64);
    int* buffers[1] = {out.data()};
    for (auto _ : state) {
        SubblockDecode decoder(SubblockImageInfo(info, 4, 0));
        decoder.decode(planes.data(), buffers);
        benchmark::DoNotOptimize(out.data());
    }
    // An item is one sample of one plane, 49,152 a pass.
    state.SetItemsProcessed(state.iterations() * 64 * 64 * 12);
}
BENCHMARK(BM_SubblockDecode)->Unit(benchmark::kMicrosecond);

} // namespace
