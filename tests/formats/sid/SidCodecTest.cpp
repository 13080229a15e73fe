/*
 * Checks the SID codec from the host's side: which files it takes, what layout, pixels, reduced
 * sizes and georeference its frames give, and how damaged files fail. Tests build a file in memory
 * from packets or with an encoder, or load an example, write it to the fixture's temporary folder
 * and open it through a descriptor, a frame's row iterator or the host's image pool. The rows are
 * flattened to plain bytes and compared with one of two references: the reader front decoding the
 * same scene, or the raster that went into the encoder. The fixture's session must exist while
 * files are opened.
 */
#include "../../sid/reader/SidFiles.h"
#include "formats/sid/SidReadFile.h"
#include "formats/sid/SidRowIterator.h"
#include "host/MurOvinImagePool.h"
#include "sid/reader/SidImageReader.h"
#include "sid/support/LevelMath.h"
#include "support/Files.h"
#include "support/Thrown.h"
#include "support/sid/Gen2Encoder.h"
#include "support/sid/Gen3Encoder.h"
#include "support/sid/Png.h"

#include <ovin/base/FileSpecifier.h>
#include <ovin/codec/FileReadDescriptor.h>
#include <ovin/codec/FormatCodecException.h>
#include <ovin/codec/ReadImageFileFrameInterface.h>
#include <ovin/codec/ReadImageFileInterface.h>
#include <ovin/codec/RowIteratorInterface.h>
#include <ovin/formats/sid/SidFormatCodec.h>
#include <ovin/image/Image.h>
#include <ovin/pixel/DataBuffer.h>
#include <ovin/rows/RowProviderInterface.h>
#include <ovin/session/OVINSession.h>
#include <ovin/transform/Resampler.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <thread>

using namespace Testing;
using Ovin::FileSpecifier;
using SidFiles::Writer;

namespace {

// Marks the text as a kPath specifier. The kind matters: the decodability test below shows the
// same text refused when it is marked kDefault.
FileSpecifier path(const std::string& text)
{
    return FileSpecifier(Ovin::AsciiStringBuffer(text.c_str()), FileSpecifier::kPath);
}

// Puts the version record first and then the parts in the order given, so callers decide the
// packet order, such as an image's packets before its georeference.
SidFiles::Bytes container(std::initializer_list<SidFiles::Bytes> parts)
{
    Writer w;
    w.raw(Gen3Bytes::versionRecord());
    for (const auto& part : parts)
        w.raw(part);
    return w.bytes;
}

/// A session with the SID codec registered, and a folder for the files.
class SidCodec : public testing::Test {
protected:
    // The constructor body runs once all members exist, so the folder is there for the swap path
    // and the codec is ready to be registered. The destructor body ends the session before the
    // codec and the folder are destroyed.
    SidCodec()
    {
        session = static_cast<Ovin::OVINSession*>(newOVINSession(path(dir.file("swap")), 0));
        session->registerFormatCodec(codec);
    }
    ~SidCodec() override { deleteOVINSession(); }

    std::string write(const std::string& name, const SidFiles::Bytes& bytes)
    {
        std::string file = dir.file(name);
        writeBytes(file, bytes);
        return file;
    }

