// Runs the host guide's programs on files that GDAL makes, and holds what they print and write to what GDAL reads
// from the same files.

#include <gtest/gtest.h>

#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using GeoTransform = std::array<double, 6>;

// The status is the exit code, or -1 when the command did not exit normally. The two texts are
// what the program wrote to standard output and standard error.
struct Ran {
    int status = -1;
    std::string out;
    std::string err;
};

// Gives each test a folder of its own, a way to run an example program there and a maker of input
// files. The tests then open the same files with GDAL and compare.
class GuideExamples : public testing::Test {
protected:
    // Drivers must be registered before GetDriverByName or Open can find them; once for the whole
    // suite is enough.
    static void SetUpTestSuite() { GDALAllRegister(); }

    void SetUp() override
    {
        // The process id and the test name keep tests that run at the same time in separate
        // processes out of each other's folders.
        dir_ = fs::temp_directory_path() / ("ovin-guide-" + std::to_string(::getpid()) + "-" +
                                            testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    // Runs after a failed ASSERT as well, so the folder does not outlive its test.
    void TearDown() override { fs::remove_all(dir_); }

    /// Runs examples/PROGRAM with `arguments`; each argument is a plain word or path.
    Ran run(const std::string& program, const std::vector<std::string>& arguments)
    {
        std::string line = std::string(EXAMPLES_DIR) + "/" + program;
        for (const std::string& argument : arguments)
            line += " '" + argument + "'";
        // Each run overwrites these two files, so their text is read into the result before
        // returning and stays valid after a later run.
        const fs::path out = dir_ / "out.txt", err = dir_ / "err.txt";
        // The value from system is a wait status and not an exit code: on Linux, a program that
        // exits with 1 gives 256. The macros in the return statement unpack it.
        const int status = std::system((line + " >" + out.string() + " 2>" + err.string()).c_str());
        // Inserting an empty file sets the fail bit of the text stream, but str() still gives the
        // empty string that is wanted for a silent program.
        auto slurp = [](const fs::path& file) {
            std::ostringstream text;
            text << std::ifstream(file).rdbuf();
            return text.str();
        };
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), slurp(err)};
    }

    /// A GeoTIFF of random bytes in `bands` bands, placed by `transform` in UTM zone 11 north.
    fs::path geoTiff(const std::string& name, int width, int height, int bands, GeoTransform transform,
                     GDALDataType type = GDT_Byte)
    {
        fs::path path = dir_ / name;
        GDALDataset* file =
            GetGDALDriverManager()->GetDriverByName("GTiff")->Create(path.c_str(), width, height, bands, type, nullptr);
        EXPECT_NE(file, nullptr);
        file->SetGeoTransform(transform.data());
        OGRSpatialReference utm;
        utm.importFromEPSG(32611);
        file->SetSpatialRef(&utm);
        // The fixed seed gives the same samples in each run, so a failure can be repeated.
        std::mt19937 random(7);
        // Holds one band, counted in bytes: a 40 x 30 band of GDT_Int16 takes 2400. The buffer is
        // refilled for each band, so bands differ from one another.
        std::vector<std::uint8_t> samples(std::size_t(width) * height * GDALGetDataTypeSizeBytes(type));
        // GDAL numbers bands from 1.
        for (int band = 1; band <= bands; ++band) {
            for (auto& sample : samples)
                sample = static_cast<std::uint8_t>(random());
            EXPECT_EQ(file->GetRasterBand(band)->RasterIO(GF_Write, 0, 0, width, height, samples.data(), width, height,
                                                          type, 0, 0, nullptr),
                      CE_None);
        }
        // Closing writes out what GDAL still holds in memory. The example programs are separate
        // processes and read the file from disk, so this must come before the path is handed on.
        GDALClose(file);
        return path;
    }

    // Set anew by SetUp and deleted with its contents by TearDown; input, output and captured text
    // all go here.
    fs::path dir_;
};

