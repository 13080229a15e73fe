/*
 * Builds the tree of sub-band nodes for one region and carries out the operations between two such
 * trees. A root works out its scale and band size from the level, then creates its children
 * recursively, each deriving its numbers from its parent, and numbers the leaves once the tree is
 * complete. `intersect` and `difference` make new trees from two existing ones, and `copy` moves
 * coefficients between trees of one shape. These three walk both trees in step and touch
 * coefficients at the leaves only. A node owns its children; the link to its parent is a plain
 * back pointer.
 */
#include "sid/gen2/Gen2Subband.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace Sid {

namespace {

/// The normalisation of a low (0) or high (1) half: the low gain and its reciprocal.
constexpr long double kHalfGain[2] = {1.1496044397354126L, 0.8698644206960049L};
// About the square of the low gain (1.14960 squared is 1.32159), so a root created at some level
// has the same scale, up to rounding, as a node reached there through (0, 0) children.
constexpr float kLevelGain = 1.3215904235839844f;

// An inverted rectangle counts as 0 columns, because the base class is sized before the
// constructor's body can reject the support.
int supportWidth(const Gen2Rect& r)
{
    return r.x1 >= r.x0 ? r.x1 - r.x0 + 1 : 0;
}

int supportHeight(const Gen2Rect& r)
{
    return r.y1 >= r.y0 ? r.y1 - r.y0 + 1 : 0;
}

} // namespace

Gen2Subband::Gen2Subband(int width, int height, int bands, int levels, int level, const Gen2Rect& support,
                         Gen2Subband* parent, int xHigh, int yHigh)
    : Array2D<float>(bands, supportWidth(support), supportHeight(support)), support_(support), parent_(parent)
{
    // The gains are reciprocal, so a child that is low one way and high the other keeps its
    // parent's scale, while two low halves multiply it by about 1.3216 and two high halves divide
    // it by that.
    if (parent != nullptr) {
        scale_ = static_cast<float>(static_cast<long double>(parent->scale_) * kHalfGain[xHigh != 0] *
                                    kHalfGain[yHigh != 0]);
        // The low half takes the odd sample: a band 5 wide splits into 3 low and 2 high columns.
        bandWidth_ = xHigh == 0 ? (parent->bandWidth_ + 1) / 2 : parent->bandWidth_ / 2;
        bandHeight_ = yHigh == 0 ? (parent->bandHeight_ + 1) / 2 : parent->bandHeight_ / 2;
    } else {
        if (level < 0) {
            scale_ = static_cast<float>(std::pow(static_cast<double>(kLevelGain), level));
        } else {
            long double scale = 1.0L;
            for (int i = 0; i < level; ++i)
                scale *= kLevelGain;
            scale_ = static_cast<float>(scale);
        }
        std::int64_t w = width;
        std::int64_t h = height;
        // Below level 0 the band is larger than the image: at level -1 an image 100 wide has a
        // band 200 wide.
        if (level < 0) {
            const int shift = std::min(-level, 40);
            w <<= shift;
            h <<= shift;
        }
        // Rounding up matches the sizes that low children derive: width 5 gives 3 at level 1 and 2
        // at level 2. A 1 x 1 band no longer changes, so the loop ends there.
        for (int i = 0; i < level && (w > 1 || h > 1); ++i) {
            w = (w + 1) / 2;
            h = (h + 1) / 2;
        }
        if (w > std::numeric_limits<std::int32_t>::max() || h > std::numeric_limits<std::int32_t>::max())
            throw UtilException(kGen2OutsideSupport);
        bandWidth_ = static_cast<int>(w);
        bandHeight_ = static_cast<int>(h);
    }
    if (support.x0 < 0 || support.y0 < 0 || support.x1 >= bandWidth_ || support.y1 >= bandHeight_)
        throw UtilException(kGen2BadSupport);
    if (level > levels)
        throw UtilException(kGen2BadLevel);
    if (support.x0 > support.x1 || support.y0 > support.y1)
        throw UtilException(kGen2BadSupport);
    if (level < levels) {
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 2; ++i) {
                const Gen2Rect child = Gen2DBInfo::getChildSupport(support, bandWidth_, bandHeight_, i, j);
                // Only the low-low child goes on to the next level. The other three get `levels`,
                // which makes them leaves, so a root two levels above the last has 3 + 4 = 7
                // leaves.
                const int childLevel = i == 0 && j == 0 ? level + 1 : levels;
                children_[i][j] =
                    std::make_unique<Gen2Subband>(width, height, bands, levels, childLevel, child, this, i, j);
            }
    }
    // Nested constructors have a parent and skip this, so the numbering runs once, over the
    // finished tree, and index 0 falls on the end of the low-low chain.
    if (parent == nullptr) {
        int index = 0;
        forEachLeaf([&index](Gen2Subband& leaf) { leaf.leafIndex_ = index++; });
    }
}

