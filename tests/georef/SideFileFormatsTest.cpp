/*
 * Checks how the placement of raster images is read from and written to world files, TAB files and
 * resource files. Text goes through a parser to raw terms or control points, then to a
 * georeference or an affine map, and finally to the outer corners of an image or to the six map
 * terms. For world files and TAB files GDAL does the same job on a file on disk, and the two
 * results must agree. Resource files are checked by writing, reading back and damaging them. Each
 * test that needs files works in its own temporary directory, and the one test that changes the
 * process-wide numeric locale puts it back before it checks anything.
 */
#include "base/NumberText.h"
#include "georef/ResourceFile.h"
#include "georef/SideFile.h"
#include "georef/TabFile.h"
#include "georef/WorldFile.h"
#include <ovin/base/FileSpecifier.h>

#include "support/Files.h"

#include <cpl_conv.h>
#include <gdal.h>
#include <gtest/gtest.h>

#include <array>
#include <clocale>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

using Testing::TempDir;

constexpr double kPi = std::numbers::pi;

// Lower left, upper left and lower right in ground units. The placements are affine, so these
// three fix the fourth corner and it is not compared.
struct Corners {
    double llX, llY, ulX, ulY, lrX, lrY;
};

/// The outer corners of an image as GDAL places it: pixel/line space with (0, 0) at the outer upper left.
Corners cornersOf(const double gt[6], int rows, int columns)
{
    // GDAL's six numbers are x origin, x per pixel, x per line, then the same three for y. Lines
    // count downwards, so a north-up image has a negative gt[5].
    auto at = [gt](double pixel, double line, double& x, double& y) {
        x = gt[0] + pixel * gt[1] + line * gt[2];
        y = gt[3] + pixel * gt[4] + line * gt[5];
    };
    Corners c;
    // The lower-left corner lies a full count of rows below the origin, at line `rows` and not
    // `rows - 1`, because outer edges are meant and not pixel centres.
    at(0, rows, c.llX, c.llY);
    at(0, 0, c.ulX, c.ulY);
    at(columns, rows, c.lrX, c.lrY);
    return c;
}

/// The outer corners that a georeference gives an image: its bottom edge turned by the rotation, the side edge
/// a quarter turn further.
Corners cornersOf(const SideGeoreference& g, int rows, int columns)
{
    // Ground units per pixel are the product of scale and resolution, so neither of them alone
    // gives the size of the image.
    const double width = columns * g.scaleX * g.resolutionX;
    const double height = rows * g.scaleY * g.resolutionY;
    // The anchor is the lower-left corner. The bottom edge runs along (cos, sin) and the side edge
    // along (-sin, cos), so a rotation of a quarter turn puts the upper left at (x - height, y)
    // and the lower right at (x, y + width).
    return {g.x,
            g.y,
            g.x - height * std::sin(g.rotation),
            g.y + height * std::cos(g.rotation),
            g.x + width * std::cos(g.rotation),
            g.y + width * std::sin(g.rotation)};
}

// The tolerance is absolute and in ground units, so callers must choose it to suit the size of
// their coordinates.
void expectSameCorners(const Corners& ours, const Corners& theirs, double tolerance)
{
    EXPECT_NEAR(ours.llX, theirs.llX, tolerance);
    EXPECT_NEAR(ours.llY, theirs.llY, tolerance);
    EXPECT_NEAR(ours.ulX, theirs.ulX, tolerance);
    EXPECT_NEAR(ours.ulY, theirs.ulY, tolerance);
    EXPECT_NEAR(ours.lrX, theirs.lrX, tolerance);
    EXPECT_NEAR(ours.lrY, theirs.lrY, tolerance);
}

TEST(WorldFile, ReadsSixLinesWhateverTheirEnds)
{
    // The same six numbers each time, with bare line feeds, with CR LF and an empty line and no
    // final line end, and with leading blanks and trailing words. Only the number that starts a
    // line counts, and empty lines are not counted among the six.
    const char* texts[] = {
        "1.0\n0.0\n0.0\n-1.0\n100.5\n200.5\n",
        "1.0\r\n0.0\r\n\r\n0.0\r\n-1.0\r\n100.5\r\n200.5",
        "  1.0 a comment\n\n0.0\n0.0\n-1.0\n100.5\n200.5 trailing\n",
    };
    for (const char* text : texts) {
        const auto terms = parseWorldFile(text);
        ASSERT_TRUE(terms) << text;
        // The file gives the centre of the upper-left pixel, the georeference the outer lower-left
        // corner. With 10 rows of size 1, x is 100.5 - 0.5 = 100 and y is 200.5 + 0.5 - 10 = 191.
        const auto g = georeferenceFromWorldFile(*terms, 10, 20);
        ASSERT_TRUE(g);
        EXPECT_DOUBLE_EQ(g->x, 100.0);
        EXPECT_DOUBLE_EQ(g->y, 191.0);
        EXPECT_DOUBLE_EQ(g->resolutionX, 1);
        EXPECT_DOUBLE_EQ(g->resolutionY, 1);
        EXPECT_EQ(g->rotation, 0);
    }
    // Five numbers, a line without a number and an empty text are all refused; no missing term
    // gets a default.
    EXPECT_FALSE(parseWorldFile("1\n0\n0\n-1\n100\n"));
    EXPECT_FALSE(parseWorldFile("1\n0\n0\nx\n100\n200\n"));
    EXPECT_FALSE(parseWorldFile(""));
}

