/*
 * Writes JPEG 2000 files through the codec's own file and frame objects and through OVIN's write
 * descriptor, then checks them by decoding with GDAL, called the peer here, and by reading them
 * back through a read descriptor. A Picture holds the expected samples, PictureRows serves them as
 * the row source that a write pulls from, and Writing prepares a named file and a frame of the
 * same shape. The fixture opens a session and registers the codec before each test body, and
 * closes the session afterwards. Other tests provoke refusals and failures and check what is left
 * on disk. The last test needs no session and exercises only the splitting of one row into planes.
 */
#include <ovin/base/FileSpecifier.h>
#include <ovin/codec/FileReadDescriptor.h>
#include <ovin/codec/FileWriteDescriptor.h>
#include <ovin/codec/FormatCodecException.h>
#include <ovin/codec/FormatCodecImageProperties.h>
#include <ovin/codec/FormatCodecPropertySets.h>
#include <ovin/codec/RowIteratorInterface.h>
#include <ovin/formats/jpeg2000/Jpeg2000FormatCodec.h>
#include <ovin/pixel/DataBuffer.h>
#include <ovin/pixel/DataModel.h>
#include <ovin/session/OVINSession.h>

#include "formats/jpeg2000/Jpeg2000WriteFile.h"
#include "formats/jpeg2000/Jpeg2000Writer.h"

#include "support/Files.h"
#include "support/Thrown.h"

#include <gdal_priv.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

namespace {

Ovin::FileSpecifier specOf(const std::string& path)
{
    return Ovin::FileSpecifier(Ovin::AsciiStringBuffer(path.c_str()), Ovin::FileSpecifier::kPath);
}

/// Interleaved 8-bit pixels of `bands` samples, row by row, that compress somewhat and show a wrong sample.
struct Picture {
    int width, height, bands;
    std::vector<std::uint8_t> pixels;
    Picture(int w, int h, int b)
        : width(w), height(h), bands(b), pixels(std::size_t(w) * std::size_t(h) * std::size_t(b))
    {
        const auto noise = Testing::randomBytes(pixels.size(), 7);
        // A sample is three times its column, plus 0 to 7 of noise, plus 50 for each band before
        // its own, cut to eight bits. Column 100 of band 2 gives 300 + 100 = 400, stored as 144
        // plus the noise. Rows differ only by the noise, so that is what exposes a swapped row,
        // while the step of 50 exposes swapped bands.
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] =
                std::uint8_t((i / std::size_t(b)) % std::size_t(w) * 3 + noise[i] % 8 + 50 * (i % std::size_t(b)));
    }
    std::uint8_t at(int x, int y, int b) const
    {
        // No bounds are checked, so callers keep x, y and b inside the picture. With 301 columns
        // and 3 bands, at(2, 1, 1) reads index (301 + 2) * 3 + 1 = 910.
        return pixels[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * std::size_t(bands) + std::size_t(b)];
    }
};

/// Rows of a picture as the write path hands them over: gray bytes, or RGBA with alpha 7 unless the picture has
/// its own. It can cancel before a row, throw at a row, or claim another size.
class PictureRows final : public Ovin::RowIteratorInterface {
public:
    explicit PictureRows(const Picture& picture) : picture_(picture) {}
    // A three-band picture still counts four bytes a pixel, because its rows travel as RGBA: 50
    // columns make 200 bytes. An extraBytes of -1 turns that into a claim of 199, which no longer
    // fits the frame.
    int rowBytes() const override { return picture_.width * (picture_.bands == 1 ? 1 : 4) + extraBytes; }
    // Fills the buffer from the current row without moving on; only incrementRowPointer advances.
    // The buffer needs room for four bytes a pixel, or one for gray. Rows at or past the picture's
    // height have no samples behind them, so a claim made with extraRows has to be turned down
    // before such a row is asked for.
    void getRow(Ovin::DataBuffer* row) override
    {
        // The exception is thrown as a pointer from new, so only a handler for the pointer type
        // catches it, not one for the object or a reference to it.
        if (row_ == throwAt)
            throw new Ovin::FormatCodecException(Ovin::AsciiStringBuffer("Corrupt image file"),
                                                 Ovin::FormatCodecException::kCorruptImageFile);
        std::uint8_t* out = row->dataPtr();
        for (int x = 0; x < picture_.width; ++x) {
            if (picture_.bands == 1) {
                out[x] = picture_.at(x, row_, 0);
                continue;
            }
            for (int b = 0; b < 3; ++b)
                out[4 * x + b] = picture_.at(x, row_, b);
            out[4 * x + 3] = picture_.bands == 4 ? picture_.at(x, row_, 3) : 7;
        }
    }
    // Returns false only on reaching cancelAt, not at the end of the picture; the caller stops by
    // numRows. With cancelAt at 25, rows 0 to 24 have been served and row 25 is never read.
    bool incrementRowPointer() override { return ++row_ != cancelAt; }
    int numRows() const override { return picture_.height + extraRows; }
    int numColumns() const override { return picture_.width; }
    // Starts again from the top row. The begun and done counters let a test check that each start
    // of reading was matched by an end, also when the write fails.
    void beginReadingRows() override
    {
        row_ = 0;
        ++begun;
    }
    void doneReadingRows() override { ++done; }

