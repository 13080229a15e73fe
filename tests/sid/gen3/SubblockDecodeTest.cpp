#include "sid/gen3/SubblockDecode.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

using namespace Sid;

namespace {

// One band of `width` x `height` coefficients cut into sub-blocks of `size`, the whole band coded.
Gen3PipelineInfo oneBand(std::uint32_t width, std::uint32_t height, std::uint16_t size, std::uint16_t components,
                         std::uint8_t band = 1)
{
    Gen3PipelineInfo info;
    info.components = components;
    info.subblockSize = size;
    info.levels = 1;
    info.bands.resize(5);
    Gen3BandInfo& b = info.bands[band];
    b.width = width;
    b.height = height;
    b.subblockColumns = (width + size - 1) / size;
    b.subblockRows = (height + size - 1) / size;
    b.lastColumn = static_cast<std::int32_t>(width) - 1;
    b.lastRow = static_cast<std::int32_t>(height) - 1;
    return info;
}

std::vector<int> decode(const Gen3PipelineInfo& info, std::uint8_t band, std::uint32_t index,
                        const std::vector<SubblockPlane>& planes, int fill = 0)
{
    const SubblockImageInfo geometry(info, band, index);
    SubblockDecode decoder(geometry);
    std::vector<int> out(std::size_t{geometry.components} * geometry.width * geometry.height, fill);
    std::vector<int*> buffers;
    buffers.reserve(geometry.components);
    for (int c = 0; c < geometry.components; ++c)
        buffers.push_back(out.data() + static_cast<std::size_t>(c) * geometry.width * geometry.height);
    decoder.decode(planes.data(), buffers.data());
    return out;
}

std::vector<std::uint8_t> randomBytes(std::mt19937& random, std::size_t n)
{
    std::vector<std::uint8_t> bytes(n);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(random());
    return bytes;
}

} // namespace

// Worked by hand: two raw planes of a 2 x 2 sub-block, carrying bits 2 and 1.
//   plane 29, bits 1 0 | 0 | 1 1 | 0: (0,0) becomes significant, positive as predicted; (0,1) becomes
//     significant with a positive upper neighbour (prediction positive), sign bit 1, so negative.
//   plane 30, bits 1 | 1 1 | 0 | 1 1: (0,0) refines to 6; (1,0) becomes significant next to a positive
//     left neighbour, sign bit 1, negative; (0,1) keeps 4; (1,1) has a negative left and a negative
//     upper neighbour, so negative is predicted and sign bit 1 agrees: positive.
//   Magnitudes 6, 2, 4, 2; the dropped plane adds 1 at odd positions and 0 at even ones.
TEST(SubblockDecode, DecodesAHandWorkedRawSubblock)
{
    const Gen3PipelineInfo info = oneBand(2, 2, 2, 1);
    const std::uint8_t plane29 = 0x98, plane30 = 0xEC;
    std::vector<SubblockPlane> planes(kPlanesPerBand);
    planes[29] = {&plane29, 1, true};
    planes[30] = {&plane30, 1, true};
    EXPECT_EQ(decode(info, 1, 0, planes), (std::vector<int>{6, -3, -4, 3}));
}

TEST(SubblockDecode, GeometryFollowsTheGridAndTheCodedWindow)
{
    Gen3PipelineInfo info = oneBand(10, 7, 4, 1, 3);
    info.bands[3].firstColumn = 5;
    info.bands[3].lastColumn = 8;
    info.bands[3].firstRow = 0;
    info.bands[3].lastRow = 2;
    const struct {
        std::uint32_t index;
        int width, height, c0, c1, r0, r1;
    } cases[] = {
        {0, 4, 4, 1, 0, 0, 2}, // no column of the window
        {1, 4, 4, 1, 3, 0, 2},
        {2, 2, 4, 0, 0, 0, 2}, // last column of the grid: 2 wide
        {5, 2, 3, 0, 0, 1, 0}, // last row: 3 high, outside the window's rows
    };
    for (const auto& c : cases) {
        const SubblockImageInfo g(info, 3, c.index);
        EXPECT_EQ(g.width, c.width);
        EXPECT_EQ(g.height, c.height);
        EXPECT_EQ(std::vector<int>({g.firstColumn, g.lastColumn, g.firstRow, g.lastRow}),
                  std::vector<int>({c.c0, c.c1, c.r0, c.r1}))
            << "sub-block " << c.index;
    }
}

TEST(SubblockDecode, OnlyTheFirstRunOfPlanesCounts)
{
    std::mt19937 random(11);
    const Gen3PipelineInfo info = oneBand(8, 8, 8, 1);
    for (int trial = 0; trial < 20; ++trial) {
        std::vector<std::vector<std::uint8_t>> bytes;
        bytes.reserve(kPlanesPerBand);
        for (int p = 0; p < kPlanesPerBand; ++p)
            bytes.push_back(randomBytes(random, 12));
        std::vector<SubblockPlane> run(kPlanesPerBand);
        for (int p = 3; p <= 6; ++p)
            run[p] = {bytes[p].data(), 12, p == 5};
        std::vector<SubblockPlane> gap = run;
        gap[9] = {bytes[9].data(), 12, false};
        gap[0] = {bytes[0].data(), 12, false}; // plane 0 never carries data
        std::vector<SubblockPlane> empty = run;
        empty[7] = {bytes[7].data(), 0, false}; // no bytes: the run ends here
        empty[8] = {bytes[8].data(), 12, false};

        const std::vector<int> expected = decode(info, 1, 0, run);
        EXPECT_EQ(decode(info, 1, 0, gap), expected);
        EXPECT_EQ(decode(info, 1, 0, empty), expected);
        // Planes 3..6 decode bits 28..25; the half step of plane 6 is 1 << 24, less one at even positions.
        for (int n = 0; n < 64; ++n) {
            const int v = std::abs(expected[n]);
            if (v != 0) {
                EXPECT_EQ(v % (1 << 25), (n % 2) ? 1 << 24 : (1 << 24) - 1) << n;
            }
        }
    }
}

