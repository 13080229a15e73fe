// Every colour model through every writer and every compression it offers, as a host writes through the
// descriptors, read back by GDAL: the same samples in the same bands, red where red was, or a refusal at once.
// Then the ways a write cannot happen, each refused with its cause.

#include <ovin/base/FileSpecifier.h>
#include <ovin/base/OVINException.h>
#include <ovin/base/StringBuffer.h>
#include <ovin/codec/FileDescriptorException.h>
#include <ovin/codec/FileReadDescriptor.h>
#include <ovin/codec/FileWriteDescriptor.h>
#include <ovin/codec/FormatCodecCorrelation.h>
#include <ovin/codec/FormatCodecPropertySets.h>
#include <ovin/codec/ImageFormatCodec.h>
#include <ovin/color/BitonalModel.h>
#include <ovin/color/HighDepthModels.h>
#include <ovin/color/RgbGrayModel.h>
#include <ovin/color/RgbModel.h>
#include <ovin/color/RgbPaletteModel.h>
#include <ovin/formats/dem/DemFormatCodec.h>
#include <ovin/formats/jfif/JfifFormatCodec.h>
#include <ovin/formats/jpeg2000/Jpeg2000FormatCodec.h>
#include <ovin/formats/png/PngFormatCodec.h>
#include <ovin/formats/tiff/TiffFormatCodec.h>
#include <ovin/pixel/DataBuffer.h>
#include <ovin/pixel/DataModel.h>
#include <ovin/rows/RowProviderInterface.h>
#include <ovin/session/OVINSession.h>

#include "formats/tiff/TiffProperties.h"

#include "support/Files.h"
#include "support/Rows.h"
#include "support/Thrown.h"

#include <gdal.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace Ovin;
using Testing::pathSpec;