    // A row index is never negative, so -1 switches cancelling and throwing off. The two extras
    // are added to the true size, so 0 leaves it honest.
    int cancelAt = -1, throwAt = -1, extraRows = 0, extraBytes = 0;
    int begun = 0, done = 0;

private:
    // Held by reference, so the picture has to outlive its rows.
    const Picture& picture_;
    int row_ = 0;
};

/// The samples that the peer decodes of a file, interleaved like a picture; empty when it cannot.
std::vector<std::uint8_t> peerSamples(const std::string& path, int bands)
{
    // GDAL finds no format to open a file with until its drivers are registered.
    GDALAllRegister();
    std::unique_ptr<GDALDataset> peer(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
    // A wrong band count gives an empty result instead of a partial one, so a file that lost its
    // opacity or gained one fails the comparison with a picture's samples.
    if (!peer || peer->GetRasterCount() != bands)
        return {};
    const int w = peer->GetRasterXSize(), h = peer->GetRasterYSize();
    std::vector<std::uint8_t> samples(std::size_t(w) * std::size_t(h) * std::size_t(bands));
    // The last three spacings interleave the output: the next pixel is `bands` bytes on, the next
    // line `bands * w`, the next band 1. For 301 columns of 3 bands these are 3, 903 and 1. The
    // null band list takes bands 1 to `bands` in order.
    if (peer->RasterIO(GF_Read, 0, 0, w, h, samples.data(), w, h, GDT_Byte, bands, nullptr, bands, bands * w, 1,
                       nullptr) != CE_None)
        return {};
    return samples;
}

/// A frame of `codec` for a picture's shape, written to `path` from `rows`.
struct Writing {
    Writing(const Jpeg2000FormatCodec& codec, const std::string& path, const Picture& picture)
        : file(codec.writeImage())
    {
        // The name has to be accepted before a frame is asked for: after a refusal the file hands
        // out a null frame, as TargetsThatCannotHoldTheFileFailAndStay checks.
        EXPECT_TRUE(file->setFileName(specOf(path)));
        frame.reset(file->newWriteImageFileFrameInterface());
        const bool gray = picture.bands == 1;
        // The data model comes before the bit counts, because the frame checks those against it:
        // 32 bits are refused for gray and taken for RGB.
        frame->setDataModel(gray ? Ovin::DataModelAttributes::kModelGray : Ovin::DataModelAttributes::kModelRgb);
        // Height goes first here, the reverse of Picture's constructor.
        frame->setDimensions(picture.height, picture.width);
        frame->setBitsPerPixel(gray ? 8 : 32);
        // RGB pixels occupy 32 bits whether or not the fourth byte matters; the used bits tell the
        // cases apart, 24 for three bands and 32 for four. Gray uses all of its 8.
        frame->setBitsUsedPerPixel(gray ? 8 : picture.bands == 4 ? 32 : 24);
    }
    // Declared before the frame, so that the frame is destroyed first and the file that made it is
    // still there.
    std::unique_ptr<Ovin::WriteImageFileInterface> file;
    std::unique_ptr<Ovin::WriteImageFileFrameInterface> frame;
};

class Jpeg2000Writing : public testing::Test {
protected:
    Jpeg2000Writing()
    {
        session = static_cast<Ovin::OVINSession*>(newOVINSession(Ovin::FileSpecifier(), 0));
        session->registerFormatCodec(codec);
    }
    // The session ends in the destructor's body, while the codec registered with it and the
    // temporary folder still exist, since members are destroyed after the body.
    ~Jpeg2000Writing() override { deleteOVINSession(); }

    Ovin::OVINSession* session;
    Jpeg2000FormatCodec codec;
    Testing::TempDir dir;
};

} // namespace