/// The value after "KEY: " on its line of `text`.
std::string field(const std::string& text, const std::string& key)
{
    // For the key "size" and the line "size: 300 x 700", the value starts 6 characters after the
    // match and is 9 long. A missing key gives an empty string, and a last line without a line end
    // is taken to the end of the text. The first match counts, even as the tail of a longer label.
    const std::size_t at = text.find(key + ": ");
    return at == std::string::npos ? "" : text.substr(at + key.size() + 2, text.find('\n', at) - at - key.size() - 2);
}

TEST_F(GuideExamples, DescribePrintsWhatGdalReads)
{
    // North up as usual, then stored bottom up: the lower left corner is the upright image's in both.
    for (const GeoTransform transform :
         {GeoTransform{440000, 10, 0, 3750000, 0, -10}, GeoTransform{440000, 10, 0, 3743000, 0, 10}}) {
        const Ran ran = run("describe", {geoTiff("utm.tif", 300, 700, 3, transform).string()});
        ASSERT_EQ(ran.status, 0) << ran.err;
        GDALDataset* file = GDALDataset::Open((dir_ / "utm.tif").c_str(), GDAL_OF_RASTER);
        ASSERT_NE(file, nullptr);
        GeoTransform read{};
        file->GetGeoTransform(read.data());
        // Row edge 700 lies at 3750000 - 7000 = 3743000 in the first pass and at 3743000 + 7000 =
        // 3750000 in the second. The smaller of the two ends is therefore 3743000 both times.
        const double south = std::min(read[3], read[3] + file->GetRasterYSize() * read[5]);
        std::ostringstream expected;
        // With the default six digits, 3743000 would be printed as 3.743e+06 and would not match.
        expected.precision(17);
        expected << read[0] << " " << south;
        EXPECT_EQ(field(ran.out, "size"),
                  std::to_string(file->GetRasterXSize()) + " x " + std::to_string(file->GetRasterYSize()));
        EXPECT_EQ(field(ran.out, "model"), "rgb, 24 bits");
        EXPECT_EQ(field(ran.out, "lower left"), expected.str());
        EXPECT_EQ(field(ran.out, "pixel"), "10 x 10, units 4"); // metres
        // The spatial reference belongs to the dataset, so it has to be read before GDALClose.
        EXPECT_EQ(field(ran.out, "epsg"), file->GetSpatialRef()->GetAuthorityCode(nullptr));
        GDALClose(file);
    }
}

TEST_F(GuideExamples, DescribeRefusesAFrameWithoutADataModel)
{
    // Five bands of 16-bit samples must be refused with a message and exit code 1.
    const Ran ran = run("describe", {geoTiff("five.tif", 40, 30, 5, {0, 1, 0, 30, 0, -1}, GDT_Int16).string()});
    EXPECT_EQ(ran.status, 1);
    EXPECT_NE(ran.err.find("pixels of a layout that is not read"), std::string::npos) << ran.err;
}

