/*
 * Tests the georeferences kept in files beside an image: world files, resource files and TAB
 * files. An entry is built from the image's path, or from a host's finder, and at that point only
 * locates its side file; setImageDimensions and then readCorrelation turn the content into an
 * insertion point, sizes and a rotation. For writing, the order is to set the image's properties
 * and the georeference, then call writeCorrelation, which throws FileIOException on failure. Most
 * tests work in a temporary directory with files made on the spot, and some compare the results
 * with GDAL's.
 */
#include "base/ByteOrder.h"
#include "georef/ResourceFile.h"
#include "georef/SideFile.h"
#include <ovin/base/FileIOException.h>
#include <ovin/georef/CorrelationPropertySetIterator.h>
#include <ovin/georef/FormatCodecResourceCorrelation.h>
#include <ovin/georef/FormatCodecTabCorrelation.h>
#include <ovin/georef/FormatCodecWorldCorrelation.h>

#include "support/FakeCodec.h"
#include "support/Files.h"
#include "support/Rows.h"
#include "support/Thrown.h"

#include <cpl_string.h>
#include <gdal.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

using Ovin::AsciiStringBuffer;
using Ovin::FileSpecifier;
using Testing::TempDir;

constexpr double kPi = std::numbers::pi;

using Testing::pathSpec;

// Null data stands for an empty buffer and must not reach the std::string constructor.
std::string textOf(const Ovin::StringBuffer& text)
{
    return text.data() ? std::string(reinterpret_cast<const char*>(text.data())) : std::string();
}

std::string sideFileOf(const Ovin::FormatCodecExternalCorrelationInterface& entry)
{
    FileSpecifier file;
    entry.getFileSpecifier(file);
    return textOf(file.string());
}

// Gives the directory the side file goes to, with its closing slash, not the path of the file
// itself.
std::string writePathOf(const Ovin::FormatCodecExternalCorrelationInterface& entry)
{
    FileSpecifier path;
    entry.getFilePath(path);
    return textOf(path.string());
}

// The insertion point is the lower left corner of the image, not the upper left one that world
// files and GDAL start from; the tests below convert with the number of rows.
Ovin::Point3d insertionOf(const Ovin::FormatCodecCorrelation& c)
{
    Ovin::Point3d point;
    c.getInsertionPoint(point);
    return point;
}

Ovin::Vector2d resolutionOf(const Ovin::FormatCodecCorrelation& c)
{
    Ovin::Vector2d resolution;
    c.getResolution(resolution);
    return resolution;
}

double rotationOf(const Ovin::FormatCodecCorrelation& c)
{
    double rotation = 0;
    c.getRotation(rotation);
    return rotation;
}

/// A host's finder that answers from a list and records what it was asked.
class ListFinder final : public Ovin::FindFileInterface {
public:
    // Kept in the order of the calls, so a test can check which extensions are tried and which
    // comes first.
    std::vector<std::string> asked;
    std::map<std::string, std::string> known; ///< extension to path

    bool findFile(const Ovin::ImageFormatCodec&, const FileSpecifier&, const Ovin::StringBuffer& extension,
                  FileSpecifier& found) override
    {
        asked.push_back(textOf(extension));
        const auto it = known.find(asked.back());
        // A miss leaves the output untouched, and the question has been recorded all the same.
        if (it == known.end())
            return false;
        found = pathSpec(it->second);
        return true;
    }
};

/// A world entry read for an image of that size.
std::unique_ptr<FormatCodecWorldCorrelation> readWorld(const std::string& image, int rows, int columns,
                                                       Ovin::FindFileInterface* finder = nullptr)
{
    // Static, so the codec is still there however long a caller keeps the returned entry.
    static const Testing::FakeCodec codec;
    auto entry = std::make_unique<FormatCodecWorldCorrelation>(codec, pathSpec(image), finder);
    // The dimensions must be known before the read: a world file places the upper left pixel, and
    // the insertion point lies the image's height below it.
    entry->setImageDimensions(rows, columns);
    entry->readCorrelation();
    return entry;
}

// Follows the iterator in reading mode, first with no side file present and then with two of
// three. The entries come in the fixed order world, resource, TAB, and each is there even if its
// file is not.
TEST(CorrelationPropertySetIterator, HoldsTheSideFilesOfAnImage)
{
    TempDir dir;
    const Testing::FakeCodec codec;
    const std::string image = dir.file("img.tif");
    {
        CorrelationPropertySetIterator none(CorrelationPropertySetIterator::kReading, codec, pathSpec(image), nullptr);
        ASSERT_EQ(none.numProperties(), 3);
        none.start();
        auto* world = dynamic_cast<FormatCodecWorldCorrelation*>(none.openProperty());
        none.step();
        auto* resource = dynamic_cast<FormatCodecResourceCorrelation*>(none.openProperty());
        none.step();
        auto* tab = dynamic_cast<FormatCodecTabCorrelation*>(none.openProperty());
        ASSERT_TRUE(world && resource && tab);
        // An entry without a file is invalid but still names the path where its file would be, as
        // the next checks show.
        EXPECT_FALSE(world->isValid() || resource->isValid() || tab->isValid());
        EXPECT_EQ(sideFileOf(*resource), dir.file("img.res"));
        EXPECT_EQ(sideFileOf(*tab), dir.file("img.tab"));
        // With neither candidate present the world entry is left with the second name tried, .tiw,
        // although .tfw is tried first.
        EXPECT_EQ(sideFileOf(*world), dir.file("img.tiw"));
        EXPECT_TRUE(world->namesSourceSideFile());
        EXPECT_EQ(world->getIdentifier(), Ovin::kPropertyCorrelation);
        EXPECT_EQ(textOf(world->getName()), "15121");
    }
    // One control point cannot place an image, yet the entry counts as valid below: before
    // readCorrelation, valid only means that the file was found.
    Testing::writeText(dir.file("img.tab"), "(0,0) (0,0)\n");
    Testing::writeText(dir.file("img.tfw"), "1\n0\n0\n-1\n0\n0\n");
    CorrelationPropertySetIterator found(CorrelationPropertySetIterator::kReading, codec, pathSpec(image), nullptr);
    found.start();
    EXPECT_TRUE(found.openProperty()->getIdentifier() == Ovin::kPropertyCorrelation);
    std::vector<bool> valid;
    for (found.start(); !found.endOfList(); found.step())
        valid.push_back(dynamic_cast<Ovin::FormatCodecCorrelation*>(found.openProperty())->isValid());
    EXPECT_EQ(valid, (std::vector<bool>{true, false, true}));
}

