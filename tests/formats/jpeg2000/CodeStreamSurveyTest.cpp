#include "formats/jpeg2000/CodeStreamSurvey.h"
#include "formats/jpeg2000/Jp2Header.h"

#include "Streams.h"

#include "support/Files.h"

#include <gtest/gtest.h>

using namespace Jpeg2000;

namespace {

int ramp(int c, int x, int y)
{
    return (x * 5 + y * 3 + c * 40) % 256;
}

/// The code stream `bytes`, written at `path` and surveyed.
Survey surveyOf(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    Testing::writeBytes(path, bytes);
    return surveyCodeStream(path, Container::CodeStream, Jp2Header{});
}

} // namespace

// The survey reads what the size marker and the coding markers declare, as the library reads them, and finds the
// tiles and tile-parts that are missing.
TEST(CodeStreamSurvey, ReadsTheHeadersAndFindsWhatIsMissing)
{
    Testing::TempDir dir;
    const std::string path = dir.file("s.j2k");
    Testing::StreamShape shape;
    shape.width = 200;
    shape.height = 130;
    shape.x0 = 3;
    shape.y0 = 5;
    shape.sampling = {{1, 1}, {2, 2}, {2, 2}};
    shape.tile = 64;
    shape.resolutions = 4;
    shape.value = ramp;
    ASSERT_TRUE(Testing::encodeStream(path, shape));
    const auto bytes = Testing::readBytes(path);
    const Survey sound = surveyOf(path, bytes);
    ASSERT_EQ(sound.verdict, Survey::Sound) << sound.cause;
    const CodeStream& stream = sound.stream;
    EXPECT_EQ(stream.x0, 3u);
    EXPECT_EQ(stream.x1, 203u);
    EXPECT_EQ(stream.y1, 135u);
    EXPECT_EQ(stream.tilesAcross, 4u);
    EXPECT_EQ(stream.tilesDown, 3u);
    ASSERT_EQ(stream.sampling.size(), 3u);
    EXPECT_EQ(stream.sampling[1], std::make_pair(2u, 2u));
    EXPECT_EQ(stream.lowestLevel(), 3u);
    EXPECT_FALSE(stream.packedHeaders);
    EXPECT_GT(stream.headerRecords, 12 * 3 * 1024.0);
    EXPECT_GT(tileRecords(stream, 64, 64), 0);

    // A tile-part left out is named; so is the first tile left out.
    const auto parts = Testing::tilePartsOf(bytes);
    ASSERT_EQ(parts.size(), 12u);
    std::vector<std::uint8_t> gap(bytes.begin(), bytes.begin() + std::ptrdiff_t(parts[5].at));
    gap.insert(gap.end(), bytes.begin() + std::ptrdiff_t(parts[6].at), bytes.end());
    const Survey missing = surveyOf(path, gap);
    EXPECT_EQ(missing.verdict, Survey::Damaged);
    EXPECT_EQ(missing.cause, "tile 6 of 12 is missing");

    // A coding marker in a tile-part header with fewer levels bounds the levels of every tile.
    const auto cod = Testing::mainHeaderSegment(bytes, 0xFF52);
    ASSERT_GT(cod.size(), 9u);
    std::vector<std::uint8_t> fewer(bytes.begin(), bytes.begin() + std::ptrdiff_t(parts[2].at + 12));
    auto tileCod = cod;
    tileCod[9] = 1;
    fewer.insert(fewer.end(), tileCod.begin(), tileCod.end());
    fewer.insert(fewer.end(), bytes.begin() + std::ptrdiff_t(parts[2].at + 12), bytes.end());
    const std::size_t length = parts[2].length + tileCod.size();
    for (int i = 0; i < 4; ++i)
        fewer[parts[2].at + 6 + std::size_t(i)] = std::uint8_t(length >> (24 - 8 * i));
    const Survey bounded = surveyOf(path, fewer);
    ASSERT_EQ(bounded.verdict, Survey::Sound) << bounded.cause;
    EXPECT_EQ(bounded.stream.lowestLevel(), 1u);

    // No size marker: nothing to judge.
    const Survey none = surveyOf(path, {0xFF, 0x4F, 0xFF, 0x52, 0, 0});
    EXPECT_EQ(none.verdict, Survey::Unknown);
    EXPECT_TRUE(none.stream.coding.empty());
}
