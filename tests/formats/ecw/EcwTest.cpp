/*
 * Drives the ECW codec with a fake decoder in place of a real one. The fake answers from a table
 * of raster descriptions in the global gFiles and computes its samples with sampleAt, so a test
 * can predict the pixel at each position. A fixture installs the fake before a test, then puts the
 * previous reader maker back and empties gFiles. Reading goes from codec to file to frame to row
 * iterator, and the fake logs opens and views, so tests check what the codec asked for as well as
 * what it gave. One test runs outside the fixture, to see the codec when no decoder is installed.
 */
#include <ovin/base/FileSpecifier.h>
#include <ovin/codec/FormatCodecCorrelation.h>
#include <ovin/codec/FormatCodecException.h>
#include <ovin/codec/FormatCodecPropertySets.h>
#include <ovin/codec/ReadImageFileFrameInterface.h>
#include <ovin/codec/ReadImageFileInterface.h>
#include <ovin/codec/RowIteratorInterface.h>
#include <ovin/formats/ecw/EcwFormatCodec.h>
#include <ovin/pixel/DataBuffer.h>

#include "formats/ecw/EcwBackEnd.h"

#include "support/Files.h"
#include "support/Thrown.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <vector>

using InternalFormats::RasterDescription;

namespace {

/// Sample of band b at full-resolution (x, y) in every fake file.
std::uint8_t sampleAt(int b, int x, int y)
{
    // The sum wraps at 256: band 3 at (59, 29) gives 180 + 177 + 203 = 560, stored as 48. Expected
    // values come from this same function, so they wrap alike.
    return std::uint8_t(b * 60 + x * 3 + y * 7);
}

/// What the fake files are, by path, and what their readers were asked.
struct FakeFiles {
    // Keyed by the exact path string that the codec passes to open().
    std::map<std::string, RasterDescription> files;
    // Failed opens count too, since the counter goes up before the path is looked up.
    int opens = 0;
    bool refuseViews = false;
    // Lines count from 0, so -1 matches none and every line can be read.
    int failLine = -1;
    // The corners are inclusive: a region from x0 to x1 is x1 - x0 + 1 samples wide.
    struct View {
        std::vector<int> bands;
        int x0, y0, x1, y1, width, height;
    };
    // Accepted views in the order they were set; a refused one is not logged.
    std::vector<View> views;
};
// The maker takes no arguments, so readers can reach their test's data only through a global.
FakeFiles gFiles;

/// A decoder over the fake files: a view resamples its region by the nearest sample, as a decoder would.
class FakeReader final : public InternalFormats::RasterReader {
public:
    // The description is copied, so a reader that is already open keeps working after its entry is
    // erased from gFiles. Opening the path again does need the entry.
    bool open(const std::string& path) override
    {
        ++gFiles.opens;
        const auto found = gFiles.files.find(path);
        if (found == gFiles.files.end())
            return false;
        description_ = found->second;
        return true;
    }
    const RasterDescription& describe() const override { return description_; }
    // Accepting a view rewinds to its first line. A refusal returns before anything is stored, so
    // the earlier view and line position stay as they were.
    bool setView(std::span<const int> bands, int x0, int y0, int x1, int y1, int width, int height) override
    {
        if (gFiles.refuseViews)
            return false;
        view_ = {{bands.begin(), bands.end()}, x0, y0, x1, y1, width, height};
        gFiles.views.push_back(view_);
        line_ = 0;
        return true;
    }
    bool readLine(std::span<std::uint8_t* const> lines) override
    {
        // A failed line does not advance line_, so asking again fails again at the same place.
        if (line_ == gFiles.failLine || line_ >= view_.height)
            return false;
        // Integer division picks the nearest sample at or before the wanted place. Rows 10 to 29
        // read as 4 lines give 10 + line * 20 / 4, so 10, 15, 20 and 25.
        const int y = view_.y0 + line_ * (view_.y1 - view_.y0 + 1) / view_.height;
        // lines[i] receives the band at position i of the view, so there may be no more pointers
        // than bands asked for, and each must have room for the view's width in bytes.
        for (std::size_t i = 0; i < lines.size(); ++i)
            for (int c = 0; c < view_.width; ++c)
                lines[i][c] = sampleAt(view_.bands[i], view_.x0 + c * (view_.x1 - view_.x0 + 1) / view_.width, y);
        ++line_;
        return true;
    }

private:
    RasterDescription description_;
    // Zeroed, so its height is 0 and readLine refuses to give a line until a view has been set.
    FakeFiles::View view_{};
    int line_ = 0;
};

std::unique_ptr<InternalFormats::RasterReader> makeFake()
{
    return std::make_unique<FakeReader>();
}

Ovin::FileSpecifier specOf(const std::string& path)
{
    return Ovin::FileSpecifier(Ovin::AsciiStringBuffer(path.c_str()), Ovin::FileSpecifier::kPath);
}

// The affine places the image's upper left at (100, 200) with pixels of 2 units, y falling as rows
// go down. The default height of 100 puts the lower edge at 200 - 2 * 100 = 0.
RasterDescription described(int bands, int width = 200, int height = 100)
{
    RasterDescription d;
    d.width = width;
    d.height = height;
    d.bands = bands;
    d.georeference.emplace();
    d.georeference->setMapAffine({2, 0, 100, 0, -2, 200}, height);
    d.georeference->setResolutionUnits(Ovin::FormatCodecCorrelation::kUnitsMetre);
    d.datum = "NAD83";
    d.projection = "UTM13";
    return d;
}

/// The ECW codec with the fake decoder installed for the test's length.
class EcwCodec : public testing::Test {
protected:
    // The maker is shared by all ECW codecs, so the one that was there is kept and put back when
    // the test ends.
    EcwCodec() { previous_ = Ecw::installReaderMaker(makeFake); }
    ~EcwCodec() override
    {
        Ecw::installReaderMaker(previous_);
        // This also clears refuseViews and failLine, so a fault set by one test does not reach the
        // next. It runs before the members are destroyed, at a time when file may still be held.
        gFiles = {};
    }

