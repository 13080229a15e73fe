/*
 * Compares the georeference that the JPEG 2000 reader finds with what GDAL reads from the same
 * file. Some files are written by the project's own writer with a hand-built GeoJP2 box appended,
 * which allows damaged keys; others are written by GDAL with either a GeoJP2 or a GML box. The
 * reader's result and GDAL's are both brought to one affine form before they are compared, and the
 * tests that need GDAL's writer are skipped where its driver is absent.
 */
#include <ovin/codec/FormatCodecCorrelation.h>

#include "formats/jpeg2000/GeoJp2.h"
#include "formats/jpeg2000/Jpeg2000Reader.h"
#include "formats/jpeg2000/Jpeg2000Writer.h"

#include "support/Files.h"
#include "support/GeoTiffBytes.h"

#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogr_spatialref.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace Jpeg2000;

namespace {

/// A gray JP2 file of `width` × `height` with no georeference of its own, then `boxes` appended as they are.
void writePicture(const std::string& path, int width, int height, const Testing::Bytes& boxes = {})
{
    std::string error;
    ASSERT_TRUE(writeJpeg2000(
        path, {width, height, 1, 1, {}},
        [&](std::span<std::uint8_t* const> lines) {
            std::memset(lines[0], 90, std::size_t(width));
            return true;
        },
        error))
        << error;
    // The boxes go after the finished file's last byte, so the picture's own boxes and code stream
    // keep their offsets.
    Testing::Bytes bytes = Testing::readBytes(path);
    bytes.insert(bytes.end(), boxes.begin(), boxes.end());
    Testing::writeBytes(path, bytes);
}

/// A GeoJP2 box holding `tiff`.
Testing::Bytes geoJp2Of(const Testing::Bytes& tiff)
{
    // A box's length counts its own 8 bytes of length and type and the 16 bytes of the identifier
    // as well as the content, and is stored with the high byte first. A TIFF of 100 bytes gives
    // 124, written 0, 0, 0, 124.
    const std::uint32_t length = 8 + 16 + static_cast<std::uint32_t>(tiff.size());
    Testing::Bytes box = {std::uint8_t(length >> 24),
                          std::uint8_t(length >> 16),
                          std::uint8_t(length >> 8),
                          std::uint8_t(length),
                          'u',
                          'u',
                          'i',
                          'd',
                          0xb1,
                          0x4b,
                          0xf8,
                          0xbd,
                          0x08,
                          0x3d,
                          0x4b,
                          0x43,
                          0xa5,
                          0xae,
                          0x8c,
                          0xd7,
                          0xd5,
                          0xa6,
                          0xce,
                          0x03};
    box.insert(box.end(), tiff.begin(), tiff.end());
    return box;
}

// The defaults stand for a file that GDAL could not open. `transform` is to be used when `placed`
// is true.
struct Peer {
    bool placed = false;
    double transform[6] = {};
    std::string linearUnit;
    std::string angularUnit;
    bool geographic = false;
};

/// What GDAL reads of a file.
Peer peerOf(const std::string& path)
{
    GDALAllRegister();
    Peer peer;
    std::unique_ptr<GDALDataset> dataset(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER));
    if (!dataset)
        return peer;
    peer.placed = dataset->GetGeoTransform(peer.transform) == CE_None;
    // The spatial reference and its unit names belong to the dataset, which closes when this
    // function returns, so the names are copied into strings here.
    if (const OGRSpatialReference* srs = dataset->GetSpatialRef()) {
        const char* name = nullptr;
        srs->GetLinearUnits(&name);
        peer.linearUnit = name ? name : "";
        srs->GetAngularUnits(&name);
        peer.angularUnit = name ? name : "";
        peer.geographic = srs->IsGeographic();
    }
    return peer;
}

/// The map of pixel corners that GDAL's transform gives.
Ovin::MapAffine mapOf(const Peer& peer)
{
    // GDAL puts the origin first in each triple, while the affine puts it last. {500000, 10, 0,
    // 4100000, 0, -10} becomes {10, 0, 500000, 0, -10, 4100000}.
    const double* t = peer.transform;
    return {t[1], t[2], t[0], t[4], t[5], t[3]};
}

void expectSameMap(const Ovin::MapAffine& ours, const Ovin::MapAffine& theirs)
{
    // The tolerance of the origin grows with its size, as the precision of a double shrinks: for
    // 4100000 it is about 4.1e-6. The four step terms are small and keep a fixed 1e-9.
    const double size = std::max(std::abs(theirs.c), std::abs(theirs.f)) * 1e-12 + 1e-9;
    EXPECT_NEAR(ours.a, theirs.a, 1e-9);
    EXPECT_NEAR(ours.b, theirs.b, 1e-9);
    EXPECT_NEAR(ours.d, theirs.d, 1e-9);
    EXPECT_NEAR(ours.e, theirs.e, 1e-9);
    EXPECT_NEAR(ours.c, theirs.c, size);
    EXPECT_NEAR(ours.f, theirs.f, size);
}

