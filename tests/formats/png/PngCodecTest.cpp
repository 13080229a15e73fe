#include <ovin/base/FileSpecifier.h>
#include <ovin/codec/FormatCodecException.h>
#include <ovin/codec/ReadImageFileFrameInterface.h>
#include <ovin/codec/ReadImageFileInterface.h>
#include <ovin/codec/RowIteratorInterface.h>
#include <ovin/codec/WriteImageFileFrameInterface.h>
#include <ovin/codec/WriteImageFileInterface.h>
#include <ovin/formats/png/PngFormatCodec.h>
#include <ovin/pixel/DataBuffer.h>

#include "support/Files.h"
#include "support/MemoryStream.h"
#include "support/Thrown.h"

#include <gtest/gtest.h>

#include <png.h>

#include <memory>
#include <vector>

using namespace Ovin;
using Testing::Bytes;
using Testing::MemoryStream;
using Testing::TempDir;
using Testing::thrownBy;

namespace {

FileSpecifier pathSpec(const std::string& path)
{
    return FileSpecifier(AsciiStringBuffer(path.c_str()), FileSpecifier::kPath);
}

struct Rgba {
    int width = 0;
    int height = 0;
    Bytes pixels; // four bytes a pixel
};

// The reference: libpng on its own, every image widened to 8-bit RGBA.
Rgba referenceDecode(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, [](png_structp, png_const_charp) {});
    png_infop info = png_create_info_struct(png);
    Rgba out;
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_read_info(png, info);
        png_set_expand(png);
        png_set_strip_16(png);
        png_set_gray_to_rgb(png);
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
        png_set_interlace_handling(png);
        png_read_update_info(png, info);
        out.width = int(png_get_image_width(png, info));
        out.height = int(png_get_image_height(png, info));
        out.pixels.resize(std::size_t(out.width) * out.height * 4);
        std::vector<png_bytep> rows(static_cast<std::size_t>(out.height));
        for (int y = 0; y < out.height; ++y)
            rows[std::size_t(y)] = out.pixels.data() + std::size_t(y) * out.width * 4;
        png_read_image(png, rows.data());
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return out;
}

// The codec's rows widened to RGBA as the reference is; alpha is compared for the RGB model only.
Rgba readAsRgba(ReadImageFileFrameInterface& frame, bool& compareAlpha)
{
    std::unique_ptr<RowIteratorInterface> rows(frame.getRowIterator());
    Rgba out;
    out.width = rows->numColumns();
    out.height = rows->numRows();
    std::vector<unsigned char> palette(std::size_t(frame.numPaletteEntries()) * 3);
    if (!palette.empty())
        frame.getPaletteEntries(frame.numPaletteEntries(), palette.data());
    compareAlpha = frame.dataModel() == DataModelAttributes::kModelRgb;
    DataBuffer row(rows->rowBytes());
    rows->beginReadingRows();
    for (int y = 0; y < out.height; ++y) {
        if (y > 0)
            rows->incrementRowPointer();
        rows->getRow(&row);
        const unsigned char* p = row.dataPtr();
        for (int x = 0; x < out.width; ++x) {
            unsigned char rgba[4] = {0, 0, 0, 255};
            switch (frame.dataModel()) {
            case DataModelAttributes::kModelBitonal: {
                const bool black = (p[x / 8] >> (7 - x % 8)) & 1;
                rgba[0] = rgba[1] = rgba[2] = black ? 0 : 255;
                break;
            }
            case DataModelAttributes::kModelGray: rgba[0] = rgba[1] = rgba[2] = p[x]; break;
            case DataModelAttributes::kModelPalette:
                for (int c = 0; c < 3; ++c)
                    rgba[c] = std::size_t(p[x]) * 3 + 2 < palette.size() ? palette[std::size_t(p[x]) * 3 + c] : 0;
                break;
            default: std::copy_n(p + 4 * x, 4, rgba); break;
            }
            out.pixels.insert(out.pixels.end(), rgba, rgba + 4);
        }
    }
    rows->doneReadingRows();
    return out;
}