    // Null stands for both failures, a file that was not made and a frame that was not given. The
    // file stays in the fixture so tests can ask it for more, and the next call replaces it even
    // while a frame of the earlier file is still held.
    std::unique_ptr<Ovin::ReadImageFileFrameInterface> frameOf(const std::string& path)
    {
        const Ovin::FileSpecifier spec = specOf(path);
        file.reset(codec.openImage(&spec));
        return std::unique_ptr<Ovin::ReadImageFileFrameInterface>(file ? file->getFrame(0) : nullptr);
    }

    EcwFormatCodec codec;
    // Declared after codec, so it is destroyed before the codec that made it.
    std::unique_ptr<Ovin::ReadImageFileInterface> file;

private:
    Ecw::ReaderMaker previous_;
};

/// Every row of an iterator's current region and size.
std::vector<std::vector<std::uint8_t>> rowsOf(Ovin::RowIteratorInterface& rows)
{
    std::vector<std::vector<std::uint8_t>> all;
    Ovin::DataBuffer buffer(rows.rowBytes());
    // The view goes to the decoder here, so the region and scale must be settled before this call.
    rows.beginReadingRows();
    for (int y = 0; y < rows.numRows(); ++y) {
        rows.getRow(&buffer);
        all.emplace_back(buffer.dataPtr(), buffer.dataPtr() + buffer.numBytes());
        rows.incrementRowPointer();
    }
    rows.doneReadingRows();
    return all;
}

} // namespace

