/*
 * Reads TIFF files on several threads at once and compares the pixels with the samples the
 * fixtures define for them. One test works on a frame, where the threads share the frame but make
 * their own iterators; the other works on an image, where they share one constant image and ask it
 * for windows. Threads only set a flag of their own, and the main thread checks the flags after
 * joining, so a failure is reported with the variant or thread it belongs to.
 */
#include "formats/tiff/TiffFixtures.h"
#include "image/ImageFixture.h"

#include "support/Files.h"

#include <ovin/base/FileSpecifier.h>
#include <ovin/codec/FileReadDescriptor.h>
#include <ovin/codec/ReadImageFileFrameInterface.h>
#include <ovin/codec/ReadImageFileInterface.h>
#include <ovin/codec/RowIteratorInterface.h>
#include <ovin/formats/tiff/TiffFormatCodec.h>
#include <ovin/image/Image.h>
#include <ovin/pixel/DataBuffer.h>
#include <ovin/pixel/DataModel.h>
#include <ovin/rows/RowProviderInterface.h>

#include <gtest/gtest.h>
#include <tiffio.h>

#include <memory>
#include <string>
#include <thread>

using namespace TiffTesting;

namespace {

/// Iterators of one frame share its handle and its decoded strips and tiles; each thread's sub-region must still
/// get its own pixels.
TEST(TiffThreads, IteratorsOfOneFrameReadInParallel)
{
    // The 200 rows are shared out in blocks of 50, and strips of 7 rows do not end where the
    // blocks do. Row 50, for example, lies in strip 7, which holds rows 49 to 55, so two threads
    // need the same strip.
    const Variant variants[] = {
        {"plain", PHOTOMETRIC_MINISBLACK, 8, 1, 1, COMPRESSION_NONE, false, 1, 0xFFFF, false, 64, 200, 16, 7},
        {"lzw", PHOTOMETRIC_MINISBLACK, 8, 1, 1, COMPRESSION_LZW, false, 1, 0xFFFF, false, 64, 200, 16, 7},
        {"planar-tiles", PHOTOMETRIC_RGB, 8, 3, 2, COMPRESSION_ADOBE_DEFLATE, true, 1, 0xFFFF, false, 64, 200, 16},
    };
    Testing::TempDir dir;
    TiffFormatCodec codec(1);
    for (const Variant& v : variants) {
        const std::string path = dir.file(std::string(v.name) + ".tif");
        ASSERT_TRUE(writeVariant(v, path));
        const Ovin::FileSpecifier spec(Ovin::AsciiStringBuffer(path.c_str()), Ovin::FileSpecifier::kPath);
        std::unique_ptr<Ovin::ReadImageFileInterface> file(codec.openImage(&spec));
        std::unique_ptr<Ovin::ReadImageFileFrameInterface> frame(file->getFrame(0));
        const int rowBytes = Ovin::DataModel::bytesPerRow(v.width, frame->bitsPerPixel());
        const auto expected = expectedRows(v, 0, rowBytes);
        // Starts out false, so a thread that returns early, for lack of a sub-region interface or
        // after a wrong row, counts as failed.
        bool same[4] = {};
        std::vector<std::thread> threads;
        threads.reserve(4);
        // The thread number is captured by value because the loop goes on changing its own
        // variable while the threads run.
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&, t] {
                for (int pass = 0; pass < 20; ++pass) {
                    // A new iterator for each pass, as an image of the file makes one for each band of tiles.
                    std::unique_ptr<Ovin::RowIteratorInterface> rows(frame->getRowIterator());
                    auto* region = dynamic_cast<Ovin::SubRegionRowIteratorInterface*>(rows.get());
                    if (!region)
                        return;
                    // Rows and columns are inclusive at both ends: thread 3 reads rows 150 to 199,
                    // the last row of the file.
                    region->setStart(t * 50, 0);
                    region->setEnd(t * 50 + 49, v.width - 1);
                    Ovin::DataBuffer row(rowBytes);
                    bool ok = true;
                    region->beginReadingRows();
                    for (int y = 0; y < 50; ++y) {
                        region->getRow(&row);
                        ok = ok && std::equal(row.dataPtr(), row.dataPtr() + rowBytes,
                                              expected.begin() + std::ptrdiff_t((t * 50 + y) * rowBytes));
                        region->incrementRowPointer();
                    }
                    if (!ok)
                        return;
                }
                same[t] = true;
            });
        for (auto& thread : threads)
            thread.join();
        for (bool ok : same)
            EXPECT_TRUE(ok) << v.name;
    }
}

class TiffImageThreads : public Testing::ImageSession {
protected:
    // The codec member is built before this body runs, so the session is given a finished codec.
    TiffImageThreads() { session->registerFormatCodec(codec); }

    TiffFormatCodec codec{1};
};

// Windows of an image of a large deflate strip file, which each read the file, give on eight threads at once, over
// and over, what they give on one, and those are the stored rows.
TEST_F(TiffImageThreads, WindowsOfOneImageReadInParallel)
{
    // With 1.2 million pixels this is above the million at which an image reads its windows
    // straight from the file.
    const Variant v{
        "rgb-deflate", PHOTOMETRIC_RGB, 8, 3, 1, COMPRESSION_ADOBE_DEFLATE, false, 1, 0xFFFF, false, 1200, 1000, 16, 3};
    Testing::TempDir dir;
    const std::string path = dir.file("strips.tif");
    ASSERT_TRUE(writeVariant(v, path));
    Ovin::FileReadDescriptor file(
        Ovin::FileSpecifier(Ovin::AsciiStringBuffer(path.c_str()), Ovin::FileSpecifier::kPath));
    const Ovin::Image image(file);
    constexpr int kThreads = 8;
    std::vector<std::vector<std::uint8_t>> alone;
    for (int t = 0; t < kThreads; ++t) {
        // Window 7 covers columns 700 to 999 and rows 777 to 896, still inside the image.
        // Neighbouring windows share 9 rows, and so some strips of 3 rows.
        alone.push_back(imageWindow(image, 100 * t, 111 * t, 300, 120, 3));
        std::vector<std::uint8_t> stored;
        for (int y = 111 * t; y < 111 * t + 120; ++y)
            for (int x = 100 * t; x < 100 * t + 300; ++x)
                for (int c = 0; c < 3; ++c)
                    stored.push_back(std::uint8_t(sampleAt(v, x, y, c)));
        EXPECT_EQ(alone.back(), stored) << "window " << t << " alone";
    }
    bool same[kThreads] = {};
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            bool ok = true;
            for (int pass = 0; pass < 6 && ok; ++pass) {
                // Each pass moves every thread on by one window, so thread 7 reads window 7 and
                // then window 0. In a given pass the eight threads take eight different windows.
                const int w = (t + pass) % kThreads;
                ok = imageWindow(image, 100 * w, 111 * w, 300, 120, 3) == alone[std::size_t(w)];
            }
            same[t] = ok;
        });
    for (auto& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_TRUE(same[t]) << "thread " << t;
}

} // namespace
