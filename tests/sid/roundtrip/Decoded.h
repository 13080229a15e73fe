/*
 * Test bytes are wrapped in a memory stream for a decoder, and the stage's decoded window is
 * copied into a plain raster that can be compared with the encoder's source. The helpers share no
 * state. The caller owns the stream and must keep it alive while a reader uses its raw pointer.
 */
#pragma once

#include "sid/stage/ImageStage.h"
#include "sid/stage/SceneBuffer.h"
#include "sid/support/MemoryStreams.h"
#include "support/sid/Raster.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

// Reading a decoder's output back into the encoders' plain rasters.

namespace RoundTrip {

using SidEncoding::Bytes;
using SidEncoding::Raster;

inline std::unique_ptr<Sid::IOStreamInf> streamOver(const Bytes& bytes)
{
    auto stream = std::make_unique<Sid::IODynamicMemStream>();
    stream->initialize(4096, 1.6f);
    stream->open();
    stream->write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    // Writing leaves the position at the end, so without this rewind a reader would start after
    // the data.
    stream->seek(0, Sid::kSeekFromStart);
    return stream;
}

struct Window {
    int x, y, width, height;
};

/// The window of the image at magnification 2^-level, decoded in one read; `status` gets the read's.
inline Raster readWindow(Sid::ImageStage& stage, Window w, int level, Sid::Status* status = nullptr)
{
    Sid::SceneBuffer buffer(stage.getPixelProps(), static_cast<unsigned>(w.width), static_cast<unsigned>(w.height),
                            nullptr);
    // Level 0 asks for magnification 1.0, level 3 for 0.125.
    const Sid::Status s = stage.read(Sid::Scene(w.x, w.y, w.width, w.height, std::ldexp(1.0, -level)), buffer);
    // Neither branch returns: after a failed read the raster is still filled, so callers that pass
    // `status` must check it before trusting the pixels.
    if (status)
        *status = s;
    else
        EXPECT_EQ(s, Sid::kSuccess);
    const bool wide = stage.getDataType() == Sid::kSampleUint16 || stage.getDataType() == Sid::kSampleSint16;
    Raster out(w.width, w.height, stage.getNumBands(), wide ? 16 : 8);
    for (int b = 0; b < out.bands; ++b)
        for (int y = 0; y < w.height; ++y)
            for (int x = 0; x < w.width; ++x) {
                // Rows are spaced by the buffer's total columns, which need not equal the window's
                // width: with 40 columns, x 3 of row 2 is sample 83.
                const std::size_t i = static_cast<std::size_t>(y) * buffer.getTotalNumCols() + x;
                const void* data = buffer.getWindowBandData(static_cast<unsigned short>(b));
                out.at(b, x, y) =
                    wide ? static_cast<const std::uint16_t*>(data)[i] : static_cast<const std::uint8_t*>(data)[i];
            }
    return out;
}

/// The largest difference between two rasters of one size, or -1 when their sizes differ.
inline long maxDifference(const Raster& a, const Raster& b)
{
    // Equal dimensions also keep the index below within both sample arrays.
    if (a.width != b.width || a.height != b.height || a.bands != b.bands)
        return -1;
    long worst = 0;
    for (std::size_t i = 0; i < a.samples.size(); ++i)
        worst = std::max(worst, std::labs(long(a.samples[i]) - long(b.samples[i])));
    return worst;
}

} // namespace RoundTrip