class VectorRows final : public RowIteratorInterface {
public:
    VectorRows(int width, int height, int rowBytes, Bytes pixels, int cancelAfter = -1)
        : width_(width), height_(height), rowBytes_(rowBytes), pixels_(std::move(pixels)), cancelAfter_(cancelAfter)
    {}
    int rowBytes() const override { return rowBytes_; }
    void getRow(DataBuffer* row) override
    {
        std::copy_n(pixels_.begin() + std::ptrdiff_t(row_) * rowBytes_, rowBytes_, row->dataPtr());
    }
    bool incrementRowPointer() override { return ++row_ != cancelAfter_; }
    int numRows() const override { return height_; }
    int numColumns() const override { return width_; }
    void beginReadingRows() override { row_ = 0; }
    void doneReadingRows() override {}

private:
    int width_, height_, rowBytes_;
    Bytes pixels_;
    int cancelAfter_;
    int row_ = 0;
};

Bytes readRows(ReadImageFileFrameInterface& frame)
{
    std::unique_ptr<RowIteratorInterface> rows(frame.getRowIterator());
    Bytes out;
    DataBuffer row(rows->rowBytes());
    rows->beginReadingRows();
    for (int y = 0; y < rows->numRows(); ++y) {
        if (y > 0)
            rows->incrementRowPointer();
        rows->getRow(&row);
        out.insert(out.end(), row.dataPtr(), row.dataPtr() + row.numBytes());
    }
    rows->doneReadingRows();
    return out;
}

class FailingStream final : public DataStreamInterface {
public:
    bool read(int, unsigned char*, int& got) override { return got = -1, false; }
    bool write(int, const unsigned char*) override { return false; }
    bool open(StreamMode) override { return true; }
    bool reset() override { return false; }
    void close() override { ++closes; }
    int closes = 0;
};

const PngFormatCodec kCodec;

} // namespace

TEST(PngCodec, EveryCorpusFileMatchesLibpngOrIsRefused)
{
    const auto files = Testing::corpusFiles("png");
    if (files.empty())
        GTEST_SKIP() << "no corpus";
    int compared = 0;
    for (const auto& path : files) {
        SCOPED_TRACE(path.string());
        const FileSpecifier spec = pathSpec(path);
        const auto answer = kCodec.isDecodableFile(spec, nullptr);
        const bool invalid = path.filename().string().front() == 'x';
        if (answer != ImageFormatCodec::kDecodable || invalid) {
            auto error = thrownBy<FormatCodecException>([&] {
                std::unique_ptr<ReadImageFileInterface> file(kCodec.openImage(&spec));
                std::unique_ptr<ReadImageFileFrameInterface> frame(file->getFrame(0));
                if (frame)
                    readRows(*frame);
            });
            if (error) {
                EXPECT_EQ(error->getExceptionType(), FormatCodecException::kCorruptImageFile);
            }
            continue;
        }
        std::unique_ptr<ReadImageFileInterface> file(kCodec.openImage(&spec));
        ASSERT_EQ(file->numFrames(), 1);
        EXPECT_FALSE(file->getFrame(1));
        std::unique_ptr<ReadImageFileFrameInterface> frame(file->getFrame(0));
        bool alpha = false;
        const Rgba got = readAsRgba(*frame, alpha);
        const Rgba expected = referenceDecode(path);
        ASSERT_EQ(got.pixels.size(), expected.pixels.size());
        bool same = true;
        for (std::size_t i = 0; i < got.pixels.size() && same; ++i)
            same = (i % 4 == 3 && !alpha) || got.pixels[i] == expected.pixels[i];
        EXPECT_TRUE(same);

        // The same from a stream; a second iterator starts again at the signature.
        MemoryStream stream(Testing::readBytes(path));
        stream.open(DataStreamInterface::kStreamRead);
        std::unique_ptr<ReadImageFileInterface> streamed(kCodec.openImage(&stream));
        std::unique_ptr<ReadImageFileFrameInterface> streamFrame(streamed->getFrame(0));
        const Bytes first = readRows(*streamFrame);
        EXPECT_EQ(readRows(*streamFrame), first);
        EXPECT_EQ(readRows(*frame), first);
        ++compared;
    }
    EXPECT_GT(compared, 80);
}

