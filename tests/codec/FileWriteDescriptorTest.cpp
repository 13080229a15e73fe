/*
 * Drives FileWriteDescriptor against two recording codecs registered in a fresh session, then
 * checks what those codecs received. A test gives the descriptor an output, a file name or a
 * stream, then creates the frame, and only after that sets properties or writes rows. Sources are
 * opened through FileReadDescriptor, so the data model, size, rows and properties come from a
 * reader as they would in a real copy. The codecs and the progress recorder belong to the fixture
 * and keep their state through a test, which is why loops clear them between cases.
 */
#include <ovin/codec/FileDescriptorException.h>
#include <ovin/codec/FileReadDescriptor.h>
#include <ovin/codec/FileWriteDescriptor.h>
#include <ovin/color/RgbGrayModel.h>
#include <ovin/color/RgbModel.h>
#include <ovin/color/RgbPaletteModel.h>
#include <ovin/rows/RowProviderInterface.h>
#include <ovin/session/OVINSession.h>
#include <ovin/session/ProgressCallbackInterface.h>

#include <gtest/gtest.h>

#include "codec/ScriptedCodec.h"
#include "support/FakeCodec.h"
#include "support/MemoryStream.h"
#include "support/Rows.h"
#include "support/Thrown.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Ovin {
namespace {

using Testing::fakePixel;
using Testing::thrownBy;

using Testing::pathSpec;

using Testing::messageOf;

/// Records every report and answers false from the report numbered `stopAt` on.
class Progress final : public ProgressCallbackInterface {
public:
    bool reportProgress(int done, int total) override
    {
        // The report is stored before the answer is worked out, so with `stopAt` at 1 the first
        // report already counts as one and is answered false.
        reports.emplace_back(done, total);
        return int(reports.size()) < stopAt;
    }
    std::vector<std::pair<int, int>> reports;
    // The default is far above the number of reports in these tests, so a test that does not set
    // it never cancels.
    int stopAt = 1 << 30;
};

/// A side-file georeference as the side-file readers make them: in reading mode it names the source's file.
class SideFileEntry final : public FormatCodecCorrelation {
public:
    SideFileEntry(bool reading, std::string file) : reading_(reading), file_(std::move(file)) {}
    FormatCodecPropertyInterface* clone() const override { return new SideFileEntry(*this); }
    bool namesSourceSideFile() const override { return reading_; }
    FormatCodecCorrelation* newSideFileEntryFor(const FileSpecifier& image) const override
    {
        // The new entry points at the image's own side file, named by adding a "w" to the path:
        // "target.tif" gives "target.tifw".
        auto* entry = new SideFileEntry(false, Testing::pathOf(image) + "w");
        // It starts invalid and turns valid only through setInsertionPoint, so a valid entry in
        // the writer proves that a position was really copied into it.
        entry->valid_ = false;
        return entry;
    }
    void setInsertionPoint(const Point3d& point) override
    {
        // The base class stores the point; this override adds only the change to valid.
        FormatCodecCorrelation::setInsertionPoint(point);
        valid_ = true;
    }
    const std::string& file() const { return file_; }

private:
    bool reading_;
    std::string file_;
};

class WriteDescriptor : public testing::Test {
protected:
    WriteDescriptor()
    {
        session = static_cast<OVINSession*>(newOVINSession(FileSpecifier(), 0));
        session->registerFormatCodec(fake);
        session->registerFormatCodec(scripted);
        session->registerProgressCallback(&progress);
    }
    // The destructor body runs before the members are destroyed, so the session goes away while
    // `fake`, `scripted` and `progress` still exist.
    ~WriteDescriptor() override { deleteOVINSession(); }