TEST(WorldFile, RefusesPlacementsThatAreNotFinite)
{
    // No rows, no columns, a column step of zero length, an origin that is not a number and an
    // infinite pixel size: each alone is enough to give no georeference.
    EXPECT_FALSE(georeferenceFromWorldFile({1, 0, 0, -1, 0, 0}, 0, 20));
    EXPECT_FALSE(georeferenceFromWorldFile({1, 0, 0, -1, 0, 0}, 10, 0));
    EXPECT_FALSE(georeferenceFromWorldFile({0, 0, 0, -1, 0, 0}, 10, 20));
    EXPECT_FALSE(georeferenceFromWorldFile({1, 0, 0, -1, NAN, 0}, 10, 20));
    EXPECT_FALSE(georeferenceFromWorldFile({INFINITY, 0, 0, -1, 0, 0}, 10, 20));
    // The parser accepts the word "nan" as a number, so the check for finite values belongs to the
    // later step. Code that uses parsed terms directly can't take them to be finite.
    const auto nan = parseWorldFile("nan\n0\n0\n-1\n0\n0\n");
    ASSERT_TRUE(nan);
    EXPECT_FALSE(georeferenceFromWorldFile(*nan, 10, 20));
}

TEST(WorldFile, QuarterTurnAndTheNegatedB)
{
    // The column step is (0, 1), which points straight up and gives the quarter turn. The sign of
    // B can't change the result, since a georeference holds one rotation and two resolutions.
    for (double b : {1.0, -1.0}) {
        const auto g = georeferenceFromWorldFile({0, 1, b, 0, 0, 0}, 10, 20);
        ASSERT_TRUE(g);
        EXPECT_DOUBLE_EQ(g->rotation, kPi / 2);
        EXPECT_DOUBLE_EQ(g->resolutionX, 1);
        EXPECT_DOUBLE_EQ(g->resolutionY, 1);
    }
}

TEST(WorldFile, NamesItsExtensionAsGisToolsDo)
{
    using List = std::vector<std::string>;
    // The candidates for a three-letter extension are its first and last letters plus "w", then
    // the extension with its last letter replaced by "w". The order matters, as the lists are
    // compared element by element.
    EXPECT_EQ(worldFileExtensions(".tif"), (List{".tfw", ".tiw"}));
    EXPECT_EQ(worldFileExtensions(".png"), (List{".pgw", ".pnw"}));
    // Longer extensions first get a "w" appended whole, then the short form from their first and
    // last letters.
    EXPECT_EQ(worldFileExtensions(".tiff"), (List{".tiffw", ".tfw"}));
    EXPECT_EQ(worldFileExtensions(".jpeg"), (List{".jpegw", ".jgw"}));
    EXPECT_EQ(worldFileExtensions(".jp"), (List{".jpw"}));
    EXPECT_EQ(worldFileExtensions(""), (List{"w"}));
    // The image's own extension is never its world file's.
    EXPECT_EQ(worldFileExtensions(".tfw"), (List{".tww"}));

    // Reading accepts several names but writing settles on one, the short form: ".tiff" is read as
    // ".tiffw" first, yet written as ".tfw".
    EXPECT_EQ(worldFileWriteExtension(".tif"), ".tfw");
    EXPECT_EQ(worldFileWriteExtension(".tiff"), ".tfw");
    EXPECT_EQ(worldFileWriteExtension(".jpeg"), ".jgw");
    EXPECT_EQ(worldFileWriteExtension(".jp2"), ".j2w");
    EXPECT_EQ(worldFileWriteExtension(".jp"), ".jpw");
    EXPECT_EQ(worldFileWriteExtension(""), "w");
}

/// Decimal commas, as GDAL reads them: the first of "," and "." on a line is its decimal mark.
TEST(WorldFile, ReadsDecimalCommasAsGdalDoes)
{
    TempDir dir;
    const std::string image = dir.file("image.png");
    // In "1,234.5" the comma comes first and is the decimal mark, so the value is 1.234 and the
    // rest is ignored; "1.234,5" gives 1.234 too. The other texts add exponents, trailing words, a
    // line of blanks only, and bare carriage returns as line ends.
    const char* texts[] = {
        "2,5\n0\n0\n-2,5\n100,5\n200,25\n",
        "1,234.5\n0\n0\n-1\n100\n200\n",
        "1.234,5\n0\n0\n-1\n100\n200\n",
        "  2,5 abc\n0\n0\n-1\n1e3,5\n200\n",
        "2,5;3\n0\n\n \t\n0\n-1,0\n-100,75\n200\n",
        "0,5\r0\r0\r-0,5\r1000,25\r2000,75\r",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        Testing::writeText(dir.file("image.pgw"), text);
        double gt[6];
        // GDAL swaps the extension of the image name for "pgw" and opens that file. The image
        // itself is never created here.
        ASSERT_TRUE(GDALReadWorldFile(image.c_str(), "pgw", gt));
        const auto terms = parseWorldFile(text);
        ASSERT_TRUE(terms);
        const Ovin::MapAffine map = affineFromWorldFile(*terms);
        // Puts our map into GDAL's order, origin first in each row. Both origins are the outer
        // corner: the first text has a = 2.5 and c = 100.5, so the x origin is 100.5 - 1.25 =
        // 99.25.
        const double ours[6] = {map.c, map.a, map.b, map.f, map.d, map.e};
        for (int i = 0; i < 6; ++i)
            EXPECT_DOUBLE_EQ(ours[i], gt[i]) << i;
    }
}

