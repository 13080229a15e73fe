// Runs the sample host on pictures with side files beside them, made here by GDAL or by hand, and reads the
// copies back with GDAL: the place of every copy is the place GDAL reads from the source's side file.

#include <gtest/gtest.h>

#include <cpl_conv.h>
#include <cpl_error.h>
#include <gdal.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

/// GDAL's geotransform: origin x, pixel width, row term, origin y, column term, pixel height.
using Transform = std::array<double, 6>;

struct Outcome {
    int status = -1;
    std::string err;
};

std::string readAll(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeAll(const fs::path& file, const std::string& bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

/// The geotransform that GDAL reads from `path` and its side files, if any.
std::optional<Transform> gdalTransform(const fs::path& path)
{
    GDALDatasetH dataset = GDALOpen(path.c_str(), GA_ReadOnly);
    EXPECT_NE(dataset, nullptr) << path;
    if (dataset == nullptr)
        return std::nullopt;
    Transform t{};
    const bool placed = GDALGetGeoTransform(dataset, t.data()) == CE_None;
    GDALClose(dataset);
    return placed ? std::optional<Transform>(t) : std::nullopt;
}

/// The most that the copy's corners lie from the source's, in copy pixels: both the same size.
double cornerError(const Transform& ours, const Transform& theirs, int width, int height)
{
    double worst = 0;
    const double pixel = std::hypot(theirs[1], theirs[4]);
    for (const auto& [x, y] : {std::pair{0, 0}, {width, 0}, {0, height}, {width, height}}) {
        const double dx = (ours[0] + x * ours[1] + y * ours[2]) - (theirs[0] + x * theirs[1] + y * theirs[2]);
        const double dy = (ours[3] + x * ours[4] + y * ours[5]) - (theirs[3] + x * theirs[4] + y * theirs[5]);
        worst = std::max(worst, std::hypot(dx, dy) / pixel);
    }
    return worst;
}

std::string worldFile(const Transform& t)
{
    // A world file names the centre of the first pixel.
    char text[512];
    std::snprintf(text, sizeof text, "%.17g\n%.17g\n%.17g\n%.17g\n%.17g\n%.17g\n", t[1], t[4], t[2], t[5],
                  t[0] + 0.5 * t[1] + 0.5 * t[2], t[3] + 0.5 * t[4] + 0.5 * t[5]);
    return text;
}

/// A TAB file of `points`, each (x, y, column, row), in the form GIS tools write.
std::string tabFile(const std::vector<std::array<double, 4>>& points, const char* image)
{
    std::string text = "!table\n!version 300\n!charset WindowsLatin1\n\nDefinition Table\n  File \"";
    text += image;
    text += "\"\n  Type \"RASTER\"\n";
    for (std::size_t i = 0; i < points.size(); ++i) {
        char line[256];
        std::snprintf(line, sizeof line, "  (%.17g,%.17g) (%.17g,%.17g) Label \"Pt %zu\",\n", points[i][0],
                      points[i][1], points[i][2], points[i][3], i + 1);
        text += line;
    }
    return text + "  CoordSys Earth Projection 8, 104, \"m\", 15, 0, 0.9996, 500000, 0\n  Units \"m\"\n";
}

/// A version-2 resource file, byte by byte: its insertion point and scale.
std::string resourceFile(double x, double y, double scaleX, double scaleY)
{
    std::string bytes(174, '\0');
    std::memcpy(bytes.data(), "QRM RESOURCE FILE\r\x1a\r", 20);
    const auto put16 = [&](std::size_t at, std::uint16_t v) {
        bytes[at] = char(v & 0xFF);
        bytes[at + 1] = char(v >> 8);
    };
    const auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes[at + std::size_t(i)] = char((v >> (8 * i)) & 0xFF);
    };
    put16(26, 0x4949);
    put16(28, 2);
    put32(32, 44);
    put16(44, 8);
    const std::uint16_t tags[8] = {286, 287, 326, 327, 328, 329, 330, 331};
    const std::uint16_t types[8] = {12, 12, 12, 12, 4, 1, 1, 1};
    const double values[4] = {x, y, scaleX, scaleY};
    for (std::size_t i = 0; i < 8; ++i) {
        const std::size_t entry = 46 + 12 * i;
        put16(entry, tags[i]);
        put16(entry + 2, types[i]);
        put32(entry + 4, 1);
        if (i < 4) {
            put32(entry + 8, std::uint32_t(142 + 8 * i));
            std::uint64_t bits = 0;
            std::memcpy(&bits, &values[i], 8);
            for (int b = 0; b < 8; ++b)
                bytes[142 + 8 * i + std::size_t(b)] = char((bits >> (8 * b)) & 0xFF);
        }
    }
    return bytes;
}

constexpr int kWidth = 40;
constexpr int kHeight = 30;

class SampleHostSideFiles : public testing::Test {
protected:
    static void SetUpTestSuite() { GDALAllRegister(); }

    void SetUp() override
    {
        char pattern[] = "/tmp/sample-host-side-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    /// Runs the sample host with `arguments`; a host that waits 30 seconds is stopped, and fails the test.
    Outcome run(const std::vector<std::string>& arguments)
    {
        std::string command = "timeout 30 '" SAMPLE_HOST_FILE "'";
        for (const std::string& argument : arguments)
            command += " '" + argument + "'";
        command += " >/dev/null 2>'" + (dir_ / "stderr").string() + "'";
        const int status = std::system(command.c_str());
        Outcome result;
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.err = readAll(dir_ / "stderr");
        EXPECT_NE(result.status, 124) << "the host waited: " << command;
        return result;
    }

    /// `out` named afresh: it and the side files of an earlier copy removed.
    fs::path fresh(const std::string& name)
    {
        fs::path out = dir_ / name;
        fs::remove(out);
        for (const char* side : {".tfw", ".pgw", ".jgw", ".j2w", ".res", ".tiffw", ".jpegw"})
            fs::remove(fs::path(out).replace_extension(side));
        return out;
    }

    /// A picture of no georeference of its own that GDAL writes with `driver`.
    fs::path picture(const std::string& name, const char* driver)
    {
        fs::path path = dir_ / name;
        GDALDatasetH memory = GDALCreate(GDALGetDriverByName("MEM"), "", kWidth, kHeight, 1, GDT_Byte, nullptr);
        std::vector<unsigned char> samples(std::size_t(kWidth) * kHeight);
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<unsigned char>(i * 7);
        EXPECT_EQ(GDALRasterIO(GDALGetRasterBand(memory, 1), GF_Write, 0, 0, kWidth, kHeight, samples.data(), kWidth,
                               kHeight, GDT_Byte, 0, 0),
                  CE_None);
        GDALClose(GDALCreateCopy(GDALGetDriverByName(driver), path.c_str(), memory, false, nullptr, nullptr, nullptr));
        GDALClose(memory);
        fs::remove(path.string() + ".aux.xml");
        return path;
    }

    /// Copies `source` to each format, plainly, and checks that GDAL reads the copy where it reads the source.
    void expectCopiesWhereGdalPutsTheSource(const fs::path& source, const std::string& lacks = {})
    {
        const auto theirs = gdalTransform(source);
        ASSERT_TRUE(theirs) << "GDAL places no " << source;
        for (const char* extension : {"tif", "png", "jpg", "jp2"}) {
            SCOPED_TRACE(extension);
            const fs::path out = fresh(std::string("copy.") + extension);
            const Outcome result = run({"convert", source, out});
            ASSERT_EQ(result.status, 0) << result.err;
            if (!lacks.empty()) {
                EXPECT_NE(result.err.find(lacks), std::string::npos) << result.err;
            }
            const auto ours = gdalTransform(out);
            ASSERT_TRUE(ours) << result.err;
            EXPECT_LE(cornerError(*ours, *theirs, kWidth, kHeight), 1e-6) << result.err;
        }
    }

    fs::path dir_;
};

const Transform kPlace{500000, 10, 0, 4500000, 0, -10};

/// A side file is the image's name up to its last dot, and another picture's side file is never taken.
TEST_F(SampleHostSideFiles, DottedNamesTakeTheirOwnSideFilesAlone)
{
    const fs::path dotted = picture("ortho.2020.tif", "GTiff");
    writeAll(dir_ / "ortho.2020.tfw", worldFile(kPlace));
    picture("ortho.tif", "GTiff");
    Transform away = kPlace;
    away[0] += 500 * 10;
    writeAll(dir_ / "ortho.tab",
             tabFile({{away[0], away[3], 0, 0}, {away[0] + 400, away[3], 40, 0}, {away[0], away[3] - 300, 0, 30}},
                     "ortho.tif"));
    expectCopiesWhereGdalPutsTheSource(dotted);

    const fs::path png = picture("a.b.png", "PNG");
    picture("a.png", "PNG");
    writeAll(dir_ / "a.pgw", worldFile(away));
    writeAll(dir_ / "a.tab", tabFile({{0, 0, 0, 0}, {40, 0, 40, 0}, {0, -30, 0, 30}}, "a.png"));
    writeAll(dir_ / "a.res", resourceFile(1, 2, 3, 3));
    EXPECT_FALSE(gdalTransform(png));
    const Outcome result = run({"convert", png, fresh("b.tif")});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_FALSE(gdalTransform(dir_ / "b.tif"));

    writeAll(dir_ / "a.b.pgw", worldFile(kPlace));
    expectCopiesWhereGdalPutsTheSource(png);

    // A dotted copy gets its own world file, and the one of the picture that shares its first part is untouched.
    const std::string before = readAll(dir_ / "a.pgw");
    for (const auto& [name, world] : {std::pair{"a.c.png", ".pgw"}, {"a.c.jpeg", ".jgw"}}) {
        const fs::path out = fresh(name);
        const Outcome copied = run({"convert", png, out});
        ASSERT_EQ(copied.status, 0) << copied.err;
        EXPECT_TRUE(fs::exists(fs::path(out).replace_extension(world))) << name;
        const auto ours = gdalTransform(out);
        ASSERT_TRUE(ours) << name;
        EXPECT_LE(cornerError(*ours, kPlace, kWidth, kHeight), 1e-6) << name;
    }
    EXPECT_EQ(readAll(dir_ / "a.pgw"), before);
}

/// ".tiff" and ".jpeg" pictures take ".tfw" and ".jgw" world files, and a JPEG copy named ".jpeg" gets one.
TEST_F(SampleHostSideFiles, LongExtensionsTakeTheirShortWorldFiles)
{
    const fs::path tiff = picture("x.tiff", "GTiff");
    writeAll(dir_ / "x.tfw", worldFile(kPlace));
    expectCopiesWhereGdalPutsTheSource(tiff);
    const fs::path jpeg = picture("y.jpeg", "JPEG");
    writeAll(dir_ / "y.jgw", worldFile(kPlace));
    expectCopiesWhereGdalPutsTheSource(jpeg);

    const Outcome result = run({"convert", tiff, fresh("copy.jpeg")});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(fs::exists(dir_ / "copy.jgw"));
    EXPECT_FALSE(fs::exists(dir_ / "copy.jpegw"));
    const auto ours = gdalTransform(dir_ / "copy.jpeg");
    ASSERT_TRUE(ours);
    EXPECT_LE(cornerError(*ours, kPlace, kWidth, kHeight), 1e-6);
}

/// World files with decimal commas, and side files longer than their readers take whole.
TEST_F(SampleHostSideFiles, CommasAndLongFilesAreReadAsGdalReadsThem)
{
    const fs::path comma = picture("comma.png", "PNG");
    writeAll(dir_ / "comma.pgw", "2,5\n0\n0\n-2,5\n500001,25\n4499998,75\n");
    expectCopiesWhereGdalPutsTheSource(comma);

    const fs::path padded = picture("padded.png", "PNG");
    std::string text = worldFile(kPlace);
    for (int i = 0; i < 600; ++i)
        text += std::string(79, ' ') + "\n";
    ASSERT_GT(text.size(), 32768u);
    writeAll(dir_ / "padded.pgw", text);
    expectCopiesWhereGdalPutsTheSource(padded);

    // GDAL reads TAB files beside TIFF and JPEG pictures.
    const fs::path long_tab = picture("long.tif", "GTiff");
    std::string tab =
        tabFile({{500000, 4500000, 0, 0}, {500400, 4500000, 40, 0}, {500000, 4499700, 0, 30}}, "long.tif");
    while (tab.size() <= 1048576)
        tab += "! " + std::string(150, '-') + "\n";
    writeAll(dir_ / "long.tab", tab);
    expectCopiesWhereGdalPutsTheSource(long_tab, "the coordinate system is not kept");
}

/// A TAB file of a turned grid, and one of pixel centres, lie where GDAL fits them; their coordinate system is
/// said to be lost.
TEST_F(SampleHostSideFiles, TabFilesArePlacedByAllTheirPoints)
{
    const double turn = 30 * std::numbers::pi / 180;
    const auto at = [&](double column, double row) {
        return std::array<double, 4>{500000 + 10 * std::cos(turn) * column + 10 * std::sin(turn) * row,
                                     4000000 + 10 * std::sin(turn) * column - 10 * std::cos(turn) * row, column, row};
    };
    const fs::path turned = picture("turned.tif", "GTiff");
    writeAll(dir_ / "turned.tab", tabFile({at(0, 0), at(40, 0), at(0, 30), at(40, 30)}, "turned.tif"));
    expectCopiesWhereGdalPutsTheSource(turned, "the coordinate system is not kept");

    const fs::path centres = picture("centres.jpg", "JPEG");
    writeAll(dir_ / "centres.tab", tabFile({{1000.5, 1999.5, 0.5, 0.5},
                                            {1039.5, 1999.5, 39.5, 0.5},
                                            {1000.5, 1970.5, 0.5, 29.5},
                                            {1039.5, 1970.5, 39.5, 29.5}},
                                           "centres.jpg"));
    expectCopiesWhereGdalPutsTheSource(centres);
}

/// A pipe, a folder or a device where a side file is looked for is passed over at once.
TEST_F(SampleHostSideFiles, OnlyRegularFilesAreRead)
{
    const fs::path piped = picture("piped.png", "PNG");
    ASSERT_EQ(mkfifo((dir_ / "piped.pgw").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((dir_ / "piped.res").c_str(), 0600), 0);
    fs::create_directory(dir_ / "piped.tab");
    Outcome result = run({"info", piped});
    EXPECT_EQ(result.status, 0) << result.err;
    result = run({"convert", piped, fresh("copy.tif")});
    EXPECT_EQ(result.status, 0) << result.err;

    const fs::path device = picture("device.png", "PNG");
    fs::create_symlink("/dev/zero", dir_ / "device.pgw");
    result = run({"convert", device, fresh("copy.png")});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_FALSE(gdalTransform(dir_ / "copy.png"));
}

/// A side file that places no picture is no georeference: the host says why and the copy is made without it.
TEST_F(SampleHostSideFiles, ImpossibleSideFilesBlockNoCopy)
{
    struct Case {
        const char* name;
        const char* side;
        std::string bytes;
        const char* kind;
    };
    const Case cases[] = {
        {"nan-scale", ".res", resourceFile(500000, 4500000, NAN, NAN), "resource file"},
        {"zero-scale", ".res", resourceFile(500000, 4500000, 0, 0), "resource file"},
        {"nan-world", ".pgw", "nan\n0\n0\n-10\n500005\n4499995\n", "world file"},
        {"singular-world", ".pgw", "10\n20\n5\n10\n500005\n4499995\n", "world file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path source = picture(std::string(c.name) + ".png", "PNG");
        writeAll(dir_ / (std::string(c.name) + c.side), c.bytes);
        for (const char* extension : {"tif", "png"}) {
            const fs::path out = fresh(std::string("copy.") + extension);
            const Outcome result = run({"convert", source, out});
            ASSERT_EQ(result.status, 0) << result.err;
            EXPECT_NE(result.err.find("cannot be used"), std::string::npos) << result.err;
            EXPECT_NE(result.err.find(c.kind), std::string::npos) << result.err;
            EXPECT_FALSE(fs::exists(dir_ / "copy.pgw"));
            EXPECT_FALSE(gdalTransform(out));
        }
        const Outcome described = run({"info", source});
        EXPECT_EQ(described.status, 0);
        EXPECT_NE(described.err.find(c.kind), std::string::npos) << described.err;
    }

    // A sound world file beside an impossible resource file places the copies.
    const fs::path both = picture("both.png", "PNG");
    writeAll(dir_ / "both.res", resourceFile(1, 2, NAN, NAN));
    writeAll(dir_ / "both.pgw", worldFile(kPlace));
    expectCopiesWhereGdalPutsTheSource(both);
}

} // namespace
