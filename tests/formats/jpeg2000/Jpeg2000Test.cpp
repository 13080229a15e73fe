/*
 * Checks the JPEG 2000 reader, writer, GeoJP2 box code and format codec against plain OpenJPEG
 * decodes, GDAL, Little CMS profiles and worked formulas. A typical test makes a file in a
 * temporary directory with OpenJPEG or the project's own writer, often patches its bytes by marker
 * or box offset, opens it, and gathers the rows of a view into Planes to compare sample by sample.
 * A view has to be set before its rows are read, and rows come in order from the top. The codec
 * tests take files on through file, frame and row iterator objects, where errors arrive as
 * exceptions instead of return values.
 */
#include <ovin/base/FileSpecifier.h>
#include <ovin/codec/FormatCodecCorrelation.h>
#include <ovin/codec/FormatCodecException.h>
#include <ovin/codec/FormatCodecImageProperties.h>
#include <ovin/codec/FormatCodecPropertySets.h>
#include <ovin/codec/ReadImageFileFrameInterface.h>
#include <ovin/codec/ReadImageFileInterface.h>
#include <ovin/codec/RowIteratorInterface.h>
#include <ovin/formats/jpeg2000/Jpeg2000FormatCodec.h>
#include <ovin/pixel/DataBuffer.h>

#include "base/ByteOrder.h"
#include "formats/jpeg2000/GeoJp2.h"
#include "formats/jpeg2000/Jpeg2000Reader.h"
#include "formats/jpeg2000/Jpeg2000Writer.h"

#include "Streams.h"

#include "support/Files.h"
#include "support/GeoTiffBytes.h"
#include "support/PaletteJpeg2000.h"
#include "support/Stderr.h"

#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <lcms2.h>
#include <openjpeg.h>
#include <tiffio.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <numeric>
#include <thread>
#include <tuple>
#include <utility>

using namespace Jpeg2000;

