/*
 * Writes TIFF files through the codec and checks them with readers that do not share its code,
 * libtiff and GDAL, and in places with the codec's own reader. Most tests follow one path: a codec
 * makes a file, the file takes a name and hands out a frame, `describe` sets the frame's
 * properties, and `MemoryRows` feeds it generated pixels. The writer lives in an inner scope, so
 * that it is destroyed, and the file completed or removed, before anything opens the result. The
 * pixel generators and `expectedValue` must agree on the row layout, since the comparisons rest on
 * both.
 */
#include "formats/tiff/GeoTiffUtils.h"
#include "formats/tiff/TiffProperties.h"
#include "formats/tiff/TiffWriteFile.h"

#include "support/Files.h"
#include "support/Rows.h"

#include <ovin/base/FileSpecifier.h>
#include <ovin/codec/FormatCodecCorrelation.h>
#include <ovin/codec/ReadImageFileFrameInterface.h>
#include <ovin/codec/ReadImageFileInterface.h>
#include <ovin/codec/RowIteratorInterface.h>
#include <ovin/codec/WriteImageFileFrameInterface.h>
#include <ovin/codec/WriteImageFileInterface.h>
#include <ovin/formats/tiff/TiffFormatCodec.h>
#include <ovin/georef/CorrelationPropertySetIterator.h>
#include <ovin/georef/FormatCodecExternalCorrelation.h>
#include <ovin/pixel/DataBuffer.h>

#include <gdal.h>
#include <ogr_srs_api.h>

#include <gtest/gtest.h>
#include <tiffio.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <memory>

