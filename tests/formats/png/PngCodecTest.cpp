/*
 * Tests the PNG codec against libpng and zlib called directly. Files that libpng decodes or writes
 * are read through the codec and compared, files that the codec writes are inspected by libpng or
 * read back, and damaged or hand-built files must be refused with the expected exception type.
 * Reading goes from the codec to an opened file or stream, then to its frame and to a row iterator
 * or property; writing goes from a writer to a frame description, which is filled in before the
 * rows are handed over. The tests share one constant codec and keep the files they make in
 * temporary folders. Those that need the corpus are skipped when it is absent.
 */
#include <ovin/base/FileSpecifier.h>
#include <ovin/codec/FormatCodecException.h>
#include <ovin/codec/ReadImageFileFrameInterface.h>
#include <ovin/codec/ReadImageFileInterface.h>
#include <ovin/codec/RowIteratorInterface.h>
#include <ovin/codec/WriteImageFileFrameInterface.h>
#include <ovin/codec/WriteImageFileInterface.h>
#include <ovin/formats/png/PngFormatCodec.h>
#include <ovin/pixel/DataBuffer.h>
#include <ovin/pixel/ImagePixel.h>

#include "formats/png/CrcVectors.h"

#include "support/Files.h"
#include "support/MemoryStream.h"
#include "support/Rows.h"
#include "support/Thrown.h"

#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

using namespace Ovin;
using Testing::Bytes;
using Testing::FailingStream;
using Testing::MemoryStream;
using Testing::pathSpec;
using Testing::readRows;
using Testing::TempDir;
using Testing::thrownBy;
using Testing::VectorRows;

namespace {

// An image as plain RGBA, rows from the top with no padding, so pixel (x, y) starts at (y * width
// + x) * 4. Both the reference and the codec's rows are brought to this form, whatever the file's
// own colour type, so that they can be compared byte by byte.
struct Rgba {
    int width = 0;
    int height = 0;
    Bytes pixels; // four bytes a pixel
};

// The reference: libpng on its own, every image widened to 8-bit RGBA.
Rgba referenceDecode(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    // The empty lambda swallows libpng's warnings, which odd corpus files would otherwise print.
    // With no error function given, an error takes libpng's default way out, the jump to the
    // setjmp below.
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, [](png_structp, png_const_charp) {});
    png_infop info = png_create_info_struct(png);
    Rgba out;
    // An error inside any of the libpng calls in this block jumps back here with a non-zero value.
    // The block is then passed over, and the structures and the file are still released after it.
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_read_info(png, info);
        // Together these calls leave four 8-bit channels whatever the file holds: palettes become
        // RGB, low-depth gray becomes 8-bit, a tRNS chunk becomes alpha, 16-bit samples lose their
        // low byte, gray is tripled, and 0xFF is added where there is no alpha. The buffer below,
        // with width * 4 bytes a row, depends on this.
        png_set_expand(png);
        png_set_strip_16(png);
        png_set_gray_to_rgb(png);
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
        png_set_interlace_handling(png);
        // Brings the info structure up to date with the transformations asked for above, so it has
        // to follow them and come before the rows are read.
        png_read_update_info(png, info);
        out.width = int(png_get_image_width(png, info));
        out.height = int(png_get_image_height(png, info));
        out.pixels.resize(std::size_t(out.width) * out.height * 4);
        // png_read_image writes through these pointers straight into out.pixels, so the vector
        // must not be resized once they are taken.
        std::vector<png_bytep> rows(static_cast<std::size_t>(out.height));
        for (int y = 0; y < out.height; ++y)
            rows[std::size_t(y)] = out.pixels.data() + std::size_t(y) * out.width * 4;
        png_read_image(png, rows.data());
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return out;
}

// A rectangle by its left column, top row and size. Its far edges, x + width and y + height, lie
// just outside it, unlike the end given to a region iterator, which is the last pixel inside.
struct Window {
    int x, y, width, height;
};

// The codec's rows widened to RGBA as the reference is, of the whole frame or of a window through a region
// iterator; alpha is compared for the RGB model only.
Rgba readAsRgba(ReadImageFileFrameInterface& frame, bool& compareAlpha, const Window* window = nullptr)
{
    std::unique_ptr<RowIteratorInterface> rows(frame.getRowIterator());
    if (window) {
        // Without a region iterator an empty image is returned, which then fails the caller's
        // comparison of sizes rather than passing as a whole frame.
        auto* region = dynamic_cast<SubRegionRowIteratorInterface*>(rows.get());
        if (!region)
            return {};
        // Both calls take the row before the column, and the end is inclusive: a window at y = 2
        // with height 3 ends at row 4. The region is set before the sizes are asked for, so that
        // they are the window's, and before reading begins.
        region->setStart(window->y, window->x);
        region->setEnd(window->y + window->height - 1, window->x + window->width - 1);
    }
    Rgba out;
    out.width = rows->numColumns();
    out.height = rows->numRows();
    // Three bytes an entry. The vector stays empty for a frame without a palette, and the entries
    // are then not asked for.
    std::vector<unsigned char> palette(std::size_t(frame.numPaletteEntries()) * 3);
    if (!palette.empty())
        frame.getPaletteEntries(frame.numPaletteEntries(), palette.data());
    // In the other models the fourth byte made here stays 255, while the reference may hold
    // transparency from the file, so comparing the two would report differences that the rows
    // cannot express.
    compareAlpha = frame.dataModel() == DataModelAttributes::kModelRgb;
    DataBuffer row(rows->rowBytes());
    rows->beginReadingRows();
    // After beginReadingRows the iterator stands on the first row, so the step comes before each
    // row but the first. Stepping after each getRow would move past the last one.
    for (int y = 0; y < out.height; ++y) {
        if (y > 0)
            rows->incrementRowPointer();
        rows->getRow(&row);
        const unsigned char* p = row.dataPtr();
        for (int x = 0; x < out.width; ++x) {
            unsigned char rgba[4] = {0, 0, 0, 255};
            switch (frame.dataModel()) {
            case DataModelAttributes::kModelBitonal: {
                // The leftmost pixel is the highest bit, and a set bit is black. Pixel 10 is in
                // byte 1 at bit 7 - 2 = 5.
                const bool black = (p[x / 8] >> (7 - x % 8)) & 1;
                rgba[0] = rgba[1] = rgba[2] = black ? 0 : 255;
                break;
            }
            case DataModelAttributes::kModelGray: rgba[0] = rgba[1] = rgba[2] = p[x]; break;
            case DataModelAttributes::kModelPalette:
                // An index beyond the palette gives black instead of reading outside the vector.
                // With five entries there are 15 bytes, and index 5 would need byte 17, so the
                // test fails and 0 is used.
                for (int c = 0; c < 3; ++c)
                    rgba[c] = std::size_t(p[x]) * 3 + 2 < palette.size() ? palette[std::size_t(p[x]) * 3 + c] : 0;
                break;
            // Rows of the RGB model already hold four bytes a pixel in the order wanted here.
            default: std::copy_n(p + 4 * x, 4, rgba); break;
            }
            out.pixels.insert(out.pixels.end(), rgba, rgba + 4);
        }
    }
    rows->doneReadingRows();
    return out;
}

// One codec serves all the tests. The files and writers it makes belong to the caller, hence the
// unique_ptr around each result.
const PngFormatCodec kCodec;

} // namespace

// Compares the corpus with libpng pixel by pixel, from files and from streams. Files whose names
// begin with x are taken as invalid and go the way of those that the codec itself does not call
// decodable.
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
            // An error is not demanded of these files, but one that comes must say that the image
            // is corrupt. Opening, taking the frame and reading the rows are all inside, since
            // damage may show at any of the three.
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
        // Frames count from 0, so in a file of one frame index 1 gives null rather than an
        // exception.
        EXPECT_FALSE(file->getFrame(1));
        std::unique_ptr<ReadImageFileFrameInterface> frame(file->getFrame(0));
        bool alpha = false;
        const Rgba got = readAsRgba(*frame, alpha);
        const Rgba expected = referenceDecode(path);
        // This has to hold before the loop, which uses one index for both vectors.
        ASSERT_EQ(got.pixels.size(), expected.pixels.size());
        bool same = true;
        // The loop ends at the first difference, and a single expectation after it reports once
        // instead of once a byte. Index i % 4 == 3 is the alpha byte, which counts only where the
        // rows carry alpha.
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
    // Keeps the test from passing when the codec refuses most of the corpus, since refused files
    // are not counted.
    EXPECT_GT(compared, 80);
}

// The reference's pixels of a window.
Bytes cropped(const Rgba& whole, const Window& w)
{
    Bytes out;
    for (int y = w.y; y < w.y + w.height; ++y) {
        // The start of the window's part of row y, in bytes. In an image 10 wide, column 3 of row
        // 2 is (2 * 10 + 3) * 4 = 92. The window must lie inside the image.
        const auto row = whole.pixels.begin() + (std::ptrdiff_t(y) * whole.width + w.x) * 4;
        out.insert(out.end(), row, row + std::ptrdiff_t(w.width) * 4);
    }
    return out;
}