// The file exists on disk, so the refusal does not come from a missing path. openImage still gives
// an object, and the lack of a decoder first shows as a null frame.
TEST(EcwFormatCodecAlone, RecognisesNoFileWithoutADecoder)
{
    Testing::TempDir dir;
    Testing::writeBytes(dir.file("a.ecw"), Testing::Bytes{1, 2, 3, 4});
    EcwFormatCodec codec;
    EXPECT_EQ(codec.isDecodableFile(specOf(dir.file("a.ecw")), nullptr), Ovin::ImageFormatCodec::kNotDecodable);
    const Ovin::FileSpecifier spec = specOf(dir.file("a.ecw"));
    std::unique_ptr<Ovin::ReadImageFileInterface> file(codec.openImage(&spec));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->getFrame(0), nullptr);

    unsigned major = 0, minor = 0, revision = 0;
    codec.getLibVersionInfo(major, minor, revision);
    EXPECT_EQ(std::vector({major, minor, revision}), std::vector({1u, 0u, 103u}));
    codec.getApiVersionInfo(major, minor);
    EXPECT_EQ(std::vector({major, minor}), std::vector({6u, 0u}));
    EXPECT_EQ(ecwApiVersion()->majorVersion(), 6u);
    EXPECT_EQ(codec.codecCapability(), Ovin::ImageFormatCodec::kDecodeOnly);
    EXPECT_EQ(codec.writeImage(), nullptr);
    // The codec only decodes: it gives no writer, and it accepts no name as a valid one here, not
    // even one ending in .ecw.
    EXPECT_FALSE(codec.isValidFileName(spec));
    EXPECT_TRUE(codec.isFormatFeature(Ovin::ImageFormatCodec::kFeature1));
    EXPECT_FALSE(codec.isFormatFeature(Ovin::ImageFormatCodec::kFeature0));
    EXPECT_TRUE(codec.isSupportedProperty(Ovin::kPropertyCorrelation, nullptr));
    EXPECT_FALSE(codec.isSupportedProperty(Ovin::kPropertyCompression, nullptr));
    EXPECT_EQ(codec.getNumExtensions(), 1);
}

TEST_F(EcwCodec, DecodesImagesOfOneThreeOrFourBands)
{
    for (int bands = 1; bands <= 5; ++bands)
        gFiles.files["b" + std::to_string(bands)] = described(bands);
    // Indexed by bands - 1. Two and five bands open but have no pixel layout here, so they are
    // recognised and still not decodable.
    const Ovin::ImageFormatCodec::Decodability expected[] = {
        Ovin::ImageFormatCodec::kDecodable, Ovin::ImageFormatCodec::kRecognisedNotDecodable,
        Ovin::ImageFormatCodec::kDecodable, Ovin::ImageFormatCodec::kDecodable,
        Ovin::ImageFormatCodec::kRecognisedNotDecodable};
    for (int bands = 1; bands <= 5; ++bands)
        EXPECT_EQ(codec.isDecodableFile(specOf("b" + std::to_string(bands)), nullptr), expected[bands - 1]) << bands;
    // This path is not in the table, so the open itself fails, which counts as not decodable and
    // not as recognised.
    EXPECT_EQ(codec.isDecodableFile(specOf("text.txt"), nullptr), Ovin::ImageFormatCodec::kNotDecodable);
    // A path of the terminator alone is refused before any decoder is asked.
    const int opens = gFiles.opens;
    EXPECT_EQ(codec.isDecodableFile(specOf(""), nullptr), Ovin::ImageFormatCodec::kNotDecodable);
    EXPECT_EQ(gFiles.opens, opens);

    struct Case {
        int bands;
        Ovin::DataModelAttributes::DataModelType model;
        Ovin::DataModelAttributes::BitsPerPixel bits;
        int used;
    };
    using M = Ovin::DataModelAttributes;
    // Three bands are delivered in 32-bit pixels with 24 bits used, the fourth byte being filler;
    // with four bands all 32 bits carry data.
    for (const Case& c : {Case{1, M::kModelGray, M::kBits8, 8}, Case{3, M::kModelRgb, M::kBits32, 24},
                          Case{4, M::kModelRgb, M::kBits32, 32}}) {
        SCOPED_TRACE(c.bands);
        auto frame = frameOf("b" + std::to_string(c.bands));
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(file->numFrames(), 1);
        EXPECT_EQ(file->numFilesInClosureSet(), 1);
        EXPECT_EQ(frame->dataModel(), c.model);
        EXPECT_EQ(frame->bitsPerPixel(), c.bits);
        EXPECT_EQ(frame->bitsUsedPerPixel(), c.used);
        EXPECT_EQ(frame->dataType(), M::kDataUnsigned);
        int rows = 0, columns = 0;
        frame->dimensions(rows, columns);
        EXPECT_EQ(rows, 100);
        EXPECT_EQ(columns, 200);
        // An index past the only frame is not refused: it gives a frame of the same layout.
        std::unique_ptr<Ovin::ReadImageFileFrameInterface> other(file->getFrame(7));
        ASSERT_NE(other, nullptr);
        EXPECT_EQ(other->bitsUsedPerPixel(), c.used);
    }
    // Files that cannot give rows give no frame.
    EXPECT_EQ(frameOf("b2"), nullptr);
    EXPECT_EQ(frameOf("gone"), nullptr);
}

