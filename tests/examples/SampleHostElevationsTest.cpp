// Elevations and other data through the sample host, read back with GDAL: the coordinate systems that a DEM
// names, and the no-data value of every data type through copies, scales and turns.

#include "SampleHostRun.h"

#include <gdal.h>
#include <ogr_srs_api.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using Transform = std::array<double, 6>;

class SampleHostElevations : public Testing::SampleHostRun {
protected:
    /// A one-band GeoTIFF that GDAL writes in `system` (0 for none), of `samples` row by row as doubles, with
    /// the no-data value `noData` unless it is null.
    fs::path makeGrid(const std::string& name, int width, int height, const Transform& transform, int system,
                      GDALDataType type, const std::vector<double>& samples, const double* noData = nullptr)
    {
        fs::path path = dir_ / name;
        GDALDatasetH dataset = GDALCreate(GDALGetDriverByName("GTiff"), path.c_str(), width, height, 1, type, nullptr);
        EXPECT_NE(dataset, nullptr);
        Transform copy = transform;
        GDALSetGeoTransform(dataset, copy.data());
        if (system != 0) {
            OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
            EXPECT_EQ(OSRImportFromEPSG(srs, system), OGRERR_NONE);
            GDALSetSpatialRef(dataset, srs);
            OSRDestroySpatialReference(srs);
        }
        std::vector<double> values = samples;
        EXPECT_EQ(GDALRasterIO(GDALGetRasterBand(dataset, 1), GF_Write, 0, 0, width, height, values.data(), width,
                               height, GDT_Float64, 0, 0),
                  CE_None);
        if (noData != nullptr)
            GDALSetRasterNoDataValue(GDALGetRasterBand(dataset, 1), *noData);
        GDALClose(dataset);
        return path;
    }
};

/// Whether GDAL reads `file` in the system of EPSG code `code`; for 0, whether it reads no system.
bool gdalReadsSystem(const fs::path& file, int code)
{
    GDALDatasetH dataset = GDALOpen(file.c_str(), GA_ReadOnly);
    if (dataset == nullptr)
        return false;
    OGRSpatialReferenceH read = GDALGetSpatialRef(dataset);
    bool same = read == nullptr;
    if (code != 0 && read != nullptr) {
        OGRSpatialReferenceH expected = OSRNewSpatialReference(nullptr);
        const char* options[] = {"CRITERION=EQUIVALENT", "IGNORE_DATA_AXIS_TO_SRS_AXIS_MAPPING=YES", nullptr};
        same = OSRImportFromEPSG(expected, code) == OGRERR_NONE && OSRIsSameEx(read, expected, options);
        OSRDestroySpatialReference(expected);
    } else if (code != 0) {
        same = false;
    }
    GDALClose(dataset);
    return same;
}

Transform gdalTransform(const fs::path& file)
{
    Transform t{};
    GDALDatasetH dataset = GDALOpen(file.c_str(), GA_ReadOnly);
    if (dataset != nullptr) {
        GDALGetGeoTransform(dataset, t.data());
        GDALClose(dataset);
    }
    return t;
}

std::vector<double> ramp(int width, int height)
{
    std::vector<double> samples(std::size_t(width) * height);
    for (int i = 0; i < width * height; ++i)
        samples[std::size_t(i)] = 100 + (i * 37) % 500;
    return samples;
}