namespace {

// Rows, frames and read-back buffers share this size. The ranges in colourAt depend on it: a
// larger picture could push samples out of 0 to 255 or bring red and blue closer together.
constexpr int kWidth = 24, kHeight = 16;

// Red and blue differ in each entry, so a colour table stored with the two swapped is noticed.
const RgbColor kColours[4] = {RgbColor(10, 20, 30), RgbColor(255, 128, 0), RgbColor(0, 255, 1), RgbColor(200, 7, 99)};

/// Red, green, blue and alpha of a pixel: red and blue lie at least 78 apart everywhere, so that a swap shows.
std::array<int, 4> colourAt(int x, int y)
{
    // Over 24 by 16 pixels red runs from 159 to 220, green from 70 to 169, blue from 20 to 81 and
    // alpha from 180 to 255, so nothing is clipped. Red less blue is 200 - 4x - 2y, which at the
    // last pixel (23, 15) is 200 - 92 - 30 = 78.
    return {220 - 2 * x - y, 100 + 3 * x - 2 * y, 20 + 2 * x + y, 255 - 5 * y};
}

// A kind fixes both how ModelRows packs a pixel and what expected() looks for. Models that differ
// just in channel count or order share one; a new kind needs a case in both switches.
enum class Kind { kGray, kGray16, kPalette, kRgb, kRgb16, kPacked, kFloat };

// One row of the table of models. The factory is a plain function pointer, so the lambdas in the
// table must capture nothing; each call gives a new model that the caller owns.
struct Model {
    const char* name;
    Kind kind;
    std::unique_ptr<DataModel> (*make)();
    // Says that the fourth channel must come back from PNG and TIFF as a fourth band.
    bool alpha;
    // Concerns the rows in memory alone. GDAL is expected to give red first whatever this says.
    bool blueFirst;
};

// The names are also keys: modelNamed searches for them, and the matrix test lists the pairs that
// must have been written by them. A renamed entry has to be renamed there as well.
const Model kModels[] = {
    {"gray", Kind::kGray, [] { return std::unique_ptr<DataModel>(new RgbGrayModel); }, false, false},
    {"palette", Kind::kPalette, [] { return std::unique_ptr<DataModel>(new RgbPaletteModel(4, kColours)); }, false,
     false},
    {"rgb", Kind::kRgb,
     [] {
         return std::unique_ptr<DataModel>(
             new RgbModel(RgbModelAttributes::kThreeChannels, DataModelAttributes::kOrderRgba));
     },
     false, false},
    {"rgba", Kind::kRgb,
     [] {
         return std::unique_ptr<DataModel>(
             new RgbModel(RgbModelAttributes::kFourChannels, DataModelAttributes::kOrderRgba));
     },
     true, false},
    {"bgr", Kind::kRgb,
     [] {
         return std::unique_ptr<DataModel>(
             new RgbModel(RgbModelAttributes::kThreeChannels, DataModelAttributes::kOrderBgra));
     },
     false, true},
    {"bgra", Kind::kRgb,
     [] {
         return std::unique_ptr<DataModel>(
             new RgbModel(RgbModelAttributes::kFourChannels, DataModelAttributes::kOrderBgra));
     },
     true, true},
    {"bgra 16-bit", Kind::kRgb16,
     [] {
         return std::unique_ptr<DataModel>(
             new RgbModel16i(RgbModelAttributes::kFourChannels, DataModelAttributes::kOrderBgra));
     },
     true, true},
    {"gray 16-bit", Kind::kGray16, [] { return std::unique_ptr<DataModel>(new RgbGrayModel16i); }, false, false},
    {"bgra 10-bit", Kind::kPacked,
     [] {
         return std::unique_ptr<DataModel>(
             new RgbModel10(RgbModelAttributes::kFourChannels, DataModelAttributes::kOrderBgra));
     },
     true, true},
    {"float", Kind::kFloat,
     [] {
         return std::make_unique<DataModel>(DataModelAttributes::kModelData, DataModelAttributes::kDataFloat,
                                            DataModelAttributes::kBits32);
     },
     false, false},
};

const Model& modelNamed(const std::string& name)
{
    // The name must be one from the table, since the search result is dereferenced directly.
    return *std::find_if(std::begin(kModels), std::end(kModels), [&](const Model& m) { return m.name == name; });
}

/// The rows of a model, in memory, laid out as the model says.
class ModelRows final : public RowProviderInterface {
public:
    // The rows make a model of their own, so they do not depend on how long the caller's model or
    // frame lives.
    explicit ModelRows(const Model& m) : model_(m.make()), kind_(m.kind), blueFirst_(m.blueFirst) {}
    void getNextRow(DataBuffer& row) override
    {
        std::uint8_t* out = row.dataPtr();
        // Cleared first, so that bytes the pixel loop does not reach, such as padding at the row's
        // end, are zero and not left over from an earlier row.
        std::memset(out, 0, std::size_t(bytesPerRow()));
        for (int x = 0; x < kWidth; ++x) {
            const std::array<int, 4> c = colourAt(x, next_);
            // Blue-first order swaps the outer two channels, while green and alpha keep their
            // places. Pixel (0, 0) is 220, 100, 20, 255 and goes out as 20, 100, 220, 255.
            const int first = blueFirst_ ? c[2] : c[0], third = blueFirst_ ? c[0] : c[2];
            switch (kind_) {
            case Kind::kGray: out[x] = std::uint8_t(c[1]); break;
            case Kind::kGray16: {
                // Multiplying by 257 spreads 0 to 255 over 0 to 65535 exactly. Green 100 becomes
                // 25700, or 0x6464; both bytes are equal, so this pattern does not tell byte
                // orders apart.
                const std::uint16_t wide = std::uint16_t(c[1] * 257);
                // Copied as bytes, since the row is a byte buffer and writing through a wider
                // pointer would break the aliasing rules.
                std::memcpy(out + 2 * x, &wide, 2);
                break;
            }
            case Kind::kPacked: {
                // Each colour is widened from 8 to 10 bits by a shift of 2 and then put in its
                // field: blue at bit 0, green at bit 10, red at bit 20. The top two bits hold full
                // alpha. Blue 20, for instance, is stored as 80.
                const std::uint32_t word =
                    std::uint32_t(c[2] << 2) | std::uint32_t(c[1] << 12) | std::uint32_t(c[0] << 22) | 0xC0000000u;
                std::memcpy(out + 4 * x, &word, 4);
                break;
            }
            // Diagonal stripes of the indices 0 to 3, so each of the four table entries is used.
            case Kind::kPalette: out[x] = std::uint8_t((x + next_) % 4); break;
            case Kind::kRgb:
                // Four bytes are written for a pixel in the three-channel models too, where the
                // last one still carries the alpha value. Here the pointer itself moves on, unlike
                // the cases that index by x.
                for (const int v : {first, c[1], third, c[3]})
                    *out++ = std::uint8_t(v);
                break;
            case Kind::kRgb16:
                for (const int v : {first, c[1], third, c[3]}) {
                    const std::uint16_t wide = std::uint16_t(v * 257);
                    std::memcpy(out, &wide, 2);
                    out += 2;
                }
                break;
            case Kind::kFloat: {
                // A quarter is exact in binary, so a lossless writer must return it unchanged, and
                // one that cuts floats to integers is found out.
                const float value = float(c[1]) + 0.25f;
                std::memcpy(out + 4 * x, &value, 4);
                break;
            }
            }
        }
        // Moves on to the next row and brings rowsRemaining down by one. There is no way back to
        // the first row, so each write needs a new object.
        ++next_;
    }
    int rowsRemaining() override { return kHeight - next_; }
    // Reports the fixed picture size whatever frame the rows are given to; the misfit test relies
    // on that.
    Size size() const override { return {kWidth, kHeight}; }
    const DataModel* dataModel() const override { return model_.get(); }
    // The rows offer no spans, so the span methods that follow are just the empty answers the
    // interface demands.
    bool hasSpanInfo() const override { return false; }
    bool getNextSpan(int&, int&) override { return false; }
    void restartSpans() override {}
    int numSpans() override { return 0; }
    int bytesPerRow() const override { return DataModel::bytesPerRow(kWidth, model_->bitsPerPixel()); }
    bool isValid() const override { return true; }

private:
    std::unique_ptr<DataModel> model_;
    Kind kind_;
    bool blueFirst_;
    // The row to deliver next, which is also the y passed to colourAt: 0 at the start, 16 when the
    // rows are used up.
    int next_ = 0;
};

/// What GDAL gives for band `b` (0 first) at (x, y), in the band's own range.
double expected(const Model& m, int x, int y, int b)
{
    const std::array<int, 4> c = colourAt(x, y);
    switch (m.kind) {
    case Kind::kGray: return c[1];
    case Kind::kGray16: return c[1] * 257.0;
    case Kind::kPacked: return 0; // refused: blue-first fields are not written
    case Kind::kPalette: return (x + y) % 4;
    // The band number indexes colourAt directly, red first, also for models whose rows were blue
    // first. This is how a writer that forgets to reorder is caught.
    case Kind::kRgb: return c[std::size_t(b)];
    case Kind::kRgb16: return c[std::size_t(b)] * 257.0;
    case Kind::kFloat: return c[1] + 0.25;
    }
    return 0;
}

// The codec is borrowed from the fixture, and the tests compare its address with the fixture's
// members to pick out a format.
struct Writer {
    const char* name;
    const ImageFormatCodec* codec;
    const char* extension;
};

/// A metre grid that names no system, its samples on whole multiples of their spacing.
FormatCodecGeoCorrelation metreGrid()
{
    FormatCodecGeoCorrelation geo;
    // The corner lies half a step before a multiple of 30, so the samples fall on the multiples:
    // 499995 + 15 = 500010 = 30 * 16667, and 4000005 + 15 = 4000020 = 30 * 133334.
    geo.setInsertionPoint(Point3d(499995.0, 4000005.0, 0.0));
    geo.setResolution(Vector2d(30.0, 30.0));
    geo.setResolutionUnits(FormatCodecCorrelation::Units(4));
    geo.setVerticalUnits(FormatCodecCorrelation::Units(4));
    return geo;
}

// Gives each test a session, the codecs and an empty folder. GoogleTest builds a new fixture for
// each test, so neither files nor session state pass from one to the next.
class WriteMatrix : public testing::Test {
protected:
    WriteMatrix()
    {
        GDALAllRegister();
        newOVINSession(FileSpecifier(), 0);
    }
    // The destructor's body runs before the members are destroyed, so the session ends while the
    // codecs still exist.
    ~WriteMatrix() override { deleteOVINSession(); }

