#pragma once

#include <ovin/base/BoundingBox.h>
#include <ovin/base/Export.h>
#include <ovin/base/Extents.h>
#include <ovin/image/ImageContext.h>
#include <ovin/pixel/ImagePixel.h>

#include <vector>

namespace OvinFilters {

/// Decides which pixels may join a selection and what happens to the runs selected.
class OVIN_API PixelSelectorInterface {
public:
    virtual ~PixelSelectorInterface();
    /// Whether pixel (x, y) may join; must be false for every pixel already handed to `setSelected`.
    virtual bool isSelectable(int x, int y) = 0;
    /// Pixels x to x + count - 1 of `row` are selected.
    virtual void setSelected(int row, int x, int count) = 0;
    /// The selection is complete.
    virtual void flush() = 0;
};

/// Copies selected runs from a source to a destination image context. The contexts stay the caller's.
class OVIN_API CopyPixelSelectorBase : public PixelSelectorInterface {
public:
    /// `unselected` marks destination pixels not yet selected.
    CopyPixelSelectorBase(Ovin::ImageContext* source, Ovin::ImageContext* destination, Ovin::ImagePixel unselected);
    void setSelected(int row, int x, int count) override;
    /// Flushes the source, then the destination.
    void flush() override;
    /// The destination pixel differs from the unselected value.
    virtual bool alreadySelected(int x, int y);

protected:
    Ovin::ImageContext* source_;
    Ovin::ImageContext* destination_;
    Ovin::ImagePixel unselected_;
};

/// Copies selected runs from a source to a destination and then fills them in the source with a pixel value.
class OVIN_API CutPixelSelectorBase : public PixelSelectorInterface {
public:
    CutPixelSelectorBase(Ovin::ImageContext* source, Ovin::ImagePixel fill, Ovin::ImageContext* destination);
    void setSelected(int row, int x, int count) override;
    void flush() override;
    /// The source pixel equals the fill value.
    virtual bool alreadySelected(int x, int y);

protected:
    Ovin::ImageContext* source_;
    Ovin::ImageContext* destination_;
    Ovin::ImagePixel fill_;
    Ovin::DataModelAttributes::PixelType pixelType_;
    std::vector<unsigned char> run_;
};

/// Fills selected runs with a pixel value.
class OVIN_API FillPixelSelectorBase : public PixelSelectorInterface {
public:
    FillPixelSelectorBase(Ovin::ImageContext* context, Ovin::ImagePixel fill);
    void setSelected(int row, int x, int count) override;
    void flush() override;
    /// The pixel equals the fill value.
    virtual bool alreadySelected(int x, int y);

protected:
    Ovin::ImageContext* context_;
    Ovin::ImagePixel fill_;
};

/// Selects the connected region of selectable pixels around a seed inside a box, handing it to the selector as
/// horizontal runs that never cross a cell boundary. Columns are grouped into cells of the cell width counted
/// from column 0.
class OVIN_API ExplodeSelect {
public:
    enum Direction : int { kLeft = 0, kRight = 1, kUp = 2, kDown = 3 };
    /// Pixels touching diagonally belong to one region under `kEightConnected`; any other value is four-connected.
    enum Type : int { kFourConnected = 0, kEightConnected = 1 };

    /// The selector stays the caller's. The cell starts as wide as the box's maximum x and as high as its
    /// maximum y; a cell width below 1 never cuts a run.
    ExplodeSelect(PixelSelectorInterface* selector, Ovin::BoundingBox box);
    virtual ~ExplodeSelect();

    void setCellSize(Ovin::Size size);
    /// Selects the seed's region within the box; a selectable seed outside the box is selected too. False, after a
    /// `flush()`, when the seed is not selectable.
    bool select(Ovin::Offset seed, Type type);

private:
    bool inBox(std::int64_t x, std::int64_t y) const;
    /// Whether the step from column x to the right (or left) stays in x's cell.
    bool stepStaysInCell(std::int64_t x, Direction direction) const;

    PixelSelectorInterface* selector_;
    Ovin::BoundingBox box_;
    Ovin::BoundingBox cell_;
};

/// Moves `p` one pixel in `direction`; other values leave it alone.
OVIN_API void setTo(Ovin::Offset& p, ExplodeSelect::Direction direction);

} // namespace OvinFilters