const Ovin::FormatCodecGeoCorrelation& georeferenceOf(const Jpeg2000Reader& reader)
{
    // Static, so that the reference returned for a reader without a georeference stays valid after
    // the call. Callers test `isValid()` before using the result.
    static const Ovin::FormatCodecGeoCorrelation none;
    return reader.describe().georeference ? *reader.describe().georeference : none;
}

/// A file that GDAL writes from a picture placed by `transform` in the system of EPSG's `code`.
std::string peerWritten(const Testing::TempDir& dir, const std::string& name, const double (&transform)[6], int code,
                        bool gml)
{
    GDALAllRegister();
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("JP2OpenJPEG");
    // An empty path tells the caller that this GDAL cannot write JPEG 2000, and the test is
    // skipped rather than failed.
    if (!driver)
        return {};
    std::unique_ptr<GDALDataset> mem(
        GetGDALDriverManager()->GetDriverByName("MEM")->Create("", 40, 30, 1, GDT_Byte, nullptr));
    // `SetGeoTransform` takes a pointer to non-const doubles, so it is given a copy.
    double t[6];
    std::copy(std::begin(transform), std::end(transform), t);
    mem->SetGeoTransform(t);
    OGRSpatialReference srs;
    srs.importFromEPSG(code);
    mem->SetSpatialRef(&srs);
    std::string path = dir.file(name);
    // Exactly one of the two kinds of box is switched on, so a placement read back from the file
    // can't have come from the other kind. The list must end in a null pointer.
    const char* options[] = {gml ? "GMLJP2=YES" : "GMLJP2=NO", gml ? "GeoJP2=NO" : "GeoJP2=YES", "REVERSIBLE=YES",
                             nullptr};
    // Closing the copy writes out what is still pending; the path is returned for reading only
    // after that.
    GDALClose(driver->CreateCopy(path.c_str(), mem.get(), false, const_cast<char**>(options), nullptr, nullptr));
    return path;
}

} // namespace

