#pragma once

#include <ovin/codec/RowIteratorInterface.h>

#include "sid/stage/ImageStage.h"
#include "sid/stage/Navigator.h"
#include "sid/stage/SceneBuffer.h"

#include <cstdint>
#include <memory>
#include <vector>

/// Rows of a region of a SID frame, at full resolution or scaled down: a scaled read decodes the power-of-two
/// level nearest the wanted height, and the file read descriptor resamples what remains. Strips of rows are
/// decoded under the internal formats' lock and copied out row by row outside it. One thread.
class SidRowIteratorUC final : public Ovin::SubSamplingRowIteratorInterface {
public:
    /// Borrows `image`, which must outlive the iterator. `depth` is 8, 16 or 32 bits a delivered pixel.
    SidRowIteratorUC(Sid::ImageStage* image, int height, int width, int depth);
    ~SidRowIteratorUC() override;

    int rowBytes() const override;
    /// Throws `FormatCodecException*` "Corrupt image file" when a strip cannot be decoded, or before
    /// `beginReadingRows`. Rows beyond the decoded level's image are white.
    void getRow(Ovin::DataBuffer* row) override;
    bool incrementRowPointer() override;
    int numRows() const override;
    int numColumns() const override;
    /// Throws `FormatCodecException*` "Corrupt image file" when the strip buffer cannot be had.
    void beginReadingRows() override;
    void doneReadingRows() override;
    void setRegionToExtents() override;
    /// Each value is clamped to the image.
    void setStart(int row, int column) override;
    void getStart(int& row, int& column) const override;
    void setEnd(int row, int column) override;
    void getEnd(int& row, int& column) const override;
    /// Only sizes that are positive and smaller than the image both ways; false, and unscaled, otherwise.
    bool setScaledSize(const Ovin::Size& size) override;
    void resetScaleFactor() override { scaled_ = false; }
    int scaledRowBytes() const;

    /// The largest power of two not above `value`, and the smallest not below it (0 for 0).
    static unsigned floorPowerOf2(unsigned value);
    static unsigned ceilingPowerOf2(unsigned value);
    /// The level a scaled read of `regionRows` rows to `scaledHeight` decodes, with `deepest` levels at hand.
    static int levelFor(int regionRows, int scaledHeight, int deepest);

private:
    void decodeStrip();
    /// The decoded scene into the strip buffer, `dx` pixels and `dy` rows in.
    void copyStrip(const Sid::SceneBuffer& buffer, int dx, int dy);

    Sid::ImageStage* image_;
    std::unique_ptr<Sid::Navigator> navigator_;
    int startColumn_ = 0, startRow_ = 0, endColumn_ = 0, endRow_ = 0;
    int currentRow_ = 0;
    int height_, width_;
    int depth_;
    int scaledWidth_ = 0, scaledHeight_ = 0;
    bool scaled_ = false;
    int level_ = 0;
    int columns_ = 0, rows_ = 0;
    int scaleFactor_ = 1;
    std::vector<std::uint8_t> strip_;
    int stripRows_ = 0;
    int rowInStrip_ = 0;
    bool stripNeeded_ = false;
    bool reading_ = false;
};