// Each system that a DEM header names travels both ways as GDAL reads it: a GeoTIFF in it gives a DEM that
// GDAL reads in the same system at the same place, and GDAL's own DEM of it gives a TIFF in it. A system that no
// header names is not claimed, and the host says so.
TEST_F(SampleHostElevations, ADemKeepsTheSystemsItsHeaderNamesAndSaysItLosesTheOthers)
{
    struct Case {
        const char* name;
        int code;
        Transform transform; // posts on whole multiples of the cell, as a DEM lays them
        bool held;
        bool gdalWrites; ///< whether GDAL writes a DEM of the system
    };
    const double arc = 1.0 / 3600;
    const Case cases[] = {
        {"utm-south", 32733, {500010 - 15, 30, 0, 6999990 + 15, 0, -30}, true, true},
        {"utm-north", 32633, {500010 - 15, 30, 0, 4099980 + 15, 0, -30}, true, true},
        {"nad83", 4269, {-100 - arc / 2, arc, 0, 40 + arc / 2, 0, -arc}, true, true},
        {"state-plane-feet", 2227, {6000000 - 50, 100, 0, 2100000 + 50, 0, -100}, true, false},
        {"state-plane-metres", 26943, {2000000 - 15, 30, 0, 600000 + 15, 0, -30}, true, false},
        {"web-mercator", 3857, {1000020 - 15, 30, 0, 7000020 + 15, 0, -30}, false, false},
        {"etrs89-utm", 25833, {500010 - 15, 30, 0, 6000000 + 15, 0, -30}, false, false},
    };
    constexpr int kWidth = 12, kHeight = 9;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path source = makeGrid(std::string(c.name) + ".tif", kWidth, kHeight, c.transform, c.code,
                                         GDT_Float32, ramp(kWidth, kHeight));
        const fs::path dem = dir_ / (std::string(c.name) + ".dem");
        const auto written = run({"convert", source, dem});
        ASSERT_EQ(written.status, 0) << written.err;
        EXPECT_TRUE(gdalReadsSystem(dem, c.held ? c.code : 0));
        EXPECT_EQ(written.err.find("the coordinate system is not kept") != std::string::npos, !c.held) << written.err;
        const Transform placed = gdalTransform(dem);
        EXPECT_NEAR(placed[0], c.transform[0], 0.01 * c.transform[1]);
        EXPECT_NEAR(placed[3], c.transform[3], 0.01 * c.transform[1]);
        if (!c.gdalWrites)
            continue;
        // GDAL's DEM of the system, copied to TIFF.
        GDALDatasetH tiff = GDALOpen(source.c_str(), GA_ReadOnly);
        const fs::path theirs = dir_ / (std::string(c.name) + ".gdal.dem");
        GDALClose(
            GDALCreateCopy(GDALGetDriverByName("USGSDEM"), theirs.c_str(), tiff, false, nullptr, nullptr, nullptr));
        GDALClose(tiff);
        ASSERT_TRUE(gdalReadsSystem(theirs, c.code));
        const fs::path copy = dir_ / (std::string(c.name) + ".copy.tif");
        const auto copied = run({"convert", theirs, copy});
        ASSERT_EQ(copied.status, 0) << copied.err;
        EXPECT_TRUE(gdalReadsSystem(copy, c.code));
    }
}

/// GDAL's samples of band 1 of `file` as doubles, and its no-data value, if any.
struct GdalSamples {
    std::vector<double> values;
    std::optional<double> noData;
    GDALDataType type = GDT_Unknown;
};

GdalSamples gdalSamples(const fs::path& file)
{
    GdalSamples read;
    GDALDatasetH dataset = GDALOpen(file.c_str(), GA_ReadOnly);
    if (dataset == nullptr)
        return read;
    GDALRasterBandH band = GDALGetRasterBand(dataset, 1);
    const int width = GDALGetRasterXSize(dataset), height = GDALGetRasterYSize(dataset);
    read.values.resize(std::size_t(width) * height);
    EXPECT_EQ(GDALRasterIO(band, GF_Read, 0, 0, width, height, read.values.data(), width, height, GDT_Float64, 0, 0),
              CE_None);
    int has = 0;
    const double value = GDALGetRasterNoDataValue(band, &has);
    if (has)
        read.noData = value;
    read.type = GDALGetRasterDataType(band);
    GDALClose(dataset);
    return read;
}

