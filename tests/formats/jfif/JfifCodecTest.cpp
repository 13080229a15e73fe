/*
 * Checks the JPEG codec against libjpeg: the pixels it delivers must equal those of a separate
 * libjpeg decode byte for byte, both for a folder of corpus files and for files written by the
 * tests. Reading goes from codec to file to frame to row iterator, with data taken from a path,
 * from a stream or through a row provider. Writing fills in a frame's settings, properties first,
 * and then passes the frame and a source of rows to the file writer. Further tests cut, flip or
 * edit bytes and expect the codec's own exception with the right type. Tests that cannot do
 * without the corpus skip themselves when it is absent.
 */
#include <ovin/base/FileSpecifier.h>
#include <ovin/codec/FormatCodecException.h>
#include <ovin/codec/ReadImageFileFrameInterface.h>
#include <ovin/codec/ReadImageFileInterface.h>
#include <ovin/codec/RowIteratorInterface.h>
#include <ovin/codec/WriteImageFileFrameInterface.h>
#include <ovin/codec/WriteImageFileInterface.h>
#include <ovin/formats/jfif/JfifFormatCodec.h>
#include <ovin/pixel/DataBuffer.h>
#include <ovin/rows/ReadRowProviderImp.h>

#include "support/Files.h"
#include "support/MemoryStream.h"
#include "support/Rows.h"
#include "support/Thrown.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <jpeglib.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace Ovin;
using Testing::Bytes;
using Testing::FailingStream;
using Testing::MemoryStream;
using Testing::pathSpec;
using Testing::TempDir;
using Testing::thrownBy;
using Testing::VectorRows;

namespace {

// Rows lie top to bottom with no padding between them, so pixels holds width * height *
// bytesPerPixel bytes and two decodes can be compared as plain byte arrays.
struct Decoded {
    int width = 0;
    int height = 0;
    int bytesPerPixel = 0;
    Bytes pixels;
};

// The reference: libjpeg on its own, accurate integer DCT, rows widened as the codec delivers them.
Decoded referenceDecode(const Bytes& bytes)
{
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    // The standard error handler ends the process on a fatal error, so this function must be given
    // only data that libjpeg can decode.
    info.err = jpeg_std_error(&errors);
    // Replaces the handler's printing to stderr with nothing.
    errors.output_message = [](j_common_ptr) {};
    jpeg_create_decompress(&info);
    // The bytes are read in place, so they must stay alive until the decoder is destroyed.
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    // Colour is asked for as four bytes per pixel, to match the codec's 32-bit rows. libjpeg turns
    // YCCK into CMYK but does not go on to RGB, so those files are converted by hand below. Gray
    // keeps its default of one byte.
    if (info.jpeg_color_space == JCS_RGB || info.jpeg_color_space == JCS_YCbCr)
        info.out_color_space = JCS_EXT_RGBX;
    else if (cmyk)
        info.out_color_space = JCS_CMYK;
    // Another DCT method may round differently, and the comparisons here allow no difference at
    // all.
    info.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&info);
    Decoded out;
    // The output size and component count are settled by jpeg_start_decompress, so they are read
    // after it and not before.
    out.width = int(info.output_width);
    out.height = int(info.output_height);
    out.bytesPerPixel = info.output_components;
    out.pixels.resize(std::size_t(out.width) * out.height * out.bytesPerPixel);
    while (info.output_scanline < info.output_height) {
        // jpeg_read_scanlines moves output_scanline on, so the target address has to be worked out
        // again on each pass.
        JSAMPROW row = out.pixels.data() + std::size_t(info.output_scanline) * out.width * out.bytesPerPixel;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    if (cmyk) {
        // The samples are taken as inverted ink, 255 meaning none. A sample of 100 with a K of 128
        // gives v = 0.608 and k = 0.498, so 1 - 0.608 * 0.502 - 0.498 is 0.197, which scales to
        // 50. With K at 255, k is 0 and the sample comes through unchanged.
        for (std::size_t i = 0; i < out.pixels.size(); i += 4) {
            const double k = (255.0 - out.pixels[i + 3]) / 255.0;
            for (int c = 0; c < 3; ++c) {
                const double v = (255.0 - out.pixels[i + c]) / 255.0;
                out.pixels[i + c] = static_cast<std::uint8_t>(std::floor(((1.0 - v * (1.0 - k)) - k) * 255.0 + 0.5));
            }
            // The place of K becomes the constant fourth byte. It may be overwritten now because k
            // was taken before the loop over the colours.
            out.pixels[i + 3] = 255;
        }
    }
    return out;
}

// Reads a whole frame in the order the iterator requires: begin, one getRow per row, done. Without
// an iterator it records a test failure and returns an empty result, so callers do not crash on
// null.
Decoded readAll(ReadImageFileFrameInterface& frame)
{
    std::unique_ptr<RowIteratorInterface> rows(frame.getRowIterator());
    EXPECT_TRUE(rows);
    Decoded out;
    if (!rows)
        return out;
    out.width = rows->numColumns();
    out.height = rows->numRows();
    // Dividing by the width works because rows are delivered without padding.
    out.bytesPerPixel = rows->rowBytes() / out.width;
    DataBuffer row(rows->rowBytes());
    rows->beginReadingRows();
    for (int y = 0; y < out.height; ++y) {
        // The pointer moves before each row but the first, so it is never pushed past the last
        // row.
        if (y > 0)
            rows->incrementRowPointer();
        rows->getRow(&row);
        out.pixels.insert(out.pixels.end(), row.dataPtr(), row.dataPtr() + row.numBytes());
    }
    rows->doneReadingRows();
    return out;
}

// The rows as a file read descriptor hands them out: through the provider over the frame's iterator.
Decoded readByProvider(ReadImageFileFrameInterface& frame)
{
    // The iterator goes to the provider as a raw pointer and is not deleted here. Nor are
    // beginReadingRows and doneReadingRows called: driving the iterator is left to the provider.
    // The row size is noted before the handover.
    RowIteratorInterface* iterator = frame.getRowIterator();
    EXPECT_TRUE(iterator);
    Decoded out;
    if (!iterator)
        return out;
    const int rowBytes = iterator->rowBytes();
    ReadRowProviderImp rows(iterator, nullptr);
    out.width = rows.size().width;
    out.height = rows.size().height;
    out.bytesPerPixel = rowBytes / out.width;
    DataBuffer row(rowBytes);
    while (rows.rowsRemaining() > 0) {
        rows.getNextRow(row);
        out.pixels.insert(out.pixels.end(), row.dataPtr(), row.dataPtr() + row.numBytes());
    }
    return out;
}

// A gentle ramp, which JPEG keeps with little loss. At the 37 by 23 used for the round trip the
// highest colour value is 36 * 3 + 22 * 2 + 2 * 20 = 192, so nothing wraps past 255 to make a hard
// edge. A fourth channel is a constant 255.
Bytes gradient(int width, int height, int bpp)
{
    Bytes out(std::size_t(width) * height * bpp);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < bpp; ++c)
                out[(std::size_t(y) * width + x) * bpp + c] = std::uint8_t(c == 3 ? 255 : x * 3 + y * 2 + c * 20);
    return out;
}

