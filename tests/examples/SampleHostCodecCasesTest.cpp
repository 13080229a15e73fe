// JPEG, PNG and DEM files of shapes that are easy to get wrong, made here (by cjpeg, by hand with zlib, or as DEM
// text), run through the sample host and read back through GDAL: the pixels, colours and bands of GDAL's or
// djpeg's reading, or a refusal that names the damage.

#include <gtest/gtest.h>

#include "support/Files.h"

#include <cpl_conv.h>
#include <gdal.h>
#include <zlib.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

// How a shell command ended and what it wrote to standard error. The status keeps -1 unless the
// shell exited by itself, so a check for 0 or for 1 cannot pass by default.
struct Outcome {
    int status = -1;
    std::string err;
};

// A file that cannot be opened reads as an empty string, not as an error, so a command that wrote
// no file shows up in the check of the text.
std::string readText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary that closes at the end of the statement, so the bytes are in the file
// before the next command is started. A file of that name is replaced whole.
void writeBytes(const fs::path& file, const std::string& bytes)
{
    std::ofstream(file, std::ios::binary) << bytes;
}

/// A picture as GDAL reads it: band after band, each row after row, of 8 bits.
struct Raster {
    int width = 0;
    int height = 0;
    int bands = 0;
    Bytes samples;
    // Bands count from 0 here, where GDAL counts from 1. In a raster of 6 x 4, sample (2, 1) of
    // band 3 is at (3 x 4 + 1) x 6 + 2 = 80. Nothing checks the range, so callers compare the
    // shape or the number of bands first.
    int at(int band, int x, int y) const { return samples[(std::size_t(band) * height + y) * width + x]; }
};

/// GDAL's reading of `file`, of the window at (x, y) of `width` by `height` when given; no bands when GDAL cannot
/// read it.
Raster gdalRead(const fs::path& file, int x = 0, int y = 0, int width = 0, int height = 0)
{
    // The number of bands stays 0 until every band has been read. Callers can therefore test
    // `bands` alone to know whether the samples are there.
    Raster out;
    GDALDatasetH dataset = GDALOpen(file.c_str(), GA_ReadOnly);
    if (dataset == nullptr)
        return out;
    out.width = width > 0 ? width : GDALGetRasterXSize(dataset);
    out.height = height > 0 ? height : GDALGetRasterYSize(dataset);
    const int bands = GDALGetRasterCount(dataset);
    out.samples.resize(std::size_t(bands) * out.width * out.height);
    // Each band is read into its own plane, `width * height` samples after the one before; the two
    // zeros at the end ask for samples packed without gaps. GDT_Byte makes GDAL convert wider
    // samples, clamping them to 0 to 255 rather than keeping their high byte.
    for (int b = 0; b < bands; ++b)
        if (GDALRasterIO(GDALGetRasterBand(dataset, b + 1), GF_Read, x, y, out.width, out.height,
                         out.samples.data() + std::size_t(b) * out.width * out.height, out.width, out.height, GDT_Byte,
                         0, 0) != CE_None) {
            // The dataset is closed on this path as well, and the partly filled raster is dropped
            // for an empty one.
            GDALClose(dataset);
            return {};
        }
    out.bands = bands;
    GDALClose(dataset);
    return out;
}

/// The largest difference between two readings of the same bands, or 999 when their shapes differ.
int worstDifference(const Raster& a, const Raster& b)
{
    // Two files that GDAL cannot read would otherwise agree perfectly, as both have no samples.
    // The 999 lies above any difference of 8-bit samples, so it fails whatever tolerance a test
    // allows.
    if (a.bands == 0 || a.bands != b.bands || a.width != b.width || a.height != b.height)
        return 999;
    int worst = 0;
    for (std::size_t i = 0; i < a.samples.size(); ++i)
        worst = std::max(worst, std::abs(int(a.samples[i]) - int(b.samples[i])));
    return worst;
}

/// A PNG chunk: length, type, data and CRC.
std::string chunk(const std::string& type, const std::string& data)
{
    std::string out;
    // PNG stores its numbers with the high byte first: the shifts run 24, 16, 8, 0, so a length of
    // 13 becomes the bytes 00 00 00 0D.
    const auto be32 = [&](std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out += char((v >> shift) & 0xFF);
    };
    be32(std::uint32_t(data.size()));
    out += type + data;
    // The CRC covers the type and the data but not the length. The second call carries on from the
    // first one's value, which gives the same result as one call over both pieces joined.
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type.data()), uInt(type.size()));
    crc = crc32(crc, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size()));
    be32(std::uint32_t(crc));
    return out;
}

// Two bytes, high byte first, as both PNG and JPEG want them: 10255 is 0x280F and gives 28 0F. The
// braces build the string from two characters, so a zero byte is kept as data and does not end it.
// Bits above the sixteenth are lost.
std::string be16(unsigned v)
{
    return {char((v >> 8) & 0xFF), char(v & 0xFF)};
}

std::string deflated(const std::string& raw)
{
    // zlib needs room for the worst case before it starts. `compress` then puts the length it
    // really used into `size`, and the string is cut to that; without the cut, the chunk would
    // carry trailing zeros after the stream.
    uLongf size = compressBound(uLong(raw.size()));
    std::string out(size, '\0');
    EXPECT_EQ(compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
                       uLong(raw.size())),
              Z_OK);
    out.resize(size);
    return out;
}

/// A PNG that is not interlaced, of rows already packed (each without its filter byte), with `chunks` before its
/// image data.
std::string pngOf(int width, int height, int depth, int colourType, const std::vector<std::string>& rows,
                  const std::string& chunks = "")
{
    // The 13 bytes of the image header: width and height of four bytes each, then depth, colour
    // type, and the compression, filter and interlace methods, all 0 here.
    // PngMethodsThatAreNotDefinedAreNamed overwrites those last three by their position.
    std::string header;
    for (std::uint32_t v : {std::uint32_t(width), std::uint32_t(height)})
        for (int shift = 24; shift >= 0; shift -= 8)
            header += char((v >> shift) & 0xFF);
    header += {char(depth), char(colourType), 0, 0, 0};
    std::string raw;
    // The zero put before each row is its filter type, "none", so the packed bytes stand in the
    // stream as they are given.
    for (const std::string& row : rows)
        raw += '\0' + row;
    return "\x89PNG\r\n\x1a\n" + chunk("IHDR", header) + chunks + chunk("IDAT", deflated(raw)) + chunk("IEND", "");
}

// Gives each test a directory of its own and runs the sample host as a separate process, so its
// exit status and messages are checked as a user would see them. Tests write a fixture into
// `dir_`, run `host` on it, directly or through `copied` and `expectRefused`, and compare the
// output file as `gdalRead` returns it.
class SampleHostCases : public testing::Test {
protected:
    // Registered once, before the first test of the class. Without the drivers GDALOpen finds no
    // format, and `gdalRead` would return rasters without bands.
    static void SetUpTestSuite() { GDALAllRegister(); }

    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array
        // and not a pointer to a literal. The directory is new for each test, which keeps files of
        // the same name in different tests apart.
        char pattern[] = "/tmp/sample-host-cases-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    /// Runs `command` through the shell; its standard error is kept.
    Outcome shell(const std::string& command)
    {
        // The redirection is appended to the text, so in a chain joined by && it applies to the
        // last command alone. The same file is overwritten by each run, which is why it is read
        // back before returning.
        const int status = std::system((command + " 2>'" + (dir_ / "stderr").string() + "'").c_str());
        Outcome result;
        // A shell that was ended by a signal has no exit code and gives -1. A command the shell
        // cannot find gives a nonzero status, which is what `hasJpegTools` relies on.
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.err = readText(dir_ / "stderr");
        return result;
    }

