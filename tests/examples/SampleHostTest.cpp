// Runs the sample host on generated GeoTIFFs and checks what it prints and writes, reading its output files with
// GDAL.

#include <gtest/gtest.h>

#include "support/GeoTiffBytes.h"
#include "support/PaletteJpeg2000.h"
#include "support/sid/Gen3Encoder.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <gdal.h>
#include <gdal_utils.h>
#include <ogr_srs_api.h>
#include <tiffio.h>
#include <zlib.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

std::string readAll(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

/// The origin x, pixel width, row rotation, origin y, column rotation and pixel height.
using Transform = std::array<double, 6>;

class SampleHost : public testing::Test {
protected:
    static void SetUpTestSuite() { GDALAllRegister(); }

    void SetUp() override
    {
        char pattern[] = "/tmp/sample-host-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    /// Runs the sample host with `arguments`, each quoted for the shell.
    Outcome run(const std::vector<std::string>& arguments)
    {
        std::string command = "'" SAMPLE_HOST_FILE "'";
        for (const std::string& argument : arguments)
            command += " '" + argument + "'";
        command += " >'" + (dir_ / "stdout").string() + "' 2>'" + (dir_ / "stderr").string() + "'";
        int status = std::system(command.c_str());
        Outcome result;
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = readAll(dir_ / "stdout");
        result.err = readAll(dir_ / "stderr");
        return result;
    }

    /// A GeoTIFF, in UTM zone 33 north unless `epsg` names another system, whose samples vary with column, row
    /// and band. `options` are the GTiff driver's creation options.
    fs::path makeGeoTiff(const std::string& name, int width, int height, int bands, const Transform& transform,
                         std::vector<const char*> options = {}, GDALDataType type = GDT_Byte, int epsg = 32633)
    {
        return makeGeoTiffIn("EPSG:" + std::to_string(epsg), name, width, height, bands, transform, std::move(options),
                             type);
    }

    /// A GeoTIFF as `makeGeoTiff` makes it, in the coordinate system that GDAL reads from `system` (a code, a
    /// PROJ string or well-known text).
    fs::path makeGeoTiffIn(const std::string& system, const std::string& name, int width, int height, int bands,
                           const Transform& transform, std::vector<const char*> options = {},
                           GDALDataType type = GDT_Byte)
    {
        fs::path path = dir_ / name;
        GDALDriverH driver = GDALGetDriverByName("GTiff");
        options.push_back(nullptr);
        GDALDatasetH dataset =
            GDALCreate(driver, path.c_str(), width, height, bands, type, const_cast<char**>(options.data()));
        EXPECT_NE(dataset, nullptr);
        Transform copy = transform;
        GDALSetGeoTransform(dataset, copy.data());
        OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
        EXPECT_EQ(OSRSetFromUserInput(srs, system.c_str()), OGRERR_NONE) << system;
        GDALSetSpatialRef(dataset, srs);
        OSRDestroySpatialReference(srs);
        std::vector<unsigned char> samples(size_t(width) * height);
        for (int band = 1; band <= bands; ++band) {
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    samples[size_t(y) * width + x] = static_cast<unsigned char>(x * 3 + y * 5 + band * 70);
            EXPECT_EQ(GDALRasterIO(GDALGetRasterBand(dataset, band), GF_Write, 0, 0, width, height, samples.data(),
                                   width, height, GDT_Byte, 0, 0),
                      CE_None);
        }
        GDALClose(dataset);
        return path;
    }

    /// A TIFF that GDAL writes with `options`, whose samples `sample(x, y, band)` gives, band after band and row
    /// after row.
    template <class Sample>
    fs::path makeTiff(const std::string& name, int width, int height, int bands, std::vector<const char*> options,
                      Sample sample)
    {
        fs::path path = dir_ / name;
        options.push_back(nullptr);
        GDALDatasetH dataset = GDALCreate(GDALGetDriverByName("GTiff"), path.c_str(), width, height, bands, GDT_Byte,
                                          const_cast<char**>(options.data()));
        EXPECT_NE(dataset, nullptr);
        if (dataset == nullptr)
            return path;
        std::vector<unsigned char> samples(size_t(width) * height);
        for (int band = 1; band <= bands; ++band) {
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    samples[size_t(y) * width + x] = sample(x, y, band);
            EXPECT_EQ(GDALRasterIO(GDALGetRasterBand(dataset, band), GF_Write, 0, 0, width, height, samples.data(),
                                   width, height, GDT_Byte, 0, 0),
                      CE_None);
        }
        GDALClose(dataset);
        return path;
    }

    fs::path dir_;
};

const Transform utm{500000.0, 30.0, 0.0, 4500000.0, 0.0, -30.0};

/// A picture as rows of samples, one per pixel: 8-bit gray, or 0 and 1 for white and black.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> samples;
    unsigned char at(int x, int y) const { return samples[size_t(y) * width + x]; }
};

/// The upright picture of `stored`, laid out as TIFF orientation `code` (1 to 8) says: where the stored first row
/// and first column lie on the upright picture.
Picture upright(const Picture& stored, int code)
{
    const bool transposed = code >= 5;
    Picture out{transposed ? stored.height : stored.width, transposed ? stored.width : stored.height, {}};
    out.samples.resize(stored.samples.size());
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            // (row, column) of the stored picture that shows at upright (x, y).
            int row = 0, column = 0;
            switch (code) {
            case 1: row = y, column = x; break;
            case 2: row = y, column = stored.width - 1 - x; break;
            case 3: row = stored.height - 1 - y, column = stored.width - 1 - x; break;
            case 4: row = stored.height - 1 - y, column = x; break;
            case 5: row = x, column = y; break;
            case 6: row = stored.height - 1 - x, column = y; break;
            case 7: row = stored.height - 1 - x, column = stored.width - 1 - y; break;
            default: row = x, column = stored.width - 1 - y; break;
            }
            out.samples[size_t(y) * out.width + x] = stored.at(column, row);
        }
    return out;
}

Picture crop(const Picture& picture, int x0, int y0, int width, int height)
{
    Picture out{width, height, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out.samples.push_back(picture.at(x0 + x, y0 + y));
    return out;
}

/// Writes `picture` with libtiff as 8-bit gray, or as 1-bit with black as 1 whose row padding bits are all set,
/// tagged with orientation `code`.
void writeTiff(const fs::path& file, const Picture& picture, int code, bool bitonal)
{
    TIFF* tiff = TIFFOpen(file.c_str(), "w");
    ASSERT_NE(tiff, nullptr);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, std::uint32_t(picture.width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, std::uint32_t(picture.height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, std::uint16_t(bitonal ? 1 : 8));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(1));
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, bitonal ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, std::uint16_t(code));
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, std::uint32_t(picture.height));
    std::vector<unsigned char> row(TIFFScanlineSize(tiff));
    for (int y = 0; y < picture.height; ++y) {
        if (bitonal) {
            std::fill(row.begin(), row.end(), 0xff);
            for (int x = 0; x < picture.width; ++x)
                if (picture.at(x, y) == 0)
                    row[x / 8] &= static_cast<unsigned char>(~(0x80 >> (x % 8)));
        } else {
            std::copy_n(picture.samples.begin() + ptrdiff_t(y) * picture.width, picture.width, row.begin());
        }
        ASSERT_EQ(TIFFWriteScanline(tiff, row.data(), std::uint32_t(y), 0), 1);
    }
    TIFFClose(tiff);
}

/// The bytes that the sample host writes for `picture` on standard output: a header, then rows of whole bytes,
/// 1-bit rows packed from the high bit with the bits past the last pixel clear.
std::string rawOf(const Picture& picture, bool bitonal)
{
    std::string out =
        std::to_string(picture.width) + " " + std::to_string(picture.height) + (bitonal ? " 1\n" : " 8\n");
    for (int y = 0; y < picture.height; ++y) {
        if (!bitonal) {
            out.append(reinterpret_cast<const char*>(picture.samples.data()) + size_t(y) * picture.width,
                       size_t(picture.width));
            continue;
        }
        std::string row(size_t(picture.width + 7) / 8, '\0');
        for (int x = 0; x < picture.width; ++x)
            if (picture.at(x, y) != 0)
                row[size_t(x) / 8] = static_cast<char>(row[size_t(x) / 8] | (0x80 >> (x % 8)));
        out += row;
    }
    return out;
}

/// Whether the run failed only because this build has no writer for the format.
bool writesNoSuchFiles(const Outcome& result)
{
    return result.status == 1 && result.err.find("this build writes no files") != std::string::npos;
}

std::map<std::string, std::string> keyValues(const std::string& text)
{
    std::map<std::string, std::string> values;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        size_t colon = line.find(": ");
        EXPECT_NE(colon, std::string::npos) << line;
        if (colon != std::string::npos)
            values[line.substr(0, colon)] = line.substr(colon + 2);
    }
    return values;
}

/// GDAL's view of a file: its size and where its corners lie.
struct GdalView {
    int width = 0;
    int height = 0;
    bool georeferenced = false;
    Transform transform{};
};

GdalView gdalView(const fs::path& file)
{
    GdalView view;
    GDALDatasetH dataset = GDALOpen(file.c_str(), GA_ReadOnly);
    if (dataset == nullptr)
        return view;
    view.width = GDALGetRasterXSize(dataset);
    view.height = GDALGetRasterYSize(dataset);
    view.georeferenced = GDALGetGeoTransform(dataset, view.transform.data()) == CE_None;
    GDALClose(dataset);
    return view;
}

void expectCorners(const GdalView& view, const Transform& expected)
{
    ASSERT_TRUE(view.georeferenced);
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(view.transform[i], expected[i], 1e-6) << "term " << i;
}

TEST_F(SampleHost, DescribesAGeoTiff)
{
    fs::path file = makeGeoTiff("rgb.tif", 40, 24, 3, utm);
    Outcome result = run({"info", file});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    auto values = keyValues(result.out);
    EXPECT_EQ(values["frames"], "1");
    EXPECT_EQ(values["width"], "40");
    EXPECT_EQ(values["height"], "24");
    EXPECT_EQ(values["orientation"], "0");
    EXPECT_EQ(values["model"], "rgb");
    // RGB rows carry a fourth, unused byte.
    EXPECT_EQ(values["bits"], "32");
    EXPECT_EQ(values["bits-used"], "24");
    // The insertion point is the lower left corner, and says so; the units are named.
    EXPECT_EQ(values["origin"], "500000 4499280 (the outer lower-left corner of the upright image)");
    EXPECT_EQ(values["units"], "4 (metres)");
    EXPECT_EQ(values["pixel-size"], "30 30");
    EXPECT_EQ(values["epsg"], "32633");
    EXPECT_EQ(values["rotation"], "0");

    fs::path gray = makeGeoTiff("gray.tif", 5, 7, 1, utm);
    values = keyValues(run({"info", gray, "--frame", "0"}).out);
    EXPECT_EQ(values["model"], "gray");
    EXPECT_EQ(values["bits"], "8");
    EXPECT_EQ(values["width"], "5");

    // Without a georeference there are no georeference lines.
    fs::path plain = dir_ / "plain.png";
    ASSERT_EQ(run({"convert", gray, plain}).status, 0);
    fs::remove(dir_ / "plain.pgw");
    values = keyValues(run({"info", plain}).out);
    EXPECT_EQ(values["width"], "5");
    EXPECT_EQ(values.count("origin"), 0u);
    EXPECT_EQ(values.count("epsg"), 0u);
}

TEST_F(SampleHost, ConvertsToEachFormatOnTheSameCorners)
{
    fs::path source = makeGeoTiff("source.tif", 40, 24, 3, utm);
    for (const char* extension : {"tif", "png", "jpg"}) {
        SCOPED_TRACE(extension);
        fs::path out = dir_ / (std::string("out.") + extension);
        Outcome result = run({"convert", source, out});
        if (writesNoSuchFiles(result)) {
            std::printf("this build writes no .%s files\n", extension);
            continue;
        }
        ASSERT_EQ(result.status, 0) << result.err;
        GdalView view = gdalView(out);
        EXPECT_EQ(view.width, 40);
        EXPECT_EQ(view.height, 24);
        expectCorners(view, utm);
    }
}

TEST_F(SampleHost, ATiffCopyIsWrittenWithTheWritersCompression)
{
    fs::path source = makeGeoTiff("lzw.tif", 300, 280, 3, utm, {"COMPRESS=LZW", "PREDICTOR=2"});
    fs::path out = dir_ / "out.tif";
    Outcome result = run({"convert", source, out});
    ASSERT_EQ(result.status, 0) << result.err;
    GDALDatasetH dataset = GDALOpen(out.c_str(), GA_ReadOnly);
    ASSERT_NE(dataset, nullptr);
    const char* compression = GDALGetMetadataItem(dataset, "COMPRESSION", "IMAGE_STRUCTURE");
    EXPECT_EQ(compression, nullptr) << compression;
    std::vector<unsigned char> samples(300 * 280);
    for (int band = 1; band <= 3; ++band) {
        ASSERT_EQ(GDALRasterIO(GDALGetRasterBand(dataset, band), GF_Read, 0, 0, 300, 280, samples.data(), 300, 280,
                               GDT_Byte, 0, 0),
                  CE_None);
        for (int y = 0; y < 280; y += 7)
            for (int x = 0; x < 300; x += 11)
                ASSERT_EQ(samples[size_t(y) * 300 + x], static_cast<unsigned char>(x * 3 + y * 5 + band * 70))
                    << x << "," << y << " band " << band;
    }
    GDALClose(dataset);
    expectCorners(gdalView(out), utm);
}

TEST_F(SampleHost, ARegionMovesTheCorners)
{
    fs::path source = makeGeoTiff("source.tif", 40, 24, 3, utm);
    fs::path out = dir_ / "region.png";
    Outcome result = run({"convert", source, out, "--region", "10,4,20,8"});
    ASSERT_EQ(result.status, 0) << result.err;
    GdalView view = gdalView(out);
    EXPECT_EQ(view.width, 20);
    EXPECT_EQ(view.height, 8);
    expectCorners(view, {500300.0, 30.0, 0.0, 4499880.0, 0.0, -30.0});

    // The region's samples are the source's.
    Outcome raw = run({"convert", out, "-"});
    ASSERT_EQ(raw.status, 0) << raw.err;
    std::string header = "20 8 32\n";
    ASSERT_EQ(raw.out.compare(0, header.size(), header), 0) << raw.out.substr(0, 20);
    ASSERT_EQ(raw.out.size(), header.size() + 20 * 8 * 4);
    const unsigned char* pixels = reinterpret_cast<const unsigned char*>(raw.out.data() + header.size());
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 20; ++x)
            for (int band = 1; band <= 3; ++band)
                ASSERT_EQ(pixels[(y * 20 + x) * 4 + band - 1],
                          static_cast<unsigned char>((x + 10) * 3 + (y + 4) * 5 + band * 70))
                    << x << "," << y << " band " << band;
}

TEST_F(SampleHost, ScalingHalvesThePixelCount)
{
    fs::path source = makeGeoTiff("source.tif", 40, 24, 1, utm);
    fs::path out = dir_ / "half.png";
    Outcome result = run({"convert", source, out, "--scale", "0.5"});
    ASSERT_EQ(result.status, 0) << result.err;
    GdalView view = gdalView(out);
    EXPECT_EQ(view.width, 20);
    EXPECT_EQ(view.height, 12);
    // Written pixel i is centred on source pixel 2i: the written grid starts half a source pixel out.
    expectCorners(view, {500000.0 - 15, 60.0, 0.0, 4500000.0 + 15, 0.0, -60.0});
}

TEST_F(SampleHost, ANamedKernelIsThatKernelOnTheWholeFrameAndOnARegion)
{
    fs::path source = makeGeoTiff("source.tif", 90, 70, 3, utm);
    for (const char* scale : {"0.6", "0.3", "1.4"}) {
        SCOPED_TRACE(scale);
        std::map<std::string, std::string> whole, region;
        for (const char* kernel : {"nearest", "triangle", "lanczos3"}) {
            Outcome a = run({"convert", source, "-", "--scale", scale, "--kernel", kernel});
            Outcome b = run({"convert", source, "-", "--region", "0,0,90,70", "--scale", scale, "--kernel", kernel});
            ASSERT_EQ(a.status, 0) << a.err;
            ASSERT_EQ(b.status, 0) << b.err;
            whole[kernel] = a.out;
            region[kernel] = b.out;
            EXPECT_EQ(a.out, b.out) << kernel;
        }
        EXPECT_NE(whole["lanczos3"], whole["nearest"]);
        EXPECT_NE(whole["lanczos3"], whole["triangle"]);
        // Without a kernel the host scales through the triangle.
        EXPECT_EQ(run({"convert", source, "-", "--scale", scale}).out, whole["triangle"]);
    }
}