// The writer must already have an output, or it gives no frame to fill in. Colour is described as
// 32 bits with 24 used, matching the four-byte rows of gradient().
std::unique_ptr<WriteImageFileFrameInterface> frameFor(WriteImageFileInterface& file, bool gray, int width, int height)
{
    std::unique_ptr<WriteImageFileFrameInterface> frame(file.newWriteImageFileFrameInterface());
    frame->setDataModel(gray ? DataModelAttributes::kModelGray : DataModelAttributes::kModelRgb);
    // Height comes before width in this call, unlike in the parameters above.
    frame->setDimensions(height, width);
    frame->setBitsPerPixel(gray ? 8 : 32);
    frame->setBitsUsedPerPixel(gray ? 8 : 24);
    return frame;
}

const JfifFormatCodec kCodec;

} // namespace

TEST(JfifCodec, EveryDecodableCorpusFileMatchesLibjpeg)
{
    const auto files = Testing::corpusFiles("jpeg");
    if (files.empty())
        GTEST_SKIP() << "no corpus";
    // Counts full comparisons, so a codec that answered not decodable for nearly the whole corpus
    // could not pass.
    int decoded = 0;
    for (const auto& path : files) {
        SCOPED_TRACE(path.string());
        const FileSpecifier spec = pathSpec(path);
        const auto answer = kCodec.isDecodableFile(spec, nullptr);
        std::unique_ptr<ReadImageFileInterface> file(kCodec.openImage(&spec));
        ASSERT_TRUE(file);
        if (answer != ImageFormatCodec::kDecodable) {
            // Damaged, or of a layout that is not read, which is named when the frame is made: a refusal or the
            // codec's own error, never a crash.
            auto error = thrownBy<FormatCodecException>([&] {
                std::unique_ptr<ReadImageFileFrameInterface> frame(file->getFrame(0));
                if (frame)
                    readAll(*frame);
            });
            // An error is allowed here but not demanded. When one comes, its type has to agree
            // with the earlier answer: an unsupported layout for a recognised file, corrupt data
            // for the rest.
            if (error && answer == ImageFormatCodec::kRecognisedNotDecodable) {
                EXPECT_EQ(error->getExceptionType(), FormatCodecException::kUnsupportedDataModel);
                EXPECT_NE(Testing::messageOf(*error).find("-bit JPEG ("), std::string::npos);
            } else if (error) {
                EXPECT_EQ(error->getExceptionType(), FormatCodecException::kCorruptImageFile);
            }
            // These files must not get as far as referenceDecode, where a fatal libjpeg error
            // would end the whole test program.
            continue;
        }
        const Decoded expected = referenceDecode(Testing::readBytes(path));
        std::unique_ptr<ReadImageFileFrameInterface> frame(file->getFrame(0));
        ASSERT_TRUE(frame);
        int rows = 0, columns = 0;
        frame->dimensions(rows, columns);
        EXPECT_EQ(rows, expected.height);
        EXPECT_EQ(columns, expected.width);
        const Decoded got = readAll(*frame);
        EXPECT_EQ(got.pixels, expected.pixels);
        EXPECT_EQ(readByProvider(*frame).pixels, expected.pixels);
        // CMYK files count as RGB, since they have been converted and have four bytes per pixel in
        // both results.
        EXPECT_EQ(frame->dataModel(),
                  expected.bytesPerPixel == 1 ? DataModelAttributes::kModelGray : DataModelAttributes::kModelRgb);

        // The same from a stream, twice: a second iterator starts again from the first byte.
        MemoryStream stream(Testing::readBytes(path));
        // The stream is opened for reading by the caller before the codec is given it.
        stream.open(DataStreamInterface::kStreamRead);
        std::unique_ptr<ReadImageFileInterface> streamed(kCodec.openImage(&stream));
        std::unique_ptr<ReadImageFileFrameInterface> streamFrame(streamed->getFrame(0));
        EXPECT_EQ(readAll(*streamFrame).pixels, expected.pixels);
        EXPECT_EQ(readAll(*streamFrame).pixels, expected.pixels);
        ++decoded;
    }
    EXPECT_GT(decoded, 5);
}