// Windows of every corpus file are libpng's pixels: one inside, one at a column that starts inside a byte of a
// bitonal row, the last pixel, and windows down the file one after another, which take over the reader of the
// window before, then one above them again.
TEST(PngCodec, WindowsOfEveryCorpusFileMatchLibpng)
{
    const auto files = Testing::corpusFiles("png");
    if (files.empty())
        GTEST_SKIP() << "no corpus";
    int compared = 0;
    for (const auto& path : files) {
        SCOPED_TRACE(path.string());
        const FileSpecifier spec = pathSpec(path);
        if (kCodec.isDecodableFile(spec, nullptr) != ImageFormatCodec::kDecodable ||
            path.filename().string().front() == 'x')
            continue;
        std::unique_ptr<ReadImageFileInterface> file(kCodec.openImage(&spec));
        std::unique_ptr<ReadImageFileFrameInterface> frame(file->getFrame(0));
        // readAsRgba needs a region iterator for a window, so the frame has to offer that access
        // first.
        ASSERT_TRUE(frame->isSupportedAccessMethod(ReadImageFileFrameInterface::kAccessSubRegion));
        const Rgba expected = referenceDecode(path);
        const int w = expected.width, h = expected.height;
        // The order matters, because the windows are read one after another from the same frame.
        // For 32 x 32 they are, as x, y, width, height: 10, 8, 16, 10; 3, 0, 29, 2; 31, 31, 1, 1;
        // 0, 0, 32, 10; 0, 10, 32, 10; and 1, 6, 31, 1. The fifth goes on where the fourth ended,
        // and the sixth lies above it, so reading has to go back. The calls of max keep sizes from
        // reaching 0, and 1 % w is 0 in an image one pixel wide.
        const Window windows[] = {{w / 3, h / 4, std::max(1, w / 2), std::max(1, h / 3)},
                                  {std::min(w - 1, 3), 0, std::max(1, w - 3), std::min(h, 2)},
                                  {w - 1, h - 1, 1, 1},
                                  {0, 0, w, std::max(1, h / 3)},
                                  {0, h / 3, w, std::max(1, h / 3)},
                                  {1 % w, h / 5, std::max(1, w - 1), 1}};
        for (const Window& window : windows) {
            if (window.y + window.height > h || window.x + window.width > w)
                continue;
            bool alpha = false;
            // The iterator is new for each window while the frame stays, so whatever the frame
            // keeps between reads is put to the test here.
            const Rgba got = readAsRgba(*frame, alpha, &window);
            const Bytes want = cropped(expected, window);
            ASSERT_EQ(got.pixels.size(), want.size()) << window.x << "," << window.y;
            bool same = true;
            for (std::size_t i = 0; i < want.size() && same; ++i)
                same = (i % 4 == 3 && !alpha) || got.pixels[i] == want[i];
            EXPECT_TRUE(same) << "window at " << window.x << "," << window.y;
        }
        ++compared;
    }
    EXPECT_GT(compared, 80);
}

// First the answers of isDecodableFile for damage at chosen bytes, then the exceptions from
// streams that are cut short, with and without altered bytes.
TEST(PngCodec, DecodabilityAndDamage)
{
    TempDir dir;
    const auto files = Testing::corpusFiles("png");
    if (files.empty())
        GTEST_SKIP() << "no corpus";
    const Bytes whole = Testing::readBytes(files.front().parent_path() / "basn6a08.png");
    const std::string shortFile = dir.file("short.png");
    // One byte less than the eight-byte PNG signature, so the file cannot be recognised as a PNG
    // at all.
    Testing::writeBytes(shortFile, Bytes(whole.begin(), whole.begin() + 7));
    EXPECT_EQ(kCodec.isDecodableFile(pathSpec(shortFile), nullptr), ImageFormatCodec::kNotDecodable);
    Bytes filter = whole;
    // Signature, chunk length and type take 16 bytes, and then come width, height, depth, colour
    // type and compression method, which puts the filter method at byte 27. The header's CRC is
    // left as it was, so the undefined method must decide the answer ahead of the CRC, which would
    // give kRecognisedDamaged.
    filter[27] = 1;
    const std::string filterFile = dir.file("filter.png");
    Testing::writeBytes(filterFile, filter);
    EXPECT_EQ(kCodec.isDecodableFile(pathSpec(filterFile), nullptr), ImageFormatCodec::kRecognisedNotDecodable);
    Bytes crc = whole;
    // Byte 20 is the top byte of the height. The stored CRC no longer fits the header, and that
    // makes the file recognised but damaged.
    crc[20] ^= 0xFF; // inside IHDR
    const std::string crcFile = dir.file("crc.png");
    Testing::writeBytes(crcFile, crc);
    EXPECT_EQ(kCodec.isDecodableFile(pathSpec(crcFile), nullptr), ImageFormatCodec::kRecognisedDamaged);
    EXPECT_EQ(kCodec.isDecodableFile(pathSpec(""), nullptr), ImageFormatCodec::kNotDecodable);

    // Nothing at all, the signature alone, a cut inside the head of the chunk after IHDR, half the
    // file, and a cut inside the closing 12-byte chunk.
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
                // An error is required in every case but one: the unaltered file cut within its
                // last 12 bytes, which may or may not be refused.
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
    // The header chunk announces 13 bytes of data, and the file ends after two of them.
    Testing::writeBytes(path,
                        Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0});
    // The world file has the same base name, so that it is found beside the image. Its six lines
    // are the usual terms of a world file: scales, rotations and the position of the first pixel.
    Testing::writeText(dir.file("damaged.pgw"), "1.0\n0.0\n0.0\n-1.0\n100.5\n200.5\n");
    const FileSpecifier spec = pathSpec(path);
    // The temporary pointer frees the file at once should the open succeed, so neither outcome
    // leaks.
    auto error =
        thrownBy<FormatCodecException>([&] { std::unique_ptr<ReadImageFileInterface>(kCodec.openImage(&spec)); });
    if (error) {
        EXPECT_EQ(error->getExceptionType(), FormatCodecException::kCorruptImageFile);
    }
}

namespace {

// One way of storing pixels that the codec is asked to write. bitsPerPixel is the room a pixel
// takes in the row, and bitsUsed is how much of it carries data: palette2 keeps 2-bit indexes in
// whole bytes, and rgb24 keeps three channels in four bytes.
struct Case {
    const char* name;
    DataModelAttributes::DataModelType model;
    int bitsPerPixel;
    int bitsUsed;
    int rowBytesPerPixelTimes8; // row bytes = width * this / 8, rounded up
    bool alpha;
};

} // namespace

// Writes the same picture to a file and to a stream, plain and interlaced, expects identical bytes
// from both, and reads the file back to compare the rows, palette and title with what went in.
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
            // 21 pixels take (21 + 7) / 8 = 3 bytes in the bitonal case and 21 * 4 = 84 bytes in
            // the RGB ones.
            const int rowBytes = (width * c.rowBytesPerPixelTimes8 + 7) / 8;
            Bytes pixels = Testing::randomBytes(std::size_t(rowBytes) * height, 7);
            // Keeps the indexes inside the palette that describe() sets: 2 bits give the mask 3
            // and a palette of 4 entries.
            if (c.model == DataModelAttributes::kModelPalette)
                for (auto& p : pixels)
                    p &= std::uint8_t((1 << c.bitsUsed) - 1);
            if (c.model == DataModelAttributes::kModelRgb && !c.alpha)
                for (std::size_t i = 3; i < pixels.size(); i += 4)
                    pixels[i] = 255; // the padding byte reads back as opaque
            // The rows are compared whole later, so bits that belong to no pixel must hold what
            // the reader puts there. 21 pixels fill two bytes and the top five bits of the third,
            // and 0xF8 keeps just those.
            if (c.model == DataModelAttributes::kModelBitonal)
                for (int y = 0; y < height; ++y)
                    pixels[std::size_t(y) * rowBytes + rowBytes - 1] &= 0xF8; // 21 pixels: 3 bits of the last byte
            const Bytes palette = Testing::randomBytes(256 * 3, 3);

            // Both writers are described by this one function. Any difference in properties
            // between them would break the comparison of the file's bytes with the stream's.
            auto describe = [&](WriteImageFileInterface& writer) {
                std::unique_ptr<WriteImageFileFrameInterface> frame(writer.newWriteImageFileFrameInterface());
                frame->setDataModel(c.model);
                frame->setDimensions(height, width);
                frame->setBitsPerPixel(c.bitsPerPixel);
                frame->setBitsUsedPerPixel(c.bitsUsed);
                if (c.model == DataModelAttributes::kModelPalette) {
                    // The count comes first, because setPaletteEntries gets a bare pointer and has
                    // no other way to know how much to read.
                    frame->setNumPaletteEntries(1 << c.bitsUsed);
                    frame->setPaletteEntries(palette.data());
                }
                // Alpha is stored only when this property asks for it. The rgb32 case also has 32
                // bits in use, but without the property it is read back as 24.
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
            // A writer takes a single frame, so the second call reports false.
            EXPECT_FALSE(writer->writeImageFileFrame(frame.get(), &rows));

            MemoryStream out;
            out.open(DataStreamInterface::kStreamWrite);
            std::unique_ptr<WriteImageFileInterface> streamWriter(kCodec.writeImage(&out));
            auto streamFrame = describe(*streamWriter);
            // A row source of its own, so that the stream's writer also begins at the first row.
            VectorRows again(width, height, rowBytes, pixels);
            EXPECT_TRUE(streamWriter->writeImageFileFrame(streamFrame.get(), &again));
            EXPECT_EQ(out.bytes(), Testing::readBytes(path));

            const FileSpecifier spec = pathSpec(path);
            std::unique_ptr<ReadImageFileInterface> file(kCodec.openImage(&spec));
            std::unique_ptr<ReadImageFileFrameInterface> read(file->getFrame(0));
            EXPECT_EQ(read->dataModel(), c.model);
            // For RGB the bits read back depend on the alpha and not on the bits declared when
            // writing: rgb24 and rgb32 both give 24, and rgba gives 32.
            EXPECT_EQ(read->bitsUsedPerPixel(),
                      c.model == DataModelAttributes::kModelRgb ? (c.alpha ? 32 : 24) : c.bitsUsed);
            EXPECT_EQ(readRows(*read), pixels);
            if (c.model == DataModelAttributes::kModelPalette) {
                std::vector<unsigned char> got(std::size_t(read->numPaletteEntries()) * 3);
                read->getPaletteEntries(read->numPaletteEntries(), got.data());
                // The comparison runs over the entries that the file reports, so a palette2 file
                // is checked against the first part of the 256 random entries.
                EXPECT_TRUE(std::equal(got.begin(), got.end(), palette.begin()));
            }
            // The PngText made here serves for its name alone: the property is looked up under the
            // name that a title has.
            std::unique_ptr<FormatCodecPropertyInterface> title(
                read->getProperty(PngText(AsciiStringBuffer(""), 1, PngText::kTitle).getName()));
            ASSERT_TRUE(title);
            StringBuffer text;
            dynamic_cast<PngText*>(title.get())->getValue(text);
            EXPECT_STREQ(reinterpret_cast<const char*>(text.data()), "a title");
        }
    }
}

