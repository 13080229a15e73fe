/*
 * Drives the codec interfaces through in-memory fakes, holding each object by its interface type
 * as a caller would. A stream is read, sought and closed; a fake codec then opens an image, and
 * the row iterator of its frame feeds a writer from the same codec, whose stored rows are compared
 * with the expected pixels. The remaining tests pin enumeration values to literal numbers and run
 * the parser of codec version text over good and bad input.
 */
#include <ovin/codec/CodecVersion.h>
#include <ovin/codec/DataStreamInterface.h>
#include <ovin/codec/ImageFormatCodec.h>
#include <ovin/codec/ReadImageFileFrameInterface.h>
#include <ovin/codec/ReadImageFileInterface.h>
#include <ovin/codec/RowIteratorInterface.h>
#include <ovin/codec/WriteImageFileFrameInterface.h>
#include <ovin/codec/WriteImageFileInterface.h>

#include <gtest/gtest.h>

#include "support/FakeCodec.h"
#include "support/MemoryStream.h"
#include "support/Rows.h"

#include <memory>

namespace Ovin {
namespace {

TEST(CodecInterfaces, AStreamIsReachedThroughItsInterfaces)
{
    Testing::MemoryStream memory({1, 2, 3, 4, 5});
    SeekableDataStreamInterface& stream = memory;
    // Both references name one object, so a read through this one moves the position that the
    // other reports.
    DataStreamInterface& plain = memory;
    ASSERT_TRUE(plain.open(DataStreamInterface::kStreamRead));
    unsigned char bytes[8] = {};
    int got = 0;
    EXPECT_TRUE(plain.read(2, bytes, got));
    EXPECT_EQ(got, 2);
    // A seek by 0 from the current position reports where the two-byte read left off.
    EXPECT_EQ(stream.seek(0, SeekableDataStreamInterface::kSeekCurrent), 2);
    // Counted from the end of five bytes, -1 gives 5 - 1 = 4 and leaves one byte to read.
    EXPECT_EQ(stream.seek(-1, SeekableDataStreamInterface::kSeekEnd), 4);
    // A short read returns false yet still delivers what there was: three bytes asked, one got,
    // the value 5.
    EXPECT_FALSE(plain.read(3, bytes, got));
    EXPECT_EQ(got, 1);
    EXPECT_EQ(bytes[0], 5);
    plain.close();
    // Closing twice must do no harm.
    plain.close();
    EXPECT_FALSE(plain.read(1, bytes, got));
    // The count of -1 tells a closed stream from a short read, which reports the bytes it got.
    EXPECT_EQ(got, -1);
}

TEST(CodecInterfaces, EnumerationsKeepTheirStoredValues)
{
    // The sum holds if the two abilities are separate bits, so a mask test works on the combined
    // value.
    EXPECT_EQ(ImageFormatCodec::kDecodeAndEncode, ImageFormatCodec::kDecodeOnly + ImageFormatCodec::kEncodeOnly);
    EXPECT_EQ(ImageFormatCodec::kRecognisedDamaged, 3);
    EXPECT_EQ(ImageFormatCodec::kFeatureDataStreams, 6);
    EXPECT_EQ(SeekableDataStreamInterface::kSeekEnd, 1);
    EXPECT_EQ(SeekableDataStreamInterface::kSeekCurrent, 2);
    EXPECT_EQ(kPropertyCorrelation, 7);
    EXPECT_EQ(kPropertyCorrelationSet, 16);
}

using Testing::pathSpec;

TEST(CodecInterfaces, AFakeCodecIsReadAndWrittenThroughThem)
{
    Testing::FakeCodec fake;
    const ImageFormatCodec& codec = fake;
    // A foreign name and a damaged file of the codec's own kind get different answers, so a caller
    // can tell them apart.
    EXPECT_EQ(codec.isDecodableFile(pathSpec("/a/b.tif"), nullptr), ImageFormatCodec::kNotDecodable);
    EXPECT_EQ(codec.isDecodableFile(pathSpec("/a/broken.fake"), nullptr), ImageFormatCodec::kRecognisedDamaged);
    // The fake codec takes the size from the name, width first: 5x3 means 5 columns and 3 rows,
    // which dimensions() returns rows first.
    const FileSpecifier file = pathSpec("/a/scan-5x3.fake");
    ASSERT_EQ(codec.isDecodableFile(file, nullptr), ImageFormatCodec::kDecodable);

    std::unique_ptr<ReadImageFileInterface> open(codec.openImage(&file));
    ASSERT_TRUE(open);
    EXPECT_EQ(open->formatCodec(), &codec);
    EXPECT_EQ(open->getFrame(2), nullptr);
    std::unique_ptr<ReadImageFileFrameInterface> frame(open->getFrame(0));
    ASSERT_TRUE(frame);
    int rows = 0, columns = 0;
    frame->dimensions(rows, columns);
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(columns, 5);
    std::unique_ptr<RowIteratorInterface> iterator(frame->getRowIterator());
    auto* region = dynamic_cast<SubRegionRowIteratorInterface*>(iterator.get());
    ASSERT_TRUE(region);
    // Both values lie outside the 3 by 5 frame and are clamped, to row 0 and to the last column, 5
    // - 1 = 4.
    region->setStart(-5, 10000);
    int row = -1, column = -1;
    region->getStart(row, column);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(column, 4);
    // Undoes the start set above, because the writer below draws on this same iterator and must
    // get whole rows.
    region->setRegionToExtents();

    std::unique_ptr<WriteImageFileInterface> writer(codec.writeImage());
    // A writer hands out no frame until it has accepted a file name.
    EXPECT_EQ(writer->newWriteImageFileFrameInterface(), nullptr);
    EXPECT_FALSE(writer->setFileName(pathSpec("/a/copy.tif")));
    ASSERT_TRUE(writer->setFileName(pathSpec("/a/copy.fake")));
    std::unique_ptr<WriteImageFileFrameInterface> output(writer->newWriteImageFileFrameInterface());
    ASSERT_TRUE(output);
    output->setDataModel(frame->dataModel());
    output->setDimensions(rows, columns);
    EXPECT_TRUE(writer->writeImageFileFrame(output.get(), iterator.get()));
    // These sizes are asserted, not just expected, because the loops below index into them.
    ASSERT_EQ(fake.written.size(), 1u);
    ASSERT_EQ(fake.written[0].rows.size(), 3u);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(fake.written[0].rows[y][x], Testing::fakePixel(x, y, 0));
}

TEST(CodecVersion, IsReadAfterTheThirdComma)
{
    struct Case {
        const char* text;
        bool found;
        unsigned major, minor, revision;
    };
    // In the first text the fields after the commas are 6, 0, 1, 5, 103, so the version is
    // 1.5.103. Whatever follows the revision may be missing, but a missing, non-numeric or too
    // large number fails the whole text.
    Case const cases[] = {
        {",6,0,1,5,103,22,TiffFormatCodec,OVINTHEBUILD", true, 1, 5, 103},
        {",6,0,1,1,103,22,PngFormatCodec,OVINTHEBUILD", true, 1, 1, 103},
        {",6,0,2,0,103", true, 2, 0, 103},
        {",6,0,1,5", false, 0, 0, 0},
        {",6,0,x,5,103", false, 0, 0, 0},
        {",6,0,1,5,99999999999", false, 0, 0, 0},
        {",6", false, 0, 0, 0},
        {"", false, 0, 0, 0},
        {nullptr, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Starting from 9 shows that a failed parse sets all three numbers to 0 and does not leave
        // them as they were.
        unsigned major = 9, minor = 9, revision = 9;
        EXPECT_EQ(codecVersionFromText(c.text, major, minor, revision), c.found) << (c.text ? c.text : "null");
        EXPECT_EQ(major, c.major);
        EXPECT_EQ(minor, c.minor);
        EXPECT_EQ(revision, c.revision);
    }
    EXPECT_EQ(kCodecApiMajorVersion, 6u);
    EXPECT_EQ(kCodecApiMinorVersion, 0u);
}

} // namespace
} // namespace Ovin