TEST_F(SampleHost, TurningMovesThePixelsAndTheGroundSteps)
{
    fs::path source = makeGeoTiff("source.tif", 40, 24, 1, utm);
    // A quarter turn clockwise: the top row becomes the right column, and the lower left corner the upper left.
    Outcome raw = run({"convert", source, "-", "--rotate", "90"});
    ASSERT_EQ(raw.status, 0) << raw.err;
    std::string header = "24 40 8\n";
    ASSERT_EQ(raw.out.compare(0, header.size(), header), 0) << raw.out.substr(0, 20);
    ASSERT_EQ(raw.out.size(), header.size() + 24 * 40);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 24; ++x)
            ASSERT_EQ(static_cast<unsigned char>(raw.out[header.size() + y * 24 + x]),
                      static_cast<unsigned char>(y * 3 + (23 - x) * 5 + 70))
                << x << "," << y;
    fs::path quarter = dir_ / "quarter.png";
    ASSERT_EQ(run({"convert", source, quarter, "--rotate", "90"}).status, 0);
    GdalView view = gdalView(quarter);
    EXPECT_EQ(view.width, 24);
    EXPECT_EQ(view.height, 40);
    expectCorners(view, {500000.0, 0.0, 30.0, 4500000.0 - 24 * 30.0, 30.0, 0.0});

    // Any other angle turns the pixel steps with it, after the scaling.
    fs::path turned = dir_ / "turned.png";
    Outcome result = run({"convert", source, turned, "--scale", "0.5", "--rotate", "17"});
    ASSERT_EQ(result.status, 0) << result.err;
    view = gdalView(turned);
    ASSERT_TRUE(view.georeferenced);
    const double c = 60 * std::cos(17 * M_PI / 180), s = 60 * std::sin(17 * M_PI / 180);
    EXPECT_NEAR(view.transform[1], c, 1e-6);
    EXPECT_NEAR(view.transform[2], s, 1e-6);
    EXPECT_NEAR(view.transform[4], s, 1e-6);
    EXPECT_NEAR(view.transform[5], -c, 1e-6);
    // The picture's upper left corner lies on the canvas's top edge, 12 sin(17°) pixels from its left edge: within a
    // pixel, the canvas corner is that far back along the turned rows.
    EXPECT_NEAR(view.transform[0], 500000.0 - 12 * s * c / 60, 60);
    EXPECT_NEAR(view.transform[3], 4500000.0 - 12 * s * s / 60, 60);

    // Pixels twice as high as wide turn into slanted ones: a column steps 30 m turned east and 60 m turned north,
    // which the file's map says whole.
    fs::path tall = makeGeoTiff("tall.tif", 40, 24, 1, {500000.0, 30.0, 0.0, 4500000.0, 0.0, -60.0});
    const double cosine = std::cos(17 * M_PI / 180), sine = std::sin(17 * M_PI / 180);
    for (const char* name : {"slanted.tif", "slanted.png", "slanted.jp2"}) {
        SCOPED_TRACE(name);
        Outcome slanted = run({"convert", tall, dir_ / name, "--rotate", "17"});
        if (writesNoSuchFiles(slanted))
            continue;
        ASSERT_EQ(slanted.status, 0) << slanted.err;
        EXPECT_EQ(slanted.err.find("georeference"), std::string::npos) << slanted.err;
        view = gdalView(dir_ / name);
        ASSERT_TRUE(view.georeferenced);
        EXPECT_NEAR(view.transform[1], 30 * cosine, 1e-6);
        EXPECT_NEAR(view.transform[4], 60 * sine, 1e-6);
        EXPECT_NEAR(view.transform[2], 30 * sine, 1e-6);
        EXPECT_NEAR(view.transform[5], -60 * cosine, 1e-6);
    }
}

/// The samples of every band of `file`, pixel by pixel, as GDAL reads them.
std::vector<unsigned char> gdalPixels(const fs::path& file, int bands)
{
    std::vector<unsigned char> pixels;
    GDALDatasetH dataset = GDALOpen(file.c_str(), GA_ReadOnly);
    if (dataset == nullptr || GDALGetRasterCount(dataset) < bands) {
        if (dataset != nullptr)
            GDALClose(dataset);
        return pixels;
    }
    const int width = GDALGetRasterXSize(dataset), height = GDALGetRasterYSize(dataset);
    pixels.resize(size_t(width) * height * bands);
    if (GDALDatasetRasterIO(dataset, GF_Read, 0, 0, width, height, pixels.data(), width, height, GDT_Byte, bands,
                            nullptr, bands, bands * width, 1) != CE_None)
        pixels.clear();
    GDALClose(dataset);
    return pixels;
}

// A tiled file whose tiles the image holds as they are is turned by reading them in the turned order; each turn
// must still give the upright picture's pixels where GDAL finds them, across partial edge tiles.
TEST_F(SampleHost, QuarterTurnsOfATiledFileMoveEachPixel)
{
    constexpr int kWidth = 150, kHeight = 100;
    fs::path source = makeGeoTiff("tiled.tif", kWidth, kHeight, 3, utm,
                                  {"TILED=YES", "BLOCKXSIZE=64", "BLOCKYSIZE=64", "COMPRESS=LZW", "PREDICTOR=2"});
    const std::vector<unsigned char> upright = gdalPixels(source, 3);
    ASSERT_EQ(upright.size(), size_t(kWidth) * kHeight * 3);
    struct Turn {
        const char* degrees;
        int width, height;
        // The upright column and row of the turned pixel (x, y).
        int (*column)(int x, int y);
        int (*row)(int x, int y);
    };
    const Turn turns[] = {
        {"90", kHeight, kWidth, [](int, int y) { return y; }, [](int x, int) { return kHeight - 1 - x; }},
        {"180", kWidth, kHeight, [](int x, int) { return kWidth - 1 - x; }, [](int, int y) { return kHeight - 1 - y; }},
        {"270", kHeight, kWidth, [](int, int y) { return kWidth - 1 - y; }, [](int x, int) { return x; }},
    };
    for (const Turn& turn : turns) {
        SCOPED_TRACE(turn.degrees);
        fs::path out = dir_ / (std::string("turned-") + turn.degrees + ".tif");
        Outcome result = run({"convert", source, out, "--rotate", turn.degrees});
        ASSERT_EQ(result.status, 0) << result.err;
        GdalView view = gdalView(out);
        ASSERT_EQ(view.width, turn.width);
        ASSERT_EQ(view.height, turn.height);
        const std::vector<unsigned char> turned = gdalPixels(out, 3);
        ASSERT_EQ(turned.size(), upright.size());
        for (int y = 0; y < turn.height; ++y)
            for (int x = 0; x < turn.width; ++x)
                for (int band = 0; band < 3; ++band)
                    ASSERT_EQ(turned[(size_t(y) * turn.width + x) * 3 + band],
                              upright[(size_t(turn.row(x, y)) * kWidth + turn.column(x, y)) * 3 + band])
                        << x << "," << y << " band " << band;
    }
}

// Photograph-like LZW data, with and without differencing, in strips, tiles and planes, fills and clears the
// decoder's table many times; every road out of it must give the pixels GDAL reads from the source.
TEST_F(SampleHost, LzwDataReadsAsGdalReadsIt)
{
    constexpr int kWidth = 700, kHeight = 300, kBands = 3;
    const std::vector<std::vector<const char*>> layouts = {
        {"COMPRESS=LZW", "PREDICTOR=2"},
        {"COMPRESS=LZW", "BLOCKYSIZE=300"},
        {"COMPRESS=LZW", "PREDICTOR=2", "TILED=YES", "BLOCKXSIZE=128", "BLOCKYSIZE=128"},
        {"COMPRESS=LZW", "PREDICTOR=2", "INTERLEAVE=BAND", "BLOCKYSIZE=16"},
    };
    std::uint32_t noise = 12345;
    for (size_t layout = 0; layout < layouts.size(); ++layout) {
        SCOPED_TRACE(layout);
        const fs::path source =
            makeTiff("lzw-" + std::to_string(layout) + ".tif", kWidth, kHeight, kBands, layouts[layout],
                     [&](int x, int y, int band) {
                         noise = noise * 1103515245u + 12345u;
                         const unsigned smooth = unsigned(x / 4 + y / 2 + band * 50);
                         return static_cast<unsigned char>(x < 200 ? noise >> 24 : smooth + ((noise >> 28) & 3));
                     });
        const std::vector<unsigned char> expected = gdalPixels(source, kBands);
        ASSERT_EQ(expected.size(), size_t(kWidth) * kHeight * kBands);

        fs::path copy = dir_ / "copy.tif";
        fs::remove(copy);
        Outcome result = run({"convert", source, copy});
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_TRUE(gdalPixels(copy, kBands) == expected);

        fs::path window = dir_ / "window.tif";
        fs::remove(window);
        result = run({"convert", source, window, "--region", "150,40,400,200"});
        ASSERT_EQ(result.status, 0) << result.err;
        const std::vector<unsigned char> part = gdalPixels(window, kBands);
        ASSERT_EQ(part.size(), size_t(400) * 200 * kBands);
        for (int y = 0; y < 200; ++y)
            ASSERT_TRUE(std::equal(part.begin() + std::ptrdiff_t(y) * 400 * kBands,
                                   part.begin() + std::ptrdiff_t(y + 1) * 400 * kBands,
                                   expected.begin() + (std::ptrdiff_t(y + 40) * kWidth + 150) * kBands))
                << "row " << y;
    }
}

// The compressions that libtiff decodes beyond the classic ones read as GDAL reads them, the lossy WebP too.
TEST_F(SampleHost, ZstdLzmaWebpAndLercTiffsReadAsGdalReadsThem)
{
    constexpr int kWidth = 90, kHeight = 70, kBands = 3;
    const char* const driverOptions =
        GDALGetMetadataItem(GDALGetDriverByName("GTiff"), GDAL_DMD_CREATIONOPTIONLIST, "");
    int compared = 0;
    for (const char* compression : {"ZSTD", "LZMA", "WEBP", "LERC"}) {
        SCOPED_TRACE(compression);
        if (driverOptions == nullptr || !std::strstr(driverOptions, compression))
            continue;
        const std::string option = std::string("COMPRESS=") + compression;
        const fs::path source =
            makeTiff(std::string(compression) + ".tif", kWidth, kHeight, kBands, {option.c_str(), "TILED=YES"},
                     [](int x, int y, int band) { return static_cast<unsigned char>(x * 2 + y * 3 + band * 40); });
        const fs::path copy = dir_ / "copy.tif";
        fs::remove(copy);
        const Outcome result = run({"convert", source, copy});
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_TRUE(gdalPixels(copy, kBands) == gdalPixels(source, kBands));
        ++compared;
    }
    EXPECT_GE(compared, 1) << "GDAL writes none of these compressions";
}

// Above a million pixels a window of a compressed strip file is read from the file through the pool's image: the
// pixels are GDAL's, at the edges and in the last, partial strip too.
TEST_F(SampleHost, WindowsOfALargeDeflateStripFileAreGdals)
{
    constexpr int kWidth = 1300, kHeight = 900, kBands = 3;
    for (const char* rows : {"BLOCKYSIZE=1", "BLOCKYSIZE=7"}) {
        SCOPED_TRACE(rows);
        // Samples of no period, so that a window read from a wrong place shows.
        std::uint32_t noise = 777;
        const fs::path source = makeTiff(std::string("deflate-") + rows + ".tif", kWidth, kHeight, kBands,
                                         {"COMPRESS=DEFLATE", rows}, [&](int, int, int) {
                                             noise = noise * 1103515245u + 12345u;
                                             return static_cast<unsigned char>(noise >> 24);
                                         });
        const std::vector<unsigned char> expected = gdalPixels(source, kBands);
        ASSERT_EQ(expected.size(), size_t(kWidth) * kHeight * kBands);
        for (const std::array<int, 4>& w :
             {std::array<int, 4>{611, 333, 300, 200}, std::array<int, 4>{0, 0, 1300, 1},
              std::array<int, 4>{1003, 894, 297, 6}, std::array<int, 4>{1299, 0, 1, 900}}) {
            const fs::path window = dir_ / "window.tif";
            fs::remove(window);
            const std::string region = std::to_string(w[0]) + "," + std::to_string(w[1]) + "," + std::to_string(w[2]) +
                                       "," + std::to_string(w[3]);
            Outcome result = run({"convert", source, window, "--region", region});
            ASSERT_EQ(result.status, 0) << result.err;
            const std::vector<unsigned char> part = gdalPixels(window, kBands);
            ASSERT_EQ(part.size(), size_t(w[2]) * w[3] * kBands) << region;
            for (int y = 0; y < w[3]; ++y)
                ASSERT_TRUE(std::equal(part.begin() + std::ptrdiff_t(y) * w[2] * kBands,
                                       part.begin() + std::ptrdiff_t(y + 1) * w[2] * kBands,
                                       expected.begin() + (std::ptrdiff_t(y + w[1]) * kWidth + w[0]) * kBands))
                    << region << " row " << y;
        }
    }
}

TEST_F(SampleHost, ABitonalImageThatTurnsGrayKeepsItsLook)
{
    // A checkerboard of 4-pixel squares, one bit a pixel.
    fs::path source = dir_ / "bitonal.tif";
    {
        char nbits[] = "NBITS=1";
        char* options[] = {nbits, nullptr};
        GDALDatasetH dataset = GDALCreate(GDALGetDriverByName("GTiff"), source.c_str(), 32, 16, 1, GDT_Byte, options);
        ASSERT_NE(dataset, nullptr);
        std::vector<unsigned char> bits(32 * 16);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 32; ++x)
                bits[y * 32 + x] = (x / 4 + y / 4) % 2;
        ASSERT_EQ(
            GDALRasterIO(GDALGetRasterBand(dataset, 1), GF_Write, 0, 0, 32, 16, bits.data(), 32, 16, GDT_Byte, 0, 0),
            CE_None);
        GDALClose(dataset);
    }
    ASSERT_EQ(keyValues(run({"info", source}).out)["model"], "bitonal");

    // Written as it is, the picture is one bit deep; GDAL tells its white squares by 1.
    fs::path picture = dir_ / "bitonal.png";
    ASSERT_EQ(run({"convert", source, picture}).status, 0);
    std::vector<unsigned char> white(32 * 16);
    GDALDatasetH dataset = GDALOpen(picture.c_str(), GA_ReadOnly);
    ASSERT_NE(dataset, nullptr);
    ASSERT_EQ(GDALRasterIO(GDALGetRasterBand(dataset, 1), GF_Read, 0, 0, 32, 16, white.data(), 32, 16, GDT_Byte, 0, 0),
              CE_None);
    GDALClose(dataset);

    // Halved through the default kernel, it becomes gray, and the same squares stay light.
    Outcome gray = run({"convert", source, "-", "--region", "0,0,32,16", "--scale", "0.5"});
    ASSERT_EQ(gray.status, 0) << gray.err;
    std::string header = "16 8 8\n";
    ASSERT_EQ(gray.out.compare(0, header.size(), header), 0) << gray.out.substr(0, 10);
    ASSERT_EQ(gray.out.size(), header.size() + 16 * 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            int sample = static_cast<unsigned char>(gray.out[header.size() + y * 16 + x]);
            if (white[y * 2 * 32 + x * 2] != 0)
                EXPECT_GT(sample, 127) << x << "," << y;
            else
                EXPECT_LT(sample, 128) << x << "," << y;
        }
}