// Refusals come in two forms: false for an image that cannot be stored, a cancelled write or a bad
// path, and an exception when the output itself fails while being written.
TEST(PngCodec, WriterRefusesWhatItCannotStoreAndReportsFailures)
{
    TempDir dir;
    // Tries one 8 x 8 image and returns whether it was written. rowsWidth may differ from the
    // declared width, -1 for cancelAfter lets the rows run to the end, and a paletteCount of 0
    // leaves the palette unset.
    auto attempt = [&](const std::string& path, DataModelAttributes::DataModelType model, int rowsWidth,
                       int cancelAfter, int paletteCount = 0) {
        std::unique_ptr<WriteImageFileInterface> writer(kCodec.writeImage());
        if (!writer->setFileName(pathSpec(path)))
            return false; // a folder that does not exist is refused when it is named
        std::unique_ptr<WriteImageFileFrameInterface> frame(writer->newWriteImageFileFrameInterface());
        frame->setDataModel(model);
        frame->setDimensions(8, 8);
        frame->setBitsPerPixel(32);
        frame->setBitsUsedPerPixel(model == DataModelAttributes::kModelPalette ? 8 : 32);
        if (paletteCount)
            frame->setNumPaletteEntries(paletteCount);
        // Eight rows of rowsWidth * 4 bytes, hence rowsWidth * 32 in total.
        VectorRows rows(rowsWidth, 8, rowsWidth * 4, Bytes(std::size_t(rowsWidth) * 32, 1), cancelAfter);
        return writer->writeImageFileFrame(frame.get(), &rows);
    };
    EXPECT_TRUE(attempt(dir.file("ok.png"), DataModelAttributes::kModelRgb, 8, -1));
    // In turn: rows of 4 pixels for an image declared 8 wide, a cancel at row count 3 of 8, a
    // folder that does not exist, a 16-bit model that the writer does not take, and 300 palette
    // entries where PNG allows 256.
    EXPECT_FALSE(attempt(dir.file("narrow.png"), DataModelAttributes::kModelRgb, 4, -1));
    EXPECT_FALSE(attempt(dir.file("cancel.png"), DataModelAttributes::kModelRgb, 8, 3));
    EXPECT_FALSE(attempt(dir.file("no/such/dir.png"), DataModelAttributes::kModelRgb, 8, -1));
    EXPECT_FALSE(attempt(dir.file("rgb16.png"), DataModelAttributes::kModelRgb16i, 8, -1));
    EXPECT_FALSE(attempt(dir.file("palette.png"), DataModelAttributes::kModelPalette, 8, -1, 300));

    // On Linux /dev/full opens for writing, but writes to it fail for lack of space. The name is
    // therefore accepted, and the failure shows while the image is being written, as an exception.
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
    // The writer has to close the stream even when writing to it failed.
    EXPECT_GE(stream.closes, 1);
}

