#pragma once

#include "sid/gen2/Gen2Subband.h"
#include "sid/stage/ImageStage.h"
#include "sid/stage/SceneBuffer.h"

#include <memory>

namespace Sid {

/// Decodes a rectangle of a generation-2 image at one level, strip by strip, into scene buffers. Between
/// strips it keeps the coefficients that both need and the positions of partly decoded records. One
/// thread at a time; the database info stays the reader's and is read through the reader's pointer.
class Gen2Decoder {
public:
    Gen2Decoder(Gen2DBInfo*& db, InterruptDelegate* interrupt) : db_(db), interrupt_(interrupt) {}
    virtual ~Gen2Decoder();
    Gen2Decoder(const Gen2Decoder&) = delete;
    Gen2Decoder& operator=(const Gen2Decoder&) = delete;

    Status initialize();
    /// Starts a decode of `rect` in the pixel grid of `level` (clipped to the image there) in strips of
    /// `stripHeight` rows. 8117 when the image at that level is too large to address.
    Status begin(const Gen2Rect& rect, std::int8_t level, unsigned int stripHeight);
    /// The next strip into `buffer`, whose window is the strip's size. A failed strip is not counted.
    Status decodeStrip(SceneBuffer& buffer);
    Status end();

    Gen2Rect getStripRect(unsigned int index) const;
    unsigned int getNumStrips() const { return numStrips_; }
    const Gen2Rect& getSceneRect() const { return scene_; }
    /// Writes the strip's planes into the buffer's window as its samples: gray, RGB from YIQ, or CMYK
    /// from YIQK. 8118 for another band count or sample type.
    Status extractFromYIQFloats(SceneBuffer& buffer, unsigned int width, unsigned int height,
                                const float* const* planes) const;

private:
    Status calcSceneRect();
    Status decodeStripX(const Gen2Rect& strip, SceneBuffer& buffer);
    void dropTrees();

    unsigned int stripIndex_ = 0;
    unsigned int numStrips_ = 0;
    unsigned int stripHeight_ = 0;
    Gen2DBInfo*& db_;
    InterruptDelegate* interrupt_;
    std::int8_t level_ = 0;
    Gen2Rect requested_ = Gen2Rect::empty();
    Gen2RestartList restarts_;
    std::unique_ptr<Gen2Subband> current_;
    std::unique_ptr<Gen2Subband> next_;
    std::unique_ptr<Gen2Subband> overlap_;
    Gen2Rect scene_ = Gen2Rect::empty();
};

} // namespace Sid