TEST_F(EcwCodec, GeoreferenceIsTheOuterLowerLeftCorner)
{
    // An empty datum or projection is spelled Unknown, so the description keeps its two words.
    struct Case {
        Ovin::FormatCodecCorrelation::Units units;
        const char* datum;
        const char* projection;
        int expectedUnits;
        const char* description;
    };
    using enum Ovin::FormatCodecCorrelation::Units;
    for (const Case& c :
         {Case{kUnitsMetre, "NAD83", "UTM13", 4, "NAD83 UTM13"}, Case{kUnitsFoot, "", "SPCS", 7, "Unknown SPCS"},
          Case{kUnitsDegree, "WGS84", "", 25, "WGS84 Unknown"}}) {
        SCOPED_TRACE(c.description);
        RasterDescription d = described(3, 20, 50);
        d.georeference->setResolutionUnits(c.units);
        d.datum = c.datum;
        d.projection = c.projection;
        // The same path gets a new description on each pass, so the test also fails if the codec
        // keeps an answer by path.
        gFiles.files["g"] = d;
        auto frame = frameOf("g");
        ASSERT_NE(frame, nullptr);
        std::unique_ptr<Ovin::FormatCodecPropertyInterface> p(frame->getProperty(Ovin::kPropertyCorrelation));
        auto* georef = dynamic_cast<Ovin::FormatCodecCorrelation*>(p.get());
        ASSERT_NE(georef, nullptr);
        Ovin::Point3d corner;
        georef->getInsertionPoint(corner);
        EXPECT_EQ(corner.x, 100);
        EXPECT_EQ(corner.y, 100); // 200 − 50 rows × 2
        Ovin::Vector2d resolution;
        georef->getResolution(resolution);
        // Both steps come back positive, although the affine's y step is -2.
        EXPECT_EQ(resolution.x, 2);
        EXPECT_EQ(resolution.y, 2);
        Ovin::FormatCodecCorrelation::Units units{};
        georef->getResolutionUnits(units);
        EXPECT_EQ(int(units), c.expectedUnits);
        ASSERT_TRUE(georef->hasCoordinateSystemDescription());
        Ovin::StringBuffer description;
        georef->getCoordinateSystemDescription(description);
        EXPECT_EQ(description, Ovin::AsciiStringBuffer(c.description));
        std::unique_ptr<Ovin::FormatCodecPropertySetIterator> set(frame->newPropertySetIterator());
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(set->numProperties(), 1);
        EXPECT_EQ(frame->getProperty(Ovin::kPropertyCompression), nullptr);
    }
}