TEST(SubblockDecode, SubblocksWithoutDataOrLowPlanesGetNoOffset)
{
    const Gen3PipelineInfo info = oneBand(5, 3, 8, 2);
    EXPECT_EQ(decode(info, 1, 0, std::vector<SubblockPlane>(2 * kPlanesPerBand), 77), std::vector<int>(30, 0));

    // With the last plane 31 every value is a whole number of steps: a raw plane 31 of all ones makes
    // every coefficient 1 or -1.
    const std::vector<std::uint8_t> ones(8, 0xFF);
    std::vector<SubblockPlane> planes(2 * kPlanesPerBand);
    planes[31] = {ones.data(), 8, true};
    const std::vector<int> out = decode(info, 1, 0, planes);
    for (int n = 0; n < 15; ++n)
        EXPECT_EQ(std::abs(out[n]), 1);
    for (int n = 15; n < 30; ++n)
        EXPECT_EQ(out[n], 0);
}

TEST(SubblockDecode, ComponentsDecodeIndependently)
{
    std::mt19937 random(3);
    const Gen3PipelineInfo two = oneBand(6, 5, 8, 2, 4);
    const Gen3PipelineInfo one = oneBand(6, 5, 8, 1, 4);
    std::vector<std::vector<std::uint8_t>> bytes;
    bytes.reserve(2 * kPlanesPerBand);
    for (int p = 0; p < 2 * kPlanesPerBand; ++p)
        bytes.push_back(randomBytes(random, 9));
    std::vector<SubblockPlane> planes(2 * kPlanesPerBand);
    for (int p = 12; p <= 20; ++p)
        planes[p] = {bytes[p].data(), 9, p == 15};
    for (int p = 5; p <= 25; ++p)
        planes[kPlanesPerBand + p] = {bytes[kPlanesPerBand + p].data(), 9, false};
    const std::vector<int> both = decode(two, 4, 0, planes);
    const std::vector<int> first = decode(one, 4, 0, {planes.begin(), planes.begin() + kPlanesPerBand});
    const std::vector<int> second = decode(one, 4, 0, {planes.begin() + kPlanesPerBand, planes.end()});
    EXPECT_EQ(std::vector<int>(both.begin(), both.begin() + 30), first);
    EXPECT_EQ(std::vector<int>(both.begin() + 30, both.end()), second);
}

TEST(SubblockDecode, LeavesCoefficientsOutsideTheWindowAtZero)
{
    std::mt19937 random(8);
    Gen3PipelineInfo info = oneBand(6, 6, 6, 1, 0);
    info.bands[0].firstColumn = 2;
    info.bands[0].lastColumn = 3;
    info.bands[0].firstRow = 1;
    info.bands[0].lastRow = 4;
    const std::vector<std::uint8_t> bytes = randomBytes(random, 40);
    std::vector<SubblockPlane> planes(kPlanesPerBand);
    for (int p = 20; p < 32; ++p)
        planes[p] = {bytes.data(), 40, p % 3 == 0};
    const std::vector<int> out = decode(info, 0, 0, planes, 5);
    int nonZero = 0;
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) {
            const bool inside = x >= 2 && x <= 3 && y >= 1 && y <= 4;
            if (!inside) {
                EXPECT_EQ(out[y * 6 + x], 0) << x << "," << y;
            }
            nonZero += out[y * 6 + x] != 0;
        }
    EXPECT_GT(nonZero, 0);
}

TEST(SubblockDecode, SurvivesArbitraryPlanes)
{
    std::mt19937 random(21);
    for (int trial = 0; trial < 300; ++trial) {
        const std::uint16_t size = static_cast<std::uint16_t>(1 + random() % 40);
        const std::uint16_t components = static_cast<std::uint16_t>(1 + random() % 3);
        const std::uint8_t band = static_cast<std::uint8_t>(random() % 5);
        const Gen3PipelineInfo info = oneBand(1 + random() % 70, 1 + random() % 70, size, components, band);
        const Gen3BandInfo& b = info.bands[band];
        std::vector<std::vector<std::uint8_t>> bytes;
        std::vector<SubblockPlane> planes(std::size_t{components} * kPlanesPerBand);
        for (auto& plane : planes) {
            if (random() % 2) {
                bytes.push_back(randomBytes(random, random() % 6));
                plane = {bytes.back().data(), static_cast<std::uint32_t>(bytes.back().size()), random() % 4 == 0};
            }
        }
        const std::uint32_t index = static_cast<std::uint32_t>(random() % (b.subblockRows * b.subblockColumns));
        decode(info, band, index, planes);
    }
}
