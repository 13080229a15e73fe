// A generation-2 SID file, opened from disk by its reader, which is asked for its properties and then decodes the
// whole image, a window of it and a reduced level, strip by strip.

#include "FuzzHost.h"

#include "sid/gen2/Gen2ImageReader.h"
#include "sid/stage/SceneBuffer.h"
#include "sid/support/FileSpec.h"
#include "sid/support/Scene.h"

#include <algorithm>

namespace {

using namespace Sid;

void readScene(Gen2ImageReader& reader, unsigned int x, unsigned int y, unsigned int width, unsigned int height,
               double mag)
{
    // The area is formed in 64 bits because two 32-bit factors can wrap: 65536 × 65536 would come
    // out as 0 and pass the limit. An empty area is skipped before a buffer is made for it.
    if (width == 0 || height == 0 || std::uint64_t{width} * height > Fuzz::kMaxPixels)
        return;
    SceneBuffer buffer(reader.getPixelProps(), width, height, nullptr);
    (void)reader.read(Scene(x, y, width, height, mag), buffer);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Fuzz::InputFile input(".sid", data, size);
    for (const SidMemoryUsage memory : {kSidMemoryDefault, kSidMemoryCacheAll}) {
        // Each memory setting gets a new reader on the same file, so nothing held by the first
        // reader serves the second pass.
        Gen2ImageReader reader(FileSpec(input.path().c_str()), false, memory, kSidStreamOpenPerUse);
        if (reader.initialize() != kSuccess)
            return 0;
        unsigned char major = 0, minor = 0, revision = 0;
        char letter = 0;
        reader.getVersion(major, minor, revision, letter);
        (void)reader.getNumLevels();
        (void)reader.getPhysicalFileSize();
        // The height lies between 1 and 17, never 0: a byte of 40 gives 1 + 40 % 17 = 7.
        reader.setStripHeight(1 + data[size / 2] % 17);
        unsigned int width = 0, height = 0;
        if (reader.getDimsAtMag(1.0, width, height) != kSuccess)
            return 0;
        readScene(reader, 0, 0, width, height, 1.0);
        // The window starts a third of the way in. At width 90 it covers columns 30 to 66; at
        // width 30 it asks for columns 10 to 39, past the right edge.
        readScene(reader, width / 3, height / 3, std::min(width, 37u), std::min(height, 29u), 1.0);
        // The shift is capped at 3: two levels give 1/4, three or more give 1/8.
        const double reduced = 1.0 / (1 << std::min<int>(reader.getNumLevels(), 3));
        unsigned int w = 0, h = 0;
        if (reader.getDimsAtMag(reduced, w, h) == kSuccess)
            readScene(reader, 0, 0, w, h, reduced);
    }
    return 0;
}
