/*
 * Selects connected regions of pixels and applies an action to them: copying to another image,
 * cutting out, or filling. ExplodeSelect does the search and hands horizontal runs to a selector
 * through setSelected, asking isSelectable which pixels qualify. The selectors keep no list of
 * what was taken; alreadySelected reads it back from the image that was changed. The search
 * therefore ends only if isSelectable turns false for pixels already passed to setSelected. A
 * flush closes the search, whether or not the seed was selectable.
 */
#include <ovin/filters/compose/PixelSelectors.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace OvinFilters {

using Ovin::DataModelAttributes;

namespace {

/// The bytes of a packed run of `count` pixels; 0 for types whose runs are not copied.
int runBytes(DataModelAttributes::PixelType type, int count)
{
    switch (type) {
    case DataModelAttributes::kPixel1:
    // Part-filled bytes count whole, so 9 one-bit pixels need 2 bytes.
    case DataModelAttributes::kPixelBitonal: return (count + 7) / 8;
    case DataModelAttributes::kPixel8:
    case DataModelAttributes::kPixelGray:
    case DataModelAttributes::kPixelPalette: return count;
    case DataModelAttributes::kPixel16: return 2 * count;
    case DataModelAttributes::kPixel32:
    case DataModelAttributes::kPixelRgba: return 4 * count;
    case DataModelAttributes::kPixel64: return 8 * count;
    default: return 0;
    }
}

// Least size in bytes of the buffer that a copied run is read into, however short the run.
constexpr int kSmallestRun = 8;

} // namespace

PixelSelectorInterface::~PixelSelectorInterface() = default;

CopyPixelSelectorBase::CopyPixelSelectorBase(Ovin::ImageContext* source, Ovin::ImageContext* destination,
                                             Ovin::ImagePixel unselected)
    : source_(source), destination_(destination), unselected_(unselected)
{}

// Copies the run through a temporary buffer in the source's pixel type; an empty run, or a type
// for which runBytes gives 0, changes nothing.
void CopyPixelSelectorBase::setSelected(int row, int x, int count)
{
    const int bytes = runBytes(source_->getPixelType(), count);
    if (bytes <= 0)
        return;
    std::vector<unsigned char> run(std::size_t(std::max(bytes, kSmallestRun)));
    source_->getRow(row, x, count, run.data());
    destination_->putRow(row, x, count, run.data());
}

void CopyPixelSelectorBase::flush()
{
    source_->flush();
    destination_->flush();
}

// The destination serves as the record of what was copied, so it has to hold unselected_
// throughout before the selection starts.
bool CopyPixelSelectorBase::alreadySelected(int x, int y)
{
    return destination_->getPixel(x, y) != unselected_;
}

CutPixelSelectorBase::CutPixelSelectorBase(Ovin::ImageContext* source, Ovin::ImagePixel fill,
                                           Ovin::ImageContext* destination)
    : source_(source), destination_(destination), fill_(fill), pixelType_(source->getPixelType())
{}

// The run must be copied before the source is overwritten with fill_, or the destination would
// receive the fill. If runBytes gives 0 the copy is skipped, but the source is still filled.
void CutPixelSelectorBase::setSelected(int row, int x, int count)
{
    const int bytes = runBytes(pixelType_, count);
    if (bytes > 0) {
        // The buffer grows to the longest run so far and is reused.
        if (run_.size() < std::size_t(bytes))
            run_.resize(std::size_t(bytes));
        source_->getRow(row, x, count, run_.data());
        destination_->putRow(row, x, count, run_.data());
    }
    source_->setRow(row, x, count, fill_);
}

void CutPixelSelectorBase::flush()
{
    source_->flush();
    destination_->flush();
}

// A cut pixel is recognised by the fill left in the source.
bool CutPixelSelectorBase::alreadySelected(int x, int y)
{
    return source_->getPixel(x, y) == fill_;
}

FillPixelSelectorBase::FillPixelSelectorBase(Ovin::ImageContext* context, Ovin::ImagePixel fill)
    : context_(context), fill_(fill)
{}

void FillPixelSelectorBase::setSelected(int row, int x, int count)
{
    context_->setRow(row, x, count, fill_);
}