// One world file with the image size it is applied to. The size is needed because a georeference
// is anchored at the bottom edge, while the file is anchored at the top.
struct Placement {
    const char* name;
    WorldFileTerms terms;
    int rows;
    int columns;
    bool mirrored; ///< south-up: only the lower-left corner survives
};

// The terms stand in the order of the file's lines: a, d, b, e, c, f. In the turned entries b
// equals d and e equals -a, so the row step is the column step turned by a quarter and rotation
// with resolution can hold them without loss. For "rotated west" the steps are (-3, 4) and (4, 3),
// both of length 5.
const Placement kPlacements[] = {
    {"north-up", {0.5, 0, 0, -0.5, 1000.25, 2000.25}, 30, 40, false},
    {"geographic", {0.703125, 0, 0, -0.703125, -180, 90}, 256, 512, false},
    {"south-up", {10, 0, 0, 10, 5, 5}, 30, 40, true},
    {"rotated", {10, 2, 2, -10, 5, 295}, 30, 40, false},
    {"rotated west", {-3, 4, 4, 3, 7, 9}, 13, 17, false},
    {"quarter turn", {0, 2, 2, 0, 50, 60}, 11, 7, false},
};

/// World files read as GDAL reads them, and written so that GDAL reads them back to the same place.
TEST(WorldFile, PlacesImagesWhereGdalDoes)
{
    TempDir dir;
    const std::string image = dir.file("image.tif");
    for (const auto& p : kPlacements) {
        SCOPED_TRACE(p.name);
        const auto& t = p.terms;
        // Seventeen significant digits bring a double back unchanged, so a difference in the
        // corners comes from the readers and not from the printed text.
        Testing::writeText(dir.file("image.tfw"),
                           Ovin::printed("%.17g\n%.17g\n%.17g\n%.17g\n%.17g\n%.17g\n", t.a, t.d, t.b, t.e, t.c, t.f));
        double gt[6];
        ASSERT_TRUE(GDALReadWorldFile(image.c_str(), "tfw", gt));
        const Corners theirs = cornersOf(gt, p.rows, p.columns);

        const auto ours =
            georeferenceFromWorldFile(*parseWorldFile(Testing::readText(dir.file("image.tfw"))), p.rows, p.columns);
        ASSERT_TRUE(ours);
        const Corners mine = cornersOf(*ours, p.rows, p.columns);
        // The lower-left corner is compared for every placement, before the mirrored one leaves
        // the loop and skips the other corners and both round trips.
        EXPECT_NEAR(mine.llX, theirs.llX, 1e-9);
        EXPECT_NEAR(mine.llY, theirs.llY, 1e-9);
        if (p.mirrored)
            continue;
        expectSameCorners(mine, theirs, 1e-9);

        // Our file, read by GDAL.
        Ovin::FormatCodecCorrelation placed;
        // The insertion point is the lower-left corner, while the map starts at the upper left.
        // That is why mapAffine needs the number of rows to find its origin.
        placed.setInsertionPoint(Ovin::Point3d(ours->x, ours->y, 0.0));
        placed.setResolution(Ovin::Vector2d(ours->resolutionX, ours->resolutionY));
        placed.setRotation(ours->rotation);
        Testing::writeText(dir.file("image.tfw"), formatWorldFile(worldFileFromAffine(placed.mapAffine(p.rows))));
        ASSERT_TRUE(GDALReadWorldFile(image.c_str(), "tfw", gt));
        expectSameCorners(mine, cornersOf(gt, p.rows, p.columns), 1e-9);

        // GDAL's file, read by us.
        const double written[6] = {t.c - 0.5 * t.a - 0.5 * t.b, t.a, t.b, t.f - 0.5 * t.d - 0.5 * t.e, t.d, t.e};
        // GDALWriteWorldFile takes outer-corner terms, so `written` moves the file's pixel centre
        // back by half a pixel each way: for "north-up" the origin is (1000.25 - 0.25, 2000.25 +
        // 0.25) = (1000, 2000.5). The function only reads the array, though its parameter is not
        // const. The separate "wld" name keeps this file apart from the one written above.
        ASSERT_TRUE(GDALWriteWorldFile(image.c_str(), "wld", const_cast<double*>(written)));
        const auto back =
            georeferenceFromWorldFile(*parseWorldFile(Testing::readText(dir.file("image.wld"))), p.rows, p.columns);
        ASSERT_TRUE(back);
        expectSameCorners(cornersOf(*back, p.rows, p.columns), cornersOf(written, p.rows, p.columns), 1e-9);
    }
}

