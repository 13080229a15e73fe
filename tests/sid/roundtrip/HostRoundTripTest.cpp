/*
 * Reads the example files through the host's interfaces and compares the bytes with the pixels
 * known for each example. Full-size reads go through a file descriptor and through the image pool,
 * and half-size reads through a row iterator of the opened frame. The helpers turn each source of
 * rows into one packed byte array, which is compared with what delivered makes of a raster. The
 * fixture supplies the session and the registered codec that these calls run under.
 */
#include "host/MurOvinImagePool.h"
#include "support/Files.h"
#include "support/sid/Examples.h"
#include "support/sid/Gen2Encoder.h"
#include "support/sid/Gen3Encoder.h"

#include <ovin/base/FileSpecifier.h>
#include <ovin/codec/FileReadDescriptor.h>
#include <ovin/codec/FormatCodecCorrelation.h>
#include <ovin/codec/ReadImageFileFrameInterface.h>
#include <ovin/codec/ReadImageFileInterface.h>
#include <ovin/codec/RowIteratorInterface.h>
#include <ovin/formats/sid/SidFormatCodec.h>
#include <ovin/image/Image.h>
#include <ovin/pixel/DataBuffer.h>
#include <ovin/rows/RowProviderInterface.h>
#include <ovin/session/OVINSession.h>

#include <gtest/gtest.h>

#include <memory>

// The example files through the codec, the file descriptor and the host's image pool.

using namespace SidEncoding;

namespace {

Ovin::FileSpecifier path(const std::string& text)
{
    return Ovin::FileSpecifier(Ovin::AsciiStringBuffer(text.c_str()), Ovin::FileSpecifier::kPath);
}

// Pixels as the codec delivers them: gray bytes, or R, G, B and 255.
Bytes delivered(const Raster& raster)
{
    Bytes out;
    for (int y = 0; y < raster.height; ++y)
        for (int x = 0; x < raster.width; ++x) {
            for (int b = 0; b < raster.bands; ++b)
                out.push_back(static_cast<std::uint8_t>(raster.at(b, x, y)));
            if (raster.bands == 3)
                out.push_back(255);
        }
    return out;
}

// Takes ownership of the provider and frees it on return. A null provider gives an empty array,
// which then fails the caller's comparison.
Bytes providerRows(Ovin::RowProviderInterface* provider, int pixelBytes)
{
    std::unique_ptr<Ovin::RowProviderInterface> rows(provider);
    Bytes all;
    if (!rows)
        return all;
    const Ovin::Size size = rows->size();
    Ovin::DataBuffer row(rows->bytesPerRow());
    while (rows->rowsRemaining() > 0) {
        rows->getNextRow(row);
        const auto* bytes = static_cast<const std::uint8_t*>(row.dataPtr());
        // Only the pixels of a row are kept, since bytesPerRow may be larger than width times
        // pixel size and the rest is not picture data.
        all.insert(all.end(), bytes, bytes + std::size_t(size.width) * std::size_t(pixelBytes));
    }
    return all;
}

// The whole frame scaled to `scaled`.
Bytes scaledRows(Ovin::ReadImageFileFrameInterface& frame, const Raster& full, Ovin::Size scaled)
{
    std::unique_ptr<Ovin::RowIteratorInterface> base(frame.getRowIterator());
    auto* rows = dynamic_cast<Ovin::SubSamplingRowIteratorInterface*>(base.get());
    // Without subsampling support the result is empty, and the caller's size check fails.
    if (!rows)
        return {};
    rows->setStart(0, 0);
    // Takes the row before the column, and both are the last ones included.
    rows->setEnd(full.height - 1, full.width - 1);
    // The scaled size is set before reading begins, and rowBytes and numRows are asked for only
    // afterwards, because they must describe the scaled rows.
    EXPECT_TRUE(rows->setScaledSize(scaled));
    rows->beginReadingRows();
    Ovin::DataBuffer row(rows->rowBytes());
    Bytes all;
    for (int r = 0; r < rows->numRows(); ++r) {
        rows->getRow(&row);
        const auto* bytes = static_cast<const std::uint8_t*>(row.dataPtr());
        // Whole rows are copied here, so padding in a row would show up as a wrong total size in
        // the test.
        all.insert(all.end(), bytes, bytes + rows->rowBytes());
        rows->incrementRowPointer();
    }
    rows->doneReadingRows();
    return all;
}

// Sets up a session for each test. The destructor body runs before the members are destroyed, so
// the session is deleted while the codec registered with it and the directory of its swap file
// still exist.
class SidHost : public testing::Test {
protected:
    SidHost()
    {
        session = static_cast<Ovin::OVINSession*>(newOVINSession(path(dir.file("swap")), 0));
        session->registerFormatCodec(codec);
    }
    ~SidHost() override { deleteOVINSession(); }

