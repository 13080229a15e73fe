/*
 * Compares the line-based wavelet decoder with a plain whole-image model, and then runs it on
 * damaged input. RandomPlanes supplies plane bytes for each sub-block, DecodeBase turns them into
 * coefficients, and PipelinedWaveletDecoder produces pixels strip by strip for a region. The model
 * gets its coefficients from a DecodeBase too, so the comparison covers the inverse transform, the
 * region handling and the output format, but not the decoding of the planes. A decoder is driven
 * in a fixed order: parameters and strip height, begin(), doStripHeightPrep(), then decodeStrip()
 * from top to bottom.
 */
#include "NaiveWavelet.h"
#include "sid/gen3/DecodeBase.h"
#include "sid/gen3/PipelinedWaveletDecoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <vector>

using namespace Sid;
using namespace NaiveWavelet;

namespace {

// Random plane records for every sub-block of every detail band and of band 0; the low-pass positions
// of the levels stay empty.
class RandomPlanes : public SubblockPlaneSource {
public:
    // With garbage set, planes may be missing in between, records may have no bytes, and the
    // low-pass positions are filled as well; otherwise the planes form an unbroken range.
    RandomPlanes(std::mt19937& random, const Gen3PipelineInfo& info, int firstPlane, bool garbage)
    {
        for (std::size_t band = 0; band < info.bands.size(); ++band) {
            // Band 0 is followed by four entries per level, the low-pass one first, so bands 1, 5,
            // 9 and so on are skipped.
            if (band != 0 && (band - 1) % 4 == 0 && !garbage)
                continue;
            const Gen3BandInfo& b = info.bands[band];
            for (std::uint32_t i = 0; i < b.subblockRows * b.subblockColumns; ++i) {
                std::vector<SubblockPlane>& planes = blocks_[{band, i}];
                // Plane p of component c sits at c * kPlanesPerBand + p; records not set below
                // stay empty.
                planes.resize(std::size_t{info.components} * kPlanesPerBand);
                for (std::size_t c = 0; c < info.components; ++c) {
                    // With firstPlane 19 the range starts at 19 to 22 and ends at 29 to 31, so at
                    // least eight planes are present.
                    const int first = garbage ? 0 : firstPlane + static_cast<int>(random() % 4);
                    const int last = garbage ? 31 : 31 - static_cast<int>(random() % 3);
                    for (int p = first; p <= last; ++p) {
                        if (garbage && random() % 3 == 0)
                            continue;
                        // The records point into these buffers. When bytes_ grows, its inner
                        // vectors are moved and keep their storage, so pointers taken earlier stay
                        // valid.
                        bytes_.emplace_back(garbage ? random() % 5 : 1 + random() % 24);
                        for (auto& byte : bytes_.back())
                            byte = static_cast<std::uint8_t>(random());
                        planes[c * kPlanesPerBand + p] = {
                            bytes_.back().data(), static_cast<std::uint32_t>(bytes_.back().size()), random() % 5 == 0};
                    }
                }
            }
        }
    }

