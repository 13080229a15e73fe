#include "image/ContextTestSupport.h"
#include "image/ImageFixture.h"

#include <gtest/gtest.h>

#include <thread>

using namespace Ovin;
using namespace Testing;

namespace {

using ContextThreads = ImageSession;

/// Contexts of one image on several threads, each writing its own band of tiles through a small cache while
/// reading everyone's; the image's rows afterwards hold every write.
TEST_F(ContextThreads, WritersOfSeparateTilesMeet)
{
    session->setTileMemoryLimit(64);
    const DataModel model = plainModelOf(DataModelAttributes::kBits32);
    Image image({256, 256}, &model, ImagePixel(DataModelAttributes::kPixel32), DataModel::kTile64);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&image, t] {
            std::unique_ptr<ImageContext> context(image.createContext(ImageContext::kReadWrite, 2));
            for (int y = 0; y < 256; ++y)
                for (int x = t * 64; x < t * 64 + 64; x += 3) {
                    context->put32(x, y, unsigned(x * 1000 + y));
                    (void)context->get32((x + 64) % 256, y);
                }
        });
    for (std::thread& thread : threads)
        thread.join();
    const Flat pixels = pixelsOf(image.read({256, 256}, {0, 0}));
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            ASSERT_EQ(pixels.at(x, y), x % 3 == (x / 64 * 64) % 3 ? std::uint64_t(x * 1000 + y) : 0u) << x << "," << y;
}

} // namespace