namespace {

/// Planes of 8-bit bands, row by row.
struct Planes {
    // The three sizes describe the vectors below: there are as many planes as bands, each of width
    // times height bytes. Whoever fills a Planes keeps these in step, since nothing in the type
    // checks it.
    int width = 0, height = 0, bands = 0;
    std::vector<std::vector<std::uint8_t>> band;
    std::uint8_t at(int b, int x, int y) const
    {
        // Rows lie one after another without padding, so in a plane 300 wide the sample at column
        // 5 of row 2 has index 605. The casts come before the product, which keeps it out of int
        // arithmetic. There is no bounds check, so coordinates must lie inside the picture.
        return band[static_cast<std::size_t>(b)]
                   [static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
    }
};

/// The view as our reader delivers it.
std::optional<Planes> readView(Jpeg2000Reader& reader, int bands, int x0, int y0, int x1, int y1, int w, int h)
{
    // Asks for the first bands in order, 0 up to bands - 1. The count may be lower than what the
    // file has, as when a single band of an RGB file is enlarged.
    std::vector<int> list(static_cast<std::size_t>(bands));
    std::iota(list.begin(), list.end(), 0);
    // The corners are inclusive: a whole picture is 0, 0, w - 1, h - 1. A refused view ends here
    // with nothing, which callers take as a failure of the reader.
    if (!reader.setView(list, x0, y0, x1, y1, w, h))
        return std::nullopt;
    Planes planes{w, h, bands, {}};
    planes.band.assign(static_cast<std::size_t>(bands), std::vector<std::uint8_t>(std::size_t(w) * std::size_t(h)));
    // One pointer for each band. They are set anew for every row, because readLine writes each
    // band's samples straight through them, so they must point at the row that is due.
    std::vector<std::uint8_t*> lines(static_cast<std::size_t>(bands));
    for (int y = 0; y < h; ++y) {
        for (int b = 0; b < bands; ++b)
            lines[static_cast<std::size_t>(b)] =
                planes.band[static_cast<std::size_t>(b)].data() + std::size_t(y) * std::size_t(w);
        // One failed row discards the whole picture. A file that is cut short therefore gives
        // nothing at all instead of planes whose last rows are still zero, and the tests on
        // damaged files rely on that.
        if (!reader.readLine(lines))
            return std::nullopt;
    }
    return planes;
}

/// A whole decode by OpenJPEG alone, at `reduction`; nothing unless every component is unsigned 8-bit at full size.
std::optional<Planes> bareDecode(const std::string& path, int reduction = 0)
{
    // The colour space comes back beside the samples because it decides whether they can be
    // compared: sYCC samples are luma and chroma, while the reader delivers RGB, so such a file is
    // turned away here.
    OPJ_COLOR_SPACE space = OPJ_CLRSPC_UNKNOWN;
    const auto decoded = Testing::decodeStream(path, reduction, &space);
    if (!decoded || decoded->empty() || space == OPJ_CLRSPC_SYCC)
        return std::nullopt;
    Planes planes{int(decoded->front().width), int(decoded->front().height), int(decoded->size()), {}};
    for (const Testing::DecodedComponent& c : *decoded) {
        // Each component must match the first in size and lie on the full grid, since one width
        // and height serve all of the planes. At a reduction these are the sides of the reduced
        // level, not of the file.
        if (c.precision != 8 || c.isSigned || c.dx != 1 || c.dy != 1 || int(c.width) != planes.width ||
            int(c.height) != planes.height)
            return std::nullopt;
        // Samples are narrowed to bytes here, which loses nothing because the check above lets
        // through unsigned 8-bit components alone.
        planes.band.emplace_back(c.samples.begin(), c.samples.end());
    }
    return planes;
}

// Builds a test picture whose samples rise by 3 from column to column, with 0 to 7 of noise and 40
// more for each further band. Sums wrap at 256: column 100 of band 1 with noise 5 gives 300 + 5 +
// 40 = 345, stored as 89. The band number also goes into the noise, so planes differ by more than
// a constant.
Planes pattern(int width, int height, int bands)
{
    Planes planes{width, height, bands, {}};
    for (int b = 0; b < bands; ++b) {
        auto bytes = Testing::randomBytes(std::size_t(width) * std::size_t(height), static_cast<std::uint32_t>(b + 1));
        // Smooth enough to compress, rough enough to show a wrong sample.
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<std::uint8_t>((i % static_cast<std::size_t>(width)) * 3 + bytes[i] % 8 + 40 * b);
        planes.band.push_back(bytes);
    }
    return planes;
}

/// A box's georeference of a picture of `rows` rows whose upper-left corner lies at (`x`, `y`), its columns turned
/// clockwise from east by `degrees`, in pixels of `across` by `down` ground units.
BoxGeoreference placed(double x, double y, double across, double down, int rows,
                       Ovin::FormatCodecCorrelation::Units units, const std::string& datum = {},
                       const std::string& projection = {}, double degrees = 0)
{
    BoxGeoreference box;
    const double turn = degrees * M_PI / 180;
    // With no turn the factors are exactly 1 and 0, so the map's terms are the plain pixel sizes
    // and tests can compare them with ==. A turned map goes through cosine and sine and is
    // compared within a tolerance.
    const double cosine = degrees == 0 ? 1 : std::cos(turn), sine = degrees == 0 ? 0 : std::sin(turn);
    // The terms run a to f: x per column, x per row, x of the corner, then the same for y. Row
    // steps carry a minus because rows run south while y grows north. With 30 by 30 pixels, no
    // turn and the corner at 500000, 4100000 this gives 30, 0, 500000, 0, -30, 4100000.
    box.georeference.setMapAffine({across * cosine, -down * sine, x, -across * sine, -down * cosine, y}, rows);
    box.georeference.setResolutionUnits(units);
    box.datum = datum;
    box.projection = projection;
    return box;
}

/// The map that a box's georeference gives a picture of `rows` rows.
Ovin::MapAffine mapOf(const BoxGeoreference& box, int rows)
{
    return box.georeference.mapAffine(rows);
}

Ovin::FormatCodecCorrelation::Units unitsOf(const Ovin::FormatCodecGeoCorrelation& geo)
{
    // Starts from a zero value, so what is returned is defined even where the getter leaves its
    // argument alone.
    Ovin::FormatCodecCorrelation::Units units{};
    geo.getResolutionUnits(units);
    return units;
}

constexpr auto kMetre = Ovin::FormatCodecCorrelation::kUnitsMetre;
constexpr auto kFoot = Ovin::FormatCodecCorrelation::kUnitsFoot;

// Writes planes through the project's writer, which pulls its rows from a callback. Rate 1 is
// lossless, so tests that compare samples exactly use it. The error text is dropped: callers learn
// only whether the write succeeded.
bool write(const std::string& path, const Planes& planes, float rate, std::optional<BoxGeoreference> geo = {})
{
    // The callback is not told which row is wanted, so the count is kept out here and captured by
    // reference. It is right as long as the writer asks for each row once, from the top down.
    int row = 0;
    std::string error;
    return writeJpeg2000(
        path, {planes.width, planes.height, planes.bands, rate, std::move(geo)},
        [&](std::span<std::uint8_t* const> lines) {
            // The writer owns the line buffers, one for each band, and this copies width samples
            // into each. The planes are only read, so a test can still compare them with the file
            // afterwards.
            for (int b = 0; b < planes.bands; ++b)
                std::copy_n(planes.band[static_cast<std::size_t>(b)].data() +
                                std::size_t(row) * std::size_t(planes.width),
                            planes.width, lines[static_cast<std::size_t>(b)]);
            ++row;
            return true;
        },
        error);
}

// Compares every sample of the first picture with the second, shifted by x0 and y0, so that a
// region can be held against a whole decode. Only the first picture's size and bands are walked:
// the second must be at least that large from the offset on, and callers check sizes themselves. A
// mismatch returns from this function at once, which keeps a wrong picture from printing thousands
// of lines.
void expectSame(const Planes& ours, const Planes& theirs, int x0 = 0, int y0 = 0)
{
    for (int b = 0; b < ours.bands; ++b)
        for (int y = 0; y < ours.height; ++y)
            for (int x = 0; x < ours.width; ++x)
                ASSERT_EQ(ours.at(b, x, y), theirs.at(b, x0 + x, y0 + y)) << b << " " << x << " " << y;
}

// What encodeWith is to make of one component. The single sampling step holds both across and
// down, so 2 means a sample for every 2 by 2 grid points.
struct Component {
    int precision;
    bool isSigned;
    int subsampling;
};

/// A lossless file made by OpenJPEG alone, whose component c at (x, y) holds `value(c, x, y)` in its own grid.
void encodeWith(const std::string& path, int width, int height, const std::vector<Component>& components,
                OPJ_COLOR_SPACE space, int (*value)(int, int, int), int tileSide = 0)
{
    std::vector<opj_image_cmptparm_t> parameters(components.size());
    for (std::size_t c = 0; c < components.size(); ++c) {
        const auto d = static_cast<OPJ_UINT32>(components[c].subsampling);
        parameters[c] = {};
        parameters[c].dx = parameters[c].dy = d;
        // A component's side is the image's side divided by the step and rounded up, so that the
        // last column or row is still covered: 21 by 13 at a step of 2 gives 11 by 7 samples.
        // Rounding down would leave the image's last odd column without a sample.
        parameters[c].w = (static_cast<OPJ_UINT32>(width) + d - 1) / d;
        parameters[c].h = (static_cast<OPJ_UINT32>(height) + d - 1) / d;
        parameters[c].prec = static_cast<OPJ_UINT32>(components[c].precision);
        parameters[c].sgnd = components[c].isSigned;
    }
    opj_image_t* image = opj_image_create(static_cast<OPJ_UINT32>(components.size()), parameters.data(), space);
    // opj_image_create takes the components' sizes but leaves the image's own extent on the
    // reference grid to the caller. It is the full size, not that of a subsampled component.
    image->x1 = static_cast<OPJ_UINT32>(width);
    image->y1 = static_cast<OPJ_UINT32>(height);
    // The function is asked in each component's own grid, so for a step of 2 its x stands for
    // image columns 2x and 2x + 1. Signed components get their negative values as they are.
    for (std::size_t c = 0; c < components.size(); ++c)
        for (OPJ_UINT32 y = 0; y < image->comps[c].h; ++y)
            for (OPJ_UINT32 x = 0; x < image->comps[c].w; ++x)
                image->comps[c].data[y * image->comps[c].w + x] =
                    value(static_cast<int>(c), static_cast<int>(x), static_cast<int>(y));
    opj_cparameters_t setup;
    // The defaults choose the reversible transform, and no rate is set, so the file holds the
    // samples exactly and tests can compare without a tolerance.
    opj_set_default_encoder_parameters(&setup);
    // Three resolutions are the full size and two halvings, which take a tile of 8 down to 2
    // samples. Smaller tiles get the full size alone.
    setup.numresolution = tileSide > 0 && tileSide < 8 ? 1 : 3;
    if (tileSide > 0) {
        // Tiles, each in a tile-part for each resolution.
        setup.tile_size_on = OPJ_TRUE;
        setup.cp_tdx = setup.cp_tdy = tileSide;
        // Splits every tile by resolution, so a tile with three resolutions becomes three
        // tile-parts. The tests on missing tile-parts depend on this to drop part of a tile.
        setup.tp_on = 1;
        setup.tp_flag = 'R';
    }
    // The suffix picks the container. Tests that rebuild boxes need .jp2; those that patch fixed
    // offsets of the size marker need .j2k, where the code stream begins at byte 0.
    opj_codec_t* codec = opj_create_compress(path.ends_with(".jp2") ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
    opj_stream_t* stream = opj_stream_create_default_file_stream(path.c_str(), OPJ_FALSE);
    ASSERT_TRUE(opj_setup_encoder(codec, &setup, image));
    ASSERT_TRUE(opj_start_compress(codec, image, stream));
    ASSERT_TRUE(opj_encode(codec, stream));
    ASSERT_TRUE(opj_end_compress(codec, stream));
    // Destroying the stream closes the file, so it is complete on disk when the caller opens or
    // patches it. The image goes last, after the codec that was set up with it.
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    opj_image_destroy(image);
}

} // namespace

// Each case stores samples in one form and states the 8-bit value the reader must deliver for them
// at full size, by a formula that does not go through any decoder.
TEST(Jpeg2000Reader, ConvertsPrecisionsSignsSubsamplingAndYcc)
{
    Testing::TempDir dir;
    // Both sides are odd, so subsampled components end in a sample that covers only one column or
    // row of the image.
    constexpr int kWidth = 21, kHeight = 13;
    struct Case {
        const char* name;
        std::vector<Component> components;
        OPJ_COLOR_SPACE space;
        int (*value)(int, int, int);
        int (*expected)(int, int, int); ///< 8-bit band b at full-size (x, y)
    };
    // Signed 12-bit samples are lifted by 2048 and lose four bits: 1836 becomes 3884, then 242.
    // Four-bit samples are multiplied by 17, which takes 15 to 255. A subsampled component repeats
    // its samples: band 1 at (7, 5) is the sample at (3, 2), 60 + 15 + 2 = 77. The last case must
    // come out as RGB because the file is marked sYCC.
    const Case cases[] = {
        {"signed12.j2k",
         {{12, true, 1}},
         OPJ_CLRSPC_GRAY,
         [](int, int x, int y) { return (x * 190 + y * 7) - 2048; },
         [](int, int x, int y) { return (x * 190 + y * 7) >> 4; }},
        {"four.j2k",
         {{4, false, 1}},
         OPJ_CLRSPC_GRAY,
         [](int, int x, int y) { return (x + y) % 16; },
         [](int, int x, int y) { return (x + y) % 16 * 17; }},
        {"sub.jp2",
         {{8, false, 1}, {8, false, 2}, {8, false, 2}},
         OPJ_CLRSPC_SRGB,
         [](int c, int x, int y) { return c * 60 + x * 5 + y; },
         [](int b, int x, int y) { return b == 0 ? x * 5 + y : b * 60 + x / 2 * 5 + y / 2; }},
        {"ycc.jp2",
         {{8, false, 1}, {8, false, 1}, {8, false, 1}},
         OPJ_CLRSPC_SYCC,
         [](int c, int x, int) { return c == 0   ? 100 + x
                                        : c == 1 ? 128
                                                 : 148; },
         [](int b, int x, int) {
             // Blue difference is neutral at 128 and red difference lies 20 above it, so red gains
             // 28.04, green loses 14.28 and blue equals luma. At column 0 that is 128, 86 and 100
             // after rounding.
             const double rgb[3] = {100 + x + 1.402 * 20, 100 + x - 0.714136 * 20, 100.0 + x};
             return static_cast<int>(std::nearbyint(rgb[b]));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        encodeWith(path, kWidth, kHeight, c.components, c.space, c.value);
        Jpeg2000Reader reader;
        ASSERT_TRUE(reader.open(path));
        const int bands = static_cast<int>(c.components.size());
        ASSERT_EQ(reader.describe().bands, bands);
        // A file without a georeference reports its datum as RAW. An empty datum means something
        // else: a georeference that names none, as the round trip test below shows.
        EXPECT_EQ(reader.describe().datum, "RAW");
        const auto planes = readView(reader, bands, 0, 0, kWidth - 1, kHeight - 1, kWidth, kHeight);
        ASSERT_TRUE(planes);
        for (int b = 0; b < bands; ++b)
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x)
                    ASSERT_EQ(planes->at(b, x, y), c.expected(b, x, y)) << b << " " << x << " " << y;
    }
}

// Holds the reader against OpenJPEG's own decode of each suitable corpus file, first whole and
// then as an inner region, both at full size.
TEST(Jpeg2000Reader, EqualsTheLibrarysOwnDecodeWholeAndInRegions)
{
    int compared = 0;
    for (const auto& path : Testing::corpusFiles("jp2")) {
        SCOPED_TRACE(path.string());
        // The plain decode comes first because it decides whether a file can be compared: those it
        // turns away, and those with neither one nor three bands, are passed over without opening
        // the reader.
        const auto bare = bareDecode(path);
        Jpeg2000Reader reader;
        if (!bare || (bare->bands != 1 && bare->bands != 3)) {
            continue;
        }
        ASSERT_TRUE(reader.open(path));
        ASSERT_EQ(reader.describe().width, bare->width);
        ASSERT_EQ(reader.describe().bands, bare->bands);
        const int w = bare->width, h = bare->height;
        const auto whole = readView(reader, bare->bands, 0, 0, w - 1, h - 1, w, h);
        ASSERT_TRUE(whole);
        EXPECT_EQ(reader.reduction(), 0);
        expectSame(*whole, *bare);
        // Takes a region off the edges where there is room: for a width of 100 it runs from column
        // 33 to 79. The two max calls keep it from turning inside out on tiny files: at a height
        // of 1, h - 2 is -1 and the last row is set back to 0.
        const int x0 = w / 3, y0 = h / 4, x1 = std::max(x0, w - 1 - w / 5), y1 = std::max(y0, h - 2);
        const auto region = readView(reader, bare->bands, x0, y0, x1, y1, x1 - x0 + 1, y1 - y0 + 1);
        ASSERT_TRUE(region);
        expectSame(*region, *bare, x0, y0);
        ++compared;
    }
    // With no file compared the test is reported as skipped, so that an absent corpus is not
    // mistaken for a pass.
    if (compared == 0)
        GTEST_SKIP() << "no corpus";
}

// Covers which level a scaled view is taken from, how output pixels pick samples of it, and which
// views are refused.
TEST(Jpeg2000Reader, ReducesToTheLevelItNeedsAndResamples)
{
    Testing::TempDir dir;
    const Planes source = pattern(300, 200, 3);
    ASSERT_TRUE(write(dir.file("r.jp2"), source, 1));
    Jpeg2000Reader reader;
    ASSERT_TRUE(reader.open(dir.file("r.jp2")));
    // 300 × 200 at 70 × 45: level 2 (75 × 50) is the smallest that still covers it.
    const auto reduced = readView(reader, 3, 0, 0, 299, 199, 70, 45);
    ASSERT_TRUE(reduced);
    // The next level down would be 38 by 25, too small for 70 by 45, so the reader has to stop at
    // two halvings.
    EXPECT_EQ(reader.reduction(), 2);
    const auto level = bareDecode(dir.file("r.jp2"), 2);
    ASSERT_TRUE(level);
    for (int y = 0; y < 45; ++y)
        for (int x = 0; x < 70; ++x) {
            // An output pixel takes the full-size point at the middle of its span, and the shift
            // by 2 then finds that point in the level. The last column, 69, gives 139 * 300 / 140
            // = 297, and 297 >> 2 = 74, the last of the level's 75 columns.
            const int fullX = (2 * x + 1) * 300 / 140, fullY = (2 * y + 1) * 200 / 90;
            ASSERT_EQ(reduced->at(1, x, y), level->at(1, fullX >> 2, fullY >> 2)) << x << " " << y;
        }
    // Enlarging repeats samples of the full level.
    const auto enlarged = readView(reader, 1, 10, 10, 19, 14, 20, 10);
    ASSERT_TRUE(enlarged);
    EXPECT_EQ(reader.reduction(), 0);
    // Ten columns are spread over twenty, so output column 3 has its middle at 7 * 10 / 40 = 1
    // past the region's start, column 11. Row 3 likewise gives 7 * 5 / 20 = 1 past row 10. The
    // source can be compared directly because the file was written without loss.
    EXPECT_EQ(enlarged->at(0, 3, 3), source.at(0, 11, 11));

    // Three views that must be refused: band 3 of a file whose bands are 0 to 2, a region that
    // ends a column before it starts, and one that reaches column 300 where the last is 299.
    EXPECT_FALSE(reader.setView(std::vector{3}, 0, 0, 9, 9, 10, 10));
    EXPECT_FALSE(reader.setView(std::vector{0}, 5, 0, 4, 9, 10, 10));
    EXPECT_FALSE(reader.setView(std::vector{0}, 0, 0, 300, 9, 10, 10));
    std::uint8_t line[10];
    std::uint8_t* lines[] = {line};
    // No row is due here: the last accepted view was read to its end and the later ones were
    // refused. The reader must say so and not hand out another row.
    EXPECT_FALSE(reader.readLine(lines));
}

// A level of palette indices holds blends of indices, which stand for colours between none of theirs: a palette
// file read smaller is sampled from its full resolution, every pixel one of the palette's colours.
TEST(Jpeg2000Reader, APaletteFileReadSmallerKeepsItsColours)
{
    Testing::TempDir dir;
    constexpr int kWidth = 120, kHeight = 90;
    // The indices cycle through all four entries in blocks of 3 by 2 pixels, so a blend of
    // neighbouring indices would soon show as a wrong colour.
    if (!Testing::writePaletteJpeg2000(dir.file("palette.jp2"), kWidth, kHeight,
                                       {{250, 10, 10}, {10, 240, 20}, {0, 0, 250}, {250, 250, 250}},
                                       [](int x, int y) { return (x / 3 + y / 2) % 4; }))
        GTEST_SKIP() << "GDAL has no JPEG 2000 driver to make the file";

    Jpeg2000Reader reader;
    ASSERT_TRUE(reader.open(dir.file("palette.jp2")));
    // The file stores one component of indices, yet three bands are asked for: the reader delivers
    // the colours that the indices stand for.
    const auto full = readView(reader, 3, 0, 0, kWidth - 1, kHeight - 1, kWidth, kHeight);
    ASSERT_TRUE(full);
    // Both sizes are those of real levels, one and two halvings of 120 by 90, where a file without
    // a palette could be read from the smaller level. The reduction must stay 0 all the same.
    for (const auto& [w, h] : {std::pair{60, 45}, std::pair{30, 23}}) {
        SCOPED_TRACE(w);
        const auto small = readView(reader, 3, 0, 0, kWidth - 1, kHeight - 1, w, h);
        ASSERT_TRUE(small);
        EXPECT_EQ(reader.reduction(), 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // The sample at the middle of the span each output pixel covers.
                const int fullX = (2 * x + 1) * kWidth / (2 * w), fullY = (2 * y + 1) * kHeight / (2 * h);
                for (int b = 0; b < 3; ++b)
                    ASSERT_EQ(small->at(b, x, y), full->at(b, fullX, fullY)) << x << " " << y << " " << b;
            }
    }
}

// Reads a file of a single tile with the smallest memory budget, so that the region is put
// together from several decodes. An error at a seam between them would show as a wrong row.
TEST(Jpeg2000Reader, ReadsSingleTileRegionsInManyBands)
{
    Testing::TempDir dir;
    const std::string path = dir.file("single.j2k");
    encodeWith(path, 90, 300, {{8, false, 1}}, OPJ_CLRSPC_GRAY,
               [](int, int x, int y) { return (x * 7 + y * 3) % 256; });
    // The least budget gives bands of 64 rows; a region that is not the whole image is decoded band by band.
    Jpeg2000Reader reader(1);
    ASSERT_TRUE(reader.open(path));
    // Columns 3 to 88 and rows 1 to 299, so 86 by 299 samples. Leaving out a few columns and the
    // first row is what makes this a region and not the whole image; at 64 rows to a band it takes
    // five bands.
    const auto region = readView(reader, 1, 3, 1, 88, 299, 86, 299);
    ASSERT_TRUE(region);
    // The expected value is the encoder's formula moved by the region's corner: output (0, 0) is
    // column 3 of row 1, so 3 * 7 + 1 * 3 = 24.
    for (int y = 0; y < 299; ++y)
        for (int x = 0; x < 86; ++x)
            ASSERT_EQ(region->at(0, x, y), ((x + 3) * 7 + (y + 1) * 3) % 256) << x << " " << y;
    // Halved, it still takes the level below and samples it by the nearest.
    const auto half = readView(reader, 1, 0, 0, 89, 299, 45, 150);
    ASSERT_TRUE(half);
    EXPECT_EQ(reader.reduction(), 1);
    const auto level = bareDecode(path, 1);
    ASSERT_TRUE(level);
    // The output has exactly the size of the level below, so the middle rule comes down to (2x +
    // 1) >> 1 = x: each output pixel must be the level's sample at the same place, with none
    // skipped or doubled.
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 45; ++x)
            ASSERT_EQ(half->at(0, x, y), level->at(0, ((2 * x + 1) * 90 / 90) >> 1, ((2 * y + 1) * 300 / 300) >> 1));
}

// Writes pictures without loss and reads them back twice, with the reader and with OpenJPEG alone.
// The second reading matters because an error that writer and reader share would cancel out in the
// first.
TEST(Jpeg2000Writer, RateOneIsLosslessInTilesAndAtAnySize)
{
    Testing::TempDir dir;
    // Sizes run from a single pixel to sides just past 1024, both across and down, with one, three
    // and four bands.
    for (const auto& [width, height, bands] :
         {std::tuple{1, 1, 1}, {1100, 40, 3}, {37, 1030, 1}, {5, 3, 3}, {1030, 7, 4}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        const Planes source = pattern(width, height, bands);
        const std::string path = dir.file("w.jp2");
        ASSERT_TRUE(write(path, source, 1));
        Jpeg2000Reader reader;
        ASSERT_TRUE(reader.open(path));
        EXPECT_EQ(reader.describe().datum, "RAW");
        ASSERT_EQ(reader.describe().bands, bands);
        const auto back = readView(reader, bands, 0, 0, width - 1, height - 1, width, height);
        ASSERT_TRUE(back);
        expectSame(*back, source);
        // The library's own decoder finds the same samples; a fourth band is the opacity that a channel definition
        // box names.
        const auto theirs = bareDecode(path);
        ASSERT_TRUE(theirs);
        expectSame(*theirs, source);
        const auto bytes = Testing::readBytes(path);
        const std::string_view cdef = "cdef";
        // The box type is searched for in the raw bytes. It must be there for four bands and
        // absent for one or three, which have no opacity to name.
        EXPECT_EQ(std::search(bytes.begin(), bytes.end(), cdef.begin(), cdef.end()) != bytes.end(), bands == 4);
    }
}

// Checks that a rate is met roughly, that a writer stopped by its row source leaves no file, and
// that a picture of two bands is refused.
TEST(Jpeg2000Writer, CompressesAtTheRateAskedAndStopsCleanly)
{
    Testing::TempDir dir;
    const Planes source = pattern(512, 512, 1);
    ASSERT_TRUE(write(dir.file("10.jp2"), source, 10));
    // The ratio is that of raw bytes to the whole file, boxes included. 262144 raw bytes at 10 to
    // 1 are about 26214; the tolerance of 1.5 accepts files from roughly 22800 to 30800 bytes.
    const double ratio = 512.0 * 512 / static_cast<double>(std::filesystem::file_size(dir.file("10.jp2")));
    EXPECT_NEAR(ratio, 10, 1.5);

    std::string error;
    int rows = 0;
    // The callback answers false at its tenth call, so the writer is stopped with rows already
    // taken. It must report failure and leave nothing under the file's name.
    EXPECT_FALSE(writeJpeg2000(
        dir.file("stopped.jp2"), {64, 64, 1, 1, {}}, [&](std::span<std::uint8_t* const>) { return ++rows < 10; },
        error));
    EXPECT_FALSE(std::filesystem::exists(dir.file("stopped.jp2")));
    EXPECT_FALSE(writeJpeg2000(
        dir.file("two.jp2"), {64, 64, 2, 1, {}}, [](std::span<std::uint8_t* const>) { return true; }, error));
}

// Writes georeferences and reads them back with the project's code and with GDAL, then goes the
// other way with a file that GDAL wrote. GDAL is needed as a second opinion: a mistake made alike
// in writing and reading would pass the round trip.
TEST(Jpeg2000GeoReference, RoundTripsThroughOurBoxAndThePeer)
{
    Testing::TempDir dir;
    const Planes source = pattern(40, 30, 1);
    // Once with a datum and once without. A georeference that names no datum has to come back with
    // an empty one, not with the RAW that marks a file without any georeference.
    for (const std::string datum : {"NAD83", ""}) {
        const BoxGeoreference geo = placed(500000, 4100000, 30, 30, 30, kMetre, datum, "UTM13");
        const std::string path = dir.file("g.jp2");
        ASSERT_TRUE(write(path, source, 1, geo));
        Jpeg2000Reader reader;
        ASSERT_TRUE(reader.open(path));
        ASSERT_TRUE(reader.hasGeoReference());
        const auto& d = reader.describe();
        ASSERT_TRUE(d.georeference);
        EXPECT_EQ(d.georeference->mapAffine(30), (Ovin::MapAffine{30, 0, 500000, 0, -30, 4100000}));
        EXPECT_EQ(unitsOf(*d.georeference), kMetre);
        EXPECT_EQ(d.datum, datum);
        EXPECT_NE(d.datum, "RAW");
        EXPECT_EQ(d.projection, "UTM13");

        GDALAllRegister();
        std::unique_ptr<GDALDataset> peer(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER));
        ASSERT_TRUE(peer);
        // GDAL orders the six terms differently from MapAffine: x of the corner, x per column, x
        // per row, then the same for y. So the corner is at 0 and 3, and the pixel sizes at 1 and
        // 5.
        double transform[6] = {};
        ASSERT_EQ(peer->GetGeoTransform(transform), CE_None);
        EXPECT_EQ(transform[0], 500000);
        EXPECT_EQ(transform[3], 4100000);
        EXPECT_EQ(transform[1], 30);
        EXPECT_EQ(transform[5], -30);
    }

    // A turned image keeps its turn, and the peer sees the same axes.
    const BoxGeoreference turned = placed(1000, 2000, 2, 3, 30, kFoot, {}, {}, 30);
    ASSERT_TRUE(write(dir.file("turned.jp2"), source, 1, turned));
    // Takes the box out of the file and parses it directly, without the reader, so a fault found
    // here lies in the box code and not in how the reader passes its result on.
    const auto box = findGeoJp2(dir.file("turned.jp2"));
    ASSERT_TRUE(box);
    const auto back = readGeoTiff(*box, 30);
    ASSERT_TRUE(back);
    // With 2 by 3 pixels turned by 30 degrees the terms sent are about 1.732, -1.5, 1000, -1,
    // -2.598 and 2000. All six are compared, since a lost turn would leave the corner right and
    // only the other four wrong.
    const Ovin::MapAffine sent = mapOf(turned, 30), got = mapOf(*back, 30);
    for (auto [want, have] : {std::pair{sent.a, got.a},
                              {sent.b, got.b},
                              {sent.c, got.c},
                              {sent.d, got.d},
                              {sent.e, got.e},
                              {sent.f, got.f}})
        EXPECT_NEAR(have, want, 1e-9);
    EXPECT_EQ(unitsOf(back->georeference), kFoot);
    std::unique_ptr<GDALDataset> peer(GDALDataset::Open(dir.file("turned.jp2").c_str(), GDAL_OF_RASTER));
    ASSERT_TRUE(peer);
    double axes[6] = {};
    // GDAL gives the same turn in its own order, so terms 1, 2, 4 and 5 here are a, b, d and e of
    // the map above.
    ASSERT_EQ(peer->GetGeoTransform(axes), CE_None);
    const double turn = 30 * M_PI / 180;
    EXPECT_NEAR(axes[1], 2 * std::cos(turn), 1e-9); // a column goes east and a little south
    EXPECT_NEAR(axes[4], -2 * std::sin(turn), 1e-9);
    EXPECT_NEAR(axes[2], -3 * std::sin(turn), 1e-9); // a row goes south and a little west
    EXPECT_NEAR(axes[5], -3 * std::cos(turn), 1e-9);

    // A file that the peer writes with an EPSG code reads back with its names.
    auto mem = std::unique_ptr<GDALDataset>(
        GetGDALDriverManager()->GetDriverByName("MEM")->Create("", 16, 16, 1, GDT_Byte, nullptr));
    // In GDAL's order: corner at 300000, 5000000 and pixels of 10 by 10 units. Read back as a
    // MapAffine the same numbers stand as 10, 0, 300000, 0, -10, 5000000.
    double transform[6] = {300000, 10, 0, 5000000, 0, -10};
    mem->SetGeoTransform(transform);
    OGRSpatialReference utm;
    // This EPSG code is WGS 84 / UTM zone 13N. The reader is expected to turn it back into names,
    // which is what the last two checks look for.
    utm.importFromEPSG(32613);
    mem->SetSpatialRef(&utm);
    // The driver may be absent from a GDAL build. The checks above have run by then, and only the
    // direction from GDAL to the reader is skipped.
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("JP2OpenJPEG");
    if (!driver)
        GTEST_SKIP() << "the peer writes no JPEG 2000";
    const std::string theirs = dir.file("theirs.jp2");
    // Asks for the GeoJP2 box and turns GML off, so the reader has to get the georeference from
    // the box that this test is about.
    char* options[] = {const_cast<char*>("GeoJP2=YES"), const_cast<char*>("GMLJP2=NO"), nullptr};
    // The copy has to be closed before the reader opens the file, since GDAL may finish writing
    // only then.
    GDALClose(driver->CreateCopy(theirs.c_str(), mem.get(), false, options, nullptr, nullptr));
    Jpeg2000Reader reader;
    ASSERT_TRUE(reader.open(theirs));
    ASSERT_TRUE(reader.hasGeoReference());
    ASSERT_TRUE(reader.describe().georeference);
    EXPECT_EQ(reader.describe().georeference->mapAffine(16), (Ovin::MapAffine{10, 0, 300000, 0, -10, 5000000}));
    EXPECT_EQ(unitsOf(*reader.describe().georeference), kMetre);
    // Looks for the telling part of the name only, so that the wording around it may differ.
    EXPECT_NE(reader.describe().projection.find("UTM zone 13N"), std::string::npos) << reader.describe().projection;
    EXPECT_NE(reader.describe().datum.find("WGS 84"), std::string::npos) << reader.describe().datum;
}

// Counts the messages that reach the handler below. It is atomic because libtiff calls its handler
// on whichever thread meets the error, and the test reads on four.
std::atomic<int> gHostTiffMessages{0};

// Has the signature libtiff asks of an error handler and does nothing but count. It also serves as
// an identity: the test checks that this very function is still installed at the end.
void hostsTiffMessages(const char*, const char*, va_list)
{
    ++gHostTiffMessages;
}

// Stands in for a program that has set its own libtiff error handler and reads georeferences on
// several threads. The results must be right, no message may reach that handler, and the handler
// must stay in place.
TEST(Jpeg2000GeoReference, ThreadsReadTheirGeoreferencesAtOnceAndLeaveTheHostsTiffHandlers)
{
    const BoxGeoreference geo = placed(500000, 0, 30, 30, 1, kMetre, {}, "UTM13");
    const std::vector<std::uint8_t> box = geoJp2Box(geo.georeference, 1, geo.datum, geo.projection);
    ASSERT_GT(box.size(), 24u);
    // The TIFF follows 24 bytes of box header: four of length, four of type and sixteen of UUID.
    // The size check above keeps the subtraction from wrapping. The span points into the box,
    // which therefore has to outlive the threads.
    const std::span<const std::uint8_t> tiff(box.data() + 24, box.size() - 24);
    // A host's own libtiff handlers are process-wide; reading georeferences on many threads must not swap them.
    const TIFFErrorHandler before = TIFFSetErrorHandler(hostsTiffMessages);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    threads.reserve(4);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            // Four threads make 800 reads in all, so that they overlap. Failures are only counted
            // here, in an atomic, and judged after the join on the test's own thread.
            for (int round = 0; round < 200; ++round) {
                const std::optional<BoxGeoreference> read = readGeoTiff(tiff, 1);
                if (!read || mapOf(*read, 1).c != 500000 || read->projection != "UTM13")
                    ++wrong;
            }
        });
    // The threads hold references to this function's locals, so they must all have ended before
    // the count is read and before the test goes on.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
    // A damaged box fails quietly: its messages do not reach the host.
    std::vector<std::uint8_t> damaged(tiff.begin(), tiff.end());
    // In a classic TIFF header bytes 4 to 7 hold the offset of the first directory, so this sends
    // the parser to the wrong place. The damage is done to a copy; the box stays whole.
    damaged[4] ^= 0x7F;
    EXPECT_FALSE(readGeoTiff(damaged, 1));
    EXPECT_EQ(gHostTiffMessages, 0);
    // Setting a handler returns the one it replaces. This single call thus puts the earlier
    // handler back and proves that the test's handler was still installed after all the reads.
    EXPECT_EQ(TIFFSetErrorHandler(before), &hostsTiffMessages);
}

