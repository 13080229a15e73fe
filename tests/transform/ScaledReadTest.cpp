/*
 * Checks scaled reads of a file whose frames come from a scripted codec. Each test scripts its
 * frames, opens a descriptor on them, asks for a scaled row provider and examines its sizes,
 * pixels or exceptions. A frame stored in another orientation must equal the scaled plain frame
 * put in place afterwards. The codec's log shows which reduced sizes it was asked for.
 */
#include "codec/ScriptedCodec.h"
#include "image/ImageFixture.h"
#include "image/ImageModel.h"
#include "support/Thrown.h"

#include <ovin/codec/FileReadDescriptor.h>
#include <ovin/codec/FormatCodecException.h>
#include <ovin/pixel/DataBuffer.h>
#include <ovin/rows/RowProviderInterface.h>
#include <ovin/transform/Resampler.h>

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

using namespace Ovin;
using Testing::Flat;
using Testing::pixelsOf;

namespace {

/// A session with a scripted file whose frames hold the same stored pixels, each frame in its own orientation.
class ScaledRead : public Testing::ImageSession {
protected:
    // The codec is a member and so already constructed when this body registers it with the
    // session.
    ScaledRead() { session->registerFormatCodec(scripted); }

    std::unique_ptr<FileReadDescriptor> descriptorOf(std::vector<Testing::FrameScript> frames)
    {
        // The frames go into the codec before the descriptor exists, so whatever the descriptor
        // asks on opening is answered from the new script.
        scripted.frames = std::move(frames);
        return std::make_unique<FileReadDescriptor>(FileSpecifier(AsciiStringBuffer("scripted"), FileSpecifier::kPath));
    }

    Testing::ScriptedCodec scripted;
};

TEST_F(ScaledRead, AFrameStoredInAnotherOrientationComesBackUpright)
{
    std::vector<Testing::FrameScript> frames(8);
    for (int k = 0; k < 8; ++k) {
        frames[std::size_t(k)].width = 7;
        frames[std::size_t(k)].height = 5;
        frames[std::size_t(k)].orientation = static_cast<Orientation>(k);
    }
    auto descriptor = descriptorOf(frames);
    for (auto filter : {Resample::kNearest, Resample::kTriangle, Resample::kLanczos3}) {
        for (double scale : {1.5, 0.4}) {
            // The inner loop leaves frame 7 selected, so the upright frame must be chosen again
            // for each scale.
            ASSERT_TRUE(descriptor->setFrame(0));
            // The stored pixels scaled, as the upright frame gives them.
            const Flat stored = pixelsOf(descriptor->scaledRead(scale, filter));
            for (int k = 1; k < 8; ++k) {
                ASSERT_TRUE(descriptor->setFrame(k));
                RowProviderInterface* rows = descriptor->scaledRead(scale, filter);
                ASSERT_NE(rows, nullptr);
                // Codes 4 to 7 swap width and height. The expected size comes from the scaled
                // upright frame, which keeps the test free of its own rounding of 7 * 1.5.
                const Size expected = k >= 4 ? Size(stored.height, stored.width) : Size(stored.width, stored.height);
                EXPECT_EQ(rows->size(), expected);
                EXPECT_EQ(rows->rowsRemaining(), expected.height);
                EXPECT_EQ(pixelsOf(rows), stored.placed(k)) << "orientation " << k << " filter " << filter;
            }
        }
    }
}

TEST_F(ScaledRead, AReducedReadOfTheExactSizeIsTurnedToo)
{
    Testing::FrameScript plain{.width = 40, .height = 20, .subSampling = true};
    Testing::FrameScript turned = plain;
    turned.orientation = kOrientationQuarterTurnClockwise;
    auto descriptor = descriptorOf({plain, turned});
    // The scripted frame takes the reduced size without reducing: what counts is that both frames agree.
    const Flat stored = pixelsOf(descriptor->scaledRead(0.25, Resample::kCubic));
    ASSERT_TRUE(descriptor->setFrame(1));
    // Code 6 is the clockwise quarter turn. Exact equality demands that turning only moves pixels
    // that are already scaled.
    EXPECT_EQ(pixelsOf(descriptor->scaledRead(0.25, Resample::kCubic)), stored.placed(6));
    ASSERT_EQ(scripted.log.scaledSizes.size(), 2u);
    // The codec is asked in stored orientation: 40 x 20 at 0.25 is 10 x 5 for the turned frame
    // too, not 5 x 10.
    EXPECT_EQ(scripted.log.scaledSizes[1], Size(10, 5));
}

TEST_F(ScaledRead, ADamagedRowFailsTheReadWithTheCodecsException)
{
    // The row may be met while the chain is built, since its passes read ahead, or while it is read.
    for (int damagedRow : {0, 1, 12}) {
        for (auto filter : {Resample::kNearest, Resample::kTriangle, Resample::kLanczos3}) {
            auto descriptor = descriptorOf({Testing::FrameScript{.width = 40, .height = 30, .damagedRow = damagedRow}});
            // Building and reading both sit inside the lambda, because either may throw; the
            // unique_ptr frees a chain that fails halfway. An ASSERT in here leaves the lambda
            // only, and the check for null below then ends the test.
            auto thrown = Testing::thrownBy<FormatCodecException>([&] {
                std::unique_ptr<RowProviderInterface> rows(descriptor->scaledRead(0.3, filter));
                ASSERT_NE(rows, nullptr);
                DataBuffer row(rows->bytesPerRow());
                while (rows->rowsRemaining() > 0)
                    rows->getNextRow(row);
            });
            ASSERT_NE(thrown, nullptr) << "row " << damagedRow << " filter " << filter;
            EXPECT_EQ(thrown->getExceptionType(), FormatCodecException::kCorruptImageFile);
        }
    }
}

TEST_F(ScaledRead, ScalesThatGiveNoSizeReadNothing)
{
    auto descriptor = descriptorOf({Testing::FrameScript{.width = 40, .height = 20}});
    // Besides values that are not finite, the list has products too large for an int: 40 * 6e7 is
    // 2.4e9, above 2147483647, though the height of 1.2e9 would still fit.
    for (double scale : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                         -std::numeric_limits<double>::infinity(), 1e300, 6e7})
        EXPECT_EQ(descriptor->scaledRead(scale, Resample::kTriangle), nullptr) << scale;
    // The refusal must come before the codec is asked for any reduced size.
    EXPECT_TRUE(scripted.log.scaledSizes.empty());
    // The same descriptor must still serve a valid scale after the refused ones.
    std::unique_ptr<RowProviderInterface> rows(descriptor->scaledRead(0.5, Resample::kTriangle));
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows->size(), Size(20, 10));
}

} // namespace