TEST_F(Jpeg2000Writing, RateOneIsLosslessThroughTheDescriptors)
{
    for (const int bands : {1, 3}) {
        SCOPED_TRACE(bands);
        // The source is a file of ours, read through a read descriptor and written through a write descriptor.
        const Picture picture(301, 77, bands);
        const std::string source = dir.file("source.jp2"), copy = dir.file("copy.jp2");
        {
            // The braces destroy the writer and its frame before the file is opened for reading.
            Writing writing(codec, source, picture);
            PictureRows rows(picture);
            ASSERT_TRUE(writing.file->writeImageFileFrame(writing.frame.get(), &rows));
            EXPECT_EQ(rows.begun, 1);
            EXPECT_EQ(rows.done, 1);
        }
        {
            Ovin::FileReadDescriptor in(specOf(source));
            Ovin::Size size;
            in.getDataSize(size);
            ASSERT_EQ(size.width, 301);
            Ovin::FileWriteDescriptor out(&codec);
            ASSERT_TRUE(out.setFileSpecifier(specOf(copy)));
            ASSERT_TRUE(out.createImageFrame(*in.dataModel(), size));
            // The descriptor offers a compression before one was chosen, and its rate is 1, the
            // lossless setting. The unique_ptr keeps owning the property after setProperty, so it
            // is only lent to the descriptor.
            std::unique_ptr<Ovin::FormatCodecPropertyInterface> rate(out.getProperty(Ovin::kPropertyCompression));
            auto* compression = dynamic_cast<Jpeg2000Compression*>(rate.get());
            ASSERT_NE(compression, nullptr);
            EXPECT_EQ(compression->rate(), 1);
            ASSERT_TRUE(out.setProperty(compression));
            ASSERT_TRUE(out.writeImageFrame(in.read()));
        }
        // Checking both files tells a fault in the first write from one in the trip through the
        // descriptors; the path in the message says which.
        for (const std::string& path : {source, copy}) {
            const auto samples = peerSamples(path, bands);
            ASSERT_EQ(samples, picture.pixels) << path;
        }
    }
}

// RGBA of 32 bits keeps its fourth byte as the opacity when the source says that it is an alpha channel, as a
// frame that has one says; without that, the byte is no part of the picture.
TEST_F(Jpeg2000Writing, KeepsTheOpacityThatAnAlphaChannelNames)
{
    const Picture picture(70, 23, 4);
    const std::string source = dir.file("rgba.jp2"), copy = dir.file("copy.jp2"), plain = dir.file("plain.jp2");
    // Both frames declare 32 used bits and get the same rows, so the transparency property alone
    // decides between four bands in one file and three in the other.
    for (const std::string& path : {source, plain}) {
        Writing writing(codec, path, picture);
        if (path == source) {
            const Ovin::FormatCodecTransparency alpha(Ovin::FormatCodecTransparency::kAlphaChannel);
            // The property dies with this block, before the write, so the frame has to take what
            // it needs from it during the call.
            writing.frame->setProperty(&alpha);
        }
        PictureRows rows(picture);
        ASSERT_TRUE(writing.file->writeImageFileFrame(writing.frame.get(), &rows));
    }
    EXPECT_EQ(peerSamples(source, 4), picture.pixels);
    Picture opaque(70, 23, 3);
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 70; ++x)
            for (int b = 0; b < 3; ++b)
                opaque.pixels[(std::size_t(y) * 70 + std::size_t(x)) * 3 + std::size_t(b)] = picture.at(x, y, b);
    EXPECT_EQ(peerSamples(plain, 3), opaque.pixels);
    // Read and written through the descriptors with the source's properties, the copy keeps the opacity.
    Ovin::FileReadDescriptor in(specOf(source));
    Ovin::Size size;
    in.getDataSize(size);
    Ovin::FileWriteDescriptor out(&codec);
    ASSERT_TRUE(out.setFileSpecifier(specOf(copy)));
    ASSERT_TRUE(out.createImageFrame(*in.dataModel(), size));
    std::unique_ptr<Ovin::FormatCodecPropertySetIterator> properties(in.newPropertySetIterator());
    // Each property is closed before the step to the next. What setProperty returns is not
    // checked, as the output need not accept each property of the source; the opacity is judged by
    // the decoded samples below.
    for (properties->start(); !properties->endOfList(); properties->step()) {
        out.setProperty(properties->openProperty());
        properties->closeProperty();
    }
    ASSERT_TRUE(out.writeImageFrame(in.read()));
    EXPECT_EQ(peerSamples(copy, 4), picture.pixels);
}

