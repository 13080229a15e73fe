/*
 * Tests the step that turns coded sub-block planes into rows of coefficients. A fake plane source
 * supplies raw planes for chosen sub-blocks; DecodeBase asks it for those a request touches,
 * decodes them into a strip, undoes the colour transform if one is active and returns pointers to
 * the row. The source's call counter shows when a strip is reused and when it is decoded again.
 * Failures from the source, the interrupt delegate and the request itself come back as status
 * codes.
 */
#include "sid/gen3/DecodeBase.h"

#include "sid/gen3/Gen3Status.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

using namespace Sid;

namespace {

// The raw 2 x 2 sub-block that decodes to (6, -3, -4, 3), and one that decodes to (1, 0, 0, 0): a raw
// plane 31 whose first coefficient turns significant and positive.
const std::uint8_t kPlane29 = 0x98, kPlane30 = 0xEC, kOnePositive = 0x80;

// Plane records by band and sub-block, the same planes for every component unless set per component.
class FakePlanes : public SubblockPlaneSource {
public:
    // Keyed by band, then by sub-block index in row order; plane k of component c is at c *
    // kPlanesPerBand + k in the vector.
    std::map<std::pair<int, std::uint32_t>, std::vector<SubblockPlane>> blocks;
    std::uint16_t components = 1;
    int calls = 0;
    Status failWith = 0;

    Status getSubblockPlanes(std::uint8_t band, std::uint32_t index, SubblockPlane* planes) override
    {
        ++calls;
        if (failWith)
            return failWith;
        // A sub-block without an entry leaves the caller's array untouched and still succeeds; the
        // tests expect such sub-blocks to read as zeros.
        const auto found = blocks.find({band, index});
        if (found != blocks.end())
            for (std::size_t i = 0; i < found->second.size(); ++i)
                planes[i] = found->second[i];
        return 0;
    }
};

std::vector<SubblockPlane> worked(int components = 1)
{
    std::vector<SubblockPlane> planes(std::size_t{kPlanesPerBand} * components);
    for (int c = 0; c < components; ++c) {
        planes[c * kPlanesPerBand + 29] = {&kPlane29, 1, true};
        planes[c * kPlanesPerBand + 30] = {&kPlane30, 1, true};
    }
    return planes;
}

// One level; band 2 is 4 x 5 in sub-blocks of 2 (a grid of 2 x 3, the last row one high).
Gen3PipelineInfo info(std::uint16_t components = 1, int transform = 1)
{
    Gen3PipelineInfo i;
    i.components = components;
    i.subblockSize = 2;
    i.levels = 1;
    i.colorTransform = transform;
    // One level has bands 0 to 4, so band 5 is the first one out of range.
    i.bands.resize(5);
    for (Gen3BandInfo& b : i.bands) {
        b.width = 4;
        b.height = 5;
        b.subblockColumns = 2;
        b.subblockRows = 3;
        b.lastColumn = 3;
        b.lastRow = 4;
    }
    return i;
}

class Stop : public InterruptDelegate {
public:
    Status checkInterrupt() override { return 77; }
};

} // namespace

TEST(DecodeBase, HandsOutRowsOfDecodedSubblocks)
{
    const Gen3PipelineInfo image = info();
    FakePlanes planes;
    planes.blocks[{2, 1}] = worked(); // columns 2..3, rows 0..1
    DecodeBase source(image, planes, nullptr);
    int* line = nullptr;
    ASSERT_EQ(source.get_line(&line, 0, 0, 2, 0, 0, 3), 0u);
    EXPECT_EQ(std::vector<int>(line, line + 4), (std::vector<int>{0, 0, 6, -3}));
    // Columns 0 to 3 cross sub-blocks 0 and 1, one request each; the empty one is asked for as
    // well.
    EXPECT_EQ(planes.calls, 2);
    ASSERT_EQ(source.get_line(&line, 0, 0, 2, 1, 0, 3), 0u); // same strip: no decoding
    EXPECT_EQ(std::vector<int>(line, line + 4), (std::vector<int>{0, 0, -4, 3}));
    EXPECT_EQ(planes.calls, 2);

    ASSERT_EQ(source.get_line(&line, 0, 0, 2, 1, 3, 3), 0u); // other columns: decoded again
    // The pointer is to the first column asked for, so element 0 is column 3. Only sub-block 1 is
    // needed, which adds one call.
    EXPECT_EQ(line[0], 3);
    EXPECT_EQ(planes.calls, 3);

    int copied[6] = {};
    int* into = copied;
    // Columns 2 and 3 are written two elements apart, and the gaps keep their zeros.
    ASSERT_EQ(source.copy_line(&into, 2, 0, 2, 0, 2, 3, 0), 0u);
    EXPECT_EQ(std::vector<int>(copied, copied + 4), (std::vector<int>{6, 0, -3, 0}));

    std::vector<int> scene(3 * 5, 9);
    int* out = scene.data();
    ASSERT_EQ(source.getSubbandScene(&out, 2, 0, 3, 1, 2, 3, 1, 2), 0u);
    // Seen as rows of three, the 2 x 2 block lands at row 2, column 1: elements 7, 8, 10 and 11.
    // The nines around it were not written.
    EXPECT_EQ(std::vector<int>(scene.begin() + 6, scene.end()), (std::vector<int>{9, 6, -3, 9, -4, 3, 9, 9, 9}));
}

