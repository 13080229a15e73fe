#pragma once

#include "sid/gen2/Gen2Coding.h"
#include "sid/gen2/Gen2DBInfo.h"
#include "sid/stage/ImageStage.h"

#include <map>
#include <memory>
#include <tuple>
#include <vector>

// The sub-band tree of one strip: the root is the strip at the decode level, each inner node has the
// four halves of the next coarser level that its inverse transform needs, and the leaves are stored
// sub-bands. Leaves are filled with coefficients, then the tree is folded back into the root's planes.
// Failures are thrown as `UtilException`.

namespace Sid {

/// Planes of floats over a rectangle; element (r, c) of a plane is at r * stride + c.
template <class T> class Array2D {
public:
    Array2D(int planes, int columns, int rows)
        : planes_(static_cast<std::size_t>(planes)), stride_(columns), columns_(columns), rows_(rows)
    {}
    virtual ~Array2D() = default;
    Array2D(const Array2D&) = delete;
    Array2D& operator=(const Array2D&) = delete;

    int getNumPlanes() const { return static_cast<int>(planes_.size()); }
    int getStride() const { return stride_; }
    int getColumns() const { return columns_; }
    int getRows() const { return rows_; }
    bool hasPlanes() const
    {
        for (const auto& plane : planes_)
            if (plane)
                return true;
        return false;
    }
    T* getPlane(int p) const
    {
        return p >= 0 && p < getNumPlanes() ? planes_[static_cast<std::size_t>(p)].get() : nullptr;
    }
    /// A new plane of columns x rows elements, unset.
    T* makePlane(int p)
    {
        checkPlane(p);
        planes_[static_cast<std::size_t>(p)].reset(new T[std::size_t(stride_) * std::size_t(rows_)]);
        return getPlane(p);
    }
    std::unique_ptr<T[]> takePlane(int p)
    {
        checkPlane(p);
        return std::move(planes_[static_cast<std::size_t>(p)]);
    }
    void putPlane(int p, std::unique_ptr<T[]> plane)
    {
        checkPlane(p);
        planes_[static_cast<std::size_t>(p)] = std::move(plane);
    }
    void freePlanes()
    {
        for (auto& plane : planes_)
            plane.reset();
    }

protected:
    void checkPlane(int p) const
    {
        if (p < 0 || p >= getNumPlanes())
            throw UtilException(kGen2BadPlane);
    }
    void resize(int columns, int rows)
    {
        freePlanes();
        stride_ = columns_ = columns;
        rows_ = rows;
    }

private:
    std::vector<std::unique_ptr<T[]>> planes_;
    int stride_;
    int columns_;
    int rows_;
};

/// Where each partly decoded record stands, by band, block, sub-band and record.
struct HDRestartInfo {
    int band;
    int block;
    int subband;
    int record;
    // NOLINTNEXTLINE(modernize-use-nullptr): clang-tidy sees a literal zero in the defaulted comparison
    auto operator<=>(const HDRestartInfo&) const = default;
};
using Gen2RestartList = std::map<HDRestartInfo, std::unique_ptr<Gen2HuffmanDecode::State>>;

class Gen2Subband final : public Array2D<float> {
public:
    /// Walks the leaves below a node in leaf order: children (0, 0), (1, 0), (0, 1), (1, 1), depth first.
    class Iterator {
    public:
        explicit Iterator(Gen2Subband* node) : first_(find_first(node)), current_(first_), top_(node) {}
        /// The first leaf below `node`: its low-pass chain to the end.
        static Gen2Subband* find_first(Gen2Subband* node);
        Gen2Subband* get() const { return current_; }
        /// Moves to the next leaf; null after the last.
        Gen2Subband* next();

    private:
        Gen2Subband* first_;
        Gen2Subband* current_;
        Gen2Subband* top_;
    };

    /// A node and, unless it is a leaf, its subtree. `width` and `height` are the image's at level 0 and
    /// matter only for a root; `xHigh` and `yHigh` place the node among its parent's children. Throws
    /// 8008 for a support outside the band or inverted, 8009 for a level beyond `levels`, 8117 for a band
    /// too large to address.
    Gen2Subband(int width, int height, int bands, int levels, int level, const Gen2Rect& support, Gen2Subband* parent,
                int xHigh, int yHigh);
    ~Gen2Subband() override;

    /// A root over `support` at `level`, owned by the caller.
    static Gen2Subband* subband_init(const Gen2DBInfo& db, const Gen2Rect& support, int level);
    /// Moves the coefficients of `src`'s leaves into the matching leaves here.
    void copy(Gen2Subband* src);
    /// A tree covering in each node the rows of `a` below `b`, owned by the caller.
    static Gen2Subband* difference(const Gen2Subband* a, const Gen2Subband* b, Gen2Subband* parent);
    /// A tree covering in each node the overlap of `a` and `b`, with `a`'s coefficients; or null.
    static Gen2Subband* intersect(const Gen2Subband* a, const Gen2Subband* b, Gen2Subband* parent);
    static Gen2Subband* find_first(Gen2Subband* node) { return Iterator::find_first(node); }

    /// Fills every leaf below this node with dequantised coefficients, in leaf order.
    void input_data(const Gen2DBInfo& db, int level, Gen2RestartList& restarts, InterruptDelegate* interrupt);
    void extract_coef(const Gen2DBInfo& db, int level, Gen2RestartList& restarts, InterruptDelegate* interrupt);

    /// Folds the subtree into this node's planes, bottom-up; the children are gone afterwards.
    void synthesize(InterruptDelegate* interrupt);
    void merge(InterruptDelegate* interrupt);
    /// The inverse lifting of one line: positions `first` .. `last` of a signal of `lowCount` low-pass
    /// and `highCount` high-pass samples into out[0 .. last - first]. `low` and `high` point at the
    /// first samples the window needs, `lowAvail` and `highAvail` samples apart by `stride` each.
    static void us_conv(float* out, int first, int last, const float* low, const float* high, int stride, int lowCount,
                        int highCount, int lowAvail, int highAvail);

    bool isLeaf() const { return !children_[0][0]; }
    Gen2Subband* getChild(int i, int j) const { return children_[i][j].get(); }
    int getLeafIndex() const { return leafIndex_; }
    int getBandWidth() const { return bandWidth_; }
    int getBandHeight() const { return bandHeight_; }
    float getScale() const { return scale_; }
    const Gen2Rect& getSupport() const { return support_; }
    /// Every leaf below this node (or the node itself), in leaf order.
    template <class F> void forEachLeaf(F&& visit);

private:
    struct Empty {};
    /// A bare node for the tree operations: no subtree, the given band size, scale and leaf index.
    Gen2Subband(Empty, int bands, int bandWidth, int bandHeight, const Gen2Rect& support, Gen2Subband* parent);
    void setEmptySupport();

    int leafIndex_ = 0;
    int bandWidth_ = 0;
    int bandHeight_ = 0;
    float scale_ = 1.0f;
    Gen2Rect support_;
    std::unique_ptr<Gen2Subband> children_[2][2];
    Gen2Subband* parent_;
};

template <class F> void Gen2Subband::forEachLeaf(F&& visit)
{
    if (isLeaf()) {
        visit(*this);
        return;
    }
    children_[0][0]->forEachLeaf(visit);
    children_[1][0]->forEachLeaf(visit);
    children_[0][1]->forEachLeaf(visit);
    children_[1][1]->forEachLeaf(visit);
}

} // namespace Sid