    /// Runs the sample host with `arguments`, each quoted for the shell.
    Outcome host(const std::vector<std::string>& arguments)
    {
        // SAMPLE_HOST_FILE is a string literal set by the build and joins with the quotes on
        // either side. Single quotes keep blanks and shell signs in the arguments as they are; an
        // argument must not hold a single quote itself, as that would end the quoting.
        std::string command = "'" SAMPLE_HOST_FILE "'";
        for (const std::string& argument : arguments)
            command += " '" + argument + "'";
        return shell(command + " >/dev/null");
    }

    /// Whether cjpeg and djpeg are there to make and read JPEG files.
    bool hasJpegTools() { return shell("command -v cjpeg >/dev/null && command -v djpeg >/dev/null").status == 0; }

    /// A binary PPM (or PGM for one band) of `width` by `height` whose samples `sample(x, y, band)` gives.
    fs::path portable(const std::string& name, int width, int height, int bands,
                      const std::function<int(int, int, int)>& sample)
    {
        std::string text =
            (bands == 1 ? "P5 " : "P6 ") + std::to_string(width) + " " + std::to_string(height) + " 255\n";
        // The bands vary fastest, so the samples of a pixel lie together, unlike in Raster, where
        // each band is a plane. A sample keeps its low 8 bits: in the arithmetic-coded picture the
        // value 425 at x = 69, y = 49, band 2 is stored as 425 - 256 = 169.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int b = 0; b < bands; ++b)
                    text += char(sample(x, y, b));
        writeBytes(dir_ / name, text);
        return dir_ / name;
    }

    /// The TIFF copy that the sample host makes of `file`, read back through GDAL, of a region when given.
    Raster copied(const fs::path& file, const std::string& region = "")
    {
        const fs::path out = dir_ / (file.stem().string() + "-copy.tif");
        // Tests copy the same file more than once, whole and by region. Removing the earlier copy
        // keeps a failed run from being judged by the output of the run before.
        fs::remove(out);
        std::vector<std::string> arguments = {"convert", file, out};
        if (!region.empty())
            arguments.insert(arguments.end(), {"--region", region});
        const Outcome result = host(arguments);
        // A failure here does not stop the test. The copy is then missing, `gdalRead` returns no
        // bands, and `worstDifference` gives 999, so the caller's comparison fails too.
        EXPECT_EQ(result.status, 0) << result.err;
        return gdalRead(out);
    }

    /// Expects `info` and a TIFF copy of `file` both to fail with `cause` after the file's name, and to leave no
    /// copy behind.
    void expectRefused(const fs::path& file, const std::string& cause)
    {
        // The output path is the same for all refusals of a test. It is checked once after both
        // runs, since `info` is given no output and the conversion is the run that could leave a
        // partial file.
        const fs::path out = dir_ / "refused.tif";
        for (const bool copy : {false, true}) {
            std::vector<std::string> arguments = {copy ? "convert" : "info", file};
            if (copy)
                arguments.push_back(out);
            const Outcome refused = host(arguments);
            // Exactly 1 is wanted, not merely a nonzero status, so that a host killed by a signal
            // does not pass as one that refused the file.
            EXPECT_EQ(refused.status, 1);
            EXPECT_NE(refused.err.find(file.filename().string() + ": " + cause), std::string::npos) << refused.err;
        }
        EXPECT_FALSE(fs::exists(out));
    }

    fs::path dir_;
};

// A picture with full white and black next to each other, where the fast inverse DCT overflows at quality 100.
int sharp(int x, int y, int band)
{
    // Blocks of 3 x 2 pixels alternate between 255 and 0, and in band 1 every seventh column is
    // inverted. At (0, 0) the block is white but green is flipped to 0, which gives 255, 0, 255;
    // at (3, 0) the block is black and column 3 is not flipped, so all three are 0.
    return ((x / 3 + y / 2) % 2 == 0 ? 255 : 0) ^ (band == 1 && x % 7 == 0 ? 255 : 0);
}

// The picture of 45 x 37 pixels is no multiple of 8 on either side, so the last blocks of each row
// and column are partly outside it. The host's copy and GDAL's reading come from the same JPEG, so
// the loss of the encoding itself does not count.
TEST_F(SampleHostCases, JpegFilesAreGdalsPixels)
{
    if (!hasJpegTools())
        GTEST_SKIP() << "cjpeg is not installed";
    const fs::path picture = portable("sharp.ppm", 45, 37, 3, sharp);
    const fs::path gray = portable("sharp.pgm", 45, 37, 1, sharp);
    struct Case {
        std::string name;
        std::string options;
        fs::path source;
    };
    // By default cjpeg halves the chroma of a colour picture both ways, and "-sample 1x1" keeps it
    // whole, so the first two cases take different ways through upsampling. The others cover one
    // component, several scans, and restart markers together with optimised Huffman tables.
    const Case cases[] = {
        {"q100.jpg", "-quality 100", picture},
        {"q100-444.jpg", "-quality 100 -sample 1x1", picture},
        {"gray.jpg", "-quality 95 -grayscale", gray},
        {"progressive.jpg", "-quality 90 -progressive", picture},
        {"restarts.jpg", "-restart 1 -optimize", picture},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(
            shell("cjpeg " + c.options + " -outfile '" + (dir_ / c.name).string() + "' '" + c.source.string() + "'")
                .status,
            0);
        // One step of difference is allowed, as two correct decoders may round differently. A file
        // that could not be copied gives 999 and fails.
        EXPECT_LE(worstDifference(copied(dir_ / c.name), gdalRead(dir_ / c.name)), 1);
    }
}

TEST_F(SampleHostCases, TheCorpusJpegFilesAreGdalsPixels)
{
    const auto files = Testing::corpusFiles("jpeg");
    if (files.empty())
        GTEST_SKIP() << "no corpus";
    int compared = 0;
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        const Raster gdal = gdalRead(file);
        const fs::path out = dir_ / "corpus.tif";
        // All corpus files share this output name, so the one of the file before has to go first.
        fs::remove(out);
        // Files that GDAL cannot read or that the host refuses are passed over without a failure.
        // The count at the end is what keeps the test from passing when nearly everything was
        // skipped.
        if (gdal.bands == 0 || host({"convert", file, out}).status != 0)
            continue;
        // GDAL gives CMYK as its four inverted bands, where the host gives RGB.
        if (gdal.bands == 4)
            continue;
        EXPECT_LE(worstDifference(gdalRead(out), gdal), 1);
        ++compared;
    }
    EXPECT_GE(compared, 10);
}