// A JP2 box can give its length in three ways: in 32 bits, as 1 with a 64-bit length after the
// type, or as 0 for a box that runs to the end of the file. The search for the GeoJP2 box has to
// step over or accept each of them.
TEST(Jpeg2000GeoReference, WalksBoxesOfEveryLengthForm)
{
    const BoxGeoreference geo = placed(7, 0, 1, 1, 1, Ovin::FormatCodecCorrelation::kUnitsNone, "WGS84");
    const std::vector<std::uint8_t> box = geoJp2Box(geo.georeference, 1, geo.datum, geo.projection);
    ASSERT_GT(box.size(), 24u);
    // The 12-byte signature box that opens a JP2 file: its length, its type and four fixed bytes.
    const Testing::Bytes signature = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 13, 10, 0x87, 10};
    // A 'free' box in the 64-bit form, then the GeoJP2 box running to the end of the file.
    Testing::Bytes wide = {0, 0, 0, 1, 'f', 'r', 'e', 'e', 0, 0, 0, 0, 0, 0, 0, 20, 1, 2, 3, 4};
    // Clearing the four length bytes turns the box into one that runs to the end of the file, so
    // it can stand only as the last part.
    Testing::Bytes toEnd = box;
    toEnd[0] = toEnd[1] = toEnd[2] = toEnd[3] = 0;
    Testing::TempDir dir;
    // Joins the parts into a file, then searches and parses it in one go. Nothing comes back
    // whether the box is not found or cannot be parsed, so the cases below need only one check.
    auto found = [&](const std::vector<Testing::Bytes>& parts) {
        Testing::Bytes file;
        for (const auto& part : parts)
            file.insert(file.end(), part.begin(), part.end());
        Testing::writeBytes(dir.file("boxes.jp2"), file);
        const auto tiff = findGeoJp2(dir.file("boxes.jp2"));
        return tiff ? readGeoTiff(*tiff, 1) : std::nullopt;
    };
    const auto both = found({signature, wide, toEnd});
    ASSERT_TRUE(both);
    EXPECT_EQ(mapOf(*both, 1).c, 7);
    EXPECT_EQ(both->datum, "WGS84");
    EXPECT_TRUE(found({signature, box}));

    // The last byte of the 64-bit length is changed from 20. At 200 the next box would be looked
    // for 180 bytes too far on; at 8 the box would be shorter than its own 16 bytes of header. In
    // the third case the box itself is whole in its header but lacks its last three bytes.
    Testing::Bytes tooLong = wide;
    tooLong[15] = 200;
    Testing::Bytes tooShort = wide;
    tooShort[15] = 8;
    Testing::Bytes cutBox(box.begin(), box.end() - 3);
    // None of these may give a georeference, even though the first two still hold an undamaged
    // GeoJP2 box after the bad one: once a length is wrong, the place of what follows is not
    // known.
    for (const auto& parts :
         {std::vector{signature, tooLong, box}, std::vector{signature, tooShort, box}, std::vector{signature, cutBox}})
        EXPECT_FALSE(found(parts));
}