namespace {

using Bytes = std::vector<unsigned char>;
using Ovin::DataModelAttributes;

/// Rows from memory; `cancelAt` makes `incrementRowPointer` refuse at that row.
class MemoryRows final : public Ovin::RowIteratorInterface {
public:
    // With the default of -1 no row is refused, as the row counter only takes values from 1
    // upwards when it is advanced.
    MemoryRows(int width, int height, int rowBytes, const Bytes& data, int cancelAt = -1)
        : width_(width), height_(height), rowBytes_(rowBytes), data_(data), cancelAt_(cancelAt)
    {}
    int rowBytes() const override { return rowBytes_; }
    void getRow(Ovin::DataBuffer* row) override
    {
        // The target buffer must hold at least one source row, as nothing here checks its size.
        std::memcpy(row->dataPtr(), data_.data() + std::size_t(row_) * rowBytes_, rowBytes_);
    }
    // Refuses on arriving at the row, not on reading it: with 300, rows 0 to 299 have been
    // available before the answer is false. Stepping past the last row still answers true, so the
    // caller has to stop by the row count.
    bool incrementRowPointer() override { return ++row_ != cancelAt_; }
    int numRows() const override { return height_; }
    int numColumns() const override { return width_; }
    void beginReadingRows() override { row_ = 0; }
    void doneReadingRows() override {}

private:
    int width_, height_, rowBytes_;
    // A reference and not a copy, so the bytes must outlive the iterator; a temporary must not be
    // passed.
    const Bytes& data_;
    int cancelAt_;
    int row_ = 0;
};

// One kind of pixel as the source rows hold it. `bits` is the room a pixel takes in a row, `used`
// the part of it that carries data, and the two differ for RGB, where the fourth byte of each
// pixel is filler.
struct Model {
    const char* name;
    DataModelAttributes::DataModelType type;
    int bits;
    int used;
    int bands; ///< bands GDAL reads
};

constexpr Model kGray{"gray", DataModelAttributes::kModelGray, 8, 8, 1};
constexpr Model kRgb{"rgb", DataModelAttributes::kModelRgb, 32, 24, 3};
constexpr Model kPalette{"palette", DataModelAttributes::kModelPalette, 8, 8, 1};
constexpr Model kBitonal{"bitonal", DataModelAttributes::kModelBitonal, 1, 1, 1};

int sourceRowBytes(const Model& m, int width)
{
    // Rounds up to whole bytes and adds no other padding: 37 bitonal pixels take (37 + 7) / 8 = 5
    // bytes, and 37 RGB pixels of 32 bits take 148.
    return (width * m.bits + 7) / 8;
}

Bytes sourcePixels(const Model& m, int width, int height)
{
    const int rowBytes = sourceRowBytes(m, width);
    Bytes data(std::size_t(rowBytes) * height);
    // Here x counts bytes, not pixels. For RGB, x / 4 is the pixel and x % 4 the channel, each
    // channel lying 20 above the one before it; bitonal bytes alternate between 0x00, 0x55 and
    // 0xAA. At 37 by 29 the largest RGB byte is 60 + 36 + 56 + 60 = 212, so nothing wraps there,
    // while taller images do wrap at 256.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < rowBytes; ++x)
            // Smooth enough for JPEG to keep close.
            data[std::size_t(y) * rowBytes + x] =
                static_cast<unsigned char>(m.bits == 1    ? (x + y) % 3 * 0x55
                                           : m.bits == 32 ? 60 + x / 4 + 2 * y + 20 * (x % 4)
                                                          : 60 + x + 2 * y);
    return data;
}

/// The value GDAL must read for band `b` of pixel (x, y).
int expectedValue(const Model& m, const Bytes& data, int width, int x, int y, int b)
{
    const std::uint8_t* row = data.data() + std::size_t(y) * sourceRowBytes(m, width);
    // The leftmost pixel is the highest bit of its byte: pixel 10 is bit 5 of byte 1.
    if (m.bits == 1)
        return (row[x / 8] >> (7 - x % 8)) & 1;
    // Bands follow the byte order of the source pixel, so band 0 is its first byte. Models of one
    // band ignore `b`.
    if (m.bits == 32)
        return row[4 * x + b];
    return row[x];
}

// How a frame is cut up in the file. A zero in `rowsPerStrip` or `tileEdge` means that `describe`
// leaves the writer's own value alone.
struct Layout {
    const char* name;
    Ovin::FormatCodecDataOrganization::Organization organization;
    int rowsPerStrip;
    int tileEdge;
};

struct WriteCase {
    Model model;
    TiffCompressionType::Compression compression;
    Layout layout;
    // The largest difference allowed between a written and a read sample; 0 demands exact pixels.
    int tolerance;
};

std::string caseName(const WriteCase& c)
{
    // The compression goes in as its number, which keeps the name to the letters, digits and
    // underscores GoogleTest accepts.
    return std::string(c.model.name) + "_" + std::to_string(int(c.compression)) + "_" + c.layout.name;
}

constexpr Layout kSingle{"single", Ovin::FormatCodecDataOrganization::kSingleStrip, 0, 0};
constexpr Layout kStrips{"strips", Ovin::FormatCodecDataOrganization::kStrips, 5, 0};
constexpr Layout kTiles{"tiles", Ovin::FormatCodecDataOrganization::kTiles, 0, 16};
// The negative organization is no real layout but a mark for `describe`, which then sets no
// organization property at all and so tests the writer's default.
constexpr Layout kDefault{"default", Ovin::FormatCodecDataOrganization::Organization(-1), 0, 0};

std::unique_ptr<GeoTiffCorrelation> utmCorrelation()
{
    auto geo = std::make_unique<GeoTiffCorrelation>(nullptr, Ovin::StringBuffer(), true);
    // This is the lower-left corner of the image, not the upper-left one that GDAL reports. The
    // tests therefore expect GDAL's top edge at this y plus the height times 30.
    geo->setInsertionPoint(Ovin::Point3d(500000.0, 4100000.0, 0.0));
    geo->setResolution(Ovin::Vector2d(30, 30));
    geo->setResolutionUnits(static_cast<Ovin::FormatCodecCorrelation::Units>(4));
    geo->setHorizontalEPSGCode(32611);
    return geo;
}

/// Describes a frame as the file write descriptor does; false when a property is refused.
bool describe(Ovin::WriteImageFileFrameInterface& frame, const WriteCase& c, int width, int height)
{
    frame.setDataModel(c.model.type);
    // The height comes first here, unlike the parameter order of this function.
    frame.setDimensions(height, width);
    frame.setBitsPerPixel(c.model.bits);
    frame.setBitsUsedPerPixel(c.model.used);
    if (c.model.type == DataModelAttributes::kModelPalette) {
        // Each entry has three different components so that swapped channels show up: entry 200 is
        // (200, 55, 100), which the pixel test looks for.
        Bytes palette(256 * 3);
        for (int i = 0; i < 256; ++i) {
            palette[3 * i] = static_cast<unsigned char>(i);
            palette[3 * i + 1] = static_cast<unsigned char>(255 - i);
            palette[3 * i + 2] = static_cast<unsigned char>(i / 2);
        }
        frame.setNumPaletteEntries(256);
        frame.setPaletteEntries(palette.data());
    }
    // The property handed out is an object of its own to be changed and given back; the choice
    // reaches the frame only through `setProperty`.
    std::unique_ptr<Ovin::FormatCodecPropertyInterface> compression(frame.getProperty(Ovin::kPropertyCompression));
    auto* choice = dynamic_cast<TiffCompression*>(compression.get());
    if (!choice || !choice->selectCompression(c.compression) || !frame.setProperty(choice))
        return false;
    // The georeference is still set for the default layout, as the callers that compare positions
    // rely on it.
    if (c.layout.organization < 0)
        return frame.setProperty(utmCorrelation().get());
    std::unique_ptr<Ovin::FormatCodecPropertyInterface> organization(
        frame.getProperty(Ovin::kPropertyDataOrganization));
    auto* layout = dynamic_cast<TiffDataOrganization*>(organization.get());
    if (!layout || !layout->setOrganization(c.layout.organization))
        return false;
    // A zero edge skips the call, since `&&` stops there; the same holds for the rows per strip
    // below.
    if (c.layout.tileEdge && !layout->setTileDimensions(c.layout.tileEdge, c.layout.tileEdge))
        return false;
    if (c.layout.rowsPerStrip && !layout->setRowsPerStrip(c.layout.rowsPerStrip))
        return false;
    if (!frame.setProperty(layout))
        return false;
    return frame.setProperty(utmCorrelation().get());
}

using Testing::pathSpec;

class TiffWrite : public ::testing::TestWithParam<WriteCase> {};

// Runs once for each combination of model, compression and layout, writing a small georeferenced
// image and reading it back through GDAL alone.
TEST_P(TiffWrite, GdalReadsThePixelsCornersAndCode)
{
    const WriteCase& c = GetParam();
    // Neither side is a multiple of the strip or tile size, so partial pieces get written: 29 rows
    // make five strips of 5 and one of 4, and 37 columns make two tiles of 16 and 5 columns of a
    // third. Bitonal rows also end in 3 unused bits.
    constexpr int kWidth = 37;
    constexpr int kHeight = 29;
    Testing::TempDir dir;
    const std::string path = dir.file("written.tif");
    const Bytes pixels = sourcePixels(c.model, kWidth, kHeight);
    {
        // The codec is declared first and so destroyed last, after the frame and the file made
        // from it.
        TiffFormatCodec codec(2);
        std::unique_ptr<Ovin::WriteImageFileInterface> file(codec.writeImage());
        ASSERT_TRUE(file && file->setFileName(pathSpec(path)));
        std::unique_ptr<Ovin::WriteImageFileFrameInterface> frame(file->newWriteImageFileFrameInterface());
        ASSERT_TRUE(frame);
        ASSERT_TRUE(describe(*frame, c, kWidth, kHeight));
        MemoryRows rows(kWidth, kHeight, sourceRowBytes(c.model, kWidth), pixels);
        ASSERT_TRUE(file->writeImageFileFrame(frame.get(), &rows));
    }
    GDALAllRegister();
    GDALDatasetH dataset = GDALOpen(path.c_str(), GA_ReadOnly);
    ASSERT_TRUE(dataset);
    ASSERT_EQ(GDALGetRasterXSize(dataset), kWidth);
    ASSERT_EQ(GDALGetRasterYSize(dataset), kHeight);
    ASSERT_EQ(GDALGetRasterCount(dataset), c.model.bands);
    for (int b = 0; b < c.model.bands; ++b) {
        Bytes band(std::size_t(kWidth) * kHeight);
        // GDAL counts bands from 1, the loop from 0.
        ASSERT_EQ(GDALRasterIO(GDALGetRasterBand(dataset, b + 1), GF_Read, 0, 0, kWidth, kHeight, band.data(), kWidth,
                               kHeight, GDT_Byte, 0, 0),
                  CE_None);
        // Only the largest difference is kept, so that a bad band gives one message and not one
        // for each of its 1073 pixels.
        int worst = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                worst = std::max(worst, std::abs(band[std::size_t(y) * kWidth + x] -
                                                 expectedValue(c.model, pixels, kWidth, x, y, b)));
        EXPECT_LE(worst, c.tolerance) << "band " << b;
    }
    if (c.model.type == DataModelAttributes::kModelPalette) {
        GDALColorTableH table = GDALGetRasterColorTable(GDALGetRasterBand(dataset, 1));
        ASSERT_TRUE(table);
        const GDALColorEntry* entry = GDALGetColorEntry(table, 200);
        // Colour map entries are bytes times 257, so that a reader scaling down by 257 or by 256 gets the byte.
        EXPECT_EQ(entry->c1, 200);
        EXPECT_EQ(entry->c2, 55);
        EXPECT_EQ(entry->c3, 100);
        EXPECT_EQ(GDALGetColorEntry(table, 0)->c2, 255);
        EXPECT_EQ(GDALGetColorEntry(table, 255)->c1, 255);
    }
    double transform[6];
    ASSERT_EQ(GDALGetGeoTransform(dataset, transform), CE_None);
    EXPECT_DOUBLE_EQ(transform[0], 500000);
    // The top edge is the lower-left y plus the image height on the ground: 4100000 + 29 * 30 =
    // 4100870. Rows run southwards from there, hence the negative pixel height below.
    EXPECT_DOUBLE_EQ(transform[3], 4100000 + kHeight * 30);
    EXPECT_DOUBLE_EQ(transform[1], 30);
    EXPECT_DOUBLE_EQ(transform[5], -30);
    // The reference from GDAL belongs to the dataset, and identifying the code modifies the
    // object, so this works on a copy that must be destroyed here.
    OGRSpatialReferenceH srs = OSRClone(GDALGetSpatialRef(dataset));
    OSRAutoIdentifyEPSG(srs);
    ASSERT_TRUE(OSRGetAuthorityCode(srs, nullptr));
    EXPECT_STREQ(OSRGetAuthorityCode(srs, nullptr), "32611");
    OSRDestroySpatialReference(srs);
    GDALClose(dataset);
}

// Builds 20 cases for each of the three layouts, 60 in all. The fax compressions are paired with
// the bitonal model only, because they encode images of one bit per pixel.
std::vector<WriteCase> writeCases()
{
    std::vector<WriteCase> cases;
    using C = TiffCompressionType;
    for (const Layout& layout : {kSingle, kStrips, kTiles}) {
        for (const Model& model : {kGray, kRgb, kPalette}) {
            for (auto compression : {C::kNone, C::kLzw, C::kPackBits, C::kDeflate})
                cases.push_back({model, compression, layout, 0});
            // Palette pixels are indices, and a small error in an index can mean a wholly
            // different colour, so no tolerance would make sense for a lossy compression there.
            if (model.type != DataModelAttributes::kModelPalette)
                cases.push_back({model, C::kJpeg, layout, 16}); // lossy
        }
        for (auto compression : {C::kNone, C::kLzw, C::kPackBits, C::kDeflate, C::kCcittFax3, C::kCcittFax4})
            cases.push_back({kBitonal, compression, layout, 0});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Variants, TiffWrite, ::testing::ValuesIn(writeCases()),
                         [](const auto& info) { return caseName(info.param); });

// Covers both ends of a file's life: a name that is already taken is refused with its content
// kept, and a file that got no frame written disappears with its writer.
TEST(TiffWriteFile, ExistingFilesAreNeverTouchedAndEmptyFilesRemoved)
{
    Testing::TempDir dir;
    const std::string existing = dir.file("existing.tif");
    Testing::writeText(existing, "keep");
    TiffFormatCodec codec(1);
    {
        std::unique_ptr<Ovin::WriteImageFileInterface> file(codec.writeImage());
        ASSERT_TRUE(dynamic_cast<TiffWriteFile*>(file.get()));
        EXPECT_FALSE(file->setFileName(pathSpec(existing)));
        // A writer whose name was refused has nothing to write to, so it hands out no frame.
        EXPECT_EQ(file->newWriteImageFileFrameInterface(), nullptr);
    }
    EXPECT_EQ(Testing::readText(existing), "keep");
    const std::string fresh = dir.file("fresh.tif");
    {
        std::unique_ptr<Ovin::WriteImageFileInterface> file(codec.writeImage());
        ASSERT_TRUE(file->setFileName(pathSpec(fresh)));
        // The file exists as soon as it is named, before there is any frame; this is why a writer
        // that ends with nothing written has something to remove.
        EXPECT_TRUE(std::filesystem::exists(fresh));
        std::unique_ptr<Ovin::WriteImageFileFrameInterface> frame(file->newWriteImageFileFrameInterface());
        // Describing a frame is not writing it: the frame is dropped without
        // `writeImageFileFrame`, so the file still counts as empty.
        describe(*frame, {kGray, TiffCompressionType::kNone, kSingle, 0}, 4, 4);
    }
    EXPECT_FALSE(std::filesystem::exists(fresh));
}

// Asks for four frames and expects two directories, for the tiled frame and the one of default
// layout. The frame never written and the cancelled one must leave no trace in the chain of
// directories.
TEST(TiffWriteFile, OnlyWrittenFramesGetDirectories)
{
    Testing::TempDir dir;
    const std::string path = dir.file("frames.tif");
    TiffFormatCodec codec(1);
    const Bytes gray = sourcePixels(kGray, 20, 600);
    {
        std::unique_ptr<Ovin::WriteImageFileInterface> file(codec.writeImage());
        ASSERT_TRUE(file->setFileName(pathSpec(path)));
        // A frame asked for and never written, then a tiled one, then one of the default layout.
        std::unique_ptr<Ovin::WriteImageFileFrameInterface> unused(file->newWriteImageFileFrameInterface());
        describe(*unused, {kRgb, TiffCompressionType::kDeflate, kTiles, 0}, 9, 9);
        for (const Layout& layout : {kTiles, kDefault}) {
            std::unique_ptr<Ovin::WriteImageFileFrameInterface> frame(file->newWriteImageFileFrameInterface());
            ASSERT_TRUE(describe(*frame, {kGray, TiffCompressionType::kNone, layout, 0}, 20, 600));
            MemoryRows rows(20, 600, 20, gray);
            ASSERT_TRUE(file->writeImageFileFrame(frame.get(), &rows));
        }
        // Cancelled rows count as a failed frame.
        std::unique_ptr<Ovin::WriteImageFileFrameInterface> frame(file->newWriteImageFileFrameInterface());
        ASSERT_TRUE(describe(*frame, {kGray, TiffCompressionType::kNone, kSingle, 0}, 20, 600));
        // The rows break off halfway, after 300 of 600, when part of the frame has already been
        // supplied.
        MemoryRows cancelled(20, 600, 20, gray, 300);
        EXPECT_FALSE(file->writeImageFileFrame(frame.get(), &cancelled));
    }
    // The "c" turns off libtiff's strip chopping, which can present one large uncompressed strip
    // as many small ones. The strip size read below is thus the one stored in the file.
    TIFF* tiff = TIFFOpen(path.c_str(), "rc");
    ASSERT_TRUE(tiff);
    EXPECT_EQ(TIFFNumberOfDirectories(tiff), 2);
    EXPECT_TRUE(TIFFIsTiled(tiff));
    std::uint32_t width = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    EXPECT_EQ(width, 20u);
    // Opening the file made the first directory current; this moves on to the second.
    ASSERT_TRUE(TIFFReadDirectory(tiff));
    EXPECT_FALSE(TIFFIsTiled(tiff));
    std::uint32_t rowsPerStrip = 0;
    TIFFGetField(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    EXPECT_EQ(rowsPerStrip, 100u); // the default for frames above 480 rows
    Bytes row(20);
    // Row 599 is the last, in the sixth strip of 100 rows, and so must equal the last 20 bytes of
    // the source.
    ASSERT_EQ(TIFFReadScanline(tiff, row.data(), 599, 0), 1);
    EXPECT_TRUE(std::equal(row.begin(), row.end(), gray.end() - 20));
    TIFFClose(tiff);
}

// A limit on file size stands in for the full disk. It is set in a forked child because it holds
// for a whole process and would otherwise hit the other tests too.
TEST(TiffWriteFile, AFullDiskFailsTheWrite)
{
    // A disk full at the first bytes, and one full only after several mebibytes of a frame have reached it.
    struct Case {
        rlim_t limit;
        int side;
    };
    // Both frames are larger than their limit: 512 * 512 is 262144 bytes against 65536, and 3000 *
    // 3000 is 9000000 against 6291456.
    for (const Case c : {Case{64 * 1024, 512}, Case{6 << 20, 3000}}) {
        SCOPED_TRACE(c.side);
        Testing::TempDir dir;
        const std::string path = dir.file("full.tif");
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Going past the limit raises this signal, which by default ends the process. Once it
            // is ignored the write call fails with an error instead, and that is what the writer
            // has to pass on.
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{c.limit, c.limit};
            setrlimit(RLIMIT_FSIZE, &limit);
            TiffFormatCodec codec(1);
            std::unique_ptr<Ovin::WriteImageFileInterface> file(codec.writeImage());
            // The child reports by exit code: 0 for the expected failures, 1 when a write claimed
            // success, 2 when the name was refused and 3 when the frame could not be described. It
            // leaves through `_exit`, so that neither the destructor of the temporary directory
            // nor GoogleTest's own shutdown runs a second time.
            if (!file->setFileName(pathSpec(path)))
                _exit(2);
            const Bytes gray = sourcePixels(kGray, c.side, c.side);
            for (const Layout& layout : {kSingle, kStrips, kTiles}) {
                std::unique_ptr<Ovin::WriteImageFileFrameInterface> frame(file->newWriteImageFileFrameInterface());
                if (!frame)
                    _exit(0); // the file refuses further frames after a failure
                if (!describe(*frame, {kGray, TiffCompressionType::kNone, layout, 0}, c.side, c.side))
                    _exit(3);
                MemoryRows rows(c.side, c.side, c.side, gray);
                if (file->writeImageFileFrame(frame.get(), &rows))
                    _exit(1);
            }
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // False if a signal ended the child, so a crash is told apart from a wrong exit code.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

TEST(TiffWriteFile, GeoreferencesInOtherUnitsAreRefused)
{
    Testing::TempDir dir;
    TiffFormatCodec codec(1);
    std::unique_ptr<Ovin::WriteImageFileInterface> file(codec.writeImage());
    ASSERT_TRUE(file->setFileName(pathSpec(dir.file("units.tif"))));
    std::unique_ptr<Ovin::WriteImageFileFrameInterface> frame(file->newWriteImageFileFrameInterface());
    // One object is changed and offered again and again, so each answer depends only on the units
    // it has at that call.
    auto geo = utmCorrelation();
    for (int units : {0, 6}) {
        geo->setResolutionUnits(static_cast<Ovin::FormatCodecCorrelation::Units>(units));
        EXPECT_FALSE(frame->setProperty(geo.get())) << units;
    }
    // US survey feet have a GeoTIFF code of their own, so they go into the keys.
    geo->setResolutionUnits(static_cast<Ovin::FormatCodecCorrelation::Units>(8));
    EXPECT_TRUE(frame->setProperty(geo.get()));
    // Building property lists after the georeference was set changes nothing in the directory.
    geo->setResolutionUnits(static_cast<Ovin::FormatCodecCorrelation::Units>(4));
    EXPECT_TRUE(frame->setProperty(geo.get()));
    for (int i = 0; i < 3; ++i)
        std::unique_ptr<Ovin::FormatCodecPropertyInterface>(frame->getProperty(Ovin::kPropertyCorrelation));
}

// The writer's own list set back onto its frame: each entry is taken or refused at once, and the frame still
// writes. The empty no-data entry carries nothing to write, so it is refused (as are side files without a
// georeference).
TEST(TiffWriteFile, ItsOwnPropertiesCanBeSetBack)
{
    Testing::TempDir dir;
    const std::string path = dir.file("own.tif");
    TiffFormatCodec codec(1);
    const Bytes gray = sourcePixels(kGray, 20, 30);
    {
        std::unique_ptr<Ovin::WriteImageFileInterface> file(codec.writeImage());
        ASSERT_TRUE(file->setFileName(pathSpec(path)));
        std::unique_ptr<Ovin::WriteImageFileFrameInterface> frame(file->newWriteImageFileFrameInterface());
        ASSERT_TRUE(describe(*frame, {kGray, TiffCompressionType::kNone, kDefault, 0}, 20, 30));
        std::unique_ptr<Ovin::FormatCodecPropertySetIterator> own(frame->newPropertySetIterator());
        ASSERT_TRUE(own);
        // Each opened entry is closed before the step to the next. The entry is not deleted here,
        // and it is used only between those two calls.
        for (own->start(); !own->endOfList(); own->step()) {
            const Ovin::FormatCodecPropertyInterface* property = own->openProperty();
            const bool taken = frame->setProperty(property);
            // The no-data entry is the only one whose answer is checked; the others may be taken
            // or refused, as long as the frame can be written afterwards.
            if (dynamic_cast<const TiffVoidDataProperty*>(property)) {
                EXPECT_FALSE(taken);
            }
            own->closeProperty();
        }
        MemoryRows rows(20, 30, 20, gray);
        EXPECT_TRUE(file->writeImageFileFrame(frame.get(), &rows));
    }
    TIFF* tiff = TIFFOpen(path.c_str(), "rc");
    ASSERT_TRUE(tiff);
    Bytes row(20);
    ASSERT_EQ(TIFFReadScanline(tiff, row.data(), 29, 0), 1);
    EXPECT_TRUE(std::equal(row.begin(), row.end(), gray.end() - 20));
    TIFFClose(tiff);
}

} // namespace

namespace {

// A photometric property that differs from the frame's own sense must not write a negative: the rows keep their
// meaning, the stored bits follow the tag.
TEST(TiffWriteFile, APhotometricChoiceKeepsTheRowsMeaning)
{
    // `complemented` tells whether the stored bits are the inverse of the source rows. The four
    // cases show the sense each model has by itself: bitonal rows count 0 as white and gray rows
    // count 0 as black, and choosing the other tag inverts the bits.
    struct Case {
        Model model;
        TiffPhotometricInterpretation::Interpretation interpretation;
        bool complemented;
    };
    for (const Case& c : {Case{kBitonal, TiffPhotometricInterpretation::kMinIsBlack, true},
                          Case{kBitonal, TiffPhotometricInterpretation::kMinIsWhite, false},
                          Case{kGray, TiffPhotometricInterpretation::kMinIsWhite, true},
                          Case{kGray, TiffPhotometricInterpretation::kMinIsBlack, false}}) {
        Testing::TempDir dir;
        const std::string path = dir.file("sense.tif");
        const Bytes pixels = sourcePixels(c.model, 16, 4);
        {
            TiffFormatCodec codec(1);
            std::unique_ptr<Ovin::WriteImageFileInterface> file(codec.writeImage());
            ASSERT_TRUE(file->setFileName(pathSpec(path)));
            std::unique_ptr<Ovin::WriteImageFileFrameInterface> frame(file->newWriteImageFileFrameInterface());
            ASSERT_TRUE(describe(*frame, {c.model, TiffCompressionType::kNone, kSingle, 0}, 16, 4));
            TiffPhotometricInterpretation photometric(c.interpretation);
            ASSERT_TRUE(frame->setProperty(&photometric));
            MemoryRows rows(16, 4, sourceRowBytes(c.model, 16), pixels);
            ASSERT_TRUE(file->writeImageFileFrame(frame.get(), &rows));
        }
        TIFF* tiff = TIFFOpen(path.c_str(), "r");
        ASSERT_TRUE(tiff);
        // Starts at a value that neither case expects, so a missing tag cannot pass for a stored
        // 0.
        std::uint16_t stored = 9;
        TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &stored);
        // In the TIFF tag 1 means that 0 is black and 0 means that 0 is white.
        EXPECT_EQ(stored, c.interpretation == TiffPhotometricInterpretation::kMinIsBlack ? 1 : 0);
        const int rowBytes = sourceRowBytes(c.model, 16);
        // Sixteen pixels fill whole bytes in both models, so the row can be compared byte by byte
        // without masking unused bits.
        Bytes row(TIFFScanlineSize(tiff));
        ASSERT_EQ(TIFFReadScanline(tiff, row.data(), 2, 0), 1);
        for (int i = 0; i < rowBytes; ++i) {
            const unsigned char source = pixels[2 * rowBytes + i];
            // The cast is needed because `~` works on an int: the inverse of 0xAA would otherwise
            // be a negative number and never equal the stored 0x55.
            EXPECT_EQ(row[i], c.complemented ? static_cast<unsigned char>(~source) : source) << c.model.name << i;
        }
        TIFFClose(tiff);
    }
}

} // namespace

namespace {

// Depths whose bits used differ from their bits per pixel.
TEST(TiffWriteFile, PartlyUsedDepths)
{
    // Gray of 4 used bits is packed down to 4 bits per sample, and gray of 2 is refused. Data of
    // 10 to 14 bits keeps its 16-bit samples, with the used depth recorded as the largest value:
    // 10 bits give 2^10 - 1 = 1023.
    struct Case {
        Model model;
        bool written;
        std::uint16_t bitsPerSample;
        std::uint16_t maxSample; ///< 0: no MaxSampleValue check
    };
    for (const Case& c : {Case{{"gray4", DataModelAttributes::kModelGray, 8, 4, 1}, true, 4, 0},
                          Case{{"gray2", DataModelAttributes::kModelGray, 8, 2, 1}, false, 0, 0},
                          Case{{"data10", DataModelAttributes::kModelData, 16, 10, 1}, true, 16, 1023},
                          Case{{"data12", DataModelAttributes::kModelData, 16, 12, 1}, true, 16, 4095},
                          Case{{"data14", DataModelAttributes::kModelData, 16, 14, 1}, true, 16, 16383}}) {
        Testing::TempDir dir;
        const std::string path = dir.file("depth.tif");
        // An odd width leaves the last byte of a packed 4-bit row half used.
        constexpr int kWidth = 7;
        const int rowBytes = sourceRowBytes(c.model, kWidth);
        Bytes pixels(std::size_t(rowBytes) * 3);
        // Gray bytes stay below 16 and so fit into 4 bits. For 16-bit samples the even bytes count
        // up and the odd bytes stay below 16, which makes the two bytes of nearly all samples
        // differ and swapped bytes visible.
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<unsigned char>(c.model.bits == 16 ? (i % 2 ? i % 16 : i) : i % 16);
        {
            TiffFormatCodec codec(1);
            std::unique_ptr<Ovin::WriteImageFileInterface> file(codec.writeImage());
            ASSERT_TRUE(file->setFileName(pathSpec(path)));
            std::unique_ptr<Ovin::WriteImageFileFrameInterface> frame(file->newWriteImageFileFrameInterface());
            ASSERT_TRUE(describe(*frame, {c.model, TiffCompressionType::kNone, kDefault, 0}, kWidth, 3));
            MemoryRows rows(kWidth, 3, rowBytes, pixels);
            EXPECT_EQ(file->writeImageFileFrame(frame.get(), &rows), c.written) << c.model.name;
        }
        if (!c.written) {
            // The refused frame was the only one, so the file created with the name must be gone
            // as well.
            EXPECT_FALSE(std::filesystem::exists(path));
            continue;
        }
        TIFF* tiff = TIFFOpen(path.c_str(), "r");
        ASSERT_TRUE(tiff);
        std::uint16_t bits = 0, maxSample = 0;
        TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
        EXPECT_EQ(bits, c.bitsPerSample);
        if (c.maxSample) {
            double smax = 0;
            TIFFGetField(tiff, TIFFTAG_MAXSAMPLEVALUE, &maxSample);
            // libtiff hands this tag out as a double, unlike the 16-bit value of the tag before
            // it.
            TIFFGetField(tiff, TIFFTAG_SMAXSAMPLEVALUE, &smax);
            EXPECT_EQ(maxSample, c.maxSample);
            EXPECT_EQ(smax, double(c.maxSample));
        }
        Bytes row(TIFFScanlineSize(tiff));
        ASSERT_EQ(TIFFReadScanline(tiff, row.data(), 1, 0), 1);
        const unsigned char* source = pixels.data() + rowBytes;
        if (c.bitsPerSample == 4) {
            // Two pixels share a stored byte, the left one in the upper half. Row 1 starts with
            // the source bytes 7 and 8, which are stored as 0x78.
            for (int x = 0; x < kWidth; ++x)
                EXPECT_EQ((row[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F, source[x] & 0x0F) << x;
        } else {
            EXPECT_TRUE(std::equal(source, source + rowBytes, row.begin()));
        }
        TIFFClose(tiff);
    }
}

// RGB with a fourth sample in use is written with that sample declared unassociated alpha, which libtiff and GDAL
// then take as alpha; our reader reads the file as it read such files before, four channels of 32 bits used.
TEST(TiffWriteFile, AFourthRgbSampleIsDeclaredAlpha)
{
    constexpr int kWidth = 9, kHeight = 4;
    const Model rgba{"rgba", DataModelAttributes::kModelRgb, 32, 32, 4};
    const Bytes pixels = sourcePixels(rgba, kWidth, kHeight);
    // The same rows of four bytes per pixel are written both times. With 24 bits used the file
    // gets three samples and the fourth byte is left out; with 32 it gets four.
    for (const int used : {24, 32}) {
        SCOPED_TRACE(used);
        Testing::TempDir dir;
        const std::string path = dir.file("rgba.tif");
        TiffFormatCodec codec(1);
        {
            std::unique_ptr<Ovin::WriteImageFileInterface> file(codec.writeImage());
            ASSERT_TRUE(file->setFileName(pathSpec(path)));
            std::unique_ptr<Ovin::WriteImageFileFrameInterface> frame(file->newWriteImageFileFrameInterface());
            const Model model{"rgb", DataModelAttributes::kModelRgb, 32, used, used / 8};
            ASSERT_TRUE(describe(*frame, {model, TiffCompressionType::kNone, kDefault, 0}, kWidth, kHeight));
            MemoryRows rows(kWidth, kHeight, 4 * kWidth, pixels);
            ASSERT_TRUE(file->writeImageFileFrame(frame.get(), &rows));
        }
        TIFF* tiff = TIFFOpen(path.c_str(), "r");
        ASSERT_TRUE(tiff);
        std::uint16_t samples = 0, count = 0;
        std::uint16_t* kinds = nullptr;
        TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
        EXPECT_EQ(samples, used / 8);
        // The defaulted call gives a count of 0 where the tag is absent, as it is for three
        // samples. The array it points to belongs to the open file, so it is looked at before
        // closing.
        TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &count, &kinds);
        ASSERT_EQ(count, used == 32 ? 1 : 0);
        if (count == 1) {
            EXPECT_EQ(kinds[0], EXTRASAMPLE_UNASSALPHA);
        }
        TIFFClose(tiff);

        GDALAllRegister();
        GDALDatasetH dataset = GDALOpen(path.c_str(), GA_ReadOnly);
        ASSERT_TRUE(dataset);
        ASSERT_EQ(GDALGetRasterCount(dataset), used / 8);
        if (used == 32) {
            EXPECT_EQ(GDALGetRasterColorInterpretation(GDALGetRasterBand(dataset, 4)), GCI_AlphaBand);
        }
        for (int b = 0; b < used / 8; ++b) {
            std::vector<std::uint8_t> band(std::size_t(kWidth) * kHeight);
            ASSERT_EQ(GDALRasterIO(GDALGetRasterBand(dataset, b + 1), GF_Read, 0, 0, kWidth, kHeight, band.data(),
                                   kWidth, kHeight, GDT_Byte, 0, 0),
                      CE_None);
            // The four-band model describes the source rows in both cases, as the stride is four
            // bytes per pixel even when only three samples are written.
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x)
                    EXPECT_EQ(band[std::size_t(y) * kWidth + x], expectedValue(rgba, pixels, kWidth, x, y, b));
        }
        GDALClose(dataset);

        const Ovin::FileSpecifier spec = pathSpec(path);
        std::unique_ptr<Ovin::ReadImageFileInterface> read(codec.openImage(&spec));
        ASSERT_TRUE(read);
        std::unique_ptr<Ovin::ReadImageFileFrameInterface> frame(read->getFrame(0));
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->dataModel(), DataModelAttributes::kModelRgb);
        EXPECT_EQ(frame->bitsUsedPerPixel(), used);
        const Bytes back = Testing::readRows(*frame);
        // The reader may pad its rows, so the stride is worked out from the size of the data and
        // only the first 36 bytes of each row are compared.
        const std::size_t rowBytes = back.size() / kHeight;
        ASSERT_GE(rowBytes, std::size_t(4 * kWidth));
        for (std::size_t y = 0; y < std::size_t(kHeight); ++y)
            for (std::size_t i = 0; i < std::size_t(4 * kWidth); ++i) {
                const std::uint8_t given = pixels[y * 4 * kWidth + i];
                // Without a fourth sample in the file the reader fills that byte with 255, not
                // with the source's filler.
                EXPECT_EQ(back[y * rowBytes + i], i % 4 == 3 && used == 24 ? 255 : given) << y << " " << i;
            }
    }
}

// First checks the decision alone, on sizes far too large to write, and then the file that follows
// from it, on a tiny image with the limit moved.
TEST(TiffWriteFile, BigTiffOnlyWhereTheFileCouldPassFourGigabytes)
{
    struct Decision {
        std::int64_t width, height;
        int bits;
        bool big;
    };
    // The sizes sit around 2^32 = 4294967296 bytes of pixels: 65536 * 65536 at 8 bits reaches it
    // exactly and is big, 65000 * 65000 gives 4225000000 and is not. For two billion squared at 32
    // bits the number of bits no longer fits into 64 bits, so a plain product would overflow.
    for (const Decision d :
         {Decision{40000, 40000, 24, true}, Decision{30000, 30000, 24, false}, Decision{65536, 65536, 8, true},
          Decision{65000, 65000, 8, false}, Decision{1, 1 << 30, 32, true}, Decision{2000000000, 2000000000, 32, true},
          Decision{1000, 1000, 1, false}})
        EXPECT_EQ(TiffWriteFile::needsBigTiff(d.width, d.height, d.bits), d.big) << d.width << "x" << d.height;

    // A small frame forced past the limit is written as BigTIFF, and read back by libtiff, GDAL and our reader;
    // by default it stays classic.
    constexpr int kWidth = 13, kHeight = 11;
    const Bytes pixels = sourcePixels(kGray, kWidth, kHeight);
    for (const bool forced : {true, false}) {
        SCOPED_TRACE(forced);
        Testing::TempDir dir;
        const std::string path = dir.file("big.tif");
        TiffFormatCodec codec(1);
        {
            std::unique_ptr<Ovin::WriteImageFileInterface> file(codec.writeImage());
            ASSERT_TRUE(file->setFileName(pathSpec(path)));
            // A limit of 0 makes even 143 bytes of pixels too large for the classic format. It is
            // set before the frame is made and written.
            if (forced)
                dynamic_cast<TiffWriteFile&>(*file).setClassicLimit(0);
            std::unique_ptr<Ovin::WriteImageFileFrameInterface> frame(file->newWriteImageFileFrameInterface());
            ASSERT_TRUE(describe(*frame, {kGray, TiffCompressionType::kNone, kStrips, 0}, kWidth, kHeight));
            MemoryRows rows(kWidth, kHeight, kWidth, pixels);
            ASSERT_TRUE(file->writeImageFileFrame(frame.get(), &rows));
        }
        TIFF* tiff = TIFFOpen(path.c_str(), "r");
        ASSERT_TRUE(tiff);
        EXPECT_EQ(TIFFIsBigTIFF(tiff) != 0, forced);
        TIFFClose(tiff);

        GDALAllRegister();
        GDALDatasetH dataset = GDALOpen(path.c_str(), GA_ReadOnly);
        ASSERT_TRUE(dataset);
        std::vector<std::uint8_t> band(std::size_t(kWidth) * kHeight);
        ASSERT_EQ(GDALRasterIO(GDALGetRasterBand(dataset, 1), GF_Read, 0, 0, kWidth, kHeight, band.data(), kWidth,
                               kHeight, GDT_Byte, 0, 0),
                  CE_None);
        EXPECT_EQ(Bytes(band.begin(), band.end()), pixels);
        double transform[6];
        ASSERT_EQ(GDALGetGeoTransform(dataset, transform), CE_None);
        EXPECT_DOUBLE_EQ(transform[0], 500000.0);
        GDALClose(dataset);

        const Ovin::FileSpecifier spec = pathSpec(path);
        std::unique_ptr<Ovin::ReadImageFileInterface> read(codec.openImage(&spec));
        ASSERT_TRUE(read);
        std::unique_ptr<Ovin::ReadImageFileFrameInterface> frame(read->getFrame(0));
        ASSERT_TRUE(frame);
        const Bytes back = Testing::readRows(*frame);
        const std::size_t rowBytes = back.size() / kHeight;
        // The source rows are 13 bytes apart, the rows read back by whatever stride the reader
        // uses, so they are compared one at a time.
        for (std::size_t y = 0; y < std::size_t(kHeight); ++y)
            EXPECT_TRUE(std::equal(pixels.begin() + std::ptrdiff_t(y * kWidth),
                                   pixels.begin() + std::ptrdiff_t((y + 1) * kWidth),
                                   back.begin() + std::ptrdiff_t(y * rowBytes)))
                << y;
    }
}

// Georeferences that are not GeoTIFF go into the world file beside the image, never into another image's.
TEST(TiffWriteFile, OtherGeoreferencesGoIntoTheImagesWorldFile)
{
    Testing::TempDir dir;
    const std::string sourceWorld = dir.file("source.tfw");
    // The lines of a world file are the pixel width, two rotation terms, the negative pixel
    // height, and the x and y of the centre of the upper-left pixel.
    const std::string sourceText = "2.0\n0.0\n0.0\n-2.0\n10.0\n20.0\n";
    Testing::writeText(sourceWorld, sourceText);
    TiffFormatCodec codec(1);
    const auto sourceSpec = pathSpec(dir.file("source.tif"));
    // Only the name of source.tif is used, as no such image is ever created; the world file beside
    // that name is what has to be found.
    CorrelationPropertySetIterator read(CorrelationPropertySetIterator::kReading, codec, sourceSpec, nullptr);
    auto* found = dynamic_cast<Ovin::FormatCodecCorrelation*>(read.openProperty(Ovin::kPropertyCorrelation));
    ASSERT_TRUE(found && found->namesSourceSideFile());
    // The found property is reached through the iterator, so the test clones it to have an object
    // of its own that it can change and read.
    std::unique_ptr<Ovin::FormatCodecCorrelation> sourceSide(
        dynamic_cast<Ovin::FormatCodecCorrelation*>(found->clone()));
    // The world file fixes the top of the image, while the correlation is kept by its lower-left
    // corner, so the height must be known before reading. The corner of the first pixel is (10 -
    // 1, 20 + 1) = (9, 21), and four rows of 2 units below it lies (9, 13).
    dynamic_cast<Ovin::FormatCodecExternalCorrelation&>(*sourceSide).setImageDimensions(4, 4);
    dynamic_cast<Ovin::FormatCodecExternalCorrelation&>(*sourceSide).readCorrelation();
    ASSERT_TRUE(sourceSide->isValid());

    Ovin::FormatCodecCorrelation plain;
    plain.setInsertionPoint(Ovin::Point3d(500000.0, 4100000.0, 0.0));
    plain.setResolution(Ovin::Vector2d(30.0, 30.0));
    // The first is a georeference given only in memory, the second one that came from another
    // image's world file and still names it.
    for (const Ovin::FormatCodecCorrelation* given : {&plain, sourceSide.get()}) {
        const std::string path = dir.file(given == &plain ? "plain.tif" : "copied.tif");
        {
            std::unique_ptr<Ovin::WriteImageFileInterface> file(codec.writeImage());
            ASSERT_TRUE(file->setFileName(pathSpec(path)));
            std::unique_ptr<Ovin::WriteImageFileFrameInterface> frame(file->newWriteImageFileFrameInterface());
            frame->setDataModel(kGray.type);
            // Six rows, not the four of the source, so that a world file copied without change
            // would put the top edge in the wrong place.
            frame->setDimensions(6, 8);
            frame->setBitsPerPixel(8);
            frame->setBitsUsedPerPixel(8);
            EXPECT_TRUE(frame->setProperty(given));
            const Bytes gray = sourcePixels(kGray, 8, 6);
            MemoryRows rows(8, 6, 8, gray);
            ASSERT_TRUE(file->writeImageFileFrame(frame.get(), &rows));
        }
        GDALAllRegister();
        GDALDatasetH dataset = GDALOpen(path.c_str(), GA_ReadOnly);
        ASSERT_TRUE(dataset);
        double transform[6];
        ASSERT_EQ(GDALGetGeoTransform(dataset, transform), CE_None);
        if (given == &plain) {
            EXPECT_DOUBLE_EQ(transform[0], 500000.0);
            // Six rows of 30 units above the lower-left corner put the top edge at 4100180.
            EXPECT_DOUBLE_EQ(transform[3], 4100000.0 + 6 * 30.0);
            EXPECT_DOUBLE_EQ(transform[1], 30.0);
        } else {
            // The source's lower-left corner (9, 13) and pixel size, for an image of six rows.
            EXPECT_DOUBLE_EQ(transform[0], 9.0);
            EXPECT_DOUBLE_EQ(transform[3], 13.0 + 6 * 2.0);
            EXPECT_DOUBLE_EQ(transform[1], 2.0);
            EXPECT_DOUBLE_EQ(transform[5], -2.0);
        }
        GDALClose(dataset);
    }
    // Writing the copied georeference must leave the file it came from as it was, byte for byte.
    EXPECT_EQ(Testing::readText(sourceWorld), sourceText);
}

} // namespace
