#include "Decoded.h"

#include "sid/reader/SidImageReader.h"
#include "support/Files.h"
#include "support/sid/Examples.h"
#include "support/sid/Png.h"

#include <gtest/gtest.h>

using namespace RoundTrip;
using namespace SidEncoding;

// The checked-in examples are what the encoders make today, their PNGs hold the source pixels, and the
// files decode to those pixels.
TEST(SidExamples, AreReproducibleAndDecodeToTheirPngs)
{
    for (const ExampleFile& e : exampleFiles()) {
        SCOPED_TRACE(e.name);
        const Bytes sid = Testing::readBytes(Testing::sourcePath("examples/data/" + e.name + ".sid"));
        const Bytes png = Testing::readBytes(Testing::sourcePath("examples/data/" + e.name + ".png"));
        EXPECT_EQ(sid, e.sid);
        EXPECT_EQ(png, pngOf(e.pixels));
        EXPECT_EQ(rasterOfPng(png), e.pixels);
        auto stream = streamOver(sid);
        Sid::SidImageReader reader(stream.get(), nullptr, Sid::kSidMemoryDefault, Sid::kSidStreamOpenPerUse);
        ASSERT_EQ(reader.initialize(), Sid::kSuccess);
        EXPECT_EQ(readWindow(reader, {0, 0, e.pixels.width, e.pixels.height}, 0), e.pixels);
    }
}