TEST_F(SampleHost, OrientedFilesComeOutUpright)
{
    for (bool bitonal : {false, true}) {
        // 13 columns leave bits past the last pixel of a 1-bit row, which the file holds set.
        Picture stored{13, 5, {}};
        for (int y = 0; y < stored.height; ++y)
            for (int x = 0; x < stored.width; ++x)
                stored.samples.push_back(
                    static_cast<unsigned char>(bitonal ? (x * x + 3 * y) % 3 == 0 : 10 * y + x + 1));
        for (int code = 1; code <= 8; ++code) {
            SCOPED_TRACE(std::string(bitonal ? "bitonal" : "gray") + ", orientation " + std::to_string(code));
            const Picture picture = upright(stored, code);
            fs::path file = dir_ / "oriented.tif";
            fs::path plain = dir_ / "upright.tif";
            writeTiff(file, stored, code, bitonal);
            writeTiff(plain, picture, 1, bitonal);
            Outcome whole = run({"convert", file, "-"});
            ASSERT_EQ(whole.status, 0) << whole.err;
            EXPECT_EQ(whole.out, rawOf(picture, bitonal));
            // The region is a region of the upright picture.
            const int w = picture.width / 2, h = picture.height / 2;
            Outcome region =
                run({"convert", file, "-", "--region", "1,2," + std::to_string(w) + "," + std::to_string(h)});
            ASSERT_EQ(region.status, 0) << region.err;
            EXPECT_EQ(region.out, rawOf(crop(picture, 1, 2, w, h), bitonal));
            // Scaled and turned, the picture is the upright one's, scaled and turned.
            for (const std::vector<std::string>& options : {std::vector<std::string>{"--scale", "0.6"},
                                                            {"--rotate", "90"},
                                                            {"--scale", "2", "--rotate", "17"},
                                                            {"--region", "0,1,4,3", "--scale", "3"}}) {
                SCOPED_TRACE(testing::PrintToString(options));
                // The image of an oriented frame is resampled as a region is, so the reference is taken as the
                // whole region; a file stored upright would stream instead, another road.
                const std::string all = "0,0," + std::to_string(picture.width) + "," + std::to_string(picture.height);
                std::vector<std::string> oriented{"convert", file, "-"},
                    reference{"convert", plain, "-", "--region", all};
                if (code == 1)
                    oriented.insert(oriented.end(), {"--region", all});
                oriented.insert(oriented.end(), options.begin(), options.end());
                reference.insert(reference.end(), options.begin(), options.end());
                Outcome expected = run(reference);
                ASSERT_EQ(expected.status, 0) << expected.err;
                Outcome result = run(oriented);
                ASSERT_EQ(result.status, 0) << result.err;
                EXPECT_EQ(result.out, expected.out);
            }
        }
    }
}

TEST_F(SampleHost, AReducedReadComesFromTheSmallestFrameThatHoldsIt)
{
    fs::path source = makeGeoTiff("overviews.tif", 400, 240, 1, utm);
    {
        // Overviews of a half and a quarter, each filled with a sample of its own.
        GDALDatasetH dataset = GDALOpen(source.c_str(), GA_Update);
        ASSERT_NE(dataset, nullptr);
        int factors[] = {2, 4};
        ASSERT_EQ(GDALBuildOverviews(dataset, "NEAREST", 2, factors, 0, nullptr, nullptr, nullptr), CE_None);
        GDALRasterBandH band = GDALGetRasterBand(dataset, 1);
        ASSERT_EQ(GDALGetOverviewCount(band), 2);
        for (int level = 0; level < 2; ++level) {
            GDALRasterBandH overview = GDALGetOverview(band, level);
            const int w = GDALGetRasterBandXSize(overview), h = GDALGetRasterBandYSize(overview);
            std::vector<unsigned char> samples(size_t(w) * h, static_cast<unsigned char>(200 + level));
            ASSERT_EQ(GDALRasterIO(overview, GF_Write, 0, 0, w, h, samples.data(), w, h, GDT_Byte, 0, 0), CE_None);
        }
        GDALClose(dataset);
    }
    struct Case {
        std::vector<std::string> options;
        int width, height;
        unsigned char sample; // of the frame read
        Transform corners;
    };
    const Case cases[] = {
        {{"--scale", "0.25"}, 100, 60, 201, {500000.0, 120.0, 0.0, 4500000.0, 0.0, -120.0}},
        // Resampled from the half frame, 200 x 120 to 120 x 72: written pixel i is centred on its pixel 5i / 3, so
        // the grid starts a third of its pixel (20 m) out.
        {{"--scale", "0.3"}, 120, 72, 200, {500000.0 - 20, 100.0, 0.0, 4500000.0 + 20, 0.0, -100.0}},
        {{"--region", "40,20,200,120", "--scale", "0.25"}, 50, 30, 201, {501200.0, 120.0, 0.0, 4499400.0, 0.0, -120.0}},
        // A region off the reduced frame's grid reads the reduced pixels that cover it, and lies where they do.
        {{"--region", "42,22,200,120", "--scale", "0.25"},
         50,
         30,
         201,
         // Its 51 x 31 quarter pixels of 120 m, resampled to 50 x 30, are centred on the first of them.
         {501200.0 + 120 * (0.5 - 0.5 * 51 / 50.0), 30.0 * 204 / 50, 0.0, 4499400.0 - 120 * (0.5 - 0.5 * 31 / 30.0),
          0.0, -30.0 * 124 / 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.options));
        std::vector<std::string> raw{"convert", source, "-"}, file{"convert", source, dir_ / "reduced.png"};
        raw.insert(raw.end(), c.options.begin(), c.options.end());
        file.insert(file.end(), c.options.begin(), c.options.end());
        Outcome result = run(raw);
        ASSERT_EQ(result.status, 0) << result.err;
        std::string header = std::to_string(c.width) + " " + std::to_string(c.height) + " 8\n";
        EXPECT_EQ(result.out, header + std::string(size_t(c.width) * c.height, static_cast<char>(c.sample)));
        ASSERT_EQ(run(file).status, 0);
        GdalView view = gdalView(dir_ / "reduced.png");
        EXPECT_EQ(view.width, c.width);
        expectCorners(view, c.corners);
    }
}

TEST_F(SampleHost, AReducedReadLooksAtEveryOneOfThousandsOfFrames)
{
    // A 64 x 64 image and 4,999 reduced-resolution frames after it: 40 x 40 ones, and a 32 x 32 one last, which
    // is the smallest that holds a read at half the size.
    fs::path source = dir_ / "frames.tif";
    TIFF* tiff = TIFFOpen(source.c_str(), "w");
    ASSERT_NE(tiff, nullptr);
    constexpr int kFrames = 5000;
    for (int frame = 0; frame < kFrames; ++frame) {
        const int side = frame == 0 ? 64 : frame == kFrames - 1 ? 32 : 40;
        const unsigned char sample = frame == 0 ? 10 : frame == kFrames - 1 ? 30 : 20;
        TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, frame == 0 ? 0 : FILETYPE_REDUCEDIMAGE);
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, side);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, side);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, side);
        std::vector<unsigned char> samples(size_t(side) * side, sample);
        ASSERT_EQ(TIFFWriteEncodedStrip(tiff, 0, samples.data(), tmsize_t(samples.size())), tmsize_t(samples.size()));
        ASSERT_EQ(TIFFWriteDirectory(tiff), 1);
    }
    TIFFClose(tiff);
    Outcome result = run({"convert", source, "-", "--scale", "0.5"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "32 32 8\n" + std::string(32 * 32, static_cast<char>(30)));
    // A read at a third takes the same frame, resampled.
    result = run({"convert", source, "-", "--scale", "0.3", "--kernel", "nearest"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "19 19 8\n" + std::string(19 * 19, static_cast<char>(30)));
}

TEST_F(SampleHost, AWrittenRegionCarriesTheMovedGeoreference)
{
    fs::path source = makeGeoTiff("source.tif", 457, 301, 3, utm);
    const Transform moved{500000.0 + 10 * 30, 30.0, 0.0, 4500000.0 - 20 * 30, 0.0, -30.0};
    for (const char* extension : {"tif", "jp2", "png"}) {
        SCOPED_TRACE(extension);
        fs::path out = dir_ / (std::string("region.") + extension);
        Outcome result = run({"convert", source, out, "--region", "10,20,300,200"});
        if (writesNoSuchFiles(result))
            continue;
        ASSERT_EQ(result.status, 0) << result.err;
        GdalView view = gdalView(out);
        EXPECT_EQ(view.width, 300);
        EXPECT_EQ(view.height, 200);
        expectCorners(view, moved);
        // Our own reader finds the same lower left corner.
        auto values = keyValues(run({"info", out}).out);
        EXPECT_EQ(values["origin"].substr(0, values["origin"].find(" (")), "500300 4493400");
    }
    // Formats that hold a georeference inside hold it there, with no world file beside them.
    EXPECT_FALSE(fs::exists(dir_ / "region.tfw"));
    EXPECT_FALSE(fs::exists(dir_ / "region.j2w"));
    EXPECT_TRUE(fs::exists(dir_ / "region.pgw"));

    // Scaled, from a source whose georeference names pixel centres, the pixels lie on the source's corners.
    fs::path point = dir_ / "point.tif";
    {
        GDALDatasetH dataset = GDALCreate(GDALGetDriverByName("GTiff"), point.c_str(), 40, 24, 1, GDT_Byte, nullptr);
        ASSERT_NE(dataset, nullptr);
        GDALSetMetadataItem(dataset, "AREA_OR_POINT", "Point", nullptr);
        Transform copy = utm;
        GDALSetGeoTransform(dataset, copy.data());
        OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
        OSRImportFromEPSG(srs, 32633);
        GDALSetSpatialRef(dataset, srs);
        OSRDestroySpatialReference(srs);
        GDALClose(dataset);
    }
    const Transform corners = gdalView(point).transform;
    for (const char* extension : {"tif", "jp2", "png"}) {
        SCOPED_TRACE(std::string("scaled ") + extension);
        for (const fs::path& from : {source, point}) {
            fs::path out = dir_ / (std::string("scaled.") + extension);
            Outcome result = run({"convert", from, out, "--region", "10,4,20,12", "--scale", "0.5"});
            if (writesNoSuchFiles(result))
                continue;
            ASSERT_EQ(result.status, 0) << result.err;
            const Transform& t = from == point ? corners : utm;
            // Centred on the area's even pixels, the written grid starts half a source pixel out.
            expectCorners(gdalView(out), {t[0] + 10 * 30 - 15, 60.0, 0.0, t[3] - 4 * 30 + 15, 0.0, -60.0});
            fs::remove(out);
        }
    }
}

TEST_F(SampleHost, EveryVerbServesElevations)
{
    fs::path source = makeGeoTiff("float.tif", 40, 24, 1, utm, {}, GDT_Float32);
    {
        GDALDatasetH dataset = GDALOpen(source.c_str(), GA_Update);
        ASSERT_NE(dataset, nullptr);
        std::vector<float> heights(40 * 24);
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 40; ++x)
                heights[size_t(y) * 40 + x] = 100.5f + x + 3.0f * y;
        ASSERT_EQ(GDALRasterIO(GDALGetRasterBand(dataset, 1), GF_Write, 0, 0, 40, 24, heights.data(), 40, 24,
                               GDT_Float32, 0, 0),
                  CE_None);
        GDALClose(dataset);
    }
    ASSERT_EQ(keyValues(run({"info", source}).out)["model"], "data");
    // A quarter turn moves the elevations as they are.
    Outcome turned = run({"convert", source, "-", "--rotate", "90"});
    ASSERT_EQ(turned.status, 0) << turned.err;
    std::string header = "24 40 32\n";
    ASSERT_EQ(turned.out.compare(0, header.size(), header), 0) << turned.out.substr(0, 20);
    ASSERT_EQ(turned.out.size(), header.size() + 24 * 40 * 4);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 24; ++x) {
            float height = 0;
            std::memcpy(&height, turned.out.data() + header.size() + (size_t(y) * 24 + x) * 4, 4);
            ASSERT_EQ(height, 100.5f + y + 3.0f * (23 - x)) << x << "," << y;
        }
    // Any turn, any scale, and a DEM written from elevations and from a DEM, with the region's georeference.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"convert", source, "-", "--rotate", "17"},
          {"convert", source, "-", "--scale", "0.5"},
          {"convert", source, dir_ / "turned.tif", "--rotate", "30"},
          {"convert", source, dir_ / "whole.dem"},
          {"convert", dir_ / "whole.dem", dir_ / "region.dem", "--region", "4,2,20,10"},
          {"convert", dir_ / "whole.dem", dir_ / "turned.dem", "--rotate", "90"}}) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        Outcome result = run(arguments);
        EXPECT_EQ(result.status, 0) << result.err;
    }
    for (const char* name : {"whole.dem", "region.dem", "turned.dem"}) {
        SCOPED_TRACE(name);
        GDALDatasetH dataset = GDALOpen((dir_ / name).c_str(), GA_ReadOnly);
        ASSERT_NE(dataset, nullptr);
        OGRSpatialReferenceH srs = GDALGetSpatialRef(dataset);
        ASSERT_NE(srs, nullptr);
        int north = 0;
        EXPECT_EQ(OSRGetUTMZone(srs, &north), 33);
        // A quarter turn is written back north-up: a DEM's profiles run north.
        EXPECT_EQ(GDALGetRasterXSize(dataset), std::string(name) == "region.dem" ? 20 : 40);
        GDALClose(dataset);
    }
}

/// GDAL's data type, EPSG code (0 without one), geotransform and first band's samples of a file.
struct GdalContent {
    GDALDataType type = GDT_Unknown;
    int epsg = 0;
    GdalView view;
    std::vector<float> samples;
};

GdalContent gdalContent(const fs::path& file)
{
    GdalContent content;
    content.view = gdalView(file);
    GDALDatasetH dataset = GDALOpen(file.c_str(), GA_ReadOnly);
    if (dataset == nullptr)
        return content;
    GDALRasterBandH band = GDALGetRasterBand(dataset, 1);
    content.type = GDALGetRasterDataType(band);
    if (OGRSpatialReferenceH srs = GDALGetSpatialRef(dataset)) {
        OGRSpatialReferenceH copy = OSRClone(srs);
        OSRAutoIdentifyEPSG(copy);
        const char* code = OSRGetAuthorityCode(copy, nullptr);
        content.epsg = code != nullptr ? std::atoi(code) : 0;
        OSRDestroySpatialReference(copy);
    }
    content.samples.resize(size_t(content.view.width) * content.view.height);
    if (GDALRasterIO(band, GF_Read, 0, 0, content.view.width, content.view.height, content.samples.data(),
                     content.view.width, content.view.height, GDT_Float32, 0, 0) != CE_None)
        content.samples.clear();
    GDALClose(dataset);
    return content;
}

TEST_F(SampleHost, AGridOfItsOwnSystemWithNoDataBecomesADemWhereGdalPutsIt)
{
    // Metres in a system of its own (no EPSG code), its samples on whole multiples of the spacing, with holes.
    const int width = 13, height = 12;
    const fs::path source = dir_ / "own.tif";
    std::vector<float> heights(size_t(width) * height);
    for (size_t i = 0; i < heights.size(); ++i)
        heights[i] = i % 7 == 3 ? -9999.0f : float(200 + i);
    {
        const char* options[] = {nullptr};
        GDALDatasetH dataset = GDALCreate(GDALGetDriverByName("GTiff"), source.c_str(), width, height, 1, GDT_Float32,
                                          const_cast<char**>(options));
        ASSERT_NE(dataset, nullptr);
        Transform grid = {6301750.0 - 250.0, 500.0, 0.0, 3314000.0 + 250.0, 0.0, -500.0};
        GDALSetGeoTransform(dataset, grid.data());
        OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
        ASSERT_EQ(OSRImportFromProj4(srs, "+proj=aea +lat_0=23 +lon_0=-96 +lat_1=29.5 +lat_2=45.5 +x_0=0 +y_0=0 "
                                          "+ellps=GRS80 +units=m +no_defs"),
                  OGRERR_NONE);
        GDALSetSpatialRef(dataset, srs);
        OSRDestroySpatialReference(srs);
        GDALSetRasterNoDataValue(GDALGetRasterBand(dataset, 1), -9999.0);
        ASSERT_EQ(GDALRasterIO(GDALGetRasterBand(dataset, 1), GF_Write, 0, 0, width, height, heights.data(), width,
                               height, GDT_Float32, 0, 0),
                  CE_None);
        GDALClose(dataset);
    }
    const fs::path out = dir_ / "own.dem";
    Outcome result = run({"convert", source, out});
    ASSERT_EQ(result.status, 0) << result.err;
    CPLPushErrorHandler(CPLQuietErrorHandler); // the peer says on its error channel that it knows no such zone
    GdalContent dem = gdalContent(out);
    double noData = 0;
    int hasNoData = 0;
    if (GDALDatasetH dataset = GDALOpen(out.c_str(), GA_ReadOnly)) {
        noData = GDALGetRasterNoDataValue(GDALGetRasterBand(dataset, 1), &hasNoData);
        GDALClose(dataset);
    }
    CPLPopErrorHandler();
    ASSERT_EQ(dem.view.width, width);
    ASSERT_EQ(dem.view.height, height);
    expectCorners(dem.view, {6301500.0, 500.0, 0.0, 3314250.0, 0.0, -500.0});
    ASSERT_EQ(dem.samples.size(), heights.size());
    ASSERT_TRUE(hasNoData);
    for (size_t i = 0; i < heights.size(); ++i)
        EXPECT_EQ(dem.samples[i], heights[i] == -9999.0f ? float(noData) : heights[i]) << i;
}