    TempDir dir;
    Ovin::OVINSession* session;
    SidFormatCodec codec;
};

/// What the frame delivers for a scene of the image, from the reader front itself: gray bytes, 16-bit
/// samples in memory order, or R, G, B and 255.
Bytes expectedRows(const std::string& file, int x, int y, int w, int h, double mag)
{
    // Reads the file without the codec, so a comparison with it tests the codec's choice of
    // region, level and pixel layout, and not the decoder itself.
    Sid::FileSpec spec;
    spec.setUTF8(file.c_str(), nullptr, nullptr);
    Sid::SidImageReader reader(spec, false, Sid::kSidMemoryDefault, Sid::kSidStreamOpenPerUse);
    EXPECT_EQ(reader.initialize(), 0u);
    Sid::SceneBuffer buffer(reader.getPixelProps(), static_cast<unsigned>(w), static_cast<unsigned>(h), nullptr);
    EXPECT_EQ(reader.read(Sid::Scene(x, y, w, h, mag), buffer), 0u);
    const unsigned bytes = reader.getPixelProps().getSample(0).getNumBytes();
    Bytes out;
    for (int r = 0; r < h; ++r)
        for (int k = 0; k < w; ++k) {
            for (unsigned short c = 0; c < reader.getNumBands(); ++c) {
                // Steps by the buffer's total columns instead of w, since a buffer row may be
                // wider than its window. With 10 total columns and 2 bytes a sample, row 2, column
                // 3 starts at (2 * 10 + 3) * 2 = 46.
                const auto* at = static_cast<const std::uint8_t*>(buffer.getWindowBandData(c)) +
                                 (std::size_t(r) * buffer.getTotalNumCols() + std::size_t(k)) * bytes;
                out.insert(out.end(), at, at + bytes);
            }
            if (reader.getNumBands() == 3)
                out.push_back(255);
        }
    return out;
}

/// Every row of the provider, `pixelBytes` a pixel without the rows' padding; the provider deleted.
Bytes providerRows(Ovin::RowProviderInterface* provider, int pixelBytes, Ovin::Size& size)
{
    // Takes ownership at once, so the provider is deleted on every way out. A null provider gives
    // no bytes and leaves size as it was, which then fails the caller's comparison.
    std::unique_ptr<Ovin::RowProviderInterface> rows(provider);
    Bytes all;
    if (!rows)
        return all;
    size = rows->size();
    Ovin::DataBuffer row(rows->bytesPerRow());
    while (rows->rowsRemaining() > 0) {
        rows->getNextRow(row);
        const auto* bytes = static_cast<const std::uint8_t*>(row.dataPtr());
        all.insert(all.end(), bytes, bytes + std::size_t(size.width) * std::size_t(pixelBytes));
    }
    return all;
}

/// The rows of a region of the frame, scaled when `scaled` has a size.
Bytes iteratorRows(Ovin::ReadImageFileFrameInterface& frame, int row0, int col0, int row1, int col1,
                   Ovin::Size scaled = {0, 0})
{
    std::unique_ptr<Ovin::RowIteratorInterface> base(frame.getRowIterator());
    // Scaling needs the subsampling interface, so the iterator is cast to it. The base pointer
    // keeps the ownership; rows is just a view of the same object.
    auto* rows = dynamic_cast<Ovin::SubSamplingRowIteratorInterface*>(base.get());
    EXPECT_NE(rows, nullptr);
    if (!rows)
        return {};
    rows->setStart(row0, col0);
    // The end row and column are included: 0, 0 to 28, 36 covers 29 rows of 37 pixels.
    rows->setEnd(row1, col1);
    // The scaled size is set after the region and before beginReadingRows, so that the row count
    // and row length asked for below are those of the scaled picture.
    if (scaled.width > 0) {
        EXPECT_TRUE(rows->setScaledSize(scaled));
    }
    rows->beginReadingRows();
    Ovin::DataBuffer row(rows->rowBytes());
    Bytes all;
    for (int r = 0; r < rows->numRows(); ++r) {
        rows->getRow(&row);
        const auto* bytes = static_cast<const std::uint8_t*>(row.dataPtr());
        // Takes rowBytes() whole, where providerRows cuts each row to its pixels. Equality with
        // packed expected bytes therefore also demands that the iterator's rows carry no padding.
        all.insert(all.end(), bytes, bytes + rows->rowBytes());
        rows->incrementRowPointer();
    }
    rows->doneReadingRows();
    return all;
}

// Members are destroyed in reverse order, so the frame goes before the file that produced it.
// Swapping the two declarations would reverse that.
struct Opened {
    std::unique_ptr<Ovin::ReadImageFileInterface> file;
    std::unique_ptr<Ovin::ReadImageFileFrameInterface> frame;
};

// A null frame covers both a file that did not open and a file without a first frame, so callers
// need to test only the frame.
Opened openFrame(const SidFormatCodec& codec, const std::string& file)
{
    Opened o;
    const FileSpecifier spec = path(file);
    o.file.reset(codec.openImage(&spec));
    if (o.file)
        o.frame.reset(o.file->getFrame(0));
    return o;
}

// The seed follows from the size, 9 x 7 giving 9 * 7 + 7 = 70, so two calls with equal arguments
// describe the same image. The test with signed samples relies on this when it builds a header and
// its planeset from separate calls.
SidFiles::Image picture(std::uint16_t bands, bool sixteenBits, std::uint32_t width, std::uint32_t height,
                        std::uint8_t levels)
{
    SidFiles::Image image;
    image.width = width;
    image.height = height;
    image.levels = levels;
    image.bands = bands;
    image.sixteenBits = sixteenBits;
    image.block = 8;
    image.seed = width * 7 + height;
    return image;
}

} // namespace

TEST_F(SidCodec, AnswersDecodabilityBySuffixAndContent)
{
    const auto gray = container({SidFiles::imagePackets(picture(1, false, 9, 7, 1))});
    const std::string good = write("a.sid", gray);
    // The first five cases hold the same bytes under different names, so the suffix alone decides:
    // .sid in upper, lower or mixed case is taken, a further suffix or none is not. The later ones
    // keep .sid and vary the content or the file's existence.
    const struct {
        std::string file;
        Ovin::ImageFormatCodec::Decodability answer;
    } cases[] = {
        {good, Ovin::ImageFormatCodec::kDecodable},
        {write("b.SID", gray), Ovin::ImageFormatCodec::kDecodable},
        {write("c.Sid", gray), Ovin::ImageFormatCodec::kDecodable},
        {write("d.sid.bak", gray), Ovin::ImageFormatCodec::kNotDecodable},
        {write("e", gray), Ovin::ImageFormatCodec::kNotDecodable},
        {write("f.sid", {'M', 'S', 'I', 'D', 3, 0, 26, 't'}), Ovin::ImageFormatCodec::kNotDecodable},
        {write("g.sid", {'m', 's', 'i', 'd', 5, 0, 0, 0}), Ovin::ImageFormatCodec::kNotDecodable},
        {dir.file("missing.sid"), Ovin::ImageFormatCodec::kNotDecodable},
        // Signed samples: a SID image that no frame layout fits.
        {write("h.sid",
               container({Gen3Bytes::packet(1, 0, 0, 0,
                                            [] {
                                                // Only this one byte differs from a proper header.
                                                // The planeset packet comes from an equal call of
                                                // picture, so the answer turns on the sample type
                                                // and not on a mismatch between packets.
                                                auto h = SidFiles::headerContent(picture(1, false, 9, 7, 1));
                                                h[22] = 7; // 7 bits: signed 8-bit samples
                                                return h;
                                            }()),
                          Gen3Bytes::packet(4, 0, 0, 0, SidFiles::planesetContent(picture(1, false, 9, 7, 1)))})),
         Ovin::ImageFormatCodec::kRecognisedNotDecodable},
    };
    for (const auto& c : cases)
        EXPECT_EQ(codec.isDecodableFile(path(c.file), nullptr), c.answer) << c.file;
    // The file is the good one from above; just the specifier's kind has changed.
    EXPECT_EQ(
        codec.isDecodableFile(FileSpecifier(Ovin::AsciiStringBuffer(good.c_str()), FileSpecifier::kDefault), nullptr),
        Ovin::ImageFormatCodec::kNotDecodable);
    EXPECT_EQ(codec.isDecodableFile(path(""), nullptr), Ovin::ImageFormatCodec::kNotDecodable);
    unsigned major = 0, minor = 0, revision = 0;
    codec.getLibVersionInfo(major, minor, revision);
    // Comparing whole vectors shows all the numbers on a failure. The extra parentheses are needed
    // because the macro would take the commas inside the braces as separators of its own
    // arguments.
    EXPECT_EQ((std::vector<unsigned>{major, minor, revision}), (std::vector<unsigned>{2, 0, 103}));
    codec.getApiVersionInfo(major, minor);
    EXPECT_EQ((std::vector<unsigned>{major, minor}), (std::vector<unsigned>{6, 0}));
    EXPECT_EQ(sidApiVersion()->majorVersion(), 6u);
    // A file the codec does not take has no frame.
    EXPECT_EQ(openFrame(codec, write("i.sid", {'x'})).frame, nullptr);
}

