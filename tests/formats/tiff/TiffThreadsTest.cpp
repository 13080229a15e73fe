#include "formats/tiff/TiffFixtures.h"

#include "support/Files.h"

#include <ovin/base/FileSpecifier.h>
#include <ovin/codec/ReadImageFileFrameInterface.h>
#include <ovin/codec/ReadImageFileInterface.h>
#include <ovin/codec/RowIteratorInterface.h>
#include <ovin/formats/tiff/TiffFormatCodec.h>
#include <ovin/pixel/DataBuffer.h>
#include <ovin/pixel/DataModel.h>

#include <gtest/gtest.h>
#include <tiffio.h>

#include <memory>
#include <thread>

using namespace TiffTesting;

namespace {

/// Iterators of one frame share its handle and its decoded strips and tiles; each thread's sub-region must still
/// get its own pixels.
TEST(TiffThreads, IteratorsOfOneFrameReadInParallel)
{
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
        bool same[4] = {};
        std::vector<std::thread> threads;
        threads.reserve(4);
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&, t] {
                for (int pass = 0; pass < 20; ++pass) {
                    // A new iterator for each pass, as an image of the file makes one for each band of tiles.
                    std::unique_ptr<Ovin::RowIteratorInterface> rows(frame->getRowIterator());
                    auto* region = dynamic_cast<Ovin::SubRegionRowIteratorInterface*>(rows.get());
                    if (!region)
                        return;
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

} // namespace