// With a finder, the image may be a reference instead of a path, and the finder alone decides
// where the side files are. The test covers a hit, a miss and the case of no finder.
TEST(CorrelationPropertySetIterator, AsksTheHostsFinder)
{
    TempDir dir;
    // Empty on purpose: the file is found but not read here, so its content does not matter.
    Testing::writeText(dir.file("elsewhere.res"), "");
    const Testing::FakeCodec codec;
    ListFinder finder;
    finder.known[".res"] = dir.file("elsewhere.res");
    CorrelationPropertySetIterator found(CorrelationPropertySetIterator::kReading, codec,
                                         FileSpecifier(AsciiStringBuffer("ref"), FileSpecifier::kReference), &finder);
    // The questions are asked while the iterator is constructed, before start is called. A
    // reference has no extension to derive a world file's from, so .WLD is asked for instead.
    EXPECT_EQ(finder.asked, (std::vector<std::string>{".WLD", ".res", ".tab"}));
    found.start();
    found.step();
    auto* resource = dynamic_cast<FormatCodecResourceCorrelation*>(found.openProperty());
    ASSERT_TRUE(resource);
    EXPECT_TRUE(resource->isValid());
    EXPECT_EQ(sideFileOf(*resource), dir.file("elsewhere.res"));
    found.step();
    auto* tab = dynamic_cast<FormatCodecTabCorrelation*>(found.openProperty());
    ASSERT_TRUE(tab);
    EXPECT_FALSE(tab->isValid());
    // For a reference there is no path to fall back on, so a miss leaves the name empty, unlike
    // the entries made from a path.
    EXPECT_EQ(sideFileOf(*tab), "");
    Ovin::StringBuffer name;
    tab->getFileName(name);
    EXPECT_EQ(name.numDataBytes(), 0);

    // Without a finder, an image that is not a path has no side files.
    CorrelationPropertySetIterator none(CorrelationPropertySetIterator::kReading, codec,
                                        FileSpecifier(AsciiStringBuffer("ref"), FileSpecifier::kReference), nullptr);
    for (none.start(); !none.endOfList(); none.step())
        EXPECT_FALSE(dynamic_cast<Ovin::FormatCodecCorrelation*>(none.openProperty())->isValid());
}

// In writing mode the names are derived without looking at the disk, and /data need not exist. The
// test then redirects the output and makes writing entries out of reading ones.
TEST(CorrelationPropertySetIterator, NamesTheSideFilesOfAnImageBeingWritten)
{
    const Testing::FakeCodec codec;
    CorrelationPropertySetIterator writing(CorrelationPropertySetIterator::kWriting, codec, pathSpec("/data/img.tif"),
                                           nullptr);
    // Two entries, not three, since TAB files are read but not written.
    ASSERT_EQ(writing.numProperties(), 2);
    writing.start();
    auto* world = dynamic_cast<FormatCodecWorldCorrelation*>(writing.openProperty());
    writing.step();
    auto* resource = dynamic_cast<FormatCodecResourceCorrelation*>(writing.openProperty());
    ASSERT_TRUE(world && resource);
    EXPECT_FALSE(world->isValid() || resource->isValid());
    EXPECT_FALSE(world->namesSourceSideFile());
    // The name for writing is the first candidate, .tfw, where a fruitless search for reading ends
    // at .tiw.
    EXPECT_EQ(sideFileOf(*world), "/data/img.tfw");
    EXPECT_EQ(sideFileOf(*resource), "/data/img.res");
    EXPECT_EQ(writePathOf(*world), "/data/");

    // Only the directory is taken from this path: img stays and x.tif is dropped.
    world->setWritePath(pathSpec("/out/x.tif"));
    EXPECT_EQ(sideFileOf(*world), "/out/img.tfw");
    EXPECT_EQ(writePathOf(*world), "/out/");
    // The other way round, only the name without its extension is taken: /out/ and .tfw stay,
    // /tmp/ and .jpg are dropped.
    world->setWriteFileName(AsciiStringBuffer("/tmp/other.jpg"));
    EXPECT_EQ(sideFileOf(*world), "/out/other.tfw");
    // An empty path takes the directory away and leaves a bare relative name.
    world->setWritePath(pathSpec(""));
    EXPECT_EQ(sideFileOf(*world), "other.tfw");

    // For an entry that is being written, being given a georeference is what makes it valid.
    world->setResolution(Ovin::Vector2d(2, 2));
    EXPECT_TRUE(world->isValid());

    // A source's entries make entries that write the side files of another image; the TAB entry has no writer.
    TempDir dir;
    Testing::writeText(dir.file("src.res"), "");
    CorrelationPropertySetIterator source(CorrelationPropertySetIterator::kReading, codec,
                                          pathSpec(dir.file("src.tif")), nullptr);
    std::vector<std::string> made;
    for (source.start(); !source.endOfList(); source.step()) {
        auto* entry = dynamic_cast<Ovin::FormatCodecCorrelation*>(source.openProperty());
        ASSERT_TRUE(entry && entry->namesSourceSideFile());
        // The caller owns the new entry, and null means that the kind of side file cannot be
        // written. The names follow the target image, so a .tif source with a .png copy gives
        // .pgw.
        std::unique_ptr<Ovin::FormatCodecCorrelation> out(entry->newSideFileEntryFor(pathSpec("/out/copy.png")));
        if (!out) {
            made.push_back("");
            continue;
        }
        // The copy has the same concrete class as its source but carries no georeference yet, as
        // the next check shows.
        EXPECT_EQ(typeid(*out), typeid(*entry));
        EXPECT_FALSE(out->isValid() || out->namesSourceSideFile());
        made.push_back(sideFileOf(dynamic_cast<Ovin::FormatCodecExternalCorrelation&>(*out)));
    }
    EXPECT_EQ(made, (std::vector<std::string>{"/out/copy.pgw", "/out/copy.res", ""}));

    // An image without an extension has nothing to replace, so .res is appended.
    FormatCodecResourceCorrelation bare(pathSpec("/data/img"));
    EXPECT_EQ(sideFileOf(bare), "/data/img.res");

    // Named by the image's name up to its last dot, and by the first and last letters of a long extension.
    EXPECT_EQ(sideFileOf(FormatCodecWorldCorrelation(pathSpec("/data/ortho.2020.tiff"))), "/data/ortho.2020.tfw");
    EXPECT_EQ(sideFileOf(FormatCodecWorldCorrelation(pathSpec("/data/a.b.jpeg"))), "/data/a.b.jgw");
    EXPECT_EQ(sideFileOf(FormatCodecResourceCorrelation(pathSpec("/data/a.b.png"))), "/data/a.b.res");
}