    // A sub-block without records leaves the caller's array as it was and still returns 0.
    // Otherwise the array needs room for kPlanesPerBand records per component.
    Status getSubblockPlanes(std::uint8_t band, std::uint32_t index, SubblockPlane* planes) override
    {
        const auto found = blocks_.find({band, index});
        if (found != blocks_.end())
            std::copy(found->second.begin(), found->second.end(), planes);
        return 0;
    }

private:
    std::map<std::pair<std::size_t, std::uint32_t>, std::vector<SubblockPlane>> blocks_;
    std::vector<std::vector<std::uint8_t>> bytes_;
};

Gen3PipelineInfo pipelineInfo(const Image& g, std::uint16_t components, std::uint16_t size, int transform)
{
    Gen3PipelineInfo info;
    info.components = components;
    info.subblockSize = size;
    info.levels = static_cast<std::uint8_t>(g.levels);
    info.colorTransform = transform;
    // Columns and rows are rounded up: a width of 17 with sub-blocks of 8 gives (17 + 7) / 8 = 3
    // columns. The last column and row are inclusive, so an empty band would have -1.
    const auto band = [size](int w, int h) {
        Gen3BandInfo b;
        b.width = static_cast<std::uint32_t>(w);
        b.height = static_cast<std::uint32_t>(h);
        b.subblockColumns = (b.width + size - 1) / size;
        b.subblockRows = (b.height + size - 1) / size;
        b.lastColumn = w - 1;
        b.lastRow = h - 1;
        return b;
    };
    info.bands.push_back(band(g.widths[0], g.heights[0]));
    for (int j = 1; j <= g.levels; ++j) {
        const int w = g.widths[j], h = g.heights[j];
        // The order has to match the indices 4j - 2, 4j - 1 and 4j that naiveInverse asks for.
        // Low-pass halves round up and high-pass halves round down: a width of 9 splits into 5 and
        // 4. This first entry holds the place of the previous level's result.
        info.bands.push_back(band((w + 1) / 2, (h + 1) / 2));
        info.bands.push_back(band(w / 2, (h + 1) / 2));
        info.bands.push_back(band((w + 1) / 2, h / 2));
        info.bands.push_back(band(w / 2, h / 2));
    }
    return info;
}

// Every band as the coefficient source hands it out, for the whole-image model.
std::vector<std::vector<Plane>> allBands(const Gen3PipelineInfo& info, SubblockPlaneSource& planes)
{
    DecodeBase source(info, planes, nullptr);
    std::vector<std::vector<Plane>> bands;
    for (std::size_t band = 0; band < info.bands.size(); ++band) {
        const Gen3BandInfo& b = info.bands[band];
        // The extra element keeps data() usable for a band with no samples.
        std::vector<std::vector<int>> flat(info.components, std::vector<int>(std::size_t{b.width} * b.height + 1));
        std::vector<int*> out;
        out.reserve(flat.size());
        for (auto& f : flat)
            out.push_back(f.data());
        if (b.width > 0 && b.height > 0) {
            // The bounds are inclusive, and the stride equals the band's width, so the rows lie
            // next to each other and can be read as r * width + k below.
            EXPECT_EQ(source.getSubbandScene(out.data(), 0, 0, b.width - 1, b.height - 1,
                                             static_cast<std::uint8_t>(band), b.width, 0, 0),
                      0u);
        }
        std::vector<Plane> components;
        for (auto& f : flat) {
            Plane p(b.height, std::vector<long long>(b.width));
            for (std::uint32_t r = 0; r < b.height; ++r)
                for (std::uint32_t k = 0; k < b.width; ++k)
                    p[r][k] = f[r * b.width + k];
            components.push_back(p);
        }
        bands.push_back(components);
    }
    return bands;
}

} // namespace

TEST(Gen3Pipeline, RegionsEqualTheWholeImageOfDecodedSubblocks)
{
    std::mt19937 random(99);
    for (int trial = 0; trial < 40; ++trial) {
        const int width = 9 + static_cast<int>(random() % 50), height = 9 + static_cast<int>(random() % 50);
        // Both sides are at least 9, for which maxLevels gives 2, so the remainder is never taken
        // by 0 and at least one level is present.
        const Image g = geometry(width, height, 1 + static_cast<int>(random() % maxLevels(width, height)));
        const bool colour = trial % 2 == 0;
        const std::uint16_t components = colour ? 3 : 1;
        const Gen3PipelineInfo info = pipelineInfo(g, components, static_cast<std::uint16_t>(2 + random() % 15),
                                                   colour ? kTransformYIQ : kTransformNone);
        RandomPlanes planes(random, info, 19, false);
        const std::vector<std::vector<Plane>> bands = allBands(info, planes);
        const auto value = [&](std::size_t band, int c, int r, int k) { return bands[band][c][r][k]; };

        const int x0 = static_cast<int>(random() % width), y0 = static_cast<int>(random() % height);
        // The corners are inclusive and stay inside the image: with width 20 and x0 = 5 at most 14
        // is added, giving 19. The region can shrink to a single pixel.
        const GeomRect<int, true> region(x0, y0, x0 + static_cast<int>(random() % (width - x0)),
                                         y0 + static_cast<int>(random() % (height - y0)));
        // A new source makes sure that the decoder does not profit from anything the first one did
        // for allBands.
        DecodeBase source(info, planes, nullptr);
        auto decoder = PipelinedWaveletDecoder::create(region, info.levels, height, width, components, 0, source);
        ASSERT_NE(decoder, nullptr);
        decoder->setPostProcParms(-32768, 32767, PipelinedWaveletDecoder::kSint16);
        const unsigned stripHeight = 1 + random() % 9;
        decoder->setStripHeight(stripHeight);
        ASSERT_EQ(decoder->begin(), 0u);
        ASSERT_EQ(decoder->doStripHeightPrep(), 0u);

        std::vector<Plane> images;
        images.reserve(static_cast<std::size_t>(components));
        // The model covers the whole image, so samples near the region's border depend on
        // neighbours outside it, and the decoder has to take those into account too. It applies no
        // colour conversion, so components are compared as they are, also with kTransformYIQ.
        for (int c = 0; c < components; ++c)
            images.push_back(naiveInverse(value, g, c));
        // Strips follow each other without gaps, and the last one is cut at the region's lower
        // edge.
        for (int y = region.y0; y <= region.y1; y += static_cast<int>(stripHeight)) {
            const GeomRect<int, true> strip(region.x0, y, region.x1,
                                            std::min(region.y1, y + static_cast<int>(stripHeight) - 1));
            char* data = nullptr;
            ASSERT_EQ(decoder->decodeStrip(strip, data), 0u);
            for (int r = strip.y0; r <= strip.y1; ++r)
                for (int x = region.x0; x <= region.x1; ++x)
                    for (int c = 0; c < components; ++c) {
                        std::int16_t got;
                        // Pixels are interleaved, with 2 bytes per component and rows as wide as
                        // the region. In a region 10 wide with 3 components, row 1, column 2,
                        // component 1 is at ((10 + 2) * 3 + 1) * 2 = 74. The buffer is a char
                        // array, so memcpy avoids an unaligned read.
                        std::memcpy(
                            &got, data + (((r - strip.y0) * region.getWidth() + (x - region.x0)) * components + c) * 2,
                            2);
                        // The model's values are not limited, while the decoder was told to keep
                        // to the range of 16 bits.
                        ASSERT_EQ(got, std::clamp<long long>(images[c][r][x], -32768, 32767))
                            << "trial " << trial << " at " << x << "," << r << " component " << c;
                    }
        }
    }
}