bool same(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

// A constant field beside a border of no data, of every data type, copied to TIFF plainly, by region, scaled and
// turned: GDAL reads the copy in the source's type with its no-data value, and every sample is the field's value
// or the no-data value, never a blend of the two.
TEST_F(SampleHostElevations, TheNoDataValueOfEveryTypeTravelsAndIsBlendedWithNothing)
{
    struct Case {
        const char* name;
        GDALDataType type;
        double noData;
        double field;
    };
    const Case cases[] = {
        {"int16", GDT_Int16, -32768, 1000},
        {"uint16", GDT_UInt16, 65535, 1000},
        {"uint8", GDT_Byte, 255, 100},
        {"float", GDT_Float32, -32768, 1000},
        {"nan", GDT_Float32, std::nan(""), 1000},
        {"int32", GDT_Int32, -9999, 1000},
    };
    const std::vector<std::vector<std::string>> roads = {{},
                                                         {"--region", "3,2,30,20"},
                                                         {"--scale", "0.37"},
                                                         {"--rotate", "45"},
                                                         {"--rotate", "30"},
                                                         {"--scale", "0.37", "--rotate", "45", "--kernel", "lanczos3"},
                                                         {"--rotate", "90"}};
    constexpr int kWidth = 40, kHeight = 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> samples(std::size_t(kWidth) * kHeight, c.field);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (x < 5 || y < 3 || (x > 20 && x < 24 && y > 10 && y < 14))
                    samples[std::size_t(y) * kWidth + x] = c.noData;
        const fs::path source = makeGrid(std::string(c.name) + ".tif", kWidth, kHeight,
                                         {500000, 30, 0, 4100000, 0, -30}, 32633, c.type, samples, &c.noData);
        for (const auto& road : roads) {
            SCOPED_TRACE(testing::PrintToString(road));
            const fs::path copy = dir_ / "copy.tif";
            fs::remove(copy);
            std::vector<std::string> arguments{"convert", source, copy};
            arguments.insert(arguments.end(), road.begin(), road.end());
            const auto result = run(arguments);
            if (c.type == GDT_Int32 && !road.empty() && road.front() == "--scale")
                continue; // 32-bit integers are not resampled
            ASSERT_EQ(result.status, 0) << result.err;
            const GdalSamples read = gdalSamples(copy);
            EXPECT_EQ(read.type, c.type);
            ASSERT_TRUE(read.noData.has_value());
            EXPECT_TRUE(same(*read.noData, c.noData)) << *read.noData;
            int field = 0, missing = 0;
            for (double v : read.values) {
                field += v == c.field;
                missing += same(v, c.noData);
            }
            EXPECT_GT(field, 0);
            EXPECT_GT(missing, 0);
            EXPECT_EQ(field + missing, int(read.values.size()));
        }
    }
}