/// A dotted name takes its own side files and never another picture's that shares its first part.
TEST(CorrelationPropertySetIterator, DottedNamesTakeTheirOwnSideFilesAlone)
{
    TempDir dir;
    const Testing::FakeCodec codec;
    // These three would be taken by mistake if the name were cut at its first dot, making ortho
    // out of ortho.2020.tif.
    Testing::writeText(dir.file("ortho.tab"), "(0, 0) (0, 0)\n(10, -10) (10, 10)\n");
    Testing::writeText(dir.file("ortho.tfw"), "1\n0\n0\n-1\n0\n0\n");
    Testing::writeBytes(dir.file("ortho.res"), resourceVersion2File({}));
    CorrelationPropertySetIterator other(CorrelationPropertySetIterator::kReading, codec,
                                         pathSpec(dir.file("ortho.2020.tif")), nullptr);
    std::vector<std::string> named;
    for (other.start(); !other.endOfList(); other.step()) {
        auto* entry = dynamic_cast<Ovin::FormatCodecExternalCorrelation*>(other.openProperty());
        ASSERT_TRUE(entry);
        EXPECT_FALSE(entry->isValid());
        named.push_back(sideFileOf(*entry));
    }
    EXPECT_EQ(named, (std::vector<std::string>{dir.file("ortho.2020.tiw"), dir.file("ortho.2020.res"),
                                               dir.file("ortho.2020.tab")}));

    // The image's own world file is now there, next to the one for ortho, and has to be the one
    // chosen.
    Testing::writeText(dir.file("ortho.2020.tfw"), "2\n0\n0\n-2\n100\n200\n");
    const auto world = readWorld(dir.file("ortho.2020.tif"), 10, 20);
    ASSERT_TRUE(world->isValid());
    EXPECT_EQ(sideFileOf(*world), dir.file("ortho.2020.tfw"));

    // Extensions in capitals or small letters whatever the image's, as GIS tools write them.
    Testing::writeText(dir.file("SCAN.tfw"), "3\n0\n0\n-3\n100\n200\n");
    // The path returned has the spelling found on disk, not one derived from the capitals of .TIF.
    EXPECT_EQ(sideFileOf(*readWorld(dir.file("SCAN.TIF"), 10, 20)), dir.file("SCAN.tfw"));
    Testing::writeText(dir.file("scan.TFW"), "3\n0\n0\n-3\n100\n200\n");
    EXPECT_EQ(sideFileOf(*readWorld(dir.file("scan.tif"), 10, 20)), dir.file("scan.TFW"));
    Testing::writeText(dir.file("scan.TAB"), "(0, 0) (0, 0)\n(10, -10) (10, 10)\n");
    const FormatCodecTabCorrelation capitals(codec, pathSpec(dir.file("scan.tif")), nullptr);
    EXPECT_TRUE(capitals.isValid());
    EXPECT_EQ(sideFileOf(capitals), dir.file("scan.TAB"));

    // ".tiff" takes ".tfw" when there is no ".tiffw".
    Testing::writeText(dir.file("x.tfw"), "2\n0\n0\n-2\n100\n200\n");
    const auto tiff = readWorld(dir.file("x.tiff"), 10, 20);
    ASSERT_TRUE(tiff->isValid());
    EXPECT_EQ(sideFileOf(*tiff), dir.file("x.tfw"));
    EXPECT_DOUBLE_EQ(resolutionOf(*tiff).x, 2);
}

// For .tif the candidates are .tfw, from the first and last letters, and then .tiw, from the first
// two. The test shows the second used alone, the first winning when both exist, and the image's
// own name left out.
TEST(FormatCodecWorldCorrelation, TriesTwoExtensionsAndSkipsTheImagesOwn)
{
    TempDir dir;
    Testing::writeText(dir.file("scan.tiw"), "1.0\n0.0\n0.0\n-1.0\n100.5\n200.5\n");
    auto second = readWorld(dir.file("scan.tif"), 10, 20);
    ASSERT_TRUE(second->isValid());
    EXPECT_EQ(sideFileOf(*second), dir.file("scan.tiw"));
    // A world file gives the centre of the upper left pixel. Half a pixel to the left is 100.5 -
    // 0.5 = 100; half a pixel up is 200.5 + 0.5 = 201, and 10 rows down from there is 191.
    EXPECT_DOUBLE_EQ(insertionOf(*second).x, 100.0);
    EXPECT_DOUBLE_EQ(insertionOf(*second).y, 191.0);

    Testing::writeText(dir.file("scan.tfw"), "2.0\n0.0\n0.0\n-2.0\n100.5\n200.5\n");
    auto first = readWorld(dir.file("scan.tif"), 10, 20);
    ASSERT_TRUE(first->isValid());
    // The .tiw file with size 1 still exists, so a size of 2 shows that .tfw was preferred.
    EXPECT_DOUBLE_EQ(resolutionOf(*first).x, 2);

    // An image named .tfw would be its own second candidate: only .tww is tried.
    ListFinder finder;
    readWorld(dir.file("scan.tfw"), 10, 20, &finder);
    EXPECT_EQ(finder.asked, std::vector<std::string>{".tww"});

    // A file reference is asked for as .WLD and taken as found.
    finder.asked.clear();
    finder.known[".WLD"] = dir.file("scan.tfw");
    const Testing::FakeCodec codec;
    FormatCodecWorldCorrelation reference(codec, FileSpecifier(AsciiStringBuffer("a|b"), FileSpecifier::kReference),
                                          &finder);
    // The constructor asks the finder, so the entry is valid without a read.
    EXPECT_TRUE(reference.isValid());
    EXPECT_EQ(finder.asked, std::vector<std::string>{".WLD"});
    // The extension comes from the file that was found, not from the .WLD that was asked for.
    EXPECT_EQ(textOf([&] {
                  Ovin::StringBuffer e;
                  reference.getFileExtension(e);
                  return e;
              }()),
              ".tfw");
}