    /// Writes frame 0 of a fake file of that size through the fake codec.
    bool copyFake(const char* source, const char* target)
    {
        FileReadDescriptor in(pathSpec(source));
        FileWriteDescriptor out(&fake);
        // The name has to come before the frame: createImageFrame throws when the descriptor has
        // no output.
        EXPECT_TRUE(out.setFileSpecifier(pathSpec(target)));
        EXPECT_TRUE(out.createImageFrame(*in.dataModel(), [&] {
            Size size;
            in.getDataSize(size);
            return size;
        }()));
        // Only the result of the write is returned. A failure in the set-up is recorded by the
        // expectations above, so a caller can read false as a refused or cancelled write.
        return out.writeImageFrame(in.read());
    }

    OVINSession* session = nullptr;
    Testing::FakeCodec fake;
    Testing::ScriptedCodec scripted;
    Progress progress;
};

TEST_F(WriteDescriptor, WritesTheRowsOfAProvider)
{
    // The fake source carries its size in its name, here 9 columns by 7 rows.
    ASSERT_TRUE(copyFake("a-9x7.fake", "copy.fake"));
    ASSERT_EQ(fake.written.size(), 1u);
    const Testing::FakeWrittenFrame& frame = fake.written[0];
    EXPECT_EQ(frame.path, "copy.fake");
    EXPECT_EQ(frame.width, 9);
    EXPECT_EQ(frame.height, 7);
    EXPECT_EQ(frame.model, DataModelAttributes::kModelGray);
    EXPECT_EQ(frame.bitsPerPixel, 8);
    // This must stop the test on failure, because the loop below indexes all seven rows.
    ASSERT_EQ(frame.rows.size(), 7u);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x)
            ASSERT_EQ(frame.rows[std::size_t(y)][std::size_t(x)], fakePixel(x, y, 0)) << x << "," << y;
    // The last report has done equal to total, which is how a callback learns that the image is
    // complete.
    EXPECT_EQ(progress.reports.back(), std::make_pair(7, 7));
}

// Reports come every few rows, and the step grows with the height so that their number stays at
// 100 or less. For 250 rows the step is 3: the reports run 3, 6, up to 249 and then 250, which
// makes 84. For 40 rows the step is 2, giving 20 reports.
TEST_F(WriteDescriptor, ReportsProgressInSteps)
{
    const struct {
        const char* source;
        int rows, every;
    } cases[] = {{"a-3x250.fake", 250, 3}, {"b-3x40.fake", 40, 2}, {"c-3x101.fake", 101, 2}};
    for (const auto& c : cases) {
        // The recorder is shared by the cases, so old reports would shift the indices compared
        // below.
        progress.reports.clear();
        ASSERT_TRUE(copyFake(c.source, "out.fake"));
        ASSERT_FALSE(progress.reports.empty());
        EXPECT_LT(progress.reports.size(), 101u);
        // The last report is left out of this loop because it need not fall on a step: 101 rows
        // with a step of 2 end with 100 and then 101.
        for (std::size_t i = 0; i + 1 < progress.reports.size(); ++i)
            EXPECT_EQ(progress.reports[i], std::make_pair(c.every * int(i + 1), c.rows)) << c.source;
        EXPECT_EQ(progress.reports.back(), std::make_pair(c.rows, c.rows)) << c.source;
    }
}

TEST_F(WriteDescriptor, ACallbackCanCancel)
{
    // The first report is refused. With 250 rows it comes after three rows, so the codec is left
    // with a frame of three rows and no second report follows.
    progress.stopAt = 1;
    EXPECT_FALSE(copyFake("a-3x250.fake", "out.fake"));
    ASSERT_EQ(progress.reports.size(), 1u);
    EXPECT_EQ(fake.written.back().rows.size(), 3u); // the rows pulled before the answer came
}

