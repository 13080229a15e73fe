// Whole-frame reads through the codec's row iterators against a bare libtiff loop over the same strips or tiles, and
// the frame read square by square as an image of the file loads it.

#include "formats/tiff/TiffFixtures.h"

#include "support/Files.h"

#include <ovin/base/FileSpecifier.h>
#include <ovin/codec/ReadImageFileFrameInterface.h>
#include <ovin/codec/ReadImageFileInterface.h>
#include <ovin/codec/RowIteratorInterface.h>
#include <ovin/formats/tiff/TiffFormatCodec.h>
#include <ovin/pixel/DataBuffer.h>
#include <ovin/pixel/DataModel.h>

#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

using namespace TiffTesting;

namespace {

// The benchmark argument is an index into this table, so the order matters: the registrations at
// the end pick entries by number. Each name serves as the label and as the file name, and so has
// to be unique.
const Variant kLayouts[] = {
    {"gray8-lzw-strips", PHOTOMETRIC_MINISBLACK, 8, 1, 1, COMPRESSION_LZW, false, 1, 0xFFFF, false, 2048, 2048, 256,
     16},
    {"gray8-raw-strips", PHOTOMETRIC_MINISBLACK, 8, 1, 1, COMPRESSION_NONE, false, 1, 0xFFFF, false, 2048, 2048, 256,
     16},
    {"rgb-deflate-tiles", PHOTOMETRIC_RGB, 8, 3, 1, COMPRESSION_ADOBE_DEFLATE, true, 1, 0xFFFF, false, 1500, 1500, 256,
     16},
    {"rgba-raw-strips", PHOTOMETRIC_RGB, 8, 4, 1, COMPRESSION_NONE, false, 1, EXTRASAMPLE_UNASSALPHA, false, 1500, 1500,
     256, 32},
    {"bitonal-g4-strips", PHOTOMETRIC_MINISWHITE, 1, 1, 1, COMPRESSION_CCITTFAX4, false, 1, 0xFFFF, false, 4000, 4000,
     256, 64},
    {"rgb-planar-deflate-tiles", PHOTOMETRIC_RGB, 8, 3, 2, COMPRESSION_ADOBE_DEFLATE, true, 1, 0xFFFF, false, 1500,
     1500, 256, 16},
};

// Writes the file of a layout on first request and returns the remembered path afterwards. The
// references stay valid because a std::map does not move its elements when others are added.
// Callers ask before their timed loop, so writing is not measured.
const std::string& fileFor(int layout)
{
    static Testing::TempDir dir;
    static std::map<int, std::string> files;
    auto found = files.find(layout);
    if (found == files.end()) {
        const std::string path = dir.file(std::string(kLayouts[layout].name) + ".tif");
        writeVariant(kLayouts[layout], path);
        found = files.emplace(layout, path).first;
    }
    return found->second;
}

void bareLibtiff(benchmark::State& state)
{
    const std::string& path = fileFor(int(state.range(0)));
    // The "m" turns off memory mapping, so libtiff fetches the data by file reads.
    TIFF* tiff = TIFFOpen(path.c_str(), "rm");
    const bool tiled = TIFFIsTiled(tiff);
    const tmsize_t size = tiled ? TIFFTileSize(tiff) : TIFFStripSize(tiff);
    // With planes stored separately the count covers all of them: 1500 x 1500 pixels in 256 x 256
    // tiles make 6 x 6 = 36 tiles a plane, 108 for three planes.
    const std::uint32_t count = tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
    // The size is that of a full strip or tile, so one buffer also takes a shorter last strip.
    std::vector<unsigned char> buffer(static_cast<std::size_t>(size));
    for (auto _ : state) {
        for (std::uint32_t i = 0; i < count; ++i) {
            const tmsize_t got = tiled ? TIFFReadEncodedTile(tiff, i, buffer.data(), size)
                                       : TIFFReadEncodedStrip(tiff, i, buffer.data(), size);
            benchmark::DoNotOptimize(got);
        }
        benchmark::ClobberMemory();
    }
    TIFFClose(tiff);
    state.SetLabel(kLayouts[state.range(0)].name);
}

// The bare loop again, handing each row to a row buffer as a reader of rows must: scanlines copied out of each
// strip, or out of each band of tiles.
void bareLibtiffRows(benchmark::State& state)
{
    const std::string& path = fileFor(int(state.range(0)));
    TIFF* tiff = TIFFOpen(path.c_str(), "rm");
    std::uint32_t width = 0, height = 0, tileWidth = 0, tileLength = 0, rowsPerStrip = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    const bool tiled = TIFFIsTiled(tiff);
    const tmsize_t scanline = TIFFScanlineSize(tiff);
    std::vector<unsigned char> row(static_cast<std::size_t>(scanline));
    if (tiled) {
        TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth);
        TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileLength);
    } else {
        // When the tag is absent the default is the largest 32-bit number, meaning one strip for
        // the whole image; the clamp below turns that into the image height.
        TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        rowsPerStrip = std::min(rowsPerStrip, height);
    }
    const tmsize_t tileRow = tiled ? TIFFTileRowSize(tiff) : 0;
    // Rounded up to count a partly filled last tile: for width 1500 and tiles of 256, 1755 / 256
    // gives 6.
    const std::uint32_t across = tiled ? (width + tileWidth - 1) / tileWidth : 1;
    const tmsize_t size = tiled ? TIFFTileSize(tiff) : TIFFStripSize(tiff);
    // An image row crosses all the tiles of a band, so the whole band is decoded before any row is
    // copied. Tile k starts at k * size; strips need just one slot.
    std::vector<unsigned char> buffer(static_cast<std::size_t>(size) * across);
    const std::uint32_t band = tiled ? tileLength : rowsPerStrip;
    for (auto _ : state) {
        for (std::uint32_t top = 0; top < height; top += band) {
            for (std::uint32_t k = 0; k < across; ++k) {
                const tmsize_t got =
                    tiled ? TIFFReadEncodedTile(tiff, TIFFComputeTile(tiff, k * tileWidth, top, 0, 0),
                                                buffer.data() + k * size, size)
                          : TIFFReadEncodedStrip(tiff, TIFFComputeStrip(tiff, top, 0), buffer.data(), size);
                benchmark::DoNotOptimize(got);
            }
            // The last band may reach below the image: at height 1500 with bands of 256, the one
            // from 1280 yields 220 rows.
            for (std::uint32_t y = top; y < std::min(height, top + band); ++y) {
                if (!tiled) {
                    std::memcpy(row.data(), buffer.data() + (y - top) * scanline, std::size_t(scanline));
                } else {
                    for (std::uint32_t k = 0; k < across; ++k) {
                        const tmsize_t at = k * tileRow;
                        // The last tile may extend past the right edge, and its padding must not
                        // be written beyond the row buffer. For 1500 RGB pixels, scanline is 4500
                        // and tileRow 768, so tile 5 starts at 3840 and gives 660 bytes.
                        const tmsize_t count = std::min(tileRow, scanline - at);
                        std::memcpy(row.data() + at, buffer.data() + k * size + (y - top) * tileRow,
                                    std::size_t(count));
                    }
                }
                benchmark::DoNotOptimize(row.data());
            }
        }
        benchmark::ClobberMemory();
    }
    TIFFClose(tiff);
    state.SetLabel(kLayouts[state.range(0)].name);
}