TEST(DecodeBase, LastSubblockRowIsShorter)
{
    const Gen3PipelineInfo image = info();
    FakePlanes planes;
    std::vector<SubblockPlane> one(kPlanesPerBand);
    one[31] = {&kOnePositive, 1, true};
    planes.blocks[{3, 4}] = one; // row 2 of the grid: band row 4 only
    DecodeBase source(image, planes, nullptr);
    int* line = nullptr;
    ASSERT_EQ(source.get_line(&line, 0, 0, 3, 4, 0, 3), 0u);
    EXPECT_EQ(std::vector<int>(line, line + 4), (std::vector<int>{1, 0, 0, 0}));
}

TEST(DecodeBase, UndoesTheColourTransform)
{
    const Gen3PipelineInfo image = info(3, kTransformYIQ);
    FakePlanes planes;
    std::vector<SubblockPlane> first(3 * kPlanesPerBand);
    first[31] = {&kOnePositive, 1, true}; // (1, 0, 0) at (0, 0): grey level 1
    planes.blocks[{1, 0}] = first;
    DecodeBase source(image, planes, nullptr);
    int* lines[3] = {};
    ASSERT_EQ(source.get_line(lines, 0, 0, 1, 0, 0, 1), 0u);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(std::vector<int>(lines[c], lines[c] + 2), (std::vector<int>{1, 0})) << c;
}

TEST(DecodeBase, ReportsFailures)
{
    FakePlanes planes;
    const Gen3PipelineInfo image = info();
    DecodeBase source(image, planes, nullptr);
    int marker = 0;
    int* line = &marker;
    EXPECT_EQ(source.get_line(&line, 0, 0, 5, 0, 0, 3), 0u); // past the last band: nothing set
    EXPECT_EQ(line, &marker);
    // The last column is 3 and the last row 4, and the bounds are inclusive, so column 4, row 5
    // and a first column after the last are each refused.
    EXPECT_EQ(source.get_line(&line, 0, 0, 1, 0, 0, 4), kGen3BadRequest);
    EXPECT_EQ(source.get_line(&line, 0, 0, 1, 5, 0, 3), kGen3BadRequest);
    EXPECT_EQ(source.get_line(&line, 0, 0, 1, 0, 3, 2), kGen3BadRequest);

    planes.failWith = 2001;
    EXPECT_EQ(source.get_line(&line, 0, 0, 1, 0, 0, 3), 2001u);

    FakePlanes fine;
    Stop stop;
    DecodeBase interrupted(image, fine, &stop);
    EXPECT_EQ(interrupted.get_line(&line, 0, 0, 1, 0, 0, 3), 77u);

    // An active transform needs three components and a known code.
    const Gen3PipelineInfo grey = info(1, kTransformYIQ);
    DecodeBase greyYiq(grey, fine, nullptr);
    EXPECT_EQ(greyYiq.get_line(&line, 0, 0, 1, 0, 0, 3), kGen3BadRequest);
    const Gen3PipelineInfo unknown = info(3, 99);
    DecodeBase unknownCode(unknown, fine, nullptr);
    EXPECT_EQ(unknownCode.get_line(&line, 0, 0, 1, 0, 0, 3), kGen3BadRequest);

    // A band table whose grid does not cover its band.
    Gen3PipelineInfo bad = info();
    // One column of 2 covers only half of the width 4. The request below is for band 1, so bands
    // other than the one in use are checked too.
    bad.bands[2].subblockColumns = 1;
    DecodeBase badGrid(bad, fine, nullptr);
    EXPECT_EQ(badGrid.get_line(&line, 0, 0, 1, 0, 0, 3), kGen3BadRequest);
}

TEST(DecodeBase, ListsDecodedSubblocksWhenAsked)
{
    const Gen3PipelineInfo image = info();
    FakePlanes planes;
    DecodeBase source(image, planes, nullptr);
    int* line = nullptr;
    testing::internal::CaptureStdout();
    g_listAccessedSubblocks = true;
    const Status status = source.get_line(&line, 0, 0, 4, 3, 1, 3);
    // Reset before any expectation, so that the global does not stay on for later tests.
    g_listAccessedSubblocks = false;
    // Row 3 lies in grid row 1 of a grid with two columns: sub-blocks 1 * 2 + 0 and 1 * 2 + 1.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "s:4 b:2\ns:4 b:3\n");
    EXPECT_EQ(status, 0u);
}