TEST_F(EcwCodec, RowsOfRegionsAndScaledSizes)
{
    gFiles.files["gray"] = described(1);
    gFiles.files["rgb"] = described(3);
    gFiles.files["rgba"] = described(4);
    struct Case {
        const char* file;
        int bytesPerPixel;
    };
    for (const Case& c : {Case{"gray", 1}, Case{"rgb", 4}, Case{"rgba", 4}}) {
        SCOPED_TRACE(c.file);
        auto frame = frameOf(c.file);
        ASSERT_NE(frame, nullptr);
        std::unique_ptr<Ovin::RowIteratorInterface> rows(frame->getRowIterator());
        auto* sub = dynamic_cast<Ovin::SubSamplingRowIteratorInterface*>(rows.get());
        ASSERT_NE(sub, nullptr);
        // Rows 10 to 29 and columns 20 to 59.
        sub->setStart(10, 20);
        sub->setEnd(29, 59);
        EXPECT_EQ(sub->numRows(), 20);
        EXPECT_EQ(sub->numColumns(), 40);
        EXPECT_EQ(sub->rowBytes(), 40 * c.bytesPerPixel);
        const auto region = rowsOf(*sub);
        ASSERT_EQ(region.size(), 20u);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 40; ++x) {
                if (c.bytesPerPixel == 1) {
                    ASSERT_EQ(region[y][x], sampleAt(0, 20 + x, 10 + y));
                    continue;
                }
                for (int b = 0; b < 3; ++b)
                    ASSERT_EQ(region[y][4 * x + b], sampleAt(b, 20 + x, 10 + y));
                // With three bands the fourth byte is a constant 255 that the codec adds; with
                // four it is the file's own last band.
                ASSERT_EQ(region[y][4 * x + 3], c.file == std::string("rgba") ? sampleAt(3, 20 + x, 10 + y) : 255);
            }
        const FakeFiles::View& asked = gFiles.views.back();
        EXPECT_EQ(asked.bands.size(), std::size_t(c.file == std::string("gray")  ? 1
                                                  : c.file == std::string("rgb") ? 3
                                                                                 : 4));
        // The view takes x before y, so the iterator's start of row 10, column 20 arrives as 20,
        // 10.
        EXPECT_EQ(std::vector({asked.x0, asked.y0, asked.x1, asked.y1}), std::vector({20, 10, 59, 29}));

        // Scaled, the view is asked for the size; back at full size, for the region's own.
        ASSERT_TRUE(sub->setScaledSize(Ovin::Size{5, 4}));
        EXPECT_EQ(sub->numColumns(), 5);
        EXPECT_EQ(sub->numRows(), 4);
        EXPECT_EQ(rowsOf(*sub).size(), 4u);
        EXPECT_EQ(gFiles.views.back().width, 5);
        EXPECT_EQ(gFiles.views.back().height, 4);
        // Full size means the region's 40 columns, not the image's 200: dropping the scale keeps
        // the region.
        sub->resetScaleFactor();
        EXPECT_EQ(sub->numColumns(), 40);

        // A start outside the image is pulled to its nearest edge: row -5 becomes 0 and column
        // 10000 becomes 199, the last of 200.
        sub->setStart(-5, 10000);
        int row = 0, column = 0;
        sub->getStart(row, column);
        EXPECT_EQ(row, 0);
        EXPECT_EQ(column, 199);
    }
}

TEST_F(EcwCodec, AvailableResolutionIsTheWantedSizeOnlyWhenSmallerBothWays)
{
    gFiles.files["rgb"] = described(3);
    auto frame = frameOf("rgb");
    auto* sampling = dynamic_cast<Ovin::SubSamplingInterface*>(frame.get());
    ASSERT_NE(sampling, nullptr);
    Ovin::Size available, read;
    // 500 is less than 1000, but 900 exceeds 800, so the full size is offered in both directions.
    // The sizes passed in decide this, not the 200 by 100 of the file.
    ASSERT_TRUE(sampling->getAvailableResolution(Ovin::Size{1000, 800}, Ovin::Size{500, 900}, available, read));
    EXPECT_EQ(std::vector({available.width, available.height, read.width, read.height}),
              std::vector({1000, 800, 1000, 800}));
    ASSERT_TRUE(sampling->getAvailableResolution(Ovin::Size{1000, 800}, Ovin::Size{500, 400}, available, read));
    EXPECT_EQ(std::vector({available.width, available.height, read.width, read.height}),
              std::vector({500, 400, 500, 400}));
}

