#include "formats/jpeg2000/Jpeg2000Reader.h"

#include "Streams.h"

#include "support/Files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <tuple>

using namespace Jpeg2000;

namespace {

/// A view as the reader delivers it: per band, its rows one after another.
std::optional<std::vector<std::vector<std::uint8_t>>> readView(Jpeg2000Reader& reader, int bands, int x0, int y0,
                                                               int x1, int y1, int w, int h)
{
    std::vector<int> list(static_cast<std::size_t>(bands));
    std::iota(list.begin(), list.end(), 0);
    if (!reader.setView(list, x0, y0, x1, y1, w, h))
        return std::nullopt;
    std::vector<std::vector<std::uint8_t>> planes(std::size_t(bands), std::vector<std::uint8_t>(std::size_t(w) * h));
    std::vector<std::uint8_t*> lines(static_cast<std::size_t>(bands));
    for (int y = 0; y < h; ++y) {
        for (std::size_t b = 0; b < lines.size(); ++b)
            lines[b] = planes[b].data() + std::size_t(y) * std::size_t(w);
        if (!reader.readLine(lines))
            return std::nullopt;
    }
    return planes;
}

/// Rough enough that a sample of another level or place differs from the right one.
int texture(int c, int x, int y)
{
    return (x * 13 + y * 7 + c * 50 + (x * y) % 31) % 256;
}

} // namespace