TEST_F(SampleHost, ADemComesOutAsGdalSeesIt)
{
    // GDAL writes the DEM, from whole-metre elevations in UTM zone 33.
    const int width = 40, height = 30;
    fs::path grid = makeGeoTiff("grid.tif", width, height, 1, utm, {}, GDT_Int16);
    std::vector<float> samples(size_t(width) * height);
    {
        GDALDatasetH dataset = GDALOpen(grid.c_str(), GA_Update);
        ASSERT_NE(dataset, nullptr);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                samples[size_t(y) * width + x] = float(100 + 3 * x + 7 * y + (x * y) % 5);
        ASSERT_EQ(GDALRasterIO(GDALGetRasterBand(dataset, 1), GF_Write, 0, 0, width, height, samples.data(), width,
                               height, GDT_Float32, 0, 0),
                  CE_None);
        GDALDatasetH dem = GDALCreateCopy(GDALGetDriverByName("USGSDEM"), (dir_ / "gdal.dem").c_str(), dataset, false,
                                          nullptr, nullptr, nullptr);
        ASSERT_NE(dem, nullptr);
        GDALClose(dem);
        GDALClose(dataset);
    }
    fs::path dem = dir_ / "gdal.dem";
    auto values = keyValues(run({"info", dem}).out);
    ASSERT_EQ(values["width"], std::to_string(width));
    ASSERT_EQ(values["height"], std::to_string(height));
    ASSERT_EQ(values["model"], "data");
    // GDAL's grid of the DEM has a row of no data below the elevations, which it reads as written.
    GdalContent content = gdalContent(dem);
    ASSERT_GE(content.view.height, height);
    content.samples.resize(samples.size());
    ASSERT_EQ(content.samples, samples);

    auto raw = [&](int x0, int y0, int w, int h) {
        std::string out = std::to_string(w) + " " + std::to_string(h) + " 32\n";
        for (int y = y0; y < y0 + h; ++y)
            out.append(reinterpret_cast<const char*>(samples.data() + size_t(y) * width + x0), size_t(w) * 4);
        return out;
    };
    Outcome whole = run({"convert", dem, "-"});
    ASSERT_EQ(whole.status, 0) << whole.err;
    EXPECT_EQ(whole.out, raw(0, 0, width, height));
    Outcome region = run({"convert", dem, "-", "--region", "3,4,20,10"});
    ASSERT_EQ(region.status, 0) << region.err;
    EXPECT_EQ(region.out, raw(3, 4, 20, 10));
    // Scaled and turned, the DEM gives what the same elevations give from an upright float GeoTIFF.
    fs::path upright = makeGeoTiff("upright.tif", width, height, 1, utm, {}, GDT_Float32);
    {
        GDALDatasetH dataset = GDALOpen(upright.c_str(), GA_Update);
        ASSERT_NE(dataset, nullptr);
        ASSERT_EQ(GDALRasterIO(GDALGetRasterBand(dataset, 1), GF_Write, 0, 0, width, height, samples.data(), width,
                               height, GDT_Float32, 0, 0),
                  CE_None);
        // The DEM's voids are the largest float: with the same no-data value, both are turned around one fill.
        ASSERT_EQ(GDALSetRasterNoDataValue(GDALGetRasterBand(dataset, 1), std::numeric_limits<float>::max()), CE_None);
        GDALClose(dataset);
    }
    for (const std::vector<std::string>& options : {std::vector<std::string>{"--scale", "0.6"},
                                                    {"--rotate", "90"},
                                                    {"--region", "2,3,30,20", "--scale", "1.5", "--rotate", "-20"}}) {
        SCOPED_TRACE(testing::PrintToString(options));
        std::vector<std::string> fromDem{"convert", dem, "-"}, fromTiff{"convert", upright, "-"};
        if (options.front() != "--region")
            fromTiff.insert(fromTiff.end(), {"--region", "0,0,40,30"});
        fromDem.insert(fromDem.end(), options.begin(), options.end());
        fromTiff.insert(fromTiff.end(), options.begin(), options.end());
        Outcome expected = run(fromTiff);
        ASSERT_EQ(expected.status, 0) << expected.err;
        Outcome result = run(fromDem);
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, expected.out);
    }
}