TEST_F(SidCodec, FramesHaveTheLayoutOfTheirImage)
{
    // The bits and the used bits differ for colour alone: a pixel takes 32 bits, of which 24 carry
    // R, G and B, and the fourth byte is filler.
    const struct {
        std::uint16_t bands;
        bool sixteen;
        Ovin::DataModelAttributes::DataModelType model;
        Ovin::DataModelAttributes::BitsPerPixel bits;
        int used;
    } cases[] = {
        {1, false, Ovin::DataModelAttributes::kModelGray, Ovin::DataModelAttributes::kBits8, 8},
        {1, true, Ovin::DataModelAttributes::kModelData, Ovin::DataModelAttributes::kBits16, 16},
        {3, false, Ovin::DataModelAttributes::kModelRgb, Ovin::DataModelAttributes::kBits32, 24},
    };
    for (const auto& c : cases) {
        const std::string file =
            write("layout.sid", container({SidFiles::imagePackets(picture(c.bands, c.sixteen, 11, 6, 1))}));
        Opened o = openFrame(codec, file);
        ASSERT_NE(o.frame, nullptr);
        EXPECT_EQ(o.frame->dataModel(), c.model);
        EXPECT_EQ(o.frame->bitsPerPixel(), c.bits);
        EXPECT_EQ(o.frame->bitsUsedPerPixel(), c.used);
        int rows = 0, columns = 0;
        // Rows come first here, while picture takes the width first. The size of 11 x 6 is not
        // square, so an exchange of the two would show.
        o.frame->dimensions(rows, columns);
        EXPECT_EQ(rows, 6);
        EXPECT_EQ(columns, 11);
        EXPECT_TRUE(o.frame->isSupportedAccessMethod(Ovin::ReadImageFileFrameInterface::kAccessSubRegion));
        EXPECT_FALSE(o.frame->isSupportedAccessMethod(Ovin::ReadImageFileFrameInterface::kAccessDirectTiles));
        std::unique_ptr<Ovin::FormatCodecPropertyInterface> format(o.frame->getProperty(Ovin::kPropertySampleFormat));
        // The 16-bit frame alone has a sample format property; gray and colour frames return null
        // for it.
        EXPECT_EQ(format != nullptr, c.sixteen);
        // No georeference in the file and no side file: none at all.
        EXPECT_EQ(std::unique_ptr<Ovin::FormatCodecPropertyInterface>(o.frame->getProperty(Ovin::kPropertyCorrelation)),
                  nullptr);
    }
}

// Whole images through the descriptor, regions and reduced levels through the iterator, each equal to
// what the reader front decodes for the same scene.
TEST_F(SidCodec, RowsEqualTheDecodedScenes)
{
    // The fixed seed makes the same nine files and regions on every run. A new draw inserted
    // between the existing ones would change all the cases after it.
    std::mt19937 random(8);
    for (int trial = 0; trial < 9; ++trial) {
        // The remainder picks the layout: 0 is 8-bit gray, 1 is 16-bit gray and 2 is 8-bit colour,
        // so each gets three trials.
        const std::uint16_t bands = trial % 3 == 2 ? 3 : 1;
        const bool sixteen = trial % 3 == 1;
        const std::uint32_t width = 5 + random() % 40, height = 5 + random() % 40;
        const auto levels = static_cast<std::uint8_t>(1 + random() % Sid::Gen3ImageInfo::calcMaxNLev(width, height));
        const std::string file =
            write("rows.sid", container({SidFiles::imagePackets(picture(bands, sixteen, width, height, levels))}));
        const int w = int(width), h = int(height);
        {
            Ovin::FileReadDescriptor descriptor(path(file), &codec);
            Ovin::Size size;
            const Bytes rows = providerRows(descriptor.read(), bands == 3 ? 4 : sixteen ? 2 : 1, size);
            EXPECT_EQ(size.width, w);
            EXPECT_EQ(size.height, h);
            EXPECT_EQ(rows, expectedRows(file, 0, 0, w, h, 1.0)) << trial;
        }
        Opened o = openFrame(codec, file);
        ASSERT_NE(o.frame, nullptr);
        const int x0 = int(random() % width), y0 = int(random() % height);
        // The end is drawn from the start to the last column or row, both included. With width 30
        // and x0 = 10 the draw adds 0 to 19, so x1 is at most 29 and the region has at least one
        // pixel.
        const int x1 = x0 + int(random() % (width - x0)), y1 = y0 + int(random() % (height - y0));
        EXPECT_EQ(iteratorRows(*o.frame, y0, x0, y1, x1), expectedRows(file, x0, y0, x1 - x0 + 1, y1 - y0 + 1, 1.0))
            << trial;
        // A reduced level of the whole image, at the size the frame offers for it.
        const int level = 1 + int(random() % levels);
        // The reduced size rounds down but stays at least 1: 37 at level 2 gives 9, while 5 at
        // level 3 would give 0 and is raised to 1.
        const int lw = std::max(w >> level, 1), lh = std::max(h >> level, 1);
        if (lw < w && lh < h) {
            auto* subsampling = dynamic_cast<Ovin::SubSamplingInterface*>(o.frame.get());
            ASSERT_NE(subsampling, nullptr);
            Ovin::Size lower, higher;
            subsampling->getAvailableResolution({w, h}, {lw, lh}, lower, higher);
            EXPECT_EQ(lower.width, lw);
            EXPECT_EQ(lower.height, lh);
            // The region is given in full-size rows and columns and the scaled size apart from it,
            // whereas the scene's width and height are already counted in pixels of the reduced
            // level.
            EXPECT_EQ(iteratorRows(*o.frame, 0, 0, h - 1, w - 1, {lw, lh}),
                      expectedRows(file, 0, 0, lw, lh, Sid::LevelMath::levelToMag(level)))
                << trial << " level " << level;
        }
    }
}