TEST_F(Jpeg2000Writing, CompressesAtTheChosenRatio)
{
    struct Case {
        int type;
        float rate;
    };
    // The last case is a type outside the named ones, which has to act as rate 1 rather than fail.
    for (const Case c :
         {Case{Jpeg2000CompressionType::kLossless, 1}, Case{Jpeg2000CompressionType::kRatio4, 4},
          Case{Jpeg2000CompressionType::kRatio10, 10}, Case{Jpeg2000CompressionType::kRatio25, 25}, Case{9, 1}}) {
        SCOPED_TRACE(c.type);
        const Jpeg2000Compression compression(c.type);
        EXPECT_EQ(compression.rate(), c.rate);
        EXPECT_EQ(compression.getNumProperties(), 4);
        EXPECT_EQ(compression.getDefaultPropertyIndex(), 0);
    }
    Jpeg2000Compression chosen;
    // Bad values are met in two ways: selecting 4 is refused with false, while asking for the type
    // at index 17, past the four choices, answers lossless.
    EXPECT_FALSE(chosen.selectCompression(4));
    EXPECT_TRUE(chosen.selectCompression(Jpeg2000CompressionType::kRatio10));
    EXPECT_EQ(chosen.getSelectedIndex(), 2);
    EXPECT_EQ(chosen.getCompressionType(17), Jpeg2000CompressionType::kLossless);

    // Through a frame: the ratio of the file's samples to its bytes.
    const Picture picture(512, 512, 1);
    Writing writing(codec, dir.file("10.jp2"), picture);
    ASSERT_TRUE(writing.frame->setProperty(&chosen));
    PictureRows rows(picture);
    ASSERT_TRUE(writing.file->writeImageFileFrame(writing.frame.get(), &rows));
    // At one byte a sample the picture is 262144 bytes, so ratio 10 means a file of about 26214.
    // The tolerance admits ratios from 8.5 to 11.5, roughly 30840 down to 22795 bytes, headers
    // included. The size is taken while the writer still exists, so the file has to be complete
    // once writeImageFileFrame returns.
    const double ratio = 512.0 * 512 / double(std::filesystem::file_size(dir.file("10.jp2")));
    EXPECT_NEAR(ratio, 10, 1.5);
}