TEST_F(SampleHost, AWrittenFileKeepsTheSourcesDataTypeAndCoordinateSystem)
{
    fs::path floats = makeGeoTiff("float.tif", 40, 24, 1, utm, {}, GDT_Float32);
    fs::path bytes = makeGeoTiff("bytes.tif", 40, 24, 3, utm);
    const Transform region{500000.0 + 4 * 30, 30.0, 0.0, 4500000.0 - 2 * 30, 0.0, -30.0};
    struct Case {
        fs::path from;
        std::string to;
        std::vector<std::string> options;
        GDALDataType type;
        Transform corners;
    };
    const Case cases[] = {
        {floats, "whole-float.tif", {}, GDT_Float32, utm},
        {floats, "float-region.tif", {"--region", "4,2,20,10"}, GDT_Float32, region},
        {bytes, "region.jp2", {"--region", "4,2,20,10"}, GDT_Byte, region},
        {bytes, "scaled.jp2", {"--scale", "0.5"}, GDT_Byte, {500000.0 - 15, 60.0, 0.0, 4500000.0 + 15, 0.0, -60.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        std::vector<std::string> arguments{"convert", c.from, dir_ / c.to};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        Outcome result = run(arguments);
        if (writesNoSuchFiles(result))
            continue;
        ASSERT_EQ(result.status, 0) << result.err;
        GdalContent content = gdalContent(dir_ / c.to);
        EXPECT_EQ(content.type, c.type);
        EXPECT_EQ(content.epsg, 32633);
        expectCorners(content.view, c.corners);
    }

    // Through a DEM and back, the elevations stay where GDAL puts the float GeoTIFF they came from.
    ASSERT_EQ(run({"convert", floats, dir_ / "through.dem"}).status, 0);
    ASSERT_EQ(run({"convert", dir_ / "through.dem", dir_ / "through.tif"}).status, 0);
    GdalContent back = gdalContent(dir_ / "through.tif"), source = gdalContent(floats);
    EXPECT_EQ(back.type, GDT_Float32);
    expectCorners(back.view, utm);
    EXPECT_EQ(back.samples, source.samples);

    // A DEM written as TIFF holds GDAL's elevations for the DEM, at GDAL's place for it, in its coordinate system.
    // GDAL rounds the rows of a DEM's grid to whole multiples of its y resolution, so the elevations here sit on
    // such multiples, as the posts of a survey's DEM do.
    const Transform posts{500000.0, 30.0, 0.0, 4500000.0 + 15, 0.0, -30.0};
    ASSERT_EQ(
        run({"convert", makeGeoTiff("posts.tif", 40, 24, 1, posts, {}, GDT_Float32), dir_ / "elevations.dem"}).status,
        0);
    Outcome result = run({"convert", dir_ / "elevations.dem", dir_ / "elevations.tif"});
    ASSERT_EQ(result.status, 0) << result.err;
    GdalContent dem = gdalContent(dir_ / "elevations.dem"), tiff = gdalContent(dir_ / "elevations.tif");
    // GDAL's grid of a DEM may add a row of no data above or below the elevations, which is no part of them.
    GDALDatasetH dataset = GDALOpen((dir_ / "elevations.dem").c_str(), GA_ReadOnly);
    ASSERT_NE(dataset, nullptr);
    const auto none = static_cast<float>(GDALGetRasterNoDataValue(GDALGetRasterBand(dataset, 1), nullptr));
    GDALClose(dataset);
    const auto w = static_cast<ptrdiff_t>(dem.view.width);
    auto voidRow = [&](int y) {
        return std::all_of(dem.samples.begin() + y * w, dem.samples.begin() + (y + 1) * w,
                           [&](float sample) { return sample == none; });
    };
    while (dem.view.height > tiff.view.height && voidRow(0)) {
        dem.samples.erase(dem.samples.begin(), dem.samples.begin() + w);
        dem.view.transform[3] += dem.view.transform[5];
        --dem.view.height;
    }
    while (dem.view.height > tiff.view.height && voidRow(dem.view.height - 1)) {
        dem.samples.resize(dem.samples.size() - size_t(w));
        --dem.view.height;
    }
    EXPECT_EQ(tiff.type, GDT_Float32);
    EXPECT_EQ(tiff.epsg, dem.epsg);
    EXPECT_EQ(tiff.view.width, dem.view.width);
    EXPECT_EQ(tiff.view.height, dem.view.height);
    expectCorners(tiff.view, dem.view.transform);
    EXPECT_EQ(tiff.samples, dem.samples);
}

TEST_F(SampleHost, AGeoreferenceInUsSurveyFeetKeepsItsSystemInTheFileWritten)
{
    // California zone 3 in US survey feet.
    const Transform feet{6000000.0, 100.0, 0.0, 2100000.0, 0.0, -100.0};
    fs::path source = makeGeoTiff("feet.tif", 20, 10, 1, feet, {}, GDT_Byte, 2227);
    ASSERT_EQ(gdalContent(source).epsg, 2227);
    for (const char* name : {"feet-out.tif", "feet-out.jp2"}) {
        SCOPED_TRACE(name);
        Outcome result = run({"convert", source, dir_ / name});
        if (writesNoSuchFiles(result))
            continue;
        ASSERT_EQ(result.status, 0) << result.err;
        GdalContent content = gdalContent(dir_ / name);
        EXPECT_EQ(content.epsg, 2227);
        expectCorners(content.view, feet);
    }
}

// A GeoTIFF whose key directory holds one damaged entry beside sound keys: the host says what was passed over,
// and places the copy where GDAL places the source, in the system of the sound keys.
TEST_F(SampleHost, ADamagedKeyIsSaidAndTheSoundKeysAndPlaceKept)
{
    const fs::path source = dir_ / "damaged.tif";
    // The projected system 32633, then a key whose value lies past the one double parameter.
    const Testing::Bytes bytes = Testing::onePixelGeoTiff(
        {1, 1, 0, 3, 1024, 0, 1, 1, 3072, 0, 1, 32633, 3078, 34736, 1, 4}, {0, 0, 0, 500000, 4100000, 0});
    std::ofstream(source, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    Outcome described = run({"info", source});
    ASSERT_EQ(described.status, 0) << described.err;
    EXPECT_NE(described.err.find("the georeference is read in part: GeoTIFF key 3078 is passed over"),
              std::string::npos)
        << described.err;
    EXPECT_EQ(keyValues(described.out)["epsg"], "32633");
    const GdalView theirs = gdalView(source);
    ASSERT_TRUE(theirs.georeferenced);
    for (const char* name : {"damaged-out.tif", "damaged-out.jp2"}) {
        SCOPED_TRACE(name);
        Outcome result = run({"convert", source, dir_ / name});
        if (writesNoSuchFiles(result))
            continue;
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_NE(result.err.find("read in part"), std::string::npos) << result.err;
        GdalContent content = gdalContent(dir_ / name);
        EXPECT_EQ(content.epsg, 32633);
        expectCorners(content.view, theirs.transform);
    }
}

/// GDAL's reading of a file's coordinate system, as well-known text; empty without one.
std::string gdalSystem(const fs::path& file)
{
    std::string text;
    GDALDatasetH dataset = GDALOpen(file.c_str(), GA_ReadOnly);
    if (dataset == nullptr)
        return text;
    if (OGRSpatialReferenceH srs = GDALGetSpatialRef(dataset)) {
        char* wkt = nullptr;
        const char* options[] = {"FORMAT=WKT2_2019", nullptr};
        if (OSRExportToWktEx(srs, &wkt, options) == OGRERR_NONE && wkt != nullptr)
            text = wkt;
        CPLFree(wkt);
    }
    GDALClose(dataset);
    return text;
}

/// Whether GDAL takes two well-known texts for one coordinate system.
bool sameSystem(const std::string& a, const std::string& b)
{
    OGRSpatialReferenceH first = OSRNewSpatialReference(nullptr), second = OSRNewSpatialReference(nullptr);
    const bool same = OSRSetFromUserInput(first, a.c_str()) == OGRERR_NONE &&
                      OSRSetFromUserInput(second, b.c_str()) == OGRERR_NONE && OSRIsSame(first, second);
    OSRDestroySpatialReference(first);
    OSRDestroySpatialReference(second);
    return same;
}

TEST_F(SampleHost, ACopyKeepsTheSourcesCoordinateSystemWhole)
{
    const Transform metres{500000.0, 30.0, 0.0, 4500000.0, 0.0, -30.0};
    const Transform degrees{10.0, 0.01, 0.0, 50.0, 0.0, -0.01};
    struct Case {
        const char* name;
        std::string system;
        Transform transform;
    };
    const Case cases[] = {
        {"lcc",
         "+proj=lcc +lat_1=33 +lat_2=45 +lat_0=39 +lon_0=-96 +x_0=20000 +y_0=10000 +datum=NAD83 +units=m",
         {-300000.0, 30.0, 0.0, 200000.0, 0.0, -30.0}},
        {"paris",
         R"w(GEOGCS["Paris longitudes",DATUM["unnamed",SPHEROID["Clarke 1880 (IGN)",6378249.2,293.466021293627]],)w"
         R"w(PRIMEM["Paris",2.33722917],UNIT["degree",0.0174532925199433]])w",
         degrees},
        {"grads",
         R"w(GEOGCS["grads",DATUM["WGS_1984",SPHEROID["WGS 84",6378137,298.257223563]],PRIMEM["Greenwich",0],)w"
         R"w(UNIT["grad",0.015707963267949,AUTHORITY["EPSG","9105"]]])w",
         {11.0, 0.01, 0.0, 55.0, 0.0, -0.01}},
        {"own-unit", "+proj=tmerc +lat_0=0 +lon_0=15 +k=0.9996 +x_0=500000 +datum=WGS84 +to_meter=1.7", metres},
        {"moon", "+proj=eqc +lat_ts=0 +lon_0=0 +R=1737400 +units=m", {-100000.0, 100.0, 0.0, 80000.0, 0.0, -100.0}},
        {"vertical", "EPSG:32633+5773", metres},
        {"recent-code", "EPSG:8065", {600000.0, 10.0, 0.0, 400000.0, 0.0, -10.0}},
        {"yards-turned", "EPSG:24370", {2400000.0, 8.0, 3.0, 1200000.0, 3.0, -8.0}},
    };
    for (const Case& c : cases) {
        fs::path source = makeGeoTiffIn(c.system, std::string(c.name) + ".tif", 24, 16, 1, c.transform);
        const std::string expected = gdalSystem(source);
        ASSERT_FALSE(expected.empty()) << c.name;
        for (const char* extension : {"tif", "jp2"}) {
            SCOPED_TRACE(std::string(c.name) + " to " + extension);
            fs::path out = dir_ / (std::string(c.name) + "-copy." + extension);
            Outcome result = run({"convert", source, out});
            if (writesNoSuchFiles(result))
                continue;
            ASSERT_EQ(result.status, 0) << result.err;
            EXPECT_EQ(result.err, "");
            const std::string written = gdalSystem(out);
            EXPECT_TRUE(sameSystem(expected, written)) << "source:\n" << expected << "\ncopy:\n" << written;
            expectCorners(gdalView(out), c.transform);
            // And on from the copy: a GeoJP2 box gives its keys as a GeoTIFF does.
            fs::path again = dir_ / (std::string(c.name) + "-" + extension + "-again.tif");
            result = run({"convert", out, again});
            ASSERT_EQ(result.status, 0) << result.err;
            EXPECT_EQ(result.err, "");
            EXPECT_TRUE(sameSystem(expected, gdalSystem(again))) << gdalSystem(again);
            expectCorners(gdalView(again), c.transform);
        }
    }
}

/// A SID image of 43 x 35 RGB pixels in 2 m steps, the centre of its upper-left pixel at (500000, 4200070), whose
/// metadata holds `records`.
fs::path makeSid(const fs::path& path, const std::vector<SidEncoding::MetadataVector>& records)
{
    const SidEncoding::Raster pixels = SidEncoding::testPicture(43, 35, 3, 8, 3);
    SidEncoding::Gen3Options options;
    options.levels = 3;
    std::vector<SidEncoding::Gen3Packet> packets = SidEncoding::gen3ImagePackets(pixels, options);
    const double corner[6] = {500000.0, 4200070.0, 500084.0, 4200002.0, 2.0, -2.0};
    packets.push_back(SidEncoding::gen3MetadataPacket(3, 0, SidEncoding::gen3GeorefRecord(corner)));
    if (!records.empty())
        packets.push_back(SidEncoding::gen3MetadataPacket(1, 0, SidEncoding::metadataBlock(records)));
    const SidEncoding::Bytes bytes = SidEncoding::gen3Container(packets);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

/// A system's WKT 1 as GDAL gives it for `definition`, with its authority codes.
std::string wktOf(const char* definition)
{
    std::string text;
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    char* wkt = nullptr;
    if (OSRSetFromUserInput(srs, definition) == OGRERR_NONE && OSRExportToWkt(srs, &wkt) == OGRERR_NONE && wkt)
        text = wkt;
    CPLFree(wkt);
    OSRDestroySpatialReference(srs);
    return text;
}

// The GeoTIFF keys or the WKT that a SID image's metadata holds are its copy's coordinate system.
TEST_F(SampleHost, ASidCopyKeepsTheCoordinateSystemOfItsMetadata)
{
    using Record = SidEncoding::MetadataVector;
    const auto key = [](int id, std::vector<double> values) {
        return Record{"GEOTIFF_NUM::" + std::to_string(id) + "::", 2, std::move(values), {}};
    };
    const auto doubleKey = [](int id, double value) {
        return Record{"GEOTIFF_NUM::" + std::to_string(id) + "::", 7, {value}, {}};
    };
    struct Case {
        const char* name;
        std::vector<Record> records;
        std::string system; ///< what the records say, for GDAL
        const char* units;  ///< as the host's description gives them
    };
    const Case cases[] = {
        // A raster type of points changes nothing: the image's georeference places the pixels' centres.
        {"utm-keys", {key(1024, {1}), key(1025, {2}), key(3072, {32633})}, "EPSG:32633", "units: 4 "},
        {"recent-code", {key(1024, {1}), key(1025, {1}), key(3072, {8065})}, "EPSG:8065", "units: 7 "},
        // A Lambert conformal conic of its own on NAD83.
        {"lcc-keys",
         {key(1024, {1}),
          key(1025, {1}),
          {"GEOTIFF_NUM::1026::GTCitationGeoKey", 5, {}, "own lcc"},
          key(2048, {4269}),
          key(3072, {32767}),
          key(3074, {32767}),
          key(3075, {8}),
          key(3076, {9001}),
          doubleKey(3078, 33),
          doubleKey(3079, 45),
          doubleKey(3084, -96),
          doubleKey(3085, 39),
          doubleKey(3086, 20000),
          doubleKey(3087, 10000)},
         "+proj=lcc +lat_1=33 +lat_2=45 +lat_0=39 +lon_0=-96 +x_0=20000 +y_0=10000 +datum=NAD83 +units=m",
         "units: 4 "},
        // A text alone names its system by the code it carries.
        {"wkt", {{"IMAGE::WKT", 5, {}, wktOf("EPSG:8065")}}, "EPSG:8065", "units: 7 "},
    };
    const Transform place{499999.0, 2.0, 0.0, 4200071.0, 0.0, -2.0};
    for (const Case& c : cases) {
        fs::path source = makeSid(dir_ / (std::string(c.name) + ".sid"), c.records);
        // The unit is the keys' own, else the one that the registry gives the code.
        EXPECT_NE(run({"info", source}).out.find(c.units), std::string::npos) << c.name;
        for (const char* extension : {"tif", "jp2"}) {
            SCOPED_TRACE(std::string(c.name) + " to " + extension);
            fs::path out = dir_ / (std::string(c.name) + "-copy." + extension);
            Outcome result = run({"convert", source, out});
            if (writesNoSuchFiles(result))
                continue;
            ASSERT_EQ(result.status, 0) << result.err;
            EXPECT_EQ(result.err, "");
            const std::string written = gdalSystem(out);
            EXPECT_TRUE(sameSystem(c.system, written)) << "expected " << c.system << "\ncopy:\n" << written;
            expectCorners(gdalView(out), place);
        }
    }

    // The example file holds a place and no coordinate system, and its copy holds the same.
    fs::path out = dir_ / "generation3.tif";
    ASSERT_EQ(run({"convert", EXAMPLES_DATA "/generation3.sid", out}).status, 0);
    expectCorners(gdalView(out), {499999.0, 2.0, 0.0, 4200071.0, 0.0, -2.0});
}

/// Where a written format holds no coordinate system, the place goes into a world file and the host says what
/// the copy lacks.
TEST_F(SampleHost, ACopyThatCannotHoldTheCoordinateSystemSaysSo)
{
    fs::path source = makeGeoTiff("utm.tif", 20, 10, 1, utm);
    Outcome result = run({"convert", source, dir_ / "copy.png"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(fs::exists(dir_ / "copy.pgw"));
    EXPECT_NE(result.err.find("coordinate system"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("copy.pgw"), std::string::npos) << result.err;
    // GDAL reads the place from the world file.
    expectCorners(gdalView(dir_ / "copy.png"), utm);
}

TEST_F(SampleHost, AJpeg2000FilePlacedByAGmlBoxLiesWhereGdalPutsIt)
{
    GDALDriverH jp2 = GDALGetDriverByName("JP2OpenJPEG");
    if (jp2 == nullptr)
        GTEST_SKIP() << "GDAL has no JPEG 2000 driver to make the files";
    struct Case {
        const char* name;
        int epsg;
        Transform transform;
    };
    // The URN form of a geographic system puts latitude first in the box; a geographic code need not lie among
    // the older ones (GDA2020's does not).
    const Case cases[] = {{"gml-utm.jp2", 32633, utm},
                          {"gml-degrees.jp2", 4326, {10.0, 0.5, 0.0, 50.0, 0.0, -0.25}},
                          {"gml-gda2020.jp2", 7844, {140.0, 0.5, 0.0, -30.0, 0.0, -0.25}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path source = makeGeoTiff(std::string(c.name) + ".tif", 40, 24, 1, c.transform, {}, GDT_Byte, c.epsg);
        GDALDatasetH from = GDALOpen(source.c_str(), GA_ReadOnly);
        ASSERT_NE(from, nullptr);
        const char* options[] = {"GMLJP2=YES", "GeoJP2=NO", "REVERSIBLE=YES", nullptr};
        GDALDatasetH made =
            GDALCreateCopy(jp2, (dir_ / c.name).c_str(), from, FALSE, const_cast<char**>(options), nullptr, nullptr);
        GDALClose(from);
        ASSERT_NE(made, nullptr);
        GDALClose(made);
        expectCorners(gdalView(dir_ / c.name), c.transform);

        fs::path out = dir_ / (std::string(c.name) + "-out.tif");
        Outcome result = run({"convert", dir_ / c.name, out});
        ASSERT_EQ(result.status, 0) << result.err;
        expectCorners(gdalView(out), c.transform);
        EXPECT_EQ(gdalContent(out).epsg, c.epsg);
    }
}

TEST_F(SampleHost, WritesRawRowsToStandardOutput)
{
    fs::path source = makeGeoTiff("gray.tif", 7, 3, 1, utm);
    Outcome result = run({"convert", source, "-"});
    ASSERT_EQ(result.status, 0) << result.err;
    std::string expected = "7 3 8\n";
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 7; ++x)
            expected += static_cast<char>(x * 3 + y * 5 + 70);
    EXPECT_EQ(result.out, expected);
}

/// A copy of `png` whose compressed pixels are damaged a little way in, where the header is long past.
fs::path damagedCopy(const fs::path& png, const fs::path& out)
{
    std::ifstream in(png, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    const size_t data = bytes.find("IDAT");
    EXPECT_NE(data, std::string::npos);
    for (size_t i = data + 200; i < data + 240 && i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(bytes[i] ^ 0x5a);
    std::ofstream(out, std::ios::binary) << bytes;
    return out;
}

TEST_F(SampleHost, FailuresNameTheFileAndTheReasonAndLeaveNoOutput)
{
    fs::path source = makeGeoTiff("source.tif", 16, 16, 1, utm);
    fs::path garbage = dir_ / "garbage.tif";
    std::ofstream(garbage) << "not an image at all";
    // Three 16-bit samples of RGB, which no codec reads.
    fs::path deep = dir_ / "deep.tif";
    const char* rgb[] = {"PHOTOMETRIC=RGB", nullptr};
    GDALDatasetH dataset =
        GDALCreate(GDALGetDriverByName("GTiff"), deep.c_str(), 8, 8, 3, GDT_UInt16, const_cast<char**>(rgb));
    ASSERT_NE(dataset, nullptr);
    GDALClose(dataset);
    // Five signed 16-bit samples: the file opens, but no frame of it has a pixel layout that is read.
    fs::path five = dir_ / "five.tif";
    dataset = GDALCreate(GDALGetDriverByName("GTiff"), five.c_str(), 8, 8, 5, GDT_Int16, nullptr);
    ASSERT_NE(dataset, nullptr);
    GDALClose(dataset);
    // 16-bit gray, which is read but which neither the PNG nor the JPEG 2000 writer takes.
    fs::path gray16 = dir_ / "gray16.tif";
    dataset = GDALCreate(GDALGetDriverByName("GTiff"), gray16.c_str(), 8, 8, 1, GDT_UInt16, nullptr);
    ASSERT_NE(dataset, nullptr);
    GDALClose(dataset);
    fs::path locked = dir_ / "locked.tif";
    fs::copy_file(source, locked);
    fs::permissions(locked, fs::perms::none);
    fs::path picture = makeGeoTiff("picture.tif", 200, 150, 3, utm);
    ASSERT_EQ(run({"convert", picture, dir_ / "picture.png"}).status, 0);
    fs::path damaged = damagedCopy(dir_ / "picture.png", dir_ / "damaged.png");
    fs::path kept = dir_ / "kept.tif";
    fs::copy_file(source, kept);
    struct Case {
        std::vector<std::string> arguments;
        std::string named;
        std::string reason;
        fs::path output;
    };
    const Case cases[] = {
        {{"info", (dir_ / "missing.tif").string()}, "missing.tif", "No such file or directory", {}},
        {{"info", dir_.string()}, dir_.string(), "this is a folder", {}},
        {{"info", garbage}, "garbage.tif", "not an image in any format that is read", {}},
        {{"info", deep}, "deep.tif", "a 16-bit RGB TIFF (no compression) that no codec reads", {}},
        {{"info", five}, "five.tif", "a 16-bit signed gray TIFF (5 samples, 4 extra, no compression)", {}},
        {{"convert", five, dir_ / "five.png"}, "five.tif", "a 16-bit signed gray TIFF", dir_ / "five.png"},
        {{"convert", gray16, dir_ / "gray16.jp2"},
         "gray16.jp2",
         "the JPEG 2000 codec cannot write an image of unsigned data (16 bits a pixel) at 8 x 8 pixels",
         dir_ / "gray16.jp2"},
        {{"info", source, "--frame", "3"}, "source.tif", "there is no frame 3: the file has only frame 0", {}},
        {{"convert", source, dir_ / "out.unknownext"},
         "out.unknownext",
         "no codec writes files of this extension",
         dir_ / "out.unknownext"},
        {{"convert", source, dir_ / "region.tif", "--region", "10,10,8,8"},
         "source.tif",
         "the region 10,10,8,8 leaves the image, which is 16 x 16 pixels",
         dir_ / "region.tif"},
        {{"convert", garbage, dir_ / "never.png"}, "garbage.tif", "not an image", dir_ / "never.png"},
        {{"convert", source, dir_ / "no-such-directory" / "out.tif"}, "out.tif", "No such file or directory", {}},
        {{"convert", source, kept}, "kept.tif", "the file exists, and TIFF files are not written over", {}},
        // The damage shows only while the rows are written, and it is the input's.
        {{"convert", damaged, dir_ / "from-damaged.tif"},
         "damaged.png: a damaged PNG file",
         "Corrupt image file",
         dir_ / "from-damaged.tif"},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    // The superuser reads what it likes.
    if (::geteuid() != 0)
        all.push_back({{"info", locked}, "locked.tif", "Permission denied", {}});
    for (const Case& c : all) {
        SCOPED_TRACE(c.arguments[1]);
        Outcome result = run(c.arguments);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        ASSERT_FALSE(result.err.empty());
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
        EXPECT_NE(result.err.find(c.named + ": "), std::string::npos) << result.err;
        EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
        if (!c.output.empty()) {
            EXPECT_FALSE(fs::exists(c.output));
        }
    }
    // The file that was not written over is as it was.
    EXPECT_EQ(readAll(kept), readAll(source));
}

/// The tags of a TIFF directory that libtiff writes, over 32 x 32 pixels of zeros.
struct TiffTags {
    const char* mode; // "w", with "8" for BigTIFF and "b" for big-endian
    int bits, samples, photometric, format, planar, compression;
    int tile;  // the side of square tiles, 0 for strips
    int extra; // extra samples, of unassociated alpha
};

void writeTags(const fs::path& file, const TiffTags& tags)
{
    TIFF* tiff = TIFFOpen(file.c_str(), tags.mode);
    ASSERT_NE(tiff, nullptr);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 32u);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 32u);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, tags.bits);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, tags.samples);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, tags.photometric);
    TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, tags.format);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, tags.planar);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, tags.compression);
    std::vector<std::uint16_t> kinds(size_t(tags.extra), EXTRASAMPLE_UNASSALPHA);
    if (tags.extra > 0)
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, std::uint16_t(tags.extra), kinds.data());
    if (tags.tile > 0) {
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, tags.tile);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, tags.tile);
        std::vector<unsigned char> zeros(size_t(TIFFTileSize(tiff)));
        for (std::uint32_t t = 0; t < TIFFNumberOfTiles(tiff); ++t)
            ASSERT_GT(TIFFWriteEncodedTile(tiff, t, zeros.data(), tmsize_t(zeros.size())), 0);
    } else {
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 32u);
        std::vector<unsigned char> zeros(size_t(TIFFStripSize(tiff)));
        for (std::uint32_t s = 0; s < TIFFNumberOfStrips(tiff); ++s)
            ASSERT_GT(TIFFWriteEncodedStrip(tiff, s, zeros.data(), tmsize_t(zeros.size())), 0);
    }
    TIFFClose(tiff);
}

TEST_F(SampleHost, ARefusedVariantIsNamedFromItsHeader)
{
    struct Case {
        TiffTags tags;
        std::string reason;
    };
    const Case tiffs[] = {
        {{"w", 16, 3, PHOTOMETRIC_RGB, SAMPLEFORMAT_UINT, PLANARCONFIG_SEPARATE, COMPRESSION_LZW, 0, 0},
         "a 16-bit RGB TIFF (separate planes, LZW)"},
        {{"w", 8, 1, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_INT, PLANARCONFIG_CONTIG, COMPRESSION_NONE, 0, 0},
         "an 8-bit signed gray TIFF (no compression)"},
        {{"w", 64, 1, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_IEEEFP, PLANARCONFIG_CONTIG, COMPRESSION_ADOBE_DEFLATE, 0,
          0},
         "a 64-bit floating-point gray TIFF (Deflate)"},
        // Read in strips, but not in tiles.
        {{"w", 16, 1, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_UINT, PLANARCONFIG_CONTIG, COMPRESSION_PACKBITS, 16, 0},
         "a 16-bit gray TIFF (tiles of 16 x 16, PackBits)"},
        {{"w", 32, 1, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_IEEEFP, PLANARCONFIG_CONTIG, COMPRESSION_NONE, 16, 0},
         "a 32-bit floating-point gray TIFF (tiles of 16 x 16, no compression)"},
        {{"w", 32, 1, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_UINT, PLANARCONFIG_CONTIG, COMPRESSION_NONE, 0, 0},
         "a 32-bit gray TIFF (no compression)"},
        {{"w", 8, 5, PHOTOMETRIC_SEPARATED, SAMPLEFORMAT_UINT, PLANARCONFIG_CONTIG, COMPRESSION_NONE, 0, 1},
         "an 8-bit CMYK TIFF (5 samples, 1 extra, no compression)"},
        {{"w8b", 16, 4, PHOTOMETRIC_RGB, SAMPLEFORMAT_UINT, PLANARCONFIG_CONTIG, COMPRESSION_LZW, 0, 1},
         "a 16-bit RGB TIFF (4 samples, 1 extra, LZW)"},
        {{"wb", 8, 3, PHOTOMETRIC_CIELAB, SAMPLEFORMAT_UINT, PLANARCONFIG_CONTIG, COMPRESSION_NONE, 0, 0},
         "an 8-bit CIE L*a*b* TIFF (no compression)"},
    };
    std::vector<std::pair<fs::path, std::string>> files;
    for (const Case& c : tiffs) {
        files.emplace_back(dir_ / ("variant" + std::to_string(files.size()) + ".tif"),
                           c.reason + " that no codec reads");
        writeTags(files.back().first, c.tags);
    }

    // JPEG and PNG files of one picture, with their headers edited.
    fs::path picture = makeGeoTiff("picture.tif", 40, 30, 3, utm);
    ASSERT_EQ(run({"convert", picture, dir_ / "picture.jpg"}).status, 0);
    ASSERT_EQ(run({"convert", picture, dir_ / "picture.png"}).status, 0);
    const std::string jpeg = readAll(dir_ / "picture.jpg");
    const size_t frame = jpeg.find("\xff\xc0");
    ASSERT_NE(frame, std::string::npos);
    auto edited = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
        return dir_ / name;
    };
    std::string deeper = jpeg;
    deeper[frame + 1] = '\xc1';
    deeper[frame + 4] = 12;
    files.emplace_back(edited("deep.jpg", deeper),
                       "a 12-bit JPEG (extended sequential, 3 components) that no codec reads");
    std::string lossless = jpeg;
    lossless[frame + 1] = '\xc3';
    files.emplace_back(edited("lossless.jpg", lossless), "an 8-bit JPEG (lossless, 3 components) that no codec reads");
    // A header of a variant that is read, cut short after its frame, is damaged.
    files.emplace_back(edited("cut.jpg", jpeg.substr(0, frame + 24)), "a damaged JPEG file: its header cannot be read");
    std::string png = readAll(dir_ / "picture.png");
    png[27] = 64; // the filter method of the MNG format
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(png.data()) + 12, 17);
    for (int i = 0; i < 4; ++i)
        png[29 + size_t(i)] = static_cast<char>(crc >> (24 - 8 * i));
    files.emplace_back(edited("mng.png", png), "a PNG of filter method 64 that no codec reads");

    for (const auto& [file, reason] : files) {
        SCOPED_TRACE(file.filename());
        Outcome result = run({"info", file});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "sample-host: " + file.string() + ": " + reason + "\n");
    }
}