    const TiffFormatCodec tiff_{1};
    const PngFormatCodec png_;
    const JfifFormatCodec jpeg_;
    const Jpeg2000FormatCodec jp2_;
    const DemFormatCodec dem_;
    const std::vector<Writer> writers_{{"TIFF", &tiff_, ".tif"},
                                       {"PNG", &png_, ".png"},
                                       {"JPEG", &jpeg_, ".jpg"},
                                       {"JPEG 2000", &jp2_, ".jp2"},
                                       {"DEM", &dem_, ".dem"}};
    Testing::TempDir dir_;
};

/// How many compressions the frame offers: the members of its compression choice, or 1 without one.
int compressionsOf(const FileWriteDescriptor& out)
{
    // The property is taken into a unique_ptr, as the caller has to free it.
    std::unique_ptr<FormatCodecPropertyInterface> own(out.getProperty(kPropertyCompression));
    // The cast gives null both for a missing property and for one that is no choice; either way
    // the frame counts as having a single compression.
    auto* choice = dynamic_cast<FormatCodecExclusivePropertySetInterface*>(own.get());
    // An empty choice counts as 1 too, so the caller's loop writes the image at least once.
    return choice ? std::max(choice->getNumProperties(), 1) : 1;
}

/// Hands the frame back every property it offers, the compression set to member `compression`. An offer with
/// nothing in it yet (an empty georeference, a no-data entry without a value) may be refused: what the file
/// then holds is checked by the caller.
void handBack(FileWriteDescriptor& out, int compression)
{
    std::unique_ptr<FormatCodecPropertySetIterator> own(out.newPropertySetIterator());
    ASSERT_TRUE(own);
    // Copies are gathered first and set afterwards, so the frame's properties do not change while
    // the iterator is walking over them.
    std::vector<std::unique_ptr<FormatCodecPropertyInterface>> offered;
    for (own->start(); !own->endOfList(); own->step()) {
        // A position may yield no property and is then skipped; it is closed all the same before
        // the step to the next.
        if (FormatCodecPropertyInterface* property = own->openProperty())
            offered.emplace_back(property->clone());
        own->closeProperty();
    }
    for (auto& property : offered) {
        auto* choice = dynamic_cast<FormatCodecExclusivePropertySetInterface*>(property.get());
        // The identifier is checked besides the type, because other properties may be exclusive
        // choices as well and must keep their selection.
        const bool chosen = choice && property->getIdentifier() == kPropertyCompression;
        if (chosen)
            choice->setSelectedIndex(compression);
        const bool taken = out.setProperty(property.get());
        // A refusal is an error for the compression alone, since the frame itself offered that
        // member.
        if (chosen) {
            EXPECT_TRUE(taken) << "compression " << compression;
        }
    }
}

} // namespace