void codecRows(benchmark::State& state)
{
    const std::string& path = fileFor(int(state.range(0)));
    TiffFormatCodec codec(1);
    const Ovin::FileSpecifier spec(Ovin::AsciiStringBuffer(path.c_str()), Ovin::FileSpecifier::kPath);
    std::unique_ptr<Ovin::ReadImageFileInterface> file(codec.openImage(&spec));
    std::unique_ptr<Ovin::ReadImageFileFrameInterface> frame(file->getFrame(0));
    int height = 0, width = 0;
    frame->dimensions(height, width);
    Ovin::DataBuffer row(Ovin::DataModel::bytesPerRow(width, frame->bitsPerPixel()));
    for (auto _ : state) {
        // Just the iterator is new in each pass; file and frame are opened once, outside the
        // timing, unlike the frame in codecSquares.
        std::unique_ptr<Ovin::RowIteratorInterface> rows(frame->getRowIterator());
        rows->beginReadingRows();
        for (int y = 0; y < height; ++y) {
            rows->getRow(&row);
            rows->incrementRowPointer();
        }
        benchmark::DoNotOptimize(row.dataPtr());
        benchmark::ClobberMemory();
    }
    state.SetLabel(kLayouts[state.range(0)].name);
}

// The frame as an image of the file loads it: 256-pixel squares, a column of them after another, each read by an
// iterator of its own; the frame's cache decodes each strip or tile about once.
void codecSquares(benchmark::State& state)
{
    constexpr int kEdge = 256;
    const std::string& path = fileFor(int(state.range(0)));
    TiffFormatCodec codec(1);
    const Ovin::FileSpecifier spec(Ovin::AsciiStringBuffer(path.c_str()), Ovin::FileSpecifier::kPath);
    std::unique_ptr<Ovin::ReadImageFileInterface> file(codec.openImage(&spec));
    for (auto _ : state) {
        // A frame of its own each time, whose cache starts empty.
        std::unique_ptr<Ovin::ReadImageFileFrameInterface> frame(file->getFrame(0));
        int height = 0, width = 0;
        frame->dimensions(height, width);
        // Sized for a full square; the narrower squares at the right edge use the front of the
        // same buffer.
        Ovin::DataBuffer row(Ovin::DataModel::bytesPerRow(kEdge, frame->bitsPerPixel()));
        // Going down each column first comes back to the same strips for every column: a
        // 2048-pixel width has 8 columns, so without the frame's cache each strip would be decoded
        // 8 times.
        for (int left = 0; left < width; left += kEdge)
            for (int top = 0; top < height; top += kEdge) {
                std::unique_ptr<Ovin::RowIteratorInterface> rows(frame->getRowIterator());
                // The region is the same object seen through another interface; rows still owns
                // it. The cast gives null for an iterator that cannot be limited to a rectangle,
                // and the benchmark then stops.
                auto* region = dynamic_cast<Ovin::SubRegionRowIteratorInterface*>(rows.get());
                if (!region) {
                    state.SkipWithError("no regions");
                    return;
                }
                // Row comes before column, and the end is inclusive, hence the - 1. At height 1500
                // the square from row 1280 ends at min(1536, 1500) - 1 = 1499 and has 220 rows.
                // The bounds are set before reading begins.
                region->setStart(top, left);
                region->setEnd(std::min(top + kEdge, height) - 1, std::min(left + kEdge, width) - 1);
                region->beginReadingRows();
                for (int y = 0; y < region->numRows(); ++y) {
                    region->getRow(&row);
                    region->incrementRowPointer();
                }
            }
        benchmark::DoNotOptimize(row.dataPtr());
        benchmark::ClobberMemory();
    }
    state.SetLabel(kLayouts[state.range(0)].name);
}

} // namespace

// The range 0 to 5 covers the six entries of kLayouts. The index is not checked, so the range has
// to stay within the table.
BENCHMARK(bareLibtiff)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);
BENCHMARK(bareLibtiffRows)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);
BENCHMARK(codecRows)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);
// A selection of layouts: LZW gray strips, deflated RGB tiles and deflated RGB tiles in separate
// planes.
BENCHMARK(codecSquares)->Arg(0)->Arg(2)->Arg(5)->Unit(benchmark::kMillisecond);
