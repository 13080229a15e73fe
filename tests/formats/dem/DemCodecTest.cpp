/*
 * Checks the DEM codec in both directions, with GDAL as an independent reader of the same files.
 * Input comes from corpus files, from text built out of header and profile fixtures, or from small
 * float images that FloatRows feeds to a DemWriteFileFrame. Results are read back through a
 * FileReadDescriptor or the codec's frames and, where ground positions matter, looked up in a
 * PeerRaster by coordinate instead of by index. That detour is needed because a row of the
 * elevation frame is one profile, a west-to-east step holding elevations from south to north,
 * while GDAL's rows run from north to south.
 */
#include "formats/dem/DEMBuilder.h"
#include "formats/dem/DEMDataSet.h"
#include "formats/dem/DEMFixtures.h"
#include "formats/dem/DemCorrelation.h"
#include "formats/dem/DemProperties.h"
#include "formats/dem/DemPropertySetIterator.h"
#include "formats/dem/DemWriteFile.h"

#include "support/Files.h"
#include "support/Thrown.h"

#include <ovin/base/FileSpecifier.h>
#include <ovin/codec/FileReadDescriptor.h>
#include <ovin/codec/FormatCodecException.h>
#include <ovin/codec/ReadImageFileFrameInterface.h>
#include <ovin/codec/ReadImageFileInterface.h>
#include <ovin/codec/RowIteratorInterface.h>
#include <ovin/formats/dem/DemFormatCodec.h>
#include <ovin/pixel/DataBuffer.h>
#include <ovin/pixel/DataModelAttributes.h>
#include <ovin/rows/RowProviderInterface.h>
#include <ovin/session/OVINSession.h>

#include <gdal_priv.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace Testing;
using Ovin::FileSpecifier;

namespace {

FileSpecifier path(const std::string& text)
{
    return FileSpecifier(Ovin::AsciiStringBuffer(text.c_str()), FileSpecifier::kPath);
}

// The largest finite float, which the reader gives for a cell without an elevation. The comparison
// with the peer skips it, and a written one has to come back as the same value.
const float kVoid = 3.4028235e38f;

/// Every row of a provider as floats, the provider deleted.
std::vector<std::vector<float>> floatRows(Ovin::RowProviderInterface* provider)
{
    // Ownership is taken before anything else, so the provider is freed on each way out. A null
    // provider gives an empty list, which the callers notice by its row count.
    std::unique_ptr<Ovin::RowProviderInterface> rows(provider);
    std::vector<std::vector<float>> all;
    if (!rows)
        return all;
    Ovin::DataBuffer row(rows->bytesPerRow());
    while (rows->rowsRemaining() > 0) {
        rows->getNextRow(row);
        // The copy takes width times 4 bytes from the row, so this helper suits the elevation
        // frame only. The gray frame has one byte per pixel, and its rows would be too short.
        std::vector<float> values(std::size_t(rows->size().width));
        std::memcpy(values.data(), row.dataPtr(), values.size() * sizeof(float));
        all.push_back(std::move(values));
    }
    return all;
}

/// A session with the DEM codec registered.
class DemCodec : public testing::Test {
protected:
    DemCodec()
    {
        // Both members exist by the time this body runs, so the codec can be registered here even
        // though it is declared after the session pointer.
        session = static_cast<Ovin::OVINSession*>(newOVINSession(FileSpecifier(), 0));
        session->registerFormatCodec(codec);
    }
    // A destructor's body runs before its members are destroyed, so the session ends while the
    // codec registered with it is still alive.
    ~DemCodec() override { deleteOVINSession(); }