/// A file whose B and D differ in sign is read as if B had the sign of D.
TEST(WorldFile, OppositeSignsReadAsGdalReadsTheNegatedB)
{
    TempDir dir;
    const std::string image = dir.file("image.tif");
    Testing::writeText(dir.file("image.tfw"), "10\n2\n2\n-10\n5\n295\n");
    double gt[6];
    ASSERT_TRUE(GDALReadWorldFile(image.c_str(), "tfw", gt));
    // Our reader gets B = -2 while GDAL's file holds B = 2. Equal corners show that the sign of B
    // is dropped in the georeference; affineFromWorldFile, in contrast, keeps it.
    const auto ours = georeferenceFromWorldFile(*parseWorldFile("10\n2\n-2\n-10\n5\n295\n"), 30, 40);
    ASSERT_TRUE(ours);
    expectSameCorners(cornersOf(*ours, 30, 40), cornersOf(gt, 30, 40), 1e-9);
}

// The six terms whole, of every shape: GDAL's map of the file, and a file written from it that GDAL reads alike.
TEST(WorldFile, EveryShapeIsReadAndWrittenWhole)
{
    TempDir dir;
    const std::string image = dir.file("image.png");
    // Each row holds the lines of a file in order: a, d, b, e, c, f. Several shapes are mirrored
    // or sheared and don't fit into one rotation with two resolutions, so this test stays with
    // affine maps and never makes a georeference.
    const std::array<std::array<double, 6>, 5> shapes{{
        {10, 0, 0, -10, 500005, 4499995},  // north-up
        {10, 0, 0, 10, 500005, 4500005},   // south-up
        {-10, 0, 0, -10, 500005, 4499995}, // mirrored
        {10, 1, 3, -10, 500005, 4499995},  // sheared
        {0, 1, -1, 0, 7, 9},               // a quarter turn with a mirror
    }};
    for (const auto& t : shapes) {
        SCOPED_TRACE(testing::PrintToString(t));
        Testing::writeText(dir.file("image.pgw"), Ovin::printed("%.17g\n%.17g\n%.17g\n%.17g\n%.17g\n%.17g\n", t[0],
                                                                t[1], t[2], t[3], t[4], t[5]));
        double gt[6];
        ASSERT_TRUE(GDALReadWorldFile(image.c_str(), "pgw", gt));
        // For the sheared shape the outer origin is x = 500005 - 5 - 1.5 = 499998.5 and y =
        // 4499995 - 0.5 + 5 = 4499999.5. Both b and d take part in the half-pixel shift, not just
        // the pixel sizes.
        const Ovin::MapAffine map = affineFromWorldFile(*parseWorldFile(Testing::readText(dir.file("image.pgw"))));
        const double ours[6] = {map.c, map.a, map.b, map.f, map.d, map.e};
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(ours[i], gt[i], 1e-9) << i;
        // Writing must undo that half-pixel shift exactly once. If it were left out or done twice,
        // the origin that GDAL reads back would move by half a pixel.
        Testing::writeText(dir.file("image.pgw"), formatWorldFile(worldFileFromAffine(map)));
        double back[6];
        ASSERT_TRUE(GDALReadWorldFile(image.c_str(), "pgw", back));
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(back[i], gt[i], 1e-9) << i;
    }
}

TEST(WorldFile, CorpusFilesPlaceImagesWhereGdalDoes)
{
    // Counts the files really compared, so that a run without a corpus is reported as skipped and
    // not as passed.
    int tried = 0;
    for (const auto& path : Testing::corpusFiles("sidefiles")) {
        const auto ext = path.extension().string();
        if (ext != ".wld" && ext != ".tfw" && ext != ".pngw")
            continue;
        SCOPED_TRACE(path.string());
        double gt[6];
        // GDAL wants the extension without its dot, hence the + 1.
        ASSERT_TRUE(GDALReadWorldFile(path.c_str(), ext.c_str() + 1, gt));
        const auto terms = parseWorldFile(Testing::readText(path));
        ASSERT_TRUE(terms);
        // The size of 300 rows by 400 columns is arbitrary, but the same one must be used for both
        // sets of corners.
        const auto ours = georeferenceFromWorldFile(*terms, 300, 400);
        ASSERT_TRUE(ours);
        const Corners theirs = cornersOf(gt, 300, 400);
        const Corners mine = cornersOf(*ours, 300, 400);
        // Grows with the coordinates, as the rounding error of a double does: a corner near
        // (500000, 4000000) is allowed about 0.0045 units.
        const double tolerance = 1e-9 * (1 + std::abs(theirs.llX) + std::abs(theirs.llY));
        EXPECT_NEAR(mine.llX, theirs.llX, tolerance);
        EXPECT_NEAR(mine.llY, theirs.llY, tolerance);
        // The full comparison is made only where y falls from line to line. For the other files
        // the lower-left corner is all that is checked.
        if (gt[5] < 0)
            expectSameCorners(mine, theirs, tolerance);
        ++tried;
    }
    if (tried == 0)
        GTEST_SKIP() << "no corpus";
}