// Arbitrary plane bytes and damaged band tables give a status or pixels, never a fault.
TEST(Gen3Pipeline, SurvivesArbitraryPlanesAndTables)
{
    std::mt19937 random(5);
    for (int trial = 0; trial < 150; ++trial) {
        const int width = 3 + static_cast<int>(random() % 40), height = 3 + static_cast<int>(random() % 40);
        // Small images allow 0 levels, and the added 1 keeps the divisor above 0 while making the
        // maximum itself possible.
        const Image g = geometry(width, height, static_cast<int>(random() % (maxLevels(width, height) + 1)));
        const std::uint16_t components = static_cast<std::uint16_t>(1 + random() % 3);
        Gen3PipelineInfo info = pipelineInfo(g, components, static_cast<std::uint16_t>(1 + random() % 9),
                                             random() % 2 ? kTransformYIQ : static_cast<int>(random() % 15));
        // The records are made before the damage, so they fit the intact table, and the changed
        // one can ask for sub-blocks that have none.
        RandomPlanes planes(random, info, 0, true);
        // Up to two fields are changed and nothing is derived again, so a band's size, sub-block
        // counts and limits can contradict each other.
        for (int damage = static_cast<int>(random() % 3); damage > 0; --damage) {
            Gen3BandInfo& b = info.bands[random() % info.bands.size()];
            switch (random() % 5) {
            case 0: b.width = static_cast<std::uint32_t>(random() % 60); break;
            case 1: b.height = static_cast<std::uint32_t>(random() % 60); break;
            case 2: b.subblockColumns = static_cast<std::uint32_t>(random() % 8); break;
            // The subtraction is done in 64 bits and shifts the generator's range of 0 to 2^32 - 1
            // onto the whole signed 32-bit range, negative columns included.
            case 3: b.firstColumn = static_cast<std::int32_t>(static_cast<std::int64_t>(random()) - (1ll << 31)); break;
            default: b.lastRow = static_cast<std::int32_t>(random()); break;
            }
        }
        DecodeBase source(info, planes, nullptr);
        const GeomRect<int, true> region(0, 0, width - 1, height - 1);
        auto decoder =
            PipelinedWaveletDecoder::create(region, info.levels, height, width, components,
                                            static_cast<std::int8_t>(static_cast<int>(random() % 3) - 1), source);
        ASSERT_NE(decoder, nullptr);
        decoder->setPostProcParms(0, 255, PipelinedWaveletDecoder::kUint8);
        decoder->setStripHeight(16);
        ASSERT_EQ(decoder->begin(), 0u);
        // begin() has to succeed even with a damaged table; an error may be reported from here on,
        // and it ends the trial.
        if (decoder->doStripHeightPrep() != 0)
            continue;
        // For a height of 20 the strips are rows 0 to 15 and 16 to 19; after a strip that fails,
        // no further one is requested.
        for (int y = 0; y < height; y += 16) {
            char* data = nullptr;
            if (decoder->decodeStrip(GeomRect<int, true>(0, y, width - 1, std::min(height - 1, y + 15)), data) != 0)
                break;
        }
    }
}
