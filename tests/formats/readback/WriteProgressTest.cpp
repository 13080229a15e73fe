// What a host's progress callback hears while each writer writes through a write descriptor: reports that rise,
// ending with exactly one report of the whole, once the last row is written.

#include <ovin/base/FileSpecifier.h>
#include <ovin/codec/FileWriteDescriptor.h>
#include <ovin/codec/FormatCodecCorrelation.h>
#include <ovin/formats/dem/DemFormatCodec.h>
#include <ovin/formats/jfif/JfifFormatCodec.h>
#include <ovin/formats/jpeg2000/Jpeg2000FormatCodec.h>
#include <ovin/formats/png/PngFormatCodec.h>
#include <ovin/formats/tiff/TiffFormatCodec.h>
#include <ovin/pixel/DataBuffer.h>
#include <ovin/pixel/DataModel.h>
#include <ovin/rows/RowProviderInterface.h>
#include <ovin/session/OVINSession.h>
#include <ovin/session/ProgressCallbackInterface.h>

#include "support/Files.h"
#include "support/Rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

using namespace Ovin;

namespace {

// Keeps the reports as (done, total) pairs in the order they arrive, so the test can examine the
// whole sequence after a write has returned.
class Progress final : public ProgressCallbackInterface {
public:
    bool reportProgress(int done, int total) override
    {
        reports.emplace_back(done, total);
        return true;
    }
    std::vector<std::pair<int, int>> reports;
};

/// Rows of one value, of the model given.
class PlainRows final : public RowProviderInterface {
public:
    PlainRows(const DataModel& model, Size size) : model_(model), size_(size) {}
    void getNextRow(DataBuffer& row) override
    {
        // Clears exactly bytesPerRow() bytes, so the buffer passed in must hold at least that
        // many. Zero bytes suit both models used here: gray 0 and the 32-bit float 0.0.
        std::memset(row.dataPtr(), 0, std::size_t(bytesPerRow()));
        ++done_;
    }
    // Counts down as getNextRow advances done_: a provider of 7 rows answers 7 before the first
    // row and 0 after the last. It cannot be rewound, so a write needs a new one.
    int rowsRemaining() override { return size_.height - done_; }
    Size size() const override { return size_; }
    const DataModel* dataModel() const override { return &model_; }
    bool hasSpanInfo() const override { return false; }
    bool getNextSpan(int&, int&) override { return false; }
    void restartSpans() override {}
    int numSpans() override { return 0; }
    int bytesPerRow() const override { return DataModel::bytesPerRow(size_.width, model_.bitsPerPixel()); }
    bool isValid() const override { return true; }

private:
    DataModel model_;
    Size size_;
    int done_ = 0;
};

} // namespace

TEST(WriteProgress, EveryWriterEndsWithOneReportOfTheWhole)
{
    auto* session = static_cast<OVINSession*>(newOVINSession(FileSpecifier(), 0));
    Progress progress;
    // The session is given a pointer to a local object, which outlives it because
    // deleteOVINSession runs before the end of the scope.
    session->registerProgressCallback(&progress);
    const TiffFormatCodec tiff(1);
    const PngFormatCodec png;
    const JfifFormatCodec jpeg;
    const Jpeg2000FormatCodec jp2;
    const DemFormatCodec dem;
    const DataModel gray(DataModelAttributes::kModelGray, DataModelAttributes::kDataUnsigned,
                         DataModelAttributes::kBits8);
    const DataModel elevations(DataModelAttributes::kModelData, DataModelAttributes::kDataFloat,
                               DataModelAttributes::kBits32);
    struct Case {
        const char* name;
        const ImageFormatCodec* codec;
        const DataModel* model;
    };
    Testing::TempDir dir;
    for (const Case& c : {Case{"p.tif", &tiff, &gray}, Case{"p.png", &png, &gray}, Case{"p.jpg", &jpeg, &gray},
                          Case{"p.jp2", &jp2, &gray}, Case{"p.dem", &dem, &elevations}}) {
        // Two heights are far above the limit of 101 reports checked below, and 7 is far under it,
        // so both thinned and sparse reporting are covered.
        for (const int rows : {1280, 4096, 7}) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(rows));
            // One Progress serves all the writes, so the reports of the previous one must go
            // first.
            progress.reports.clear();
            const std::string path = dir.file(std::to_string(rows) + c.name);
            FileWriteDescriptor writer(c.codec);
            ASSERT_TRUE(writer.setFileSpecifier(Testing::pathSpec(path)));
            ASSERT_TRUE(writer.createImageFrame(*c.model, Size(5, rows)));
            if (c.codec == &dem) {
                // The elevation writer alone is given units and a horizontal code, and they are
                // set after the frame is created and before its rows are written.
                FormatCodecGeoCorrelation geo;
                geo.setResolutionUnits(FormatCodecCorrelation::Units(4));
                geo.setHorizontalEPSGCode(32610);
                ASSERT_TRUE(writer.setProperty(&geo));
            }
            ASSERT_TRUE(writer.writeImageFrame(new PlainRows(*c.model, Size(5, rows))));
            ASSERT_FALSE(progress.reports.empty());
            EXPECT_EQ(progress.reports.back(), std::make_pair(rows, rows));
            // The last report is already known to be the whole; a count of 1 also rules out a
            // repeated final report.
            EXPECT_EQ(std::ranges::count(progress.reports, std::make_pair(rows, rows)), 1);
            // Keeps reports from following the rows one by one: 4096 rows may not give 4096 calls.
            EXPECT_LE(progress.reports.size(), 101u);
            // Compares neighbours for a strict rise. Writing i + 1 < size() instead of i < size()
            // - 1 avoids unsigned wrap-around at size 0, and a single report simply has no pair to
            // compare.
            for (std::size_t i = 0; i + 1 < progress.reports.size(); ++i) {
                EXPECT_LT(progress.reports[i].first, progress.reports[i + 1].first);
                EXPECT_EQ(progress.reports[i].second, rows);
            }
        }
    }
    deleteOVINSession();
}