    Ovin::OVINSession* session;
    DemFormatCodec codec;
};

/// The cell of a GDAL raster nearest to a ground position.
struct PeerRaster {
    // A file that can't be opened, or whose first band can't be read, leaves dataset null. Callers
    // must test dataset before they use the sizes, the transform or at().
    explicit PeerRaster(const std::string& file)
    {
        GDALAllRegister();
        dataset.reset(GDALDataset::Open(file.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
        if (!dataset)
            return;
        width = dataset->GetRasterXSize();
        height = dataset->GetRasterYSize();
        // Elements 0 and 3 are the outer corner of the top left cell, not its centre. Elements 1
        // and 5 are the cell's sides, and 5 is negative when row 0 is the northern one.
        dataset->GetGeoTransform(transform);
        values.resize(std::size_t(width) * std::size_t(height));
        if (dataset->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, width, height, values.data(), width, height, GDT_Float32,
                                                0, 0) != CE_None)
            dataset.reset();
    }
    bool at(double x, double y, float& value) const
    {
        // Taking off 0.5 makes cell centres whole numbers. With a west edge of 500000, a north
        // edge of 4100060 and 30 m cells, the point (500015, 4100015) gives column 15/30 - 0.5 = 0
        // and row 45/30 - 0.5 = 1. The rotation terms are not used, so this holds for north-up
        // rasters only.
        const double column = (x - transform[0]) / transform[1] - 0.5;
        const double row = (y - transform[3]) / transform[5] - 0.5;
        const double c = std::round(column), r = std::round(row);
        // A point more than a quarter of a cell from a centre is refused, not rounded to a
        // neighbour, so a grid shifted by half a cell shows up as a miss. The range is tested on
        // the doubles, before a negative index could be converted to an unsigned one.
        if (std::fabs(column - c) > 0.25 || std::fabs(row - r) > 0.25 || c < 0 || r < 0 || c >= width || r >= height)
            return false;
        value = values[std::size_t(r) * std::size_t(width) + std::size_t(c)];
        return true;
    }
    std::unique_ptr<GDALDataset> dataset;
    int width = 0, height = 0;
    double transform[6] = {};
    std::vector<float> values;
};

/// The frame's georeference from the descriptor.
std::unique_ptr<DemCorrelation> correlationOf(const Ovin::FileReadDescriptor& descriptor)
{
    std::unique_ptr<Ovin::FormatCodecPropertyInterface> p(descriptor.getProperty(Ovin::kPropertyCorrelation));
    // The property is released to the caller only once its type is known. One of another type
    // stays with p, which deletes it, and the caller gets null.
    auto* dem = dynamic_cast<DemCorrelation*>(p.get());
    if (!dem)
        return nullptr;
    (void)p.release();
    return std::unique_ptr<DemCorrelation>(dem);
}

/// Every non-void elevation read through the descriptor against the peer at the same ground position; the
/// grid's outer corners lie within the peer's (it pads to record A's corners).
void expectPeerElevations(const std::string& file)
{
    Ovin::FileReadDescriptor descriptor(path(file));
    ASSERT_EQ(descriptor.numFrames(), 2);
    ASSERT_TRUE(descriptor.setFrame(0));
    // The frame is stored turned: its rows are profiles that advance eastwards, and the pixels in
    // a row advance northwards. The sums below therefore pair size.height with x and size.width
    // with y.
    EXPECT_EQ(descriptor.dataOrientation(), Ovin::kOrientationQuarterTurnClockwise);
    std::unique_ptr<DemCorrelation> georef = correlationOf(descriptor);
    ASSERT_NE(georef, nullptr);
    Ovin::Point3d origin;
    georef->getInsertionPoint(origin);
    Ovin::Vector2d resolution;
    georef->getResolution(resolution);
    Ovin::FormatCodecCorrelation::Units units{};
    georef->getResolutionUnits(units);
    // The peer states geographic positions in degrees, so arc-seconds are divided by 3600: -432000
    // becomes -120. Other units are compared unscaled.
    const double scale = units == DemCorrelation::kArcSecond ? 1.0 / 3600 : 1.0;

    const PeerRaster peer(file);
    ASSERT_TRUE(peer.dataset);
    const auto rows = floatRows(descriptor.read());
    Ovin::Size size;
    descriptor.getDataSize(size);
    ASSERT_EQ(int(rows.size()), size.height);
    const double peerWest = peer.transform[0], peerNorth = peer.transform[3];
    const double peerEast = peerWest + peer.width * peer.transform[1];
    const double peerSouth = peerNorth + peer.height * peer.transform[5];
    // Half a peer cell of play, since the two readers may place the outer edge differently by that
    // much, plus a little for rounding.
    const double slack = 1e-6 + 0.5 * std::fabs(peer.transform[1]);
    EXPECT_GE(origin.x * scale, peerWest - slack);
    EXPECT_GE(origin.y * scale, peerSouth - slack);
    EXPECT_LE((origin.x + size.height * resolution.x) * scale, peerEast + slack);
    EXPECT_LE((origin.y + size.width * resolution.y) * scale, peerNorth + slack);

    int compared = 0;
    for (int k = 0; k < int(rows.size()); ++k)
        for (int p = 0; p < size.width; ++p) {
            const float ours = rows[std::size_t(k)][std::size_t(p)];
            if (ours == kVoid)
                continue;
            // The insertion point is the outer corner of the south-west cell, so half a cell is
            // added to reach a centre. With an origin of 500000 and 30 m cells, row 0 lies at x =
            // 500015.
            const double x = (origin.x + (k + 0.5) * resolution.x) * scale;
            const double y = (origin.y + (p + 0.5) * resolution.y) * scale;
            float expected = 0;
            ASSERT_TRUE(peer.at(x, y, expected)) << k << " " << p;
            // The tolerance grows with the elevation: 1000 may differ by 1.001, while an elevation
            // near zero may still differ by 0.001.
            ASSERT_NEAR(ours, expected, 1e-3 * std::fabs(expected) + 1e-3) << k << " " << p;
            ++compared;
        }
    // Voids are skipped above, so a file read as nothing but voids would pass unless at least one
    // elevation had been compared.
    EXPECT_GT(compared, 0);
}

/// A float image served row by row; `cancelAt` stops the source before that row.
class FloatRows final : public Ovin::RowIteratorInterface {
public:
    // The image needs at least one row, and rows of equal length, because the first one gives the
    // width. A rowBytes of 0 or more replaces the true row length, which lets a test announce rows
    // that are too short.
    FloatRows(std::vector<std::vector<float>> rows, int cancelAt = -1, int rowBytes = -1)
        : rows_(std::move(rows)), cancelAt_(cancelAt), rowBytes_(rowBytes)
    {}
    int rowBytes() const override { return rowBytes_ >= 0 ? rowBytes_ : numColumns() * 4; }
    void getRow(Ovin::DataBuffer* row) override
    {
        // The copy stops at the shorter of the announced and the real row length, so announcing 8
        // bytes for a 12-byte row writes only 8 into the caller's buffer.
        std::memcpy(row->dataPtr(), rows_[std::size_t(current_)].data(),
                    std::min<std::size_t>(std::size_t(rowBytes()), rows_[0].size() * 4));
    }
    bool incrementRowPointer() override
    {
        // With cancelAt 1, row 0 is served and the step to row 1 returns false. The default of -1
        // never matches, since the next index is at least 1. The step past the last row still
        // returns true, so the reader has to count rows itself.
        if (current_ + 1 == cancelAt_)
            return false;
        ++current_;
        return true;
    }
    int numRows() const override { return int(rows_.size()); }
    int numColumns() const override { return int(rows_[0].size()); }
    // Rewinds to row 0, so the same object can be read from the start again.
    void beginReadingRows() override { current_ = 0; }
    void doneReadingRows() override {}

private:
    std::vector<std::vector<float>> rows_;
    int current_ = 0;
    int cancelAt_;
    int rowBytes_;
};

/// A UTM georeference with lower-left corner (500000, 4100000) and 30 m cells.
DemCorrelation utmGeoref()
{
    DemCorrelation c;
    c.setInsertionPoint(Ovin::Point3d(500000.0, 4100000.0, 0.0));
    c.setResolution(Ovin::Vector2d(30, 30));
    c.setHorizontalEPSGCode(26910);
    c.setGeoDescription(Ovin::AsciiStringBuffer("ROUND TRIP"));
    return c;
}

// The rows and columns are those of the image as the caller sees it, row 0 in the north, not those
// of the turned frame the reader returns. Null comes back when the file hands out a frame of
// another type.
std::unique_ptr<DemWriteFileFrame> frameFor(DemWriteFile& file, int rows, int columns)
{
    std::unique_ptr<DemWriteFileFrame> frame(dynamic_cast<DemWriteFileFrame*>(file.newWriteImageFileFrameInterface()));
    if (frame) {
        frame->setDimensions(rows, columns);
        const DemCorrelation georef = utmGeoref();
        frame->setProperty(&georef);
    }
    return frame;
}

/// Writes `image` to `out` under the UTM georeference with the map `map`; false when a step fails.
bool writeUnder(const DemFormatCodec& codec, const std::string& out, const std::vector<std::vector<float>>& image,
                const Ovin::MapAffine& map)
{
    std::unique_ptr<Ovin::WriteImageFileInterface> file(codec.writeImage());
    if (!file->setFileName(path(out)))
        return false;
    std::unique_ptr<DemWriteFileFrame> frame(dynamic_cast<DemWriteFileFrame*>(file->newWriteImageFileFrameInterface()));
    const int rows = int(image.size());
    frame->setDimensions(rows, int(image[0].size()));
    DemCorrelation georef = utmGeoref();
    // The map is set after utmGeoref's own corner and cell size and decides where the pixels go.
    // It needs the row count as well as the map, so it is built from the image actually written.
    georef.setMapAffine(map, rows);
    FloatRows given(image);
    // When the georeference is refused, the second half is not evaluated and no write is tried.
    return frame->setProperty(&georef) && file->writeImageFileFrame(frame.get(), &given);
}

// For exceptions caught by pointer, which the catcher has to delete. The text is copied into a
// string first, so the result outlives the exception, but e must not be used after the call.
std::string messageOf(Ovin::FormatCodecException* e)
{
    std::string text = reinterpret_cast<const char*>(e->getMessage().data());
    delete e;
    return text;
}

} // namespace

TEST_F(DemCodec, CorpusFilesGiveThePeersElevationsAtTheSameGround)
{
    const auto files = corpusFiles("dem");
    if (files.empty())
        GTEST_SKIP() << "no corpus";
    for (const auto& file : files) {
        SCOPED_TRACE(file.string());
        // A failed assertion in the helper leaves only the helper, so the loop still checks the
        // remaining files, and the trace above names the one that failed.
        expectPeerElevations(file.string());
    }
}

TEST_F(DemCodec, AnswersForFilesNamesAndLayouts)
{
    TempDir dir;
    const std::string made = dir.file("new.dem");
    // Asking about a name that doesn't exist yet must succeed without leaving a file behind, which
    // the next line checks.
    EXPECT_TRUE(codec.isValidFileName(path(made)));
    EXPECT_FALSE(std::filesystem::exists(made));
    writeText(made, "not a dem");
    // With the text in place the same name is refused, and the question must not have touched the
    // content.
    EXPECT_FALSE(codec.isValidFileName(path(made)));
    EXPECT_EQ(readText(made), "not a dem");
    EXPECT_EQ(codec.isDecodableFile(path(made), nullptr), Ovin::ImageFormatCodec::kNotDecodable);
    EXPECT_EQ(
        codec.isDecodableFile(FileSpecifier(Ovin::AsciiStringBuffer(made.c_str()), FileSpecifier::Type(1)), nullptr),
        Ovin::ImageFormatCodec::kNotDecodable);

    using A = Ovin::DataModelAttributes;
    // A stand-alone pixel layout in which only the model, the depth and the sample type vary; the
    // other answers are fixed.
    struct Layout final : A {
        Layout(DataModelType m, BitsPerPixel b, DataType t) : m_(m), b_(b), t_(t) {}
        BitsPerPixel bitsPerPixel() const override { return b_; }
        int bitsUsedPerPixel() const override { return 32; }
        DataModelType dataModelType() const override { return m_; }
        DataType dataType() const override { return t_; }
        PixelType pixelType() const override { return PixelType(0); }
        BitFields bitFields() const override { return kFieldsNone; }
        ChannelOrder channelOrder() const override { return ChannelOrder(0); }
        DataModelType m_;
        BitsPerPixel b_;
        DataType t_;
    };
    // 32-bit float data is the accepted layout. The refusals that follow change the sample type,
    // then the model together with the depth, and last give the accepted layout a size with a zero
    // side.
    EXPECT_TRUE(codec.isEncodableImage(Layout(A::kModelData, A::kBits32, A::kDataFloat), Ovin::Size(1, 1)));
    EXPECT_FALSE(codec.isEncodableImage(Layout(A::kModelData, A::kBits32, A::kDataUnsigned), Ovin::Size(1, 1)));
    EXPECT_FALSE(codec.isEncodableImage(Layout(A::kModelGray, A::kBits8, A::kDataFloat), Ovin::Size(1, 1)));
    EXPECT_FALSE(codec.isEncodableImage(Layout(A::kModelData, A::kBits32, A::kDataFloat), Ovin::Size(0, 1)));
    unsigned major = 0, minor = 0, revision = 0;
    codec.getLibVersionInfo(major, minor, revision);
    EXPECT_EQ(major * 10000 + minor * 1000 + revision, 10103u);
}

TEST_F(DemCodec, FramesZeroAndOneOnly)
{
    TempDir dir;
    std::string text = demHeader(3).text();
    // Three profiles 30 apart in x, each starting at y 0 with two elevations, make a frame of 3
    // rows and 2 columns. An elevation row is then 2 x 4 = 8 bytes, and a gray row 2 x 1 = 2.
    for (int i = 1; i <= 3; ++i)
        text += joined(demProfile(i, 30.0 * (i - 1), 0, {"10", "20"}));
    writeText(dir.file("t.dem"), text);
    const FileSpecifier spec = path(dir.file("t.dem"));
    std::unique_ptr<Ovin::ReadImageFileInterface> file(codec.openImage(&spec));
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(file->numFrames(), 2);
    // An index out of range gives null and no exception. The temporary owner frees the frame if
    // one is returned after all.
    for (int bad : {-1, 2, 3})
        EXPECT_EQ(std::unique_ptr<Ovin::ReadImageFileFrameInterface>(file->getFrame(bad)), nullptr) << bad;

    std::unique_ptr<Ovin::ReadImageFileFrameInterface> elevations(file->getFrame(0));
    ASSERT_NE(elevations, nullptr);
    int rows = 0, columns = 0;
    elevations->dimensions(rows, columns);
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(columns, 2);
    std::unique_ptr<Ovin::RowIteratorInterface> data(elevations->getRowIterator());
    EXPECT_EQ(data->rowBytes(), 8);
    std::unique_ptr<Ovin::ReadImageFileFrameInterface> thumb(file->getFrame(1));
    ASSERT_NE(thumb, nullptr);
    EXPECT_EQ(thumb->dataModel(), Ovin::DataModelAttributes::kModelGray);
    std::unique_ptr<Ovin::RowIteratorInterface> gray(thumb->getRowIterator());
    EXPECT_EQ(gray->rowBytes(), 2);
    EXPECT_EQ(std::unique_ptr<Ovin::FormatCodecPropertyInterface>(
                  thumb->getProperty(Ovin::AsciiStringBuffer("no such name"))),
              nullptr);
}

TEST_F(DemCodec, ProfilesTooFarApartForARowAreRefusedByTheirSpan)
{
    // Two short profiles whose first points lie far apart along y span a row of more cells than the file's bytes
    // could hold, or more bytes than an int holds, and are refused so; near enough, they form a raster with void
    // around them.
    TempDir dir;
    struct Case {
        double secondY;
        bool opens;
    };
    // Steps of 30 turn these distances into cells. 100 cells still open; 1000 cells are too many
    // for a file of two short profiles; 600 million cells at 4 bytes come to 2.4 billion bytes,
    // beyond the 2147483647 an int holds.
    for (const Case& c : {Case{30.0 * 100, true}, Case{30.0 * 1000, false}, Case{30.0 * 600'000'000, false}}) {
        SCOPED_TRACE(c.secondY);
        std::string text = demHeader(2).text();
        text += joined(demProfile(1, 0, 0, {"10", "20"}));
        text += joined(demProfile(2, 30, c.secondY, {"10", "20"}));
        writeText(dir.file("apart.dem"), text);
        const FileSpecifier spec = path(dir.file("apart.dem"));
        std::unique_ptr<Ovin::ReadImageFileInterface> file(codec.openImage(&spec));
        ASSERT_NE(file, nullptr);
        // Both frames must agree. The gray one needs a single byte per cell, so even its 600
        // million bytes would fit an int, yet it is refused along with the elevations.
        for (int frame : {0, 1}) {
            std::unique_ptr<Ovin::ReadImageFileFrameInterface> opened;
            auto error = thrownBy<Ovin::FormatCodecException>([&] { opened.reset(file->getFrame(frame)); });
            EXPECT_EQ(opened != nullptr, c.opens) << frame;
            if (!opened) {
                ASSERT_TRUE(error);
                EXPECT_EQ(error->getExceptionType(), Ovin::FormatCodecException::kCorruptImageFile);
                EXPECT_NE(messageOf(*error).find("the profiles start so far apart that they span"), std::string::npos)
                    << messageOf(*error);
                continue;
            }
            int rows = 0, columns = 0;
            opened->dimensions(rows, columns);
            std::unique_ptr<Ovin::RowIteratorInterface> iterator(opened->getRowIterator());
            // The product is formed in 64 bits so that the check itself can't overflow and agree
            // with a wrapped row length.
            EXPECT_EQ(std::int64_t(iterator->rowBytes()), std::int64_t(columns) * (frame == 0 ? 4 : 1));
        }
    }
}

TEST_F(DemCodec, TruncatedAndDamagedFilesAreRefusedWithTheirDamage)
{
    {
        // Record A parses, but every profile record is blank: the profiles form no raster.
        TempDir dir;
        writeText(dir.file("a.dem"), demHeader(3).text() + std::string(3 * 1024, ' '));
        const FileSpecifier spec = path(dir.file("a.dem"));
        // The profiles play no part in this answer: the file counts as decodable and opens, and
        // the blank record is reported only when a frame is asked for.
        EXPECT_EQ(codec.isDecodableFile(spec, nullptr), Ovin::ImageFormatCodec::kDecodable);
        std::unique_ptr<Ovin::ReadImageFileInterface> file(codec.openImage(&spec));
        ASSERT_NE(file, nullptr);
        auto error = thrownBy<Ovin::FormatCodecException>([&] { delete file->getFrame(0); });
        ASSERT_TRUE(error);
        EXPECT_EQ(messageOf(*error), "profile 1: its record is blank");
    }
    const auto files = corpusFiles("dem");
    if (files.empty())
        GTEST_SKIP() << "no corpus";
    const Bytes original = readBytes(files.front());
    TempDir dir;
    const std::string bad = dir.file("bad.dem");
    // The highest index used below is 23 x 24 + 23 + 1 = 576, well within these 2048 bytes.
    const Bytes noise = randomBytes(2048, 11);
    // Even variants cut the file to between 1/25 and 23/25 of its length, but never below one
    // byte. Odd variants overwrite 24 bytes with characters that can occur in numeric fields. A
    // noise byte of at most 255 puts them at offset 255 x 8 + 23 = 2063 or lower, near the front
    // of the file, and the remainder keeps them inside a shorter one.
    for (int variant = 0; variant < 24; ++variant) {
        Bytes bytes = original;
        if (variant % 2 == 0)
            bytes.resize(std::max<std::size_t>(1, bytes.size() * std::size_t(variant + 1) / 25));
        else
            for (int k = 0; k < 24; ++k)
                bytes[std::size_t(noise[std::size_t(variant * 24 + k)] * 8 + k) % bytes.size()] =
                    "0123456789-+. D"[noise[std::size_t(variant * 24 + k) + 1] % 15];
        writeBytes(bad, bytes);
        const FileSpecifier spec = path(bad);
        std::unique_ptr<Ovin::ReadImageFileInterface> file(codec.openImage(&spec));
        ASSERT_NE(file, nullptr);
        for (int index = 0; index < file->numFrames(); ++index) {
            // Damage is refused with what is damaged: a field that is not a number, by name, or a profile.
            std::unique_ptr<Ovin::ReadImageFileFrameInterface> frame;
            // Damage doesn't have to be refused, since a changed character may still leave a
            // readable number. When it is refused, the error must be of the corrupt kind and say
            // what is wrong.
            if (auto error = thrownBy<Ovin::FormatCodecException>([&] { frame.reset(file->getFrame(index)); })) {
                EXPECT_EQ(error->getExceptionType(), Ovin::FormatCodecException::kCorruptImageFile);
                const std::string words = messageOf(*error);
                EXPECT_TRUE(words.find(", is not a number") != std::string::npos || words.rfind("profile ", 0) == 0 ||
                            words.rfind("the profiles", 0) == 0 || words.rfind("the header", 0) == 0)
                    << words;
            }
            if (!frame)
                continue;
            int rows = 0, columns = 0;
            frame->dimensions(rows, columns);
            ASSERT_GE(rows, 1);
            std::unique_ptr<Ovin::RowIteratorInterface> it(frame->getRowIterator());
            Ovin::DataBuffer row(it->rowBytes());
            it->beginReadingRows();
            // A frame that opened in spite of the damage has to deliver all the rows it announced,
            // read in the order begin, get, increment, done.
            for (int r = 0; r < rows; ++r) {
                it->getRow(&row);
                it->incrementRowPointer();
            }
            it->doneReadingRows();
        }
    }
}

TEST_F(DemCodec, WrittenElevationsReadBackAtTheirGround)
{
    TempDir dir;
    const std::string out = dir.file("out.dem");
    // 3 columns, 2 rows: row 0 is the northern one.
    const std::vector<std::vector<float>> image = {{1, 2, 3}, {4, 5, kVoid}};
    {
        // The block ends the frame and the writer before the file is opened for reading.
        std::unique_ptr<Ovin::WriteImageFileInterface> file(codec.writeImage());
        ASSERT_TRUE(file->setFileName(path(out)));
        auto* dem = dynamic_cast<DemWriteFile*>(file.get());
        ASSERT_NE(dem, nullptr);
        std::unique_ptr<DemWriteFileFrame> frame = frameFor(*dem, 2, 3);
        ASSERT_TRUE(frame->requiredPropertiesSet());
        FloatRows rows(image);
        ASSERT_TRUE(file->writeImageFileFrame(frame.get(), &rows));
        // One file takes one frame: a second write through the same writer throws, even though the
        // frame and the image are unchanged.
        EXPECT_EQ(messageOf([&] {
                      try {
                          FloatRows again(image);
                          file->writeImageFileFrame(frame.get(), &again);
                      } catch (Ovin::FormatCodecException* e) {
                          return e;
                      }
                      return static_cast<Ovin::FormatCodecException*>(nullptr);
                  }()),
                  "DEM does not support multiple frames");
    }
    Ovin::FileReadDescriptor descriptor(path(out));
    ASSERT_TRUE(descriptor.setFrame(0));
    const auto rows = floatRows(descriptor.read());
    // Profile j is image column j from the bottom row up.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (std::vector<float>{4, 1}));
    EXPECT_EQ(rows[1], (std::vector<float>{5, 2}));
    // Column 2 holds 3 above a void. Read from the bottom up, the void comes first, and it keeps
    // its cell instead of being trimmed from the start of the profile.
    EXPECT_EQ(rows[2], (std::vector<float>{kVoid, 3}));
    std::unique_ptr<DemCorrelation> georef = correlationOf(descriptor);
    ASSERT_NE(georef, nullptr);
    Ovin::Point3d origin;
    georef->getInsertionPoint(origin);
    // The origin comes back as the outer corner that was set, not as the centre of the first cell,
    // which the peer finds 15 m further in on both axes.
    EXPECT_DOUBLE_EQ(origin.x, 500000);
    EXPECT_DOUBLE_EQ(origin.y, 4100000);
    int code = 0;
    georef->getHorizontalEPSGCode(code);
    EXPECT_EQ(code, 26910);

    // The peer finds the same elevations at the same ground.
    const PeerRaster peer(out);
    ASSERT_TRUE(peer.dataset);
    float value = 0;
    ASSERT_TRUE(peer.at(500015, 4100015, value));
    EXPECT_EQ(value, 4);
    // The centre of the north-east cell: 500000 + 2.5 x 30 and 4100000 + 1.5 x 30. It holds the 3
    // of image row 0, column 2.
    ASSERT_TRUE(peer.at(500075, 4100045, value));
    EXPECT_EQ(value, 3);
}

TEST_F(DemCodec, MapsOfTheGridsAxesAreWrittenNorthUpWhereTheyPutEachPixel)
{
    // A picture of 3 rows and 4 columns, every pixel its own value, under maps whose axes are the grid's: north-up
    // with unequal sides, mirrored either way, and turned by quarter turns, with and without a mirror. The posts
    // stand on whole multiples of their spacing, where the peer puts them.
    const std::vector<std::vector<float>> image = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
    const struct {
        const char* name;
        Ovin::MapAffine map;
    } cases[] = {
        {"north-up", {30, 0, 500985, 0, -20, 4100050}},
        {"columns from the east", {-30, 0, 501105, 0, -20, 4100050}},
        {"rows from the south", {30, 0, 500985, 0, 20, 4099990}},
        {"turned clockwise", {0, -30, 501075, -20, 0, 4100070}},
        {"turned counter-clockwise", {0, 30, 500985, 20, 0, 4099990}},
        {"transposed", {0, 30, 500985, -20, 0, 4100070}},
    };
    // Under the quarter turns and the transposition the picture's rows run along x, so its 3 rows
    // and 4 columns cover 3 cells from west to east and 4 from south to north.
    for (const auto& [name, map] : cases) {
        SCOPED_TRACE(name);
        TempDir dir;
        const std::string out = dir.file("out.dem");
        ASSERT_TRUE(writeUnder(codec, out, image, map));
        const PeerRaster peer(out);
        ASSERT_TRUE(peer.dataset);
        EXPECT_NE(std::string(peer.dataset->GetProjectionRef()), "");
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) {
                // The map takes pixel corners, so a centre is half a pixel further on. North-up,
                // pixel (0, 0) lands at 500985 + 15 = 501000 and 4100050 - 10 = 4100040, whole
                // multiples of 30 and 20.
                const Ovin::Point2d centre = map(x + 0.5, y + 0.5);
                float value = 0;
                ASSERT_TRUE(peer.at(centre.x, centre.y, value)) << x << ", " << y;
                EXPECT_EQ(value, image[std::size_t(y)][std::size_t(x)]) << x << ", " << y;
            }
    }
}