// Checks nothing and creates no children; until the caller attaches some, the node counts as a
// leaf, with scale 1 and leaf index 0.
Gen2Subband::Gen2Subband(Empty, int bands, int bandWidth, int bandHeight, const Gen2Rect& support, Gen2Subband* parent)
    : Array2D<float>(bands, supportWidth(support), supportHeight(support)),
      bandWidth_(bandWidth),
      bandHeight_(bandHeight),
      support_(support),
      parent_(parent)
{}

Gen2Subband::~Gen2Subband() = default;

void Gen2Subband::setEmptySupport()
{
    support_ = Gen2Rect::empty();
    resize(0, 0);
}

Gen2Subband* Gen2Subband::subband_init(const Gen2DBInfo& db, const Gen2Rect& support, int level)
{
    return new Gen2Subband(static_cast<int>(db.getWidth()), static_cast<int>(db.getHeight()),
                           static_cast<int>(db.getNumBands()), static_cast<int>(db.getNumLevels()), level, support,
                           nullptr, 0, 0);
}

Gen2Subband* Gen2Subband::Iterator::find_first(Gen2Subband* node)
{
    while (node != nullptr && !node->isLeaf())
        node = node->children_[0][0].get();
    return node;
}

// Climbs from the current leaf until an ancestor has a later sibling, then descends to that
// sibling's first leaf. From child (1, 1) it therefore goes up at least one level. Reaching `top_`
// ends the walk, so leaves outside the starting subtree are not visited.
Gen2Subband* Gen2Subband::Iterator::next()
{
    constexpr int kOrder[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    Gen2Subband* node = current_;
    while (node != nullptr && node != top_ && node->parent_ != nullptr) {
        Gen2Subband* parent = node->parent_;
        int at = 0;
        while (at < 4 && parent->children_[kOrder[at][0]][kOrder[at][1]].get() != node)
            ++at;
        if (at + 1 < 4) {
            current_ = find_first(parent->children_[kOrder[at + 1][0]][kOrder[at + 1][1]].get());
            return current_;
        }
        node = parent;
    }
    current_ = nullptr;
    return current_;
}

// Empties the leaves of `src` plane by plane as it goes. An empty source leaf is skipped before
// its range is checked.
void Gen2Subband::copy(Gen2Subband* src)
{
    if (src == nullptr)
        return;
    if (isLeaf() != src->isLeaf())
        throw UtilException(kGen2TreeMismatch);
    if (!isLeaf()) {
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j)
                children_[i][j]->copy(src->children_[i][j].get());
        return;
    }
    const Gen2Rect& s = src->support_;
    if (s.isEmpty())
        return;
    // Columns must match exactly because whole rows are copied; the rows may be a part of those
    // here.
    if (s.x0 != support_.x0 || s.x1 != support_.x1 || s.y0 < support_.y0 || s.y1 > support_.y1)
        throw UtilException(kGen2CopyRange);
    if (src->getNumPlanes() < getNumPlanes())
        throw UtilException(kGen2BadPlane);
    const std::size_t rowBytes = sizeof(float) * static_cast<std::size_t>(getColumns());
    // With rows 10 to 20 here and 15 to 20 in the source, the copy starts at row 5 of the plane.
    const std::size_t rowOffset = static_cast<std::size_t>(s.y0 - support_.y0);
    for (int p = 0; p < getNumPlanes(); ++p) {
        const std::unique_ptr<float[]> from = src->takePlane(p);
        if (!from)
            continue;
        float* to = getPlane(p);
        if (to == nullptr) {
            // The trailing parentheses zero the new plane, so rows the source does not cover read
            // as 0. An existing plane keeps its other rows.
            putPlane(p, std::unique_ptr<float[]>(new float[rowBytes / sizeof(float) * std::size_t(getRows())]()));
            to = getPlane(p);
        }
        for (int r = 0; r < src->getRows(); ++r)
            std::memcpy(to + (rowOffset + std::size_t(r)) * std::size_t(getStride()),
                        from.get() + std::size_t(r) * std::size_t(src->getStride()), rowBytes);
    }
}