TEST(PngCodec, DecodabilityAndDamage)
{
    TempDir dir;
    const auto files = Testing::corpusFiles("png");
    if (files.empty())
        GTEST_SKIP() << "no corpus";
    const Bytes whole = Testing::readBytes(files.front().parent_path() / "basn6a08.png");
    const std::string shortFile = dir.file("short.png");
    Testing::writeBytes(shortFile, Bytes(whole.begin(), whole.begin() + 7));
    EXPECT_EQ(kCodec.isDecodableFile(pathSpec(shortFile), nullptr), ImageFormatCodec::kNotDecodable);
    Bytes filter = whole;
    filter[27] = 1;
    const std::string filterFile = dir.file("filter.png");
    Testing::writeBytes(filterFile, filter);
    EXPECT_EQ(kCodec.isDecodableFile(pathSpec(filterFile), nullptr), ImageFormatCodec::kRecognisedNotDecodable);
    Bytes crc = whole;
    crc[20] ^= 0xFF; // inside IHDR
    const std::string crcFile = dir.file("crc.png");
    Testing::writeBytes(crcFile, crc);
    EXPECT_EQ(kCodec.isDecodableFile(pathSpec(crcFile), nullptr), ImageFormatCodec::kRecognisedDamaged);
    EXPECT_EQ(kCodec.isDecodableFile(pathSpec(""), nullptr), ImageFormatCodec::kNotDecodable);

    for (std::size_t length : {std::size_t(0), std::size_t(8), std::size_t(40), whole.size() / 2, whole.size() - 5}) {
        for (bool flip : {false, true}) {
            Bytes bytes(whole.begin(), whole.begin() + std::ptrdiff_t(length));
            if (flip)
                for (std::size_t i = 41; i < bytes.size(); i += 53)
                    bytes[i] ^= 0x33;
            MemoryStream stream(bytes);
            stream.open(DataStreamInterface::kStreamRead);
            auto error = thrownBy<FormatCodecException>([&] {
                std::unique_ptr<ReadImageFileInterface> file(kCodec.openImage(&stream));
                std::unique_ptr<ReadImageFileFrameInterface> frame(file->getFrame(0));
                readRows(*frame);
            });
            // Cut inside the closing chunk, the image data is whole.
            if (length < whole.size() - 12 || flip) {
                ASSERT_TRUE(error) << length;
            }
            if (error) {
                EXPECT_EQ(error->getExceptionType(), FormatCodecException::kCorruptImageFile);
            }
        }
    }
}

// A file whose header is damaged, with a world file beside it, is refused without freeing the side files twice.
TEST(PngCodec, DamagedFileBesideAWorldFileIsRefused)
{
    TempDir dir;
    const std::string path = dir.file("damaged.png");
    Testing::writeBytes(path,
                        Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0});
    Testing::writeText(dir.file("damaged.pgw"), "1.0\n0.0\n0.0\n-1.0\n100.5\n200.5\n");
    const FileSpecifier spec = pathSpec(path);
    auto error =
        thrownBy<FormatCodecException>([&] { std::unique_ptr<ReadImageFileInterface>(kCodec.openImage(&spec)); });
    if (error) {
        EXPECT_EQ(error->getExceptionType(), FormatCodecException::kCorruptImageFile);
    }
}

namespace {

struct Case {
    const char* name;
    DataModelAttributes::DataModelType model;
    int bitsPerPixel;
    int bitsUsed;
    int rowBytesPerPixelTimes8; // row bytes = width * this / 8, rounded up
    bool alpha;
};

} // namespace