// For each model and writer the test makes a frame, hands its properties back with one compression
// selected, writes the rows and compares what GDAL reads with expected(). It may end early in
// three places: the codec declines the model, the frame is refused, or the write fails with a
// cause. The lists at the end make sure that such refusals do not hide a format that ought to
// work.
TEST_F(WriteMatrix, EveryModelThroughEveryWriterReadsBackAsWrittenOrIsRefused)
{
    int written = 0;
    std::set<std::string> wrote;
    for (const Model& m : kModels) {
        for (const Writer& w : writers_) {
            const std::unique_ptr<DataModel> model = m.make();
            if (!w.codec->isEncodableImage(*model, Size(kWidth, kHeight)))
                continue;
            // The loop has no bound of its own, because the number of compressions is known only
            // once a frame exists. It ends at a refusal or after the last member.
            for (int compression = 0;; ++compression) {
                SCOPED_TRACE(std::string(m.name) + " to " + w.name + ", compression " + std::to_string(compression));
                const std::string path =
                    dir_.file(std::string(m.name) + "-" + std::to_string(compression) + w.extension);
                // A new descriptor and file for each compression, so no setting carries over from
                // the one before.
                FileWriteDescriptor out(w.codec);
                ASSERT_TRUE(out.setFileSpecifier(pathSpec(path)));
                std::unique_ptr<FileDescriptorException> thrown;
                bool created = false;
                thrown = Testing::thrownBy<FileDescriptorException>(
                    [&] { created = out.createImageFrame(*model, Size(kWidth, kHeight)); });
                if (thrown || !created)
                    break; // refused at once
                // Read before the properties are handed back, while the choice is as the frame
                // first offers it.
                const int compressions = compressionsOf(out);
                // The frame's own properties, handed back, change nothing it keeps.
                handBack(out, compression);
                // Set after handBack, so that an empty georeference among the returned properties
                // cannot take the grid's place.
                if (w.codec == &dem_) {
                    const FormatCodecGeoCorrelation grid = metreGrid();
                    ASSERT_TRUE(out.setProperty(&grid));
                }
                bool complete = false;
                const auto failed =
                    Testing::thrownBy<OVINException>([&] { complete = out.writeImageFrame(new ModelRows(m)); });
                // An exception at this stage fails the test. A format that cannot hold the model
                // has to return false and give a cause.
                ASSERT_FALSE(failed) << Testing::messageOf(*failed);
                StringBuffer cause;
                out.getFailureCause(cause);
                if (!complete) {
                    // Refused with its cause, where the format cannot hold the model.
                    EXPECT_GT(cause.numDataBytes(), 1);
                    // Leaves the remaining compressions of this pair untried and goes on to the
                    // next writer.
                    break;
                }
                ++written;
                // A set, so several compressions of one pair leave one entry, while the counter
                // above goes up for each file.
                wrote.insert(std::string(m.name) + " to " + w.name);

                // Keeps GDAL's messages out of the test output while it opens the file; the
                // handler is popped straight after, so later errors are reported again.
                CPLPushErrorHandler(CPLQuietErrorHandler);
                GDALDatasetH data = GDALOpen(path.c_str(), GA_ReadOnly);
                CPLPopErrorHandler();
                ASSERT_TRUE(data);
                ASSERT_EQ(GDALGetRasterXSize(data), kWidth);
                ASSERT_EQ(GDALGetRasterYSize(data), kHeight);
                const char* stored = GDALGetMetadataItem(data, "COMPRESSION", "IMAGE_STRUCTURE");
                // TIFF may hold JPEG data, so for it the stored compression decides. The item can
                // be null, hence the test before a string is made of it.
                const bool lossy = w.codec == &jpeg_ || w.codec == &jp2_ || (stored && std::string(stored) == "JPEG");
                const int bands = GDALGetRasterCount(data);
                const int colours = m.kind == Kind::kRgb || m.kind == Kind::kRgb16 ? 3 : 1;
                // A lower limit and not an exact count, since a format may add an alpha band to
                // the colours.
                ASSERT_GE(bands, colours);
                // Alpha, where the format keeps it, is kept: PNG keeps it when its transparency was handed back.
                if (m.alpha && (w.codec == &png_ || w.codec == &tiff_)) {
                    // For these two formats alpha must be there, and the loop below then compares
                    // its samples as band 3, counted from 0.
                    EXPECT_EQ(bands, 4);
                }
                // Lossy codings, the strongest JPEG 2000 rates on this small picture among them, are held to a mean
                // difference of 30; red and blue swapped differ by 78 or more.
                const double unit = m.kind == Kind::kRgb16 || m.kind == Kind::kGray16 ? 257 : 1;
                for (int b = 0; b < bands; ++b) {
                    std::vector<double> band(std::size_t(kWidth) * kHeight);
                    // GDAL converts the samples to double whatever the file stores, so one buffer
                    // and one comparison serve 8-bit, 16-bit and float bands.
                    ASSERT_EQ(GDALRasterIO(GDALGetRasterBand(data, b + 1), GF_Read, 0, 0, kWidth, kHeight, band.data(),
                                           kWidth, kHeight, GDT_Float64, 0, 0),
                              CE_None);
                    double worst = 0, total = 0;
                    for (int y = 0; y < kHeight; ++y)
                        for (int x = 0; x < kWidth; ++x) {
                            // GDAL counts bands from 1 and expected() from 0, so b is passed on
                            // here without the added 1.
                            const double off = std::abs(band[std::size_t(y) * kWidth + x] - expected(m, x, y, b));
                            worst = std::max(worst, off);
                            total += off;
                        }
                    if (w.codec == &dem_) {
                        // The elevations end in .25: 100.25 stored as 100 is off by 0.25 and
                        // passes, while an error of a whole step does not.
                        EXPECT_LE(worst, 0.5) << "band " << b + 1; // a DEM holds whole steps of its z resolution
                    } else if (lossy) {
                        // The mean is taken over 384 pixels. The limit is 30 for 8-bit samples and
                        // 30 * 257 = 7710 for 16-bit ones, in proportion to the wider range.
                        EXPECT_LE(total / (kWidth * kHeight), 30 * unit) << "band " << b + 1;
                    } else {
                        EXPECT_EQ(worst, 0) << "band " << b + 1;
                    }
                }
                // The band comparison has checked only the indices; the picture is right only if
                // the table gives them the right colours too.
                if (m.kind == Kind::kPalette) {
                    GDALColorTableH table = GDALGetRasterColorTable(GDALGetRasterBand(data, 1));
                    ASSERT_TRUE(table);
                    for (int i = 0; i < 4; ++i) {
                        const GDALColorEntry* entry = GDALGetColorEntry(table, i);
                        ASSERT_TRUE(entry);
                        EXPECT_EQ(entry->c1, kColours[i].red) << "entry " << i;
                        EXPECT_EQ(entry->c2, kColours[i].green) << "entry " << i;
                        EXPECT_EQ(entry->c3, kColours[i].blue) << "entry " << i;
                    }
                }
                if (w.codec == &dem_) {
                    double transform[6];
                    ASSERT_EQ(GDALGetGeoTransform(data, transform), CE_None);
                    EXPECT_DOUBLE_EQ(transform[0], 499995.0);
                    // The grid's point is the lower left corner, while GDAL gives the upper left
                    // one, 16 rows of 30 higher: 4000005 + 480 = 4000485.
                    EXPECT_DOUBLE_EQ(transform[3], 4000005.0 + 30.0 * kHeight);
                    EXPECT_DOUBLE_EQ(transform[1], 30.0);
                }
                GDALClose(data);
                // With three compressions the last index is 2 and 2 + 1 >= 3 ends the loop; with
                // one it ends after index 0.
                if (compression + 1 >= compressions)
                    break;
            }
        }
    }
    // What the formats hold must be written, each compression once.
    for (const char* model : {"gray", "rgb", "rgba", "bgr", "bgra"})
        for (const char* writer : {"TIFF", "PNG", "JPEG", "JPEG 2000"})
            EXPECT_TRUE(wrote.count(std::string(model) + " to " + writer)) << model << " to " << writer;
    // Palettes and floats are demanded just from these formats; elsewhere a refusal with a cause
    // is accepted.
    for (const char* pair : {"palette to TIFF", "palette to PNG", "float to TIFF", "float to DEM"})
        EXPECT_TRUE(wrote.count(pair)) << pair;
    EXPECT_FALSE(wrote.count("bgra 10-bit to TIFF")) << "blue-first fields stored as they came";
    // The pairs demanded above number 5 * 4 + 4 = 24, so reaching 40 takes several compressions
    // for some of them. A frame that stopped offering its choices would fall short.
    EXPECT_GE(written, 40);
}