TEST(WorldFile, WritesFixedFields)
{
    const std::string text = formatWorldFile({1, 0, 0, -1, 100.5, 200.5});
    // Every term takes 38 bytes: 37 characters, right-aligned, and a line feed. "1.00000000000000"
    // has 16 characters, so 21 blanks stand before it.
    EXPECT_EQ(text.size(), 6u * 38u);
    EXPECT_EQ(text.substr(0, 38), std::string(37 - 16, ' ') + "1.00000000000000\n");
}

TEST(WorldFile, ReadsAndWritesTheSameInEveryLocale)
{
    // German numbers use a decimal comma, so any printing or parsing that followed the C locale
    // would show up here. When the locale isn't installed, setlocale returns null and changes
    // nothing.
    if (std::setlocale(LC_NUMERIC, "de_DE.utf8") == nullptr)
        GTEST_SKIP() << "no German locale";
    const std::string text = formatWorldFile({0.5, 0, 0, -0.5, 100.25, 200.75});
    const auto terms = parseWorldFile("0.5\n0\n0\n-0.5\n100.25\n200.75\n");
    const auto points = parseTabFile("(1.5, 2.5) (0.5, 3.5)\n").points;
    // The locale is restored before the first assertion, because an ASSERT that fails leaves the
    // test at once and later tests would then run with decimal commas.
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_NE(text.find("100.25000000000000"), std::string::npos);
    ASSERT_TRUE(terms);
    EXPECT_EQ(terms->c, 100.25);
    EXPECT_EQ(terms->f, 200.75);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].x, 1.5);
    EXPECT_EQ(points[0].column, 0.5);
    EXPECT_EQ(points[0].row, 3.5);
}

TEST(TabFile, ReadsControlPointLines)
{
    // Four lines count as points. The line after "!" is a comment, the one that starts with a tab
    // is not taken, and "nan" is no coordinate. A missing last parenthesis does no harm, so "(7,8)
    // (1,2" still gives row 2.
    const char* text = "!table\n"
                       "Definition Table\r\n"
                       "  File \"image.tif\"\n"
                       "  TYPE \"RASTER\"\n"
                       "  (1000, 2000) (0, 0) Label \"Pt 1\",\n"
                       "!(5, 5) (5, 5)\n"
                       "\t(1, 1) (1, 1)\n"
                       "(1100,1900) (99.6,100.4) Label \"Pt 2\"\n"
                       "(7,8) (1,2\n"
                       "(9,10) (nan,2)\n"
                       "  (3e2 , -4.5 )( 3 , 4 )\n";
    const TabFile tab = parseTabFile(text);
    EXPECT_FALSE(tab.namesCoordinateSystem);
    const auto& points = tab.points;
    ASSERT_EQ(points.size(), 4u);
    EXPECT_EQ(points[0].x, 1000);
    EXPECT_EQ(points[0].row, 0);
    EXPECT_EQ(points[1].column, 99.6);
    EXPECT_EQ(points[1].row, 100.4);
    EXPECT_EQ(points[2].x, 7);
    EXPECT_EQ(points[2].row, 2);
    EXPECT_EQ(points[3].x, 300);
    EXPECT_EQ(points[3].y, -4.5);
    EXPECT_EQ(points[3].column, 3);

    // Points past the hundredth are dropped without an error, so a long file is fitted from its
    // first hundred points only.
    std::string many;
    for (int i = 0; i < 150; ++i)
        many += Ovin::printed("(%d, 0) (%d, 0)\n", i, i);
    EXPECT_EQ(parseTabFile(many).points.size(), 100u);

    // Any CoordSys line sets the flag, in upper or lower case and after blanks or a tab, and even
    // when it names a plane system that is not on the Earth.
    for (const char* line : {"  CoordSys Earth Projection 1, 104\n", "\tcoordsys NonEarth Units \"m\"\n"})
        EXPECT_TRUE(parseTabFile(std::string("(1, 2) (0, 0)\n") + line).namesCoordinateSystem) << line;
}

/// The outer corners of an image that a map of pixel corners places.
Corners cornersOf(const Ovin::MapAffine& map, int rows, int columns)
{
    // The map's fields run a to f, so they must be reordered to GDAL's layout before the first
    // overload can use them.
    const double gt[6] = {map.c, map.a, map.b, map.f, map.d, map.e};
    return cornersOf(gt, rows, columns);
}

