/*
 * Times the library's row stitcher, splitter, copier and shearer on buffers in memory, with a
 * plain memcpy of the same tiles as the yardstick. Each benchmark makes its buffers and its worker
 * object once, before the timed loop, so a round holds only the calls needed for one row or one
 * tile. Where a worker keeps a current row, a round sets that row first and then passes the tiles
 * through it. The registrations at the end choose the pixel size, the direction, the alignment or
 * the code path through the arguments that each function reads from its state.
 */
#include "blit/RowShearers.h"

#include <ovin/blit/BlitterFactories.h>
#include <ovin/blit/PixelRuns.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

// Moving one image row of 4096 pixels through 256-pixel tiles, against memcpy of the same bytes. The rows start
// off any alignment, as caller memory may.

using namespace Ovin;

namespace {

constexpr int kWidth = 4096;
constexpr int kTileWidth = 256;
constexpr int kTiles = kWidth / kTileWidth;

// Anything but 1 is taken as four bytes, so the registered sizes have to be 1 or 4 for the byte
// counts to agree with the pixel size.
DataModelAttributes::BitsPerPixel sizeOf(int bytes)
{
    return bytes == 1 ? DataModelAttributes::kBits8 : DataModelAttributes::kBits32;
}

// One image row and its 16 tiles, each tile with room for four rows. At four bytes a pixel that is
// 16384 bytes for the row and 4096 for a tile, and the 64 spare bytes of each buffer take up the
// shifted starts below.
struct Rows {
    explicit Rows(int bytes)
        : row(static_cast<std::size_t>(kWidth) * bytes + 64, 7),
          tiles(kTiles, std::vector<unsigned char>(kTileWidth * bytes * 4 + 64, 9))
    {}
    // The shifts of 3 here and 5 for the tiles differ, so stepping to an aligned address on one
    // side leaves the other side unaligned.
    unsigned char* image() { return row.data() + 3; }
    unsigned char* tile(int i) { return tiles[i].data() + 5; }