namespace {

// A 3-entry palette image of 2 x 2 through the codec; false when a property is refused.
bool writePaletteWith(const std::string& path, const std::vector<const FormatCodecPropertyInterface*>& properties)
{
    std::unique_ptr<WriteImageFileInterface> writer(kCodec.writeImage());
    writer->setFileName(pathSpec(path));
    std::unique_ptr<WriteImageFileFrameInterface> frame(writer->newWriteImageFileFrameInterface());
    frame->setDataModel(DataModelAttributes::kModelPalette);
    frame->setDimensions(2, 2);
    frame->setBitsPerPixel(8);
    frame->setBitsUsedPerPixel(8);
    // Three entries of red, green and blue, so index 1 is 4, 5, 6.
    const unsigned char palette[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    frame->setNumPaletteEntries(3);
    frame->setPaletteEntries(palette);
    // The properties remain the caller's. Returning at the first refusal means that no rows are
    // written, and the caller cannot tell it from a failed write.
    for (const FormatCodecPropertyInterface* p : properties)
        if (!frame->setProperty(p))
            return false;
    // One index a byte, two a row: 0, 1 above 2, 1. Every entry is used.
    VectorRows rows(2, 2, 2, Bytes{0, 1, 2, 1});
    return writer->writeImageFileFrame(frame.get(), &rows);
}

} // namespace

// Writes palette alphas and a density in an inner scope, so that the properties are gone before
// the file is read and the values can have come from the file alone.
TEST(PngCodec, TransparencyAndDensityRoundTrip)
{
    TempDir dir;
    const std::string path = dir.file("t.png");
    {
        PngTransparency alphas(PNG_COLOR_TYPE_PALETTE);
        // The table has room for 256 alphas whatever the palette's size. Entry 0 stays opaque, 1
        // is fully transparent and 2 is 128.
        unsigned char table[256];
        std::fill(std::begin(table), std::end(table), 0xFF);
        table[1] = 0;
        table[2] = 128;
        ASSERT_TRUE(alphas.setPaletteAlphas(table));
        PngDensity density;
        density.setUnits(FormatCodecDensity::Units(1));
        // pHYs stores whole numbers, so 28.35 can come back exactly only if the codec scales it to
        // a whole number when writing and undoes that when reading.
        density.setValues(28.35, 28.35);
        ASSERT_TRUE(writePaletteWith(path, {&alphas, &density}));
    }
    // The palette's alphas come back as RGB with alpha, which is how the rows are read.
    const FileSpecifier spec = pathSpec(path);
    std::unique_ptr<ReadImageFileInterface> file(kCodec.openImage(&spec));
    std::unique_ptr<ReadImageFileFrameInterface> frame(file->getFrame(0));
    EXPECT_EQ(frame->dataModel(), DataModelAttributes::kModelRgb);
    EXPECT_EQ(frame->bitsUsedPerPixel(), 32);
    std::unique_ptr<FormatCodecPropertyInterface> t(frame->getProperty(kPropertyTransparency));
    ASSERT_TRUE(t);
    EXPECT_EQ(dynamic_cast<FormatCodecTransparency*>(t.get())->getTransparencyModel(),
              FormatCodecTransparency::kAlphaChannel);
    // Indexes 0, 1, 2, 1 go through the palette and the alphas 255, 0, 128: index 1 becomes 4, 5,
    // 6, 0, and it appears twice.
    EXPECT_EQ(readRows(*frame), (Bytes{1, 2, 3, 0xFF, 4, 5, 6, 0, 7, 8, 9, 128, 4, 5, 6, 0}));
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
    // The ASSERT macros need a function that returns void, and they leave this function only. The
    // calling test goes on after a failure here, although it is marked as failed.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(file);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // volatile, because it is changed after setjmp and read after a possible jump back. Without it
    // the value would be indeterminate then.
    volatile bool ok = false;
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_IHDR(png, info, 2, 2, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        // The chunks must be set before png_write_info, which writes out what the info structure
        // holds.
        addChunks(png, info);
        png_write_info(png, info);
        png_byte rows[2][2] = {{0, 50}, {100, 200}};
        png_write_row(png, rows[0]);
        png_write_row(png, rows[1]);
        png_write_end(png, info);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    // Closing flushes what is still buffered, so a write that failed late shows up here.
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
    // The property must be accepted on a gray frame, so callers can pass only those that suit one.
    // A later failure to store its chunk does not show here and has to be looked for in the file.
    ASSERT_TRUE(frame->setProperty(&property));
    // The same four pixels that writeWithLibpng writes, so the two kinds of file hold the same
    // picture.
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
    // Goes through the properties that the frame lists by itself. The one found still belongs to
    // the iterator, and iterator, frame and file all end with this function, so a clone is
    // returned.
    for (list->start(); !list->endOfList(); list->step())
        if (list->openProperty()->getName() == name)
            return std::unique_ptr<FormatCodecPropertyInterface>(list->openProperty()->clone());
    return nullptr;
}

} // namespace

// Takes the four rendering intents in both directions: written by the codec and read by it, then
// written by libpng and read by the codec.
TEST(PngCodec, SRGBIntentRoundTripsAndIsReadFromLibpngFiles)
{
    TempDir dir;
    const StringBuffer name = PngSRGB().getName();

    // A control file: without an sRGB chunk the property must not be listed, or finding it below
    // would prove nothing.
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
    // An index outside 0 to 3 is ignored and leaves the last good choice, 2, in place.
    for (int bad : {-1, 4, 100}) {
        srgb.setSelectedIndex(bad);
        EXPECT_EQ(srgb.intent(), 2) << bad;
    }
}

namespace {

// The ancillary chunks of a file, as libpng alone reads them.
struct Chunks {
    // These tell which chunks were present. The values below have meaning only when their flag is
    // set, and keep their defaults otherwise.
    bool scale = false, offset = false, bits = false, background = false, histogram = false;
    int scaleUnit = 0, offsetUnit = 0, grayBits = 0;
    double scaleWidth = 0, scaleHeight = 0;
    png_int_32 x = 0, y = 0;
    png_color_16 backgroundColor{};
    std::vector<png_uint_16> counts;
};

Chunks chunksOf(const std::string& path)
{
    Chunks c;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        // Reads up to the first image data. The chunks asked for here must stand before it, so the
        // rows need not be read.
        png_read_info(png, info);
        // The png_get calls return 0 when the chunk is absent.
        c.scale = png_get_sCAL(png, info, &c.scaleUnit, &c.scaleWidth, &c.scaleHeight) != 0;
        c.offset = png_get_oFFs(png, info, &c.x, &c.y, &c.offsetUnit) != 0;
        // libpng hands out pointers into its own info structure, which is destroyed below, so the
        // values behind them are copied while it still exists.
        png_color_8p bits = nullptr;
        if ((c.bits = png_get_sBIT(png, info, &bits) != 0))
            c.grayBits = bits->gray;
        png_color_16p background = nullptr;
        if ((c.background = png_get_bKGD(png, info, &background) != 0))
            c.backgroundColor = *background;
        png_uint_16p counts = nullptr;
        png_colorp palette = nullptr;
        int entries = 0;
        // libpng gives the counts without their number. hIST has one count for each palette entry,
        // so the length comes from PLTE.
        if ((c.histogram = png_get_hIST(png, info, &counts) != 0) && png_get_PLTE(png, info, &palette, &entries))
            c.counts.assign(counts, counts + entries);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return c;
}

// The frame's property of that name, listed or found by name.
std::unique_ptr<FormatCodecPropertyInterface> namedProperty(const std::string& path, const StringBuffer& name)
{
    const FileSpecifier spec = pathSpec(path);
    std::unique_ptr<ReadImageFileInterface> file(kCodec.openImage(&spec));
    std::unique_ptr<ReadImageFileFrameInterface> frame(file->getFrame(0));
    // Asks for the property directly instead of going through the list. The two can differ: the
    // histogram, for one, is found here but not listed.
    return std::unique_ptr<FormatCodecPropertyInterface>(frame->getProperty(name));
}

} // namespace

// Runs five properties through the same steps, so that codec and libpng check each other in both
// directions: a chunk written by the codec is inspected by libpng, and a chunk written by libpng
// is read as a property.
TEST(PngCodec, ScaleOffsetBitsAndBackgroundRoundTrip)
{
    TempDir dir;
    // One property as a set of functions. make builds it for the codec to write, checkChunk looks
    // at the chunk through libpng, theirs sets the same chunk through libpng, and checkRead
    // inspects the property that the codec reads. The last runs on both files, so theirs must use
    // the same values as make.
    struct Case {
        const char* name;
        std::function<std::unique_ptr<FormatCodecPropertyInterface>()> make;
        std::function<void(const Chunks&)> checkChunk;
        std::function<void(png_structp, png_infop)> theirs;
        std::function<void(const FormatCodecPropertyInterface&)> checkRead;
    };
    const Case cases[] = {
        {"scale in metres",
         [] {
             auto s = std::make_unique<PngScale>();
             EXPECT_TRUE(s->setScale(0.5, 0.25, 1));
             return s;
         },
         [](const Chunks& c) {
             ASSERT_TRUE(c.scale);
             EXPECT_EQ(c.scaleUnit, PNG_SCALE_METER);
             EXPECT_DOUBLE_EQ(c.scaleWidth, 0.5);
             EXPECT_DOUBLE_EQ(c.scaleHeight, 0.25);
         },
         [](png_structp png, png_infop info) { png_set_sCAL(png, info, PNG_SCALE_METER, 0.5, 0.25); },
         [](const FormatCodecPropertyInterface& p) {
             double w = 0, h = 0;
             // Starts at a value that is no unit, so a getScale that leaves it alone is noticed.
             int unit = -1;
             dynamic_cast<const PngScale&>(p).getScale(w, h, unit);
             EXPECT_DOUBLE_EQ(w, 0.5);
             EXPECT_DOUBLE_EQ(h, 0.25);
             EXPECT_EQ(unit, 1);
         }},
        {"scale in radians",
         [] {
             auto s = std::make_unique<PngScale>();
             EXPECT_TRUE(s->setScale(3e-5, 2e-5, 2));
             return s;
         },
         [](const Chunks& c) {
             ASSERT_TRUE(c.scale);
             EXPECT_EQ(c.scaleUnit, PNG_SCALE_RADIAN);
             EXPECT_DOUBLE_EQ(c.scaleWidth, 3e-5);
         },
         [](png_structp png, png_infop info) { png_set_sCAL(png, info, PNG_SCALE_RADIAN, 3e-5, 2e-5); },
         [](const FormatCodecPropertyInterface& p) {
             double w = 0, h = 0;
             int unit = -1;
             dynamic_cast<const PngScale&>(p).getScale(w, h, unit);
             EXPECT_DOUBLE_EQ(h, 2e-5);
             EXPECT_EQ(unit, 2);
         }},
        {"offset in micrometres",
         [] {
             auto o = std::make_unique<PngPageOffset>();
             // A negative and a large value, which show a lost sign or a cut to 16 bits: 70000
             // would turn into 4464.
             EXPECT_TRUE(o->setOffset(-5, 70000, 1));
             return o;
         },
         [](const Chunks& c) {
             ASSERT_TRUE(c.offset);
             EXPECT_EQ(c.x, -5);
             EXPECT_EQ(c.y, 70000);
             EXPECT_EQ(c.offsetUnit, PNG_OFFSET_MICROMETER);
         },
         [](png_structp png, png_infop info) { png_set_oFFs(png, info, -5, 70000, PNG_OFFSET_MICROMETER); },
         [](const FormatCodecPropertyInterface& p) {
             int x = 0, y = 0, unit = -1;
             dynamic_cast<const PngPageOffset&>(p).getOffset(x, y, unit);
             EXPECT_EQ(x, -5);
             EXPECT_EQ(y, 70000);
             EXPECT_EQ(unit, 1);
         }},
        {"significant bits",
         [] {
             auto b = std::make_unique<PngGraySignificantBits>();
             EXPECT_TRUE(b->setValue(5));
             return b;
         },
         [](const Chunks& c) {
             ASSERT_TRUE(c.bits);
             EXPECT_EQ(c.grayBits, 5);
         },
         [](png_structp png, png_infop info) {
             png_color_8 bits{};
             bits.gray = 5;
             png_set_sBIT(png, info, &bits);
         },
         [](const FormatCodecPropertyInterface& p) {
             EXPECT_EQ(dynamic_cast<const PngGraySignificantBits&>(p).getValue(), 5);
         }},
        {"gray background",
         [] {
             auto b = std::make_unique<PngBackground>();
             b->setColor(ImagePixel::gray(77), b->getType());
             return b;
         },
         [](const Chunks& c) {
             ASSERT_TRUE(c.background);
             EXPECT_EQ(c.backgroundColor.gray, 77);
         },
         [](png_structp png, png_infop info) {
             png_color_16 color{};
             color.gray = 77;
             png_set_bKGD(png, info, &color);
         },
         [](const FormatCodecPropertyInterface& p) {
             const ImagePixel pixel = dynamic_cast<const FormatCodecColorProperty&>(p).getColor();
             EXPECT_EQ(pixel.type(), DataModelAttributes::kPixelGray);
             EXPECT_EQ(pixel.value8(), 77);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<FormatCodecPropertyInterface> property = c.make();
        const std::string ours = dir.file("ours.png");
        writeGrayWith(ours, *property);
        c.checkChunk(chunksOf(ours));
        const std::string theirs = dir.file("theirs.png");
        writeWithLibpng(theirs, c.theirs);
        // The codec's file and libpng's must give the same property, both from the list and by
        // name.
        for (const std::string& path : {ours, theirs}) {
            std::unique_ptr<FormatCodecPropertyInterface> listed = listedProperty(path, property->getName());
            ASSERT_TRUE(listed) << path;
            c.checkRead(*listed);
            std::unique_ptr<FormatCodecPropertyInterface> named = namedProperty(path, property->getName());
            ASSERT_TRUE(named) << path;
            c.checkRead(*named);
        }
    }
    // A plain file has none of them.
    const std::string plain = dir.file("plain.png");
    writeWithLibpng(plain, [](png_structp, png_infop) {});
    for (const StringBuffer& name : {PngScale().getName(), PngPageOffset().getName(), PngBackground().getName(),
                                     PngGraySignificantBits().getName()})
        EXPECT_FALSE(listedProperty(plain, name));
}

// Separates three places where a property can fail: its own setter refuses the value, the frame
// refuses the property, or both accept it and the writer leaves out the chunk while still writing
// the image.
TEST(PngCodec, ChunksThatCannotBeStoredAreLeftOut)
{
    TempDir dir;
    // PNG has no sCAL unit "unknown", and bit counts 2 and 4 write no sBIT.
    PngScale unknownUnit;
    // Unit 0 is a valid value for the property, so the setter agrees and the chunk alone is
    // missing from the file.
    ASSERT_TRUE(unknownUnit.setScale(2.0, 2.0, 0));
    writeGrayWith(dir.file("scale.png"), unknownUnit);
    EXPECT_FALSE(chunksOf(dir.file("scale.png")).scale);
    PngGraySignificantBits four;
    ASSERT_TRUE(four.setValue(4));
    writeGrayWith(dir.file("bits.png"), four);
    EXPECT_FALSE(chunksOf(dir.file("bits.png")).bits);
    // A width of zero and a unit above 2 are refused by the setter itself.
    EXPECT_FALSE(PngScale().setScale(0.0, 1.0, 1));
    EXPECT_FALSE(PngScale().setScale(1.0, 1.0, 3));

    // Significant gray bits need a gray image; a histogram needs a palette.
    PngGraySignificantBits five;
    ASSERT_TRUE(five.setValue(5));
    // writePaletteWith returns false here because the frame turns the property down, before any
    // row is written.
    EXPECT_FALSE(writePaletteWith(dir.file("refused.png"), {&five}));
    // Two counts for a palette of three entries, so that filling up the missing one is tested.
    const unsigned short counts[2] = {10, 20};
    PngHistogram histogram;
    ASSERT_TRUE(histogram.setHistogram(2, counts));
    std::unique_ptr<WriteImageFileInterface> writer(kCodec.writeImage());
    writer->setFileName(pathSpec(dir.file("gray.png")));
    std::unique_ptr<WriteImageFileFrameInterface> frame(writer->newWriteImageFileFrameInterface());
    // The data model alone is enough for the refusal. The frame has no size yet, and nothing is
    // written.
    frame->setDataModel(DataModelAttributes::kModelGray);
    EXPECT_FALSE(frame->setProperty(&histogram));

    // A palette image takes both the histogram (one count an entry, the missing ones 0) and a background index.
    PngBackground index;
    // Index 2 is the last of the three entries. Index 3, used further down, is the first one
    // outside.
    index.setColor(ImagePixel::palette(2), index.getType());
    const std::string path = dir.file("palette.png");
    ASSERT_TRUE(writePaletteWith(path, {&histogram, &index}));
    const Chunks c = chunksOf(path);
    ASSERT_TRUE(c.histogram);
    EXPECT_EQ(c.counts, (std::vector<png_uint_16>{10, 20, 0}));
    ASSERT_TRUE(c.background);
    EXPECT_EQ(c.backgroundColor.index, 2);
    // The histogram is left out of the frame's list, although asking for it by name finds it.
    EXPECT_FALSE(listedProperty(path, histogram.getName()));
    std::unique_ptr<FormatCodecPropertyInterface> back = namedProperty(path, histogram.getName());
    ASSERT_TRUE(back);
    auto& read = dynamic_cast<PngHistogram&>(*back);
    // Three and not the two that were set, because the entries are those stored in the file.
    ASSERT_EQ(read.numEntries(), 3);
    unsigned short values[3] = {};
    read.getHistogram(3, values);
    EXPECT_EQ(values[1], 20);
    // An index outside the palette writes no background.
    index.setColor(ImagePixel::palette(3), index.getType());
    // The write still succeeds. The same path is used again, so the file that held a background is
    // replaced before the check.
    ASSERT_TRUE(writePaletteWith(path, {&index}));
    EXPECT_FALSE(chunksOf(path).background);
}

// Carries a background colour from a 16-bit file through the codec into an 8-bit one, then checks
// that a gray background leaves no chunk in a colour image.
TEST(PngCodec, AColourBackgroundKeepsItsColour)
{
    TempDir dir;
    // 16-bit RGB from libpng: the background's components are cut to their high bytes.
    const std::string theirs = dir.file("rgb16.png");
    {
        std::FILE* file = std::fopen(theirs.c_str(), "wb");
        ASSERT_TRUE(file);
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        if (setjmp(png_jmpbuf(png)) == 0) {
            png_init_io(png, file);
            png_set_IHDR(png, info, 1, 1, 16, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                         PNG_FILTER_TYPE_DEFAULT);
            png_color_16 color{};
            // 0x0A, 0x14 and 0xC8 are 10, 20 and 200. The low byte FF of the blue tells cutting
            // from rounding to the next high byte, which would give 201.
            color.red = 0x0A00;
            color.green = 0x1400;
            color.blue = 0xC8FF;
            png_set_bKGD(png, info, &color);
            png_write_info(png, info);
            // One pixel of three 16-bit samples.
            png_byte row[6] = {};
            png_write_row(png, row);
            png_write_end(png, info);
        }
        png_destroy_write_struct(&png, &info);
        ASSERT_EQ(std::fclose(file), 0);
    }
    std::unique_ptr<FormatCodecPropertyInterface> read = listedProperty(theirs, PngBackground().getName());
    ASSERT_TRUE(read);
    const ImagePixel pixel = dynamic_cast<FormatCodecColorProperty&>(*read).getColor();
    // The colour comes back as an RGBA pixel, although a PNG background has no alpha.
    EXPECT_EQ(pixel.type(), DataModelAttributes::kPixelRgba);
    EXPECT_EQ(pixel.red(), 10);
    EXPECT_EQ(pixel.green(), 20);
    EXPECT_EQ(pixel.blue(), 200);

    // Written back into an 8-bit RGB image, and refused as a gray level there.
    const std::string ours = dir.file("rgb8.png");
    std::unique_ptr<WriteImageFileInterface> writer(kCodec.writeImage());
    writer->setFileName(pathSpec(ours));
    std::unique_ptr<WriteImageFileFrameInterface> frame(writer->newWriteImageFileFrameInterface());
    frame->setDataModel(DataModelAttributes::kModelRgb);
    frame->setDimensions(1, 2);
    frame->setBitsPerPixel(32);
    frame->setBitsUsedPerPixel(24);
    // The property read from the first file is handed to the new frame as it is, so reader and
    // writer must agree on its form.
    ASSERT_TRUE(frame->setProperty(read.get()));
    // Two pixels of four bytes make a row of 8, although only 24 bits of each pixel are in use.
    VectorRows rows(2, 1, 8, Bytes(8, 0));
    ASSERT_TRUE(writer->writeImageFileFrame(frame.get(), &rows));
    const Chunks c = chunksOf(ours);
    ASSERT_TRUE(c.background);
    EXPECT_EQ(c.backgroundColor.red, 10);
    EXPECT_EQ(c.backgroundColor.green, 20);
    EXPECT_EQ(c.backgroundColor.blue, 200);
    PngBackground gray;
    gray.setColor(ImagePixel::gray(9), gray.getType());
    const std::string mismatched = dir.file("mismatched.png");
    std::unique_ptr<WriteImageFileInterface> second(kCodec.writeImage());
    second->setFileName(pathSpec(mismatched));
    std::unique_ptr<WriteImageFileFrameInterface> rgbFrame(second->newWriteImageFileFrameInterface());
    rgbFrame->setDataModel(DataModelAttributes::kModelRgb);
    rgbFrame->setDimensions(1, 2);
    rgbFrame->setBitsPerPixel(32);
    rgbFrame->setBitsUsedPerPixel(24);
    // The frame accepts the gray level. It is the writer that finds it does not fit an RGB image,
    // and it stores the picture without the chunk.
    ASSERT_TRUE(rgbFrame->setProperty(&gray));
    VectorRows again(2, 1, 8, Bytes(8, 0));
    ASSERT_TRUE(second->writeImageFileFrame(rgbFrame.get(), &again));
    EXPECT_FALSE(chunksOf(mismatched).background);
}

// A damaged chunk length before the image data is found out before libpng allocates it: opening the file neither
// succeeds nor takes the gigabyte that the length claims.
TEST(PngCodec, AChunkLongerThanTheFileIsRefusedWithoutItsMemory)
{
    TempDir dir;
    const std::string path = dir.file("long-text.png");
    // Starts from a valid file with a text chunk, which stands before the image data and is
    // therefore met when the file is opened.
    writeWithLibpng(path, [](png_structp png, png_infop info) {
        png_text text{};
        text.compression = PNG_TEXT_COMPRESSION_NONE;
        text.key = const_cast<char*>("Comment");
        text.text = const_cast<char*>("a few words");
        png_set_text(png, info, &text, 1);
    });
    Bytes bytes = Testing::readBytes(path);
    const auto found = std::search(bytes.begin(), bytes.end(), std::begin("tEXt"), std::end("tEXt") - 1);
    ASSERT_NE(found, bytes.end());
    // The chunk's length, just before its type: 1,275,068,465 bytes in a file of a hundred.
    const std::size_t length = std::size_t(found - bytes.begin()) - 4;
    // The CRC is left alone. It stands behind the data, so a reader that believed the length would
    // have to take in the whole chunk before it could notice the damage.
    const std::uint8_t claimed[] = {0x4C, 0x00, 0x00, 0x31};
    std::copy(std::begin(claimed), std::end(claimed), bytes.begin() + std::ptrdiff_t(length));
    Testing::writeBytes(path, bytes);

    // In a child of its own, so that the peak of this process's memory says what the open took.
    EXPECT_EXIT(
        {
            rusage before{};
            ::getrusage(RUSAGE_SELF, &before);
            const FileSpecifier spec = pathSpec(path);
            auto error = thrownBy<FormatCodecException>(
                [&] { std::unique_ptr<ReadImageFileInterface>(kCodec.openImage(&spec)); });
            rusage after{};
            ::getrusage(RUSAGE_SELF, &after);
            const bool refused = error && error->getExceptionType() == FormatCodecException::kCorruptImageFile;
            std::exit(refused && after.ru_maxrss - before.ru_maxrss < 64 * 1024 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Has libpng write RGB files, and expects the codec to return each pixel's three bytes followed by
// 255, with no padding at the end of a row.
TEST(PngCodec, RgbRowsComeWithAnOpaqueFourthByteAtEveryWidth)
{
    // Widths on both sides of whole vectors, plain and interlaced.
    TempDir dir;
    for (int interlace : {PNG_INTERLACE_NONE, PNG_INTERLACE_ADAM7})
        for (int width : {1, 31, 32, 33, 70}) {
            SCOPED_TRACE(std::to_string(width) + (interlace ? " interlaced" : ""));
            const int height = 3;
            Bytes rgb(std::size_t(width) * height * 3);
            // Neighbouring bytes differ by 11 modulo 256, so swapped channels or a pixel shifted
            // by one do not pass unnoticed.
            for (std::size_t i = 0; i < rgb.size(); ++i)
                rgb[i] = static_cast<unsigned char>(i * 11 + 5);
            // The name has no .png at its end, so opening the file cannot depend on the extension.
            const std::string path = dir.file("rgb" + std::to_string(width) + "-" + std::to_string(interlace));
            FILE* out = std::fopen(path.c_str(), "wb");
            ASSERT_NE(out, nullptr);
            png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
            png_infop info = png_create_info_struct(png);
            // After an error in the calls below, control returns here with a non-zero value and
            // the assertion ends the test.
            ASSERT_EQ(setjmp(png_jmpbuf(png)), 0);
            png_init_io(png, out);
            png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, interlace,
                         PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
            // libpng keeps these pointers and reads through them in png_write_png, so the list and
            // the pixels must both live until then. That call writes the header, the rows with all
            // interlace passes, and the end.
            std::vector<png_bytep> rows;
            rows.reserve(height);
            for (int y = 0; y < height; ++y)
                rows.push_back(rgb.data() + std::size_t(y) * std::size_t(width) * 3);
            png_set_rows(png, info, rows.data());
            png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
            png_destroy_write_struct(&png, &info);
            std::fclose(out);

            const FileSpecifier spec = pathSpec(path);
            std::unique_ptr<ReadImageFileInterface> file(kCodec.openImage(&spec));
            std::unique_ptr<ReadImageFileFrameInterface> frame(file->getFrame(0));
            ASSERT_TRUE(frame);
            std::unique_ptr<RowIteratorInterface> iterator(frame->getRowIterator());
            // Four bytes a pixel and nothing more: 132 for a width of 33.
            ASSERT_EQ(iterator->rowBytes(), 4 * width);
            Bytes expected;
            for (std::size_t i = 0; i < rgb.size(); i += 3) {
                expected.insert(expected.end(), rgb.begin() + std::ptrdiff_t(i), rgb.begin() + std::ptrdiff_t(i) + 3);
                expected.push_back(255);
            }
            EXPECT_EQ(readRows(*frame), expected);
        }
}

// The checks run on a clone, so they cover the copying of the names and the size limit as well as
// the getters. The two numbers given to setStrings come back as decimal digits in the name and the
// description.
TEST(PngCodec, TextMembersAreReadWriteAndKeepTheirNames)
{
    PngStringProperty text(AsciiStringBuffer("first"), 16);
    text.setStrings(11139, 11140);
    std::unique_ptr<FormatCodecPropertyInterface> copy(text.clone());
    auto* member = dynamic_cast<PngStringProperty*>(copy.get());
    ASSERT_NE(member, nullptr);
    EXPECT_EQ(member->getUsage(), 2);
    EXPECT_EQ(member->getDataType(), 5);
    EXPECT_EQ(member->maximumStringBytes(), 16);
    EXPECT_STREQ(reinterpret_cast<const char*>(member->getName().data()), "11139");
    EXPECT_STREQ(reinterpret_cast<const char*>(member->getDescription().data()), "11140");
    StringBuffer value;
    member->getValue(value);
    EXPECT_STREQ(reinterpret_cast<const char*>(value.data()), "first");
}

// A clone is of the original's own class, carries its own fields and those of the classes it derives from, and
// owns them apart from the original.
TEST(PngCodec, ClonesAreWholeCopiesOfTheirOwnClass)
{
    PngHistogram histogram;
    // Includes both ends of the 16-bit range.
    const unsigned short counts[3] = {7, 0, 65535};
    ASSERT_TRUE(histogram.setHistogram(3, counts));
    std::unique_ptr<FormatCodecPropertyInterface> copy(histogram.clone());
    // Changes the original after cloning. If the two shared their counts, the copy would now show
    // a single entry of 65535 instead of 7, 0, 65535.
    histogram.setHistogram(1, counts + 2);
    auto* histogramCopy = dynamic_cast<PngHistogram*>(copy.get());
    ASSERT_NE(histogramCopy, nullptr);
    ASSERT_EQ(histogramCopy->numEntries(), 3);
    unsigned short read[3] = {};
    histogramCopy->getHistogram(3, read);
    EXPECT_EQ(std::vector<unsigned short>(read, read + 3), std::vector<unsigned short>(counts, counts + 3));
    EXPECT_EQ(histogramCopy->pngId(), PngFormatCodec::kPngHistogram);

    PngGraySignificantBits bits;
    ASSERT_TRUE(bits.setValue(5));
    // reset frees the histogram's clone, so histogramCopy must not be used from here on. The same
    // happens to bitsCopy at the next reset.
    copy.reset(bits.clone());
    auto* bitsCopy = dynamic_cast<PngGraySignificantBits*>(copy.get());
    ASSERT_NE(bitsCopy, nullptr);
    EXPECT_EQ(bitsCopy->getValue(), 5);
    EXPECT_EQ(bitsCopy->pngId(), PngFormatCodec::kPngGraySignificantBits);

    PngText text(AsciiStringBuffer("note"), 32, PngText::kComment);
    copy.reset(text.clone());
    auto* textCopy = dynamic_cast<PngText*>(copy.get());
    ASSERT_NE(textCopy, nullptr);
    EXPECT_EQ(textCopy->keyword(), PngText::kComment);
    StringBuffer value;
    textCopy->getValue(value);
    EXPECT_STREQ(reinterpret_cast<const char*>(value.data()), "note");
}

// Checks values that need no image first, then the conversion of a density per inch to the whole
// pixels per metre that PNG stores.
TEST(PngCodec, GammaAndCompressionDefaultsAndADensityPerInch)
{
    PngGamma gamma;
    double g = 0;
    gamma.getValue(g);
    EXPECT_DOUBLE_EQ(g, 0.45455);
    // 4 does not become a choice of its own: the first choice, of type 0, is selected instead,
    // whereas 9 is kept.
    PngCompression four(4);
    EXPECT_EQ(four.getSelectedIndex(), 0);
    EXPECT_EQ(four.getCompressionType(four.getSelectedIndex()), 0);
    PngCompression nine(9);
    EXPECT_EQ(nine.getCompressionType(nine.getSelectedIndex()), 9);
    TempDir dir;
    PngDensity density;
    // Units 2 is per inch: 300 / 0.0254 is 11811.02, stored as 11811 with the PNG unit 1, the
    // metre.
    density.setUnits(FormatCodecDensity::Units(2));
    density.setValues(300, 300);
    writeGrayWith(dir.file("d.png"), density);
    std::FILE* file = std::fopen(dir.file("d.png").c_str(), "rb");
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Starting values that the expectations reject, so a file that cannot be read or has no pHYs
    // chunk fails them.
    png_uint_32 x = 0, y = 0;
    int unit = -1;
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_read_info(png, info);
        png_get_pHYs(png, info, &x, &y, &unit);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    EXPECT_EQ(x, 11811u);
    EXPECT_EQ(y, 11811u);
    EXPECT_EQ(unit, 1);
}

namespace {

// A gray image of zeros written by libpng alone at its best compression: as compressible as image data gets.
void writeZerosWithLibpng(const std::string& path, png_uint_32 width, png_uint_32 height, int interlace)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(file);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    volatile bool ok = false;
    // One row of zeros is passed again for each line, so even a large image needs the memory of a
    // single row here.
    const std::vector<png_byte> row(width, 0);
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_compression_level(png, 9);
        png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_GRAY, interlace, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        // libpng wants all the rows again in every pass and picks the pixels of the pass itself.
        // There are seven passes for Adam7 and one without interlacing.
        for (int pass = png_set_interlace_handling(png); pass > 0; --pass)
            for (png_uint_32 y = 0; y < height; ++y)
                png_write_row(png, row.data());
        png_write_end(png, info);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    ASSERT_EQ(std::fclose(file), 0);
    ASSERT_TRUE(ok);
}

// Rewrites the width, height and interlace method of a file's header, and the header's CRC with them.
Bytes withHeader(Bytes bytes, std::uint32_t width, std::uint32_t height, std::uint8_t interlace)
{
    // Stores a 32-bit number with its highest byte first, as PNG has them.
    auto put = [&](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes[at + std::size_t(i)] = std::uint8_t(value >> (24 - 8 * i));
    };
    // Signature, then the header's length and type; its data start at 16, its CRC at 29.
    put(16, width);
    put(20, height);
    bytes[28] = interlace;
    // The CRC covers the four bytes of the type and the 13 of data, 17 from offset 12, but not the
    // length. It has to come last, since it is taken over the values just written.
    put(29, std::uint32_t(crc32(0, bytes.data() + 12, 17)));
    return bytes;
}

} // namespace

// A header that declares more rows than its few bytes of image data can inflate to is refused before the rows'
// memory is taken; the most compressible image there is still reads.
TEST(PngCodec, DeclaredSizesThatTheImageDataCannotHoldAreRefusedWithoutTheirMemory)
{
    TempDir dir;
    const std::string zeros = dir.file("zeros.png");
    // The control for the refusals below. Zeros come close to deflate's greatest ratio, about 1032
    // to 1, so a limit set too tight would refuse these valid files.
    writeZerosWithLibpng(zeros, 4000, 4000, PNG_INTERLACE_NONE);
    const std::string interlacedZeros = dir.file("interlaced-zeros.png");
    writeZerosWithLibpng(interlacedZeros, 1000, 1000, PNG_INTERLACE_ADAM7);
    for (const std::string& path : {zeros, interlacedZeros}) {
        const FileSpecifier spec = pathSpec(path);
        std::unique_ptr<ReadImageFileInterface> file(kCodec.openImage(&spec));
        ASSERT_TRUE(file);
        std::unique_ptr<ReadImageFileFrameInterface> frame(file->getFrame(0));
        ASSERT_TRUE(frame);
        const Bytes rows = readRows(*frame);
        EXPECT_TRUE(std::ranges::all_of(rows, [](std::uint8_t b) { return b == 0; })) << path;
    }

    // Holds image data for 1000 x 1000 pixels, and the headers put in front of it claim far more.
    const Bytes small = Testing::readBytes(interlacedZeros);
    struct Case {
        std::uint32_t width, height;
        std::uint8_t interlace;
    };
    // At one byte a pixel these claim 1.6 billion bytes, twice the greatest height that PNG
    // allows, 2147483647, with and without interlacing, and 65535 * 65535 = 4294836225, just below
    // what 32 bits can count.
    for (const Case c :
         {Case{40000, 40000, 1}, Case{1, 0x7FFFFFFF, 1}, Case{1, 0x7FFFFFFF, 0}, Case{65535, 65535, 0}}) {
        const std::string path = dir.file("declared.png");
        // withHeader repairs the header's CRC, so the refusal must come from the size and not from
        // a bad checksum.
        Testing::writeBytes(path, withHeader(small, c.width, c.height, c.interlace));
        // The peak of a process's memory does not fall again, so a child is used, and the peak
        // before and after the read is compared within it. Linux gives ru_maxrss in kilobytes, so
        // the bound is 64 MiB. The child exits with 0 only if the file was refused as corrupt and
        // the peak stayed below that bound.
        EXPECT_EXIT(
            {
                rusage before{};
                ::getrusage(RUSAGE_SELF, &before);
                const FileSpecifier spec = pathSpec(path);
                auto error = thrownBy<FormatCodecException>([&] {
                    // The refusal may come on opening, with the frame or with the rows, so all
                    // three are tried, and a null from one step is not followed by the next.
                    std::unique_ptr<ReadImageFileInterface> file(kCodec.openImage(&spec));
                    std::unique_ptr<ReadImageFileFrameInterface> frame(file ? file->getFrame(0) : nullptr);
                    if (frame)
                        readRows(*frame);
                });
                rusage after{};
                ::getrusage(RUSAGE_SELF, &after);
                const bool refused = error && error->getExceptionType() == FormatCodecException::kCorruptImageFile;
                std::exit(refused && after.ru_maxrss - before.ru_maxrss < 64 * 1024 ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << c.width << " x " << c.height;
    }
}

// Compares crc32Vector with zlib's crc32 over 16 starting offsets and 300 lengths, which takes in
// the empty input and every alignment within 16 bytes, and then over one long run.
TEST(PngCodec, TheChunkCrcIsZlibsAtEveryLengthAndAlignment)
{
    Bytes bytes(1 << 20);
    // A fixed linear generator, so a failure can be repeated. The bytes are taken from bit 23
    // upwards because the low bits of such a generator repeat after short periods.
    std::uint32_t state = 7;
    for (auto& byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<unsigned char>(state >> 23);
    }
    for (std::size_t offset = 0; offset < 16; ++offset)
        for (std::size_t length = 0; length < 300; ++length)
            ASSERT_EQ(crc32Vector(0x1234567u, bytes.data() + offset, length),
                      crc32(0x1234567u, bytes.data() + offset, unsigned(length)))
                << offset << " " << length;
    // Nearly a mebibyte from an odd offset, for code that handles long input in large blocks.
    EXPECT_EQ(crc32Vector(0, bytes.data() + 3, bytes.size() - 3),
              crc32(0, bytes.data() + 3, unsigned(bytes.size() - 3)));
    // The check value of the nine digits.
    const unsigned char digits[] = "123456789";
    EXPECT_EQ(crc32Vector(0, digits, 9), 0xCBF43926u);
}

// Damages one CRC at a time and leaves the data alone. In a critical chunk that must stop the
// read, while in an ancillary one the rows must still come out right.
TEST(PngCodec, ADamagedCriticalChunkIsRefusedAndADamagedAncillaryOneIsDropped)
{
    // Noise that deflate cannot shrink, in image data chunks of a few hundred bytes, beside a text chunk.
    TempDir dir;
    const std::string path = dir.file("chunks.png");
    const int width = 50, height = 40;
    Bytes rgb(std::size_t(width) * height * 3);
    std::uint32_t state = 11;
    for (auto& byte : rgb) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<unsigned char>(state >> 23);
    }
    {
        std::FILE* out = std::fopen(path.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        ASSERT_EQ(setjmp(png_jmpbuf(png)), 0);
        png_init_io(png, out);
        // Limits how much compressed data goes into one IDAT. The 40 rows of 151 bytes with their
        // filter bytes are 6040 bytes of noise, which at 700 a chunk makes about nine chunks and
        // so several places to damage.
        png_set_compression_buffer_size(png, 700);
        png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_text text{};
        text.compression = PNG_TEXT_COMPRESSION_NONE;
        text.key = const_cast<char*>("Comment");
        text.text = const_cast<char*>("a few words");
        png_set_text(png, info, &text, 1);
        std::vector<png_bytep> rows;
        rows.reserve(height);
        for (int y = 0; y < height; ++y)
            rows.push_back(rgb.data() + std::size_t(y) * width * 3);
        png_set_rows(png, info, rows.data());
        png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
        png_destroy_write_struct(&png, &info);
        ASSERT_EQ(std::fclose(out), 0);
    }
    const Bytes whole = Testing::readBytes(path);
    // Taken from the undamaged file, and compared below with what the codec makes of the damaged
    // ones.
    const Rgba expected = referenceDecode(path);
    ASSERT_EQ(expected.width, width);

    // Every chunk in turn, a byte of its CRC flipped, read from a file and from a stream: the data are whole, so
    // that only the CRC can tell.
    int critical = 0, ancillary = 0;
    // Begins after the eight-byte signature. A chunk has 12 bytes beside its data: length, type
    // and CRC.
    for (std::size_t at = 8; at + 12 <= whole.size();) {
        const std::uint32_t length = std::uint32_t(whole[at]) << 24 | std::uint32_t(whole[at + 1]) << 16 |
                                     std::uint32_t(whole[at + 2]) << 8 | whole[at + 3];
        const std::string type(whole.begin() + std::ptrdiff_t(at) + 4, whole.begin() + std::ptrdiff_t(at) + 8);
        SCOPED_TRACE(type + " at " + std::to_string(at));
        // The end is not read for the rows.
        if (type != "IEND") {
            Bytes damaged = whole;
            // The CRC begins at at + 8 + length, and the third of its four bytes is changed.
            damaged[at + 8 + length + 2] ^= 0x10;
            const std::string damagedPath = dir.file("damaged.png");
            Testing::writeBytes(damagedPath, damaged);
            MemoryStream stream(damaged);
            stream.open(DataStreamInterface::kStreamRead);
            const FileSpecifier spec = pathSpec(damagedPath);
            for (bool streamed : {false, true}) {
                Bytes got;
                auto error = thrownBy<FormatCodecException>([&] {
                    std::unique_ptr<ReadImageFileInterface> file(streamed ? kCodec.openImage(&stream)
                                                                          : kCodec.openImage(&spec));
                    std::unique_ptr<ReadImageFileFrameInterface> frame(file->getFrame(0));
                    bool alpha = false;
                    got = readAsRgba(*frame, alpha).pixels;
                });
                if ((type[0] & 0x20) == 0) {
                    ASSERT_TRUE(error) << streamed;
                    EXPECT_EQ(error->getExceptionType(), FormatCodecException::kCorruptImageFile);
                } else {
                    ASSERT_FALSE(error) << streamed;
                    EXPECT_EQ(got, expected.pixels);
                }
            }
            ++((type[0] & 0x20) == 0 ? critical : ancillary);
        }
        at += 12 + length;
    }
    // The header and at least eight pieces of image data must have been tried, which also shows
    // that the small buffer did split the data. The text chunk is the one ancillary chunk.
    EXPECT_GT(critical, 8);
    EXPECT_EQ(ancillary, 1);
}

namespace {

// Adds a complete chunk to the file: length, type, data and CRC, both numbers with the highest
// byte first. type must have at least four characters, and just four are taken.
void appendChunk(Bytes& file, const char* type, const Bytes& data)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        file.push_back(static_cast<unsigned char>(data.size() >> shift));
    // Noted after the length has been written, because the CRC covers the type and the data only.
    const std::size_t start = file.size();
    file.insert(file.end(), type, type + 4);
    file.insert(file.end(), data.begin(), data.end());
    const auto crc = std::uint32_t(crc32(0, file.data() + start, unsigned(file.size() - start)));
    for (int shift = 24; shift >= 0; shift -= 8)
        file.push_back(static_cast<unsigned char>(crc >> shift));
}

} // namespace

// A stream of image data that goes on past the picture is read to the end of the chunk that holds the last row,
// and no further: the next chunk, more of the stream, is neither inflated nor read.
TEST(PngCodec, ReadingStopsWhenThePictureIsDone)
{
    const int width = 16, height = 8;
    Bytes raw;
    // The rows as deflate gets them, each with a filter byte of 0, for no filter, in front of its
    // 16 gray values.
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        for (int x = 0; x < width; ++x)
            raw.push_back(static_cast<unsigned char>(x * 16 + y));
    }
    const Bytes more(std::size_t(1) << 20, 0);
    z_stream z{};
    ASSERT_EQ(deflateInit(&z, 9), Z_OK);
    Bytes first(4096), second(8192);
    z.next_in = raw.data();
    z.avail_in = unsigned(raw.size());
    z.next_out = first.data();
    z.avail_out = unsigned(first.size());
    // A sync flush puts out all the input so far, ending on a whole byte, without ending the
    // stream. The first chunk thus holds the whole picture, and yet the stream goes on into the
    // second.
    ASSERT_EQ(deflate(&z, Z_SYNC_FLUSH), Z_OK);
    first.resize(first.size() - z.avail_out);
    z.next_in = const_cast<unsigned char*>(more.data());
    z.avail_in = unsigned(more.size());
    z.next_out = second.data();
    z.avail_out = unsigned(second.size());
    // The mebibyte of zeros shrinks to roughly a thousandth and fits in the 8192 bytes. A return
    // of Z_STREAM_END confirms that the stream was finished.
    ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    second.resize(second.size() - z.avail_out);
    deflateEnd(&z);

    Bytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // Width and height are placed in the last of their four bytes, which works for values below
    // 256. After them come depth 8 and colour type 0, which is gray.
    appendChunk(file, "IHDR", {0, 0, 0, width, 0, 0, 0, height, 8, 0, 0, 0, 0});
    appendChunk(file, "IDAT", first);
    // The offset just behind the first IDAT, its CRC included, which is where the reader is
    // expected to stop.
    const std::size_t picture = file.size();
    appendChunk(file, "IDAT", second);
    appendChunk(file, "IEND", {});

    MemoryStream stream(file);
    stream.open(DataStreamInterface::kStreamRead);
    std::unique_ptr<ReadImageFileInterface> opened(kCodec.openImage(&stream));
    std::unique_ptr<ReadImageFileFrameInterface> frame(opened->getFrame(0));
    Bytes expected;
    // Leaves out the filter bytes: row y runs from y * 17 + 1 up to (y + 1) * 17.
    for (int y = 0; y < height; ++y)
        expected.insert(expected.end(), raw.begin() + y * (width + 1) + 1, raw.begin() + (y + 1) * (width + 1));
    EXPECT_EQ(readRows(*frame), expected);
    // Moving by 0 from the current place returns the position. If it still equals picture, not
    // even the head of the next chunk has been read.
    EXPECT_EQ(stream.seek(0, SeekableDataStreamInterface::kSeekCurrent), int(picture));
}

// A compression, filter or interlace method other than those defined is a layout that is not read, named when the
// file is opened.
TEST(PngCodec, MethodsThatAreNotDefinedAreNamedWhenOpened)
{
    // Two rows of two gray pixels, each behind its filter byte. The image data are valid, so only
    // the methods in the header can cause the refusal.
    const Bytes rows = {0, 1, 2, 0, 3, 4};
    // compress takes the room available in size and leaves the length used there, hence the resize
    // afterwards.
    uLongf size = compressBound(uLong(rows.size()));
    Bytes data(size);
    ASSERT_EQ(compress(data.data(), &size, rows.data(), uLong(rows.size())), Z_OK);
    data.resize(size);
    // Three method bytes for the header and the message that they must produce.
    struct Case {
        unsigned char compression, filter, interlace;
        const char* words;
    };
    // The message names just the methods that are out of range, joined with commas and an "and".
    // PNG defines compression 0, filter 0, and interlace 0 and 1, so a 0 in a case stays
    // unmentioned.
    const Case cases[] = {
        {1, 0, 0, "a PNG of compression method 1 that no codec reads"},
        {0, 7, 0, "a PNG of filter method 7 that no codec reads"},
        {2, 1, 0, "a PNG of compression method 2 and filter method 1 that no codec reads"},
        {0, 0, 2, "a PNG of interlace method 2 that no codec reads"},
        {3, 4, 5, "a PNG of compression method 3, filter method 4 and interlace method 5 that no codec reads"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        Bytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
        // appendChunk computes a matching CRC, so the header counts as undamaged and the methods
        // themselves are judged.
        appendChunk(file, "IHDR", {0, 0, 0, 2, 0, 0, 0, 2, 8, 0, c.compression, c.filter, c.interlace});
        appendChunk(file, "IDAT", data);
        appendChunk(file, "IEND", {});
        const std::string path = dir.file("method.png");
        Testing::writeBytes(path, file);
        EXPECT_EQ(kCodec.isDecodableFile(pathSpec(path), nullptr), ImageFormatCodec::kRecognisedNotDecodable);
        MemoryStream stream(file);
        stream.open(DataStreamInterface::kStreamRead);
        for (const bool streamed : {false, true}) {
            const FileSpecifier spec = pathSpec(path);
            // Opening alone must throw, since neither a frame nor rows are asked for.
            auto error = thrownBy<FormatCodecException>([&] {
                std::unique_ptr<ReadImageFileInterface> opened(streamed ? kCodec.openImage(&stream)
                                                                        : kCodec.openImage(&spec));
            });
            ASSERT_TRUE(error);
            // An unsupported layout and not a corrupt file, in line with the answer
            // kRecognisedNotDecodable above.
            EXPECT_EQ(error->getExceptionType(), FormatCodecException::kUnsupportedDataModel);
            EXPECT_EQ(Testing::messageOf(*error), c.words);
        }
    }
}
