#pragma once

#include "sid/support/Status.h"

#include <cstdint>
#include <memory>

namespace Sid {

/// A spatial index of boxes, each with an identifier.
class RTree {
public:
    /// Closed bounds: boxes that touch at an edge or corner meet.
    struct Rect {
        double xMin, yMin, xMax, yMax;
    };

    class SearchCallback {
    public:
        virtual ~SearchCallback() = default;
        /// 0 goes on searching; any other value ends the search and is its result.
        virtual Status found(std::uint32_t id) = 0;
    };

    virtual ~RTree() = default;
    virtual Rect getBBox() const = 0;
    virtual Status search(const Rect& box, SearchCallback& callback) const = 0;
    virtual Status insert(const Rect& box, std::uint32_t id) = 0;
    virtual Status remove(const Rect& box, std::uint32_t id) = 0;
};

/// An R-tree in memory with nodes of 10 branches, a minimum fill of 4 and the quadratic split, comparing
/// boxes by their spherical volume. Allocation failures throw `UtilException` 8.
class MemoryRTree final : public RTree {
public:
    MemoryRTree();
    ~MemoryRTree() override;
    MemoryRTree(const MemoryRTree&) = delete;
    MemoryRTree& operator=(const MemoryRTree&) = delete;

    /// The box of all entries; zeros when none was ever added.
    Rect getBBox() const override;
    /// Calls back for every entry that meets `box`, depth first.
    Status search(const Rect& box, SearchCallback& callback) const override;
    /// 1 when the root split (the tree grew a level), else 0.
    Status insert(const Rect& box, std::uint32_t id) override;
    /// Removes the entry with that identifier below branches that meet `box`; 0 in any case.
    Status remove(const Rect& box, std::uint32_t id) override;

    struct Node;

private:
    std::unique_ptr<Node> root_;
};

} // namespace Sid