TEST(JfifCodec, TwoIteratorsOfOneFrameReadIndependently)
{
    const auto files = Testing::corpusFiles("jpeg");
    if (files.empty())
        GTEST_SKIP() << "no corpus";
    const auto hopper = std::find_if(files.begin(), files.end(), [](auto& p) { return p.filename() == "hopper.jpg"; });
    ASSERT_NE(hopper, files.end());
    const FileSpecifier spec = pathSpec(*hopper);
    std::unique_ptr<ReadImageFileInterface> file(kCodec.openImage(&spec));
    std::unique_ptr<ReadImageFileFrameInterface> frame(file->getFrame(0));
    std::unique_ptr<RowIteratorInterface> a(frame->getRowIterator());
    std::unique_ptr<RowIteratorInterface> b(frame->getRowIterator());
    DataBuffer rowA(a->rowBytes()), rowB(b->rowBytes());
    // The calls are interleaved on purpose: a is started and moved to row 1, then b is started and
    // read from row 0. If both shared one decoder, starting b would throw a back to the top.
    a->beginReadingRows();
    // Row 0 is passed over without being fetched, and the row read from a later must still be row
    // 1.
    a->incrementRowPointer();
    b->beginReadingRows();
    b->getRow(&rowB);
    Decoded expected = referenceDecode(Testing::readBytes(*hopper));
    EXPECT_TRUE(std::equal(rowB.dataPtr(), rowB.dataPtr() + rowB.numBytes(), expected.pixels.begin()));
    a->getRow(&rowA);
    // One row's worth of bytes into the reference picture is where row 1 begins.
    EXPECT_TRUE(
        std::equal(rowA.dataPtr(), rowA.dataPtr() + rowA.numBytes(), expected.pixels.begin() + rowA.numBytes()));
    a->doneReadingRows();
    b->doneReadingRows();
}