TEST_F(GuideExamples, WindowWritesTheHalvedSquareWhereGdalPlacesIt)
{
    const GeoTransform north{440000, 10, 0, 3750000, 0, -10};
    // Turned by 30 degrees counter-clockwise, with square pixels of 10 m.
    const double c = 10 * std::cos(M_PI / 6), s = 10 * std::sin(M_PI / 6);
    const GeoTransform turned{440000, c, s, 3750000, s, -c};
    // Axes that are not square: a mirror of no turn and corner, kept whole.
    const GeoTransform sheared{440000, 10, 3, 3750000, 1, -10};
    for (const GeoTransform& transform : {north, turned, sheared}) {
        const fs::path in = geoTiff("big.tif", 900, 700, 3, transform), out = dir_ / "window.png";
        // The two numbers are the column and row of the window's top left corner in the source.
        // The window is 512 pixels square and is written at half that size.
        const Ran ran = run("window", {in.string(), "200", "100", out.string()});
        ASSERT_EQ(ran.status, 0) << ran.err;
        GDALDataset* source = GDALDataset::Open(in.c_str(), GDAL_OF_RASTER);
        GDALDataset* written = GDALDataset::Open(out.c_str(), GDAL_OF_RASTER);
        ASSERT_NE(written, nullptr);
        ASSERT_EQ(written->GetRasterXSize(), 256);
        ASSERT_EQ(written->GetRasterYSize(), 256);
        // GDAL finds the world file beside the PNG: the window's top left corner, pixels twice as large.
        GeoTransform placed{};
        ASSERT_EQ(written->GetGeoTransform(placed.data()), CE_None);
        // For the north-up case the corner is 440000 + 2000 = 442000 and 3750000 - 1000 = 3749000,
        // with pixels of 20. In the sheared case both offsets count in each coordinate, which
        // gives 442300 and 3749200.
        const GeoTransform expected{
            transform[0] + 200 * transform[1] + 100 * transform[2], 2 * transform[1], 2 * transform[2],
            transform[3] + 200 * transform[4] + 100 * transform[5], 2 * transform[4], 2 * transform[5]};
        // A world file stores the centre of the top left pixel as decimal text, and GDAL moves it
        // back to the corner. The values are therefore compared within a small tolerance and not
        // for equality.
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(placed[i], expected[i], 1e-6) << i;
        // Nearest-neighbour halving: output pixel (x, y) is source pixel (200 + 2x, 101 + 2y).
        std::vector<std::uint8_t> window(512 * 512), half(256 * 256);
        for (int band = 1; band <= 3; ++band) {
            ASSERT_EQ(source->GetRasterBand(band)->RasterIO(GF_Read, 200, 100, 512, 512, window.data(), 512, 512,
                                                            GDT_Byte, 0, 0, nullptr),
                      CE_None);
            ASSERT_EQ(written->GetRasterBand(band)->RasterIO(GF_Read, 0, 0, 256, 256, half.data(), 256, 256, GDT_Byte,
                                                             0, 0, nullptr),
                      CE_None);
            // Counting the mismatches keeps a wrong band to one failure message instead of up to
            // 65536.
            int wrong = 0;
            // The index is relative to the window, so its row 2y + 1 is source row 101 + 2y.
            // Output pixel (3, 5) is compared with window column 6, row 11, which is source pixel
            // (206, 111).
            for (int y = 0; y < 256; ++y)
                for (int x = 0; x < 256; ++x)
                    wrong += half[y * 256 + x] != window[(2 * y + 1) * 512 + 2 * x];
            EXPECT_EQ(wrong, 0) << "band " << band;
        }
        GDALClose(written);
        GDALClose(source);
    }
}