void FillPixelSelectorBase::flush()
{
    context_->flush();
}

bool FillPixelSelectorBase::alreadySelected(int x, int y)
{
    return context_->getPixel(x, y) == fill_;
}

// Moves the point by one pixel; y grows downwards.
void setTo(Ovin::Offset& p, ExplodeSelect::Direction direction)
{
    switch (direction) {
    case ExplodeSelect::kLeft: --p.x; break;
    case ExplodeSelect::kRight: ++p.x; break;
    case ExplodeSelect::kUp: --p.y; break;
    case ExplodeSelect::kDown: ++p.y; break;
    default: break;
    }
}

ExplodeSelect::ExplodeSelect(PixelSelectorInterface* selector, Ovin::BoundingBox box)
    : selector_(selector), box_(box), cell_(0, 0, box.maxX, box.maxY)
{}

ExplodeSelect::~ExplodeSelect() = default;

void ExplodeSelect::setCellSize(Ovin::Size size)
{
    cell_ = Ovin::BoundingBox(0, 0, size.width, size.height);
}

// All four edges belong to the box. The 64-bit coordinates let callers test one step past an int
// edge before narrowing.
bool ExplodeSelect::inBox(std::int64_t x, std::int64_t y) const
{
    return x >= box_.minX && x <= box_.maxX && y >= box_.minY && y <= box_.maxY;
}

// Tells whether a step to the left or right stays in the same cell column; a width of zero or less
// means no cell boundaries. The double remainder keeps the column from going negative: with width
// 8, x = -1 gives column 7, so a step to the right leaves the cell.
bool ExplodeSelect::stepStaysInCell(std::int64_t x, Direction direction) const
{
    const std::int64_t width = cell_.maxX;
    if (width <= 0)
        return true;
    const std::int64_t column = ((x % width) + width) % width;
    return direction == kLeft ? column != 0 : column != width - 1;
}

// Fills by runs with an explicit stack, so a large region does not deepen the call stack. Returns
// false if the seed itself is not selectable.
bool ExplodeSelect::select(Ovin::Offset seed, Type type)
{
    if (!selector_->isSelectable(seed.x, seed.y)) {
        selector_->flush();
        return false;
    }
    // Pixels still to be examined; each is either selected by then, or grows into a run of its own.
    std::vector<Ovin::Offset> pending{seed};
    const auto selectable = [this](std::int64_t x, std::int64_t y) {
        return inBox(x, y) && selector_->isSelectable(int(x), int(y));
    };
    while (!pending.empty()) {
        const Ovin::Offset p = pending.back();
        pending.pop_back();
        // A pixel can be queued more than once, or be covered by another run while it waits, so it
        // is tested again here.
        if (!selector_->isSelectable(p.x, p.y))
            continue;
        std::int64_t left = p.x, right = p.x;
        const std::int64_t y = p.y;
        while (stepStaysInCell(left, kLeft) && selectable(left - 1, y))
            --left;
        while (stepStaysInCell(right, kRight) && selectable(right + 1, y))
            ++right;
        selector_->setSelected(int(y), int(left), int(right - left + 1));
        // A run cut at a cell boundary continues in the next cell.
        if (!stepStaysInCell(left, kLeft) && selectable(left - 1, y))
            pending.emplace_back(int(left - 1), int(y));
        if (!stepStaysInCell(right, kRight) && selectable(right + 1, y))
            pending.emplace_back(int(right + 1), int(y));
        // Diagonal contact widens the search by one pixel on both sides: a run from 3 to 6 looks
        // at columns 2 to 7 in the rows above and below.
        const std::int64_t from = type == kEightConnected ? left - 1 : left;
        const std::int64_t to = type == kEightConnected ? right + 1 : right;
        for (const std::int64_t row : {y + 1, y - 1}) {
            bool previous = false;
            for (std::int64_t x = from; x <= to; ++x) {
                const bool here = selectable(x, row);
                // Queues just the first pixel of each selectable stretch, since the rest is found
                // when that run grows. If 3, 4 and 6 are selectable, 3 and 6 are queued.
                if (here && !previous)
                    pending.emplace_back(int(x), int(row));
                previous = here;
            }
        }
    }
    selector_->flush();
    return true;
}

} // namespace OvinFilters