// A copy to a format that holds no no-data value says so, and a turned picture whose source names none says what
// fills its corners.
TEST_F(SampleHostElevations, ACopyThatLosesTheNoDataValueOrFillsCornersSaysSo)
{
    const double noData = 255;
    const std::vector<double> field(200, 100);
    const fs::path gray =
        makeGrid("gray.tif", 20, 10, {500000, 30, 0, 4100000, 0, -30}, 32633, GDT_Byte, field, &noData);
    for (const char* out : {"copy.png", "copy.jpg", "copy.jp2"}) {
        const auto result = run({"convert", gray, dir_ / out});
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_NE(result.err.find("the no-data value 255 is not kept"), std::string::npos) << out << result.err;
    }
    const fs::path whole = makeGrid("whole.tif", 20, 10, {500000, 30, 0, 4100000, 0, -30}, 32633, GDT_Int16, field);
    auto result = run({"convert", whole, dir_ / "turned.tif", "--rotate", "30"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.err.find("the corners around the turned picture hold 0, which is not marked as no data"),
              std::string::npos)
        << result.err;
    EXPECT_FALSE(gdalSamples(dir_ / "turned.tif").noData.has_value());
    // Float corners hold the lowest float, which no elevation reaches, and the copy marks it as no data.
    const fs::path floats = makeGrid("floats.tif", 20, 10, {500000, 30, 0, 4100000, 0, -30}, 32633, GDT_Float32, field);
    result = run({"convert", floats, dir_ / "turned-floats.tif", "--rotate", "30"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.err.find("written as the no-data value"), std::string::npos) << result.err;
    const auto read = gdalSamples(dir_ / "turned-floats.tif");
    ASSERT_TRUE(read.noData.has_value());
    EXPECT_EQ(*read.noData, double(std::numeric_limits<float>::lowest()));
    // A quarter turn makes no corners.
    result = run({"convert", whole, dir_ / "quarter.tif", "--rotate", "90"});
    EXPECT_EQ(result.err.find("corners"), std::string::npos) << result.err;
}

/// The `key: values` lines of the host's `info` of `file`, each as its numbers.
std::map<std::string, std::vector<double>> infoNumbers(const std::string& printed)
{
    std::map<std::string, std::vector<double>> lines;
    std::istringstream in(printed);
    std::string line;
    while (std::getline(in, line)) {
        const auto colon = line.find(": ");
        if (colon == std::string::npos)
            continue;
        std::istringstream numbers(line.substr(colon + 2));
        double v = 0;
        while (numbers >> v)
            lines[line.substr(0, colon)].push_back(v);
    }
    return lines;
}

// For every shape of map, and every turn of it, `info` prints as the origin the lower-left corner of the map it
// prints beside it: pixel corner (0, height).
TEST_F(SampleHostElevations, InfoPrintsTheLowerLeftCornerOfItsMapAsTheOrigin)
{
    constexpr int kWidth = 17, kHeight = 14;
    const std::vector<double> field(std::size_t(kWidth) * kHeight, 7);
    const Transform shapes[] = {{500000, 10, 0, 4000000, 0, 10},      // south-up
                                {500170, -10, 0, 4000140, 0, -10},    // mirrored
                                {500000, 10, 3, 4000140, 2, -10},     // sheared
                                {500000, 8.66, 5, 4000140, 5, -8.66}, // turned
                                {500000, 10, 0, 4000140, 0, -10}};
    int shape = 0;
    for (const Transform& t : shapes) {
        SCOPED_TRACE(shape);
        const fs::path tiff =
            makeGrid("shape" + std::to_string(shape) + ".tif", kWidth, kHeight, t, 32633, GDT_Byte, field);
        // The same map in a world file beside a PNG.
        const fs::path png = dir_ / ("shape" + std::to_string(shape) + ".png");
        GDALDatasetH from = GDALOpen(tiff.c_str(), GA_ReadOnly);
        char* noWorld[] = {const_cast<char*>("WORLDFILE=NO"), nullptr};
        GDALClose(GDALCreateCopy(GDALGetDriverByName("PNG"), png.c_str(), from, false, noWorld, nullptr, nullptr));
        GDALClose(from);
        {
            std::ofstream world(dir_ / ("shape" + std::to_string(shape) + ".pgw"));
            world.precision(17);
            world << t[1] << "\n"
                  << t[4] << "\n"
                  << t[2] << "\n"
                  << t[5] << "\n"
                  << t[0] + 0.5 * (t[1] + t[2]) << "\n"
                  << t[3] + 0.5 * (t[4] + t[5]) << "\n";
        }
        ++shape;
        for (const fs::path& source : {tiff, png}) {
            for (const char* turn : {"", "90", "270", "30"}) {
                for (const char* extension : {"tif", "png", "jp2"}) {
                    SCOPED_TRACE(source.filename().string() + " " + turn + " " + extension);
                    const fs::path copy = dir_ / (std::string("copy.") + extension);
                    for (const char* side : {"copy.tif", "copy.png", "copy.jp2", "copy.tfw", "copy.pgw", "copy.j2w"})
                        fs::remove(dir_ / side);
                    std::vector<std::string> arguments{"convert", source, copy};
                    if (*turn)
                        arguments.insert(arguments.end(), {"--rotate", turn});
                    ASSERT_EQ(run(arguments).status, 0);
                    ASSERT_EQ(run({"info", copy}, dir_ / "info.txt").status, 0);
                    auto info = infoNumbers(readText(dir_ / "info.txt"));
                    ASSERT_EQ(info["origin"].size(), 2u);
                    ASSERT_EQ(info["map"].size(), 6u);
                    const auto& m = info["map"];
                    const double rows = info["height"].at(0);
                    EXPECT_NEAR(info["origin"][0], m[1] * rows + m[2], 1e-6);
                    EXPECT_NEAR(info["origin"][1], m[4] * rows + m[5], 1e-6);
                }
            }
        }
    }
}

} // namespace