TEST_F(Jpeg2000Writing, GeoreferenceReadsBackInOurReaderAndThePeers)
{
    const Picture picture(40, 30, 3);
    struct Case {
        const char* datum; // null: no datum property
        double rotation;   // counter-clockwise, radians
        std::string description;
    };
    // The angle 5.5 has a negative sine, and an arctangent of two arguments would give it as about
    // -0.783; the reader has to return it as 5.5, not less a full turn. An empty description means
    // that the text is not compared. Each pass overwrites geo.jp2, so the WGS84 case is the one
    // left for the copy further down.
    for (const Case& c : {Case{"NAD83", 0, "NAD83 / UTM13"}, Case{nullptr, 0, ""},
                          Case{"NAD83", M_PI / 6, "NAD83 / UTM13"}, Case{"WGS84", 5.5, ""}}) {
        SCOPED_TRACE(c.datum ? c.datum : "no datum");
        const std::string path = dir.file("geo.jp2");
        {
            Writing writing(codec, path, picture);
            // The frame gives out a georeference object to fill in although none was set; it takes
            // effect only when handed back through setProperty.
            std::unique_ptr<Ovin::FormatCodecPropertyInterface> p(
                writing.frame->getProperty(Ovin::kPropertyCorrelation));
            auto* georef = dynamic_cast<Ovin::FormatCodecCorrelation*>(p.get());
            ASSERT_NE(georef, nullptr);
            georef->setInsertionPoint(Ovin::Point3d(500000, 4099100, 0));
            georef->setResolution(Ovin::Vector2d{30, 30});
            georef->setResolutionUnits(Ovin::FormatCodecCorrelation::Units(4));
            georef->setRotation(c.rotation);
            ASSERT_TRUE(writing.frame->setProperty(georef));
            if (c.datum) {
                const Jpeg2000StringProperty datum(c.datum, Jpeg2000StringProperty::kDatum);
                writing.frame->setProperty(&datum);
            }
            const Jpeg2000StringProperty projection("UTM13", Jpeg2000StringProperty::kProjection);
            writing.frame->setProperty(&projection);
            PictureRows rows(picture);
            ASSERT_TRUE(writing.file->writeImageFileFrame(writing.frame.get(), &rows));
        }
        // The peer puts the lower-left corner where we said, with rows running down the image.
        GDALAllRegister();
        std::unique_ptr<GDALDataset> peer(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER));
        ASSERT_TRUE(peer);
        double t[6] = {};
        ASSERT_EQ(peer->GetGeoTransform(t), CE_None);
        // GDAL's transform starts at the upper-left corner, so the lower-left one lies 30 lines
        // on. That 30 is the picture's height, while the 30 in the cosine and sine checks is the
        // resolution. Without rotation t[3] is 4100000 and t[5] is -30, which gives 4100000 - 900
        // = 4099100.
        EXPECT_NEAR(t[0] + 30 * t[2], 500000, 1e-6);
        EXPECT_NEAR(t[3] + 30 * t[5], 4099100, 1e-6);
        EXPECT_NEAR(t[1], 30 * std::cos(c.rotation), 1e-9); // a column runs along the turned bottom edge
        EXPECT_NEAR(t[4], 30 * std::sin(c.rotation), 1e-9);
        // Holds for these cases because each angle has a positive cosine; a half turn would make
        // the line step positive.
        EXPECT_LT(t[5], 0);
        Ovin::FileReadDescriptor in(specOf(path));
        std::unique_ptr<Ovin::FormatCodecPropertyInterface> p(in.getProperty(Ovin::kPropertyCorrelation));
        auto* back = dynamic_cast<Ovin::FormatCodecCorrelation*>(p.get());
        ASSERT_NE(back, nullptr);
        Ovin::Point3d corner;
        back->getInsertionPoint(corner);
        EXPECT_NEAR(corner.x, 500000, 1e-6);
        EXPECT_NEAR(corner.y, 4099100, 1e-6);
        double turn = 0;
        back->getRotation(turn);
        EXPECT_NEAR(turn, c.rotation, 1e-12);
        Ovin::Vector2d resolution;
        back->getResolution(resolution);
        EXPECT_NEAR(resolution.x, 30, 1e-9);
        EXPECT_NEAR(resolution.y, 30, 1e-9);
        Ovin::FormatCodecCorrelation::Units units{};
        back->getResolutionUnits(units);
        EXPECT_EQ(int(units), 4);
        Ovin::StringBuffer description;
        back->getCoordinateSystemDescription(description);
        if (!c.description.empty()) {
            EXPECT_EQ(description, Ovin::AsciiStringBuffer(c.description.c_str()));
        }
    }

    // Copied through the descriptors with the source's properties, a file keeps its georeference and texts.
    {
        Ovin::FileReadDescriptor in(specOf(dir.file("geo.jp2")));
        Ovin::Size size;
        in.getDataSize(size);
        Ovin::FileWriteDescriptor out(&codec);
        ASSERT_TRUE(out.setFileSpecifier(specOf(dir.file("copy.jp2"))));
        ASSERT_TRUE(out.createImageFrame(*in.dataModel(), size));
        // Hands over the whole property set of the source in one call, where the opacity test
        // passes the properties one by one.
        ASSERT_TRUE(out.setProperties(&in));
        ASSERT_TRUE(out.writeImageFrame(in.read()));
    }
    Ovin::FileReadDescriptor copy(specOf(dir.file("copy.jp2")));
    std::unique_ptr<Ovin::FormatCodecPropertyInterface> copied(copy.getProperty(Ovin::kPropertyCorrelation));
    auto* georef = dynamic_cast<Ovin::FormatCodecCorrelation*>(copied.get());
    ASSERT_NE(georef, nullptr);
    Ovin::Point3d corner;
    georef->getInsertionPoint(corner);
    EXPECT_NEAR(corner.x, 500000, 1e-6);
    EXPECT_NEAR(corner.y, 4099100, 1e-6);
    Ovin::StringBuffer description;
    georef->getCoordinateSystemDescription(description);
    // The datum is that of the loop's last case, whose description was not compared there.
    EXPECT_EQ(description, Ovin::AsciiStringBuffer("WGS84 / UTM13"));

    // Another codec's georeference is kept too.
    {
        Writing writing(codec, dir.file("foreign.jp2"), picture);
        // A plain FormatCodecCorrelation rather than the codec's own Jpeg2000Correlation, with no
        // rotation, datum or projection set and with unequal resolutions in x and y.
        Ovin::FormatCodecCorrelation foreign;
        foreign.setInsertionPoint(Ovin::Point3d(1000, 2000, 0));
        foreign.setResolution(Ovin::Vector2d{0.5, 0.25});
        foreign.setResolutionUnits(Ovin::FormatCodecCorrelation::Units(7));
        ASSERT_TRUE(writing.frame->setProperty(&foreign));
        PictureRows rows(picture);
        ASSERT_TRUE(writing.file->writeImageFileFrame(writing.frame.get(), &rows));
    }
    Ovin::FileReadDescriptor kept(specOf(dir.file("foreign.jp2")));
    std::unique_ptr<Ovin::FormatCodecPropertyInterface> keptGeoref(kept.getProperty(Ovin::kPropertyCorrelation));
    ASSERT_NE(keptGeoref, nullptr);
    dynamic_cast<Ovin::FormatCodecCorrelation&>(*keptGeoref).getInsertionPoint(corner);
    // The position and both resolutions have exact binary values, so the corner is compared
    // without a tolerance.
    EXPECT_EQ(corner.x, 1000);
    EXPECT_EQ(corner.y, 2000);

    // A file that the peer writes reads back in ours at the same lower-left corner.
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("JP2OpenJPEG");
    // The checks above have already run by now, so a skip gives up only the part that needs GDAL
    // to write the format.
    if (!driver)
        GTEST_SKIP() << "the peer writes no JPEG 2000";
    std::unique_ptr<GDALDataset> mem(
        GetGDALDriverManager()->GetDriverByName("MEM")->Create("", 16, 12, 1, GDT_Byte, nullptr));
    // An upright image with its upper-left corner at (300000, 5000000) and pixels of 10 by 10. Its
    // 12 rows put the lower-left corner at 5000000 - 120 = 4999880.
    double transform[6] = {300000, 10, 0, 5000000, 0, -10};
    mem->SetGeoTransform(transform);
    OGRSpatialReference utm;
    utm.importFromEPSG(32613);
    mem->SetSpatialRef(&utm);
    const std::string theirs = dir.file("theirs.jp2");
    // With the GML form switched off, the GeoJP2 box is what the reader has to take the position
    // from.
    char* options[] = {const_cast<char*>("GeoJP2=YES"), const_cast<char*>("GMLJP2=NO"), nullptr};
    // Closing the returned dataset finishes the file, so it comes before the file is read.
    GDALClose(driver->CreateCopy(theirs.c_str(), mem.get(), false, options, nullptr, nullptr));
    Ovin::FileReadDescriptor in(specOf(theirs));
    std::unique_ptr<Ovin::FormatCodecPropertyInterface> p(in.getProperty(Ovin::kPropertyCorrelation));
    auto* back = dynamic_cast<Ovin::FormatCodecCorrelation*>(p.get());
    ASSERT_NE(back, nullptr);
    back->getInsertionPoint(corner);
    EXPECT_DOUBLE_EQ(corner.x, 300000);
    EXPECT_DOUBLE_EQ(corner.y, 5000000 - 12 * 10);
}