// Feeds broken files to the reader: those of the corpus, if there is one, and several made here by
// cutting a sound file or changing single header fields.
TEST(Jpeg2000Reader, SurvivesDamagedFiles)
{
    auto files = Testing::corpusFiles("damaged");
    // The corpus folder may hold other formats as well, and only JPEG 2000 files are kept.
    std::erase_if(files, [](const auto& p) { return p.extension() != ".jp2" && p.extension() != ".j2k"; });
    // Without the corpus, only the damage done here is tried.
    for (const auto& path : files) {
        SCOPED_TRACE(path.string());
        Jpeg2000Reader reader;
        if (!reader.open(path))
            continue;
        // Nothing is asserted for corpus files, because either outcome is allowed: what counts is
        // that opening and reading come to an end without a crash. The view is at most 512 by 512
        // and three bands, which bounds the output of a file that declares a huge picture.
        const auto& d = reader.describe();
        readView(reader, std::min(d.bands, 3), 0, 0, d.width - 1, d.height - 1, std::min(d.width, 512),
                 std::min(d.height, 512));
    }
    // Cut short, a file is refused while reading rather than handing out what it lacks.
    Testing::TempDir dir;
    const Planes source = pattern(200, 200, 1);
    ASSERT_TRUE(write(dir.file("whole.jp2"), source, 1));
    auto bytes = Testing::readBytes(dir.file("whole.jp2"));
    bytes.resize(bytes.size() * 2 / 3);
    Testing::writeBytes(dir.file("cut.jp2"), bytes);
    Jpeg2000Reader reader;
    // The reader may notice the cut when it opens the file or only when it reads the rows. The
    // test accepts either, but not a full picture.
    EXPECT_FALSE(reader.open(dir.file("cut.jp2")) && readView(reader, 1, 0, 0, 199, 199, 200, 200));

    // The most decomposition levels a code stream can declare, 32, more than a 32-bit side can be shifted by.
    bytes = Testing::readBytes(dir.file("whole.jp2"));
    const std::uint8_t cod[] = {0xFF, 0x52};
    const auto at = std::search(bytes.begin(), bytes.end(), std::begin(cod), std::end(cod));
    ASSERT_LT(at + 9, bytes.end());
    // Counted from the coding style marker, byte 9 is the number of decomposition levels, after
    // the marker, its length, the style byte, the progression order, two bytes of layers and the
    // component transform.
    at[9] = 32;
    Testing::writeBytes(dir.file("levels.jp2"), bytes);
    Jpeg2000Reader levels;
    // The result is left open: the file may be refused or read. The scaled view is there to make
    // the reader choose a level, which is where the declared count would be used in a shift.
    if (levels.open(dir.file("levels.jp2")))
        readView(levels, 1, 0, 0, 199, 199, 50, 50);

    // More quality layers than the code stream has bytes for: each layer of each tile takes at least a byte. The
    // library would work through every one of them for each tile it decodes.
    bytes = Testing::readBytes(dir.file("whole.jp2"));
    // The file must have fewer bytes than the 65535 layers declared next, or the declaration would
    // not be impossible and the refusal would prove nothing.
    ASSERT_LT(bytes.size(), 0xFFFFu);
    const auto layers = std::search(bytes.begin(), bytes.end(), std::begin(cod), std::end(cod));
    // Bytes 6 and 7 after the marker are the 16-bit layer count.
    layers[6] = layers[7] = 0xFF;
    Testing::writeBytes(dir.file("layers.jp2"), bytes);
    EXPECT_FALSE(Jpeg2000Reader().open(dir.file("layers.jp2")));
    // The library reads the code stream of a box whose length is damaged as well.
    const std::uint8_t box[] = {'j', 'p', '2', 'c'};
    const auto jp2c = std::search(bytes.begin(), bytes.end(), std::begin(box), std::end(box));
    ASSERT_GE(jp2c - bytes.begin(), 4);
    // A box's length stands in the four bytes before its type. It becomes 7, less than the 8 bytes
    // that length and type take themselves. The bytes still carry the false layer count, and the
    // check on it must not be passed by because the box around the code stream is broken.
    std::fill(jp2c - 4, jp2c, std::uint8_t(0));
    jp2c[-1] = 7;
    Testing::writeBytes(dir.file("layers.jp2"), bytes);
    EXPECT_FALSE(Jpeg2000Reader().open(dir.file("layers.jp2")));

    // A size marker that declares far more tiles than the file has bytes for: tiles of one pixel, and an image
    // a thousand times as wide. Refused before the library makes a record for each.
    for (const auto& [what, offset, value] : {std::tuple{"tile size", 24, 1u}, std::tuple{"width", 8, 200'000u}}) {
        bytes = Testing::readBytes(dir.file("whole.jp2"));
        // The start marker directly followed by the size marker, so offsets count from the start
        // of the code stream: width at 8, height at 12, tile width at 24 and tile height at 28,
        // each of four bytes with the highest first.
        const std::uint8_t siz[] = {0xFF, 0x4F, 0xFF, 0x51};
        const auto marker = std::search(bytes.begin(), bytes.end(), std::begin(siz), std::end(siz));
        ASSERT_LT(marker + 48, bytes.end());
        for (int i = 0; i < 4; ++i)
            marker[offset + i] = std::uint8_t(value >> (24 - 8 * i));
        // The tile size needs both sides changed. With tiles of 1 by 1 the picture of 200 by 200
        // declares 40000 of them.
        if (offset == 24)
            for (int i = 0; i < 4; ++i)
                marker[28 + i] = std::uint8_t(value >> (24 - 8 * i));
        Testing::writeBytes(dir.file("tiles.jp2"), bytes);
        // Runs in a process of its own because the peak memory of a process never goes down again:
        // measured here, an earlier test's peak would hide the growth. Linux counts it in
        // kilobytes, so the bound is 64 MB. The process ends with 0 only if the file was refused
        // and the bound held.
        EXPECT_EXIT(
            {
                rusage before{};
                ::getrusage(RUSAGE_SELF, &before);
                Jpeg2000Reader tiles;
                const bool opened = tiles.open(dir.file("tiles.jp2"));
                rusage after{};
                ::getrusage(RUSAGE_SELF, &after);
                std::exit(!opened && after.ru_maxrss - before.ru_maxrss < 64 * 1024 ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << what;
    }
}

namespace {

/// Where each tile-part of a code stream lies, and which tile and part it is.
struct TilePart {
    // The offset is that of the tile-part's first marker, and the length counts from there to the
    // end of its data, so at + length is where the next one begins.
    std::size_t at, length;
    // Both count from 0, as in the code stream, while the reader's messages count from 1.
    int tile, part;
};

/// The tile-parts of the code stream in `bytes`, by the lengths their markers give.
std::vector<TilePart> tileParts(const std::vector<std::uint8_t>& bytes)
{
    // Reads 16 bits with the high byte first, as all numbers in a code stream are stored.
    auto word = [&](std::size_t at) { return std::size_t(bytes[at]) << 8 | bytes[at + 1]; };
    // Needs a bare code stream that starts at byte 0. The first four bytes are the start and size
    // markers, and a segment's length counts itself but not its marker, so 4 plus that length is
    // the next marker. With one component the length is 41 and the next marker lies at 45.
    std::size_t at = 4 + word(4);
    // Hops over the rest of the main header, two bytes of marker and the segment's length at a
    // time, up to the first tile-part marker. The contents of the segments are not looked at.
    while (at + 4 <= bytes.size() && word(at) != 0xFF90)
        at += 2 + word(at + 2);
    std::vector<TilePart> parts;
    while (at + 12 <= bytes.size() && word(at) == 0xFF90) {
        // After the marker and its length come the tile number at 4, the 32-bit tile-part length
        // at 6 and the part number at 10. The loop relies on each tile-part giving its length, and
        // stops at the first marker of another kind, as at the end of the code stream.
        const std::size_t length = word(at + 6) << 16 | word(at + 8);
        parts.push_back({at, length, int(word(at + 4)), bytes[at + 10]});
        at += length;
    }
    return parts;
}

} // namespace

// Leaves tile-parts out of a sound code stream and expects the reader to refuse it on opening,
// naming the first gap. The main header still declares all tiles, so the loss shows only when the
// tile-parts are counted against it.
TEST(Jpeg2000Reader, RefusesCodeStreamsWithoutEveryTileNamingTheFirstMissing)
{
    Testing::TempDir dir;
    const std::string whole = dir.file("tiles.j2k");
    encodeWith(
        whole, 32, 16, {{8, false, 1}}, OPJ_CLRSPC_GRAY, [](int, int x, int y) { return x * 5 + y * 3; }, 8);
    const auto bytes = Testing::readBytes(whole);
    const auto parts = tileParts(bytes);
    // Tiles of 8 over 32 by 16 are four across and two down, and each has a tile-part for each of
    // three resolutions: 8 * 3 = 24. The cases below count on that layout.
    ASSERT_EQ(parts.size(), 24u);
    {
        // The whole file has to open and read first; otherwise the refusals below could have
        // another cause. The last pixel, 155 + 45 = 200, comes from the last tile.
        Jpeg2000Reader reader;
        ASSERT_TRUE(reader.open(whole));
        const auto planes = readView(reader, 1, 0, 0, 31, 15, 32, 16);
        ASSERT_TRUE(planes);
        EXPECT_EQ(planes->at(0, 31, 15), 31 * 5 + 15 * 3);
    }
    struct Case {
        bool (*left)(const TilePart&); ///< whether a tile-part is left out
        const char* failure;
    };
    // The first four cases lose whole tiles, and where several are gone the lowest must be named:
    // without all odd ones the first missing is number 1, reported as tile 2. The last two lose
    // one part of a tile that is otherwise there, and the message then names the part as well.
    const Case cases[] = {
        {[](const TilePart& p) { return p.tile == 2; }, "tile 3 of 8 is missing"},
        {[](const TilePart& p) { return p.tile % 2 == 1; }, "tile 2 of 8 is missing"},
        {[](const TilePart& p) { return p.tile == 7; }, "tile 8 of 8 is missing"},
        {[](const TilePart& p) { return p.tile > 0; }, "tile 2 of 8 is missing"},
        {[](const TilePart& p) { return p.tile == 2 && p.part == 1; }, "tile-part 2 of 3 of tile 3 is missing"},
        {[](const TilePart& p) { return p.tile == 7 && p.part == 2; }, "tile-part 3 of 3 of tile 8 is missing"},
    };
    Jpeg2000FormatCodec codec;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failure);
        // The copy starts with the main header as it was, takes the tile-parts that the case does
        // not leave out in their old order, and ends with whatever followed the last one.
        std::vector<std::uint8_t> damaged(bytes.begin(), bytes.begin() + std::ptrdiff_t(parts[0].at));
        for (const TilePart& part : parts)
            if (!c.left(part))
                damaged.insert(damaged.end(), bytes.begin() + std::ptrdiff_t(part.at),
                               bytes.begin() + std::ptrdiff_t(part.at + part.length));
        damaged.insert(damaged.end(), bytes.begin() + std::ptrdiff_t(parts.back().at + parts.back().length),
                       bytes.end());
        const std::string path = dir.file("damaged.j2k");
        Testing::writeBytes(path, damaged);
        Jpeg2000Reader reader;
        EXPECT_FALSE(reader.open(path));
        EXPECT_EQ(reader.failure(), c.failure);
        // Through the codec, the file is this format's, and its frame says why it is not read.
        const Ovin::FileSpecifier spec(Ovin::AsciiStringBuffer(path.c_str()), Ovin::FileSpecifier::kPath);
        ASSERT_EQ(codec.isDecodableFile(spec, nullptr), Ovin::ImageFormatCodec::kDecodable);
        std::unique_ptr<Ovin::ReadImageFileInterface> file(codec.openImage(&spec));
        // The file object is made without complaint, and the exception comes when the frame is
        // asked for. The codec throws by pointer, so whoever catches it has to delete it.
        try {
            std::unique_ptr<Ovin::ReadImageFileFrameInterface> frame(file->getFrame(0));
            ADD_FAILURE() << "a frame was made";
        } catch (Ovin::FormatCodecException* exception) {
            const std::string message = reinterpret_cast<const char*>(exception->getMessage().data());
            EXPECT_EQ(message, c.failure);
            delete exception;
        }
    }
}

namespace {

/// A lossless gray code stream made by OpenJPEG alone, its image from `origin` on the grid in tiles from
/// `tileOrigin`, its one component sampled `step` apart, each packet with its SOP and EPH markers. The component
/// holds `(x * 7 + y * 3) % 251` at (x, y) of its own samples.
std::vector<std::uint8_t> encodeShape(const std::string& path, std::pair<int, int> end, std::pair<int, int> origin,
                                      std::pair<int, int> tile, std::pair<int, int> tileOrigin,
                                      std::pair<int, int> step)
{
    // Shortens the many conversions to OpenJPEG's unsigned type. Inputs must not be negative.
    const auto u = [](int v) { return static_cast<OPJ_UINT32>(v); };
    opj_image_cmptparm_t parameter{};
    parameter.dx = u(step.first);
    parameter.dy = u(step.second);
    // Samples lie at multiples of the step, so the first one is the origin divided by the step,
    // rounded up. From (100, 162) with steps of 5 and 3 that is sample (20, 54); the end (384,
    // 284) gives 77 and 95, which leaves 57 by 41 samples.
    parameter.x0 = u((origin.first + step.first - 1) / step.first);
    parameter.y0 = u((origin.second + step.second - 1) / step.second);
    parameter.w = u((end.first + step.first - 1) / step.first) - parameter.x0;
    parameter.h = u((end.second + step.second - 1) / step.second) - parameter.y0;
    parameter.prec = 8;
    opj_image_t* image = opj_image_create(1, &parameter, OPJ_CLRSPC_GRAY);
    image->x0 = u(origin.first);
    image->y0 = u(origin.second);
    image->x1 = u(end.first);
    image->y1 = u(end.second);
    // Values depend on the place in the component's own array, counted from 0 and not from the
    // grid's origin. The test's expected values count in the same way.
    for (OPJ_UINT32 y = 0; y < parameter.h; ++y)
        for (OPJ_UINT32 x = 0; x < parameter.w; ++x)
            image->comps[0].data[y * parameter.w + x] = static_cast<OPJ_INT32>((x * 7 + y * 3) % 251);
    opj_cparameters_t setup;
    opj_set_default_encoder_parameters(&setup);
    setup.numresolution = 3;
    // These two bits put a marker before each packet and one after each packet header. packHeaders
    // needs both to tell headers from bodies without decoding them.
    setup.csty |= 0x06;
    setup.tile_size_on = OPJ_TRUE;
    setup.cp_tdx = tile.first;
    setup.cp_tdy = tile.second;
    // The tile grid may begin left of and above the image, but its first tile has to reach into
    // it: tiles of 13 from 8 end at 21, past an image that starts at 17.
    setup.cp_tx0 = tileOrigin.first;
    setup.cp_ty0 = tileOrigin.second;
    setup.image_offset_x0 = origin.first;
    setup.image_offset_y0 = origin.second;
    opj_codec_t* codec = opj_create_compress(OPJ_CODEC_J2K);
    opj_stream_t* stream = opj_stream_create_default_file_stream(path.c_str(), OPJ_FALSE);
    // Stops at the first step that fails, and the three objects are freed either way. The caller
    // then gets an empty vector, which it checks for.
    const bool made = opj_setup_encoder(codec, &setup, image) && opj_start_compress(codec, image, stream) &&
                      opj_encode(codec, stream) && opj_end_compress(codec, stream);
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    opj_image_destroy(image);
    EXPECT_TRUE(made);
    return made ? Testing::readBytes(path) : std::vector<std::uint8_t>{};
}

/// The code stream `bytes`, its packets marked by SOP and EPH, with every packet header moved into PPM markers
/// of the main header, as a code stream may pack them.
std::vector<std::uint8_t> packHeaders(const std::vector<std::uint8_t>& bytes)
{
    const auto parts = tileParts(bytes);
    // Collects the two halves apart: all packet headers, tile-part by tile-part, and the
    // tile-parts without them. They are joined only at the end, since the headers have to come
    // before the first tile-part.
    std::vector<std::uint8_t> packed, bodies;
    for (const TilePart& part : parts) {
        // The tile-part header runs to SOD; then each packet is SOP, its header to EPH, and its body.
        std::size_t at = part.at + 12;
        // Skips the 12 bytes of the tile-part marker segment and then any further segments until
        // the marker that starts the data, which has no length of its own.
        while (!(bytes[at] == 0xFF && bytes[at + 1] == 0x93))
            at += 2 + (std::size_t(bytes[at + 2]) << 8 | bytes[at + 3]);
        std::vector<std::uint8_t> headers,
            body(bytes.begin() + std::ptrdiff_t(part.at), bytes.begin() + std::ptrdiff_t(at + 2));
        const std::size_t end = part.at + part.length;
        for (at += 2; at < end;) {
            // Every packet must start with its marker, six bytes with length and sequence number.
            // These stay with the tile-part; only the packet header moves.
            EXPECT_TRUE(bytes[at] == 0xFF && bytes[at + 1] == 0x91);
            body.insert(body.end(), bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(at + 6));
            std::size_t eph = at + 6;
            // A plain search for the marker is enough: packet headers are stuffed with a bit after
            // each 0xFF byte, so no byte of 0x80 or more can follow one within a header.
            while (!(bytes[eph] == 0xFF && bytes[eph + 1] == 0x92))
                ++eph;
            // The marker that ends the header moves along with it. It belongs to the header and
            // not to the body.
            headers.insert(headers.end(), bytes.begin() + std::ptrdiff_t(at + 6),
                           bytes.begin() + std::ptrdiff_t(eph + 2));
            std::size_t next = eph + 2;
            // The body runs to the next packet's marker or to the end of the tile-part. Coded data
            // holds no marker values above 0xFF8F, so the search cannot stop too early. A packet
            // without data gives an empty body.
            while (next < end && !(bytes[next] == 0xFF && bytes[next + 1] == 0x91))
                ++next;
            body.insert(body.end(), bytes.begin() + std::ptrdiff_t(eph + 2), bytes.begin() + std::ptrdiff_t(next));
            at = next;
        }
        // The tile-part has lost its packet headers, so its length field at byte 6 must be written
        // anew; with the old one a decoder would run on into the next tile-part.
        const std::size_t length = body.size();
        for (int i = 0; i < 4; ++i)
            body[6 + std::size_t(i)] = std::uint8_t(length >> (24 - 8 * i));
        // Each tile-part's headers are preceded by their length in four bytes. A decoder matches
        // these runs to tile-parts by order alone, which is why both are gathered in the same
        // loop.
        for (int i = 0; i < 4; ++i)
            packed.push_back(std::uint8_t(headers.size() >> (24 - 8 * i)));
        packed.insert(packed.end(), headers.begin(), headers.end());
        bodies.insert(bodies.end(), body.begin(), body.end());
    }
    std::vector<std::uint8_t> out(bytes.begin(), bytes.begin() + std::ptrdiff_t(parts[0].at));
    // One marker segment must hold everything, and its length field has 16 bits. The bound keeps
    // well within that.
    EXPECT_LT(packed.size(), 60000u);
    // The length counts its own two bytes and the index byte, but not the marker, hence 3 more
    // than the data. The index written is 0 because there is only the one segment.
    const std::size_t segment = packed.size() + 3;
    out.insert(out.end(), {0xFF, 0x60, std::uint8_t(segment >> 8), std::uint8_t(segment), 0});
    out.insert(out.end(), packed.begin(), packed.end());
    out.insert(out.end(), bodies.begin(), bodies.end());
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

} // namespace

// Code streams of shapes that the library decodes only as a whole: packet headers packed in the main header, and
// tiles that hold no sample and have no tile-part.
TEST(Jpeg2000Reader, ReadsPackedPacketHeadersAndTilesWithoutSamples)
{
    Testing::TempDir dir;
    struct Case {
        const char* name;
        std::pair<int, int> end, origin, tile, tileOrigin, step;
        bool pack;
    };
    const Case cases[] = {
        {"packed, tiles from inside the grid", {91, 83}, {17, 12}, {13, 13}, {8, 2}, {1, 1}, true},
        {"packed, one tile wider than the image", {40, 50}, {0, 0}, {48, 20}, {0, 0}, {1, 1}, true},
        {"subsampled, a row and a column of tiles without samples",
         {384, 284},
         {100, 162},
         {95, 41},
         {99, 161},
         {5, 3},
         false},
    };
    // Overwrites a field of two or four bytes, highest byte first: the value 5 in two bytes
    // becomes 0, 5. The vector does not grow.
    const auto put = [](std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes[at + std::size_t(i)] = std::uint8_t(value >> (8 * (size - 1 - i)));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("shape.j2k");
        auto bytes = encodeShape(path, c.end, c.origin, c.tile, c.tileOrigin, c.step);
        ASSERT_FALSE(bytes.empty());
        auto origin = c.origin;
        // Packing moves bytes after the main header, so it has to come before the file is written
        // and before any offset of a tile-part is taken.
        if (c.pack)
            bytes = packHeaders(bytes);
        if (c.step.first > 1) {
            // OpenJPEG writes no tile without samples, so the grid gains a row and a column of them above and to
            // the left: the image starts where they hold no sample of the component, which starts where it did.
            origin = {97, 160};
            // The image now starts at (97, 160) and the tile grid at (4, 120), one tile further up
            // and left. The new first column of tiles covers grid columns 4 to 98, of which the
            // image has 97 and 98, and no multiple of 5 is among them. The new first row has only
            // image row 160, which is no multiple of 3. The first sample is still (20, 54), so the
            // coded data stays valid.
            put(bytes, 16, std::uint32_t(origin.first), 4);
            put(bytes, 20, std::uint32_t(origin.second), 4);
            put(bytes, 32, std::uint32_t(c.tileOrigin.first - c.tile.first), 4);
            put(bytes, 36, std::uint32_t(c.tileOrigin.second - c.tile.second), 4);
            // The grid grows from three by three tiles to four by four, so each tile-part needs
            // its new number: tile 0 becomes 5 and tile 8 becomes 15. Numbers 0 to 4, 8 and 12
            // have no tile-part, and the reader must not take them for missing ones.
            for (const TilePart& part : tileParts(bytes))
                put(bytes, part.at + 4, std::uint32_t((part.tile / 3 + 1) * 4 + part.tile % 3 + 1), 2);
        }
        Testing::writeBytes(path, bytes);
        Jpeg2000Reader reader;
        ASSERT_TRUE(reader.open(path)) << reader.failure();
        const int w = reader.describe().width, h = reader.describe().height;
        ASSERT_EQ(w, c.end.first - origin.first);
        // Each sample lies over the grid points that it covers; points before the first have none, and take the
        // nearest.
        auto expected = [&](int x, int y) {
            // Finds the sample that covers a grid point, counted from the component's first. In
            // the subsampled case column 0 is grid column 97: 97 / 5 - 20 = -1, raised to 0, the
            // nearest. Column 8 is grid column 105 and gives sample 1.
            const int sx = (origin.first + x) / c.step.first - (origin.first + c.step.first - 1) / c.step.first;
            const int sy = (origin.second + y) / c.step.second - (origin.second + c.step.second - 1) / c.step.second;
            return (std::max(sx, 0) * 7 + std::max(sy, 0) * 3) % 251;
        };
        // The whole picture, a region at the bottom right, and a low strip towards the left, so
        // that regions begin and end inside tiles.
        for (const auto& [x0, y0, x1, y1] : {std::tuple{0, 0, w - 1, h - 1}, std::tuple{w / 2, h - 9, w - 3, h - 1},
                                             std::tuple{3, h / 2, w / 3, h / 2 + 5}}) {
            const auto view = readView(reader, 1, x0, y0, x1, y1, x1 - x0 + 1, y1 - y0 + 1);
            ASSERT_TRUE(view) << x0 << " " << y0;
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x)
                    ASSERT_EQ(view->at(0, x - x0, y - y0), expected(x, y)) << x << " " << y;
        }
        // The subsampled case is left out because bareDecode gives nothing for a component that is
        // not on the full grid.
        if (c.step.first == 1) {
            // Reduced, the level equals the library's own.
            const auto level = bareDecode(path, 1);
            ASSERT_TRUE(level);
            const auto half = readView(reader, 1, 0, 0, w - 1, h - 1, level->width, level->height);
            ASSERT_TRUE(half);
            EXPECT_EQ(reader.reduction(), 1);
            expectSame(*half, *level);
        }
    }
}

// Two small files whose headers declare enormous structures. Both have to be refused with a
// reason, and before memory is spent on what they declare.
TEST(Jpeg2000Reader, OpensWhatAHeaderDeclaresWithinItsBound)
{
    // Precincts of 2^15 and code blocks of 4 x 4 declared over 23171 x 23171, two gigabytes of samples in one
    // tile; and 16384 components of a 512 x 512 picture. The library would make records for every code block of
    // the one, and for every component of the other, before a bound on the samples could stop it.
    Testing::TempDir dir;
    const std::string small = dir.file("small.j2k");
    encodeWith(small, 8, 8, {{8, false, 1}}, OPJ_CLRSPC_GRAY, [](int, int, int) { return 0; });
    const auto bytes = Testing::readBytes(small);
    auto put = [](std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            out[at + std::size_t(i)] = std::uint8_t(value >> (24 - 8 * i));
    };
    std::vector<std::uint8_t> large = bytes;
    const std::uint8_t cod[] = {0xFF, 0x52};
    const auto at = std::search(large.begin(), large.end(), std::begin(cod), std::end(cod));
    // The patches below reach byte 11 of the segment, and the fields without precincts end at byte
    // 13.
    ASSERT_LT(at + 14, large.end());
    at[10] = at[11] = 0; // code blocks of 4 x 4
    at[4] |= 1;          // with precincts of 2^15 at each of the three levels
    const std::size_t length = std::size_t(at[2]) << 8 | at[3];
    // Kept as an index because the insertion below may move the vector's storage, after which the
    // iterator must no longer be used.
    const std::size_t cod0 = std::size_t(at - large.begin());
    large.insert(large.begin() + std::ptrdiff_t(cod0 + 2 + length), {0xFF, 0xFF, 0xFF});
    // The three precinct bytes added at the end of the segment have to be counted in its length,
    // or a decoder would take them for the next marker. Without precincts the length is 12, so the
    // sum fits the low byte.
    large[cod0 + 3] = std::uint8_t(length + 3);
    // Width, height, tile width and tile height alike, so the whole image is one tile. 23171
    // squared is about 537 million samples, which at four bytes each makes the two gigabytes.
    for (const std::size_t offset : {8u, 12u, 24u, 28u})
        put(large, offset, 23171);
    Testing::writeBytes(dir.file("large.j2k"), large);

    // The size marker's length, then its component count, and each component's precision and sampling.
    std::vector<std::uint8_t> components(bytes.begin(), bytes.begin() + 42);
    // The component count at bytes 40 and 41 becomes 0x4000, which is 16384. The three bytes at 42
    // describe the one component there was and are repeated for each.
    components[40] = 0x40;
    components[41] = 0x00;
    for (int c = 0; c < 16384; ++c)
        components.insert(components.end(), bytes.begin() + 42, bytes.begin() + 45);
    // The segment's length leaves out the start marker and its own marker, four bytes. It comes to
    // 38 + 3 * 16384 = 49190, which still fits the 16-bit field.
    const std::size_t siz = components.size() - 4;
    components[4] = std::uint8_t(siz >> 8);
    components[5] = std::uint8_t(siz);
    components.insert(components.end(), bytes.begin() + 45, bytes.end());
    for (const std::size_t offset : {8u, 12u, 24u, 28u})
        put(components, offset, 512);
    Testing::writeBytes(dir.file("components.j2k"), components);

    // The address sanitizer pads and quarantines every allocation, so its processes hold about three times as much.
#if defined(__SANITIZE_ADDRESS__)
    constexpr long kLimitKb = 3 * 64 * 1024;
#else
    // In kilobytes, the unit of the peak that getrusage gives on Linux: 64 MB.
    constexpr long kLimitKb = 64 * 1024;
#endif
    for (const char* name : {"large.j2k", "components.j2k"}) {
        SCOPED_TRACE(name);
        // Each file is opened in a fresh process, so that the growth measured belongs to it alone.
        // The process ends with 0 only if the file was refused, a reason was given and memory
        // stayed under the limit.
        EXPECT_EXIT(
            {
                rusage before{};
                ::getrusage(RUSAGE_SELF, &before);
                Jpeg2000Reader reader;
                const bool opened = reader.open(dir.file(name));
                rusage after{};
                ::getrusage(RUSAGE_SELF, &after);
                std::exit(!opened && !reader.failure().empty() && after.ru_maxrss - before.ru_maxrss < kLimitKb ? 0
                                                                                                                : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

namespace {

Ovin::FileSpecifier specOf(const std::string& path)
{
    return Ovin::FileSpecifier(Ovin::AsciiStringBuffer(path.c_str()), Ovin::FileSpecifier::kPath);
}

/// The frame's rows of a region at a size, through the codec's iterator, as planes of 8-bit bands.
Planes readFrame(Ovin::ReadImageFileFrameInterface& frame, int x0, int y0, int x1, int y1, int w, int h)
{
    // The iterator is owned by the base pointer, and the cast gives a second view of the same
    // object, with the calls for a region and a size. A cast that fails is only recorded as an
    // error, since a function that returns a value cannot use the fatal form.
    std::unique_ptr<Ovin::RowIteratorInterface> rows(frame.getRowIterator());
    auto* sub = dynamic_cast<Ovin::SubSamplingRowIteratorInterface*>(rows.get());
    EXPECT_NE(sub, nullptr);
    // Rows come before columns in these calls, so y is passed first. Region and size have to be
    // set before reading begins, because the row buffer is sized from them.
    sub->setStart(y0, x0);
    sub->setEnd(y1, x1);
    if (w != x1 - x0 + 1 || h != y1 - y0 + 1)
        sub->setScaledSize(Ovin::Size{w, h});
    // An RGB frame gives four bytes for each pixel, of which the fourth must be 255 throughout;
    // any other is read as one byte for each pixel. Frames with real opacity would fail that check
    // and are tested elsewhere.
    const bool rgb = frame.dataModel() == Ovin::DataModelAttributes::kModelRgb;
    // The sizes are those that the iterator reports, while the planes are laid out by the sizes
    // asked for. A caller can thus check the report, as the codec test does for the halved width.
    Planes planes{sub->numColumns(), sub->numRows(), rgb ? 3 : 1, {}};
    planes.band.assign(std::size_t(planes.bands), std::vector<std::uint8_t>(std::size_t(w) * std::size_t(h)));
    Ovin::DataBuffer buffer(sub->rowBytes());
    sub->beginReadingRows();
    for (int y = 0; y < sub->numRows(); ++y) {
        // Fetching a row does not move on by itself; incrementRowPointer after the copy does.
        sub->getRow(&buffer);
        for (int x = 0; x < w; ++x)
            for (int b = 0; b < planes.bands; ++b) {
                planes.band[std::size_t(b)][std::size_t(y) * std::size_t(w) + std::size_t(x)] =
                    buffer.dataPtr()[rgb ? 4 * x + b : x];
                if (rgb) {
                    EXPECT_EQ(buffer.dataPtr()[4 * x + 3], 255);
                }
            }
        sub->incrementRowPointer();
    }
    sub->doneReadingRows();
    return planes;
}

} // namespace

// The same comparison as for the reader, but through the codec's file, frame and iterator, so it
// also covers how the codec passes on sizes, regions and pixel layout.
TEST(Jpeg2000Codec, FramesEqualTheLibrarysOwnDecodeWholeInRegionsAndReduced)
{
    Jpeg2000FormatCodec codec;
    int compared = 0;
    for (const auto& path : Testing::corpusFiles("jp2")) {
        SCOPED_TRACE(path.string());
        const auto bare = bareDecode(path);
        if (!bare || (bare->bands != 1 && bare->bands != 3) || bare->width > 3000 || bare->height > 3000)
            continue;
        const Ovin::FileSpecifier spec = specOf(path);
        ASSERT_EQ(codec.isDecodableFile(spec, nullptr), Ovin::ImageFormatCodec::kDecodable);
        std::unique_ptr<Ovin::ReadImageFileInterface> file(codec.openImage(&spec));
        ASSERT_EQ(file->numFrames(), 1);
        // The file has a single frame, and any index gives it: 7 is asked for on purpose and the
        // picture must still be right.
        std::unique_ptr<Ovin::ReadImageFileFrameInterface> frame(file->getFrame(7));
        int rows = 0, columns = 0;
        frame->dimensions(rows, columns);
        ASSERT_EQ(rows, bare->height);
        ASSERT_EQ(columns, bare->width);
        // One band takes 8 bits a pixel and three take 24, although RGB rows are delivered with a
        // fourth byte.
        EXPECT_EQ(frame->bitsUsedPerPixel(), bare->bands == 1 ? 8 : 24);
        expectSame(readFrame(*frame, 0, 0, columns - 1, rows - 1, columns, rows), *bare);
        // A region equals the crop of the whole.
        const int x0 = columns / 3, y0 = rows / 4, x1 = columns - 1 - columns / 5, y1 = rows - 1 - rows / 6;
        expectSame(readFrame(*frame, x0, y0, x1, y1, x1 - x0 + 1, y1 - y0 + 1), *bare, x0, y0);
        // A scaled size is delivered at that size.
        const Planes half =
            readFrame(*frame, 0, 0, columns - 1, rows - 1, std::max(1, columns / 2), std::max(1, rows / 2));
        EXPECT_EQ(half.width, std::max(1, columns / 2));
        ++compared;
    }
    if (compared == 0)
        GTEST_SKIP() << "no corpus";
}

// Shows how datum and projection decide which properties a frame offers.
TEST(Jpeg2000Codec, GeoreferenceDatumAndProjectionComeFromTheFile)
{
    Testing::TempDir dir;
    Jpeg2000FormatCodec codec;
    const Planes source = pattern(40, 30, 3);
    struct Case {
        std::string datum, projection;
        bool correlation;
        std::string description;
    };
    // A projection of RAW counts as none, so only the datum is described. A datum of raw, here in
    // lower case, means that the picture has no place on the ground: the correlation is absent
    // even though the box holds a map.
    for (const Case& c : {Case{"NAD83", "UTM13", true, "NAD83 / UTM13"}, Case{"NAD83", "RAW", true, "NAD83"},
                          Case{"raw", "UTM13", false, ""}}) {
        SCOPED_TRACE(c.datum + " " + c.projection);
        const BoxGeoreference geo = placed(500000, 1000, 30, 2, 30, kMetre, c.datum, c.projection);
        const std::string path = dir.file("g.jp2");
        ASSERT_TRUE(write(path, source, 1, geo));
        const Ovin::FileSpecifier spec = specOf(path);
        std::unique_ptr<Ovin::ReadImageFileInterface> file(codec.openImage(&spec));
        std::unique_ptr<Ovin::ReadImageFileFrameInterface> frame(file->getFrame(0));
        std::unique_ptr<Ovin::FormatCodecPropertyInterface> p(frame->getProperty(Ovin::kPropertyCorrelation));
        ASSERT_EQ(p != nullptr, c.correlation);
        std::unique_ptr<Ovin::FormatCodecPropertySetIterator> set(frame->newPropertySetIterator());
        if (!c.correlation) {
            EXPECT_EQ(set->numProperties(), 1); // the projection alone
            continue;
        }
        // A projection of RAW is not offered as a property, which makes one fewer.
        EXPECT_EQ(set->numProperties(), c.projection == "RAW" ? 2 : 3);
        auto* correlation = dynamic_cast<Ovin::FormatCodecCorrelation*>(p.get());
        ASSERT_NE(correlation, nullptr);
        Ovin::Point3d at;
        correlation->getInsertionPoint(at);
        EXPECT_DOUBLE_EQ(at.x, 500000);
        // The insertion point is the lower-left corner, while the georeference was given by its
        // upper-left: 30 rows of 2 units down from 1000 is 940. Unequal pixel sides would show if
        // the two were swapped.
        EXPECT_DOUBLE_EQ(at.y, 1000 - 30 * 2);
        Ovin::Vector2d resolution;
        correlation->getResolution(resolution);
        EXPECT_DOUBLE_EQ(resolution.x, 30);
        EXPECT_DOUBLE_EQ(resolution.y, 2);
        Ovin::FormatCodecCorrelation::Units units;
        correlation->getResolutionUnits(units);
        EXPECT_EQ(int(units), 4);
        Ovin::StringBuffer description;
        correlation->getCoordinateSystemDescription(description);
        EXPECT_EQ(description, Ovin::AsciiStringBuffer(c.description.c_str()));
    }
}

// Three matters at the codec's surface: files that are not its own, a damaged file that must end
// in an exception, and regions out of range.
TEST(Jpeg2000Codec, RefusesWhatItCannotReadAndThrowsOnDamagedLines)
{
    Testing::TempDir dir;
    Jpeg2000FormatCodec codec;
    EXPECT_EQ(codec.isDecodableFile(specOf(""), nullptr), Ovin::ImageFormatCodec::kNotDecodable);
    // The suffix says JP2 but the contents do not, and the contents decide.
    Testing::writeBytes(dir.file("text.jp2"), Testing::Bytes{'n', 'o', 't', ' ', 'j', 'p', '2'});
    EXPECT_EQ(codec.isDecodableFile(specOf(dir.file("text.jp2")), nullptr), Ovin::ImageFormatCodec::kNotDecodable);

    const Planes source = pattern(200, 200, 1);
    ASSERT_TRUE(write(dir.file("whole.jp2"), source, 1));
    auto bytes = Testing::readBytes(dir.file("whole.jp2"));
    bytes.resize(bytes.size() * 2 / 3);
    Testing::writeBytes(dir.file("cut.jp2"), bytes);
    const Ovin::FileSpecifier spec = specOf(dir.file("cut.jp2"));
    std::unique_ptr<Ovin::ReadImageFileInterface> file(codec.openImage(&spec));
    bool refused = false;
    // The damage may come to light when the frame is made or when a row is read, so both stand
    // inside the try block, and the flag shows that one of them threw.
    try {
        std::unique_ptr<Ovin::ReadImageFileFrameInterface> frame(file->getFrame(0));
        readFrame(*frame, 0, 0, 199, 199, 200, 200);
    } catch (Ovin::FormatCodecException* e) {
        // The type tells a damaged file from one that is sound but of an unsupported kind.
        EXPECT_EQ(e->getExceptionType(), Ovin::FormatCodecException::kCorruptImageFile);
        delete e;
        refused = true;
    }
    EXPECT_TRUE(refused);

    // Regions clamp to the frame; a scaled size is reported as asked.
    const Ovin::FileSpecifier whole = specOf(dir.file("whole.jp2"));
    std::unique_ptr<Ovin::ReadImageFileInterface> good(codec.openImage(&whole));
    std::unique_ptr<Ovin::ReadImageFileFrameInterface> frame(good->getFrame(0));
    std::unique_ptr<Ovin::RowIteratorInterface> rows(frame->getRowIterator());
    auto* sub = dynamic_cast<Ovin::SubSamplingRowIteratorInterface*>(rows.get());
    // A row of -5 and a column far past the right edge are pulled to the nearest valid ones, 0 and
    // 199, instead of being refused as the reader does with a region outside the image.
    sub->setStart(-5, 999999);
    int r = 0, c = 0;
    sub->getStart(r, c);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(c, 199);
    auto* sampling = dynamic_cast<Ovin::SubSamplingInterface*>(frame.get());
    Ovin::Size available, read;
    sampling->getAvailableResolution(Ovin::Size{100, 80}, Ovin::Size{50, 80}, available, read);
    EXPECT_EQ(available.width, 100);
    sampling->getAvailableResolution(Ovin::Size{100, 80}, Ovin::Size{50, 40}, available, read);
    EXPECT_EQ(read.height, 40);
}

// GeoTIFF keys are groups of four numbers: key, place, count and value. A place of 0 means that
// the value stands in the key itself, and 34736 is the tag of the double parameters. A code such
// as the model type has to be a short, so one stored among the doubles is ignored.
TEST(GeoJp2, ACodeKeyStoredAsADoubleCountsAsNone)
{
    // Version 1.1.0 with two keys: the model type, a double at index 0 of the double parameters, and a raster type.
    const auto geo = readGeoTiff(Testing::onePixelGeoTiff({1, 1, 0, 2, 1024, 34736, 1, 0, 1025, 0, 1, 1}), 1);
    ASSERT_TRUE(geo);
    // The map does not depend on the model type and is still read, with the corner at 100, 200.
    // Only the units stay unknown.
    EXPECT_EQ(mapOf(*geo, 1).c, 100.0);
    EXPECT_EQ(mapOf(*geo, 1).f, 200.0);
    EXPECT_EQ(unitsOf(geo->georeference), Ovin::FormatCodecCorrelation::kUnitsNone);
}

// libtiff and GeoTIFF code can report errors on standard error, which belongs to the host program.
// The result of the parse does not matter here, only that nothing is printed.
TEST(GeoJp2, ADamagedKeyDirectoryWritesNothingToStandardError)
{
    // The model type key points past the one double parameter there is.
    const Testing::Bytes tiff = Testing::onePixelGeoTiff({1, 1, 0, 2, 1024, 34736, 3, 40, 1025, 0, 1, 1});
    Testing::StderrCapture captured;
    readGeoTiff(tiff, 1);
    // The capture has to begin before the parse, or messages would go past it.
    EXPECT_EQ(captured.text(), "");
}

namespace {

/// A JP2 file's bytes with its header box rebuilt: the colour box's payload replaced when `colour` is given, a
/// channel definition box of `channels` (component, type, association) added when there are any, or the header
/// box left out.
std::vector<std::uint8_t> withHeader(const std::vector<std::uint8_t>& bytes,
                                     std::optional<std::vector<std::uint8_t>> colour,
                                     const std::vector<std::array<std::uint16_t, 3>>& channels, bool header = true)
{
    // Box lengths are 32-bit numbers with the highest byte first, and they count the whole box
    // with its 8 bytes of length and type.
    auto word = [&](std::size_t at) { return std::size_t(Ovin::loadBigEndian<std::uint32_t>(bytes.data() + at)); };
    // Builds a box around a payload. The length is worked out here, so callers can change a
    // payload freely without mending any length.
    auto box = [](const char* type, std::span<const std::uint8_t> payload) {
        std::vector<std::uint8_t> out(8);
        const auto length = std::uint32_t(8 + payload.size());
        for (int i = 0; i < 4; ++i)
            out[std::size_t(i)] = std::uint8_t(length >> (24 - 8 * i));
        std::memcpy(out.data() + 4, type, 4);
        out.insert(out.end(), payload.begin(), payload.end());
        return out;
    };
    std::vector<std::uint8_t> out;
    for (std::size_t at = 0; at < bytes.size();) {
        // A length of 0 stands for a box that runs to the end of the file, as the last one may.
        const std::size_t length = word(at) == 0 ? bytes.size() - at : word(at);
        const std::string type(reinterpret_cast<const char*>(bytes.data() + at + 4), 4);
        if (type != "jp2h") {
            out.insert(out.end(), bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(at + length));
        } else if (header) {
            // The header box is a container: after its own 8 bytes come further boxes, walked in
            // the same way. They are gathered apart so that the outer length can be written once
            // their total is known.
            std::vector<std::uint8_t> inner;
            for (std::size_t in = at + 8; in < at + length;) {
                const std::size_t size = word(in);
                const std::string child(reinterpret_cast<const char*>(bytes.data() + in + 4), 4);
                // A colour box is replaced only when a new one is given. A channel definition box
                // is always dropped, so the file ends up with exactly the definitions asked for,
                // or with none if the list is empty.
                if (child == "colr" && colour)
                    std::ranges::copy(box("colr", *colour), std::back_inserter(inner));
                else if (child != "cdef")
                    inner.insert(inner.end(), bytes.begin() + std::ptrdiff_t(in),
                                 bytes.begin() + std::ptrdiff_t(in + size));
                in += size;
            }
            if (!channels.empty()) {
                // The payload starts with a count of 16 bits, written as a zero and one byte, so
                // at most 255 channels. Each channel then takes three 16-bit numbers.
                std::vector<std::uint8_t> cdef = {0, std::uint8_t(channels.size())};
                for (const auto& entry : channels)
                    for (const std::uint16_t v : entry)
                        cdef.insert(cdef.end(), {std::uint8_t(v >> 8), std::uint8_t(v)});
                std::ranges::copy(box("cdef", cdef), std::back_inserter(inner));
            }
            std::ranges::copy(box("jp2h", inner), std::back_inserter(out));
        }
        at += length;
    }
    return out;
}

/// An enumerated colour box's payload.
std::vector<std::uint8_t> enumerated(std::uint32_t space)
{
    // The first byte, 1, says that an enumerated number follows; the next two are precedence and
    // approximation. The number itself takes four bytes.
    return {
        1, 0, 0, std::uint8_t(space >> 24), std::uint8_t(space >> 16), std::uint8_t(space >> 8), std::uint8_t(space)};
}

/// sRGB's encoding of a linear level of 0 to 255.
int sRgbOf(double linear)
{
    // Linear light is scaled to 0 to 1, encoded and scaled back: 128 gives 0.502, then about
    // 0.737, which is 188. Very dark values take the straight part of the curve.
    const double v = linear / 255;
    return int(std::lround(255 * (v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055)));
}

/// The bytes of an ICC profile of linear light: sRGB's primaries and white for three components, else gray.
std::vector<std::uint8_t> linearProfile(bool rgb)
{
    // A gamma of 1 makes stored values proportional to light. A reader that ignored the profile
    // would deliver them unchanged, while a right one gives the clearly brighter sRGB values of
    // sRgbOf.
    cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
    cmsToneCurve* curves[3] = {linear, linear, linear};
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
    const cmsCIExyY white = {0.3127, 0.3290, 1};
    cmsHPROFILE profile = rgb ? cmsCreateRGBProfile(&white, &primaries, curves) : cmsCreateGrayProfile(&white, linear);
    // The first call has no buffer and only reports the size; the second fills a buffer of that
    // size.
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<std::uint8_t> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    // All three entries of the array are the same curve, so it is freed once, after the profile
    // made from it is closed.
    cmsFreeToneCurve(linear);
    // The payload of a colour box that holds a profile: a method of 2, precedence and
    // approximation, then the profile's bytes.
    std::vector<std::uint8_t> payload = {2, 0, 0};
    payload.insert(payload.end(), bytes.begin(), bytes.end());
    return payload;
}

/// Every band of a view, as planes.
std::optional<Planes> readAll(Jpeg2000Reader& reader)
{
    // Takes the band count and size from the open file, so it must follow a successful open. The
    // count is that of the bands delivered, which for CMYK is 3 and not 4.
    const auto& d = reader.describe();
    return readView(reader, d.bands, 0, 0, d.width - 1, d.height - 1, d.width, d.height);
}

} // namespace

// Colours of every space that is read, against the standard formulas and worked values: CMYK, e-sYCC, CIELab by
// its defaults and by its own ranges, ICC profiles of RGB and gray, and a bare code stream of YCbCr.
TEST(Jpeg2000Reader, ConvertsEachColourSpaceToRgb)
{
    Testing::TempDir dir;
    constexpr int kWidth = 20, kHeight = 6;
    struct Case {
        const char* name;
        int components;
        int subsampling;
        std::optional<std::vector<std::uint8_t>> colour;
        int (*value)(int, int, int);
        int (*expected)(int, int, int); ///< band b at (x, y)
        int tolerance;
    };
    // Adds explicit ranges to the enumerated box: seven 32-bit numbers, range and offset in turn
    // for each of the three components, then the illuminant.
    const auto lab = [] {
        auto box = enumerated(14);
        // L from 0 to 100, a and b from -100 to 100 about 128, D50.
        for (const std::uint32_t v : {100u, 0u, 200u, 128u, 200u, 128u, 0x00443530u})
            box.insert(box.end(),
                       {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)});
        return box;
    }();
    // CMYK holds ink, so 0 is paper: each colour is (255 - ink) * (255 - black) / 255. Band 1 at
    // (0, 1) has ink 70 and black 40, so 185 * 215 / 255 is 156.
    const Case cases[] = {
        {"cmyk.jp2", 4, 1, enumerated(12),
         [](int c, int x, int y) { return c == 3 ? y * 40 : (x * 13 + c * 70) % 256; },
         [](int b, int x, int y) { return int(std::lround((255 - (x * 13 + b * 70) % 256) * (255 - y * 40) / 255.0)); },
         1},
        {"esycc.jp2", 3, 1, enumerated(24), [](int c, int x, int) { return c == 0   ? 60 + x * 8
                                                                           : c == 1 ? 100
                                                                                    : 170; },
         [](int b, int x, int) {
             // The differences from 128 are -28 for blue and 42 for red. At column 0 that gives
             // red 118.9 and blue 10.4.
             const double rgb[3] = {60 + x * 8 + 1.402 * 42, 60 + x * 8 + 0.344136 * 28 - 0.714136 * 42,
                                    60 + x * 8 - 1.772 * 28};
             // Luma rises by 8 a column, and from column 18 on red passes 255, so the case also
             // shows that the reader clamps and does not wrap.
             return std::clamp(int(std::lround(rgb[b])), 0, 255);
         },
         1},
        // L* 100 is white and 50.2 the gray of sRGB 119; a* and b* of 0 are neutral.
        {"lab.jp2", 3, 1, enumerated(14),
         [](int c, int x, int) { return c == 0   ? (x < 10 ? 255 : 128)
                                        : c == 1 ? 128
                                                 : 96; },
         [](int, int x, int) { return x < 10 ? 255 : 119; }, 1},
        // sRGB's red has L* 54.29, a* 80.80 and b* 69.89 under D50.
        {"lab-ranges.jp2", 3, 1, lab,
         [](int c, int x, int) {
             // By the box's own ranges 138 is 138 * 100 / 255 = 54.1, 231 is 103 * 200 / 255 =
             // 80.8 and 217 is 69.8, close to sRGB's red. Such rounding of the stored values is
             // why this case has a wider tolerance.
             return x < 10 ? (c == 0 ? 138 : c == 1 ? 231 : 217) : (c == 0 ? 255 : 128);
         },
         [](int b, int x, int) { return x < 10 ? (b == 0 ? 255 : 0) : 255; }, 3},
        {"icc-rgb.jp2", 3, 1, linearProfile(true), [](int c, int x, int) { return (x * 12 + c * 50) % 256; },
         [](int b, int x, int) { return sRgbOf((x * 12 + b * 50) % 256); }, 1},
        {"icc-gray.jp2", 1, 1, linearProfile(false), [](int, int x, int) { return x * 12; },
         [](int, int x, int) { return sRgbOf(x * 12); }, 1},
        // Without colour information, a first component on the full grid and two more sampled alike more
        // coarsely are YCbCr.
        {"ycbcr.j2k", 3, 2, std::nullopt, [](int c, int x, int) { return c == 0   ? 90 + x * 4
                                                                         : c == 1 ? 150
                                                                                  : 110; },
         [](int b, int x, int) {
             // The differences are 22 for blue and -18 for red. Every result lies between 64 and
             // 205, so no clamping is involved.
             const double rgb[3] = {90 + x * 4 - 1.402 * 18, 90 + x * 4 - 0.344136 * 22 + 0.714136 * 18,
                                    90 + x * 4 + 1.772 * 22};
             return int(std::lround(rgb[b]));
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        // The first component stays on the full grid, and only the others take the case's step.
        // That mix is what marks the last case as YCbCr.
        std::vector<Component> components(std::size_t(c.components), Component{8, false, 1});
        for (std::size_t i = 1; i < components.size(); ++i)
            components[i].subsampling = c.subsampling;
        encodeWith(path, kWidth, kHeight, components, c.components == 1 ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB, c.value);
        // The colour box is swapped after encoding, so the samples are those that the case chose,
        // and only their meaning changes. The bare code stream has no boxes and is left alone.
        if (c.colour)
            Testing::writeBytes(path, withHeader(Testing::readBytes(path), c.colour, {}));
        Jpeg2000Reader reader;
        ASSERT_TRUE(reader.open(path)) << reader.failure();
        ASSERT_EQ(reader.describe().bands, c.components == 1 ? 1 : 3);
        const auto planes = readAll(reader);
        ASSERT_TRUE(planes);
        for (int b = 0; b < planes->bands; ++b)
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x)
                    ASSERT_NEAR(planes->at(b, x, y), c.expected(b, x, y), c.tolerance) << b << " " << x << " " << y;
    }
    // A space that is not converted is refused by its number, as a file that is sound; so is a profile of one.
    for (const auto& [colour, words] : {std::pair{enumerated(21), "numbers 21"},
                                        std::pair{std::vector<std::uint8_t>{2, 0, 0, 1, 2, 3}, "ICC profile"}}) {
        const std::string path = dir.file("unread.jp2");
        encodeWith(path, kWidth, kHeight, {{8, false, 1}, {8, false, 1}, {8, false, 1}}, OPJ_CLRSPC_SRGB,
                   [](int, int x, int) { return x; });
        Testing::writeBytes(path, withHeader(Testing::readBytes(path), colour, {}));
        Jpeg2000Reader reader;
        EXPECT_FALSE(reader.open(path));
        // This is what sets a sound file of an unsupported kind apart from a damaged one. The
        // codec turns it into a different exception type.
        EXPECT_TRUE(reader.unreadVariant());
        EXPECT_NE(reader.failure().find(words), std::string::npos) << reader.failure();
        Jpeg2000FormatCodec codec;
        const Ovin::FileSpecifier spec = specOf(path);
        // The codec still claims the file, so that the caller hears the reason from the frame
        // instead of being told that the format is unknown.
        ASSERT_EQ(codec.isDecodableFile(spec, nullptr), Ovin::ImageFormatCodec::kDecodable);
        std::unique_ptr<Ovin::ReadImageFileInterface> file(codec.openImage(&spec));
        try {
            std::unique_ptr<Ovin::ReadImageFileFrameInterface> frame(file->getFrame(0));
            ADD_FAILURE() << "a frame was made";
        } catch (Ovin::FormatCodecException* exception) {
            EXPECT_EQ(exception->getExceptionType(), Ovin::FormatCodecException::kUnsupportedDataModel);
            delete exception;
        }
    }
}

// The opacity is the component that the channel definitions name, or without them one past the colours; gray with
// opacity is given as RGB with opacity. Components past those are left out.
TEST(Jpeg2000Reader, TakesTheOpacityThatTheChannelDefinitionsName)
{
    Testing::TempDir dir;
    constexpr int kWidth = 16, kHeight = 5;
    struct Case {
        const char* name;
        int components;
        std::vector<std::array<std::uint16_t, 3>> channels;
        std::array<int, 4> from; ///< the component of each band delivered, -1 for none
    };
    // Each definition is component, type and association. Type 0 is a colour and its association
    // counts from 1 for red; type 1 is opacity; 65535 leaves the type open. So component 0 with
    // association 3 is blue, and the delivered order becomes 2, 1, 0. With five components and no
    // definitions, none counts as opacity.
    const Case cases[] = {
        {"gray and opacity", 2, {}, {0, 0, 0, 1}},
        {"opacity, then gray", 2, {{0, 1, 0}, {1, 0, 1}}, {1, 1, 1, 0}},
        {"RGB and opacity", 4, {}, {0, 1, 2, 3}},
        {"blue, green, red, opacity", 4, {{0, 0, 3}, {1, 0, 2}, {2, 0, 1}, {3, 1, 0}}, {2, 1, 0, 3}},
        {"five, none of them opacity", 5, {}, {0, 1, 2, -1}},
        {"five, the last the opacity", 5, {{0, 0, 1}, {1, 0, 2}, {2, 0, 3}, {3, 65535, 0}, {4, 1, 0}}, {0, 1, 2, 4}},
    };
    // Components differ by 47 at every point, so a band taken from the wrong one cannot match by
    // chance.
    const auto value = [](int c, int x, int y) { return (x * 9 + y * 31 + c * 47) % 256; };
    Jpeg2000FormatCodec codec;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("alpha.jp2");
        encodeWith(path, kWidth, kHeight, std::vector<Component>(std::size_t(c.components), Component{8, false, 1}),
                   c.components < 3 ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB, value);
        // Rewritten even when the case has no channels, since that removes any definitions the
        // encoder may have put there.
        Testing::writeBytes(path, withHeader(Testing::readBytes(path), std::nullopt, c.channels));
        Jpeg2000Reader reader;
        ASSERT_TRUE(reader.open(path)) << reader.failure();
        const int bands = c.from[3] < 0 ? 3 : 4;
        ASSERT_EQ(reader.describe().bands, bands);
        const auto planes = readAll(reader);
        ASSERT_TRUE(planes);
        // With -1 as the fourth entry only three bands are walked, so it is never used as a
        // component number.
        for (int b = 0; b < bands; ++b)
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x)
                    ASSERT_EQ(planes->at(b, x, y), value(c.from[std::size_t(b)], x, y)) << b << " " << x << " " << y;
        // The frame gives 32 bits of RGBA and says that the fourth byte is an alpha channel.
        const Ovin::FileSpecifier spec = specOf(path);
        std::unique_ptr<Ovin::ReadImageFileInterface> file(codec.openImage(&spec));
        std::unique_ptr<Ovin::ReadImageFileFrameInterface> frame(file->getFrame(0));
        EXPECT_EQ(frame->bitsUsedPerPixel(), bands == 4 ? 32 : 24);
        std::unique_ptr<Ovin::FormatCodecPropertySetIterator> properties(frame->newPropertySetIterator());
        bool alpha = false;
        // A property is valid between opening and closing, so its model is looked at before it is
        // closed. The cast gives null for properties of other kinds, which are passed over.
        for (properties->start(); !properties->endOfList(); properties->step()) {
            auto* t = dynamic_cast<const Ovin::FormatCodecTransparency*>(properties->openProperty());
            alpha = alpha || (t && t->getTransparencyModel() == Ovin::FormatCodecTransparency::kAlphaChannel);
            properties->closeProperty();
        }
        EXPECT_EQ(alpha, bands == 4);
    }
    // Premultiplied colours are divided by their opacity.
    const std::string path = dir.file("premultiplied.jp2");
    // Colours stay below the opacity in every column, as premultiplied ones should, so the
    // division never goes past 255.
    encodeWith(path, kWidth, kHeight, std::vector<Component>(4, Component{8, false, 1}), OPJ_CLRSPC_SRGB,
               [](int c, int x, int) { return c == 3 ? 128 + x : 32 + x; });
    Testing::writeBytes(
        path, withHeader(Testing::readBytes(path), std::nullopt, {{0, 0, 1}, {1, 0, 2}, {2, 0, 3}, {3, 2, 0}}));
    Jpeg2000Reader reader;
    ASSERT_TRUE(reader.open(path));
    const auto planes = readAll(reader);
    ASSERT_TRUE(planes);
    for (int x = 0; x < kWidth; ++x) {
        // At column 0 the stored 32 with opacity 128 becomes 32 * 255 / 128 = 63.75, so 64; at
        // column 15 it is 47 * 255 / 143, so 84. The opacity itself is delivered unchanged.
        EXPECT_EQ(planes->at(1, x, 2), int(std::lround((32 + x) * 255.0 / (128 + x)))) << x;
        EXPECT_EQ(planes->at(3, x, 2), 128 + x);
    }
}

// A JP2 file without a header box is read from its code stream; one whose header cannot be read is damaged, and
// says why.
TEST(Jpeg2000Reader, ReadsAFileWithoutAHeaderBoxAndNamesABrokenHeader)
{
    Testing::TempDir dir;
    const std::string whole = dir.file("whole.jp2");
    encodeWith(whole, 30, 20, std::vector<Component>(3, Component{8, false, 1}), OPJ_CLRSPC_SRGB,
               [](int c, int x, int y) { return (x * 7 + y * 5 + c * 60) % 256; });
    const auto bytes = Testing::readBytes(whole);
    const std::string bare = dir.file("bare.jp2");
    // The last argument leaves the header box out, so size, depth and colours can come only from
    // the code stream.
    Testing::writeBytes(bare, withHeader(bytes, std::nullopt, {}, false));
    Jpeg2000Reader reader;
    ASSERT_TRUE(reader.open(bare)) << reader.failure();
    const auto planes = readAll(reader);
    const auto theirs = bareDecode(whole);
    ASSERT_TRUE(planes && theirs);
    // The reference is decoded from the file that still has its header, which shows that leaving
    // the box out changes no sample.
    expectSame(*planes, *theirs);

    const std::uint8_t cod[] = {0xFF, 0x52};
    const auto at =
        std::size_t(std::search(bytes.begin(), bytes.end(), std::begin(cod), std::end(cod)) - bytes.begin());
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* words;
    };
    auto withoutCod = bytes;
    // Removes the marker and its segment, whose length field counts itself but not the two marker
    // bytes. What follows moves up, so the stream lacks the marker but is otherwise in order.
    withoutCod.erase(withoutCod.begin() + std::ptrdiff_t(at),
                     withoutCod.begin() + std::ptrdiff_t(at + 2 + (std::size_t(bytes[at + 2]) << 8 | bytes[at + 3])));
    auto longBox = bytes;
    // Byte 32 is the highest of the box's length, after 12 bytes of signature and 20 of file type.
    // The box then claims about two gigabytes.
    longBox[32] = 0x7F; // the header box, after the signature and file type boxes
    const std::uint8_t soc[] = {0xFF, 0x4F, 0xFF, 0x51};
    const auto start = std::search(bytes.begin(), bytes.end(), std::begin(soc), std::end(soc));
    // The genuine signature followed by 28 zero bytes, so the file is recognised but has no usable
    // box after it.
    std::vector<std::uint8_t> signature(bytes.begin(), bytes.begin() + 12);
    signature.resize(40, 0);
    // In the last case 30 bytes are kept of a size marker that runs to byte 51 with three
    // components. It is a bare code stream under a .jp2 name. The words are only the telling part
    // of each message.
    const Case cases[] = {
        {"no coding style marker", withoutCod, "COD"},
        {"a box longer than the file", longBox, "does not fit"},
        {"the signature and nothing", signature, "box"},
        {"a code stream that stops in its size marker", std::vector<std::uint8_t>(start, start + 30), "size marker"},
    };
    Jpeg2000FormatCodec codec;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("broken.jp2");
        Testing::writeBytes(path, c.bytes);
        Jpeg2000Reader broken;
        EXPECT_FALSE(broken.open(path));
        // Damage must not be reported as an unsupported kind. The codec nevertheless claims each
        // of these files, since its signature is there.
        EXPECT_FALSE(broken.unreadVariant());
        EXPECT_NE(broken.failure().find(c.words), std::string::npos) << broken.failure();
        EXPECT_EQ(codec.isDecodableFile(specOf(path), nullptr), Ovin::ImageFormatCodec::kDecodable);
    }
}