TEST(TabFile, FitsScalesAndOrigin)
{
    // The assertion guards the dereferences below it. If it fails it leaves only this lambda, and
    // the remaining cases still run.
    const auto expectMap = [](const std::optional<Ovin::MapAffine>& map, Ovin::MapAffine expected) {
        ASSERT_TRUE(map);
        for (auto [ours, theirs] : {std::pair{map->a, expected.a},
                                    {map->b, expected.b},
                                    {map->c, expected.c},
                                    {map->d, expected.d},
                                    {map->e, expected.e},
                                    {map->f, expected.f}})
            EXPECT_NEAR(ours, theirs, 1e-9);
    };
    // A point is ground x, ground y, column, row. Here a = (1100 - 1000) / (100 - 0) = 1 and e =
    // (1900 - 2000) / 100 = -1; the last two arguments are the starting scales, which two such
    // points make unnecessary.
    expectMap(fitTabFile({{1000, 2000, 0, 0}, {1100, 1900, 100, 100}}, 1, 1), {1, 0, 1000, 0, -1, 2000});

    // The third point repeats the first's x, so x comes from the second; the origin from the points.
    expectMap(fitTabFile({{10, 50, 2, 4}, {30, 40, 12, 14}, {10, 30, 2, 24}}, 1, 1), {2, 0, 6, 0, -1, 54});

    // One point keeps the starting scales, as pixels per ground unit, north-up.
    expectMap(fitTabFile({{10, 20, 0, 0}}, 0.5, -0.25), {2, 0, 10, 0, -4, 20});
    // The sign of the starting y scale doesn't matter: 0.25 and -0.25 both give e = -1 / 0.25 =
    // -4. The x scale gives a = 1 / 0.5 = 2.
    expectMap(fitTabFile({{10, 20, 0, 0}}, 0.5, 0.25), {2, 0, 10, 0, -4, 20});
    // Points on one line of the picture: along its axes, from the points where they differ.
    expectMap(fitTabFile({{10, 20, 0, 0}, {30, 20, 10, 0}, {50, 20, 20, 0}}, 1, 1), {2, 0, 10, 0, -1, 20});

    // Decimals are kept: pixel centres at halves.
    expectMap(fitTabFile({{1000.5, 1999.5, 0.5, 0.5}, {1019.5, 1999.5, 19.5, 0.5}, {1000.5, 1990.5, 0.5, 9.5}}, 1, 1),
              {1, 0, 1000, 0, -1, 2000});

    // Without points there is nothing to fit. A single point relies on both starting scales, so a
    // zero among them also gives no map.
    EXPECT_FALSE(fitTabFile({}, 1, 1));
    EXPECT_FALSE(fitTabFile({{1, 2, 0, 0}}, 1, 0));

    // Corners of a north-up grid stay north-up exactly, with the terms that the points say, where a least squares
    // fit of them rounds to a hair of a turn.
    for (const std::vector<TabControlPoint>& corners :
         {std::vector<TabControlPoint>{{0, 0, 0, 0}, {640, 0, 64, 0}, {0, -480, 0, 48}},
          std::vector<TabControlPoint>{{500000, 4000000, 0, 0},
                                       {500640, 4000000, 64, 0},
                                       {500000, 3999520, 0, 48},
                                       {500640, 3999520, 64, 48}}}) {
        const auto map = fitTabFile(corners, 1, 1);
        ASSERT_TRUE(map);
        // These comparisons are exact on purpose. A b or d of even 1e-17 would no longer equal
        // zero, and a tolerance would hide it.
        EXPECT_TRUE(map->isNorthUp());
        EXPECT_EQ(map->b, 0);
        EXPECT_EQ(map->d, 0);
        EXPECT_EQ(map->a, 10);
        EXPECT_EQ(map->e, -10);
        EXPECT_EQ(map->c, corners[0].x);
        EXPECT_EQ(map->f, corners[0].y);
    }
}

/// A whole affine in least squares: a turned grid, points that disagree, and large ground coordinates.
TEST(TabFile, FitsEveryPointAsAWhole)
{
    // The row step (10 sin, -10 cos) is the column step (10 cos, 10 sin) turned clockwise by a
    // quarter, so this grid is turned but not mirrored or sheared.
    const double turn = 30 * kPi / 180;
    const Ovin::MapAffine turned{10 * std::cos(turn), 10 * std::sin(turn),  512345.25,
                                 10 * std::sin(turn), -10 * std::cos(turn), 4012345.75};
    std::vector<TabControlPoint> points;
    // Three points would fix an affine map. Four corners and one inner point at fractions of a
    // pixel make the fit overdetermined, yet they all agree, so every point must come back.
    for (const auto& [column, row] : {std::pair{0.0, 0.0}, {40.0, 0.0}, {0.0, 30.0}, {40.0, 30.0}, {17.5, 3.25}}) {
        const Ovin::Point2d at = turned(column, row);
        points.push_back({at.x, at.y, column, row});
    }
    const auto map = fitTabFile(points, 1, 1);
    ASSERT_TRUE(map);
    for (const auto& p : points) {
        const Ovin::Point2d at = (*map)(p.column, p.row);
        EXPECT_NEAR(at.x, p.x, 1e-6);
        EXPECT_NEAR(at.y, p.y, 1e-6);
    }

    // Four points, one of them 2 ground units off: the fit shares the error, as a naive solution of the normal
    // equations does.
    std::vector<TabControlPoint> off = {{0, 0, 0, 0}, {10, 0, 10, 0}, {0, -10, 0, 10}, {12, -10, 10, 10}};
    // Ground x is 0, 10, 0 and 12 where 10 was due. The column steps average (10 + 12) / 2 over 10
    // pixels, so a = 1.1, and the row steps (0 + 2) / 2 over 10, so b = 0.1. From the means, c =
    // 5.5 - 5.5 - 0.5 = -0.5, which leaves every point 0.5 off. The y values agree, so e stays -1.
    const auto fitted = fitTabFile(off, 1, 1);
    ASSERT_TRUE(fitted);
    EXPECT_NEAR(fitted->a, 1.1, 1e-12);
    EXPECT_NEAR(fitted->b, 0.1, 1e-12);
    EXPECT_NEAR(fitted->c, -0.5, 1e-12);
    EXPECT_NEAR(fitted->e, -1, 1e-12);
}

