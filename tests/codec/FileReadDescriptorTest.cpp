/*
 * Tests how a FileReadDescriptor picks a codec, opens a frame, builds its data model and hands out
 * rows. Two codecs stand behind it: one makes images of computable pixels from sizes in file
 * names, the other plays back a list of frame scripts and logs what it is asked. The fixture
 * registers both in a session that the descriptors search, so a script has to be in place before
 * its descriptor is built. Some tests go through Internal::getRep to the implementation object,
 * for region reads, tile sizes and reduced resolutions.
 */
#include <ovin/codec/FileDescriptorException.h>
#include <ovin/codec/FileReadDescriptor.h>
#include <ovin/codec/FormatCodecException.h>
#include <ovin/color/HighDepthModels.h>
#include <ovin/color/RgbModel.h>
#include <ovin/color/RgbPaletteModel.h>
#include <ovin/rows/RowProviderInterface.h>
#include <ovin/session/Internal.h>
#include <ovin/session/OVINSession.h>

#include <gtest/gtest.h>

#include "codec/FileReadDescriptorImp.h"
#include "codec/ScriptedCodec.h"
#include "support/FakeCodec.h"
#include "support/Files.h"
#include "support/MemoryStream.h"
#include "support/Rows.h"
#include "support/Thrown.h"

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Ovin {
namespace {

using Testing::fakePixel;
using Testing::thrownBy;

using Testing::pathSpec;

using Testing::messageOf;

/// Every row of a provider, and the provider deleted.
std::vector<std::vector<unsigned char>> rowsOf(RowProviderInterface* provider)
{
    std::unique_ptr<RowProviderInterface> rows(provider);
    std::vector<std::vector<unsigned char>> all;
    // A null provider gives an empty list, so a failed read shows up as unequal rows and not as a
    // crash.
    if (!rows)
        return all;
    // One buffer serves all rows, which is why each row is copied out before the next is fetched.
    DataBuffer row(rows->bytesPerRow());
    while (rows->rowsRemaining() > 0) {
        rows->getNextRow(row);
        // Takes width bytes, not bytesPerRow, to keep padding out of the comparison. Pixels are
        // counted as bytes, so this suits 8-bit rows.
        all.emplace_back(row.dataPtr(), row.dataPtr() + rows->size().width);
    }
    return all;
}

// The rows that a read of this region should give: fakeRows(4, 5, 3, 2, 0) is two rows of three
// pixels, beginning with the pixel at x 4, y 5 of frame 0.
std::vector<std::vector<unsigned char>> fakeRows(int x0, int y0, int width, int height, int frame)
{
    std::vector<std::vector<unsigned char>> all(static_cast<std::size_t>(height),
                                                std::vector<unsigned char>(static_cast<std::size_t>(width)));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            all[std::size_t(y)][std::size_t(x)] = fakePixel(x0 + x, y0 + y, frame);
    return all;
}

/// A session with the fake codec and the scripted codec registered, in that order.
class ReadDescriptor : public testing::Test {
protected:
    ReadDescriptor()
    {
        session = static_cast<OVINSession*>(newOVINSession(FileSpecifier(), 0));
        session->registerFormatCodec(fake);
        session->registerFormatCodec(scripted);
    }
    // The body runs before the members are destroyed, so the session goes while the codecs
    // registered in it still exist.
    ~ReadDescriptor() override { deleteOVINSession(); }

    Size dataSize(const FileReadDescriptor& descriptor)
    {
        Size size;
        descriptor.getDataSize(size);
        return size;
    }

    /// A descriptor of the scripted file with these frames.
    std::unique_ptr<FileReadDescriptor> scriptedWith(std::vector<Testing::FrameScript> frames)
    {
        // The descriptor's constructor already opens the file and its first frame, so the scripts
        // must be in the codec by then. A second call replaces the frames for the whole fixture.
        scripted.frames = std::move(frames);
        return std::make_unique<FileReadDescriptor>(pathSpec("scripted"));
    }

    // Set by the constructor and ended by deleteOVINSession(), so no test deletes it.
    OVINSession* session = nullptr;
    Testing::FakeCodec fake;
    // Tests set its frames, properties, answer or failure text, then read back its log.
    Testing::ScriptedCodec scripted;
};

TEST_F(ReadDescriptor, OpensFramesAndRowsThroughTheChosenCodec)
{
    // The answer is the return value; the codec that gave it comes back through this pointer.
    const ImageFormatCodec* chosen = nullptr;
    EXPECT_EQ(FileReadDescriptor::findImageFileCodec(pathSpec("a-8x4.fake"), chosen), ImageFormatCodec::kDecodable);
    EXPECT_EQ(chosen, &fake);

    FileReadDescriptor descriptor(pathSpec("a-8x4.fake"));
    EXPECT_EQ(descriptor.formatCodec(), &fake);
    EXPECT_EQ(descriptor.numFrames(), 2);
    EXPECT_EQ(descriptor.selectedFrame(), 0);
    EXPECT_EQ(dataSize(descriptor), Size(8, 4));
    ASSERT_NE(descriptor.dataModel(), nullptr);
    EXPECT_EQ(descriptor.dataModel()->dataModelType(), DataModelAttributes::kModelGray);
    EXPECT_EQ(descriptor.loadMethod(), FileReadDescriptor::kMethodRows);
    EXPECT_EQ(rowsOf(descriptor.read()), fakeRows(0, 0, 8, 4, 0));

    // The address is kept to show that choosing the current frame again leaves the model object in
    // place.
    const DataModel* model = descriptor.dataModel();
    EXPECT_TRUE(descriptor.setFrame(0));
    EXPECT_EQ(descriptor.dataModel(), model); // not rebuilt
    ASSERT_TRUE(descriptor.setFrame(1));
    // Frame 1 of the fake file is half as large each way: 8 by 4 becomes 4 by 2.
    EXPECT_EQ(dataSize(descriptor), Size(4, 2));
    EXPECT_EQ(rowsOf(descriptor.read()), fakeRows(0, 0, 4, 2, 1));
    // The second 99 catches a descriptor that remembers a refused frame as its current one and
    // then accepts it. After each refusal frame 1 must still be selected and usable.
    for (int missing : {99, -1, 99}) {
        EXPECT_FALSE(descriptor.setFrame(missing));
        EXPECT_EQ(descriptor.selectedFrame(), 1);
        EXPECT_EQ(dataSize(descriptor), Size(4, 2));
    }

    FileSpecifier named;
    descriptor.getFileSpecifier(named);
    EXPECT_EQ(named, pathSpec("a-8x4.fake"));
    EXPECT_EQ(descriptor.numClosureSetFiles(), 1);
    EXPECT_EQ(descriptor.getClosureSetFilename(0), named);
}

TEST_F(ReadDescriptor, ReopensTheSameFrameAndCopiesStandAlone)
{
    auto descriptor = std::make_unique<FileReadDescriptor>(pathSpec("b-10x6.fake"));
    ASSERT_TRUE(descriptor->setFrame(1));
    descriptor->close();
    // Asking for the frame after close() opens the file again, at frame 1 and not at the first.
    EXPECT_EQ(Internal::getRep(descriptor.get())->fileFrameInterface()->index(), 1);
    descriptor->close();
    EXPECT_EQ(dataSize(*descriptor), Size(5, 3));
    EXPECT_EQ(rowsOf(descriptor->read()), fakeRows(0, 0, 5, 3, 1));

    // One copy is taken while the original is open and one after it was closed.
    FileReadDescriptor open(*descriptor);
    descriptor->close();
    FileReadDescriptor closed(*descriptor);
    // The original is gone before either copy is read, so neither may lean on its state.
    descriptor.reset();
    for (FileReadDescriptor* copy : {&open, &closed}) {
        EXPECT_EQ(copy->selectedFrame(), 1);
        EXPECT_EQ(rowsOf(copy->read()), fakeRows(0, 0, 5, 3, 1));
    }
}

TEST_F(ReadDescriptor, ReadsRegionsClampedToTheFrame)
{
    FileReadDescriptor descriptor(pathSpec("c-10x8.fake"));
    // The access method, region and tile calls below are made on the implementation object.
    FileReadDescriptorImp* imp = Internal::getRep(&descriptor);
    EXPECT_TRUE(imp->isSupportedAccessMethod(FileReadDescriptor::kMethodRegion));
    EXPECT_FALSE(imp->isSupportedAccessMethod(FileReadDescriptor::kMethodReduced));
    EXPECT_EQ(rowsOf(imp->read(Size(3, 2), Offset(4, 5))), fakeRows(4, 5, 3, 2, 0));
    // A width of 50 from x 7 is cut to 10 - 7 = 3 columns; the two rows from y 6 just reach the
    // frame's height of 8.
    EXPECT_EQ(rowsOf(imp->read(Size(50, 2), Offset(7, 6))), fakeRows(7, 6, 3, 2, 0));
    EXPECT_EQ(imp->read(Size(3, 2), Offset(0, 0), Size(1, 1)), nullptr); // no reduced reads
    DataModel::TileSize tiles = DataModel::kTile64;
    // The fake codec's frames have no tiles, so no tile size can be offered.
    EXPECT_FALSE(imp->getTileSize(DataModel::kTile256, tiles));
}

TEST_F(ReadDescriptor, RefusesWhatItCannotOpen)
{
    // Each case builds its descriptor inside a function, so that the constructor's exception can
    // be caught and compared. A path for which no codec is found is an invalid request, while a
    // codec that is null or cannot open the file gives kCannotOpen.
    const struct {
        std::function<void()> make;
        int type;
        const char* message;
    } cases[] = {
        {[] { FileReadDescriptor d(pathSpec("")); }, FileDescriptorException::kInvalidRequest,
         "FileReadDescriptorImp::construct"},
        {[] { FileReadDescriptor d(pathSpec("no codec.png")); }, FileDescriptorException::kInvalidRequest,
         "FileReadDescriptorImp::construct"},
        {[] { FileReadDescriptor d(pathSpec("x-broken.fake")); }, FileDescriptorException::kCannotOpen,
         "FileReadDescriptorImp::construct"},
        {[] { FileReadDescriptor d(pathSpec("a-8x4.fake"), static_cast<const ImageFormatCodec*>(nullptr)); },
         FileDescriptorException::kCannotOpen, "FileReadDescriptorImp::construct"},
        {[this] { FileReadDescriptor d(pathSpec("scripted"), &fake); }, FileDescriptorException::kCannotOpen,
         "FileReadDescriptorImp::construct"},
        {[this] {
             // The stream is declared before the descriptor and so outlives it.
             Testing::MemoryStream stream;
             FileReadDescriptor d(&stream, &fake);
         },
         FileDescriptorException::kNoStreams, "FileReadDescriptorImp::construct"},
        {[this] { FileReadDescriptor d(nullptr, &scripted); }, FileDescriptorException::kCannotOpen,
         "FileReadDescriptorImp::construct"},
        {[this] {
             Testing::MemoryStream stream;
             FileReadDescriptor d(&stream, &scripted);
             // The copy is what must throw. The expected message names the copying constructor and
             // not construct, so a failure in building the first descriptor would not pass for it.
             FileReadDescriptor copy(d);
         },
         FileDescriptorException::kInvalidSource, "FileReadDescriptor::FileReadDescriptor"},
    };
    for (const auto& c : cases) {
        auto thrown = thrownBy<FileDescriptorException>(c.make);
        ASSERT_TRUE(thrown) << c.type;
        EXPECT_EQ(thrown->getExceptionType(), c.type);
        EXPECT_EQ(messageOf(*thrown), c.message);
    }

    const ImageFormatCodec* chosen = nullptr;
    // The static queries report the same refusals as answers, without throwing.
    EXPECT_EQ(FileReadDescriptor::findImageFileCodec(pathSpec(""), chosen), ImageFormatCodec::kNotDecodable);
    EXPECT_EQ(FileReadDescriptor::isDecodableFile(pathSpec("x-broken.fake"), nullptr),
              ImageFormatCodec::kRecognisedDamaged);
    // A given codec is the one asked; with null the registered codecs are searched, and the
    // scripted one accepts.
    EXPECT_EQ(FileReadDescriptor::isDecodableFile(pathSpec("scripted"), &fake), ImageFormatCodec::kNotDecodable);
    EXPECT_EQ(FileReadDescriptor::isDecodableFile(pathSpec("scripted"), nullptr), ImageFormatCodec::kDecodable);
}

TEST_F(ReadDescriptor, OpensTheComponentOfAOneComponentReference)
{
    FileSpecifier reference;
    // Refers to frame 1 of the file, so the descriptor should open on that frame without a call to
    // setFrame.
    session->addFileReference(pathSpec("d-12x8.fake"), 1, reference);
    EXPECT_EQ(FileReadDescriptor::isDecodableFile(reference, nullptr), ImageFormatCodec::kDecodable);
    const ImageFormatCodec* chosen = nullptr;
    EXPECT_EQ(FileReadDescriptor::findImageFileCodec(reference, chosen), ImageFormatCodec::kDecodable);
    EXPECT_EQ(chosen, &fake);

    FileReadDescriptor descriptor(reference);
    EXPECT_EQ(descriptor.selectedFrame(), 1);
    // Frame 1 of a 12 by 8 file is 6 by 4.
    EXPECT_EQ(dataSize(descriptor), Size(6, 4));
    descriptor.close();
    // Reopening after close() must resolve the reference to the same component again.
    EXPECT_EQ(rowsOf(descriptor.read()), fakeRows(0, 0, 6, 4, 1));

    // With two components the codec is handed the whole reference, which the fake codec cannot open.
    session->addFileReference(pathSpec("e-2x2.fake"), 0, reference);
    auto thrown = thrownBy<FileDescriptorException>([&] { FileReadDescriptor d(reference, &fake); });
    ASSERT_TRUE(thrown);
    EXPECT_EQ(thrown->getExceptionType(), FileDescriptorException::kCannotOpen);
}

TEST_F(ReadDescriptor, BuildsTheModelOfEachPixelLayout)
{
    using Testing::FrameScript;
    FrameScript palette{.model = DataModelAttributes::kModelPalette, .bitsUsed = 8, .paletteEntries = 16};
    FrameScript rgb24{
        .model = DataModelAttributes::kModelRgb, .bitsPerPixel = DataModelAttributes::kBits32, .bitsUsed = 24};
    // Both layouts store 32 bits per pixel and differ in how many are used, 24 or 32, which the
    // model has to report.
    FrameScript rgb32 = rgb24;
    rgb32.bitsUsed = 32;
    FrameScript plain{.model = DataModelAttributes::kModelData,
                      .bitsPerPixel = DataModelAttributes::kBits16,
                      .bitsUsed = 12,
                      .dataType = DataModelAttributes::kDataSigned};
    // The place in this list is the frame number that setFrame takes below.
    auto descriptor = scriptedWith({palette, rgb24, rgb32, plain});

    auto* colours = dynamic_cast<const RgbPaletteModel*>(descriptor->dataModel());
    ASSERT_NE(colours, nullptr);
    EXPECT_EQ(colours->numEntries(), 16);
    // Entry i of the scripted palette is (i, 2i, 3i) and opaque, so entry 15 is (15, 30, 45).
    RgbColor entries[16];
    colours->getEntries(0, 16, entries);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(entries[i], RgbColor(std::uint8_t(i), std::uint8_t(2 * i), std::uint8_t(3 * i), 255));

    ASSERT_TRUE(descriptor->setFrame(1));
    EXPECT_EQ(descriptor->dataModel()->dataModelType(), DataModelAttributes::kModelRgb);
    EXPECT_EQ(descriptor->dataModel()->bitsUsedPerPixel(), 24);
    ASSERT_TRUE(descriptor->setFrame(2));
    EXPECT_EQ(descriptor->dataModel()->bitsUsedPerPixel(), 32);
    ASSERT_TRUE(descriptor->setFrame(3));
    EXPECT_EQ(descriptor->dataModel()->dataModelType(), DataModelAttributes::kModelData);
    EXPECT_EQ(descriptor->dataModel()->dataType(), DataModelAttributes::kDataSigned);
    // Stored and used bits are kept apart: 12 bits used out of 16.
    EXPECT_EQ(descriptor->dataModel()->bitsPerPixel(), DataModelAttributes::kBits16);
    EXPECT_EQ(descriptor->dataModel()->bitsUsedPerPixel(), 12);
}

TEST_F(ReadDescriptor, PalettesBeyondTheTableAreCutAndTheRestIsOpaqueBlack)
{
    Testing::FrameScript big{.model = DataModelAttributes::kModelPalette, .bitsUsed = 8, .paletteEntries = 300};
    Testing::FrameScript small{.model = DataModelAttributes::kModelPalette, .bitsUsed = 8, .paletteEntries = 3};
    auto descriptor = scriptedWith({big, small});
    // The 300 entries are cut to 256 before the codec is asked, so it never fills more than the
    // table holds.
    EXPECT_EQ(scripted.log.paletteEntriesAsked, 256);
    auto* colours = dynamic_cast<const RgbPaletteModel*>(descriptor->dataModel());
    ASSERT_NE(colours, nullptr);
    EXPECT_EQ(colours->numEntries(), 256);
    RgbColor last;
    colours->getEntries(255, 1, &last);
    // The scripted components wrap at 256: 2 * 255 = 510 gives 254 and 3 * 255 = 765 gives 253.
    EXPECT_EQ(last, RgbColor(255, 254, 253, 255));

    ASSERT_TRUE(descriptor->setFrame(1));
    colours = dynamic_cast<const RgbPaletteModel*>(descriptor->dataModel());
    ASSERT_NE(colours, nullptr);
    EXPECT_EQ(colours->numEntries(), 3);
    EXPECT_EQ(colours->alpha(200), 255); // indices past the palette still find an opaque colour
}

TEST_F(ReadDescriptor, PackedRgbNeedsBitFields)
{
    using Testing::FrameScript;
    // The constructor opens frame 0, so a plain gray frame goes first and the packed layouts are
    // reached through setFrame.
    FrameScript gray{};
    FrameScript fields555{.model = DataModelAttributes::kModelRgb5b,
                          .bitsPerPixel = DataModelAttributes::kBits16,
                          .bitsUsed = 16,
                          .dataType = DataModelAttributes::kDataBitFields,
                          .bitFields = DataModelAttributes::kFields555};
    FrameScript fields565 = fields555;
    fields565.bitFields = DataModelAttributes::kFields565;
    FrameScript unknownFields = fields555;
    unknownFields.bitFields = DataModelAttributes::kFieldsNone;
    FrameScript notBitFields = fields555;
    notBitFields.dataType = DataModelAttributes::kDataUnsigned;
    auto descriptor = scriptedWith({gray, fields555, fields565, unknownFields, notBitFields});

    ASSERT_TRUE(descriptor->setFrame(1));
    auto* packed = dynamic_cast<const RgbModel5b*>(descriptor->dataModel());
    ASSERT_NE(packed, nullptr);
    EXPECT_EQ(packed->bitFields(), DataModelAttributes::kFields555);
    ASSERT_TRUE(descriptor->setFrame(2));
    EXPECT_EQ(descriptor->dataModel()->bitFields(), DataModelAttributes::kFields565);

    // Unknown bit fields make setFrame return false, whereas a packed model whose data type is not
    // bit fields makes it throw.
    EXPECT_FALSE(descriptor->setFrame(3));
    auto thrown = thrownBy<FileDescriptorException>([&] { descriptor->setFrame(4); });
    ASSERT_TRUE(thrown);
    EXPECT_EQ(thrown->getExceptionType(), FileDescriptorException::kInvalidSource);
    // After both failures frame 2 is still selected, with its 565 model.
    EXPECT_EQ(descriptor->selectedFrame(), 2);
    EXPECT_EQ(descriptor->dataModel()->bitFields(), DataModelAttributes::kFields565);
}

TEST_F(ReadDescriptor, OffersTheFramesWaysOfReading)
{
    using Testing::FrameScript;
    FrameScript tiles{.width = 600, .height = 300, .tileEdge = 256};
    FrameScript odd{.tileEdge = 100};
    FrameScript reduced{.width = 40, .height = 20, .subSampling = true};
    FrameScript turned{.width = 7, .height = 5};
    // The quarter turn swaps the sides in the oriented size, while the data size stays as stored.
    turned.orientation = kOrientationQuarterTurnCounterClockwise;
    auto descriptor = scriptedWith({tiles, odd, reduced, turned});
    FileReadDescriptorImp* imp = Internal::getRep(descriptor.get());

    EXPECT_EQ(descriptor->loadMethod(), FileReadDescriptor::kMethodDirectTiles);
    EXPECT_TRUE(imp->isSupportedAccessMethod(FileReadDescriptor::kMethodDirectTiles));
    EXPECT_TRUE(imp->isSupportedAccessMethod(FileReadDescriptor::kMethodAssociations));
    // A value outside the known methods is answered with false.
    EXPECT_FALSE(imp->isSupportedAccessMethod(FileReadDescriptor::MethodType(9)));
    // Set to a size other than the expected one, so the call has to write its answer.
    DataModel::TileSize provided = DataModel::kTile64;
    EXPECT_TRUE(imp->getTileSize(DataModel::kTile512, provided));
    // The request for 512 succeeds with the frame's own tile edge of 256, so a caller must use the
    // size handed back and not the one it asked for.
    EXPECT_EQ(provided, DataModel::kTile256);
    EXPECT_FALSE(imp->getTileSize(DataModel::kTileRecommended, provided));
    ASSERT_TRUE(descriptor->setFrame(1));
    // A tile edge of 100 is refused, although the frame does have tiles.
    EXPECT_FALSE(imp->getTileSize(DataModel::kTile64, provided));

    ASSERT_TRUE(descriptor->setFrame(2));
    EXPECT_EQ(descriptor->loadMethod(), FileReadDescriptor::kMethodReduced);
    EXPECT_TRUE(imp->isSupportedAccessMethod(FileReadDescriptor::kMethodReduced));
    Size available, readSize;
    // A quarter of 40 by 20 in each direction is 10 by 5, which this frame can deliver exactly.
    EXPECT_TRUE(imp->getAvailableResolution(Size(40, 20), Size(10, 5), available, readSize));
    EXPECT_EQ(available, Size(10, 5));
    std::unique_ptr<RowProviderInterface> rows(imp->read(Size(40, 20), Offset(0, 0), Size(10, 5)));
    ASSERT_NE(rows, nullptr);
    // A single entry shows that the read passed its target size to the codec once and that the
    // resolution query before it logged none.
    ASSERT_EQ(scripted.log.scaledSizes.size(), 1u);
    EXPECT_EQ(scripted.log.scaledSizes[0], Size(10, 5));

    ASSERT_TRUE(descriptor->setFrame(3));
    Size oriented;
    descriptor->getOrientedSize(oriented);
    // The stored 7 by 5 frame is 5 by 7 when shown upright.
    EXPECT_EQ(oriented, Size(5, 7));
    EXPECT_EQ(dataSize(*descriptor), Size(7, 5));
    EXPECT_EQ(descriptor->dataOrientation(), kOrientationQuarterTurnCounterClockwise);
}

TEST_F(ReadDescriptor, AStreamDescriptorCannotReopen)
{
    Testing::MemoryStream stream;
    FileReadDescriptor descriptor(&stream, &scripted);
    EXPECT_EQ(descriptor.loadMethod(), FileReadDescriptor::kMethodStream);
    EXPECT_EQ(dataSize(descriptor), Size(6, 3));
    descriptor.close();
    // There is no path to open again, so from here each call gives an empty answer instead of
    // throwing.
    EXPECT_EQ(dataSize(descriptor), Size(0, 0));
    EXPECT_EQ(descriptor.read(), nullptr);
    EXPECT_EQ(descriptor.numFrames(), 0);
    EXPECT_EQ(descriptor.newPropertySetIterator(), nullptr);
    EXPECT_FALSE(descriptor.setFrame(1));
    // Without a file name the output argument is left alone, so a caller keeps what it passed in.
    FileSpecifier untouched = pathSpec("kept");
    descriptor.getFileSpecifier(untouched);
    EXPECT_EQ(untouched, pathSpec("kept"));
    // The model outlives the close, unlike the size and the frames.
    EXPECT_EQ(descriptor.dataModel()->dataModelType(), DataModelAttributes::kModelGray);
}

TEST_F(ReadDescriptor, HandsOutClonesOfTheFramesProperties)
{
    FormatCodecGeoCorrelation geo;
    geo.setHorizontalEPSGCode(26915);
    // The property has to be in the codec before the descriptor is built from it.
    scripted.properties.appendProperty(&geo);
    auto descriptor = scriptedWith({Testing::FrameScript{}});
    // The caller owns the property it gets, as it does the iterator below.
    std::unique_ptr<FormatCodecPropertyInterface> found(descriptor->getProperty(kPropertyCorrelation));
    ASSERT_NE(found, nullptr);
    int code = 0;
    // A cast to a reference throws on a wrong type, so no null check is needed.
    dynamic_cast<FormatCodecGeoCorrelation&>(*found).getHorizontalEPSGCode(code);
    EXPECT_EQ(code, 26915);
    // A property that the frame lacks is a null result and not an error.
    EXPECT_EQ(descriptor->getProperty(kPropertyDensity), nullptr);
    std::unique_ptr<FormatCodecPropertySetIterator> all(descriptor->newPropertySetIterator());
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->numProperties(), 1);
    EXPECT_EQ(descriptor->numClosureSetFiles(), 2);
}

TEST_F(ReadDescriptor, ACodecsRefusalNamesTheFileWithTheCodecsOwnWordsOrWhatItsAnswerSays)
{
    Testing::TempDir dir;
    scripted.path = dir.file("picture.img");
    // The temporary stream closes at the end of this statement, so the bytes are on disk before a
    // descriptor opens the file.
    std::ofstream(scripted.path) << "bytes";
    // The codec's answer about the file, the text it throws on opening, and the cause expected
    // after the path and a colon.
    struct Case {
        ImageFormatCodec::Decodability answer;
        const char* thrown;
        std::string cause;
    };
    // For a decodable file the thrown text follows a damage prefix. For a recognised variant that
    // cannot be decoded, a specific text stands alone and the general one gives way to a sentence
    // about the variant. A damaged answer names the header instead of the thrown text.
    const Case cases[] = {
        {ImageFormatCodec::kDecodable, "Corrupt image file", "a damaged image file: Corrupt image file"},
        {ImageFormatCodec::kDecodable, "profile 3 holds no elevations",
         "a damaged image file: profile 3 holds no elevations"},
        {ImageFormatCodec::kRecognisedNotDecodable, "Unsupported data model type",
         "an image file of a variant that no codec reads"},
        {ImageFormatCodec::kRecognisedNotDecodable, "a 16-bit layout that no codec reads",
         "a 16-bit layout that no codec reads"},
        {ImageFormatCodec::kRecognisedDamaged, "Corrupt image file", "a damaged image file: its header cannot be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.thrown);
        // Both settings go in before the descriptor is built, since its constructor asks the codec
        // and opens the file.
        scripted.answer = c.answer;
        scripted.openFailure = c.thrown;
        // The codec's own exception type comes through here; a codec that opens nothing leads to
        // FileDescriptorException below.
        const auto thrown =
            thrownBy<FormatCodecException>([&] { FileReadDescriptor descriptor(pathSpec(scripted.path), &scripted); });
        ASSERT_NE(thrown, nullptr);
        EXPECT_EQ(messageOf(*thrown), c.thrown); // the codec's own text stays as it was
        EXPECT_EQ(Testing::causeOf(*thrown), scripted.path + ": " + c.cause);
    }
    // Of a codec that opens nothing, the system's reason, where there is one.
    scripted.openFailure.clear();
    // The name lies in the fresh temporary directory and is never created, so the system's reason
    // is a missing file.
    const std::string gone = dir.file("gone.img");
    const auto missing =
        thrownBy<FileDescriptorException>([&] { FileReadDescriptor descriptor(pathSpec(gone), &scripted); });
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(Testing::causeOf(*missing), gone + ": No such file or directory");
}

} // namespace
} // namespace Ovin