// Feeds the reader short, oversized and altered files. Content that gives no usable map must leave
// the entry invalid without a throw, and whatever is accepted must be finite.
TEST(FormatCodecWorldCorrelation, DamagedFilesLeaveTheEntryInvalid)
{
    TempDir dir;
    const std::string good = "10\n2\n2\n-10\n5\n295\n";
    // In turn: nothing at all, five lines instead of six, a first number of 40000 digits, a term
    // that is not a number, an infinite one, and terms that give the pixels no size.
    const std::vector<std::string> bad = {"",
                                          "10\n2\n2\n-10\n5\n",
                                          std::string(40000, '1') + "\n0\n0\n-1\n0\n0\n",
                                          "10\n2\n2\nnan\n5\n295\n",
                                          "1\n0\n0\n-1\ninf\n0\n",
                                          "0\n0\n0\n0\n0\n0\n"};
    for (const auto& text : bad) {
        Testing::writeText(dir.file("a.tfw"), text);
        EXPECT_FALSE(readWorld(dir.file("a.tif"), 30, 40)->isValid()) << text;
    }
    for (std::size_t cut = 0; cut < good.size(); ++cut) {
        Testing::writeText(dir.file("a.tfw"), good.substr(0, cut));
        // Valid once the sixth line has begun.
        EXPECT_EQ(readWorld(dir.file("a.tif"), 30, 40)->isValid(), cut > good.rfind("295")) << cut;
    }
    // Any byte changed: read or refused, never a crash, and never a value that is not finite.
    for (std::size_t at = 0; at < good.size(); ++at)
        for (char c : {'\0', '\n', '-', 'e', '.', 'x', '9'}) {
            std::string changed = good;
            changed[at] = c;
            Testing::writeText(dir.file("a.tfw"), changed);
            const auto entry = readWorld(dir.file("a.tif"), 30, 40);
            if (entry->isValid()) {
                // Some changes still leave a proper file, such as a 9 in place of a digit, so
                // validity itself is not prescribed here, only finite results.
                EXPECT_TRUE(std::isfinite(insertionOf(*entry).x) && std::isfinite(rotationOf(*entry)));
            }
        }
    // Without a file, a georeference given by the codec does not make the entry readable.
    auto missing =
        std::make_unique<FormatCodecWorldCorrelation>(Testing::FakeCodec(), pathSpec(dir.file("b.tif")), nullptr);
    // Setting a resolution makes an entry valid, as the writing test shows, so the invalid state
    // at the end is the work of readCorrelation finding no file.
    missing->setResolution(Ovin::Vector2d(1, 1));
    missing->readCorrelation();
    EXPECT_FALSE(missing->isValid());
}

/// Georeferences written by the world entry are read back, by us and by GDAL, to the same place.
TEST(FormatCodecWorldCorrelation, WritesWhatItAndGdalReadBack)
{
    TempDir dir;
    const std::string image = dir.file("map.tif");
    // No turn, a small one, a quarter, and 4.0, which is more than half a turn and so tests the
    // range in which the angle comes back.
    for (double rotation : {0.0, 0.3, kPi / 2, 4.0}) {
        FormatCodecWorldCorrelation out(pathSpec(image));
        out.setInsertionPoint(Ovin::Point3d(1000.25, -2000.5, 0.0));
        out.setResolution(Ovin::Vector2d(0.5, 0.75));
        out.setRotation(rotation);
        // The height is needed for writing too: the file holds the upper left pixel, which is
        // worked out from the lower left corner.
        out.setImageDimensions(30, 40);
        out.writeCorrelation();

        const auto in = readWorld(image, 30, 40);
        ASSERT_TRUE(in->isValid());
        EXPECT_NEAR(insertionOf(*in).x, 1000.25, 1e-9);
        EXPECT_NEAR(insertionOf(*in).y, -2000.5, 1e-9);
        EXPECT_NEAR(resolutionOf(*in).x, 0.5, 1e-12);
        EXPECT_NEAR(resolutionOf(*in).y, 0.75, 1e-12);
        // The angle returns as it was set, 4.0 included, and is not folded into the range from -pi
        // to pi.
        EXPECT_NEAR(rotationOf(*in), rotation, 1e-12);

        double gt[6];
        ASSERT_TRUE(GDALReadWorldFile(image.c_str(), "tfw", gt));
        // GDAL's origin is the upper left corner. Going 30 rows down along the row terms gt[2] and
        // gt[5] reaches the lower left corner, which is our insertion point.
        EXPECT_NEAR(gt[0] + 30 * gt[2], 1000.25, 1e-9);
        EXPECT_NEAR(gt[3] + 30 * gt[5], -2000.5, 1e-9);
        // atan2 answers between -pi and pi, so the expected angle is folded the same way: 4.0
        // becomes 4.0 - 2 pi, about -2.283.
        EXPECT_NEAR(std::atan2(gt[4], gt[1]), std::remainder(rotation, 2 * kPi), 1e-12);
    }

    // An image named after its own world file is never written over.
    const std::string clash = dir.file("a.tww");
    Testing::writeText(clash, "image");
    FormatCodecWorldCorrelation self(pathSpec(clash));
    EXPECT_EQ(sideFileOf(self), clash);
    const auto thrown = Testing::thrownBy<Ovin::FileIOException>([&] { self.writeCorrelation(); });
    ASSERT_TRUE(thrown);
    EXPECT_EQ(textOf(thrown->getMessage()), "File Create Error");
    EXPECT_EQ(thrown->getExceptionType(), Ovin::FileIOException::kSideFileWrite);
    // The refusal has to come before the file is opened for writing, or the image would already be
    // emptied.
    EXPECT_EQ(Testing::readText(clash), "image");

    FormatCodecWorldCorrelation nowhere(pathSpec(dir.file("no/such/dir/x.tif")));
    EXPECT_TRUE(Testing::thrownBy<Ovin::FileIOException>([&] { nowhere.writeCorrelation(); }));
}