TEST(JfifCodec, DecodabilityAnswers)
{
    TempDir dir;
    const std::string shortFile = dir.file("short.jpg");
    // These three bytes are the start of a JPEG, but too few for the codec to recognise one.
    Testing::writeBytes(shortFile, Bytes{0xFF, 0xD8, 0xFF});
    const std::string comment = dir.file("fe.jpg");
    Testing::writeBytes(comment, Bytes{0xFF, 0xD8, 0xFE, 0x00, 0x01});
    const std::string cut = dir.file("cut.jpg");
    // The segment declares 0x10 = 16 bytes, its two length bytes included, and the file ends after
    // four of them. That is recognised as a JPEG, but a damaged one.
    Testing::writeBytes(cut, Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F'});
    EXPECT_EQ(kCodec.isDecodableFile(pathSpec(shortFile), nullptr), ImageFormatCodec::kNotDecodable);
    // A start of image and then no marker: libjpeg would pass over the bytes that follow, and finds none.
    EXPECT_EQ(kCodec.isDecodableFile(pathSpec(comment), nullptr), ImageFormatCodec::kRecognisedDamaged);
    EXPECT_EQ(kCodec.isDecodableFile(pathSpec(cut), nullptr), ImageFormatCodec::kRecognisedDamaged);
    // The same file named as a reference instead of a path is not looked into, so the answer is
    // not decodable and not damaged.
    EXPECT_EQ(kCodec.isDecodableFile(FileSpecifier(AsciiStringBuffer(cut.c_str()), FileSpecifier::kReference), nullptr),
              ImageFormatCodec::kNotDecodable);
    EXPECT_EQ(kCodec.isDecodableFile(pathSpec(""), nullptr), ImageFormatCodec::kNotDecodable);
    // Without a corpus this loop has nothing to go through, so the checks above run in any case
    // and the test needs no skip.
    for (const auto& path : Testing::corpusFiles("jpeg"))
        if (path.filename().string().find("arith") != std::string::npos) {
            EXPECT_EQ(kCodec.isDecodableFile(pathSpec(path), nullptr), ImageFormatCodec::kDecodable) << path;
        }
}

TEST(JfifCodec, TruncatedAndDamagedDataNeverCrash)
{
    const auto files = Testing::corpusFiles("jpeg");
    if (files.empty())
        GTEST_SKIP() << "no corpus";
    const Bytes whole = Testing::readBytes(files.front().parent_path() / "hopper.jpg");
    // The cuts go from nothing at all, through the headers and the picture data, to a file that
    // lacks just its last byte.
    for (std::size_t length : {std::size_t(0), std::size_t(2), std::size_t(20), std::size_t(200), whole.size() / 3,
                               whole.size() / 2, whole.size() - 1}) {
        for (bool flip : {false, true}) {
            Bytes bytes(whole.begin(), whole.begin() + std::ptrdiff_t(length));
            // Every 97th byte from the eighth on is changed, so the opening bytes stay intact and
            // the data still starts as a JPEG. The two shortest cuts have no byte at index 7 and
            // come out the same as without flipping.
            if (flip)
                for (std::size_t i = 7; i < bytes.size(); i += 97)
                    bytes[i] ^= 0x5A;
            MemoryStream stream(bytes);
            stream.open(DataStreamInterface::kStreamRead);
            std::unique_ptr<ReadImageFileInterface> file(kCodec.openImage(&stream));
            auto error = thrownBy<FormatCodecException>([&] {
                std::unique_ptr<ReadImageFileFrameInterface> frame(file->getFrame(0));
                if (frame)
                    readAll(*frame);
            });
            // Rows past the end of the data are never made up: every cut file is refused.
            if (!flip) {
                ASSERT_TRUE(error) << length;
            }
            // Flipped data may still decode, into a wrong picture, so no error is demanded of it;
            // one that does come must have the corrupt-file type.
            if (error) {
                EXPECT_EQ(error->getExceptionType(), FormatCodecException::kCorruptImageFile);
            }
        }
    }
}

// A file longer than what the decoder reads at a time, cut at and around the ends of its reads, from a file and
// from a stream: every cut is refused, and the whole file still gives libjpeg's own picture.
TEST(JfifCodec, FilesLongerThanOneReadAreRefusedWhereverTheyAreCut)
{
    const auto files = Testing::corpusFiles("jpeg");
    if (files.empty())
        GTEST_SKIP() << "no corpus";
    Bytes whole;
    std::filesystem::path source;
    for (const auto& path : files) {
        const Bytes bytes = Testing::readBytes(path);
        // More than 69,632 bytes makes every fixed length below, up to 65537, a real cut. It also
        // keeps the cut two bytes before the end clear of them.
        if (bytes.size() > 65536 + 4096 &&
            kCodec.isDecodableFile(pathSpec(path), nullptr) == ImageFormatCodec::kDecodable) {
            whole = bytes;
            source = path;
            break;
        }
    }
    // With a corpus present but no file long enough the test fails instead of skipping, so this
    // coverage cannot disappear unnoticed.
    ASSERT_FALSE(whole.empty()) << "no decodable corpus JPEG is longer than one read";
    SCOPED_TRACE(source.string());
    TempDir dir;
    const Decoded expected = referenceDecode(whole);
    // One byte to either side of 4096 and of 65536, and 65536 itself, then a file short of only
    // its last two bytes, and last the whole file as the case that must succeed.
    for (std::size_t length : {std::size_t(4095), std::size_t(4097), std::size_t(65535), std::size_t(65536),
                               std::size_t(65537), whole.size() - 2, whole.size()}) {
        SCOPED_TRACE(length);
        const Bytes bytes(whole.begin(), whole.begin() + std::ptrdiff_t(length));
        const std::string path = dir.file("cut" + std::to_string(length) + ".jpg");
        Testing::writeBytes(path, bytes);
        const FileSpecifier spec = pathSpec(path);
        MemoryStream stream(bytes);
        stream.open(DataStreamInterface::kStreamRead);
        std::unique_ptr<ReadImageFileInterface> fromFile(kCodec.openImage(&spec));
        std::unique_ptr<ReadImageFileInterface> fromStream(kCodec.openImage(&stream));
        // The file opened by path is read twice, first through its iterator and later through the
        // provider, so it must be able to give a second frame after the first one failed.
        for (const auto& read :
             {std::pair{fromFile.get(), false}, std::pair{fromStream.get(), false}, std::pair{fromFile.get(), true}}) {
            ReadImageFileInterface* file = read.first;
            const bool byProvider = read.second;
            ASSERT_TRUE(file);
            Decoded got;
            auto error = thrownBy<FormatCodecException>([&] {
                std::unique_ptr<ReadImageFileFrameInterface> frame(file->getFrame(0));
                // A failed assertion leaves only the lambda. The test goes on with got empty and
                // no error, and the checks below then fail for every length.
                ASSERT_TRUE(frame);
                got = byProvider ? readByProvider(*frame) : readAll(*frame);
            });
            if (length == whole.size()) {
                EXPECT_FALSE(error);
                EXPECT_EQ(got.pixels, expected.pixels);
            } else {
                ASSERT_TRUE(error);
                EXPECT_EQ(error->getExceptionType(), FormatCodecException::kCorruptImageFile);
            }
        }
    }
}

TEST(JfifCodec, RoundTripsThroughFilesAndStreams)
{
    TempDir dir;
    for (bool gray : {true, false}) {
        SCOPED_TRACE(gray ? "gray" : "rgb");
        // Neither side is a multiple of 8, so the right and bottom edges fall inside a JPEG block
        // and the padding must not show up in the rows.
        const int width = 37, height = 23, bpp = gray ? 1 : 4;
        const Bytes pixels = gradient(width, height, bpp);

        const std::string path = dir.file(gray ? "g.jpg" : "c.jpg");
        std::unique_ptr<WriteImageFileInterface> writer(kCodec.writeImage());
        ASSERT_TRUE(writer->setFileName(pathSpec(path)));
        auto frame = frameFor(*writer, gray, width, height);
        // Properties have to be on the frame before it is written, as the file is produced in that
        // one call.
        JfifComment comment(AsciiStringBuffer("made here"), 100);
        EXPECT_TRUE(frame->setProperty(&comment));
        JfifDensity density;
        density.setUnits(FormatCodecDensity::Units(2));
        // Two different values, so that a swap of horizontal and vertical would be noticed when
        // they are read back.
        density.setValues(300.0, 150.0);
        EXPECT_TRUE(frame->setProperty(&density));
        VectorRows rows(width, height, width * bpp, pixels);
        EXPECT_TRUE(writer->writeImageFileFrame(frame.get(), &rows));
        EXPECT_FALSE(writer->writeImageFileFrame(frame.get(), &rows)); // one frame only

        MemoryStream out;
        out.open(DataStreamInterface::kStreamWrite);
        std::unique_ptr<WriteImageFileInterface> streamWriter(kCodec.writeImage(&out));
        auto streamFrame = frameFor(*streamWriter, gray, width, height);
        EXPECT_TRUE(streamFrame->setProperty(&comment));
        EXPECT_TRUE(streamFrame->setProperty(&density));
        // A fresh source, because the first one has already handed out its rows.
        VectorRows again(width, height, width * bpp, pixels);
        EXPECT_TRUE(streamWriter->writeImageFileFrame(streamFrame.get(), &again));
        const Bytes fileBytes = Testing::readBytes(path);
        // The output must not depend on where it goes: the stream and the file receive the same
        // bytes.
        EXPECT_EQ(out.bytes(), fileBytes);

        const FileSpecifier spec = pathSpec(path);
        EXPECT_EQ(kCodec.isDecodableFile(spec, nullptr), ImageFormatCodec::kDecodable);
        std::unique_ptr<ReadImageFileInterface> file(kCodec.openImage(&spec));
        std::unique_ptr<ReadImageFileFrameInterface> read(file->getFrame(0));
        EXPECT_EQ(read->dataModel(), gray ? DataModelAttributes::kModelGray : DataModelAttributes::kModelRgb);
        EXPECT_EQ(read->bitsUsedPerPixel(), gray ? 8 : 24);
        const Decoded got = readAll(*read);
        // Two separate measures: decoding must equal libjpeg's exactly, while the loss from
        // encoding may move a sample by at most 12 from the original.
        EXPECT_EQ(got.pixels, referenceDecode(fileBytes).pixels);
        ASSERT_EQ(got.pixels.size(), pixels.size());
        int worst = 0;
        for (std::size_t i = 0; i < pixels.size(); ++i)
            worst = std::max(worst, std::abs(int(got.pixels[i]) - int(pixels[i])));
        EXPECT_LE(worst, 12);

        std::unique_ptr<FormatCodecPropertyInterface> readDensity(read->getProperty(kPropertyDensity));
        ASSERT_TRUE(readDensity);
        double x = 0, y = 0;
        FormatCodecDensity::Units units{};
        auto* d = dynamic_cast<FormatCodecDensity*>(readDensity.get());
        d->getValues(x, y);
        d->getUnits(units);
        EXPECT_EQ(x, 300.0);
        EXPECT_EQ(y, 150.0);
        EXPECT_EQ(int(units), 2);
        std::unique_ptr<FormatCodecPropertyInterface> readComment(read->getProperty(comment.getName()));
        ASSERT_TRUE(readComment);
        // The property's own name, passed back as 8-bit text, must find the same property as the
        // name object does.
        std::unique_ptr<FormatCodecPropertyInterface> byEightBitName(
            read->getProperty(AsciiStringBuffer(reinterpret_cast<const char*>(comment.getName().data()))));
        EXPECT_TRUE(dynamic_cast<JfifComment*>(byEightBitName.get()));
        StringBuffer text;
        dynamic_cast<JfifComment*>(readComment.get())->getValue(text);
        EXPECT_STREQ(reinterpret_cast<const char*>(text.data()), "made here");
    }
}

TEST(JfifCodec, WriterRefusesWhatDoesNotFitAndReportsFailures)
{
    TempDir dir;
    const Bytes pixels = gradient(8, 8, 4);
    // False covers two refusals, of the name and of the write, so the cases below do not need to
    // know at which step the codec gave up. A cancelAfter of -1 lets all the rows through.
    auto attempt = [&](const std::string& path, int rowsWidth, int cancelAfter) {
        std::unique_ptr<WriteImageFileInterface> writer(kCodec.writeImage());
        if (!writer->setFileName(pathSpec(path)))
            return false;
        auto frame = frameFor(*writer, false, 8, 8);
        // The frame stays 8 wide whatever rowsWidth is. With 4, the source offers rows of 16 bytes
        // to a frame that needs 32.
        VectorRows rows(rowsWidth, 8, rowsWidth * 4, gradient(rowsWidth, 8, 4), cancelAfter);
        return writer->writeImageFileFrame(frame.get(), &rows);
    };
    EXPECT_TRUE(attempt(dir.file("ok.jpg"), 8, -1));
    EXPECT_FALSE(attempt(dir.file("narrow.jpg"), 4, -1));        // rows narrower than the frame
    EXPECT_FALSE(attempt(dir.file("cancel.jpg"), 8, 3));         // cancelled after three rows
    EXPECT_FALSE(attempt(dir.file("missing/dir/x.jpg"), 8, -1)); // refused when it is named

    // A full disk: the data cannot be stored.
    {
        std::unique_ptr<WriteImageFileInterface> writer(kCodec.writeImage());
        // On Linux this device can be opened, but writes to it fail for lack of space. The name is
        // therefore accepted and the error appears only while writing. So small a picture may wait
        // in a buffer until it is flushed, so a failure at that point has to be reported too.
        writer->setFileName(pathSpec("/dev/full"));
        auto frame = frameFor(*writer, false, 8, 8);
        VectorRows rows(8, 8, 32, pixels);
        // Lost output is an exception, whereas a cancelled or ill-fitting write above only returns
        // false.
        auto error = thrownBy<FormatCodecException>([&] { writer->writeImageFileFrame(frame.get(), &rows); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->getExceptionType(), FormatCodecException::kCorruptImageFile);
    }
    // A stream that refuses every write: the codec's error, and the stream is closed.
    {
        FailingStream stream;
        std::unique_ptr<WriteImageFileInterface> writer(kCodec.writeImage(&stream));
        auto frame = frameFor(*writer, false, 8, 8);
        VectorRows rows(8, 8, 32, pixels);
        auto error = thrownBy<FormatCodecException>([&] { writer->writeImageFileFrame(frame.get(), &rows); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->getExceptionType(), FormatCodecException::kCorruptImageFile);
        // The close has to happen on the error path as well. More than one close is accepted.
        EXPECT_GE(stream.closes, 1);
    }
}

TEST(JfifCodec, FrameSettingsAndCodecAnswers)
{
    std::unique_ptr<WriteImageFileInterface> writer(kCodec.writeImage());
    // No frame before an output is named.
    EXPECT_EQ(std::unique_ptr<WriteImageFileFrameInterface>(writer->newWriteImageFileFrameInterface()), nullptr);
    TempDir dir;
    ASSERT_TRUE(writer->setFileName(pathSpec(dir.file("settings.jpg"))));
    std::unique_ptr<WriteImageFileFrameInterface> frame(writer->newWriteImageFileFrameInterface());
    EXPECT_FALSE(frame->requiredPropertiesSet());
    frame->setDataModel(DataModelAttributes::kModelRgb);
    // RGB is held in four-byte pixels, so 24 is refused as the size of a pixel while it is
    // accepted below as the number of bits used.
    auto bad = thrownBy<FormatCodecException>([&] { frame->setBitsPerPixel(24); });
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->getExceptionType(), FormatCodecException::kInvalidPixelLayout);
    EXPECT_FALSE(thrownBy<FormatCodecException>([&] { frame->setBitsUsedPerPixel(24); }));
    auto palette = thrownBy<FormatCodecException>([&] { frame->setNumPaletteEntries(2); });
    ASSERT_TRUE(palette);
    EXPECT_EQ(palette->getExceptionType(), FormatCodecException::kInvalidParameter);
    frame->setDimensions(1, 1);
    // The model, the bits used and the dimensions are enough. The only attempt to set the bits per
    // pixel threw, so that setting is not needed for a frame to be complete.
    EXPECT_TRUE(frame->requiredPropertiesSet());
    const JfifCompression quality;
    // The quality was never set on this frame, yet the frame offers it.
    std::unique_ptr<FormatCodecPropertyInterface> byName(frame->getProperty(quality.getName()));
    EXPECT_TRUE(dynamic_cast<JfifCompression*>(byName.get()));
    EXPECT_FALSE(frame->getProperty(AsciiStringBuffer("nothing")));
    // The same name as 8-bit text, and as wide text, finds the same property.
    const std::string text(reinterpret_cast<const char*>(quality.getName().data()));
    std::unique_ptr<FormatCodecPropertyInterface> byEightBitName(frame->getProperty(AsciiStringBuffer(text.c_str())));
    EXPECT_TRUE(dynamic_cast<JfifCompression*>(byEightBitName.get()));
    // One 32-bit unit per character, with a zero unit at the end. The length passed on is in
    // bytes, four for each unit, and includes the terminator.
    std::vector<std::uint32_t> wide(text.begin(), text.end());
    wide.push_back(0);
    const StringBuffer wideName(int(wide.size() * 4), reinterpret_cast<const unsigned char*>(wide.data()),
                                StringBuffer::kWide);
    std::unique_ptr<FormatCodecPropertyInterface> byWideName(frame->getProperty(wideName));
    EXPECT_TRUE(dynamic_cast<JfifCompression*>(byWideName.get()));
    // One extra letter must find nothing, so names are compared whole and not by their beginning.
    EXPECT_FALSE(frame->getProperty(AsciiStringBuffer((text + "x").c_str())));

    JfifDensity density;
    double x = 0, y = 0;
    // Densities are kept as whole numbers, rounded to the nearest: 299.5 becomes 300 and 72.4
    // becomes 72.
    density.setValues(299.5, 72.4);
    density.getValues(x, y);
    EXPECT_EQ(x, 300.0);
    EXPECT_EQ(y, 72.0);
    // A JFIF header has 16 bits for each density, up to 65535. One more does not fit and reads
    // back as 0, not as the largest value.
    density.setValues(65536.0, 1.0);
    density.getValues(x, y);
    EXPECT_EQ(x, 0.0);

    // A stand-alone set of attributes in which only the model and the two bit counts vary; the
    // other answers are fixed and the same for every case below.
    struct Model final : DataModelAttributes {
        Model(DataModelType t, BitsPerPixel b, int used) : t_(t), b_(b), used_(used) {}
        BitsPerPixel bitsPerPixel() const override { return b_; }
        int bitsUsedPerPixel() const override { return used_; }
        DataModelType dataModelType() const override { return t_; }
        PixelType pixelType() const override { return kPixel8; }
        DataType dataType() const override { return kDataUnsigned; }
        BitFields bitFields() const override { return kFieldsNone; }
        ChannelOrder channelOrder() const override { return kOrderNone; }
        DataModelType t_;
        BitsPerPixel b_;
        int used_;
    };
    const Model gray(DataModelAttributes::kModelGray, DataModelAttributes::kBits8, 8);
    const Model rgb24(DataModelAttributes::kModelRgb, DataModelAttributes::kBits32, 24);
    const Model rgb32(DataModelAttributes::kModelRgb, DataModelAttributes::kBits32, 32);
    const Model bitonal(DataModelAttributes::kModelBitonal, DataModelAttributes::kBits1, 1);
    // 65500 is the longest side that libjpeg accepts, a little under the 65535 that the file
    // format could express.
    EXPECT_TRUE(kCodec.isEncodableImage(gray, Size(65500, 1)));
    EXPECT_FALSE(kCodec.isEncodableImage(gray, Size(65501, 1)));
    EXPECT_TRUE(kCodec.isEncodableImage(rgb24, Size(3, 3)));
    EXPECT_TRUE(kCodec.isEncodableImage(rgb32, Size(3, 3)));
    EXPECT_FALSE(kCodec.isEncodableImage(bitonal, Size(3, 3)));
    EXPECT_FALSE(kCodec.isEncodableImage(gray, Size(0, 3)));

    StringBuffer first, other;
    kCodec.getExtensionText(0, first);
    kCodec.getExtensionText(5, other);
    EXPECT_FALSE(JfifLocal::isSameString(first, other));
    StringBuffer commentName, progressiveName;
    kCodec.getJfifPropertyName(JfifFormatCodec::kJfifComment, commentName);
    kCodec.getJfifPropertyName(JfifFormatCodec::kJfifProgressiveOutput, progressiveName);
    // A codec-specific property is identified by the name in the second argument. The comment is
    // supported, progressive output is not, and without a name the answer is no.
    EXPECT_TRUE(kCodec.isSupportedProperty(kPropertyCodecSpecific, &commentName));
    EXPECT_FALSE(kCodec.isSupportedProperty(kPropertyCodecSpecific, &progressiveName));
    EXPECT_FALSE(kCodec.isSupportedProperty(kPropertyCodecSpecific, nullptr));
    unsigned major = 0, minor = 0, revision = 0;
    kCodec.getLibVersionInfo(major, minor, revision);
    // Packs the three numbers into one for a single comparison: 1, 1 and 103 give 10000 + 1000 +
    // 103.
    EXPECT_EQ(major * 10000 + minor * 1000 + revision, 11103u);
}

namespace {

// A 16 x 8 JPEG of one colour, written by libjpeg with the given colour space and density.
Bytes uniformJpeg(J_COLOR_SPACE space, const std::vector<unsigned char>& pixel, int densityUnit, int x, int y)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // Starting from a null pointer, libjpeg allocates the buffer itself and leaves the caller to
    // free it. The pointer and size are final only after jpeg_finish_compress.
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = 16;
    info.image_height = 8;
    info.input_components = int(pixel.size());
    info.in_color_space = space;
    // The defaults depend on in_color_space, which must be set first. They also reset the density
    // fields, so those are filled in afterwards.
    jpeg_set_defaults(&info);
    // The highest quality keeps a flat colour to within about one step, which the CMYK test below
    // relies on.
    jpeg_set_quality(&info, 100, TRUE);
    info.density_unit = UINT8(densityUnit);
    info.X_density = UINT16(x);
    info.Y_density = UINT16(y);
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row;
    // 16 repeats, equal to image_width. The same row is then handed in for each of the 8 lines.
    for (int i = 0; i < 16; ++i)
        row.insert(row.end(), pixel.begin(), pixel.end());
    while (info.next_scanline < info.image_height) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&info, &r, 1);
    }
    jpeg_finish_compress(&info);
    // Copied out before the buffer that libjpeg allocated is freed.
    Bytes bytes(out, out + size);
    jpeg_destroy_compress(&info);
    std::free(out);
    return bytes;
}

} // namespace