TEST_F(SidCodec, OffersTheReductionsTheDecoderDelivers)
{
    // 1000 x 800 with three levels below full resolution.
    const std::string file = write("big.sid", container({SidFiles::imagePackets([] {
                                       SidFiles::Image image;
                                       image.width = 1000;
                                       image.height = 800;
                                       image.levels = 3;
                                       image.block = 64;
                                       return image;
                                   }())}));
    Opened o = openFrame(codec, file);
    ASSERT_NE(o.frame, nullptr);
    auto* frame = dynamic_cast<Ovin::SubSamplingInterface*>(o.frame.get());
    ASSERT_NE(frame, nullptr);
    // The sizes on offer are 1000 x 800, 500 x 400, 250 x 200 and 125 x 100. A wish for 300 x 300
    // falls between two of them and gets both; 50 x 40 lies below the smallest and gets that one
    // twice; 1000 x 100 needs the full width, so both answers are the full size.
    const struct {
        Ovin::Size wanted, lower, higher;
    } cases[] = {
        {{250, 200}, {250, 200}, {250, 200}}, {{300, 300}, {250, 200}, {500, 400}},
        {{50, 40}, {125, 100}, {125, 100}},   {{1000, 100}, {1000, 800}, {1000, 800}},
        {{300, 200}, {125, 100}, {250, 200}}, // the height's ratio, but not the width's
        {{125, 100}, {125, 100}, {125, 100}},
    };
    for (const auto& c : cases) {
        Ovin::Size lower, higher;
        EXPECT_TRUE(frame->getAvailableResolution({1000, 800}, c.wanted, lower, higher));
        EXPECT_EQ((std::vector<int>{lower.width, lower.height, higher.width, higher.height}),
                  (std::vector<int>{c.lower.width, c.lower.height, c.higher.width, c.higher.height}))
            << c.wanted.width << "x" << c.wanted.height;
    }
}