/// Cut and changed TAB files give a finite map or none.
TEST(TabFile, CutAndMutatedFilesFailSafely)
{
    const std::string good = "!table\n  Type \"RASTER\"\n  (1000, 2000) (0, 0) Label \"a\",\n"
                             "  (1100, 1900) (100.4, 99.6) Label \"b\"\n";
    // Returns whether there was a map, so that the cuts can be held to an exact answer while the
    // mutations need only finite terms.
    const auto check = [](const std::string& text) {
        const auto map = fitTabFile(parseTabFile(text).points, 1, 1);
        if (map) {
            for (const double term : {map->a, map->b, map->c, map->d, map->e, map->f})
                EXPECT_TRUE(std::isfinite(term)) << text;
        }
        return map.has_value();
    };
    // One point is enough for a map, and it is complete once its row digit, 17 characters after
    // the opening parenthesis, is inside the cut. The closing parenthesis isn't needed.
    for (std::size_t cut = 0; cut <= good.size(); ++cut)
        EXPECT_EQ(check(good.substr(0, cut)), cut > good.find("(1000") + 17) << cut;
    // Each position is overwritten by each character in a fresh copy of the text. The returned
    // flag is ignored, since a changed file may rightly give a map or none.
    for (std::size_t at = 0; at < good.size(); ++at)
        for (char c : {'\0', '\n', '\r', '(', ')', ',', '-', 'e', 'n', '9', ' '}) {
            std::string changed = good;
            changed[at] = c;
            check(changed);
        }
}

TEST(TabFile, PlacesImagesWhereGdalDoes)
{
    struct Case {
        const char* name;
        std::string points;
        int rows;
        int columns;
    };
    // A grid of 10 m pixels turned by 30 degrees, its corners at whole pixel positions.
    const double turn = 30 * kPi / 180;
    // Seventeen digits keep the turned coordinates whole in the text. Column 40, row 0 lies at
    // about (500346.41, 4000200).
    std::string turned;
    for (const auto& [column, row] : {std::pair{0, 0}, {40, 0}, {40, 30}, {0, 30}}) {
        const double x = 500000 + 10 * std::cos(turn) * column + 10 * std::sin(turn) * row;
        const double y = 4000000 + 10 * std::sin(turn) * column - 10 * std::cos(turn) * row;
        turned += Ovin::printed("  (%.17g,%.17g) (%d,%d) Label \"p\",\n", x, y, column, row);
    }
    // Points need not be corners of the image: "offset" has steps of 0.01 and -0.005, so its
    // origin is (-10.5 - 5 * 0.01, 60.25 + 3 * 0.005) = (-10.55, 60.265). "pixel centres" leads
    // back to the whole origin (1000, 2000), and "two points" has pixels of 2 by 1.
    const Case cases[] = {
        {"north-up",
         "(1000,2000) (0,0) Label \"a\",\n(1400,2000) (40,0) Label \"b\",\n(1400,1700) (40,30) Label \"c\",\n"
         "(1000,1700) (0,30) Label \"d\"\n",
         30, 40},
        {"offset",
         "(-10.5,60.25) (5,3) Label \"a\",\n(-9.5,60.25) (105,3) Label \"b\",\n"
         "(-9.5,59.25) (105,203) Label \"c\",\n(-10.5,59.25) (5,203) Label \"d\"\n",
         250, 120},
        {"turned", turned, 30, 40},
        {"pixel centres",
         "(1000.5,1999.5) (0.5,0.5) Label \"a\",\n(1039.5,1999.5) (39.5,0.5) Label \"b\",\n"
         "(1000.5,1970.5) (0.5,29.5) Label \"c\"\n",
         30, 40},
        {"two points", "(1000,2000) (0,0) Label \"a\",\n(1080,1970) (40,30) Label \"b\"\n", 30, 40},
    };
    TempDir dir;
    const std::string image = dir.file("image.tif");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = std::string("!table\n!version 300\nDefinition Table\n  File \"image.tif\"\n"
                                             "  Type \"RASTER\"\n") +
                                 c.points + "  CoordSys Earth Projection 1, 104\n  Units \"degree\"\n";
        Testing::writeText(dir.file("image.tab"), text);
        double gt[6];
        char* wkt = nullptr;
        int count = 0;
        GDAL_GCP* gcps = nullptr;
        ASSERT_TRUE(GDALReadTabFile(image.c_str(), gt, &wkt, &count, &gcps));
        // GDAL also reports success when it can't turn the points into a transform, and then hands
        // back the points. A count of zero shows that gt was really filled.
        EXPECT_EQ(count, 0);
        CPLFree(wkt);
        // Frees what the single entries own, so it has to come before the array itself is freed.
        GDALDeinitGCPs(count, gcps);
        CPLFree(gcps);

        const TabFile tab = parseTabFile(text);
        EXPECT_TRUE(tab.namesCoordinateSystem);
        const auto ours = fitTabFile(tab.points, 1, 1);
        ASSERT_TRUE(ours);
        expectSameCorners(cornersOf(*ours, c.rows, c.columns), cornersOf(gt, c.rows, c.columns), 1e-6);
    }
}