TEST_F(SampleHost, AWriteThatTheSystemStopsSaysWhy)
{
    fs::path source = makeGeoTiff("source.tif", 600, 600, 3, utm);
    for (const char* extension : {"tif", "png", "jpg"}) {
        SCOPED_TRACE(extension);
        const fs::path out = dir_ / (std::string("big.") + extension);
        // No file may grow past 2 KiB; writing past that fails with EFBIG instead of a signal.
        const std::string command = "trap '' XFSZ; ulimit -f 4; '" SAMPLE_HOST_FILE "' convert '" + source.string() +
                                    "' '" + out.string() + "' 2>'" + (dir_ / "stderr").string() + "'";
        const int status = std::system(("bash -c \"" + command + "\"").c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
        const std::string err = readAll(dir_ / "stderr");
        EXPECT_NE(err.find(out.string() + ": the image could not be written: File too large"), std::string::npos)
            << err;
        EXPECT_FALSE(fs::exists(out));
    }
}

TEST_F(SampleHost, HelpShowsEachCommandsOptionsAndExitsZero)
{
    const std::vector<std::string> info = {"info FILE", "--frame N"};
    const std::vector<std::string> convert = {"convert IN OUT", "--frame N", "--region X,Y,W,H", "--scale S",
                                              "--kernel K",     "lanczos3",  "--rotate DEGREES", "--progress"};
    struct Case {
        std::vector<std::string> arguments;
        bool info;
        bool convert;
    };
    const Case cases[] = {
        {{"--help"}, true, true},
        {{"-h"}, true, true},
        {{"info", "--help"}, true, false},
        {{"convert", "a.tif", "-h"}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        Outcome result = run(c.arguments);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        for (const std::string& word : info)
            EXPECT_EQ(result.out.find(word) != std::string::npos, c.info || word == "--frame N") << word;
        for (const std::string& word : convert)
            EXPECT_EQ(result.out.find(word) != std::string::npos, c.convert || word == "--frame N") << word;
    }
    // Wrong usage shows the usage of the command it concerns, with the names a person may use.
    Outcome wrong = run({"convert", "a.tif", "b.png", "--kernel", "sharpest"});
    EXPECT_EQ(wrong.status, 2);
    EXPECT_NE(wrong.err.find("the kernels are nearest, triangle, cubic, bell, bspline, lanczos3 and mitchell"),
              std::string::npos)
        << wrong.err;
    EXPECT_NE(wrong.err.find("--progress"), std::string::npos);
}

TEST_F(SampleHost, ProgressEndsAtOneHundredPercent)
{
    fs::path source = makeGeoTiff("source.tif", 120, 500, 3, utm);
    const std::string progress = "0% 10% 20% 30% 40% 50% 60% 70% 80% 90% 100%\n";
    for (const char* extension : {"tif", "png", "jpg", "jp2"}) {
        SCOPED_TRACE(extension);
        // PNG and JPEG files hold no coordinate system, which the host says after the progress.
        const bool holds = extension == std::string("tif") || extension == std::string("jp2");
        const std::string line = holds ? progress : progress + "sample-host: ";
        // Straight from the file, and through the pool's image of a region.
        Outcome whole = run({"convert", source, dir_ / (std::string("whole.") + extension), "--progress"});
        if (whole.status == 1 && whole.err.find("this build writes no files") != std::string::npos)
            continue;
        EXPECT_EQ(whole.status, 0);
        EXPECT_EQ(whole.err.substr(0, line.size()), line);
        EXPECT_TRUE(holds || whole.err.find("coordinate system") != std::string::npos) << whole.err;
        Outcome region = run({"convert", source, dir_ / (std::string("region.") + extension), "--region",
                              "10,20,100,400", "--progress"});
        EXPECT_EQ(region.status, 0);
        EXPECT_EQ(region.err.substr(0, line.size()), line);
        EXPECT_TRUE(holds || region.err.find("coordinate system") != std::string::npos) << region.err;
    }
    // Off a terminal, and unasked, there is none.
    Outcome quiet = run({"convert", source, dir_ / "quiet.tif"});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "");
}

TEST_F(SampleHost, WrongUsageIsStatusTwo)
{
    fs::path source = makeGeoTiff("source.tif", 4, 4, 1, utm);
    const std::vector<std::string> cases[] = {
        {},
        {"describe", source},
        {"info"},
        {"info", source, source},
        {"info", source, "--frame"},
        {"info", source, "--frame", "x"},
        {"info", source, "--region", "0,0,1,1"},
        {"convert", source},
        {"convert", source, dir_ / "a.tif", "--region", "1,2,3"},
        {"convert", source, dir_ / "a.tif", "--region", "0,0,0,4"},
        {"convert", source, dir_ / "a.tif", "--scale", "-1"},
        {"convert", source, dir_ / "a.tif", "--kernel", "sharpest"},
        {"convert", source, dir_ / "a.tif", "--rotate", "north"},
        {"convert", source, dir_ / "a.tif", "--colour", "red"},
    };
    for (const auto& arguments : cases) {
        Outcome result = run(arguments);
        EXPECT_EQ(result.status, 2) << testing::PrintToString(arguments);
        EXPECT_NE(result.err.find("usage:"), std::string::npos);
        EXPECT_FALSE(fs::exists(dir_ / "a.tif"));
    }
}

// A window of a TIFF whose strips are over 10 MiB (deflate a scanline at a time, LZW a strip at a time), and of a
// PNG of more than a million pixels, is read from the file through the pool's image: the pixels are GDAL's, in the
// first strip or rows, across two strips and at the last pixel.
TEST_F(SampleHost, WindowsOfLargeStripsAndOfPngsAreGdals)
{
    constexpr int kWidth = 4400, kHeight = 2600;
    std::vector<fs::path> sources;
    for (const char* compression : {"COMPRESS=DEFLATE", "COMPRESS=LZW"}) {
        std::uint32_t noise = 4242;
        sources.push_back(makeTiff(std::string("large-") + (compression + 9) + ".tif", kWidth, kHeight, 1,
                                   {compression, "BLOCKYSIZE=2400"}, [&](int x, int y, int) {
                                       noise = noise * 1103515245u + 12345u;
                                       return static_cast<unsigned char>(x < 64 ? noise >> 24 : (x + 3 * y) & 255);
                                   }));
    }
    {
        // Four bands through GDAL's PNG writer, of samples of no period at the left.
        GDALDatasetH memory = GDALCreate(GDALGetDriverByName("MEM"), "", 1300, 1000, 4, GDT_Byte, nullptr);
        ASSERT_NE(memory, nullptr);
        std::vector<unsigned char> samples(size_t(1300) * 1000);
        std::uint32_t noise = 99;
        for (int band = 1; band <= 4; ++band) {
            for (int y = 0; y < 1000; ++y)
                for (int x = 0; x < 1300; ++x) {
                    noise = noise * 1103515245u + 12345u;
                    samples[size_t(y) * 1300 + x] = static_cast<unsigned char>(x < 100 ? noise >> 24 : x * band + y);
                }
            ASSERT_EQ(GDALRasterIO(GDALGetRasterBand(memory, band), GF_Write, 0, 0, 1300, 1000, samples.data(), 1300,
                                   1000, GDT_Byte, 0, 0),
                      CE_None);
        }
        const fs::path png = dir_ / "large.png";
        GDALDatasetH written =
            GDALCreateCopy(GDALGetDriverByName("PNG"), png.c_str(), memory, FALSE, nullptr, nullptr, nullptr);
        ASSERT_NE(written, nullptr);
        GDALClose(written);
        GDALClose(memory);
        sources.push_back(png);
    }
    for (const fs::path& source : sources) {
        SCOPED_TRACE(source.filename().string());
        const int bands = source.extension() == ".png" ? 4 : 1;
        GDALDatasetH dataset = GDALOpen(source.c_str(), GA_ReadOnly);
        ASSERT_NE(dataset, nullptr);
        const int width = GDALGetRasterXSize(dataset), height = GDALGetRasterYSize(dataset);
        GDALClose(dataset);
        const std::vector<unsigned char> expected = gdalPixels(source, bands);
        ASSERT_EQ(expected.size(), size_t(width) * height * bands);
        for (const std::array<int, 4>& w :
             {std::array<int, 4>{0, 0, 16, 16}, std::array<int, 4>{width - 300, 2390 % height, 300, 20},
              std::array<int, 4>{37, 5, 90, 9}, std::array<int, 4>{width - 1, height - 1, 1, 1}}) {
            const fs::path window = dir_ / (source.extension() == ".png" ? "window.png" : "window.tif");
            fs::remove(window);
            const std::string region = std::to_string(w[0]) + "," + std::to_string(w[1]) + "," + std::to_string(w[2]) +
                                       "," + std::to_string(w[3]);
            Outcome result = run({"convert", source, window, "--region", region});
            ASSERT_EQ(result.status, 0) << result.err;
            const std::vector<unsigned char> part = gdalPixels(window, bands);
            ASSERT_EQ(part.size(), size_t(w[2]) * w[3] * bands) << region;
            for (int y = 0; y < w[3]; ++y)
                ASSERT_TRUE(std::equal(part.begin() + std::ptrdiff_t(y) * w[2] * bands,
                                       part.begin() + std::ptrdiff_t(y + 1) * w[2] * bands,
                                       expected.begin() + (std::ptrdiff_t(y + w[1]) * width + w[0]) * bands))
                    << region << " row " << y;
        }
    }
}

/// One axis of a resampling from `in` samples to `out` as a naive model does it: output sample i is centred on
/// input sample i × in / out and weighs the samples within the kernel's reach, stretched by in / out, mirrored
/// at the edges.
std::vector<std::vector<std::pair<int, double>>> naiveTaps(int in, int out, double (*kernel)(double), double reach)
{
    const double stretch = double(in) / out;
    std::vector<std::vector<std::pair<int, double>>> taps(out);
    for (int i = 0; i < out; ++i) {
        const double centre = i * stretch;
        double sum = 0;
        for (int j = int(std::floor(centre - reach * stretch)); j <= int(std::ceil(centre + reach * stretch)); ++j) {
            const double weight = kernel((centre - j) / stretch);
            if (weight == 0)
                continue;
            int mirrored = j;
            while (mirrored < 0 || mirrored >= in)
                mirrored = mirrored < 0 ? -mirrored : 2 * in - 1 - mirrored;
            taps[i].emplace_back(mirrored, weight);
            sum += weight;
        }
        for (auto& tap : taps[i])
            tap.second /= sum;
    }
    return taps;
}

// A scaled JPEG 2000 picture is made from the file's own wavelet level: its pixels are GDAL's reading of that
// level (the finest as fine as the output) resampled by a naive model, and a bright dot lies where the source has
// it on the ground. Each sample of a level is the file's sample at 2^k times its place, not the mean of the
// pixels it stands for, so a level read as a mean lies (2^k - 1) / 2 source pixels off.
TEST_F(SampleHost, AScaledJpeg2000PictureComesFromItsOwnLevelInItsPlace)
{
    GDALDriverH jp2 = GDALGetDriverByName("JP2OpenJPEG");
    if (jp2 == nullptr)
        GTEST_SKIP() << "GDAL has no JPEG 2000 driver to make the files";
    // Odd sides, so that no level halves them evenly: a pyramid at the left, and at the right a dot between
    // pixels on an even ground.
    constexpr int kWidth = 331, kHeight = 257, kGround = 30;
    constexpr double kDotX = 262.3, kDotY = 131.6, kSigma = 2.0;
    GDALDatasetH memory = GDALCreate(GDALGetDriverByName("MEM"), "", kWidth, kHeight, 1, GDT_Byte, nullptr);
    ASSERT_NE(memory, nullptr);
    std::vector<unsigned char> samples(size_t(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const double ridge = x < 200 ? 200 * (1 - std::fabs(x / 100.0 - 1)) * (1 - std::fabs(y / 128.5 - 1)) : 0.0;
            const double r2 = (x - kDotX) * (x - kDotX) + (y - kDotY) * (y - kDotY);
            samples[size_t(y) * kWidth + x] =
                static_cast<unsigned char>(std::lround(kGround + ridge + 200 * std::exp(-r2 / (2 * kSigma * kSigma))));
        }
    ASSERT_EQ(GDALRasterIO(GDALGetRasterBand(memory, 1), GF_Write, 0, 0, kWidth, kHeight, samples.data(), kWidth,
                           kHeight, GDT_Byte, 0, 0),
              CE_None);
    Transform transform = utm;
    GDALSetGeoTransform(memory, transform.data());
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    OSRImportFromEPSG(srs, 32633);
    GDALSetSpatialRef(memory, srs);
    OSRDestroySpatialReference(srs);
    const fs::path source = dir_ / "levels.jp2";
    // In tiles of 64, through which GDAL offers the file's levels down to the second.
    const char* options[] = {"REVERSIBLE=YES", "QUALITY=100",   "RESOLUTIONS=5",
                             "BLOCKXSIZE=64",  "BLOCKYSIZE=64", nullptr};
    GDALDatasetH made =
        GDALCreateCopy(jp2, source.c_str(), memory, FALSE, const_cast<char**>(options), nullptr, nullptr);
    GDALClose(memory);
    ASSERT_NE(made, nullptr);
    GDALClose(made);

    // GDAL's levels of the file: level k (its overview k - 1) holds ceil(side / 2^k) samples.
    constexpr int kLevels = 3;
    std::vector<std::vector<float>> levels(kLevels);
    std::vector<std::pair<int, int>> levelSizes(kLevels);
    {
        GDALDatasetH dataset = GDALOpen(source.c_str(), GA_ReadOnly);
        ASSERT_NE(dataset, nullptr);
        GDALRasterBandH band = GDALGetRasterBand(dataset, 1);
        ASSERT_GE(GDALGetOverviewCount(band), kLevels - 1);
        for (int k = 0; k < kLevels; ++k) {
            GDALRasterBandH level = k == 0 ? band : GDALGetOverview(band, k - 1);
            const int w = GDALGetRasterBandXSize(level), h = GDALGetRasterBandYSize(level);
            ASSERT_EQ(w, (kWidth + (1 << k) - 1) >> k);
            levelSizes[k] = {w, h};
            levels[k].resize(size_t(w) * h);
            ASSERT_EQ(GDALRasterIO(level, GF_Read, 0, 0, w, h, levels[k].data(), w, h, GDT_Float32, 0, 0), CE_None);
        }
        GDALClose(dataset);
    }

    struct Kernel {
        const char* name;
        double (*filter)(double);
        double reach;
    };
    const Kernel kernels[] = {
        {"triangle", [](double t) { return std::max(0.0, 1 - std::fabs(t)); }, 1},
        {"lanczos3",
         [](double t) {
             auto sinc = [](double x) { return x == 0 ? 1.0 : std::sin(M_PI * x) / (M_PI * x); };
             return std::fabs(t) < 3 ? sinc(t) * sinc(t / 3) : 0.0;
         },
         3},
    };
    for (const double scale : {0.5, 0.3, 0.2}) {
        const int width = int(std::lround(kWidth * scale)), height = int(std::lround(kHeight * scale));
        // The finest level still at least as fine as the output both ways.
        int k = 0;
        while (k + 1 < kLevels && levelSizes[k + 1].first >= width && levelSizes[k + 1].second >= height)
            ++k;
        ASSERT_GT(k, 0);
        const auto [lw, lh] = levelSizes[k];
        for (const Kernel& kernel : kernels) {
            SCOPED_TRACE(std::to_string(scale) + " " + kernel.name);
            const fs::path out = dir_ / "scaled.tif";
            fs::remove(out);
            Outcome result = run({"convert", source, out, "--scale", std::to_string(scale), "--kernel", kernel.name});
            ASSERT_EQ(result.status, 0) << result.err;
            GdalContent written = gdalContent(out);
            ASSERT_EQ(written.view.width, width);
            ASSERT_EQ(written.view.height, height);
            ASSERT_EQ(written.samples.size(), size_t(width) * height);

            // The level resampled, first along the rows and then down.
            const auto across = naiveTaps(lw, width, kernel.filter, kernel.reach);
            const auto down = naiveTaps(lh, height, kernel.filter, kernel.reach);
            std::vector<double> rows(size_t(width) * lh);
            for (int y = 0; y < lh; ++y)
                for (int x = 0; x < width; ++x)
                    for (const auto& [j, weight] : across[x])
                        rows[size_t(y) * width + x] += weight * levels[k][size_t(y) * lw + j];
            double worst = 0, total = 0;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    double model = 0;
                    for (const auto& [j, weight] : down[y])
                        model += weight * rows[size_t(j) * width + x];
                    model = std::clamp(model, 0.0, 255.0);
                    const double off = std::fabs(written.samples[size_t(y) * width + x] - model);
                    worst = std::max(worst, off);
                    total += off;
                }
            // Within the rounding of the passes between them.
            EXPECT_LE(worst, 2.0);
            EXPECT_LE(total / (double(width) * height), 0.5);

            // The dot's centroid, over the ground around it, on the map.
            const Transform& g = written.view.transform;
            ASSERT_TRUE(written.view.georeferenced);
            double mass = 0, sumX = 0, sumY = 0;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    const double gx = g[0] + (x + 0.5) * g[1], gy = g[3] + (y + 0.5) * g[5];
                    const double sx = (gx - utm[0]) / utm[1], sy = (gy - utm[3]) / utm[5];
                    if (std::hypot(sx - kDotX, sy - kDotY) > 14)
                        continue;
                    const double value = written.samples[size_t(y) * width + x] - kGround;
                    mass += value;
                    sumX += value * gx;
                    sumY += value * gy;
                }
            ASSERT_GT(mass, 0);
            const double placeX = utm[0] + (kDotX + 0.5) * utm[1], placeY = utm[3] + (kDotY + 0.5) * utm[5];
            EXPECT_LE(std::hypot(sumX / mass - placeX, sumY / mass - placeY) / g[1], 0.1);
        }
    }
}