// Compares our reading of corpus images with GDAL's geotransform. An image counts only if GDAL
// itself placed it and lists a world file among its files; otherwise the two might speak of
// different sources.
TEST(FormatCodecWorldCorrelation, CorpusImagesLieWhereGdalPutsThem)
{
    // Drivers must be registered before GDALOpen can recognise a format.
    GDALAllRegister();
    int tried = 0;
    for (const auto& path : Testing::corpusFiles("sidefiles")) {
        const auto ext = path.extension().string();
        if (ext != ".tif" && ext != ".png")
            continue;
        GDALDatasetH dataset = GDALOpen(path.c_str(), GA_ReadOnly);
        if (dataset == nullptr)
            continue;
        double gt[6];
        const bool placed = GDALGetGeoTransform(dataset, gt) == CE_None;
        const int rows = GDALGetRasterYSize(dataset);
        const int columns = GDALGetRasterXSize(dataset);
        // The list belongs to the caller and is released with CSLDestroy. GDAL may return null for
        // it, which the loop condition allows for.
        char** files = GDALGetFileList(dataset);
        bool fromWorldFile = false;
        for (char** f = files; f && *f; ++f) {
            const std::string name = *f;
            // Judged by the name alone: a final w covers .tfw, .tiw and .pgw, and .wld is added
            // since it does not end so.
            fromWorldFile |= name.ends_with("w") || name.ends_with(".wld");
        }
        CSLDestroy(files);
        GDALClose(dataset);
        if (!placed || !fromWorldFile)
            continue;
        SCOPED_TRACE(path.string());
        // Our candidates are .tfw and .tiw; a .wld beside the image is GDAL's own choice.
        const std::string ours = path.parent_path() / (path.stem().string() + (ext == ".tif" ? ".tfw" : ".pgw"));
        if (!std::filesystem::exists(ours))
            continue;
        const auto entry = readWorld(path, rows, columns);
        ASSERT_TRUE(entry->isValid());
        // Grows with the coordinates, since a double's rounding does: for an origin at 500000,
        // 4500000 it is about 0.005.
        const double tolerance = 1e-9 * (1 + std::abs(gt[0]) + std::abs(gt[3]));
        // The lower left corner again, reached from GDAL's upper left one by all the rows.
        EXPECT_NEAR(insertionOf(*entry).x, gt[0] + rows * gt[2], tolerance);
        EXPECT_NEAR(insertionOf(*entry).y, gt[3] + rows * gt[5], tolerance);
        // The sizes are the lengths of one step along a row and one down a column, which stay
        // right when the image is turned.
        EXPECT_NEAR(resolutionOf(*entry).x, std::hypot(gt[1], gt[4]), 1e-12);
        EXPECT_NEAR(resolutionOf(*entry).y, std::hypot(gt[2], gt[5]), 1e-12);
        ++tried;
    }
    // Without any image that passed the filters nothing was compared, so the test is reported as
    // skipped, not passed.
    if (tried == 0)
        GTEST_SKIP() << "no corpus";
}

TEST(FormatCodecTabCorrelation, ReadsControlPointsBesideTheImage)
{
    TempDir dir;
    const Testing::FakeCodec codec;
    // Each call overwrites the same img.tab, so the file on disk is the text of the latest call,
    // while entries returned earlier keep what they read.
    const auto readTab = [&](const std::string& text) {
        Testing::writeText(dir.file("img.tab"), text);
        auto tab = std::make_unique<FormatCodecTabCorrelation>(codec, pathSpec(dir.file("img.tif")), nullptr);
        // Valid here only because the file exists; the read below may still make the entry
        // invalid.
        EXPECT_TRUE(tab->isValid());
        tab->setImageDimensions(200, 300);
        tab->readCorrelation();
        return tab;
    };
    // Each pair gives the map position first and the pixel second. From (0, 0) to (100, 100) the
    // map moves 100 right and 100 down, so a pixel is 1 wide and high, and the lower edge lies at
    // 2000 - 200 = 1800.
    const auto tab = readTab("!table\n  Type \"RASTER\"\n  (1000, 2000) (0, 0) Label \"a\",\n"
                             "  (1100, 1900) (100.0, 100) Label \"b\"\n");
    ASSERT_TRUE(tab->isValid());
    EXPECT_DOUBLE_EQ(insertionOf(*tab).x, 1000);
    EXPECT_DOUBLE_EQ(insertionOf(*tab).y, 1800);
    EXPECT_DOUBLE_EQ(resolutionOf(*tab).x, 1);
    EXPECT_FALSE(tab->namesCoordinateSystem());

    // Pixel centres as written, a grid turned by a quarter and its coordinate system named: the map whole.
    const auto turned = readTab("  (1000.5, 2000) (0, 0.5)\n  (1000.5, 1800) (200, 0.5)\n"
                                "  (1300.5, 2000) (0, 300.5)\n  CoordSys Earth Projection 1, 104\n");
    ASSERT_TRUE(turned->isValid());
    EXPECT_TRUE(turned->namesCoordinateSystem());
    ASSERT_TRUE(turned->hasMapAffine());
    const Ovin::MapAffine map = turned->mapAffine(200);
    // From the points: 200 columns move y by -200, so d is -1 and a is 0; 300 rows move x by 300,
    // so b is 1 and e is 0. At row 0.5 x is 1000.5, so c is 1000, and f is 2000.
    const Ovin::MapAffine expected{0, 1, 1000, -1, 0, 2000};
    for (auto [ours, theirs] : {std::pair{map.a, expected.a},
                                {map.b, expected.b},
                                {map.c, expected.c},
                                {map.d, expected.d},
                                {map.e, expected.e},
                                {map.f, expected.f}})
        EXPECT_NEAR(ours, theirs, 1e-9);

    // Points that place no picture are none, and say why.
    const auto flat = readTab("(5, 5) (0, 0)\n(5, 5) (10, 0)\n(5, 5) (0, 10)\n");
    EXPECT_FALSE(flat->isValid());
    Ovin::StringBuffer cause;
    flat->getUnusableCause(cause);
    EXPECT_EQ(textOf(cause), "its map gives the pixels no size, in the TAB file " + dir.file("img.tab"));

    // Texts without a usable control point: the entry is invalid, but there is no georeference to
    // complain about, so no cause is given either.
    for (const std::string text : {"", "!(1,1) (1,1)\n", "Type RASTER\n"}) {
        EXPECT_FALSE(readTab(text)->isValid()) << text;
        EXPECT_FALSE(readTab(text)->hasUnusableCause()) << text;
    }
    // No writer: writing does nothing.
    std::unique_ptr<Ovin::FormatCodecPropertyInterface> copy(tab->clone());
    dynamic_cast<FormatCodecTabCorrelation&>(*copy).writeCorrelation();
    // The text of the loop's last pass. The copied entry holds other points, those of the first
    // table, so a write would show here.
    EXPECT_EQ(Testing::readText(dir.file("img.tab")), "Type RASTER\n");
}

