// Decoding a scanned page of 1728 x 2200 pixels, coded by libtiff: our decoder against libtiff's own.

#include <ovin/formats/ccitt/CCITTDecoder.h>

#include <benchmark/benchmark.h>

#include "formats/ccitt/BilevelRows.h"
#include "support/Files.h"

#include <tiffio.h>

#include <memory>
#include <string>

namespace {

using namespace CCITT;

// One test page in three forms: `ours` decodes the coded strip from memory, `theirs` reads the
// file at `path`, and both compare their result with `rows`.
struct Page {
    Testing::TempDir dir;
    std::string path;
    Testing::BilevelRows rows;
    Testing::Bytes coded;
};

// The page as a one-strip TIFF file of the given compression, and its coded strip.
std::unique_ptr<Page> page(int compression, uint32_t group3Options)
{
    auto result = std::make_unique<Page>();
    result->rows = Testing::randomRows(1728, 2200, 40, 5);
    result->path = result->dir.file("page.tif");
    TIFF* tiff = TIFFOpen(result->path.c_str(), "w");
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 1728u);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 2200u);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    // As many rows a strip as the image has, so strip 0 is the whole page.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 2200u);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression);
    // The option belongs to the Group 3 codec, and libtiff knows the tag only once that
    // compression has been set, so this must come after it.
    if (compression == COMPRESSION_CCITTFAX3)
        TIFFSetField(tiff, TIFFTAG_GROUP3OPTIONS, group3Options);
    for (int y = 0; y < 2200; ++y)
        TIFFWriteScanline(tiff, result->rows.row(y), uint32_t(y), 0);
    // Closing writes the directory with the strip's size; only then can the file be opened again
    // and the strip read back.
    TIFFClose(tiff);
    tiff = TIFFOpen(result->path.c_str(), "r");
    // The raw read below copies the strip without decoding it, so the buffer needs the coded size,
    // not that of the pixels.
    result->coded.resize(std::size_t(TIFFGetStrileByteCount(tiff, 0)));
    TIFFReadRawStrip(tiff, 0, result->coded.data(), tmsize_t(result->coded.size()));
    TIFFClose(tiff);
    return result;
}

void ours(benchmark::State& state, int compression, uint32_t options, EncodeMethod method)
{
    const auto coded = page(compression, options);
    Testing::Bytes rows(coded->rows.bytes.size());
    std::unique_ptr<CCITTDecoder> decoder(CCITTDecoder::construct());
    // Set up once, outside the timing. The bit order agrees with libtiff's default, most
    // significant bit first, in which the page was written.
    decoder->setupDecoder(method, MsbToLsb, 0, 1728);
    for (auto _ : state) {
        decoder->decodeBlock(coded->coded.data(), int(coded->coded.size()), rows.data(), int(rows.size()));
        benchmark::DoNotOptimize(rows.data());
    }
    // Checked after the loop, so the comparison is not timed; it sees the output of the last
    // round.
    if (rows != coded->rows.bytes)
        state.SkipWithError("wrong pixels");
    // Items are image rows, 2200 a round, here and for libtiff.
    state.SetItemsProcessed(state.iterations() * 2200);
}

void theirs(benchmark::State& state, int compression, uint32_t options)
{
    const auto coded = page(compression, options);
    Testing::Bytes rows(coded->rows.bytes.size());
    // The file is opened once, before the timed loop, so neither opening it nor parsing its
    // directory is part of a round.
    TIFF* tiff = TIFFOpen(coded->path.c_str(), "r");
    for (auto _ : state) {
        TIFFReadEncodedStrip(tiff, 0, rows.data(), tmsize_t(rows.size()));
        benchmark::DoNotOptimize(rows.data());
    }
    TIFFClose(tiff);
    if (rows != coded->rows.bytes)
        state.SkipWithError("wrong pixels");
    state.SetItemsProcessed(state.iterations() * 2200);
}

// The compression and options decide how the page is coded, and the method tells our decoder what
// to expect, so they must agree. Each `theirs` line repeats the values of the `ours` line before
// it.
BENCHMARK_CAPTURE(ours, group4, COMPRESSION_CCITTFAX4, 0u, Group4);
BENCHMARK_CAPTURE(theirs, group4, COMPRESSION_CCITTFAX4, 0u);
// The 2-D option pairs with Group3TwoD; the last pair passes 0 and so codes every row
// one-dimensionally, for Group3OneD.
BENCHMARK_CAPTURE(ours, group3_2d, COMPRESSION_CCITTFAX3, uint32_t(GROUP3OPT_2DENCODING), Group3TwoD);
BENCHMARK_CAPTURE(theirs, group3_2d, COMPRESSION_CCITTFAX3, uint32_t(GROUP3OPT_2DENCODING));
BENCHMARK_CAPTURE(ours, group3_1d, COMPRESSION_CCITTFAX3, 0u, Group3OneD);
BENCHMARK_CAPTURE(theirs, group3_1d, COMPRESSION_CCITTFAX3, 0u);

} // namespace