TEST_F(Jpeg2000Writing, FailedWritesLeaveNoFile)
{
    const Picture picture(50, 40, 3);
    struct Case {
        const char* what;
        int cancelAt, throwAt, extraRows, extraBytes;
    };
    // Cancelling at row 25 and throwing at row 30 of 40 interrupt a write that has already taken
    // rows. The other two cases claim 41 rows, or 199 bytes a row instead of 200.
    for (const Case& c : {Case{"cancelled", 25, -1, 0, 0}, Case{"throwing", -1, 30, 0, 0},
                          Case{"taller rows", -1, -1, 1, 0}, Case{"short rows", -1, -1, 0, -1}}) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file("failed.jp2");
        Writing writing(codec, path, picture);
        PictureRows rows(picture);
        rows.cancelAt = c.cancelAt;
        rows.throwAt = c.throwAt;
        rows.extraRows = c.extraRows;
        rows.extraBytes = c.extraBytes;
        bool written = false;
        auto thrown = Testing::thrownBy<Ovin::FormatCodecException>(
            [&] { written = writing.file->writeImageFileFrame(writing.frame.get(), &rows); });
        // Only the row source's own exception comes through to the caller; a cancelled write and a
        // wrong size are reported by false alone.
        EXPECT_EQ(thrown != nullptr, c.throwAt >= 0);
        EXPECT_FALSE(written);
        // Looked for while the writer still exists, so the failed call itself has to remove the
        // file, not a later destructor.
        EXPECT_FALSE(std::filesystem::exists(path));
        // Holds both for a write refused before reading, with 0 and 0, and for one broken off
        // midway, where the end of reading must still be announced.
        EXPECT_EQ(rows.begun, rows.done);
    }

    // One frame a file.
    Writing writing(codec, dir.file("once.jp2"), picture);
    PictureRows rows(picture);
    ASSERT_TRUE(writing.file->writeImageFileFrame(writing.frame.get(), &rows));
    PictureRows again(picture);
    // The second write is refused before its rows are started, which the count of 0 below
    // confirms.
    EXPECT_FALSE(writing.file->writeImageFileFrame(writing.frame.get(), &again));
    EXPECT_EQ(again.begun, 0);
}