// The exact-kernel road and the copy read upright: a GeoTIFF stored bottom up, resampled or copied, holds at each
// written pixel the source's sample that GDAL puts under it, whose samples rise along rows and columns so that a
// kernel keeps them.
TEST_F(GuideExamples, ResampleGivesABottomUpGeoTiffUprightWhereGdalPlacesIt)
{
    const int width = 64, height = 48;
    const fs::path in = dir_ / "bottom-up.tif";
    {
        GDALDataset* file =
            GetGDALDriverManager()->GetDriverByName("GTiff")->Create(in.c_str(), width, height, 1, GDT_Byte, nullptr);
        ASSERT_NE(file, nullptr);
        // The positive row step makes row 0 the southernmost one, so the top edge of the image is
        // at 4500000 + 48 * 10 = 4500480.
        GeoTransform transform{500000, 10, 0, 4500000, 0, 10};
        file->SetGeoTransform(transform.data());
        OGRSpatialReference utm;
        utm.importFromEPSG(32633);
        file->SetSpatialRef(&utm);
        std::vector<std::uint8_t> samples(size_t(width) * height);
        // The largest sample is 2 * 47 + 63 = 157, so the ramp fits a byte without wrapping, which
        // would break its even rise.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                samples[size_t(y) * width + x] = static_cast<std::uint8_t>(2 * y + x);
        ASSERT_EQ(file->GetRasterBand(1)->RasterIO(GF_Write, 0, 0, width, height, samples.data(), width, height,
                                                   GDT_Byte, 0, 0, nullptr),
                  CE_None);
        GDALClose(file);
    }
    // Resampling is checked through two output formats and copying through one. The output name
    // also selects which program runs.
    for (const char* name : {"half.tif", "half.png", "copy.tif"}) {
        SCOPED_TRACE(name);
        const fs::path out = dir_ / name;
        const bool copy = std::string(name) == "copy.tif";
        const Ran ran =
            copy ? run("copy", {in.string(), out.string()}) : run("resample", {in.string(), out.string(), "0.5"});
        ASSERT_EQ(ran.status, 0) << ran.err;
        GDALDataset* written = GDALDataset::Open(out.c_str(), GDAL_OF_RASTER);
        ASSERT_NE(written, nullptr);
        GeoTransform g{};
        ASSERT_EQ(written->GetGeoTransform(g.data()), CE_None);
        const int w = written->GetRasterXSize(), h = written->GetRasterYSize();
        EXPECT_EQ(w, copy ? width : width / 2);
        std::vector<std::uint8_t> half(size_t(w) * h);
        ASSERT_EQ(written->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, w, h, half.data(), w, h, GDT_Byte, 0, 0, nullptr),
                  CE_None);
        double worst = 0;
        // Three pixels are left out along each edge, where a kernel can reach past the image and
        // the ramp need not be kept.
        for (int y = 3; y < h - 3; ++y)
            for (int x = 3; x < w - 3; ++x) {
                // The halves address pixel centres. Take a copy placed from its top edge 4500480
                // with steps of -10: pixel (10, 5) lies at (500105, 4500425), which is source
                // column 10 and row 42, so 94 is expected there. An image left upside down would
                // hold 20 at that place.
                const double mapX = g[0] + g[1] * (x + 0.5) + g[2] * (y + 0.5);
                const double mapY = g[3] + g[4] * (x + 0.5) + g[5] * (y + 0.5);
                const double column = (mapX - 500000) / 10 - 0.5, row = (mapY - 4500000) / 10 - 0.5;
                worst = std::max(worst, std::abs(half[size_t(y) * w + x] - (2 * row + column)));
            }
        // At half size a pixel centre falls between source samples, so the expected value ends in
        // .5 and a whole number is off by at least 0.5 even at its best. The limit of 1 leaves
        // room for that rounding.
        EXPECT_LE(worst, 1.0);
        GDALClose(written);
    }
}

