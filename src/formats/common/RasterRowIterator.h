#pragma once

#include <ovin/codec/RowIteratorInterface.h>

#include "formats/common/RasterReader.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace InternalFormats {

/// Rows of a region of a raster reader's image, at full or a scaled size. The reader resamples the region to
/// the size; the iterator lays its band lines out as pixels.
class RasterRowIterator : public Ovin::SubSamplingRowIteratorInterface {
public:
    /// What a row holds: 8-bit gray from band 0, opaque RGBA from bands 0 to 2, or RGBA from bands 0 to 3.
    enum class Pixels : int { Gray = 1, Rgb = 3, Rgba = 4 };

    /// Borrows `reader`, which may be null: such an iterator delivers no rows. The region starts as the whole
    /// image of `rows` × `columns`.
    RasterRowIterator(RasterReader* reader, int rows, int columns, Pixels pixels);
    /// The same over a reader of the iterator's own (may be null).
    RasterRowIterator(std::unique_ptr<RasterReader> reader, int rows, int columns, Pixels pixels);

    void setRegionToExtents() override;
    /// Each value is clamped to the image.
    void setStart(int row, int column) override;
    void getStart(int& row, int& column) const override
    {
        row = startRow_;
        column = startColumn_;
    }
    /// Each value is clamped to the image.
    void setEnd(int row, int column) override;
    void getEnd(int& row, int& column) const override
    {
        row = endRow_;
        column = endColumn_;
    }
    int numColumns() const override { return scaled_ ? scaledWidth_ : endColumn_ - startColumn_ + 1; }
    int numRows() const override { return scaled_ ? scaledHeight_ : endRow_ - startRow_ + 1; }
    int rowBytes() const override { return numColumns() * (pixels_ == Pixels::Gray ? 1 : 4); }
    /// Only counts: the reader moves on by itself with each line.
    bool incrementRowPointer() override
    {
        ++currentRow_;
        return true;
    }
    /// Asks the reader for the region at the output size. Throws `FormatCodecException*` "Corrupt image file"
    /// when there is no reader or it refuses the view.
    void beginReadingRows() override;
    /// Writes the next line, as far as the buffer has room. Throws `FormatCodecException*` "Corrupt image
    /// file" before `beginReadingRows` or when the line cannot be decoded; the buffer is then not written.
    void getRow(Ovin::DataBuffer* row) override;
    void doneReadingRows() override {}
    /// False, changing nothing, for a size that is not positive both ways or whose rows would pass an int of bytes.
    bool setScaledSize(const Ovin::Size& size) override;
    void resetScaleFactor() override { scaled_ = false; }

private:
    std::unique_ptr<RasterReader> owned_;
    RasterReader* reader_;
    int rows_, columns_;
    Pixels pixels_;
    int startRow_ = 0, startColumn_ = 0, endRow_ = 0, endColumn_ = 0;
    int currentRow_ = 0;
    int scaledWidth_ = 0, scaledHeight_ = 0;
    bool scaled_ = false;
    bool viewSet_ = false;
    std::vector<std::vector<std::uint8_t>> lines_;
};

} // namespace InternalFormats