// Two kinds of failure, tried with each writer: an output that cannot be named, and rows whose
// size is not the frame's.
TEST_F(WriteMatrix, AWriteThatCannotHappenFailsAtOnceWithItsCause)
{
    for (const Writer& w : writers_) {
        SCOPED_TRACE(w.name);
        // DEM gets the float model and the others gray, so the model itself is not the reason for
        // a refusal.
        const std::unique_ptr<DataModel> model = (w.codec == &dem_ ? modelNamed("float") : modelNamed("gray")).make();
        // A folder that does not exist, and a name that is a folder.
        FileWriteDescriptor nowhere(w.codec);
        EXPECT_FALSE(nowhere.setFileSpecifier(pathSpec(dir_.file(std::string("missing/out") + w.extension))));
        EXPECT_FALSE(nowhere.setFileSpecifier(pathSpec(dir_.path().string())));
        // A frame with no output named.
        const auto thrown =
            Testing::thrownBy<FileDescriptorException>([&] { nowhere.createImageFrame(*model, Size(4, 4)); });
        // With both names refused the descriptor has no output, and asking it for a frame must
        // throw and not return false.
        ASSERT_TRUE(thrown);
        EXPECT_EQ(thrown->getExceptionType(), FileDescriptorException::kInvalidRequest);
    }
    // Rows that do not fit the frame: false with a cause, or thrown with one.
    for (const Writer& w : writers_) {
        SCOPED_TRACE(w.name);
        const Model& m = w.codec == &dem_ ? modelNamed("float") : modelNamed("gray");
        const std::unique_ptr<DataModel> model = m.make();
        FileWriteDescriptor out(w.codec);
        ASSERT_TRUE(out.setFileSpecifier(pathSpec(dir_.file(std::string("misfit") + w.extension))));
        // The frame is 25 pixels wide and the rows are 24. Creating it must succeed, since the
        // mismatch can show only when the rows arrive.
        ASSERT_TRUE(out.createImageFrame(*model, Size(kWidth + 1, kHeight)));
        if (w.codec == &dem_) {
            // With its grid in place, a DEM cannot fail for want of a georeference, which would
            // hide the misfit.
            const FormatCodecGeoCorrelation grid = metreGrid();
            ASSERT_TRUE(out.setProperty(&grid));
        }
        // Starts as true, so the check for false below passes only if the write really returned
        // false.
        bool complete = true;
        const auto failed = Testing::thrownBy<OVINException>([&] { complete = out.writeImageFrame(new ModelRows(m)); });
        if (failed) {
            EXPECT_FALSE(Testing::messageOf(*failed).empty());
            continue;
        }
        EXPECT_FALSE(complete);
        StringBuffer cause;
        out.getFailureCause(cause);
        EXPECT_GT(cause.numDataBytes(), 1);
    }
}