// A JPEG 2000 file of palette indices has no level to scale from: a level's indices are means of indices, whose
// colours are no blend of the picture's. Scaled, it is the same picture as a plain RGB file of its colours.
TEST_F(SampleHost, AScaledJpeg2000PaletteFileKeepsItsColours)
{
    constexpr int kWidth = 120, kHeight = 90;
    const std::vector<std::array<std::uint8_t, 3>> colours = {
        {250, 10, 10}, {10, 240, 20}, {0, 0, 250}, {250, 250, 250}};
    auto index = [](int x, int y) { return (x / 7 + y / 5) % 4; };
    const fs::path source = dir_ / "palette.jp2";
    if (!Testing::writePaletteJpeg2000(source, kWidth, kHeight, colours, index))
        GTEST_SKIP() << "GDAL has no JPEG 2000 driver to make the files";
    const fs::path plain = makeTiff("palette-colours.tif", kWidth, kHeight, 3, {},
                                    [&](int x, int y, int band) { return colours[index(x, y)][band - 1]; });
    for (const char* scale : {"0.5", "0.3"}) {
        SCOPED_TRACE(scale);
        const fs::path fromPalette = dir_ / "from-palette.tif", fromPlain = dir_ / "from-plain.tif";
        fs::remove(fromPalette);
        fs::remove(fromPlain);
        for (const auto& [in, out] : {std::pair{source, fromPalette}, std::pair{plain, fromPlain}}) {
            Outcome result = run({"convert", in, out, "--scale", scale, "--kernel", "lanczos3"});
            ASSERT_EQ(result.status, 0) << result.err;
        }
        const std::vector<unsigned char> ours = gdalPixels(fromPalette, 3), expected = gdalPixels(fromPlain, 3);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(ours, expected);
    }
}

// Pictures of every shape of georeference that GDAL writes: three bright disks on black, at places that no mirror
// or turn of the picture takes onto each other, so that a copy in the wrong place misses them.
constexpr int kShapeWidth = 170, kShapeHeight = 140;
constexpr double kDiskRadius = 15;
const std::array<std::array<double, 2>, 3> kDisks{{{33.5, 29.5}, {125.5, 42.5}, {57.5, 104.5}}};

/// The disks' picture, each pixel as bright as the part of it that a disk covers.
std::vector<unsigned char> diskPicture()
{
    std::vector<unsigned char> samples(size_t(kShapeWidth) * kShapeHeight);
    for (int y = 0; y < kShapeHeight; ++y)
        for (int x = 0; x < kShapeWidth; ++x) {
            int inside = 0;
            for (int j = 0; j < 8; ++j)
                for (int i = 0; i < 8; ++i)
                    for (const auto& disk : kDisks)
                        if (std::hypot(x + (i + 0.5) / 8 - disk[0], y + (j + 0.5) / 8 - disk[1]) < kDiskRadius)
                            ++inside;
            samples[size_t(y) * kShapeWidth + x] = static_cast<unsigned char>(inside * 255 / 64);
        }
    return samples;
}

/// Where GDAL puts pixel corner (x, y) of a file whose transform is `t`.
std::array<double, 2> onMap(const Transform& t, double x, double y)
{
    return {t[0] + t[1] * x + t[2] * y, t[3] + t[4] * x + t[5] * y};
}

/// How far, in pixels of `out`, the disks that GDAL reads in `out` lie from where GDAL places them in `source`:
/// each disk is sought around where `out`'s transform puts the source's disk, and found as the centre of the
/// brightness there. Infinite when `out` has no georeference or a disk is not there.
double worstDiskError(const fs::path& source, const fs::path& out);

/// As `worstDiskError`, with the source placed by `placed` and `out` by `t`.
double worstDiskError(const Transform& placed, const fs::path& out, const Transform& t)
{
    const GdalView to = gdalView(out);
    GdalView from;
    from.transform = placed;
    const std::vector<unsigned char> pixels = gdalPixels(out, 1);
    if (pixels.size() < size_t(to.width) * to.height)
        return INFINITY;
    const double area = t[1] * t[5] - t[2] * t[4];
    const double size = std::sqrt(std::abs(area));
    const double sourceSize =
        std::sqrt(std::abs(from.transform[1] * from.transform[5] - from.transform[2] * from.transform[4]));
    const double reach = kDiskRadius * sourceSize / size + 3;
    double worst = 0;
    for (const auto& disk : kDisks) {
        const auto [x, y] = onMap(from.transform, disk[0], disk[1]);
        // The output pixel corner under the disk's centre.
        const double dx = x - t[0], dy = y - t[3];
        const double u = (t[5] * dx - t[2] * dy) / area, v = (t[1] * dy - t[4] * dx) / area;
        double sum = 0, sumU = 0, sumV = 0;
        for (int row = std::max(0, int(v - reach)); row < std::min(to.height, int(v + reach) + 1); ++row)
            for (int column = std::max(0, int(u - reach)); column < std::min(to.width, int(u + reach) + 1); ++column) {
                const double value = pixels[size_t(row) * to.width + column];
                if (value < 24 || std::hypot(column + 0.5 - u, row + 0.5 - v) > reach)
                    continue;
                sum += value;
                sumU += value * (column + 0.5);
                sumV += value * (row + 0.5);
            }
        if (sum == 0)
            return INFINITY;
        const auto [foundX, foundY] = onMap(t, sumU / sum, sumV / sum);
        worst = std::max(worst, std::hypot(foundX - x, foundY - y) / size);
    }
    return worst;
}

double worstDiskError(const fs::path& source, const fs::path& out)
{
    const GdalView from = gdalView(source);
    const GdalView to = gdalView(out);
    if (!from.georeferenced || !to.georeferenced)
        return INFINITY;
    return worstDiskError(from.transform, out, to.transform);
}

/// The control points that GDAL reads in `file`, as (pixel, line, x, y), and the EPSG code of their system.
std::pair<std::vector<std::array<double, 4>>, std::string> gdalControlPoints(const fs::path& file)
{
    std::pair<std::vector<std::array<double, 4>>, std::string> found;
    GDALDatasetH dataset = GDALOpen(file.c_str(), GA_ReadOnly);
    if (dataset == nullptr)
        return found;
    const GDAL_GCP* points = GDALGetGCPs(dataset);
    for (int i = 0; i < GDALGetGCPCount(dataset); ++i)
        found.first.push_back({points[i].dfGCPPixel, points[i].dfGCPLine, points[i].dfGCPX, points[i].dfGCPY});
    if (OGRSpatialReferenceH system = GDALGetGCPSpatialRef(dataset))
        if (const char* code = OSRGetAuthorityCode(system, nullptr))
            found.second = code;
    GDALClose(dataset);
    return found;
}

class GeoreferenceShapes : public SampleHost {
protected:
    void SetUp() override
    {
        SampleHost::SetUp();
        // GDAL's own side files would place the pictures for it.
        CPLSetConfigOption("GDAL_PAM_ENABLED", "NO");
    }
    void TearDown() override
    {
        CPLSetConfigOption("GDAL_PAM_ENABLED", nullptr);
        SampleHost::TearDown();
    }

    /// Converts `source` to `out` along `road`, the options of a conversion.
    Outcome convertAlong(const fs::path& source, const fs::path& out, const std::vector<std::string>& road)
    {
        std::vector<std::string> arguments{"convert", source, out};
        arguments.insert(arguments.end(), road.begin(), road.end());
        return run(arguments);
    }

    static std::string joined(const std::vector<std::string>& road)
    {
        std::string options;
        for (const std::string& option : road)
            options += " " + option;
        return options;
    }

    /// The disks as a file of GDAL's `driver`, with no georeference of its own; null without that driver.
    fs::path makeDisks(const std::string& name, const char* driver, std::vector<const char*> options = {})
    {
        GDALDriverH to = GDALGetDriverByName(driver);
        if (to == nullptr)
            return {};
        GDALDatasetH memory =
            GDALCreate(GDALGetDriverByName("MEM"), "", kShapeWidth, kShapeHeight, 1, GDT_Byte, nullptr);
        std::vector<unsigned char> samples = diskPicture();
        EXPECT_EQ(GDALRasterIO(GDALGetRasterBand(memory, 1), GF_Write, 0, 0, kShapeWidth, kShapeHeight, samples.data(),
                               kShapeWidth, kShapeHeight, GDT_Byte, 0, 0),
                  CE_None);
        options.push_back(nullptr);
        fs::path path = dir_ / name;
        GDALDatasetH copy =
            GDALCreateCopy(to, path.c_str(), memory, false, const_cast<char**>(options.data()), nullptr, nullptr);
        EXPECT_NE(copy, nullptr) << name;
        GDALClose(copy);
        GDALClose(memory);
        return path;
    }

    /// The disks as a picture with a world file beside it that places its pixels by `t`.
    fs::path makeWorldFiled(const std::string& name, const char* driver, const char* world, const Transform& t,
                            std::vector<const char*> options = {})
    {
        fs::path path = makeDisks(name, driver, std::move(options));
        if (path.empty())
            return path;
        std::ofstream file(fs::path(path).replace_extension(world));
        char text[512];
        std::snprintf(text, sizeof text, "%.17g\n%.17g\n%.17g\n%.17g\n%.17g\n%.17g\n", t[1], t[4], t[2], t[5],
                      t[0] + 0.5 * (t[1] + t[2]), t[3] + 0.5 * (t[4] + t[5]));
        file << text;
        return path;
    }

    /// The disks as a GeoTIFF that GDAL places by `t`, in `system` (none when empty), of pixel-is-point when
    /// asked.
    fs::path makeShapedGeoTiff(const std::string& name, const Transform& t, const std::string& system = "EPSG:32633",
                               bool point = false, GDALDataType type = GDT_Byte)
    {
        fs::path path = dir_ / name;
        GDALDatasetH dataset =
            GDALCreate(GDALGetDriverByName("GTiff"), path.c_str(), kShapeWidth, kShapeHeight, 1, type, nullptr);
        EXPECT_NE(dataset, nullptr);
        if (point)
            GDALSetMetadataItem(dataset, "AREA_OR_POINT", "Point", nullptr);
        Transform copy = t;
        GDALSetGeoTransform(dataset, copy.data());
        if (!system.empty()) {
            OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
            EXPECT_EQ(OSRSetFromUserInput(srs, system.c_str()), OGRERR_NONE);
            GDALSetSpatialRef(dataset, srs);
            OSRDestroySpatialReference(srs);
        }
        std::vector<unsigned char> samples = diskPicture();
        EXPECT_EQ(GDALRasterIO(GDALGetRasterBand(dataset, 1), GF_Write, 0, 0, kShapeWidth, kShapeHeight, samples.data(),
                               kShapeWidth, kShapeHeight, GDT_Byte, 0, 0),
                  CE_None);
        GDALClose(dataset);
        return path;
    }
};

/// `file` with reduced-resolution frames of a half and a quarter, which a scaled copy reads from.
fs::path withOverviews(const fs::path& file)
{
    GDALDatasetH dataset = GDALOpen(file.c_str(), GA_Update);
    EXPECT_NE(dataset, nullptr);
    int levels[] = {2, 4};
    EXPECT_EQ(GDALBuildOverviews(dataset, "AVERAGE", 2, levels, 0, nullptr, nullptr, nullptr), CE_None);
    GDALClose(dataset);
    return file;
}

const Transform kSouthUp{500000.0, 10.0, 0.0, 4500000.0, 0.0, 10.0};
const Transform kSheared{500000.0, 10.0, 3.0, 4500000.0, 1.0, -10.0};
const Transform kUnequal{500000.0, 300.0379, 0.0, 4500000.0, 0.0, -300.0418};
const Transform kMirrored{500000.0, -10.0, 0.0, 4500000.0, 0.0, -10.0};