TEST_F(DemCodec, MapsThatNoGridHoldsPlaceTheGridNowhere)
{
    // A shear and an eighth of a turn: no north-up grid lies where these put the pixels, so none is claimed.
    const double root = std::sqrt(0.5) * 30;
    for (const Ovin::MapAffine map :
         {Ovin::MapAffine{30, 9, 501000, 3, -30, 4100090}, Ovin::MapAffine{root, root, 501000, root, -root, 4100090}}) {
        TempDir dir;
        const std::string out = dir.file("out.dem");
        // Writing still succeeds: the elevations are kept and only their place is given up.
        ASSERT_TRUE(writeUnder(codec, out, {{1, 2, 3}, {4, 5, 6}}, map));
        const PeerRaster peer(out);
        ASSERT_TRUE(peer.dataset);
        // The peer sees no projection, cells of side 1 and a corner within one cell of zero, a
        // plain count of rows and columns.
        EXPECT_EQ(std::string(peer.dataset->GetProjectionRef()), "");
        EXPECT_LT(std::abs(peer.transform[0]), 1);
        EXPECT_EQ(peer.transform[1], 1);
        Ovin::FileReadDescriptor descriptor(path(out));
        ASSERT_TRUE(descriptor.setFrame(0));
        // A georeference is still returned, but with its origin at zero and without the EPSG code
        // that utmGeoref had set, so the writer has dropped that code.
        std::unique_ptr<DemCorrelation> read = correlationOf(descriptor);
        ASSERT_NE(read, nullptr);
        Ovin::Point3d origin;
        read->getInsertionPoint(origin);
        EXPECT_EQ(origin.x, 0);
        EXPECT_EQ(origin.y, 0);
        EXPECT_FALSE(read->hasHorizontalEPSGCode());
    }
}