TEST_F(WriteMatrix, ACompressionTheModelCannotTakeIsRefusedWhereItIsSet)
{
    // Group 4 from a bitonal frame, offered to an RGB one: refused, and the RGB image is written as it is.
    const BitonalModel bitonal;
    FileWriteDescriptor one(&tiff_);
    ASSERT_TRUE(one.setFileSpecifier(pathSpec(dir_.file("bitonal.tif"))));
    ASSERT_TRUE(one.createImageFrame(bitonal, Size(kWidth, kHeight)));
    std::unique_ptr<FormatCodecPropertyInterface> offered(one.getProperty(kPropertyCompression));
    // Points into the object held by the unique_ptr above, which lives to the end of the test, so
    // it can still be offered to the second frame.
    auto* group4 = dynamic_cast<TiffCompression*>(offered.get());
    ASSERT_TRUE(group4);
    ASSERT_TRUE(group4->selectCompression(TiffCompressionType::kCcittFax4));

    const std::string path = dir_.file("rgb.tif");
    FileWriteDescriptor out(&tiff_);
    ASSERT_TRUE(out.setFileSpecifier(pathSpec(path)));
    const std::unique_ptr<DataModel> rgb = modelNamed("rgb").make();
    ASSERT_TRUE(out.createImageFrame(*rgb, Size(kWidth, kHeight)));
    // Expected and not asserted, as the test goes on with the same frame: after the refusal it
    // must still take another compression and write.
    EXPECT_FALSE(out.setProperty(group4));
    // Deflate is one the frame offers.
    std::unique_ptr<FormatCodecPropertyInterface> own(out.getProperty(kPropertyCompression));
    auto* deflate = dynamic_cast<TiffCompression*>(own.get());
    // The pointer is tested before it is used, so a failed cast ends the test and is not
    // dereferenced.
    ASSERT_TRUE(deflate && deflate->selectCompression(TiffCompressionType::kDeflate));
    EXPECT_TRUE(out.setProperty(deflate));
    ASSERT_TRUE(out.writeImageFrame(new ModelRows(modelNamed("rgb"))));
    GDALDatasetH data = GDALOpen(path.c_str(), GA_ReadOnly);
    ASSERT_TRUE(data);
    // GDAL returns null when no compression is recorded; EXPECT_STREQ treats that as a mismatch.
    EXPECT_STREQ(GDALGetMetadataItem(data, "COMPRESSION", "IMAGE_STRUCTURE"), "DEFLATE");
    EXPECT_EQ(GDALGetRasterCount(data), 3);
    GDALClose(data);
}