TEST(SidRowIterator, ChoosesTheLevelOfTheScaledHeight)
{
    // The ratio of rows to scaled rows selects the level: 800 to 400 is 2 and gives level 1, while
    // 600 to 200 is 3 and already goes to level 2. 1000 to 125 is 8, which is level 3, but the
    // deepest level of 2 caps it. A deepest level of -1 still gives 0, not a negative level.
    const struct {
        int rows, scaled, deepest, level;
    } cases[] = {
        {800, 400, 3, 1},  {800, 266, 3, 2},  {600, 200, 3, 2},
        {1000, 100, 3, 3}, {1000, 125, 2, 2}, {801, 400, 3, 1}, // 801 / 2 rounds down to 400
        {7, 7, 3, 0},                                           // a region read at its own size
        {5, 1, -1, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SidRowIteratorUC::levelFor(c.rows, c.scaled, c.deepest), c.level) << c.rows << " " << c.scaled;
    // 10 lies between 8 and 16, so the two functions part; a number that is already a power of
    // two, such as 8, is its own ceiling.
    EXPECT_EQ(SidRowIteratorUC::floorPowerOf2(10), 8u);
    EXPECT_EQ(SidRowIteratorUC::ceilingPowerOf2(10), 16u);
    EXPECT_EQ(SidRowIteratorUC::ceilingPowerOf2(8), 8u);
}

TEST_F(SidCodec, ReportsTheFilesGeoreference)
{
    SidFiles::Image image = picture(1, false, 10, 6, 1);
    const std::string file = write(
        "geo.sid", container({SidFiles::imagePackets(image), SidFiles::georefPacket(0, 1000.0, 2000.0, 2.0, 4.0)}));
    Opened o = openFrame(codec, file);
    ASSERT_NE(o.frame, nullptr);
    std::unique_ptr<Ovin::FormatCodecPropertyInterface> p(o.frame->getProperty(Ovin::kPropertyCorrelation));
    auto* georef = dynamic_cast<Ovin::FormatCodecCorrelation*>(p.get());
    ASSERT_NE(georef, nullptr);
    EXPECT_TRUE(georef->isValid());
    Ovin::Point3d corner;
    // The packet places the centre of the upper left pixel, while the insertion point is the lower
    // left corner of the picture: 1000 - 2 / 2 = 999 across and 2000 - 5.5 * 4 = 1978 down. These
    // values are exact in binary, so plain equality is enough.
    georef->getInsertionPoint(corner);
    EXPECT_EQ(corner.x, 999.0);         // half a pixel left of the first centre
    EXPECT_EQ(corner.y, 2000.0 - 22.0); // (height - 0.5) pixels below it
    Ovin::Vector2d resolution;
    georef->getResolution(resolution);
    // The two resolutions differ, so an exchange of the axes would be noticed.
    EXPECT_EQ(resolution.x, 2.0);
    EXPECT_EQ(resolution.y, 4.0);
    std::unique_ptr<Ovin::FormatCodecPropertySetIterator> set(o.frame->newPropertySetIterator());
    ASSERT_NE(set, nullptr);
    // An 8-bit gray frame has no sample format property, which leaves the georeference as the one
    // property to list.
    EXPECT_EQ(set->numProperties(), 1);
}

TEST_F(SidCodec, DamagedFilesThrowCorruptImageFile)
{
    const auto bytes = container({SidFiles::imagePackets(picture(1, false, 30, 20, 2))});
    std::mt19937 random(4);
    int thrown = 0;
    for (int trial = 0; trial < 120; ++trial) {
        SidFiles::Bytes damaged = bytes;
        // Odd trials cut the file short and even ones overwrite up to three bytes, as the drawn
        // positions may coincide. Both leave the first 40 bytes alone, so the damage falls behind
        // the start of the file.
        if (trial % 2)
            damaged.resize(40 + random() % (bytes.size() - 40));
        else
            for (int n = 0; n < 3; ++n)
                damaged[40 + random() % (damaged.size() - 40)] = static_cast<std::uint8_t>(random());
        const std::string file = write("damaged.sid", damaged);
        Opened o = openFrame(codec, file);
        // A file refused at its opening is an accepted outcome and is not counted. Nor does a read
        // have to fail, as damage may change pixels without being noticed; but if it throws, the
        // type must be the one for a corrupt file.
        if (!o.frame)
            continue;
        auto e = thrownBy<Ovin::FormatCodecException>([&] { iteratorRows(*o.frame, 0, 0, 19, 29); });
        if (e) {
            ++thrown;
            EXPECT_EQ(e->getExceptionType(), Ovin::FormatCodecException::kCorruptImageFile);
        }
    }
    // Without this the test could pass with no exception ever having been examined.
    EXPECT_GT(thrown, 0);
}

namespace {

// A raster of the encoders as the frame delivers it: gray bytes, 16-bit samples in memory order, or R, G, B
// and 255.
Bytes deliveredBytes(const SidEncoding::Raster& raster)
{
    Bytes out;
    for (int y = 0; y < raster.height; ++y)
        for (int x = 0; x < raster.width; ++x) {
            // The raster is addressed by band, column and row, and the bands are the innermost
            // loop here, so the samples of a pixel end up side by side.
            for (int b = 0; b < raster.bands; ++b) {
                if (raster.bits == 16) {
                    const auto sample = static_cast<std::uint16_t>(raster.at(b, x, y));
                    std::uint8_t bytes[2];
                    // Copying the memory keeps the machine's own byte order: a sample of 0x0102
                    // becomes 02 01 on a little-endian machine, just as the frame delivers it.
                    std::memcpy(bytes, &sample, 2);
                    out.insert(out.end(), bytes, bytes + 2);
                } else {
                    out.push_back(static_cast<std::uint8_t>(raster.at(b, x, y)));
                }
            }
            if (raster.bands == 3)
                out.push_back(255);
        }
    return out;
}

// The largest difference between two byte strings of one length, or 256 when their lengths differ.
int largestDifference(const Bytes& a, const Bytes& b)
{
    // Two bytes differ by at most 255, so 256 fails whatever tolerance the caller allows, and the
    // loop below can index both strings by one length.
    if (a.size() != b.size())
        return 256;
    int worst = 0;
    // The difference is taken byte by byte, so a tolerance makes sense for 8-bit samples only: the
    // 16-bit values 0x00FF and 0x0100 are neighbours, yet their bytes differ by 255.
    for (std::size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}

} // namespace

// Files of the whole-image encoder read back through the descriptor, the iterator at a reduced level, and the
// host's image pool: 8-bit gray exactly, colour within one step.
TEST_F(SidCodec, EncodedFilesReadBackThroughTheDescriptorAndThePool)
{
    for (const int bands : {1, 3}) {
        // Both sides are odd, so the reduced level has to round: 37 x 29 is read as 18 x 14 at
        // half size.
        const SidEncoding::Raster source = SidEncoding::testPicture(37, 29, bands);
        const SidEncoding::Gen2Options options;
        const std::string file = write("encoded.sid", SidEncoding::encodeGen2(source, options));
        const int tolerance = bands == 1 ? 0 : 1;
        {
            Ovin::FileReadDescriptor descriptor(path(file), &codec);
            Ovin::Size size;
            EXPECT_LE(
                largestDifference(providerRows(descriptor.read(), bands == 3 ? 4 : 1, size), deliveredBytes(source)),
                tolerance);
        }
        {
            Opened o = openFrame(codec, file);
            ASSERT_NE(o.frame, nullptr);
            // The expected half-size picture comes from the encoder's own model of level 1, not
            // from the reader. It is cropped to 18 x 14 because the frame rounds its reduced size
            // down.
            const SidEncoding::Raster half = SidEncoding::gen2Model(source, options, 1).crop(0, 0, 18, 14);
            EXPECT_LE(largestDifference(iteratorRows(*o.frame, 0, 0, 28, 36, {18, 14}), deliveredBytes(half)),
                      tolerance);
            // A region at full size.
            EXPECT_LE(
                largestDifference(iteratorRows(*o.frame, 3, 5, 20, 30), deliveredBytes(source.crop(5, 3, 26, 18))),
                tolerance);
        }
        {
            MurOvinImagePool pool;
            // This descriptor is not handed the codec, unlike the one above; it is left to find
            // the codec that the fixture registered with the session.
            Ovin::FileReadDescriptor descriptor(path(file));
            Ovin::Image* image = nullptr;
            pool.GetImage(&descriptor, image);
            ASSERT_NE(image, nullptr);
            EXPECT_EQ(image->size().width, 37);
            EXPECT_EQ(image->size().height, 29);
            Ovin::Size size;
            EXPECT_LE(largestDifference(
                          providerRows(image->read(image->size(), Ovin::Offset(0, 0)), bands == 3 ? 4 : 1, size),
                          deliveredBytes(source)),
                      tolerance);
            // The image goes back to the pool after providerRows has deleted the provider that was
            // reading from it.
            pool.ReleaseImage(image, true);
        }
    }
}

// A mosaic of two coded tiles and an encoded generation-2 tile below them opens as one image with the
// mosaic's georeference; a file without one takes its world file's.
TEST_F(SidCodec, ReadsMosaicsAndWorldFiles)
{
    SidFiles::Image a = picture(1, false, 10, 8, 1), b = picture(1, false, 9, 8, 2);
    // The numbers run against the order of the tiles, so a packet's georeference must be matched
    // by number and not by position in the file.
    a.number = 2;
    b.number = 1;
    const SidEncoding::Raster below = SidEncoding::testPicture(19, 6, 1);
    // The tiles join without a gap: the first covers 10 columns from 100, the second 9 columns
    // from 110, and the third lies 8 rows down, at 500 - 8 = 492, and is 19 wide. Together they
    // make 19 x (8 + 6) = 19 x 14.
    const std::string file =
        write("mosaic.sid",
              container({SidFiles::imagePackets(a), SidFiles::georefPacket(2, 100, 500, 1, 1),
                         SidFiles::imagePackets(b), SidFiles::georefPacket(1, 110, 500, 1, 1),
                         Gen3Bytes::packet(7, 3, 0, 0, SidEncoding::encodeGen2(below, SidEncoding::Gen2Options())),
                         SidFiles::georefPacket(3, 100, 492, 1, 1)}));
    EXPECT_EQ(codec.isDecodableFile(path(file), nullptr), Ovin::ImageFormatCodec::kDecodable);
    Ovin::FileReadDescriptor descriptor(path(file), &codec);
    Ovin::Size size;
    const Bytes rows = providerRows(descriptor.read(), 1, size);
    EXPECT_EQ(size.width, 19);
    EXPECT_EQ(size.height, 14);
    EXPECT_EQ(rows, expectedRows(file, 0, 0, 19, 14, 1.0));
    // The bottom rows are the generation-2 tile's, exactly.
    EXPECT_EQ(Bytes(rows.end() - 19 * 6, rows.end()), deliveredBytes(below));
    std::unique_ptr<Ovin::FormatCodecPropertyInterface> p(descriptor.getProperty(Ovin::kPropertyCorrelation));
    auto* georef = dynamic_cast<Ovin::FormatCodecCorrelation*>(p.get());
    ASSERT_NE(georef, nullptr);
    Ovin::Point3d corner;
    // The corner is that of the whole mosaic, half a pixel left of 100 and 13.5 pixels below 500,
    // and not that of one of its tiles.
    georef->getInsertionPoint(corner);
    EXPECT_EQ(corner.x, 99.5);
    EXPECT_EQ(corner.y, 500.0 - 13.5);

    const std::string plain = write("plain.sid", container({SidFiles::imagePackets(picture(1, false, 6, 4, 1))}));
    // The side file shares the image's name, with its own suffix, and is written before the image
    // is opened. Its lines are the pixel width, two rotation terms, the negative pixel height, and
    // the centre of the upper left pixel.
    writeText(dir.file("plain.sdw"), "2\n0\n0\n-2\n51\n79\n");
    Opened o = openFrame(codec, plain);
    ASSERT_NE(o.frame, nullptr);
    std::unique_ptr<Ovin::FormatCodecPropertyInterface> side(o.frame->getProperty(Ovin::kPropertyCorrelation));
    auto* world = dynamic_cast<Ovin::FormatCodecCorrelation*>(side.get());
    ASSERT_NE(world, nullptr);
    EXPECT_TRUE(world->isValid());
    Ovin::Vector2d resolution;
    world->getResolution(resolution);
    EXPECT_EQ(resolution.x, 2.0);
    std::unique_ptr<Ovin::FormatCodecPropertySetIterator> set(o.frame->newPropertySetIterator());
    EXPECT_EQ(set->numProperties(), 1);
}

// A scaled read through the descriptor at a power of two takes the decoder's own level, as it is.
TEST_F(SidCodec, ScaledReadsTakeTheDecodersLevel)
{
    for (const std::uint16_t bands : {1, 3}) {
        // Both 36 and 28 divide by 4, so levels 1 and 2 give 18 x 14 and 9 x 7 without rounding,
        // and the scaled size corresponds exactly to a level.
        const std::string file =
            write("scaled.sid", container({SidFiles::imagePackets(picture(bands, false, 36, 28, 2)),
                                           SidFiles::georefPacket(0, 10, 20, 1, 1)}));
        for (const int level : {1, 2}) {
            Ovin::FileReadDescriptor descriptor(path(file), &codec);
            Ovin::Size size;
            // The scale is 0.5 or 0.25, both exact in binary, and the same value serves as the
            // magnification of the expected scene.
            const Bytes rows = providerRows(descriptor.scaledRead(1.0 / (1 << level), Ovin::Resample::kNearest),
                                            bands == 3 ? 4 : 1, size);
            EXPECT_EQ(size.width, 36 >> level);
            EXPECT_EQ(size.height, 28 >> level);
            EXPECT_EQ(rows, expectedRows(file, 0, 0, 36 >> level, 28 >> level, 1.0 / (1 << level)))
                << bands << " " << level;
        }
    }
}

// Threads reading their own read files of one image at once get the same rows; the decodes take turns
// under the internal formats' lock.
TEST_F(SidCodec, ThreadsReadTheirOwnFramesAtOnce)
{
    const std::string file = write("shared.sid", container({SidFiles::imagePackets(picture(3, false, 40, 30, 2))}));
    const Bytes expected = expectedRows(file, 0, 0, 40, 30, 1.0);
    // The vector has its full size before the threads start and does not grow, and each thread
    // writes its own element, so the results need no lock.
    std::vector<Bytes> got(4);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < got.size(); ++t)
        threads.emplace_back([&, t] {
            Opened o = openFrame(codec, file);
            // A thread that gets no frame leaves its element empty, and the comparison after the
            // join reports that on the main thread.
            if (o.frame)
                got[t] = iteratorRows(*o.frame, 0, 0, 29, 39);
        });
    for (std::thread& thread : threads)
        thread.join();
    for (const Bytes& rows : got)
        EXPECT_EQ(rows, expected);
}

// Lossless generation-3 files of the whole-image encoder, in each layout, read back exactly through the
// descriptor, a region and a reduced level of the iterator, and the host's image pool, with their georeference.
TEST_F(SidCodec, EncodedGeneration3FilesReadBackExactly)
{
    using SidEncoding::Gen3Layout;
    // The cases cover the three layouts, with gray, 16-bit gray and colour among them. The raster
    // block layout appears twice, once with 16-bit gray and once with colour.
    const struct {
        int bands, bits;
        Gen3Layout layout;
        int order;
    } cases[] = {
        {1, 8, Gen3Layout::kInterleaved, 5},
        {3, 8, Gen3Layout::kDataFirst, 1},
        {1, 16, Gen3Layout::kRasterBlock, 5},
        {3, 8, Gen3Layout::kRasterBlock, 1},
    };
    for (const auto& c : cases) {
        const SidEncoding::Raster source = SidEncoding::testPicture(37, 29, c.bands, c.bits);
        SidEncoding::Gen3Options options;
        options.levels = 2;
        options.layout = c.layout;
        options.order = c.order;
        std::vector<SidEncoding::Gen3Packet> packets = SidEncoding::gen3ImagePackets(source, options);
        // The first pair is the centre of the upper left pixel. The second lies a full picture
        // away at 2 units a pixel: 1000 + 37 * 2 = 1074 and 2000 - 29 * 2 = 1942.
        const double corner[6] = {1000.0, 2000.0, 1074.0, 1942.0, 2.0, 2.0};
        packets.push_back(SidEncoding::gen3MetadataPacket(3, 0, SidEncoding::gen3GeorefRecord(corner)));
        const std::string file = write("lossless.sid", SidEncoding::gen3Container(packets));
        // Colour takes 4 bytes for its 3 samples because of the added 255; a single band takes 1
        // byte at 8 bits and 2 at 16.
        const int pixelBytes = c.bands == 3 ? 4 : c.bits / 8;
        const std::string label = std::to_string(c.bands) + " " + std::to_string(int(c.layout));
        {
            Ovin::FileReadDescriptor descriptor(path(file), &codec);
            Ovin::Size size;
            EXPECT_EQ(providerRows(descriptor.read(), pixelBytes, size), deliveredBytes(source)) << label;
            std::unique_ptr<Ovin::FormatCodecPropertyInterface> p(descriptor.getProperty(Ovin::kPropertyCorrelation));
            auto* georef = dynamic_cast<Ovin::FormatCodecCorrelation*>(p.get());
            ASSERT_NE(georef, nullptr);
            Ovin::Point3d point;
            georef->getInsertionPoint(point);
            // Half a pixel of 2 units left of 1000 gives 999, and 28.5 pixels below 2000 give
            // 1943.
            EXPECT_EQ(point.x, 999.0);
            EXPECT_EQ(point.y, 2000.0 - 2.0 * 28.5);
        }
        {
            Opened o = openFrame(codec, file);
            ASSERT_NE(o.frame, nullptr);
            EXPECT_EQ(iteratorRows(*o.frame, 4, 3, 27, 30), deliveredBytes(source.crop(3, 4, 28, 24))) << label;
            // The reduced levels are checked against the encoder's own low bands, cropped because
            // the frame rounds down: 37 x 29 gives 18 x 14 at level 1 and 9 x 7 at level 2.
            const SidEncoding::Raster low = SidEncoding::gen3LowBand(source, options, 1);
            EXPECT_EQ(iteratorRows(*o.frame, 0, 0, 28, 36, {18, 14}), deliveredBytes(low.crop(0, 0, 18, 14))) << label;
            const SidEncoding::Raster lower = SidEncoding::gen3LowBand(source, options, 2);
            EXPECT_EQ(iteratorRows(*o.frame, 0, 0, 28, 36, {9, 7}), deliveredBytes(lower.crop(0, 0, 9, 7))) << label;
        }
        {
            MurOvinImagePool pool;
            Ovin::FileReadDescriptor descriptor(path(file));
            Ovin::Image* image = nullptr;
            pool.GetImage(&descriptor, image);
            ASSERT_NE(image, nullptr);
            Ovin::Size size;
            // The window starts at column 11 and row 13 and ends at column 30 and row 21, so it
            // touches no edge of the 37 x 29 picture and a wrong offset would show.
            EXPECT_EQ(providerRows(image->read(Ovin::Size(20, 9), Ovin::Offset(11, 13)), pixelBytes, size),
                      deliveredBytes(source.crop(11, 13, 20, 9)))
                << label;
            pool.ReleaseImage(image, true);
        }
    }
}

// The checked-in examples open through the descriptor by their paths and give the pixels of the PNGs beside
// them: the lossless generation 3 exactly, generation 2 within a step for colour.
TEST_F(SidCodec, ExamplesGiveThePixelsOfTheirPngs)
{
    for (const std::string name : {"generation2", "generation3"}) {
        const std::string file = sourcePath("examples/data/" + name + ".sid");
        const SidEncoding::Raster pixels =
            SidEncoding::rasterOfPng(readBytes(sourcePath("examples/data/" + name + ".png")));
        // Stops here if the PNG gave no picture, since the comparisons below would then say
        // nothing about the codec.
        ASSERT_GT(pixels.width, 0) << name;
        EXPECT_EQ(codec.isDecodableFile(path(file), nullptr), Ovin::ImageFormatCodec::kDecodable) << name;
        Ovin::FileReadDescriptor descriptor(path(file), &codec);
        Ovin::Size size;
        const Bytes rows = providerRows(descriptor.read(), pixels.bands == 3 ? 4 : 1, size);
        EXPECT_EQ(size.width, pixels.width);
        EXPECT_EQ(size.height, pixels.height);
        // The tolerance of one step needs both conditions, generation 2 and colour; a gray picture
        // or a generation 3 file must match exactly.
        const int tolerance = name == "generation2" && pixels.bands == 3 ? 1 : 0;
        EXPECT_LE(largestDifference(rows, deliveredBytes(pixels)), tolerance) << name;
    }
}

// A generation-2 file whose blocks do not cover the sub-bands that its header declares is refused at its opening,
// with its cause: a picture declared larger than its data, taller, far larger, or with a block of its finest
// sub-band gone. The file as it is opens.
TEST_F(SidCodec, Generation2DataShortOfItsHeaderIsRefusedAtOpening)
{
    const Bytes original = readBytes(sourcePath("examples/data/generation2.sid"));
    // Writes the most significant byte first, so 45 becomes 0, 0, 0, 45. get32 below reads the
    // same order back.
    const auto put32 = [](Bytes& bytes, std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes[at + std::size_t(i)] = std::uint8_t(value >> (24 - 8 * i));
    };
    const auto get32 = [](const Bytes& bytes, std::size_t at) {
        return std::uint32_t(bytes[at]) << 24 | std::uint32_t(bytes[at + 1]) << 16 | std::uint32_t(bytes[at + 2]) << 8 |
               bytes[at + 3];
    };
    // Confirms that the two offsets really hold the width and height of the example before the
    // cases overwrite them. Another example file would stop here instead of being damaged in the
    // wrong place.
    ASSERT_EQ(get32(original, 15), 45u); // width, then height
    ASSERT_EQ(get32(original, 19), 34u);
    struct Case {
        const char* name;
        std::uint32_t width, height;
        bool dropBlock;
    };
    // The last case keeps the true size, so the missing block is its only damage. The vast one
    // declares 2^20 x 2^20 = 2^40 pixels, a count that does not fit in 32 bits.
    const Case cases[] = {{"larger", 4500, 3400, false},
                          {"taller", 45, 33554466, false},
                          {"vast", 1u << 20, 1u << 20, false},
                          {"one block fewer", 45, 34, true}};
    for (const Case& c : cases) {
        // Starts from a fresh copy, so the damage of one case does not carry over into the next
        // and the original is still whole for the final check.
        Bytes damaged = original;
        put32(damaged, 15, c.width);
        put32(damaged, 19, c.height);
        if (c.dropBlock) {
            // The last sub-band of three levels' table, whose blocks are four.
            const std::uint32_t subband = get32(damaged, 23 + 4 * 9);
            ASSERT_EQ(get32(damaged, subband + 4), 4u);
            put32(damaged, subband + 4, 3);
        }
        const std::string file = write("short.sid", damaged);
        // The decodability answer does not depend on the blocks covering the picture, so the
        // damaged file still counts as decodable; the refusal comes with the descriptor.
        EXPECT_EQ(codec.isDecodableFile(path(file), nullptr), Ovin::ImageFormatCodec::kDecodable) << c.name;
        // The lambda does nothing but construct the descriptor, which shows that the exception
        // comes from the opening and not from a later read of rows.
        auto e = thrownBy<Ovin::FormatCodecException>([&] { Ovin::FileReadDescriptor descriptor(path(file), &codec); });
        ASSERT_TRUE(e) << c.name;
        EXPECT_EQ(e->getExceptionType(), Ovin::FormatCodecException::kCorruptImageFile) << c.name;
    }
    const std::string file = write("whole.sid", original);
    Ovin::FileReadDescriptor descriptor(path(file), &codec);
    EXPECT_EQ(descriptor.numFrames(), 1);
}