    Testing::TempDir dir;
    Ovin::OVINSession* session;
    SidFormatCodec codec;
};

} // namespace

TEST_F(SidHost, ExampleFilesReadAtFullAndHalfSizeThroughTheDescriptorAndThePool)
{
    for (const ExampleFile& e : exampleFiles()) {
        SCOPED_TRACE(e.name);
        const std::string file = Testing::sourcePath("examples/data/" + e.name + ".sid");
        const int pixelBytes = e.pixels.bands == 3 ? 4 : 1;
        // Applies to the half-size comparison only; full-size reads must match exactly in each
        // generation.
        const int tolerance = e.name == "generation2" ? 1 : 0;
        {
            Ovin::FileReadDescriptor descriptor(path(file), &codec);
            EXPECT_EQ(providerRows(descriptor.read(), pixelBytes), delivered(e.pixels));
        }
        {
            MurOvinImagePool pool;
            // Names no codec, unlike the descriptor above.
            Ovin::FileReadDescriptor descriptor(path(file));
            Ovin::Image* image = nullptr;
            pool.GetImage(&descriptor, image);
            ASSERT_NE(image, nullptr);
            EXPECT_EQ(image->size().width, e.pixels.width);
            EXPECT_EQ(image->size().height, e.pixels.height);
            // providerRows frees the provider before the image goes back to the pool.
            EXPECT_EQ(providerRows(image->read(image->size(), Ovin::Offset(0, 0)), pixelBytes), delivered(e.pixels));
            pool.ReleaseImage(image, true);
        }
        // Kept in a variable because openImage takes its address.
        const Ovin::FileSpecifier spec = path(file);
        std::unique_ptr<Ovin::ReadImageFileInterface> opened(codec.openImage(&spec));
        ASSERT_NE(opened, nullptr);
        std::unique_ptr<Ovin::ReadImageFileFrameInterface> frame(opened->getFrame(0));
        ASSERT_NE(frame, nullptr);
        if (e.name == "generation3") {
            // Corner (500000, 4200070) and pixels of 2: the insertion point lies half a pixel left of the
            // first centre and (height - 0.5) pixels below it.
            std::unique_ptr<Ovin::FormatCodecPropertyInterface> p(frame->getProperty(Ovin::kPropertyCorrelation));
            // Only a view of the object that p owns, so it must not be used beyond this block.
            auto* georef = dynamic_cast<Ovin::FormatCodecCorrelation*>(p.get());
            ASSERT_NE(georef, nullptr);
            Ovin::Point3d corner;
            georef->getInsertionPoint(corner);
            // Gives 499999 and, for the y below, 4200070 - 34.5 * 2 = 4200001. Both are whole
            // numbers that a double holds exactly, so plain equality works.
            EXPECT_EQ(corner.x, 500000.0 - 1.0);
            EXPECT_EQ(corner.y, 4200070.0 - (35 - 0.5) * 2.0);
            Ovin::Vector2d resolution;
            georef->getResolution(resolution);
            EXPECT_EQ(resolution.x, 2.0);
            EXPECT_EQ(resolution.y, 2.0);
        }
        // Integer division rounds down, while a level rounds up: 35 rows give 17 here but 18 in
        // the model. The model is therefore cropped to this size before the comparison.
        const Ovin::Size half{e.pixels.width / 2, e.pixels.height / 2};
        Raster expected;
        if (e.name == "generation2") {
            Gen2Options options;
            options.levels = 3;
            expected = gen2Model(e.pixels, options, 1);
        } else {
            Gen3Options options;
            options.levels = 3;
            expected = gen3LowBand(e.pixels, options, 1);
        }
        const Bytes got = scaledRows(*frame, e.pixels, half),
                    want = delivered(expected.crop(0, 0, half.width, half.height));
        // Has to stop the test on a mismatch, because the loop indexes both arrays by the length
        // of one.
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < got.size(); ++i)
            ASSERT_LE(std::abs(int(got[i]) - int(want[i])), tolerance) << i;
    }
}