// Every copy, plain, and scaled and turned with each kernel, puts the disks where GDAL puts them in the source.
TEST_F(GeoreferenceShapes, EveryCopyLiesWhereGdalPlacesItsSource)
{
    std::vector<std::pair<std::string, fs::path>> sources{
        {"south-up PNG", makeWorldFiled("south.png", "PNG", ".pgw", kSouthUp)},
        {"sheared PNG", makeWorldFiled("sheared.png", "PNG", ".pgw", kSheared)},
        {"mirrored PNG", makeWorldFiled("mirrored.png", "PNG", ".pgw", kMirrored)},
        {"south-up JPEG", makeWorldFiled("south.jpg", "JPEG", ".jgw", kSouthUp, {"QUALITY=98"})},
        {"sheared JPEG", makeWorldFiled("sheared.jpg", "JPEG", ".jgw", kSheared, {"QUALITY=98"})},
        {"south-up JPEG 2000", makeWorldFiled("south.jp2", "JP2OpenJPEG", ".j2w", kSouthUp,
                                              {"REVERSIBLE=YES", "QUALITY=100", "GMLJP2=NO", "GeoJP2=NO"})},
        {"sheared JPEG 2000", makeWorldFiled("sheared.jp2", "JP2OpenJPEG", ".j2w", kSheared,
                                             {"REVERSIBLE=YES", "QUALITY=100", "GMLJP2=NO", "GeoJP2=NO"})},
        {"sheared GeoTIFF", makeShapedGeoTiff("sheared.tif", kSheared)},
        {"south-up GeoTIFF", makeShapedGeoTiff("south.tif", kSouthUp)},
        {"unequal GeoTIFF", makeShapedGeoTiff("unequal.tif", kUnequal)},
        {"pixel-is-point GeoTIFF", makeShapedGeoTiff("point.tif", kUnequal, "EPSG:32633", true)},
        {"GeoTIFF of no system", makeShapedGeoTiff("local.tif", kSheared, "")},
        {"sheared GeoTIFF of reduced frames", withOverviews(makeShapedGeoTiff("reduced.tif", kSheared))},
    };
    const std::vector<std::vector<std::string>> roads{
        {},
        {"--scale", "0.37", "--rotate", "45", "--kernel", "nearest"},
        {"--scale", "0.37", "--rotate", "45", "--kernel", "triangle"},
        {"--scale", "0.37", "--rotate", "45", "--kernel", "cubic"},
        {"--scale", "0.37", "--rotate", "45", "--kernel", "bell"},
        {"--scale", "0.37", "--rotate", "45", "--kernel", "bspline"},
        {"--scale", "0.37", "--rotate", "45", "--kernel", "lanczos3"},
        {"--scale", "0.37", "--rotate", "45", "--kernel", "mitchell"},
        {"--region", "11,7,150,120", "--rotate", "30"},
    };
    for (const auto& [what, source] : sources) {
        if (source.empty())
            continue;
        ASSERT_TRUE(gdalView(source).georeferenced) << what;
        for (const char* extension : {"tif", "png", "jp2"}) {
            for (const auto& road : roads) {
                SCOPED_TRACE(what + " to " + extension + joined(road));
                fs::path out = dir_ / (std::string("copy.") + extension);
                Outcome result = convertAlong(source, out, road);
                if (writesNoSuchFiles(result))
                    continue;
                ASSERT_EQ(result.status, 0) << result.err;
                EXPECT_EQ(result.err.find("no georeference"), std::string::npos) << result.err;
                EXPECT_LT(worstDiskError(source, out), 0.15);
                for (const char* side : {"copy.pgw", "copy.tfw", "copy.j2w"})
                    fs::remove(dir_ / side);
                fs::remove(out);
            }
        }
    }
}

// A DEM copy of elevations lies where its source does when its grid, which runs north and east, can lie under the
// pixels: north-up, mirrored or turned by quarter turns. Under a shear or another turn no grid lies where the
// pixels do, and the host says that the copy keeps no georeference, whose grid names no system.
TEST_F(GeoreferenceShapes, ADemCopyLiesWhereItsSourceDoesOrSaysItKeepsNone)
{
    // Posts on whole multiples of their spacing, where GDAL's grid of a DEM puts them.
    const Transform southUp{500005.0, 10.0, 0.0, 4500005.0, 0.0, 10.0};
    const Transform mirrored{500005.0, -10.0, 0.0, 4500005.0, 0.0, -10.0};
    const fs::path south = makeShapedGeoTiff("south-floats.tif", southUp, "EPSG:32633", false, GDT_Float32);
    const fs::path mirror = makeShapedGeoTiff("mirrored-floats.tif", mirrored, "EPSG:32633", false, GDT_Float32);
    const fs::path sheared = makeShapedGeoTiff("sheared-floats.tif", kSheared, "EPSG:32633", false, GDT_Float32);
    const struct {
        fs::path source;
        std::vector<std::string> road;
        bool placed;
    } cases[] = {
        {south, {}, true},
        {south, {"--rotate", "90"}, true},
        {mirror, {}, true},
        {mirror, {"--rotate", "270"}, true},
        {south, {"--scale", "0.37", "--rotate", "45", "--kernel", "cubic"}, false},
        {sheared, {}, false},
    };
    for (const auto& [source, road, placed] : cases) {
        SCOPED_TRACE(source.filename().string() + joined(road));
        const fs::path out = dir_ / "copy.dem";
        fs::remove(out);
        Outcome result = convertAlong(source, out, road);
        ASSERT_EQ(result.status, 0) << result.err;
        const bool said = result.err.find("no georeference is kept") != std::string::npos;
        EXPECT_EQ(said, !placed) << result.err;
        if (placed) {
            EXPECT_LT(worstDiskError(source, out), 0.15);
            continue;
        }
        GDALDatasetH dataset = GDALOpen(out.c_str(), GA_ReadOnly);
        ASSERT_NE(dataset, nullptr);
        EXPECT_STREQ(GDALGetProjectionRef(dataset), "");
        GDALClose(dataset);
    }
}

// A georeference that places no picture gives the copy none, and the host says why.
TEST_F(GeoreferenceShapes, AnImpossibleGeoreferenceIsNone)
{
    const std::vector<std::pair<std::string, Transform>> cases{
        {"nan", {NAN, 10.0, 0.0, 4500000.0, 0.0, -10.0}},
        {"infinite", {500000.0, INFINITY, 0.0, 4500000.0, 0.0, -10.0}},
        {"singular", {500000.0, 10.0, 20.0, 4500000.0, 1.0, 2.0}},
        {"zero", {500000.0, 0.0, 0.0, 4500000.0, 0.0, 0.0}},
    };
    std::vector<std::pair<std::string, fs::path>> sources;
    sources.reserve(cases.size() + 2);
    for (const auto& [name, t] : cases)
        sources.emplace_back(name, makeShapedGeoTiff(name + ".tif", t));
    // Tie points with no scale, one of them not a number: alone, and among others.
    for (const int count : {1, 3}) {
        fs::path source = makeShapedGeoTiff("nan-ties-" + std::to_string(count) + ".tif", kUnequal, "");
        GDALDatasetH dataset = GDALOpen(source.c_str(), GA_Update);
        ASSERT_NE(dataset, nullptr);
        std::vector<GDAL_GCP> points(static_cast<size_t>(count));
        GDALInitGCPs(count, points.data());
        const double at[3][2] = {{0, 0}, {kShapeWidth, 0}, {0, kShapeHeight}};
        for (size_t i = 0; i < points.size(); ++i) {
            points[i].dfGCPPixel = at[i][0];
            points[i].dfGCPLine = at[i][1];
            const auto [x, y] = onMap(kUnequal, at[i][0], at[i][1]);
            points[i].dfGCPX = i == 0 ? NAN : x;
            points[i].dfGCPY = y;
        }
        OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
        OSRImportFromEPSG(srs, 32633);
        ASSERT_EQ(GDALSetGCPs2(dataset, count, points.data(), srs), CE_None);
        OSRDestroySpatialReference(srs);
        GDALDeinitGCPs(count, points.data());
        GDALClose(dataset);
        sources.emplace_back("not a number among " + std::to_string(count) + " tie points", source);
        // The same points in a GeoJP2 box.
        if (GDALDriverH jp2 = GDALGetDriverByName("JP2OpenJPEG"); jp2 != nullptr) {
            const fs::path boxed = fs::path(source).replace_extension(".jp2");
            GDALDatasetH from = GDALOpen(source.c_str(), GA_ReadOnly);
            const char* options[] = {"REVERSIBLE=YES", "GMLJP2=NO", nullptr};
            GDALClose(GDALCreateCopy(jp2, boxed.c_str(), from, false, const_cast<char**>(options), nullptr, nullptr));
            GDALClose(from);
            sources.emplace_back("GeoJP2 of not a number among " + std::to_string(count) + " tie points", boxed);
        }
    }
    for (const auto& [name, source] : sources) {
        SCOPED_TRACE(name);
        Outcome described = run({"info", source});
        ASSERT_EQ(described.status, 0) << described.err;
        EXPECT_EQ(described.out.find("origin:"), std::string::npos) << described.out;
        EXPECT_NE(described.err.find("the georeference cannot be used"), std::string::npos) << described.err;
        for (const char* extension : {"tif", "png"}) {
            fs::path out = dir_ / (source.filename().string() + "-copy." + extension);
            Outcome result = run({"convert", source, out});
            ASSERT_EQ(result.status, 0) << result.err;
            EXPECT_NE(result.err.find("georeference cannot be used"), std::string::npos) << result.err;
            EXPECT_FALSE(gdalView(out).georeferenced) << extension;
        }
    }
}

// A pixel-is-point GeoTIFF and the same picture as GeoJP2 lie in one place, where GDAL puts them; a TIFF copy is
// of pixel-is-point again, with the source's own tie point.
TEST_F(GeoreferenceShapes, PixelIsPointLiesWhereGeoJp2Does)
{
    fs::path point = makeShapedGeoTiff("point.tif", kUnequal, "EPSG:32633", true);
    GDALDriverH jp2 = GDALGetDriverByName("JP2OpenJPEG");
    if (jp2 == nullptr)
        GTEST_SKIP() << "GDAL has no JPEG 2000 driver to make the files";
    fs::path geoJp2 = dir_ / "point.jp2";
    {
        GDALDatasetH source = GDALOpen(point.c_str(), GA_ReadOnly);
        const char* options[] = {"REVERSIBLE=YES", "QUALITY=100", "GMLJP2=NO", nullptr};
        GDALClose(GDALCreateCopy(jp2, geoJp2.c_str(), source, false, const_cast<char**>(options), nullptr, nullptr));
        GDALClose(source);
    }
    const Transform gdal = gdalView(point).transform;
    ASSERT_EQ(gdalView(geoJp2).transform, gdal);
    for (const fs::path& file : {point, geoJp2}) {
        SCOPED_TRACE(file.filename().string());
        auto values = keyValues(run({"info", file}).out);
        std::istringstream origin(values["origin"]);
        double x = 0, y = 0;
        origin >> x >> y;
        EXPECT_NEAR(x, gdal[0], 1e-6);
        EXPECT_NEAR(y, gdal[3] + kShapeHeight * gdal[5], 1e-6);
    }
    fs::path copy = dir_ / "copy.tif";
    ASSERT_EQ(run({"convert", point, copy}).status, 0);
    expectCorners(gdalView(copy), gdal);
    auto tiePoint = [](const fs::path& file) {
        std::vector<double> tie;
        TIFF* tiff = TIFFOpen(file.c_str(), "r");
        std::uint16_t count = 0;
        double* values = nullptr;
        if (tiff != nullptr && TIFFGetField(tiff, 33922, &count, &values) == 1)
            tie.assign(values, values + count);
        if (tiff != nullptr)
            TIFFClose(tiff);
        return tie;
    };
    EXPECT_EQ(tiePoint(copy), tiePoint(point));
    GDALDatasetH dataset = GDALOpen(copy.c_str(), GA_ReadOnly);
    ASSERT_NE(dataset, nullptr);
    const char* type = GDALGetMetadataItem(dataset, "AREA_OR_POINT", nullptr);
    EXPECT_STREQ(type ? type : "", "Point");
    GDALClose(dataset);
}

// A source of no coordinate system gives its copies none.
TEST_F(GeoreferenceShapes, NoCoordinateSystemIsMadeUp)
{
    fs::path local = makeShapedGeoTiff("local.tif", kSheared, "");
    for (const char* extension : {"tif", "jp2"}) {
        SCOPED_TRACE(extension);
        fs::path out = dir_ / (std::string("copy.") + extension);
        Outcome result = run({"convert", local, out});
        if (writesNoSuchFiles(result))
            continue;
        ASSERT_EQ(result.status, 0) << result.err;
        GDALDatasetH dataset = GDALOpen(out.c_str(), GA_ReadOnly);
        ASSERT_NE(dataset, nullptr);
        EXPECT_EQ(GDALGetSpatialRef(dataset), nullptr) << GDALGetProjectionRef(dataset);
        GDALClose(dataset);
        expectCorners(gdalView(out), kSheared);
    }
}

// A GeoTIFF placed by control points alone gives them, with their system, to a TIFF or JPEG 2000 copy: as they are
// when the pixels are copied as they are, and moved with the pixels otherwise, so that the map they make puts the
// disks where the source's does. A PNG copy cannot hold them, and the host says so.
TEST_F(GeoreferenceShapes, ControlPointsAreKeptOrTheirLossIsSaid)
{
    fs::path source = makeShapedGeoTiff("points.tif", kUnequal, "");
    {
        GDALDatasetH dataset = GDALOpen(source.c_str(), GA_Update);
        ASSERT_NE(dataset, nullptr);
        std::vector<GDAL_GCP> points(5);
        GDALInitGCPs(int(points.size()), points.data());
        const double at[5][2] = {{0, 0}, {kShapeWidth, 0}, {0, kShapeHeight}, {kShapeWidth, kShapeHeight}, {61, 47}};
        for (size_t i = 0; i < points.size(); ++i) {
            points[i].dfGCPPixel = at[i][0];
            points[i].dfGCPLine = at[i][1];
            const auto [x, y] = onMap(kUnequal, at[i][0], at[i][1]);
            points[i].dfGCPX = x;
            points[i].dfGCPY = y;
        }
        OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
        OSRImportFromEPSG(srs, 32633);
        ASSERT_EQ(GDALSetGCPs2(dataset, int(points.size()), points.data(), srs), CE_None);
        OSRDestroySpatialReference(srs);
        GDALDeinitGCPs(int(points.size()), points.data());
        GDALClose(dataset);
    }
    ASSERT_FALSE(gdalView(source).georeferenced);
    const auto given = gdalControlPoints(source);
    ASSERT_EQ(given.first.size(), 5u);
    Outcome described = run({"info", source});
    EXPECT_EQ(keyValues(described.out)["control-points"].substr(0, 2), "5 ") << described.out;
    EXPECT_EQ(described.out.find("origin:"), std::string::npos);
    for (const char* extension : {"tif", "jp2"}) {
        for (const std::vector<std::string>& road :
             {std::vector<std::string>{},
              {"--scale", "0.37", "--rotate", "45", "--kernel", "lanczos3"},
              {"--region", "11,7,150,120", "--kernel", "bell", "--scale", "0.5"}}) {
            SCOPED_TRACE(extension + joined(road));
            fs::path out = dir_ / (std::string("copy.") + extension);
            Outcome result = convertAlong(source, out, road);
            if (writesNoSuchFiles(result))
                continue;
            ASSERT_EQ(result.status, 0) << result.err;
            EXPECT_EQ(result.err, "");
            const auto kept = gdalControlPoints(out);
            ASSERT_EQ(kept.first.size(), given.first.size());
            EXPECT_EQ(kept.second, "32633");
            if (road.empty()) {
                EXPECT_EQ(kept.first, given.first);
                // And read back by our own reader, the copy's copy keeps them too.
                fs::path again = dir_ / "again.tif";
                ASSERT_EQ(run({"convert", out, again}).status, 0);
                EXPECT_EQ(gdalControlPoints(again), given);
                fs::remove(again);
            } else {
                std::vector<GDAL_GCP> points(kept.first.size());
                GDALInitGCPs(int(points.size()), points.data());
                for (size_t i = 0; i < points.size(); ++i) {
                    points[i].dfGCPPixel = kept.first[i][0];
                    points[i].dfGCPLine = kept.first[i][1];
                    points[i].dfGCPX = kept.first[i][2];
                    points[i].dfGCPY = kept.first[i][3];
                }
                Transform fitted{};
                ASSERT_TRUE(GDALGCPsToGeoTransform(int(points.size()), points.data(), fitted.data(), true));
                GDALDeinitGCPs(int(points.size()), points.data());
                EXPECT_LT(worstDiskError(kUnequal, out, fitted), 0.15);
            }
            fs::remove(out);
        }
    }
    // A DEM, written from floats, holds no control points either: its grid is placed at (0, 0) in no system.
    const fs::path floats = dir_ / "points-floats.tif";
    {
        GDALDatasetH dataset = GDALOpen(source.c_str(), GA_ReadOnly);
        ASSERT_NE(dataset, nullptr);
        char* options[] = {const_cast<char*>("-ot"), const_cast<char*>("Float32"), nullptr};
        GDALTranslateOptions* translate = GDALTranslateOptionsNew(options, nullptr);
        GDALClose(GDALTranslate(floats.c_str(), dataset, translate, nullptr));
        GDALTranslateOptionsFree(translate);
        GDALClose(dataset);
    }
    for (const auto& [from, name] : {std::pair{source, "copy.png"}, {source, "copy.jpg"}, {floats, "copy.dem"}}) {
        SCOPED_TRACE(name);
        Outcome result = run({"convert", from, dir_ / name});
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_NE(result.err.find("the control points are not kept"), std::string::npos) << result.err;
        GDALDatasetH dataset = GDALOpen((dir_ / name).c_str(), GA_ReadOnly);
        ASSERT_NE(dataset, nullptr);
        EXPECT_STREQ(GDALGetProjectionRef(dataset), "");
        EXPECT_EQ(GDALGetGCPCount(dataset), 0);
        GDALClose(dataset);
    }
    EXPECT_FALSE(gdalView(dir_ / "copy.png").georeferenced);
}

} // namespace