/// Only regular files are read, a pipe never waited on; a long file for its leading whole lines.
TEST(SideFileReader, ReadsRegularFilesAloneAndLongOnesByTheirFirstLines)
{
    TempDir dir;
    // Opening a pipe for reading normally blocks until something opens it for writing, and nothing
    // does here: a reader that simply opened it would hang this test.
    ASSERT_EQ(mkfifo(dir.file("pipe.tfw").c_str(), 0600), 0);
    EXPECT_FALSE(isReadableSideFile(pathSpec(dir.file("pipe.tfw"))));
    EXPECT_FALSE(SideFileReader(pathSpec(dir.file("pipe.tfw"))).isOpen());
    std::filesystem::create_directory(dir.file("folder.tfw"));
    EXPECT_FALSE(isReadableSideFile(pathSpec(dir.file("folder.tfw"))));
    EXPECT_FALSE(SideFileReader(pathSpec(dir.file("folder.tfw"))).isOpen());
    // A device is no regular file either, although it can be opened and read at once.
    EXPECT_FALSE(SideFileReader(pathSpec("/dev/null")).isOpen());

    // Line ends fall after 2, 6 and 10 bytes of 14, and the last line has no end. The limits below
    // are chosen around these places.
    Testing::writeText(dir.file("long.tfw"), "1\n22\r\n333\n4444");
    const SideFileReader file(pathSpec(dir.file("long.tfw")));
    ASSERT_TRUE(file.isOpen());
    // The whole file fits, so its unfinished last line is returned too.
    EXPECT_EQ(file.readLeadingLines(100), "1\n22\r\n333\n4444");
    // Eight bytes reach into 333, which is dropped, leaving the six bytes of two whole lines.
    EXPECT_EQ(file.readLeadingLines(8), "1\n22\r\n");
    // The limit falls right after a line end, so that line still counts as whole.
    EXPECT_EQ(file.readLeadingLines(10), "1\n22\r\n333\n");
    // The one byte allowed holds no line end, so nothing is returned.
    EXPECT_EQ(file.readLeadingLines(1), "");
}

std::unique_ptr<FormatCodecResourceCorrelation> readResource(const std::string& image, int rows, int columns,
                                                             int orientation = 4)
{
    static const Testing::FakeCodec codec;
    auto entry = std::make_unique<FormatCodecResourceCorrelation>(codec, pathSpec(image), nullptr);
    entry->setImageDimensions(rows, columns);
    // An orientation of 4 means that the entry is left with the one it starts with. Any other has
    // to be set before the read, which takes it into account when it works out the rotation and
    // the insertion point.
    if (orientation != 4)
        entry->setOrientation(Ovin::Orientation(orientation));
    entry->readCorrelation();
    return entry;
}