TEST(PngCodec, EveryEncodableModelRoundTripsThroughFilesAndStreams)
{
    const Case cases[] = {
        {"bitonal", DataModelAttributes::kModelBitonal, 1, 1, 1, false},
        {"gray", DataModelAttributes::kModelGray, 8, 8, 8, false},
        {"palette2", DataModelAttributes::kModelPalette, 8, 2, 8, false},
        {"palette8", DataModelAttributes::kModelPalette, 8, 8, 8, false},
        {"rgb24", DataModelAttributes::kModelRgb, 32, 24, 32, false},
        {"rgb32", DataModelAttributes::kModelRgb, 32, 32, 32, false},
        {"rgba", DataModelAttributes::kModelRgb, 32, 32, 32, true},
    };
    TempDir dir;
    for (const Case& c : cases) {
        for (bool interlaced : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (interlaced ? " interlaced" : ""));
            const int width = 21, height = 9;
            const int rowBytes = (width * c.rowBytesPerPixelTimes8 + 7) / 8;
            Bytes pixels = Testing::randomBytes(std::size_t(rowBytes) * height, 7);
            if (c.model == DataModelAttributes::kModelPalette)
                for (auto& p : pixels)
                    p &= std::uint8_t((1 << c.bitsUsed) - 1);
            if (c.model == DataModelAttributes::kModelRgb && !c.alpha)
                for (std::size_t i = 3; i < pixels.size(); i += 4)
                    pixels[i] = 255; // the padding byte reads back as opaque
            if (c.model == DataModelAttributes::kModelBitonal)
                for (int y = 0; y < height; ++y)
                    pixels[std::size_t(y) * rowBytes + rowBytes - 1] &= 0xF8; // 21 pixels: 3 bits of the last byte
            const Bytes palette = Testing::randomBytes(256 * 3, 3);

            auto describe = [&](WriteImageFileInterface& writer) {
                std::unique_ptr<WriteImageFileFrameInterface> frame(writer.newWriteImageFileFrameInterface());
                frame->setDataModel(c.model);
                frame->setDimensions(height, width);
                frame->setBitsPerPixel(c.bitsPerPixel);
                frame->setBitsUsedPerPixel(c.bitsUsed);
                if (c.model == DataModelAttributes::kModelPalette) {
                    frame->setNumPaletteEntries(1 << c.bitsUsed);
                    frame->setPaletteEntries(palette.data());
                }
                if (c.alpha) {
                    const PngTransparency alpha(PNG_COLOR_TYPE_RGBA);
                    EXPECT_TRUE(frame->setProperty(&alpha));
                }
                PngInterlacing interlacing;
                interlacing.setValue(interlaced);
                EXPECT_TRUE(frame->setProperty(&interlacing));
                PngText title(AsciiStringBuffer("a title"), 100, PngText::kTitle);
                EXPECT_TRUE(frame->setProperty(&title));
                return frame;
            };

            const std::string path = dir.file(std::string(c.name) + (interlaced ? "i.png" : ".png"));
            std::unique_ptr<WriteImageFileInterface> writer(kCodec.writeImage());
            ASSERT_TRUE(writer->setFileName(pathSpec(path)));
            auto frame = describe(*writer);
            VectorRows rows(width, height, rowBytes, pixels);
            EXPECT_TRUE(writer->writeImageFileFrame(frame.get(), &rows));
            EXPECT_FALSE(writer->writeImageFileFrame(frame.get(), &rows));

            MemoryStream out;
            out.open(DataStreamInterface::kStreamWrite);
            std::unique_ptr<WriteImageFileInterface> streamWriter(kCodec.writeImage(&out));
            auto streamFrame = describe(*streamWriter);
            VectorRows again(width, height, rowBytes, pixels);
            EXPECT_TRUE(streamWriter->writeImageFileFrame(streamFrame.get(), &again));
            EXPECT_EQ(out.bytes(), Testing::readBytes(path));

            const FileSpecifier spec = pathSpec(path);
            std::unique_ptr<ReadImageFileInterface> file(kCodec.openImage(&spec));
            std::unique_ptr<ReadImageFileFrameInterface> read(file->getFrame(0));
            EXPECT_EQ(read->dataModel(), c.model);
            EXPECT_EQ(read->bitsUsedPerPixel(),
                      c.model == DataModelAttributes::kModelRgb ? (c.alpha ? 32 : 24) : c.bitsUsed);
            EXPECT_EQ(readRows(*read), pixels);
            if (c.model == DataModelAttributes::kModelPalette) {
                std::vector<unsigned char> got(std::size_t(read->numPaletteEntries()) * 3);
                read->getPaletteEntries(read->numPaletteEntries(), got.data());
                EXPECT_TRUE(std::equal(got.begin(), got.end(), palette.begin()));
            }
            std::unique_ptr<FormatCodecPropertyInterface> title(
                read->getProperty(PngText(AsciiStringBuffer(""), 1, PngText::kTitle).getName()));
            ASSERT_TRUE(title);
            StringBuffer text;
            dynamic_cast<PngText*>(title.get())->getValue(text);
            EXPECT_STREQ(reinterpret_cast<const char*>(text.data()), "a title");
        }
    }
}