TEST(JfifCodec, HeaderDensitiesAndCmykPixels)
{
    struct Case {
        int unit, x, y;
        bool offered;
        int units;
    };
    // A header unit of 1, dots per inch, is reported as 2 in the codec's own units. Unit 0 gives
    // only a pixel shape: 1 to 1 says nothing and is not offered, while 2 to 1 is offered with
    // units 0.
    for (const Case c : {Case{1, 300, 300, true, 2}, Case{0, 1, 1, false, 0}, Case{0, 2, 1, true, 0}}) {
        MemoryStream stream(uniformJpeg(JCS_GRAYSCALE, {128}, c.unit, c.x, c.y));
        stream.open(DataStreamInterface::kStreamRead);
        std::unique_ptr<ReadImageFileInterface> file(kCodec.openImage(&stream));
        std::unique_ptr<ReadImageFileFrameInterface> frame(file->getFrame(0));
        std::unique_ptr<FormatCodecPropertyInterface> d(frame->getProperty(kPropertyDensity));
        EXPECT_EQ(d != nullptr, c.offered) << c.unit << " " << c.x;
        // When no density is offered the cast of a null pointer gives null and the units are not
        // looked at.
        if (auto* density = dynamic_cast<FormatCodecDensity*>(d.get())) {
            FormatCodecDensity::Units units{};
            density->getUnits(units);
            EXPECT_EQ(int(units), c.units);
        }
    }
    // K is 255, which means no black, so the other inks pass straight through: 1 - 155 / 255
    // scales back to 100, and 0 stays 0. The fourth byte must be 255 as filler, no longer as K.
    MemoryStream stream(uniformJpeg(JCS_CMYK, {100, 0, 0, 255}, 0, 1, 1));
    stream.open(DataStreamInterface::kStreamRead);
    std::unique_ptr<ReadImageFileInterface> file(kCodec.openImage(&stream));
    std::unique_ptr<ReadImageFileFrameInterface> frame(file->getFrame(0));
    std::unique_ptr<RowIteratorInterface> rows(frame->getRowIterator());
    DataBuffer row(rows->rowBytes());
    rows->beginReadingRows();
    rows->getRow(&row);
    rows->doneReadingRows();
    EXPECT_NEAR(row.dataPtr()[0], 100, 1);
    EXPECT_NEAR(row.dataPtr()[1], 0, 1);
    EXPECT_EQ(row.dataPtr()[3], 255);
}