// The depth of the image decides the version: 1 bit per pixel gives version 1 with 264 bytes, 24
// bits give version 2 with 174. What is set before the write must come back, within what each
// version can hold.
TEST(FormatCodecResourceCorrelation, BothVersionsRoundTrip)
{
    TempDir dir;
    const std::string image = dir.file("img.tif");
    {
        FormatCodecResourceCorrelation out(pathSpec(image));
        out.setImageDimensions(100, 50);
        out.setImageBitsPerPixel(1);
        out.setInsertionPoint(Ovin::Point3d(10.5, -20.25, 0.0));
        out.setScale(Ovin::Vector2d(2, 2));
        out.setResolution(Ovin::Vector2d(0.25, 0.25));
        // A palette colour is accepted for the bitonal image; the 24 bit image below refuses it
        // and takes a true colour.
        EXPECT_TRUE(out.setColor(Ovin::ImagePixel::palette(7)));
        out.writeCorrelation();
        EXPECT_EQ(Testing::readBytes(dir.file("img.res")).size(), 264u);

        const auto in = readResource(image, 100, 50);
        ASSERT_TRUE(in->isValid());
        EXPECT_EQ(insertionOf(*in).x, 10.5);
        EXPECT_EQ(insertionOf(*in).y, -20.25);
        Ovin::Vector2d scale;
        in->getScale(scale);
        EXPECT_EQ(scale.x, 2);
        EXPECT_EQ(scale.y, 2);
        EXPECT_EQ(resolutionOf(*in).x, 0.25);
        EXPECT_EQ(resolutionOf(*in).y, 0.25);
        EXPECT_EQ(rotationOf(*in), 0);
        Ovin::ImagePixel color;
        EXPECT_TRUE(in->getColor(color));
        EXPECT_EQ(color.type(), Ovin::DataModelAttributes::kPixelPalette);
        EXPECT_EQ(color.value8(), 7);
    }
    std::filesystem::remove(dir.file("img.res"));
    for (std::uint8_t alpha : {0, 200}) {
        FormatCodecResourceCorrelation out(pathSpec(image));
        out.setImageDimensions(100, 50);
        out.setImageBitsPerPixel(24);
        out.setInsertionPoint(Ovin::Point3d(1.0, 2.0, 0.0));
        // Different sizes on the two axes, which only version 2 can hold.
        out.setScale(Ovin::Vector2d(3, 4));
        EXPECT_FALSE(out.setColor(Ovin::ImagePixel::palette(7)));
        EXPECT_TRUE(out.setColor(Ovin::ImagePixel::rgba(10, 20, 30, alpha)));
        out.writeCorrelation();
        EXPECT_EQ(Testing::readBytes(dir.file("img.res")).size(), 174u);

        const auto in = readResource(image, 100, 50);
        ASSERT_TRUE(in->isValid());
        EXPECT_EQ(insertionOf(*in).x, 1);
        Ovin::Vector2d scale;
        in->getScale(scale);
        EXPECT_EQ(scale.y, 4);
        Ovin::ImagePixel color;
        in->getColor(color);
        // The file keeps only whether alpha was zero, and it comes back reversed: 0 is read as
        // 255, and 200 as 0.
        EXPECT_EQ(color, Ovin::ImagePixel::rgba(10, 20, 30, alpha == 0 ? 255 : 0));
    }
}

TEST(FormatCodecResourceCorrelation, WritesTheMapsPlaceOrNothing)
{
    // Version 2 holds a size on each axis, version 1 one for both; neither a turn, a mirror or a shear. Maps that
    // the fields above cannot say are written by their corner and sizes; the rest are refused, and no file made.
    TempDir dir;
    const std::string image = dir.file("img.tif");
    // The held maps are upright: a is positive, e negative, b and d zero. The refused ones are, in
    // turn, unequal sizes in version 1, a shear, a mirrored y axis, a mirrored x axis and a
    // quarter turn.
    const struct {
        int bits;
        Ovin::MapAffine map;
        bool held;
    } cases[] = {
        {24, {300.0379, 0, 500000, 0, -300.0418, 4500000}, true},
        {1, {0.5, 0, 10, 0, -0.5, 20}, true},
        {1, {0.5, 0, 10, 0, -0.25, 20}, false},
        {24, {10, 3, 500000, 1, -10, 4500000}, false},
        {24, {10, 0, 500000, 0, 10, 4500000}, false},
        {24, {-10, 0, 500000, 0, -10, 4500000}, false},
        {8, {0, 10, 500000, 10, 0, 4500000}, false},
    };
    for (const auto& [bits, map, held] : cases) {
        SCOPED_TRACE(testing::Message() << bits << " bits, " << map.a << " " << map.b << " " << map.d << " " << map.e);
        // Removes the file of the case before, without which the check that a refused map makes no
        // file would mean nothing.
        std::filesystem::remove(dir.file("img.res"));
        FormatCodecResourceCorrelation out(pathSpec(image));
        out.setImageDimensions(100, 50);
        out.setImageBitsPerPixel(bits);
        out.setMapAffine(map, 100);
        if (!held) {
            EXPECT_TRUE(Testing::thrownBy<Ovin::FileIOException>([&] { out.writeCorrelation(); }));
            EXPECT_FALSE(std::filesystem::exists(dir.file("img.res")));
            continue;
        }
        out.writeCorrelation();
        const auto in = readResource(image, 100, 50);
        ASSERT_TRUE(in->isValid());
        const Ovin::MapAffine back = in->mapAffine(100);
        // Compares the maps by where they put the four corners of 50 columns by 100 rows. In the
        // second case the corner (50, 100) goes to 10 + 25 = 35 and 20 - 50 = -30.
        for (const auto& [x, y] : {std::pair{0.0, 0.0}, {50.0, 0.0}, {0.0, 100.0}, {50.0, 100.0}}) {
            EXPECT_NEAR(back(x, y).x, map(x, y).x, 1e-6);
            EXPECT_NEAR(back(x, y).y, map(x, y).y, 1e-6);
        }
    }
}

/// A file whose place is not a finite number, or whose pixels have no size, is no georeference and says why.
TEST(FormatCodecResourceCorrelation, ImpossibleFilesAreNoGeoreference)
{
    TempDir dir;
    const std::string image = dir.file("img.tif");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    ImageParms zero;
    zero.scale = 0;
    // Brings the results of both builders to one type, so that one table can hold them.
    const auto toVector = [](const auto& bytes) { return std::vector<std::uint8_t>(bytes.begin(), bytes.end()); };
    // Each file is well formed and fails by its values alone, which is why a cause is expected.
    // The pairs cover bad sizes, a bad position, and a zero size in either version.
    const std::pair<std::vector<std::uint8_t>, const char*> files[] = {
        {toVector(resourceVersion2File({500000, 4500000, nan, nan})), "a term of its map is not a finite number"},
        {toVector(resourceVersion2File({500000, 4500000, 0, 0})), "its map gives the pixels no size"},
        {toVector(resourceVersion2File({nan, 4500000, 1, 1})), "a term of its map is not a finite number"},
        {toVector(resourceVersion1File(10, 20, zero)), "its map gives the pixels no size"},
    };
    for (const auto& [bytes, cause] : files) {
        SCOPED_TRACE(cause);
        Testing::writeBytes(dir.file("img.res"), bytes);
        const auto in = readResource(image, 10, 20);
        EXPECT_FALSE(in->isValid());
        Ovin::StringBuffer said;
        in->getUnusableCause(said);
        // The cause ends with the path of the side file, so that a user can tell which file is
        // meant.
        EXPECT_EQ(textOf(said), std::string(cause) + ", in the resource file " + dir.file("img.res"));
    }
}