// Makes nodes without coefficients. Both trees must start on the same row and span the same
// columns, and `b` may not end below `a`.
Gen2Subband* Gen2Subband::difference(const Gen2Subband* a, const Gen2Subband* b, Gen2Subband* parent)
{
    const Gen2Rect& as = a->support_;
    const Gen2Rect& bs = b->support_;
    const bool bEmpty = bs.isEmpty();
    if (!bEmpty && (as.x0 != bs.x0 || as.x1 != bs.x1 || as.y0 != bs.y0 || as.y1 < bs.y1))
        throw UtilException(kGen2BadOverlap);
    if (a->getNumPlanes() != b->getNumPlanes())
        throw UtilException(kGen2DifferencePlanes);
    if (a->isLeaf() != b->isLeaf())
        throw UtilException(kGen2DifferenceShape);
    // With `a` on rows 0 to 9 and `b` on rows 0 to 5, rows 6 to 9 remain.
    const int y0 = !bEmpty && bs.y1 != as.y1 ? bs.y1 + 1 : as.y0;
    // Held by a smart pointer so that an exception from the recursion frees the partial tree;
    // `release` hands it over only when it is complete.
    auto d = std::unique_ptr<Gen2Subband>(new Gen2Subband(Empty{}, a->getNumPlanes(), a->bandWidth_, a->bandHeight_,
                                                          Gen2Rect(as.x0, y0, as.x1, as.y1), parent));
    if (bEmpty || bs.y1 == as.y1)
        d->setEmptySupport();
    if (!a->isLeaf()) {
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j)
                d->children_[i][j].reset(difference(a->children_[i][j].get(), b->children_[i][j].get(), d.get()));
    } else {
        d->leafIndex_ = a->leafIndex_;
        d->scale_ = a->scale_;
    }
    return d.release();
}

Gen2Subband* Gen2Subband::intersect(const Gen2Subband* a, const Gen2Subband* b, Gen2Subband* parent)
{
    if (a == nullptr || b == nullptr)
        return nullptr;
    if (a->getNumPlanes() != b->getNumPlanes())
        throw UtilException(kGen2IntersectPlanes);
    if (a->isLeaf() != b->isLeaf())
        throw UtilException(kGen2IntersectShape);
    const Gen2Rect r = a->support_.isEmpty() || b->support_.isEmpty() ? Gen2Rect::empty() : a->support_ & b->support_;
    // A leaf below the root must overlap, but a root that is itself a leaf may come out empty and
    // gives null at the end.
    if (r.isEmpty() && a->isLeaf() && parent != nullptr)
        throw UtilException(kGen2BadOverlap);
    auto d = std::unique_ptr<Gen2Subband>(
        new Gen2Subband(Empty{}, a->getNumPlanes(), a->bandWidth_, a->bandHeight_, r, parent));
    d->leafIndex_ = a->leafIndex_;
    d->scale_ = a->scale_;
    if (!a->isLeaf()) {
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j)
                d->children_[i][j].reset(intersect(a->children_[i][j].get(), b->children_[i][j].get(), d.get()));
    } else if (!r.isEmpty()) {
        const std::size_t columns = static_cast<std::size_t>(d->getColumns());
        // With columns 10 to 29 in `a` and an overlap of 15 to 24, each row copies 10 values from
        // offset 5. Unlike `copy`, this leaves the source planes in place.
        const std::size_t columnOffset = static_cast<std::size_t>(r.x0 - a->support_.x0);
        const std::size_t rowOffset = static_cast<std::size_t>(r.y0 - a->support_.y0);
        for (int p = 0; p < a->getNumPlanes(); ++p) {
            const float* from = a->getPlane(p);
            if (from == nullptr)
                continue;
            float* to = d->makePlane(p);
            for (int row = 0; row < d->getRows(); ++row)
                std::memcpy(to + std::size_t(row) * columns,
                            from + (rowOffset + std::size_t(row)) * std::size_t(a->getStride()) + columnOffset,
                            sizeof(float) * columns);
        }
    }
    if (parent == nullptr) {
        const Gen2Subband* first = find_first(d.get());
        if (first->support_.isEmpty())
            return nullptr;
    }
    return d.release();
}

} // namespace Sid