TEST_F(GuideExamples, WindowThatLeavesTheImageWritesNothing)
{
    const fs::path in = geoTiff("small.tif", 600, 600, 1, {0, 1, 0, 600, 0, -1}), out = dir_ / "window.png";
    // The window would need columns 100 to 611 of an image that has 600, while its rows fit. One
    // side too far is enough for a refusal.
    const Ran ran = run("window", {in.string(), "100", "0", out.string()});
    EXPECT_EQ(ran.status, 1);
    EXPECT_NE(ran.err.find("window: the region 100,0,512,512 leaves the image, which is 600 x 600 pixels"),
              std::string::npos)
        << ran.err;
    // The refusal must not leave an empty or partial output file behind.
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(GuideExamples, EveryProgramPrintsTheLibrarysCause)
{
    // What the library says of a file that is not there, and of a folder that cannot be written to.
    const fs::path in = geoTiff("image.tif", 64, 48, 3, {0, 1, 0, 48, 0, -1});
    // The folder "no" is never created, so a file in it cannot be written.
    const std::string missing = (dir_ / "missing.tif").string(), nowhere = (dir_ / "no" / "out.png").string();
    // The cause is the text expected right after the program's name and a colon. It may be just
    // the beginning of the message.
    struct Case {
        std::string program;
        std::vector<std::string> arguments;
        std::string cause;
    };
    // Where the input is missing and the output folder is unusable as well, the message must be
    // about the input.
    const Case cases[] = {
        {"describe", {missing}, missing + ": No such file or directory"},
        {"scale", {missing, nowhere}, missing + ": No such file or directory"},
        {"scale", {in.string(), nowhere}, nowhere + ": its folder " + (dir_ / "no").string() + " cannot be used"},
        {"shrink", {missing, nowhere, "2"}, missing + ": No such file or directory"},
        {"shrink", {in.string(), nowhere, "2"}, nowhere + ": its folder"},
        {"resample", {missing, nowhere, "2"}, missing + ": No such file or directory"},
        {"resample", {in.string(), nowhere, "2"}, nowhere + ": its folder"},
        {"window", {missing, "0", "0", nowhere}, missing + ": No such file or directory"},
        {"copy", {missing, nowhere}, missing + ": No such file or directory"},
        {"copy", {in.string(), nowhere}, nowhere + ": its folder"},
    };
    for (const Case& c : cases) {
        // The cases share the same checks, so the trace tells which program and input a failure
        // belongs to.
        SCOPED_TRACE(c.program + " " + c.arguments.front());
        const Ran ran = run(c.program, c.arguments);
        EXPECT_EQ(ran.status, 1);
        // Searching backwards from position 0 can match only at the very start, so 0 means that
        // the message begins with this text and whatever follows is free.
        EXPECT_EQ(ran.err.rfind(c.program + ": " + c.cause, 0), 0u) << ran.err;
    }
}

TEST_F(GuideExamples, ReportNamesWhatIsWrongWithEachFile)
{
    const fs::path tiff = geoTiff("image.tif", 64, 48, 3, {0, 1, 0, 48, 0, -1});
    GDALDataset* source = GDALDataset::Open(tiff.c_str(), GDAL_OF_RASTER);
    // CreateCopy returns an open dataset, and closing it completes the JPEG, which is read back
    // below to make the cut file. The source has to stay open until the copy is made.
    GDALClose(GetGDALDriverManager()->GetDriverByName("JPEG")->CreateCopy((dir_ / "whole.jpg").c_str(), source, false,
                                                                          nullptr, nullptr, nullptr));
    GDALClose(source);
    // Cut inside its header, before the first scan.
    std::ifstream whole(dir_ / "whole.jpg", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(whole)), {});
    // The unnamed streams close at the end of their statements, so both files are complete on disk
    // before the program opens them.
    std::ofstream(dir_ / "cut.jpg", std::ios::binary) << bytes.substr(0, 120);
    std::ofstream(dir_ / "notes.tif") << "These are notes, not pixels.\n";

    // The good image comes last, behind four inputs that fail, so its line in the output shows
    // that a failure does not end the run.
    const Ran ran = run("report", {(dir_ / "missing.tif").string(), (dir_ / "notes.tif").string(),
                                   (dir_ / "cut.jpg").string(), dir_.string(), (dir_ / "whole.jpg").string()});
    // The exit code is 1 although the last file is an image, so one good file does not hide the
    // others.
    EXPECT_EQ(ran.status, 1);
    const std::string d = dir_.string();
    // The library's causes, which name the file.
    EXPECT_EQ(ran.out, d + "/missing.tif: No such file or directory\n" + d +
                           "/notes.tif: not an image in any format that is read (TIFF, PNG, JPEG, DEM, SID, JPEG "
                           "2000)\n" +
                           d + "/cut.jpg: a damaged JPEG file: its header cannot be read\n" + d +
                           ": this is a folder, not an image file\n" + d + "/whole.jpg: an image\n");
}

} // namespace