// A precision or coding process that libjpeg does not read is named when the file is opened, as a layout that is
// not read: the frame header of a written file edited to 12 bits, to the lossless process and to a hierarchical
// one.
TEST(JfifCodec, LayoutsThatAreNotReadAreNamedWhenOpened)
{
    const Bytes written = uniformJpeg(JCS_RGB, {10, 20, 30}, 0, 1, 1);
    std::size_t frameAt = 0;
    // Looks for the baseline frame header, FF C0, starting after the two bytes that open the file.
    // No match can therefore be at 0, which leaves 0 free to mean not found.
    for (std::size_t i = 2; i + 1 < written.size() && frameAt == 0; ++i)
        if (written[i] == 0xFF && written[i + 1] == 0xC0)
            frameAt = i;
    ASSERT_NE(frameAt, 0u);
    struct Case {
        unsigned char marker;
        unsigned char precision;
        const char* words;
    };
    // The message is compared in full, including the article that goes with the number: a 12-bit,
    // but an 8-bit.
    const Case cases[] = {
        {0xC1, 12, "a 12-bit JPEG (extended sequential, 3 components) that no codec reads"},
        {0xC2, 12, "a 12-bit JPEG (progressive, 3 components) that no codec reads"},
        {0xC3, 16, "a 16-bit JPEG (lossless, 3 components) that no codec reads"},
        {0xC5, 8, "an 8-bit JPEG (differential sequential, 3 components) that no codec reads"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        Bytes bytes = written;
        // After the two marker bytes come two bytes of segment length and then the precision,
        // hence offsets 1 and 4. The rest of the file is still the baseline picture, so the
        // refusal can come only from these two bytes.
        bytes[frameAt + 1] = c.marker;
        bytes[frameAt + 4] = c.precision;
        // The file is overwritten on each pass, so the codec must look at its contents afresh.
        const std::string path = dir.file("edited.jpg");
        Testing::writeBytes(path, bytes);
        EXPECT_EQ(kCodec.isDecodableFile(pathSpec(path), nullptr), ImageFormatCodec::kRecognisedNotDecodable);
        const FileSpecifier spec = pathSpec(path);
        std::unique_ptr<ReadImageFileInterface> file(kCodec.openImage(&spec));
        ASSERT_TRUE(file);
        // openImage itself succeeds, and the layout is named when the frame is asked for, before
        // any row is read. The temporary owner frees the frame if one is given after all.
        auto error =
            thrownBy<FormatCodecException>([&] { std::unique_ptr<ReadImageFileFrameInterface>(file->getFrame(0)); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->getExceptionType(), FormatCodecException::kUnsupportedDataModel);
        EXPECT_EQ(Testing::messageOf(*error), c.words);
    }
}