// Makes one sequential and one progressive file with arithmetic coding, and compares the whole
// picture and a window with GDAL's reading of the same area.
TEST_F(SampleHostCases, ArithmeticCodedJpegFilesAreReadWholeAndByRegion)
{
    if (!hasJpegTools())
        GTEST_SKIP() << "cjpeg is not installed";
    const fs::path picture =
        portable("photo.ppm", 70, 50, 3, [](int x, int y, int b) { return x * 3 + y * 2 + b * 60; });
    for (const char* options : {"-arithmetic", "-arithmetic -progressive"}) {
        SCOPED_TRACE(options);
        const fs::path file = dir_ / "arithmetic.jpg";
        ASSERT_EQ(
            shell(std::string("cjpeg ") + options + " -outfile '" + file.string() + "' '" + picture.string() + "'")
                .status,
            0);
        const Raster whole = gdalRead(file);
        ASSERT_EQ(whole.bands, 3) << "GDAL reads no arithmetic-coded JPEG here";
        EXPECT_LE(worstDifference(copied(file), whole), 1);
        // Both sides name the window as column, row, width and height. It starts at (13, 9), off
        // the 8 x 8 block grid, so the decoder has to cut blocks and cannot simply hand on whole
        // ones.
        EXPECT_LE(worstDifference(copied(file, "13,9,30,20"), gdalRead(file, 13, 9, 30, 20)), 1);
    }
}

/// A scan script for cjpeg of `scans` scans: the DC bit plane by bit plane, then one AC coefficient a scan, the
/// components in turn.
std::string scanScript(int scans, int components)
{
    // In a scan script the DC scans may hold all components together, while an AC scan must hold a
    // single one. This is why the DC lines name the whole list and the AC lines below go through
    // the components in turn.
    const std::string dc = components == 1 ? "0" : "0,1,2";
    std::string script = dc + ": 0-0, 0, 10;\n";
    for (int al = 10; al > 0; --al)
        script += dc + ": 0-0, " + std::to_string(al) + ", " + std::to_string(al - 1) + ";\n";
    // The DC takes 11 scans: the first at bit 10, then one refinement for each bit from 9 to 0.
    // The count goes on from there, so 46 scans of one component end at coefficient 35, and 100
    // scans of three end at coefficient 30 of component 1. Fewer than 11 scans cannot be asked
    // for, and `k` must not pass 63, which allows 74 scans for one component and 200 for three.
    for (int written = 11, k = 1, c = 0; written < scans; ++written) {
        script += std::to_string(c) + ": " + std::to_string(k) + "-" + std::to_string(k) + ", 0, 0;\n";
        if (++c == components) {
            c = 0;
            ++k;
        }
    }
    return script;
}

TEST_F(SampleHostCases, AProgressiveJpegOfMoreScansThanEncodersWriteIsRefusedWithItsCount)
{
    if (!hasJpegTools())
        GTEST_SKIP() << "cjpeg is not installed";
    const fs::path gray = portable("gray.pgm", 40, 24, 1, [](int x, int y, int) { return x * 5 + y * 3; });
    const fs::path colour = portable("colour.ppm", 40, 24, 3, [](int x, int y, int b) { return x * 5 + y * 3 * b; });
    // Writes the script beside the picture and lets cjpeg follow it. The returned path is used
    // even if cjpeg fails, as EXPECT records the failure and goes on.
    const auto make = [&](const std::string& name, int scans, int components, const fs::path& source) {
        writeBytes(dir_ / (name + ".scans"), scanScript(scans, components));
        EXPECT_EQ(shell("cjpeg -scans '" + (dir_ / (name + ".scans")).string() + "' -outfile '" +
                        (dir_ / name).string() + "' '" + source.string() + "'")
                      .status,
                  0);
        return dir_ / name;
    };
    // At the bound, read as GDAL reads it (with GDAL's own bound raised); past it, refused with the count.
    CPLSetConfigOption("GDAL_JPEG_MAX_ALLOWED_SCAN_NUMBER", "1000");
    // One component at its bound of 46 scans, the same number that the refusal of 47 scans below
    // quotes. The colour file shows that the bound depends on the components, since 100 scans of
    // three are still read.
    const fs::path most = make("most.jpg", 46, 1, gray);
    EXPECT_LE(worstDifference(copied(most), gdalRead(most)), 1);
    const fs::path colourMost = make("colour.jpg", 100, 3, colour);
    EXPECT_LE(worstDifference(copied(colourMost), gdalRead(colourMost)), 1);
    // The option belongs to the whole process. Setting it to null restores GDAL's default, so that
    // later tests do not run with the raised bound.
    CPLSetConfigOption("GDAL_JPEG_MAX_ALLOWED_SCAN_NUMBER", nullptr);
    const fs::path many = make("many.jpg", 47, 1, gray);
    // The refusal must come for a region as well, even one of 8 x 8 pixels, and must name the same
    // count.
    for (const std::string region : {"", "0,0,8,8"}) {
        std::vector<std::string> arguments = {"convert", many, dir_ / "many.tif"};
        if (!region.empty())
            arguments.insert(arguments.end(), {"--region", region});
        const Outcome refused = host(arguments);
        EXPECT_EQ(refused.status, 1);
        EXPECT_NE(refused.err.find("47 progressive scans, more than any encoder writes for 1 component (46)"),
                  std::string::npos)
            << refused.err;
        EXPECT_FALSE(fs::exists(dir_ / "many.tif"));
    }
}