TEST_F(EcwCodec, RowsThatWouldPassAnIntOfBytesAreRefused)
{
    // 600 million four-byte pixels pass an int; as many gray ones do not.
    constexpr int kWide = 600'000'000;
    // Four bytes for each of 600 million pixels make 2,400,000,000, above the int limit of
    // 2,147,483,647. The fake allocates no image, so such a width costs no memory.
    gFiles.files["wide rgb"] = described(3, kWide, 1);
    gFiles.files["wide gray"] = described(1, kWide, 1);
    EXPECT_EQ(frameOf("wide rgb"), nullptr);
    auto gray = frameOf("wide gray");
    ASSERT_NE(gray, nullptr);
    std::unique_ptr<Ovin::RowIteratorInterface> grayRows(gray->getRowIterator());
    EXPECT_EQ(grayRows->rowBytes(), kWide);

    gFiles.files["rgb"] = described(3);
    auto frame = frameOf("rgb");
    ASSERT_NE(frame, nullptr);
    std::unique_ptr<Ovin::RowIteratorInterface> rows(frame->getRowIterator());
    auto* scaled = dynamic_cast<Ovin::SubSamplingRowIteratorInterface*>(rows.get());
    ASSERT_NE(scaled, nullptr);
    // A refused size must leave the iterator as it was, at 200 * 4 = 800 bytes a row.
    EXPECT_FALSE(scaled->setScaledSize(Ovin::Size(kWide, 1)));
    EXPECT_EQ(rows->rowBytes(), 800);
}

TEST_F(EcwCodec, RefusedViewsAndDamagedLinesGiveNoRows)
{
    gFiles.files["rgb"] = described(3);
    auto frame = frameOf("rgb");
    ASSERT_NE(frame, nullptr);
    // True only when the action throws a codec exception whose type is the corrupt-file one; no
    // exception, or another type, gives false.
    auto corrupt = [](auto&& action) {
        auto thrown = Testing::thrownBy<Ovin::FormatCodecException>(action);
        return thrown && thrown->getExceptionType() == Ovin::FormatCodecException::kCorruptImageFile;
    };
    Ovin::DataBuffer buffer(800);
    std::memset(buffer.dataPtr(), 0xAB, 800);
    {
        std::unique_ptr<Ovin::RowIteratorInterface> rows(frame->getRowIterator());
        EXPECT_TRUE(corrupt([&] { rows->getRow(&buffer); })); // before the view is set
        gFiles.failLine = 3;
        rows->beginReadingRows();
        for (int y = 0; y < 3; ++y) {
            rows->getRow(&buffer);
            rows->incrementRowPointer();
        }
        // Refilled after the good rows, so the check below can tell that the failed getRow left
        // the first byte alone.
        std::memset(buffer.dataPtr(), 0xAB, 800);
        EXPECT_TRUE(corrupt([&] { rows->getRow(&buffer); }));
        EXPECT_EQ(buffer.dataPtr()[0], 0xAB);
    }
    gFiles.refuseViews = true;
    std::unique_ptr<Ovin::RowIteratorInterface> rows(frame->getRowIterator());
    EXPECT_TRUE(corrupt([&] { rows->beginReadingRows(); }));
    // After a refused view the iterator is no better than one never started, so getRow has to
    // throw as well.
    EXPECT_TRUE(corrupt([&] { rows->getRow(&buffer); }));

    // A file gone since its frame was made: the iterator's own view does not open.
    gFiles.refuseViews = false;
    // refuseViews is off again by now, so the missing entry alone can cause the error. Making the
    // iterator still succeeds; the failure comes when reading begins.
    gFiles.files.erase("rgb");
    std::unique_ptr<Ovin::RowIteratorInterface> orphan(frame->getRowIterator());
    ASSERT_NE(orphan, nullptr);
    EXPECT_TRUE(corrupt([&] { orphan->beginReadingRows(); }));
}