// A damaged entry of the box's key directory is passed over with a warning, and the tie point, scale and sound keys
// beside it are kept; a TIFF whose directory points back at itself is read for its one directory. GDAL keeps the
// placement of each.
TEST(GeoJp2Keys, ADamagedBoxKeepsItsPlacementAndSoundKeys)
{
    Testing::TempDir dir;
    using Words = std::vector<std::uint16_t>;
    // Keys are four words: number, location, count, value. Location 0 means that the value is in
    // the entry itself, so these two say that the system is projected (1024 = 1) and that its code
    // is 32633.
    const Words sound = {1024, 0, 1, 1, 3072, 0, 1, 32633};
    struct Case {
        const char* name;
        Words keys;
        bool loop;
    };
    // Joins the directory's four-word header, the two sound keys and then the damaged one. The
    // sound keys come first, so reading up to the damage already yields them.
    auto with = [&](Words header, Words damaged) {
        header.insert(header.end(), sound.begin(), sound.end());
        header.insert(header.end(), damaged.begin(), damaged.end());
        return header;
    };
    // The header's last word is the count of keys: 7 claims five more than the two present, while
    // 3 is true for the two sound keys and a damaged one. Location 34736 is the tag of double
    // parameters, asked here for index 9; 34735 is the key directory itself.
    const Case cases[] = {
        {"a count of keys beyond the tag", with({1, 1, 0, 7}, {}), false},
        {"an index past the double parameters", with({1, 1, 0, 3}, {3078, 34736, 1, 9}), false},
        {"a key whose values lie in its own entry", with({1, 1, 0, 3}, {3076, 34735, 1, 3}), false},
        {"a directory that loops", with({1, 1, 0, 2}, {}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The tie point sets raster position (0, 0) at 500000, 4100000, which the expected map
        // below repeats as its origin.
        Testing::Bytes tiff = Testing::onePixelGeoTiff(c.keys, {0, 0, 0, 500000, 4100000, 0});
        if (c.loop) {
            // The next directory's offset, after the first directory's 13 entries, is the first directory's own.
            const std::size_t next = 8 + 2 + 12 * 13;
            // The field is at 8 + 2 + 156 = 166. Writing the low byte alone makes the offset 8,
            // where the first directory starts.
            tiff[next] = 8;
        }
        const std::string path = dir.file("damaged.jp2");
        writePicture(path, 40, 30, geoJp2Of(tiff));
        Jpeg2000Reader reader;
        ASSERT_TRUE(reader.open(path));
        ASSERT_TRUE(reader.hasGeoReference());
        const Ovin::FormatCodecGeoCorrelation& geo = georeferenceOf(reader);
        ASSERT_TRUE(geo.isValid());
        // 30 is the picture's height. Rows run down while northings run up, hence the step of -1.
        expectSameMap(geo.mapAffine(30), {1, 0, 500000, 0, -1, 4100000});
        int code = 0;
        geo.getHorizontalEPSGCode(code);
        EXPECT_EQ(code, 32633);
        // The three cases of damaged keys must warn. The looping directory has sound keys and must
        // give none.
        EXPECT_EQ(geo.hasWarnings(), !c.loop);
        const Peer peer = peerOf(path);
        // GDAL is compared where it reports a placement; the fixed map above is checked in any
        // case.
        if (peer.placed)
            expectSameMap(geo.mapAffine(30), mapOf(peer));
    }
}

// A GML box of a turned grid is placed as it lies, as GDAL reads what it wrote; so is a north-up one.
TEST(GeoJp2Keys, GmlGridsOfEveryShapeArePlaced)
{
    Testing::TempDir dir;
    const double turn = 30 * M_PI / 180;
    // Steps of 10 turned by 30 degrees: one column moves by (8.66, 5) and one row by (5, -8.66),
    // still at right angles. In the sheared grid a row moves by (3, -10) against a column's (10,
    // 0), so rotation alone can't describe it.
    const double turned[6] = {500000,  10 * std::cos(turn), 10 * std::sin(turn),
                              4100000, 10 * std::sin(turn), -10 * std::cos(turn)};
    const double sheared[6] = {500000, 10, 3, 4100000, 0, -10};
    const double northUp[6] = {500000, 10, 0, 4100000, 0, -10};
    int index = 0;
    for (const auto* transform : {&turned, &sheared, &northUp}) {
        SCOPED_TRACE(index);
        // The index is raised inside the name, so the trace above and the file name carry the same
        // number and no file overwrites another.
        const std::string path = peerWritten(dir, "gml" + std::to_string(index++) + ".jp2", *transform, 32633, true);
        if (path.empty())
            GTEST_SKIP() << "the peer writes no JPEG 2000";
        Jpeg2000Reader reader;
        ASSERT_TRUE(reader.open(path));
        ASSERT_TRUE(reader.hasGeoReference());
        const Ovin::FormatCodecGeoCorrelation& geo = georeferenceOf(reader);
        ASSERT_TRUE(geo.isValid());
        const Peer peer = peerOf(path);
        // Required here, unlike in the damaged cases: without GDAL's placement there would be
        // nothing to compare with.
        ASSERT_TRUE(peer.placed);
        expectSameMap(geo.mapAffine(30), mapOf(peer));
    }
}

// Units are named as GDAL names them, in GeoJP2 as in a GeoTIFF: US survey feet, degrees, metres.
TEST(GeoJp2Keys, UnitsAreNamedAsGdalNamesThem)
{
    Testing::TempDir dir;
    const struct {
        int code;
        double transform[6];
        Ovin::FormatCodecCorrelation::Units units;
    } cases[] = {
        {2227, {6000000, 10, 0, 2000000, 0, -10}, static_cast<Ovin::FormatCodecCorrelation::Units>(8)},
        {4326, {10, 0.01, 0, 50, 0, -0.01}, Ovin::FormatCodecCorrelation::kUnitsDegree},
        {32633, {500000, 10, 0, 4100000, 0, -10}, Ovin::FormatCodecCorrelation::kUnitsMetre},
    };
    // Ties the reader's unit values to the names GDAL reports, so that a value is checked by its
    // meaning and not just by its number.
    const std::pair<Ovin::FormatCodecCorrelation::Units, std::string> names[] = {
        {static_cast<Ovin::FormatCodecCorrelation::Units>(8), "US survey foot"},
        {Ovin::FormatCodecCorrelation::kUnitsDegree, "degree"},
        {Ovin::FormatCodecCorrelation::kUnitsMetre, "metre"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const std::string path = peerWritten(dir, std::to_string(c.code) + ".jp2", c.transform, c.code, false);
        if (path.empty())
            GTEST_SKIP() << "the peer writes no JPEG 2000";
        Jpeg2000Reader reader;
        ASSERT_TRUE(reader.open(path));
        const Ovin::FormatCodecGeoCorrelation& geo = georeferenceOf(reader);
        ASSERT_TRUE(geo.isValid());
        Ovin::FormatCodecCorrelation::Units units{};
        geo.getResolutionUnits(units);
        EXPECT_EQ(units, c.units);
        const Peer peer = peerOf(path);
        // A geographic system is measured in angles, so GDAL's angular unit is the one compared
        // for 4326, and the linear unit for the two projected systems. A value not in the table
        // matches no name here, but has already failed the comparison with `c.units`.
        for (const auto& [value, name] : names) {
            if (value == units) {
                EXPECT_EQ(peer.geographic ? peer.angularUnit : peer.linearUnit, name);
            }
        }
    }
}