TEST(FormatCodecResourceCorrelation, AShorterFileReplacesALongerOneWhole)
{
    // A colour image's file is shorter than a bitonal one's: what stood there before must not trail behind it.
    TempDir dir;
    const std::string image = dir.file("img.tif");
    // The order matters: 264 bytes first and then 174 over them, with no removal in between.
    for (int bits : {1, 24}) {
        FormatCodecResourceCorrelation out(pathSpec(image));
        out.setImageDimensions(100, 50);
        out.setImageBitsPerPixel(bits);
        out.setInsertionPoint(Ovin::Point3d(1.0, 2.0, 0.0));
        out.setScale(Ovin::Vector2d(3, 3));
        out.writeCorrelation();
    }
    // A length of 264 here would mean that the old tail was still there.
    EXPECT_EQ(Testing::readBytes(dir.file("img.res")).size(), 174u);
    const auto in = readResource(image, 100, 50);
    ASSERT_TRUE(in->isValid());
    EXPECT_EQ(insertionOf(*in).y, 2);
}

// Separates the two messages: an unusable depth is a write error, while a file that may not or
// cannot be created is a create error. Neither may change what is on the disk.
TEST(FormatCodecResourceCorrelation, WritingFailures)
{
    TempDir dir;
    const std::string image = dir.file("img.tif");
    FormatCodecResourceCorrelation out(pathSpec(image));
    out.setImageBitsPerPixel(0);
    auto thrown = Testing::thrownBy<Ovin::FileIOException>([&] { out.writeCorrelation(); });
    ASSERT_TRUE(thrown);
    EXPECT_EQ(textOf(thrown->getMessage()), "Write file error");
    EXPECT_FALSE(std::filesystem::exists(dir.file("img.res")));

    FormatCodecResourceCorrelation lowDepth(pathSpec(image));
    lowDepth.setImageBitsPerPixel(4);
    // At 4 bits neither kind of colour is accepted, and setColor reports it by its result, without
    // a throw.
    EXPECT_FALSE(lowDepth.setColor(Ovin::ImagePixel::palette(1)));
    EXPECT_FALSE(lowDepth.setColor(Ovin::ImagePixel::rgba(1, 2, 3)));

    // An image that is itself a resource file stays as it is.
    const std::string self = dir.file("x.res");
    Testing::writeText(self, "image");
    FormatCodecResourceCorrelation own(pathSpec(self));
    // A usable depth, so that the refusal below is due to the name and not to the depth.
    own.setImageBitsPerPixel(8);
    thrown = Testing::thrownBy<Ovin::FileIOException>([&] { own.writeCorrelation(); });
    ASSERT_TRUE(thrown);
    EXPECT_EQ(textOf(thrown->getMessage()), "File Create Error");
    EXPECT_EQ(Testing::readText(self), "image");

    FormatCodecResourceCorrelation nowhere(pathSpec(dir.file("no/dir/img.tif")));
    nowhere.setImageBitsPerPixel(8);
    thrown = Testing::thrownBy<Ovin::FileIOException>([&] { nowhere.writeCorrelation(); });
    ASSERT_TRUE(thrown);
    EXPECT_EQ(textOf(thrown->getMessage()), "File Create Error");
}

TEST(FormatCodecResourceCorrelation, QuarterTurnsAndTheLastRasterHeader)
{
    TempDir dir;
    const std::string image = dir.file("img.tif");
    const auto one = resourceVersion1File(100, 50, {1000, 2000, 1, 2, 0, 1, 3});
    // The second argument pair of this file and the image agree on 100 rows and 50 columns; the
    // image's orientation then decides how the same bytes are placed.
    Testing::writeBytes(dir.file("img.res"), one);
    const auto turned = readResource(image, 100, 50);
    ASSERT_TRUE(turned->isValid());
    EXPECT_EQ(rotationOf(*turned), kPi / 2);
    EXPECT_EQ(resolutionOf(*turned).x, 0.5);
    // The turned image's own lower left corner lies at the right: its 100 rows of 0.5 now run
    // along x, so 1000 + 50 = 1050, and y stays at 2000.
    EXPECT_EQ(insertionOf(*turned).x, 1050);
    EXPECT_EQ(insertionOf(*turned).y, 2000);
    // The same file with orientation 0 has no turn, and the insertion point is the stored one.
    const auto plain = readResource(image, 100, 50, 0);
    EXPECT_EQ(rotationOf(*plain), 0);
    EXPECT_EQ(insertionOf(*plain).x, 1000);

    // Two raster headers: the table holds both entries, then both blocks.
    const auto second = resourceVersion1File(100, 50, {-5, -6, 1, 1, 0, 0, 9});
    // Keeps the first 40 bytes, which stand before the table entries; the byte changed next makes
    // the table announce two entries.
    std::vector<std::uint8_t> both(one.begin(), one.begin() + 40);
    both[30] = 2;
    // An entry takes 16 bytes, so the first block moves from 56 to 72. A block takes 264 - 56 =
    // 208 bytes, so the second starts at 280. The start is stored 8 bytes before the end of each
    // entry.
    for (std::uint32_t block : {72u, 280u}) {
        both.insert(both.end(), one.begin() + 40, one.begin() + 56);
        Ovin::storeLittleEndian(&both[both.size() - 8], block);
    }
    both.insert(both.end(), one.begin() + 56, one.end());
    both.insert(both.end(), second.begin() + 56, second.end());
    Testing::writeBytes(dir.file("img.res"), both);
    const auto last = readResource(image, 100, 50);
    ASSERT_TRUE(last->isValid());
    // Both blocks are complete, and the values of the later one win.
    EXPECT_EQ(insertionOf(*last).x, -5);
    // Cut inside the second block: the first block's values were taken, but the entry is invalid.
    both.resize(both.size() - 1);
    Testing::writeBytes(dir.file("img.res"), both);
    const auto cut = readResource(image, 100, 50);
    EXPECT_FALSE(cut->isValid());
}

} // namespace