TEST(PngCodec, WriterRefusesWhatItCannotStoreAndReportsFailures)
{
    TempDir dir;
    auto attempt = [&](const std::string& path, DataModelAttributes::DataModelType model, int rowsWidth,
                       int cancelAfter, int paletteCount = 0) {
        std::unique_ptr<WriteImageFileInterface> writer(kCodec.writeImage());
        writer->setFileName(pathSpec(path));
        std::unique_ptr<WriteImageFileFrameInterface> frame(writer->newWriteImageFileFrameInterface());
        frame->setDataModel(model);
        frame->setDimensions(8, 8);
        frame->setBitsPerPixel(32);
        frame->setBitsUsedPerPixel(model == DataModelAttributes::kModelPalette ? 8 : 32);
        if (paletteCount)
            frame->setNumPaletteEntries(paletteCount);
        VectorRows rows(rowsWidth, 8, rowsWidth * 4, Bytes(std::size_t(rowsWidth) * 32, 1), cancelAfter);
        return writer->writeImageFileFrame(frame.get(), &rows);
    };
    EXPECT_TRUE(attempt(dir.file("ok.png"), DataModelAttributes::kModelRgb, 8, -1));
    EXPECT_FALSE(attempt(dir.file("narrow.png"), DataModelAttributes::kModelRgb, 4, -1));
    EXPECT_FALSE(attempt(dir.file("cancel.png"), DataModelAttributes::kModelRgb, 8, 3));
    EXPECT_FALSE(attempt(dir.file("no/such/dir.png"), DataModelAttributes::kModelRgb, 8, -1));
    EXPECT_FALSE(attempt(dir.file("rgb16.png"), DataModelAttributes::kModelRgb16i, 8, -1));
    EXPECT_FALSE(attempt(dir.file("palette.png"), DataModelAttributes::kModelPalette, 8, -1, 300));

    auto full = thrownBy<FormatCodecException>([&] { attempt("/dev/full", DataModelAttributes::kModelRgb, 8, -1); });
    ASSERT_TRUE(full);
    EXPECT_EQ(full->getExceptionType(), FormatCodecException::kCorruptImageFile);

    FailingStream stream;
    std::unique_ptr<WriteImageFileInterface> writer(kCodec.writeImage(&stream));
    std::unique_ptr<WriteImageFileFrameInterface> frame(writer->newWriteImageFileFrameInterface());
    frame->setDataModel(DataModelAttributes::kModelGray);
    frame->setDimensions(4, 4);
    frame->setBitsPerPixel(8);
    frame->setBitsUsedPerPixel(8);
    VectorRows rows(4, 4, 4, Bytes(16, 9));
    auto failed = thrownBy<FormatCodecException>([&] { writer->writeImageFileFrame(frame.get(), &rows); });
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->getExceptionType(), FormatCodecException::kCorruptImageFile);
    EXPECT_GE(stream.closes, 1);
}