TEST_F(WriteDescriptor, NeedsANameOrAStreamItsCodecTakes)
{
    FileWriteDescriptor out(&fake);
    EXPECT_EQ(out.formatCodec(), &fake);
    // A refused name gives false and not an exception, and the descriptor keeps the default
    // specifier it started with.
    EXPECT_FALSE(out.setFileSpecifier(pathSpec("")));
    EXPECT_FALSE(out.setFileSpecifier(pathSpec("not.png")));
    FileSpecifier named;
    out.getFileSpecifier(named);
    EXPECT_EQ(named.type(), FileSpecifier::kDefault);

    RgbGrayModel gray;
    // Asking for a frame with no output is a wrong order of calls and throws, unlike a model the
    // codec cannot write, which gives false further down.
    auto thrown = thrownBy<FileDescriptorException>([&] { out.createImageFrame(gray, Size(4, 4)); });
    ASSERT_TRUE(thrown);
    EXPECT_EQ(thrown->getExceptionType(), FileDescriptorException::kInvalidRequest);
    EXPECT_EQ(messageOf(*thrown), "FileWriteDescriptorImp::createImageFrame **Output file or stream not valid**");

    Testing::MemoryStream stream;
    // The fake codec offers no stream output, so the call throws and the descriptor stays usable
    // with a file name.
    thrown = thrownBy<FileDescriptorException>([&] { out.setOutputStream(&stream); });
    ASSERT_TRUE(thrown);
    EXPECT_EQ(thrown->getExceptionType(), FileDescriptorException::kInvalidRequest);
    EXPECT_EQ(messageOf(*thrown), "FileWriteDescriptorImp::setOutputStream **Codec not compatible**");

    // The writer is still the file writer, and takes a name.
    ASSERT_TRUE(out.setFileSpecifier(pathSpec("first.fake")));
    // Once a name has been accepted, a refused one does not replace it.
    EXPECT_FALSE(out.setFileSpecifier(pathSpec("")));
    out.getFileSpecifier(named);
    EXPECT_EQ(named, pathSpec("first.fake"));
    RgbModel rgb(RgbModelAttributes::kThreeChannels, DataModelAttributes::kOrderRgba);
    EXPECT_FALSE(out.createImageFrame(rgb, Size(4, 4))); // the fake codec writes only gray
    // No frame exists after the refused model, so everything that depends on one answers false or
    // null instead of throwing.
    EXPECT_FALSE(out.requiredPropertiesSet());
    EXPECT_EQ(out.newPropertySetIterator(), nullptr);
    FormatCodecIntProperty number(0, 1, 0);
    EXPECT_FALSE(out.setProperty(&number));
    // The null provider is never the question here, since there is still no frame to write to.
    EXPECT_FALSE(out.writeImageFrame(nullptr));
    ASSERT_TRUE(out.createImageFrame(gray, Size(4, 4)));
    EXPECT_TRUE(out.requiredPropertiesSet());
}

TEST_F(WriteDescriptor, StreamWritersReplaceTheFileWriterOnlyWhenMade)
{
    FileWriteDescriptor out(&scripted);
    Testing::MemoryStream stream;
    // The scripted codec first declines to make a stream writer. The descriptor must then behave
    // as if no output had been set, so createImageFrame still throws.
    scripted.streamWriterMade = false;
    auto thrown = thrownBy<FileDescriptorException>([&] { out.setOutputStream(&stream); });
    ASSERT_TRUE(thrown);
    EXPECT_EQ(messageOf(*thrown), "FileWriteDescriptorImp::setOutputStream **Codec not compatible**");
    RgbGrayModel gray;
    EXPECT_TRUE(thrownBy<FileDescriptorException>([&] { out.createImageFrame(gray, Size(2, 2)); })); // no output yet

    scripted.streamWriterMade = true;
    // The same descriptor and stream work once the codec makes a writer; the earlier failure
    // leaves nothing behind that blocks it.
    out.setOutputStream(&stream);
    EXPECT_TRUE(out.createImageFrame(gray, Size(2, 2)));
}