// A region of a pixel, a row or a column read at its own size comes from the full resolution, never from a level
// whose single sample merely covers it.
TEST(Jpeg2000Corners, SmallRegionsOfLargeFilesEqualTheLibrarysFullResolution)
{
    Testing::TempDir dir;
    struct Case {
        const char* name;
        int components, tile;
        float rate;
    };
    const Case cases[] = {
        {"one tile, lossless", 1, 0, 0},
        {"tiled, lossy", 3, 512, 12},
        {"one tile, lossy", 3, 0, 20},
        {"tiled, lossless", 1, 384, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("large.j2k");
        Testing::StreamShape shape;
        shape.width = 1300;
        shape.height = 1000;
        shape.sampling.assign(std::size_t(c.components), {1, 1});
        shape.tile = c.tile;
        shape.rate = c.rate;
        shape.value = texture;
        ASSERT_TRUE(Testing::encodeStream(path, shape));
        const auto theirs = Testing::decodeStream(path);
        ASSERT_TRUE(theirs);
        Jpeg2000Reader reader;
        ASSERT_TRUE(reader.open(path)) << reader.failure();
        // Places inside, at the edges, at tile edges and at odd and even points; sizes of a pixel, a row, a
        // column and a few pixels.
        const std::pair<int, int> places[] = {{0, 0},     {1, 1},     {1299, 999}, {511, 511}, {512, 512},
                                              {383, 768}, {640, 480}, {1023, 0},   {7, 998},   {1298, 3}};
        const std::pair<int, int> sizes[] = {{1, 1}, {2, 1}, {1, 2}, {1, 9}, {11, 1}, {3, 3}, {2, 5}};
        for (const auto& [x, y] : places)
            for (const auto& [w, h] : sizes) {
                const int x0 = std::min(x, shape.width - w), y0 = std::min(y, shape.height - h);
                const auto view = readView(reader, c.components, x0, y0, x0 + w - 1, y0 + h - 1, w, h);
                ASSERT_TRUE(view) << x0 << " " << y0;
                EXPECT_EQ(reader.reduction(), 0);
                for (int b = 0; b < c.components; ++b)
                    for (int j = 0; j < h; ++j)
                        for (int i = 0; i < w; ++i)
                            ASSERT_EQ((*view)[std::size_t(b)][std::size_t(j * w + i)],
                                      (*theirs)[std::size_t(b)].at(unsigned(x0 + i), unsigned(y0 + j)))
                                << x0 << " " << y0 << " " << w << " " << h << " " << i << " " << j;
            }
        // A single pixel that stands for a span of the region still comes from a level that holds it.
        ASSERT_TRUE(readView(reader, c.components, 0, 0, 63, 63, 1, 1));
        EXPECT_EQ(reader.reduction(), 5);
        ASSERT_TRUE(readView(reader, c.components, 0, 0, 1, 1, 1, 1));
        EXPECT_EQ(reader.reduction(), 1);
    }
}

// Colours sampled every second point from an odd origin have no sample over the image's first row and column: those
// take the nearest sample, as an upsampling decoder gives them, never a chroma of 0, which is a strong colour.
TEST(Jpeg2000Corners, GridPointsBeforeAComponentsFirstSampleTakeTheNearest)
{
    Testing::TempDir dir;
    for (const auto& origin : {std::pair{3, 5}, std::pair{1, 0}, std::pair{0, 7}, std::pair{2, 2}}) {
        const int x0 = origin.first, y0 = origin.second;
        SCOPED_TRACE(std::to_string(x0) + " " + std::to_string(y0));
        const std::string path = dir.file("odd.j2k");
        Testing::StreamShape shape;
        shape.width = 37;
        shape.height = 29;
        shape.x0 = x0;
        shape.y0 = y0;
        shape.sampling = {{1, 1}, {2, 2}, {2, 2}};
        shape.resolutions = 3;
        shape.value = [](int c, int x, int y) { return c == 0 ? 60 + x * 3 + y : c == 1 ? 120 + x : 136 - y; };
        ASSERT_TRUE(Testing::encodeStream(path, shape));
        const auto theirs = Testing::decodeStream(path);
        ASSERT_TRUE(theirs);
        Jpeg2000Reader reader;
        ASSERT_TRUE(reader.open(path)) << reader.failure();
        const auto ours = readView(reader, 3, 0, 0, shape.width - 1, shape.height - 1, shape.width, shape.height);
        ASSERT_TRUE(ours);
        // Each pixel takes the chroma sample whose span holds it, or the nearest where none does.
        auto sample = [&](int c, int x, int y) {
            const Testing::DecodedComponent& k = (*theirs)[std::size_t(c)];
            const int sx = std::max(0, (x0 + x) / int(k.dx) - int(k.x0));
            const int sy = std::max(0, (y0 + y) / int(k.dy) - int(k.y0));
            return k.at(unsigned(std::min(sx, int(k.width) - 1)), unsigned(std::min(sy, int(k.height) - 1)));
        };
        for (int y = 0; y < shape.height; ++y)
            for (int x = 0; x < shape.width; ++x) {
                const double luma = sample(0, x, y), cb = sample(1, x, y) - 128.0, cr = sample(2, x, y) - 128.0;
                const double rgb[3] = {luma + 1.402 * cr, luma - 0.344136 * cb - 0.714136 * cr, luma + 1.772 * cb};
                for (int b = 0; b < 3; ++b)
                    ASSERT_NEAR((*ours)[std::size_t(b)][std::size_t(y * shape.width + x)],
                                std::clamp(rgb[b], 0.0, 255.0), 0.5001)
                        << x << " " << y << " " << b;
            }
    }
}

namespace {

/// `bytes` with `segment` placed in the header of every tile-part of the tiles that `take` names, each tile-part's
/// length grown to hold it.
std::vector<std::uint8_t> withTileSegment(const std::vector<std::uint8_t>& bytes,
                                          const std::vector<std::uint8_t>& segment)
{
    const auto parts = Testing::tilePartsOf(bytes);
    std::vector<std::uint8_t> out(bytes.begin(), bytes.begin() + std::ptrdiff_t(parts.front().at));
    for (const Testing::TilePartAt& part : parts) {
        std::vector<std::uint8_t> piece(bytes.begin() + std::ptrdiff_t(part.at),
                                        bytes.begin() + std::ptrdiff_t(part.at + part.length));
        piece.insert(piece.begin() + 12, segment.begin(), segment.end());
        const std::size_t length = piece.size();
        for (int i = 0; i < 4; ++i)
            piece[6 + std::size_t(i)] = std::uint8_t(length >> (24 - 8 * i));
        out.insert(out.end(), piece.begin(), piece.end());
    }
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

} // namespace

// Tiles whose own headers give fewer levels than the main header: a scaled read takes a level that every tile has.
TEST(Jpeg2000Corners, ScaledReadsTakeALevelThatEveryTileHas)
{
    Testing::TempDir dir;
    Testing::StreamShape shape;
    shape.width = 256;
    shape.height = 192;
    shape.tile = 64;
    shape.value = texture;
    const std::string many = dir.file("many.j2k"), few = dir.file("few.j2k"), mixed = dir.file("mixed.j2k");
    shape.resolutions = 6;
    ASSERT_TRUE(Testing::encodeStream(many, shape));
    shape.resolutions = 3;
    ASSERT_TRUE(Testing::encodeStream(few, shape));
    // The main header of the one, with the tile-parts of the other, each with its own coding and quantisation.
    const auto manyBytes = Testing::readBytes(many), fewBytes = Testing::readBytes(few);
    auto segment = Testing::mainHeaderSegment(fewBytes, 0xFF52);
    const auto quantisation = Testing::mainHeaderSegment(fewBytes, 0xFF5C);
    ASSERT_FALSE(segment.empty());
    ASSERT_FALSE(quantisation.empty());
    segment.insert(segment.end(), quantisation.begin(), quantisation.end());
    const auto tiles = withTileSegment(fewBytes, segment);
    std::vector<std::uint8_t> bytes(manyBytes.begin(),
                                    manyBytes.begin() + std::ptrdiff_t(Testing::mainHeaderEnd(manyBytes)));
    bytes.insert(bytes.end(), tiles.begin() + std::ptrdiff_t(Testing::mainHeaderEnd(tiles)), tiles.end());
    Testing::writeBytes(mixed, bytes);

    Jpeg2000Reader reader;
    ASSERT_TRUE(reader.open(mixed)) << reader.failure();
    for (int reduction = 0; reduction <= 2; ++reduction) {
        SCOPED_TRACE(reduction);
        const auto theirs = Testing::decodeStream(mixed, reduction);
        ASSERT_TRUE(theirs);
        const auto& level = theirs->front();
        const auto ours =
            readView(reader, 1, 0, 0, shape.width - 1, shape.height - 1, int(level.width), int(level.height));
        ASSERT_TRUE(ours);
        EXPECT_EQ(reader.reduction(), reduction);
        for (unsigned y = 0; y < level.height; ++y)
            for (unsigned x = 0; x < level.width; ++x)
                ASSERT_EQ((*ours)[0][y * level.width + x], level.at(x, y)) << x << " " << y;
    }
    // Smaller than the lowest level that every tile has: that level, sampled by the nearest.
    EXPECT_FALSE(Testing::decodeStream(mixed, 3));
    const auto level = Testing::decodeStream(mixed, 2);
    ASSERT_TRUE(level);
    const auto ours = readView(reader, 1, 0, 0, shape.width - 1, shape.height - 1, 16, 12);
    ASSERT_TRUE(ours);
    EXPECT_EQ(reader.reduction(), 2);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ((*ours)[0][std::size_t(y * 16 + x)],
                      level->front().at(unsigned((2 * x + 1) * 256 / 32) >> 2, unsigned((2 * y + 1) * 192 / 24) >> 2))
                << x << " " << y;
}

// A sound stream of many small tiles asks the library for records of every tile: it is read, and one that would
// take more than a decode is given is refused as such, not as damaged.
TEST(Jpeg2000Corners, AStreamOfManySmallTilesIsRead)
{
    Testing::TempDir dir;
    const std::string path = dir.file("tiles.j2k");
    Testing::StreamShape shape;
    shape.width = 512;
    shape.height = 512;
    shape.tile = 4;
    shape.resolutions = 2;
    shape.value = [](int, int x, int y) { return (x / 8 + y / 8) % 256; };
    ASSERT_TRUE(Testing::encodeStream(path, shape));
    const auto theirs = Testing::decodeStream(path);
    ASSERT_TRUE(theirs);
    Jpeg2000Reader reader;
    ASSERT_TRUE(reader.open(path)) << reader.failure();
    for (const auto& [x0, y0, x1, y1] : {std::tuple{0, 0, 511, 511}, std::tuple{101, 33, 300, 47}}) {
        const int w = x1 - x0 + 1, h = y1 - y0 + 1;
        const auto ours = readView(reader, 1, x0, y0, x1, y1, w, h);
        ASSERT_TRUE(ours);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ((*ours)[0][std::size_t(y * w + x)], theirs->front().at(unsigned(x0 + x), unsigned(y0 + y)))
                    << x << " " << y;
    }
    // Sixteen times as many components in each tile would take nearly a gigabyte of records.
    std::vector<std::uint8_t> bytes = Testing::readBytes(path);
    std::vector<std::uint8_t> heavy(bytes.begin(), bytes.begin() + 42);
    heavy[41] = 16;
    for (int c = 0; c < 16; ++c)
        heavy.insert(heavy.end(), bytes.begin() + 42, bytes.begin() + 45);
    heavy[5] = std::uint8_t(heavy.size() - 4);
    heavy.insert(heavy.end(), bytes.begin() + 45, bytes.end());
    Testing::writeBytes(path, heavy);
    EXPECT_FALSE(reader.open(path));
    EXPECT_TRUE(reader.unreadVariant());
    EXPECT_EQ(reader.failure(), "whose 16384 tiles of 16 components would take more than 768 MB to decode");
}