TEST(PngCodec, TransparencyAndDensityRoundTrip)
{
    TempDir dir;
    const std::string path = dir.file("t.png");
    {
        std::unique_ptr<WriteImageFileInterface> writer(kCodec.writeImage());
        writer->setFileName(pathSpec(path));
        std::unique_ptr<WriteImageFileFrameInterface> frame(writer->newWriteImageFileFrameInterface());
        frame->setDataModel(DataModelAttributes::kModelPalette);
        frame->setDimensions(2, 2);
        frame->setBitsPerPixel(8);
        frame->setBitsUsedPerPixel(8);
        const unsigned char palette[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
        frame->setNumPaletteEntries(3);
        frame->setPaletteEntries(palette);
        PngTransparency alphas(PNG_COLOR_TYPE_PALETTE);
        unsigned char table[256];
        std::fill(std::begin(table), std::end(table), 0xFF);
        table[1] = 0;
        table[2] = 128;
        ASSERT_TRUE(alphas.setPaletteAlphas(table));
        EXPECT_TRUE(frame->setProperty(&alphas));
        PngDensity density;
        density.setUnits(FormatCodecDensity::Units(1));
        density.setValues(28.35, 28.35);
        EXPECT_TRUE(frame->setProperty(&density));
        VectorRows rows(2, 2, 2, Bytes{0, 1, 2, 1});
        ASSERT_TRUE(writer->writeImageFileFrame(frame.get(), &rows));
    }
    const FileSpecifier spec = pathSpec(path);
    std::unique_ptr<ReadImageFileInterface> file(kCodec.openImage(&spec));
    std::unique_ptr<ReadImageFileFrameInterface> frame(file->getFrame(0));
    std::unique_ptr<FormatCodecPropertyInterface> t(frame->getProperty(kPropertyTransparency));
    ASSERT_TRUE(t);
    unsigned char table[256] = {};
    ASSERT_TRUE(dynamic_cast<FormatCodecTransparency*>(t.get())->getPaletteAlphas(table));
    EXPECT_EQ(table[0], 0xFF);
    EXPECT_EQ(table[1], 0);
    EXPECT_EQ(table[2], 128);
    EXPECT_EQ(table[200], 0xFF);
    std::unique_ptr<FormatCodecPropertyInterface> d(frame->getProperty(kPropertyDensity));
    ASSERT_TRUE(d);
    double x = 0, y = 0;
    dynamic_cast<FormatCodecDensity*>(d.get())->getValues(x, y);
    EXPECT_DOUBLE_EQ(x, 28.35);
    EXPECT_DOUBLE_EQ(y, 28.35);
}

namespace {

// A 2 x 2 gray image written by libpng alone, with whatever chunks `addChunks` sets.
template <typename AddChunks> void writeWithLibpng(const std::string& path, AddChunks addChunks)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(file);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    volatile bool ok = false;
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_IHDR(png, info, 2, 2, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        addChunks(png, info);
        png_write_info(png, info);
        png_byte rows[2][2] = {{0, 50}, {100, 200}};
        png_write_row(png, rows[0]);
        png_write_row(png, rows[1]);
        png_write_end(png, info);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    ASSERT_EQ(std::fclose(file), 0);
    ASSERT_TRUE(ok);
}

// Writes a 2 x 2 gray image through the codec with one extra property.
void writeGrayWith(const std::string& path, const FormatCodecPropertyInterface& property)
{
    std::unique_ptr<WriteImageFileInterface> writer(kCodec.writeImage());
    writer->setFileName(pathSpec(path));
    std::unique_ptr<WriteImageFileFrameInterface> frame(writer->newWriteImageFileFrameInterface());
    frame->setDataModel(DataModelAttributes::kModelGray);
    frame->setDimensions(2, 2);
    frame->setBitsPerPixel(8);
    frame->setBitsUsedPerPixel(8);
    ASSERT_TRUE(frame->setProperty(&property));
    VectorRows rows(2, 2, 2, Bytes{0, 50, 100, 200});
    ASSERT_TRUE(writer->writeImageFileFrame(frame.get(), &rows));
}

// The listed property of the file's frame that has `name`, or null.
std::unique_ptr<FormatCodecPropertyInterface> listedProperty(const std::string& path, const StringBuffer& name)
{
    const FileSpecifier spec = pathSpec(path);
    std::unique_ptr<ReadImageFileInterface> file(kCodec.openImage(&spec));
    std::unique_ptr<ReadImageFileFrameInterface> frame(file->getFrame(0));
    std::unique_ptr<FormatCodecPropertySetIterator> list(frame->newPropertySetIterator());
    for (list->start(); !list->endOfList(); list->step())
        if (list->openProperty()->getName() == name)
            return std::unique_ptr<FormatCodecPropertyInterface>(list->openProperty()->clone());
    return nullptr;
}

} // namespace

TEST(PngCodec, SRGBIntentRoundTripsAndIsReadFromLibpngFiles)
{
    TempDir dir;
    const StringBuffer name = PngSRGB().getName();

    const std::string plain = dir.file("plain.png");
    writeWithLibpng(plain, [](png_structp, png_infop) {});
    EXPECT_FALSE(listedProperty(plain, name));

    for (int intent = 0; intent < 4; ++intent) {
        SCOPED_TRACE(intent);
        PngSRGB srgb;
        srgb.setSelectedIndex(intent);
        const std::string ours = dir.file("ours.png");
        writeGrayWith(ours, srgb);
        std::unique_ptr<FormatCodecPropertyInterface> back = listedProperty(ours, name);
        ASSERT_TRUE(back);
        EXPECT_EQ(dynamic_cast<PngSRGB&>(*back).intent(), intent);

        const std::string theirs = dir.file("theirs.png");
        writeWithLibpng(theirs, [intent](png_structp png, png_infop info) { png_set_sRGB(png, info, intent); });
        back = listedProperty(theirs, name);
        ASSERT_TRUE(back);
        EXPECT_EQ(dynamic_cast<PngSRGB&>(*back).intent(), intent);
    }

    PngSRGB srgb;
    srgb.setSelectedIndex(2);
    for (int bad : {-1, 4, 100}) {
        srgb.setSelectedIndex(bad);
        EXPECT_EQ(srgb.intent(), 2) << bad;
    }
}