TEST_F(DemCodec, RefusedSourcesFailAndLeaveNoFile)
{
    struct Case {
        const char* what;
        int rows, columns;  // the frame's size
        int rowBytes;       // -1: a whole row
        int cancelAt;       // -1: never
        const char* thrown; // null: false is returned
    };
    // The source is 2 rows by 3 columns. The first frame claims 4 columns; the second source
    // announces 8 bytes where 3 floats take 12; the third stops before row 1.
    const Case cases[] = {
        {"size mismatch", 2, 4, -1, -1, "RowIterator-Set Parameters mismatch"},
        {"short rows", 2, 3, 8, -1, "Could not build DEM: the rows are not 32-bit floats"},
        {"cancelled", 2, 3, -1, 1, nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        TempDir dir;
        const std::string out = dir.file("out.dem");
        {
            DemWriteFile file(&codec);
            ASSERT_TRUE(file.setFileName(path(out)));
            std::unique_ptr<DemWriteFileFrame> frame = frameFor(file, k.rows, k.columns);
            FloatRows rows({{1, 2, 3}, {4, 5, 6}}, k.cancelAt, k.rowBytes);
            // Both outcomes are checked either way round: returning when a message was expected
            // fails on the null comparison, and throwing when false was expected fails in the
            // handler.
            try {
                EXPECT_FALSE(file.writeImageFileFrame(frame.get(), &rows));
                EXPECT_EQ(k.thrown, nullptr);
            } catch (Ovin::FormatCodecException* e) {
                ASSERT_NE(k.thrown, nullptr);
                EXPECT_EQ(messageOf(e), k.thrown);
            }
        }
        // Checked once the writer and its frame are gone, so nothing may be left behind after
        // their destruction either.
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

TEST_F(DemCodec, TooWideAnImageCannotBeBuilt)
{
    TempDir dir;
    DemWriteFile file(&codec);
    ASSERT_TRUE(file.setFileName(path(dir.file("wide.dem"))));
    // One column more than the 999999 the message names. The source below announces matching rows
    // of 1000000 x 4 bytes, so the size limit is the only thing left to refuse.
    std::unique_ptr<DemWriteFileFrame> frame = frameFor(file, 1, 1000000);
    // Only the frame's size is checked before any row is read.
    struct Wide final : Ovin::RowIteratorInterface {
        int rowBytes() const override { return 4000000; }
        // Fails the test if a row is requested, which proves that the refusal comes first. It also
        // means the source needs no image in memory.
        void getRow(Ovin::DataBuffer*) override { ADD_FAILURE() << "read a row"; }
        bool incrementRowPointer() override { return true; }
        int numRows() const override { return 1; }
        int numColumns() const override { return 1000000; }
        void beginReadingRows() override {}
        void doneReadingRows() override {}
    } rows;
    try {
        file.writeImageFileFrame(frame.get(), &rows);
        ADD_FAILURE() << "no exception";
    } catch (Ovin::FormatCodecException* e) {
        EXPECT_EQ(messageOf(e), "Could not build DEM: a DEM holds from 1 to 999999 rows and columns");
    }
}

TEST_F(DemCodec, AFailedRecordWriteReturnsFalse)
{
    // This Linux device can be opened, but each write to it fails as if the disk were full. The
    // failure therefore comes from writing a record and not from opening the file.
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no full device";
    DemWriteFile file(&codec);
    ASSERT_TRUE(file.setFileName(path("/dev/full")));
    std::unique_ptr<DemWriteFileFrame> frame = frameFor(file, 2, 3);
    FloatRows rows({{1, 2, 3}, {4, 5, 6}});
    // A failed write is reported by the return value alone; an exception here would fail the test.
    EXPECT_FALSE(file.writeImageFileFrame(frame.get(), &rows));
}

TEST_F(DemCodec, WriterPropertiesAndUnits)
{
    TempDir dir;
    DemWriteFile file(&codec);
    ASSERT_TRUE(file.setFileName(path(dir.file("p.dem"))));
    std::unique_ptr<DemWriteFileFrame> frame(dynamic_cast<DemWriteFileFrame*>(file.newWriteImageFileFrameInterface()));
    ASSERT_NE(frame, nullptr);
    // A new frame lacks its georeference, and until one is accepted it does not count as ready to
    // write.
    EXPECT_FALSE(frame->requiredPropertiesSet());
    DemCorrelation feet;
    feet.setResolutionUnits(Ovin::FormatCodecCorrelation::Units(7));
    // A unit the writer doesn't take is refused, and the frame stays usable: the georeference in
    // degrees is accepted further down.
    EXPECT_FALSE(frame->setProperty(&feet));

    // Degrees become arc-seconds; the corners are those of the outermost elevations, half a cell inside the
    // south-west insertion point, where peers take the raster's extent from.
    DemCorrelation degrees;
    degrees.setResolutionUnits(DemCorrelation::kDegree);
    degrees.setResolution(Ovin::Vector2d(1.0 / 1200, 1.0 / 1200));
    degrees.setInsertionPoint(Ovin::Point3d(-120.0, 45.0, 0.0));
    degrees.setHorizontalEPSGCode(4326);
    degrees.setGeoDescription(Ovin::AsciiStringBuffer("DEGREES"));
    ASSERT_TRUE(frame->setProperty(&degrees));
    // The dimensions follow the georeference here, while frameFor sets them first, so the frame
    // has to accept either order.
    frame->setDimensions(10, 20);
    FloatRows rows(std::vector<std::vector<float>>(10, std::vector<float>(20, 7)));
    ASSERT_TRUE(file.writeImageFileFrame(frame.get(), &rows));
    const DEMHeaderFields& f = frame->dataSet()->header()->fields();
    EXPECT_EQ(f.groundUnits, DEMHeader::ArcSeconds);
    // 1/1200 of a degree is 3600 / 1200 = 3 arc-seconds, so half a cell is 1.5. The corner of -120
    // and 45 degrees becomes -432000 and 162000.
    EXPECT_NEAR(f.xResolution, 3, 1e-9);
    EXPECT_NEAR(f.corners[0].x, -432000 + 1.5, 1e-6);
    EXPECT_NEAR(f.corners[0].y, 162000 + 1.5, 1e-6);
    // The north-east corner: 20 columns x 3 = 60 and 10 rows x 3 = 30 from the insertion point,
    // less half a cell on each axis.
    EXPECT_NEAR(f.corners[2].x, -432000 + 60 - 1.5, 1e-6);
    EXPECT_NEAR(f.corners[2].y, 162000 + 30 - 1.5, 1e-6);
    EXPECT_NEAR(frame->dataSet()->getProfile(0)->firstX(), -432000 + 1.5, 1e-6);
}

namespace {

/// Bytes this process has read so far, through any channel.
long long bytesRead()
{
    std::ifstream io("/proc/self/io");
    std::string name;
    long long value = 0;
    // The file is a list of names, each followed by a number. The rchar entry counts bytes handed
    // over by read calls, including those served from the page cache, so a second reading of a
    // cached file still shows. Where the file is missing the result is -1, which the caller's
    // assertion catches.
    while (io >> name >> value)
        if (name == "rchar:")
            return value;
    return -1;
}

} // namespace

// A copy of a descriptor reads what the source has read: the file is read once for both.
TEST_F(DemCodec, ACopiedDescriptorSharesTheElevationsReadOnce)
{
    TempDir dir;
    std::string text = demHeader(3).text();
    // Each profile starts one cell further north than the one before, so the rows span 3 + 2 = 5
    // cells. Profile 3 has two voids in front of its 3 and 20, and the -32767 at its end reads as
    // a void too.
    for (int i = 1; i <= 3; ++i)
        text += joined(demProfile(i, 30.0 * (i - 1), 30.0 * (i - 1), {std::to_string(i), "20", "-32767"}));
    writeText(dir.file("t.dem"), text);
    Ovin::FileReadDescriptor source(path(dir.file("t.dem")));
    ASSERT_TRUE(source.setFrame(0));
    const auto rows = floatRows(source.read());
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (std::vector<float>{1, 20, kVoid, kVoid, kVoid}));
    EXPECT_EQ(rows[2], (std::vector<float>{kVoid, kVoid, 3, 20, kVoid}));

    // Taken after the source has read its elevations, so that first reading is not counted in the
    // difference below.
    const long long before = bytesRead();
    ASSERT_GE(before, 0);
    Ovin::FileReadDescriptor copy(source);
    ASSERT_TRUE(copy.setFrame(0));
    EXPECT_EQ(floatRows(copy.read()), rows);
    EXPECT_EQ(floatRows(source.read()), rows);
    // The copy may look at the file's header again, but not at its profiles.
    EXPECT_LT(bytesRead() - before, static_cast<long long>(text.size()) - 1024);
}