// Inserts bytes between the segments of a good file and takes djpeg's decoding of the damaged file
// as the reference, not the decoding of the plain one.
TEST_F(SampleHostCases, BytesThatAreNoMarkerBetweenJpegSegmentsArePassedOverAsDjpegDoes)
{
    if (!hasJpegTools())
        GTEST_SKIP() << "cjpeg is not installed";
    const fs::path picture = portable("junk.ppm", 40, 30, 3, [](int x, int y, int b) {
        return b == 0 ? x * 6 : b == 1 ? y * 8 : 100;
    });
    ASSERT_EQ(
        shell("cjpeg -quality 90 -outfile '" + (dir_ / "plain.jpg").string() + "' '" + picture.string() + "'").status,
        0);
    const std::string plain = readText(dir_ / "plain.jpg");
    struct Case {
        const char* name;
        std::size_t at;
        std::string junk;
    };
    // Offset 2 lies right after the two bytes of the start-of-image marker. The other two offsets
    // are found by their markers, FF DB for the quantisation tables and FF C0 for the baseline
    // frame header, and the junk goes in front of them. None of the junk holds an FF byte, so no
    // part of it can be taken for a marker.
    const Case cases[] = {
        {"after the start of image", 2, std::string(255, 'A')},
        {"zeros after the start of image", 2, std::string(255, '\0')},
        {"before the quantisation tables", plain.find("\xff\xdb"), std::string(255, 'A')},
        {"one byte before the frame header", plain.find("\xff\xc0"), "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = plain;
        bytes.insert(c.at, c.junk);
        writeBytes(dir_ / "junk.jpg", bytes);
        // djpeg warns of the extraneous bytes and decodes the picture.
        fs::remove(dir_ / "djpeg.ppm");
        // The exit status is left unchecked because djpeg can report a nonzero one for warnings
        // alone. The old output was removed just before, so the check of three bands below tells
        // whether it decoded this file.
        shell("djpeg -outfile '" + (dir_ / "djpeg.ppm").string() + "' '" + (dir_ / "junk.jpg").string() + "'");
        const Raster reference = gdalRead(dir_ / "djpeg.ppm");
        ASSERT_EQ(reference.bands, 3);
        EXPECT_LE(worstDifference(copied(dir_ / "junk.jpg"), reference), 1);
    }
}

TEST_F(SampleHostCases, JpegFramesThatLibjpegDoesNotDecodeAreRefusedWithTheirSize)
{
    if (!hasJpegTools())
        GTEST_SKIP() << "cjpeg is not installed";
    const fs::path picture = portable("frame.ppm", 40, 30, 3, [](int x, int y, int b) { return x * 6 + y + b; });
    ASSERT_EQ(shell("cjpeg -outfile '" + (dir_ / "plain.jpg").string() + "' '" + picture.string() + "'").status, 0);
    const std::string plain = readText(dir_ / "plain.jpg");
    // FF C0 starts a baseline frame header. The assertion matters, since `withSize` writes at an
    // offset from this position.
    const std::size_t frame = plain.find("\xff\xc0");
    ASSERT_NE(frame, std::string::npos);
    // The frame header: marker, length, precision, then height and width.
    const auto withSize = [&](unsigned height, unsigned width) {
        std::string bytes = plain;
        // The size starts 5 bytes in: 2 for the marker, 2 for the length, 1 for the precision.
        // JPEG gives the height before the width, the reverse of PNG. The scan data stays that of
        // 40 x 30 pixels; only the stated size changes.
        bytes.replace(frame + 5, 4, be16(height) + be16(width));
        return bytes;
    };
    // A height of 0 means that a DNL segment gives it later. The segment is FF DC, a length of 4
    // that counts its own two bytes, and the 30 rows; it is placed just before the end-of-image
    // marker, so after the scan.
    std::string dnl = withSize(0, 40);
    dnl.insert(dnl.rfind("\xff\xd9"), "\xff\xdc" + be16(4) + be16(30));
    struct Case {
        const char* name;
        std::string bytes;
        std::string cause;
    };
    // The heights and widths are tried on their own: 65535 is the largest width the field can
    // hold, and 65501 is one past the limit. The messages give width before height, so
    // `withSize(65501, 40)` is reported as 40 x 65501.
    const Case cases[] = {
        {"wide.jpg", withSize(30, 65535),
         "a JPEG of 65535 x 30 pixels, more than the 65500 pixels a side that libjpeg decodes"},
        {"tall.jpg", withSize(65501, 40),
         "a JPEG of 40 x 65501 pixels, more than the 65500 pixels a side that libjpeg decodes"},
        {"dnl.jpg", dnl,
         "a JPEG whose height is given in a DNL marker after its first scan, which libjpeg does not read"},
        {"narrow.jpg", withSize(30, 0), "a damaged JPEG file: its frame header gives 0 x 30 pixels of 3 components"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(dir_ / c.name, c.bytes);
        // djpeg refuses them too.
        EXPECT_NE(shell("djpeg -outfile /dev/null '" + (dir_ / c.name).string() + "'").status, 0);
        expectRefused(dir_ / c.name, c.cause);
    }
}

/// What the TIFF copy of each PNG must hold: RGBA whose samples `rgba(x, y, band)` gives.
struct PngCase {
    // Also names the outputs, with a further extension added to the whole name, so the cases do
    // not overwrite each other.
    std::string name;
    std::string bytes;
    // Bands 0 to 2 are the colour and band 3 the alpha, all in 8 bits. For 16-bit files the
    // expected value is the high byte of the sample.
    std::function<int(int, int, int)> rgba;
};

TEST_F(SampleHostCases, PngTransparencyIsAlphaInTheTiffCopy)
{
    const int w = 6, h = 4;
    // `pixel` gives the bytes to append at column x, which need not be one pixel's worth. The
    // 2-bit case uses this to give a whole row in its first two calls and nothing after.
    const auto rows = [&](const std::function<std::string(int x, int y)>& pixel) {
        std::vector<std::string> out;
        for (int y = 0; y < h; ++y) {
            std::string row;
            for (int x = 0; x < w; ++x)
                row += pixel(x, y);
            out.push_back(row);
        }
        return out;
    };
    // The 16-bit cases show two rules. In gray-alpha-16 the first column holds 255, whose high
    // byte is 0, while scaling by 255 / 65535 and rounding would give 1. In gray-key-16 the key is
    // 25601, which matches only x = 2, y = 1; the pixel above it is 25600, has the same high byte
    // 100, and must stay opaque, so keys are compared at full depth.
    const std::vector<PngCase> cases = {
        {"gray-alpha-8.png", pngOf(w, h, 8, 4, rows([](int x, int y) {
                                       return std::string{char(x * 40), char(y * 80)};
                                   })),
         [](int x, int y, int b) { return b < 3 ? x * 40 : y * 80; }},
        {"gray-alpha-16.png",
         pngOf(w, h, 16, 4, rows([](int x, int y) { return be16(x * 10000 + 255) + be16(y * 20000); })),
         [](int x, int y, int b) { return b < 3 ? (x * 10000 + 255) >> 8 : (y * 20000) >> 8; }},
        {"palette-alphas.png",
         pngOf(w, h, 8, 3, rows([](int x, int y) { return std::string(1, char((x + y) % 3)); }),
               chunk("PLTE", std::string("\xff\x00\x00\x00\xff\x00\x00\x00\xff", 9)) +
                   chunk("tRNS", std::string("\x00\x80", 2))),
         [](int x, int y, int b) {
             // The palette is red, green and blue, so the band that equals the index is 255. The
             // tRNS chunk lists two alphas, 0 and 128, for three entries; an entry past the list
             // is opaque, which gives 255 for index 2.
             const int index = (x + y) % 3;
             return b == 3 ? (index == 0 ? 0 : index == 1 ? 128 : 255) : (b == index ? 255 : 0);
         }},
        {"gray-key-8.png",
         pngOf(w, h, 8, 0, rows([](int x, int) { return std::string(1, char(x * 50)); }), chunk("tRNS", be16(100))),
         [](int x, int, int b) { return b < 3    ? x * 50
                                        : x == 2 ? 0
                                                 : 255; }},
        {"gray-key-2.png",
         pngOf(w, h, 2, 0, rows([](int x, int) {
                   // Six samples of 2 bits take two bytes. 0x1B is 00 01 10 11, the samples 0, 1,
                   // 2, 3, and 0x10 starts with 00 01, the samples 0 and 1, followed by padding.
                   // Scaled to 8 bits the samples are multiples of 85, and the key 2 hits column 2
                   // alone.
                   return x == 0 ? std::string("\x1b", 1) : x == 1 ? std::string("\x10", 1) : "";
               }),
               chunk("tRNS", be16(2))),
         [](int x, int, int b) { return b < 3        ? (x % 4) * 85
                                        : x % 4 == 2 ? 0
                                                     : 255; }},
        {"gray-key-16.png",
         pngOf(w, h, 16, 0, rows([](int x, int y) { return be16(256 * 50 * x + y); }),
               chunk("tRNS", be16(256 * 100 + 1))),
         [](int x, int y, int b) { return b < 3              ? 50 * x
                                          : x == 2 && y == 1 ? 0
                                                             : 255; }},
        {"rgb-key-16.png",
         pngOf(w, h, 16, 2, rows([](int x, int y) { return be16(1000 * x) + be16(2000 * y) + be16(7); }),
               chunk("tRNS", be16(2000) + be16(2000) + be16(7))),
         [](int x, int y, int b) {
             // The key is 2000, 2000, 7, and a pixel is transparent only if all three samples
             // match. Pixel (2, 0) has 2000, 0, 7 and stays opaque; (2, 1) matches. The blue
             // sample 7 has a high byte of 0 throughout.
             const int samples[] = {(1000 * x) >> 8, (2000 * y) >> 8, 0};
             return b < 3 ? samples[b] : x == 2 && y == 1 ? 0 : 255;
         }},
    };
    for (const PngCase& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(dir_ / c.name, c.bytes);
        ASSERT_GT(gdalRead(dir_ / c.name).bands, 0) << "GDAL cannot read the fixture";
        for (const char* extension : {"tif", "png"}) {
            const fs::path out = dir_ / (c.name + "." + extension);
            const Outcome result = host({"convert", dir_ / c.name, out});
            ASSERT_EQ(result.status, 0) << result.err;
            EXPECT_EQ(result.err.find("transparency"), std::string::npos) << result.err;
            const Raster copy = gdalRead(out);
            ASSERT_EQ(copy.bands, 4) << extension;
            // Mismatches are counted and checked once, so a copy that is wrong everywhere gives
            // one failure and not one for each of 96 samples.
            int wrong = 0;
            for (int b = 0; b < 4; ++b)
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        wrong += copy.at(b, x, y) != c.rgba(x, y, b);
            EXPECT_EQ(wrong, 0) << extension;
        }
        // A JPEG copy has no place for the alpha, and says so.
        const Outcome jpeg = host({"convert", dir_ / c.name, dir_ / (c.name + ".jpg")});
        // Losing the alpha is a warning and not an error: the conversion succeeds and the message
        // goes to standard error.
        EXPECT_EQ(jpeg.status, 0) << jpeg.err;
        EXPECT_NE(jpeg.err.find("the transparency is not written: JPEG files cannot hold it"), std::string::npos)
            << jpeg.err;
    }
}

/// A PNG of `width` by `height` pixels whose samples of `depth` bits `sample(x, y, channel)` gives, with `chunks`
/// before its image data: stored as seven passes when `interlaced`, else row after row.
std::string pngOfSamples(int width, int height, int depth, int colourType, bool interlaced,
                         const std::function<unsigned(int, int, int)>& sample, const std::string& chunks = "")
{
    // Samples in a pixel for each PNG colour type: 1 for gray and palette, 3 for RGB, 2 for gray
    // with alpha, 4 for RGB with alpha.
    const int channels = colourType == 0 || colourType == 3 ? 1 : colourType == 2 ? 3 : colourType == 4 ? 2 : 4;
    // Start and step of each pass: column, row, column step, row step.
    constexpr int kAdam7[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                  {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    // A plain picture is treated as one pass that starts at the corner and steps by 1, so both
    // forms go through the same packing code and differ in nothing but the order of pixels and the
    // interlace byte.
    constexpr int kWhole[1][4] = {{0, 0, 1, 1}};
    std::string raw;
    for (const auto& pass : interlaced ? std::span<const int[4]>(kAdam7) : std::span<const int[4]>(kWhole)) {
        // A pass without columns has no rows in the stream, not even their filter bytes, so it
        // must be left out here. A pass that starts below the picture drops out through the row
        // loop. A picture of 3 x 2 pixels keeps passes 1, 4, 6 and 7, with 1 + 1 + 1 + 3 = 6
        // pixels.
        if (pass[0] >= width)
            continue;
        for (int y = pass[1]; y < height; y += pass[3]) {
            std::string row(1, '\0');
            unsigned bits = 0, held = 0;
            for (int x = pass[0]; x < width; x += pass[2])
                for (int c = 0; c < channels; ++c) {
                    const unsigned value = sample(x, y, c);
                    if (depth == 16) {
                        row += be16(value);
                        continue;
                    }
                    // Samples fill a byte from its high bits: at depth 4, the values 3 and 10
                    // become 0x3A. The depths 1, 2, 4 and 8 divide 8, so `bits` meets 8 exactly. A
                    // value must fit in its depth, or it would spill into its neighbour's bits.
                    held = held << depth | value;
                    if ((bits += unsigned(depth)) == 8) {
                        row += char(held);
                        bits = held = 0;
                    }
                }
            // The last byte of a row is moved up so that its unused low bits are zero. A row of 13
            // one-bit samples leaves 5 bits, which are shifted by 3. The next row starts on a new
            // byte.
            if (bits > 0)
                row += char(held << (8 - bits));
            raw += row;
        }
    }
    std::string header;
    for (std::uint32_t v : {std::uint32_t(width), std::uint32_t(height)})
        for (int shift = 24; shift >= 0; shift -= 8)
            header += char((v >> shift) & 0xFF);
    header += {char(depth), char(colourType), 0, 0, char(interlaced ? 1 : 0)};
    return "\x89PNG\r\n\x1a\n" + chunk("IHDR", header) + chunks + chunk("IDAT", deflated(raw)) + chunk("IEND", "");
}

// Writes the same samples interlaced and plain, and expects the host's copies of the two to be
// identical. This works for depths and colour types where GDAL's reading is no direct reference,
// as the plain file serves as one.
TEST_F(SampleHostCases, AnInterlacedPngIsThePictureOfItsPassesWholeAndByRegion)
{
    struct Shape {
        int depth, colourType;
        std::string chunks;
        /// A size whose passes are kept in paged images, or none.
        int width = 0, height = 0;
    };
    // A palette of as many entries as the depth reaches, each of its own colour.
    const auto palette = [](int depth) {
        // The first byte of an entry is its index, so the colours differ even where i * 3 wraps
        // past 255.
        std::string entries;
        for (int i = 0; i < 1 << depth; ++i)
            entries += {char(i), char(255 - i), char(i * 3)};
        return chunk("PLTE", entries);
    };
    const std::vector<Shape> shapes = {
        {1, 0, "", 3000, 2900},
        {2, 0, "", 1100, 1000},
        {4, 0, ""},
        {8, 0, ""},
        {16, 0, ""},
        {8, 2, ""},
        {16, 2, "", 700, 600},
        {1, 3, palette(1)},
        {4, 3, palette(4)},
        {8, 3, palette(8)},
        {8, 4, ""},
        {16, 4, ""},
        {8, 6, "", 700, 600},
        {16, 6, ""},
        {8, 0, chunk("tRNS", be16(7))},
        {8, 3, palette(8) + chunk("tRNS", std::string("\x00\x80", 2)), 700, 600},
    };
    for (const Shape& shape : shapes)
        // Pictures without some passes, and a picture large enough for paged passes.
        for (auto [width, height] :
             {std::pair(1, 1), std::pair(3, 2), std::pair(13, 11), std::pair(shape.width, shape.height)}) {
            // Shapes without a large size leave both numbers at 0, and their fourth round is
            // skipped.
            if (width == 0)
                continue;
            SCOPED_TRACE(std::to_string(shape.depth) + "-bit type " + std::to_string(shape.colourType) + ", " +
                         std::to_string(width) + " x " + std::to_string(height));
            // The largest sample of the depth, 3 for 2 bits, used as a mask. It keeps samples from
            // spilling over in the packing and keeps palette indices inside the palette, which has
            // exactly `most + 1` entries.
            const unsigned most = (1u << shape.depth) - 1;
            const auto sample = [&](int x, int y, int c) { return unsigned(x * 7 + y * 13 + c * 29 + x * y) & most; };
            const fs::path interlaced = dir_ / "interlaced.png", plain = dir_ / "plain.png";
            writeBytes(interlaced,
                       pngOfSamples(width, height, shape.depth, shape.colourType, true, sample, shape.chunks));
            writeBytes(plain, pngOfSamples(width, height, shape.depth, shape.colourType, false, sample, shape.chunks));
            const Raster whole = copied(interlaced);
            ASSERT_GT(whole.bands, 0);
            EXPECT_EQ(worstDifference(whole, copied(plain)), 0);
            // GDAL's own bands are compared only where they line up with the copy: 8-bit gray, RGB
            // and palette pictures without a tRNS chunk.
            if (shape.depth == 8 && shape.colourType < 4 && shape.chunks.find("tRNS") == std::string::npos) {
                EXPECT_EQ(worstDifference(whole, gdalRead(interlaced)), 0);
            }
            // The first region starts at column 3 in the lower half, and 601 x 211 pixels fit in
            // each of the large sizes. The second is the last row at full width; the large heights
            // are even, so its number is odd and its pixels come from the seventh pass alone.
            if (width > 100) {
                for (const std::string& region :
                     {"3," + std::to_string(height / 2 + 17) + ",601,211",
                      "0," + std::to_string(height - 1) + "," + std::to_string(width) + ",1"})
                    EXPECT_EQ(worstDifference(copied(interlaced, region), copied(plain, region)), 0) << region;
            }
        }
}

// Scales a ramp of alpha with several kernels and checks each output alpha against the largest
// input alpha nearby. An average weighted by positive values cannot exceed that maximum, so a
// larger alpha means that the transparent pixels were left out of the weighing.
TEST_F(SampleHostCases, AScaledTranslucentEdgeBesideHolesIsNoMoreOpaqueThanItsPixels)
{
    // Columns of alpha 0 to 63 between fully transparent ones, the same in every row.
    const int w = 48, h = 10;
    // The ramp covers columns 8 to 39: column 8 gives 0, column 23 gives 15 x 63 / 31 = 30 and
    // column 39 gives 63. The columns outside it are transparent but still have colour.
    const auto alphaOf = [](int x) { return x >= 8 && x < 40 ? (x - 8) * 63 / 31 : 0; };
    std::vector<std::string> rows;
    for (int y = 0; y < h; ++y) {
        std::string row;
        for (int x = 0; x < w; ++x)
            row += {char(200), char(x * 5), char(y * 20), char(alphaOf(x))};
        rows.push_back(row);
    }
    writeBytes(dir_ / "ramp.png", pngOf(w, h, 8, 6, rows));
    for (const char* kernel : {"nearest", "triangle", "cubic", "bell", "bspline"})
        for (const double scale : {0.5, 0.37, 2.5}) {
            SCOPED_TRACE(std::string(kernel) + " " + std::to_string(scale));
            const fs::path out = dir_ / "scaled.png";
            fs::remove(out);
            const Outcome result =
                host({"convert", dir_ / "ramp.png", out, "--scale", std::to_string(scale), "--kernel", kernel});
            ASSERT_EQ(result.status, 0) << result.err;
            const Raster scaled = gdalRead(out);
            ASSERT_EQ(scaled.bands, 4);
            // No output pixel is more opaque than the pixels within its kernel's reach.
            const double reach = 2.5 / std::min(scale, 1.0);
            int wrong = 0;
            for (int x = 0; x < scaled.width; ++x) {
                // The centre of an output pixel, in input columns counted from sample centres.
                // With 48 columns halved to 24, output column 0 is centred at 0.5 x 2 - 0.5 = 0.5,
                // between input columns 0 and 1.
                const double centre = (x + 0.5) * w / scaled.width - 0.5;
                int most = 0;
                // The window is rounded outwards and clipped to the picture. At scale 0.5 the
                // reach is 2.5 / 0.5 = 5, so output column 0 looks at input columns 0 to 6.
                for (int c = std::max(0, int(centre - reach)); c <= std::min(w - 1, int(centre + reach) + 1); ++c)
                    most = std::max(most, alphaOf(c));
                // The count goes on for each pixel that is too opaque, but only the first two of a
                // picture are reported.
                for (int y = 0; y < scaled.height; ++y)
                    if (scaled.at(3, x, y) > most && ++wrong < 3)
                        ADD_FAILURE() << "alpha " << scaled.at(3, x, y) << " at " << x << "," << y
                                      << " where the file holds at most " << most;
            }
        }
}

TEST_F(SampleHostCases, PngMethodsThatAreNotDefinedAreNamed)
{
    struct Case {
        int compression, filter, interlace;
        std::string named;
    };
    const Case cases[] = {
        {1, 0, 0, "compression method 1"},
        {0, 1, 0, "filter method 1"},
        {0, 0, 2, "interlace method 2"},
        {7, 9, 5, "compression method 7, filter method 9 and interlace method 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        // A good picture of 4 x 3 gray pixels, so that the methods are the one thing wrong with
        // the file.
        std::string bytes = pngOf(4, 3, 8, 0, {"abcd", "efgh", "ijkl"});
        // The methods are the last three bytes of the image header, before its CRC.
        std::string header = bytes.substr(16, 13);
        header.replace(10, 3, {char(c.compression), char(c.filter), char(c.interlace)});
        // The header chunk starts after the 8-byte signature and takes 4 + 4 + 13 + 4 = 25 bytes.
        // It is rebuilt whole so that its CRC fits the changed bytes; otherwise the file would be
        // refused for its checksum and not for its methods.
        bytes.replace(8, 25, chunk("IHDR", header));
        writeBytes(dir_ / "methods.png", bytes);
        EXPECT_EQ(gdalRead(dir_ / "methods.png").bands, 0) << "GDAL reads it";
        expectRefused(dir_ / "methods.png", "a PNG of " + c.named + " that no codec reads");
    }
}

TEST_F(SampleHostCases, AWriterThatCannotWriteALayoutNamesIt)
{
    struct Case {
        GDALDataType type;
        std::string layout;
    };
    const Case cases[] = {{GDT_Int16, "signed data (16 bits a pixel)"}, {GDT_Float32, "float data (32 bits a pixel)"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        const fs::path in = dir_ / "plain.tif";
        // No samples are written, as the refusal depends on the data type and not on the pixels.
        // Closing the dataset is what completes the file on disk.
        GDALDatasetH made = GDALCreate(GDALGetDriverByName("GTiff"), in.c_str(), 6, 4, 1, c.type, nullptr);
        ASSERT_NE(made, nullptr);
        GDALClose(made);
        for (const char* extension : {"png", "jpg"}) {
            const fs::path out = dir_ / (std::string("layout.") + extension);
            const Outcome refused = host({"convert", in, out});
            EXPECT_EQ(refused.status, 1);
            const std::string format = extension == std::string("png") ? "PNG" : "JPEG";
            EXPECT_NE(
                refused.err.find("the " + format + " codec cannot write an image of " + c.layout + " at 6 x 4 pixels"),
                std::string::npos)
                << refused.err;
            // The refusal must leave no empty or partial file under the output name.
            EXPECT_FALSE(fs::exists(out));
        }
    }
}

TEST_F(SampleHostCases, ImageDataPastThePngPictureIsNotRead)
{
    // The rows, then on in the same stream of image data far beyond what the picture takes: GDAL's pixels.
    const int w = 64, h = 64;
    std::string raw;
    for (int y = 0; y < h; ++y) {
        raw += '\0';
        for (int x = 0; x < w; ++x)
            raw += char(x * 3 + y);
    }
    // 64 MiB of zeros follow the 64 x 65 = 4160 bytes that the picture needs, in the same
    // compressed stream. They deflate to little, so the file stays small while a reader that
    // unpacked it all would need the full size.
    raw += std::string(std::size_t(64) << 20, '\0');
    // The length 13 has to be given, because the literal holds zero bytes and would otherwise end
    // at the first. It states 64 x 64 pixels (0x40) of 8-bit gray.
    const std::string header = std::string("\0\0\0\x40\0\0\0\x40\x08\0\0\0\0", 13);
    writeBytes(dir_ / "long.png",
               "\x89PNG\r\n\x1a\n" + chunk("IHDR", header) + chunk("IDAT", deflated(raw)) + chunk("IEND", ""));
    EXPECT_EQ(worstDifference(copied(dir_ / "long.png"), gdalRead(dir_ / "long.png")), 0);
    // The region covers rows 60 to 63, the last of the picture, right where the surplus data
    // begins.
    EXPECT_EQ(worstDifference(copied(dir_ / "long.png", "5,60,20,4"), gdalRead(dir_ / "long.png", 5, 60, 20, 4)), 0);
}

TEST_F(SampleHostCases, PaletteIndicesPastThePaletteAreRefusedWhateverTheCopy)
{
    // Four colours, and in row 2 the indices 4 and 5, which GDAL reads as they stand beside its table of four;
    // of 8 and of 4 bits, with alphas and without.
    const int w = 6, h = 4;
    // Row 2 reads 2, 3, 0, 1, 4, 5, and its last two indices are past the four colours. The other
    // rows stay within 0 to 3.
    const auto indices = [](int x, int y) { return y == 2 && x >= 4 ? x : (x + y) % 4; };
    const std::string palette = chunk("PLTE", std::string("\xff\0\0\0\xff\0\0\0\xff\xc8\xc8\0", 12));
    for (const int depth : {8, 4})
        for (const bool alphas : {false, true}) {
            const std::string name = "short-" + std::to_string(depth) + (alphas ? "-alphas.png" : ".png");
            SCOPED_TRACE(name);
            std::vector<std::string> rows;
            for (int y = 0; y < h; ++y) {
                std::string row;
                // At depth 4 a byte is written at even columns and takes the next column along in
                // its low half, so row 2 becomes 23 01 45. This needs an even width, which `w` is.
                for (int x = 0; x < w; ++x)
                    if (depth == 8)
                        row += char(indices(x, y));
                    else if (x % 2 == 0)
                        row += char(indices(x, y) << 4 | indices(x + 1, y));
                rows.push_back(row);
            }
            writeBytes(dir_ / name, pngOf(w, h, depth, 3, rows,
                                          palette + (alphas ? chunk("tRNS", std::string("\x40\x80", 2)) : "")));
            // Checks the fixture before the host: GDAL still gives the index 5 as it stands,
            // beside a table of four entries, so the file really holds what the refusals below are
            // about.
            const Raster gdal = gdalRead(dir_ / name);
            ASSERT_EQ(gdal.bands, 1);
            EXPECT_EQ(gdal.at(0, 5, 2), 5);
            GDALDatasetH dataset = GDALOpen((dir_ / name).c_str(), GA_ReadOnly);
            ASSERT_TRUE(dataset);
            EXPECT_EQ(GDALGetColorEntryCount(GDALGetRasterColorTable(GDALGetRasterBand(dataset, 1))), 4);
            GDALClose(dataset);
            for (const char* extension : {"tif", "png"}) {
                const fs::path out = dir_ / (name + "." + extension);
                // The region takes columns 3 to 5 of rows 1 and 2, so it includes the bad indices.
                // The message must still say row 2, the row in the file, although it is row 1 of
                // the region.
                for (const std::string& region : {std::string(), std::string("3,1,3,2")}) {
                    std::vector<std::string> arguments = {"convert", dir_ / name, out};
                    if (!region.empty())
                        arguments.insert(arguments.end(), {"--region", region});
                    const Outcome result = host(arguments);
                    EXPECT_EQ(result.status, 1) << extension << " " << region;
                    // Searching backwards from position 0 can match at the start alone, so this
                    // checks that the message begins with the program's name and the file's full
                    // path.
                    EXPECT_EQ(result.err.rfind("sample-host: " + (dir_ / name).string() + ": ", 0), 0u) << result.err;
                    EXPECT_NE(result.err.find("row 2 holds palette index 4, past the 4 entries of the palette"),
                              std::string::npos)
                        << result.err;
                    EXPECT_FALSE(fs::exists(out));
                }
            }
        }
    // A palette shorter than its indices' bits allow, whose indices all name a colour, is read.
    std::vector<std::string> rows;
    // The same palette with all indices below 4. It shows that the refusal is about the indices
    // used and not about a palette with fewer than 256 entries.
    for (int y = 0; y < h; ++y) {
        std::string row;
        for (int x = 0; x < w; ++x)
            row += char((x + y) % 4);
        rows.push_back(row);
    }
    writeBytes(dir_ / "short.png", pngOf(w, h, 8, 3, rows, palette));
    const Raster copy = copied(dir_ / "short.png");
    // Comparing the samples directly asks for exact equality, with no tolerance.
    EXPECT_EQ(copy.samples, gdalRead(dir_ / "short.png").samples);
}

/// A USGS DEM of `columns` profiles of `points` elevations, the elevation of profile c, point i given by
/// `elevation(c, i)` as the text of its field.
std::string demOf(int columns, int points, const std::function<std::string(int, int)>& elevation)
{
    // Puts the text at the right end of its field and leaves the blanks before it: "4" in the
    // field of 6 at 858 lands on byte 863. Text longer than the field is cut at its end, so
    // neighbouring fields and the record's length are not disturbed.
    const auto field = [](std::string& record, int at, int width, const std::string& text) {
        const std::string cut = text.substr(0, std::size_t(width));
        record.replace(std::size_t(at + width) - cut.size(), cut.size(), cut);
    };
    // Fifteen decimals give 21 characters for 30.0, which is 3.000000000000000E+01, and fit the 24
    // of a field with room for a sign.
    const auto real = [](double v) {
        char text[40];
        std::snprintf(text, sizeof text, "%.15E", v);
        return std::string(text);
    };
    std::string header(1024, ' ');
    header.replace(0, 7, "CASES  ");
    for (const auto& [at, text] : std::vector<std::pair<int, std::string>>{
             {144, "1"}, {150, "1"}, {156, "1"}, {162, "10"}, {528, "2"}, {534, "2"}, {540, "4"}})
        field(header, at, 6, text);
    const double corners[4][2] = {{0, 0}, {0, 30.0 * points}, {30.0 * columns, 30.0 * points}, {30.0 * columns, 0}};
    // Each corner takes 48 bytes, x and then y, from byte 546 on. The four end at byte 738, where
    // the header's minimum elevation starts; that field is left blank here, and a test below fills
    // it with bad text.
    for (int i = 0; i < 4; ++i) {
        field(header, 546 + 48 * i, 24, real(corners[i][0]));
        field(header, 570 + 48 * i, 24, real(corners[i][1]));
    }
    field(header, 816, 12, "3.000000E+01");
    field(header, 828, 12, "3.000000E+01");
    field(header, 840, 12, "1.000000E+00");
    field(header, 852, 6, "1");
    field(header, 858, 6, std::to_string(columns));
    std::string out = header;
    // Each profile is one record of 1024 bytes, so profile c, counted from 0, starts at byte 1024
    // x (c + 1). Tests use this to swap, cut and patch profiles. The number stored in the record
    // counts from 1.
    for (int c = 0; c < columns; ++c) {
        std::string record(1024, ' ');
        for (const auto& [at, width, text] :
             std::vector<std::tuple<int, int, std::string>>{{0, 6, "1"},
                                                            {6, 6, std::to_string(c + 1)},
                                                            {12, 6, std::to_string(points)},
                                                            {18, 6, "1"},
                                                            {24, 24, real(30.0 * c)},
                                                            {48, 24, real(0)},
                                                            {72, 24, real(0)}})
            field(record, at, width, text);
        // The elevations follow the 144 bytes of the profile's own fields, 6 bytes each. A single
        // record has room for (1024 - 144) / 6 = 146 of them, so `points` must not be larger.
        for (int i = 0; i < points; ++i)
            field(record, 144 + 6 * i, 6, elevation(c, i));
        out += record;
    }
    return out;
}

TEST_F(SampleHostCases, DemFieldsThatAreNotNumbersAreRefusedByName)
{
    const auto plain = [](int c, int i) { return std::to_string(c * 7 + i * 3); };
    // The undamaged file must convert first. Then a refusal further down can be put down to the
    // one field that was changed.
    writeBytes(dir_ / "good.dem", demOf(4, 10, plain));
    const fs::path good = dir_ / "good.tif";
    ASSERT_EQ(host({"convert", dir_ / "good.dem", good}).status, 0);
    // Besides plain words, the list has a number with letters after it, lone signs, and "1.5", as
    // an elevation has to be a whole number. Each text fits the 6 bytes of its field, so the
    // message can quote it uncut. The bad field is c = 2, i = 4, which the message counts from 1
    // as profile 3, elevation 5.
    for (const std::string text : {"abc", "x1e9Z", "NaN", "-", "12ab", "1.5", "+"}) {
        SCOPED_TRACE(text);
        writeBytes(dir_ / "bad.dem", demOf(4, 10, [&](int c, int i) { return c == 2 && i == 4 ? text : plain(c, i); }));
        // GDAL refuses these too, except a lone sign, which it takes for 0.
        const Outcome refused = host({"convert", dir_ / "bad.dem", dir_ / "bad.tif"});
        EXPECT_EQ(refused.status, 1);
        EXPECT_NE(refused.err.find("profile 3: elevation 5, \"" + text + "\", is not a number"), std::string::npos)
            << refused.err;
    }
    // Other numbers of the profiles and of the header.
    struct Field {
        // The offset is from the start of the file, so a field of a profile adds the start of its
        // record.
        int at;
        int width;
        std::string text;
        std::string named;
    };
    // The second profile's record starts at 2048 and its first x lies 24 bytes in; the first
    // profile's starts at 1024 with the local datum 72 bytes in. The offsets below 1024 are in the
    // header.
    const Field fields[] = {
        {2048 + 24, 24, "1e+", "profile 2: the first x, \"1e+\", is not a number"},
        {1024 + 72, 24, "D3", "profile 1: the local datum, \"D3\", is not a number"},
        {840, 12, "x1e9Z", "the header's z resolution, \"x1e9Z\", is not a number"},
        {816, 12, "abc", "the header's x resolution, \"abc\", is not a number"},
        {738, 24, "NaN", "the header's minimum elevation, \"NaN\", is not a number"},
        {858, 6, "4a", "the header's number of columns, \"4a\", is not a number"},
    };
    for (const Field& field : fields) {
        SCOPED_TRACE(field.named);
        std::string bytes = demOf(4, 10, plain);
        // The replacement has exactly the width of the field, blanks first, so all later bytes
        // keep their places and nothing else in the file becomes wrong.
        bytes.replace(std::size_t(field.at), std::size_t(field.width),
                      std::string(std::size_t(field.width) - field.text.size(), ' ') + field.text);
        writeBytes(dir_ / "bad-field.dem", bytes);
        const Outcome refused = host({"convert", dir_ / "bad-field.dem", dir_ / "bad-field.tif"});
        EXPECT_EQ(refused.status, 1);
        EXPECT_NE(refused.err.find(field.named), std::string::npos) << refused.err;
    }
}

TEST_F(SampleHostCases, DemProfilesThatFormNoRasterAreRefusedWithTheirDamage)
{
    const auto plain = [](int c, int i) { return std::to_string(c * 7 + i * 3); };
    const std::string good = demOf(4, 10, plain);
    std::string swapped = good;
    // Exchanges the whole records of the second and third profiles, with the numbers they carry.
    // The reader then meets column 3 where it expects column 2.
    swapped.replace(2 * 1024, 1024, good.substr(3 * 1024, 1024));
    swapped.replace(3 * 1024, 1024, good.substr(2 * 1024, 1024));
    std::string negative = good;
    // The text has the 12 characters of the field it replaces, so the columns count after it stays
    // in place.
    negative.replace(828, 12, "-3.00000E+01");
    // GDAL refuses these too, but for profiles out of order, which it reads in the order they come.
    struct Case {
        const char* name;
        std::string bytes;
        std::string damage;
        // Whether GDAL reads the file all the same. It is checked too, so the cases where the host
        // is stricter than GDAL are stated and not just assumed.
        bool gdalReads;
    };
    // Four times 1024 bytes hold the header and three profiles, so the fourth is missing
    // altogether. With 170 bytes more, the fourth has its 144 bytes of fields and 26 bytes of
    // elevations, where its 10 points need 60.
    const Case cases[] = {
        {"no columns", demOf(0, 10, plain), "the header's number of columns is 0", false},
        {"swapped", swapped, "profile 2: it is numbered row 1, column 3, where row 1, column 2 comes next", true},
        {"missing", good.substr(0, 4 * 1024), "profile 4: the file ends before it", false},
        {"cut", good.substr(0, 4 * 1024 + 170), "profile 4: its 10 points need more bytes than the file holds", false},
        {"negative y resolution", negative, "the header's y resolution, -30, is not a positive number", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(dir_ / "damaged.dem", c.bytes);
        EXPECT_EQ(gdalRead(dir_ / "damaged.dem").bands > 0, c.gdalReads);
        expectRefused(dir_ / "damaged.dem", "a damaged DEM file: " + c.damage);
    }
}

} // namespace