TEST_F(Jpeg2000Writing, TargetsThatCannotHoldTheFileFailAndStay)
{
    const Picture picture(50, 40, 1);
    auto write = [&](const std::string& path) {
        Writing writing(codec, path, picture);
        PictureRows rows(picture);
        return writing.file->writeImageFileFrame(writing.frame.get(), &rows);
    };
    // A folder at the name, or a folder that does not exist, is refused when it is named.
    const std::string directory = dir.file("folder.jp2");
    std::filesystem::create_directory(directory);
    std::unique_ptr<Ovin::WriteImageFileInterface> file(codec.writeImage());
    EXPECT_FALSE(file->setFileName(specOf(directory)));
    EXPECT_FALSE(file->setFileName(specOf(dir.file("missing/out.jp2"))));
    EXPECT_EQ(std::unique_ptr<Ovin::WriteImageFileFrameInterface>(file->newWriteImageFileFrameInterface()), nullptr);
    ASSERT_TRUE(std::filesystem::is_directory(directory));
    // A small file fits in the output buffer, so only closing it shows that the device is full.
    EXPECT_FALSE(write("/dev/full"));
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
}

TEST_F(Jpeg2000Writing, FramesTakeOnlyWhatTheFileCanHold)
{
    std::unique_ptr<Ovin::WriteImageFileInterface> file(codec.writeImage());
    EXPECT_FALSE(file->setFileName(Ovin::FileSpecifier(Ovin::AsciiStringBuffer("x"), Ovin::FileSpecifier::kReference)));
    ASSERT_TRUE(file->setFileName(specOf(dir.file("f.jp2"))));
    std::unique_ptr<Ovin::WriteImageFileFrameInterface> frame(file->newWriteImageFileFrameInterface());
    using Model = Ovin::DataModelAttributes;
    // Turns an action into the number of the exception type it throws, or -1 when it throws none.
    auto typeOf = [](auto&& action) {
        auto thrown = Testing::thrownBy<Ovin::FormatCodecException>(action);
        return thrown ? int(thrown->getExceptionType()) : -1;
    };
    EXPECT_EQ(typeOf([&] { frame->setDataModel(Model::kModelPalette); }), 7);
    // The order matters: each bit count is judged by the model in force, so 32 is refused under
    // gray and accepted once RGB is set. A refused call leaves the frame usable for the next one.
    EXPECT_EQ(typeOf([&] { frame->setDataModel(Model::kModelGray); }), -1);
    EXPECT_EQ(typeOf([&] { frame->setBitsPerPixel(32); }), 7);
    EXPECT_EQ(typeOf([&] { frame->setBitsUsedPerPixel(24); }), 7);
    EXPECT_EQ(typeOf([&] { frame->setDataModel(Model::kModelRgb); }), -1);
    EXPECT_EQ(typeOf([&] { frame->setBitsPerPixel(32); }), -1);
    EXPECT_EQ(typeOf([&] { frame->setBitsUsedPerPixel(32); }), -1);
    EXPECT_EQ(typeOf([&] { frame->setNumPaletteEntries(4); }), 6);

    // The offered set holds a lossless compression and no georeference until one is set.
    Jpeg2000Correlation unset;
    std::unique_ptr<Ovin::FormatCodecPropertySetIterator> offered(frame->newPropertySetIterator());
    ASSERT_NE(offered->openProperty(Ovin::kPropertyCompression), nullptr);
    EXPECT_EQ(frame->getProperty(Ovin::kPropertyDensity), nullptr);
    // A georeference that was never given a position is still accepted as a property.
    EXPECT_TRUE(frame->setProperty(&unset));
}