TEST_F(WriteDescriptor, HandsThePaletteToTheFrame)
{
    FileWriteDescriptor out(&scripted);
    ASSERT_TRUE(out.setFileSpecifier(pathSpec("palette.out")));
    const RgbColor colours[2] = {RgbColor(1, 2, 3), RgbColor(250, 251, 252)};
    RgbPaletteModel oneBit(1, 2, colours);
    ASSERT_TRUE(out.createImageFrame(oneBit, Size(8, 8)));
    EXPECT_EQ(scripted.writer.bitsUsed, 8);
    EXPECT_EQ(scripted.writer.paletteEntries, 2);
    // The palette reaches the writer as three bytes per entry in red, green, blue order, with no
    // alpha byte: two colours give six bytes.
    EXPECT_EQ(scripted.writer.palette, (std::vector<unsigned char>{1, 2, 3, 250, 251, 252}));
}

TEST_F(WriteDescriptor, ListsTheCodecsThatCanEncode)
{
    // These two join the codecs the fixture registered. The decode-only one must not appear in
    // either expected list, and the others are expected in the order of their registration.
    Testing::ScriptedCodec readOnly;
    readOnly.capability = ImageFormatCodec::kDecodeOnly;
    Testing::ScriptedCodec writeOnly;
    writeOnly.capability = ImageFormatCodec::kEncodeOnly;
    session->registerFormatCodec(readOnly);
    session->registerFormatCodec(writeOnly);

    const struct {
        std::unique_ptr<DataModel> model;
        std::vector<const ImageFormatCodec*> expected;
    } cases[] = {
        {std::make_unique<RgbGrayModel>(), {&fake, &scripted, &writeOnly}},
        {std::make_unique<RgbModel>(RgbModelAttributes::kFourChannels, DataModelAttributes::kOrderRgba),
         {&scripted, &writeOnly}},
    };
    for (const auto& c : cases) {
        const ImageFormatCodec** codecs = nullptr;
        // The start value of -1 cannot pass for a real count if the call fails to set it.
        int count = -1;
        FileWriteDescriptor::getCompatibleFormatCodecs(c.model.get(), Size(5, 5), codecs, count);
        // The array is the caller's to free with delete[]; the codecs it points to are not.
        std::unique_ptr<const ImageFormatCodec*[]> owned(codecs);
        EXPECT_EQ(std::vector<const ImageFormatCodec*>(codecs, codecs + count), c.expected);
        // Where the fake codec is compatible it was registered first and so heads the list.
        // Comparing with the front therefore gives the expected answer: true for gray, false for
        // the four-channel model.
        EXPECT_EQ(FileWriteDescriptor::isCompatibleFormatCodec(&fake, c.model.get(), Size(5, 5)),
                  c.expected.front() == &fake);
    }
}

// setProperties is all or nothing. The list holding the boolean is refused, the frame is reset
// once and the integer does not remain accepted either.
TEST_F(WriteDescriptor, ARefusedPropertyResetsTheFrame)
{
    FormatCodecIntProperty number(0, 10, 5);
    FormatCodecBooleanProperty flag(true);
    scripted.properties.appendProperty(&number);
    scripted.properties.appendProperty(&flag);
    FileReadDescriptor in(pathSpec("scripted"));
    FileWriteDescriptor out(&scripted);
    ASSERT_TRUE(out.setFileSpecifier(pathSpec("out")));
    EXPECT_FALSE(out.setProperties(&in)); // no frame yet
    ASSERT_TRUE(out.createImageFrame(*in.dataModel(), Size(6, 3)));
    EXPECT_FALSE(out.setProperties(&in));
    EXPECT_EQ(scripted.writer.resets, 1);
    EXPECT_TRUE(scripted.writer.accepted.empty());
    EXPECT_FALSE(out.setProperties(nullptr));

    // The list without the boolean passes. No new createImageFrame is needed, because the reset
    // left the frame ready for another attempt.
    scripted.properties = FormatCodecPropertySetIterator();
    scripted.properties.appendProperty(&number);
    FileReadDescriptor second(pathSpec("scripted"));
    EXPECT_TRUE(out.setProperties(&second));
    ASSERT_EQ(scripted.writer.accepted.size(), 1u);
}