TEST_F(WriteMatrix, ABitonalSourcesPropertiesLeaveAnRgbCopyWritable)
{
    // A Group 4 file, its properties handed to an RGB frame as a host copies them: the compression cannot apply,
    // and the copy is written with the frame's default.
    const BitonalModel bitonal;
    const std::string source = dir_.file("group4.tif");
    {
        // The inner block ends the writer's life before the file is read, so nothing it still held
        // back or kept open affects the reader.
        FileWriteDescriptor out(&tiff_);
        ASSERT_TRUE(out.setFileSpecifier(pathSpec(source)));
        ASSERT_TRUE(out.createImageFrame(bitonal, Size(kWidth, kHeight)));
        std::unique_ptr<FormatCodecPropertyInterface> own(out.getProperty(kPropertyCompression));
        auto* group4 = dynamic_cast<TiffCompression*>(own.get());
        ASSERT_TRUE(group4 && group4->selectCompression(TiffCompressionType::kCcittFax4));
        ASSERT_TRUE(out.setProperty(group4));
        ASSERT_TRUE(out.writeImageFrame(new ModelRows(modelNamed("gray")))); // gray rows cut to one bit a pixel
    }
    FileReadDescriptor in(pathSpec(source), &tiff_);
    const std::string path = dir_.file("copy.tif");
    FileWriteDescriptor out(&tiff_);
    ASSERT_TRUE(out.setFileSpecifier(pathSpec(path)));
    const std::unique_ptr<DataModel> rgb = modelNamed("rgb").make();
    ASSERT_TRUE(out.createImageFrame(*rgb, Size(kWidth, kHeight)));
    // The result is left unchecked on purpose of the case at hand: one of the properties cannot
    // apply, and what counts is that the write after it succeeds.
    out.setProperties(&in);
    ASSERT_TRUE(out.writeImageFrame(new ModelRows(modelNamed("rgb"))));
    GDALDatasetH data = GDALOpen(path.c_str(), GA_ReadOnly);
    ASSERT_TRUE(data);
    const char* compression = GDALGetMetadataItem(data, "COMPRESSION", "IMAGE_STRUCTURE");
    // An uncompressed file may record nothing, and null passes. The text is streamed only when the
    // check fails, and then the pointer is not null.
    EXPECT_FALSE(compression && std::string(compression).find("CCITT") != std::string::npos) << compression;
    // Three bands show that the copy kept its RGB form and took just the applicable properties
    // from the one-bit source.
    EXPECT_EQ(GDALGetRasterCount(data), 3);
    GDALClose(data);
}