TEST(ResourceFile, ScrambleIsReversibleAndMovesEveryByte)
{
    std::array<std::uint8_t, kRasterHeaderBytes> block;
    // Each byte holds its own index, so a byte that ends up in another place can be noticed by its
    // value.
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = std::uint8_t(i);
    const auto plain = block;
    rh_encode(block);
    int unmoved = 0;
    for (std::size_t i = 0; i < block.size(); ++i)
        unmoved += block[i] == plain[i];
    // A few positions may keep their value by chance, so fewer than eight are allowed rather than
    // none. The exact check is the one after decoding, where the whole block must be restored in
    // place.
    EXPECT_LT(unmoved, 8);
    rh_decode(block);
    EXPECT_EQ(block, plain);
}

TEST(ResourceFile, BothVersionsReadBackWhatWasWritten)
{
    TempDir dir;
    const Ovin::FileSpecifier path(Ovin::AsciiStringBuffer(dir.file("image.res").c_str()), Ovin::FileSpecifier::kPath);

    // The values differ from one another so that swapped fields would be noticed. The colour index
    // 0x1A7 doesn't fit into one byte: cut to its low byte it would read as 0xA7.
    const ImageParms parms{1234.5, -678.25, 2, 0.5, 0, 1, 0x1A7};
    const auto one = resourceVersion1File(100, 50, parms);
    EXPECT_EQ(std::string(one.begin(), one.begin() + 17), "QRM RESOURCE FILE");
    Testing::writeBytes(dir.file("image.res"), one);
    {
        // The reader lives in its own block, so it is gone before the same path is written again
        // for the second version.
        SideFileReader reader(path);
        std::vector<ImageParms> read;
        ResourceVersion2 unused;
        // The return value is the version found. Version 1 images are handed to the callback one
        // by one, while version 2 fills the last argument.
        EXPECT_EQ(readResourceFile(
                      reader, [&](const ImageParms& p) { read.push_back(p); }, unused),
                  1);
        ASSERT_EQ(read.size(), 1u);
        EXPECT_EQ(read[0].insertionX, 1234.5);
        EXPECT_EQ(read[0].insertionY, -678.25);
        EXPECT_EQ(read[0].scale, 2);
        EXPECT_EQ(read[0].pixelsPerUnit, 0.5);
        EXPECT_EQ(read[0].quarterTurns, 1);
        EXPECT_EQ(read[0].colorIndex, 0x1A7);
    }

    const ResourceVersion2 two{-1.5, 2.5, 3, 4, 10, 20, 30, true};
    Testing::writeBytes(dir.file("image.res"), resourceVersion2File(two));
    {
        SideFileReader reader(path);
        ResourceVersion2 read;
        // The callback fails the test if it is called at all, since version 2 data must not arrive
        // by the version 1 route.
        EXPECT_EQ(readResourceFile(
                      reader, [](const ImageParms&) { FAIL(); }, read),
                  2);
        EXPECT_EQ(read.insertionX, -1.5);
        EXPECT_EQ(read.insertionY, 2.5);
        EXPECT_EQ(read.scaleX, 3);
        EXPECT_EQ(read.scaleY, 4);
        EXPECT_EQ(read.red, 10);
        EXPECT_EQ(read.green, 20);
        EXPECT_EQ(read.blue, 30);
        EXPECT_TRUE(read.alphaFlag);
    }
}

/// Every cut of both versions, and every single-byte change of their headers, reads or fails without harm.
TEST(ResourceFile, CutAndMutatedFilesFailSafely)
{
    TempDir dir;
    const std::string file = dir.file("image.res");
    const Ovin::FileSpecifier path(Ovin::AsciiStringBuffer(file.c_str()), Ovin::FileSpecifier::kPath);
    const auto one = resourceVersion1File(10, 20, {});
    const auto two = resourceVersion2File({});
    for (std::span<const std::uint8_t> whole :
         {std::span<const std::uint8_t>(one), std::span<const std::uint8_t>(two)}) {
        // Stops short of the full length, so every prefix tried is incomplete and must be refused,
        // even one that lacks only the last byte.
        for (std::size_t cut = 0; cut < whole.size(); ++cut) {
            Testing::writeBytes(file, whole.first(cut));
            SideFileReader reader(path);
            ResourceVersion2 read;
            EXPECT_FALSE(readResourceFile(
                reader, [](const ImageParms&) {}, read))
                << cut;
        }
        // The second bound keeps the index inside a file that is shorter than 142 bytes.
        for (std::size_t at = 0; at < 142 && at < whole.size(); ++at)
            for (std::uint8_t value : {std::uint8_t(0), std::uint8_t(0x7F), std::uint8_t(0xFF)}) {
                // Starts again from the untouched bytes, so just one byte differs in each trial.
                // The result isn't checked, as some changes leave a readable file; the reader only
                // has to return.
                std::vector<std::uint8_t> changed(whole.begin(), whole.end());
                changed[at] = value;
                Testing::writeBytes(file, changed);
                SideFileReader reader(path);
                ResourceVersion2 read;
                readResourceFile(
                    reader, [](const ImageParms&) {}, read);
            }
    }
}

} // namespace