// A georeference read from a side file names the source's file, so handing it over unchanged would
// tie the new image to the old one. The writer must receive an entry for its own side file that
// carries the source's numbers.
TEST_F(WriteDescriptor, SideFileGeoreferencesGoToTheNewImagesSideFiles)
{
    SideFileEntry source(true, "source.tifw");
    source.setInsertionPoint(Point3d(500000.0, 4100000.0, 0.0));
    source.setScale(Vector2d(30.0, -30.0));
    source.setRotation(0.25);
    SideFileEntry missing(true, "source.res");
    missing.setInsertionPoint(Point3d());
    FormatCodecGeoCorrelation embedded;
    embedded.setHorizontalEPSGCode(32611);
    scripted.properties.appendProperty(&source);
    scripted.properties.appendProperty(&embedded);
    FileReadDescriptor in(pathSpec("scripted"));

    // Both origins of the target entry are tried. If the writer lists a side-file entry of its
    // own, that one is filled in, giving "listed.tifw". Otherwise the source entry is asked for a
    // new one for the output's name, giving "target.tifw".
    for (bool writerListsEntry : {false, true}) {
        scripted.writerEntries = FormatCodecPropertySetIterator();
        if (writerListsEntry) {
            SideFileEntry own(false, "listed.tifw");
            // The list keeps a clone, so `own` may go out of scope here.
            scripted.writerEntries.appendProperty(&own);
        }
        scripted.writer.accepted.clear();
        FileWriteDescriptor out(&scripted);
        ASSERT_TRUE(out.setFileSpecifier(pathSpec("target.tif")));
        ASSERT_TRUE(out.createImageFrame(*in.dataModel(), Size(6, 3)));
        ASSERT_TRUE(out.setProperties(&in));

        // Both properties arrive, in the order of the source: the side-file entry first, the
        // embedded georeference second.
        ASSERT_EQ(scripted.writer.accepted.size(), 2u);
        auto* written = dynamic_cast<SideFileEntry*>(scripted.writer.accepted[0].get());
        ASSERT_NE(written, nullptr);
        EXPECT_FALSE(written->namesSourceSideFile());
        EXPECT_EQ(written->file(), writerListsEntry ? "listed.tifw" : "target.tifw");
        // In the unlisted case this holds only because the insertion point was set on an entry
        // that began invalid.
        EXPECT_TRUE(written->isValid());
        Point3d insertion;
        Vector2d scale;
        double rotation = 0;
        written->getInsertionPoint(insertion);
        written->getScale(scale);
        written->getRotation(rotation);
        EXPECT_EQ(insertion, Point3d(500000.0, 4100000.0, 0.0));
        EXPECT_EQ(scale.y, -30.0);
        EXPECT_EQ(rotation, 0.25);
        EXPECT_NE(dynamic_cast<FormatCodecGeoCorrelation*>(scripted.writer.accepted[1].get()), nullptr);
    }

    // A stream has no side files: the entry is left out and the rest still goes.
    scripted.writerEntries = FormatCodecPropertySetIterator();
    scripted.writer.accepted.clear();
    FileWriteDescriptor toStream(&scripted);
    Testing::MemoryStream stream;
    toStream.setOutputStream(&stream);
    ASSERT_TRUE(toStream.createImageFrame(*in.dataModel(), Size(6, 3)));
    // Leaving the entry out is not a failure: the call still answers true and the frame is not
    // refused.
    EXPECT_TRUE(toStream.setProperties(&in));
    ASSERT_EQ(scripted.writer.accepted.size(), 1u);
    // The one property left is the embedded georeference. It shares the identifier of the
    // side-file entry, so the type has to be checked as well.
    EXPECT_EQ(scripted.writer.accepted[0]->getIdentifier(), kPropertyCorrelation);
    EXPECT_EQ(dynamic_cast<SideFileEntry*>(scripted.writer.accepted[0].get()), nullptr);
}

} // namespace
} // namespace Ovin