TEST_F(Jpeg2000Writing, ALayoutThatIsNotWrittenIsNamed)
{
    using Model = Ovin::DataModelAttributes;
    struct Case {
        Ovin::DataModel model;
        const char* named;
    };
    // The text gives used and total bits only where they differ, as in "4 of 8"; the gray case
    // shows that 8-bit gray is refused too when not all its bits are used.
    const Case cases[] = {
        {{Model::kModelGray16i, Model::kDataUnsigned, Model::kBits16, 16}, "16-bit gray (16 bits a pixel)"},
        {{Model::kModelGray, Model::kDataUnsigned, Model::kBits8, 4}, "gray (4 of 8 bits a pixel)"},
        {{Model::kModelRgb32f, Model::kDataFloat, Model::kBits128, 128}, "float RGB with opacity (128 bits a pixel)"},
        {{Model::kModelData, Model::kDataSigned, Model::kBits32, 32}, "signed data (32 bits a pixel)"},
    };
    for (const Case& c : cases) {
        Ovin::FileWriteDescriptor out(&codec);
        ASSERT_TRUE(out.setFileSpecifier(specOf(dir.file("layout.jp2"))));
        // The descriptor answers false and keeps the reason as text, where the frame's setters
        // throw. The size reads width first, as the message shows.
        EXPECT_FALSE(out.createImageFrame(c.model, {30, 20}));
        Ovin::AsciiStringBuffer cause;
        out.getFailureCause(cause);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(cause.data())),
                  std::string("the JPEG 2000 codec cannot write an image of ") + c.named + " at 30 x 20 pixels");
    }
}

TEST(Jpeg2000Compressor, SplitsRgbaRowsIntoBandPlanes)
{
    Picture picture(2, 1, 3);
    // Replaces the generated samples with six known ones, the count that 2 x 1 pixels of 3 bands
    // need.
    picture.pixels = {10, 20, 30, 50, 60, 70};
    PictureRows rows(picture);
    Jpeg2000::FileInfo info;
    info.width = 2;
    info.height = 1;
    info.bands = 3;
    CJp2Compressor compressor(specOf("unused"), rows, info);
    std::uint8_t red[2], green[2], blue[2];
    std::uint8_t* planes[] = {red, green, blue};
    // The row source delivers 10 20 30 7 50 60 70 7; every fourth byte has to be dropped, so a 7
    // in a plane would mean that the split stepped by the wrong width.
    ASSERT_TRUE(compressor.WriteReadLine(0, planes));
    EXPECT_EQ(std::vector<std::uint8_t>(red, red + 2), (std::vector<std::uint8_t>{10, 50}));
    EXPECT_EQ(std::vector<std::uint8_t>(green, green + 2), (std::vector<std::uint8_t>{20, 60}));
    EXPECT_EQ(std::vector<std::uint8_t>(blue, blue + 2), (std::vector<std::uint8_t>{30, 70}));
}