    std::vector<unsigned char> row;
    std::vector<std::vector<unsigned char>> tiles;
};

void Memcpy(benchmark::State& state)
{
    const int bytes = static_cast<int>(state.range(0));
    Rows rows(bytes);
    for (auto _ : state) {
        // Reads the second row of each tile, which starts 256 pixels in. At four bytes a pixel,
        // tile 3 lands at byte 3 * 256 * 4 = 3072 of the image row.
        for (int i = 0; i < kTiles; ++i)
            std::memcpy(rows.image() + i * kTileWidth * bytes, rows.tile(i) + kTileWidth * bytes, kTileWidth * bytes);
        // Makes the compiler assume that all memory is read here, so it cannot drop copies whose
        // result nobody uses.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kWidth * bytes);
}

template <RowStitcher::Progression kProgression> void Stitch(benchmark::State& state)
{
    const int bytes = static_cast<int>(state.range(0));
    Rows rows(bytes);
    std::unique_ptr<RowStitcher> stitcher(newRowStitcher(sizeOf(bytes), kProgression, false, nullptr));
    for (auto _ : state) {
        // Both calls are repeated each round because the stitcher is set up anew for each image
        // row. The blits below pass no position in the image row, so the order of the calls has to
        // carry it.
        stitcher->setSourceIncrement(kTileWidth * bytes, 1);
        stitcher->setDestination(rows.image(), 0, kWidth);
        for (int i = 0; i < kTiles; ++i)
            stitcher->blit(rows.tile(i), 0, kTileWidth);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kWidth * bytes);
}

void SplitLeftToRight(benchmark::State& state)
{
    const int bytes = static_cast<int>(state.range(0));
    Rows rows(bytes);
    std::unique_ptr<RowSplitter> splitter(newRowSplitter(sizeOf(bytes), RowSplitter::kLeftRight, false, nullptr));
    for (auto _ : state) {
        // The opposite way to stitching: the image row is the source, and each copy names its own
        // start in it, so tile 2 takes the pixels from 512 on.
        splitter->setSourceRow(rows.image(), kWidth);
        for (int i = 0; i < kTiles; ++i)
            splitter->copy(rows.tile(i) + kTileWidth * bytes, 0, i * kTileWidth, kTileWidth);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kWidth * bytes);
}

void CopyPixels(benchmark::State& state)
{
    const int bytes = static_cast<int>(state.range(0));
    Rows rows(bytes);
    std::unique_ptr<PixelCopier> copier(newPixelCopier(sizeOf(bytes), false, nullptr));
    for (auto _ : state) {
        // Positions are counted in pixels here, not bytes; the bytes moved are the same ones that
        // the memcpy benchmark moves.
        for (int i = 0; i < kTiles; ++i)
            copier->copy(rows.image(), i * kTileWidth, rows.tile(i), kTileWidth, kTileWidth);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kWidth * bytes);
}

/// 1-bit copies of a dithered row of 32768 pixels, with both positions byte aligned (0) or not (1); the
/// aligned copy is one memcpy.
void CopyBits(benchmark::State& state)
{
    const int offset = static_cast<int>(state.range(0));
    constexpr int kBits = 32768;
    // The unaligned copy reads up to bit 5 + 32768, one byte beyond the 4096 of the row, which the
    // 16 spare bytes cover.
    std::vector<unsigned char> from(kBits / 8 + 16), to(kBits / 8 + 16);
    // A fixed seed gives the same bits in every run. The byte is taken from bit 16 upwards, as the
    // low bits of such a generator repeat after a short period.
    unsigned seed = 1;
    for (auto& byte : from)
        byte = static_cast<unsigned char>((seed = seed * 1103515245 + 12345) >> 16);
    std::unique_ptr<PixelCopier> copier(newPixelCopier(DataModelAttributes::kBits1, false, nullptr));
    for (auto _ : state) {
        // Unaligned, the target starts at bit 3 and the source at bit 5, so every byte written is
        // put together from shifted bits.
        copier->copy(to.data(), offset * 3, from.data(), offset * 5, kBits);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kBits / 8);
}

/// The plain and the vector body of the row shear over rows of some pixels, in place one pixel to the right;
/// items are pixels.
template <int Bytes> void ShearRow(benchmark::State& state)
{
    const bool vector = state.range(0) != 0;
    const int pixels = static_cast<int>(state.range(1));
    Rows rows(Bytes);
    // The table maps a value to three tenths of itself, so 200 becomes 60 and 255 becomes 76.
    unsigned char table[256];
    for (int v = 0; v < 256; ++v)
        table[v] = static_cast<unsigned char>(v * 3 / 10);
    Blit::RowShearerOf<Bytes> shearer(pixels * Bytes, vector);
    for (auto _ : state) {
        // Source and target overlap, and each round works on what the last one left. The longest
        // row, 4096 pixels of four bytes, ends one pixel further right, still inside the spare
        // bytes.
        shearer.shearRow(rows.image() + Bytes, rows.image(), table);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * pixels);
}

/// A 256 by 256 tile of four-byte pixels turned a quarter into 256 image rows, sixteen columns a walk as a turned
/// read stitches them; top down (0) or bottom up (1), the columns to the right (1) or left (-1).
void StitchColumns(benchmark::State& state)
{
    const auto progression = state.range(0) ? RowStitcher::kBottomUp : RowStitcher::kTopDown;
    const int direction = static_cast<int>(state.range(1));
    constexpr int kSide = 256, kWalk = 16;
    // Each row is 1024 bytes of pixels and 64 of padding, so neighbouring rows do not touch.
    constexpr std::ptrdiff_t kRowBytes = kSide * 4 + 64;
    std::vector<unsigned char> tile(kSide * kRowBytes + 64, 9), image(kSide * kRowBytes + 64, 7);
    std::unique_ptr<RowStitcher> stitcher(newRowStitcher(DataModelAttributes::kBits32, progression, false, nullptr));
    // A second view of the same object, which `stitcher` still owns.
    auto* columns = dynamic_cast<ColumnStitcher*>(stitcher.get());
    for (auto _ : state) {
        for (int walk = 0; walk < kSide; walk += kWalk) {
            // Leftwards, the second walk starts at column 255 - 16 = 239 and goes down to 224. Its
            // first column goes to the row given by setDestination and the other 15 to the
            // adjacent rows, so both must be set before the blit.
            const int column = direction > 0 ? walk : kSide - 1 - walk;
            stitcher->setSourceIncrement(static_cast<int>(kRowBytes), column);
            stitcher->setDestination(image.data() + 3 + walk * kRowBytes, 0, kSide);
            columns->setAdjacentDestinations(image.data() + 3 + (walk + 1) * kRowBytes, kRowBytes, kWalk - 1,
                                             direction);
            stitcher->blit(tile.data() + 5, 0, kSide);
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kSide * kSide * 4);
}

} // namespace

BENCHMARK(Memcpy)->Arg(1)->Arg(4);
BENCHMARK(Stitch<RowStitcher::kLeftRight>)->Arg(1)->Arg(4);
BENCHMARK(Stitch<RowStitcher::kRightLeft>)->Arg(1)->Arg(4);
BENCHMARK(SplitLeftToRight)->Arg(1)->Arg(4);
BENCHMARK(StitchColumns)->ArgNames({"up", "direction"})->ArgsProduct({{0, 1}, {1, -1}});
BENCHMARK(CopyPixels)->Arg(1)->Arg(4);
BENCHMARK(CopyBits)->ArgName("unaligned")->Arg(0)->Arg(1);
// The two short lengths are 32 and 128 bytes for either pixel size, so the two instances can be
// compared.
BENCHMARK(ShearRow<1>)->ArgNames({"vector", "pixels"})->ArgsProduct({{0, 1}, {32, 128, 4096}});
BENCHMARK(ShearRow<4>)->ArgNames({"vector", "pixels"})->ArgsProduct({{0, 1}, {8, 32, 4096}});
