#pragma once

#include <ovin/base/Export.h>

#include <cstddef>

namespace Ovin {

/// The bounded memory that tiles in memory draw from, counted in pages. It does not refuse a block because the
/// heap is full: the job manager compares `pagesFree()` with what it needs before it asks. At most 128 blocks
/// are out at a time. Owned by whoever asked the run time for it.
class OVIN_API TileHeap {
public:
    virtual ~TileHeap() = default;
    TileHeap(const TileHeap&) = delete;
    TileHeap& operator=(const TileHeap&) = delete;

    /// A block of `pages` pages, or null.
    virtual void* allocate(int pages) = 0;
    /// As `allocate(pages)`; the hint is not used.
    virtual void* allocate(int pages, int hint) = 0;
    virtual void* force_allocate(int pages) = 0;
    /// Returns the block where it is.
    virtual void* reallocate(void*& block) = 0;
    virtual void setInactive(void* block) = 0;
    /// Frees a block of this heap and sets the pointer to null; other pointers are ignored.
    virtual void deallocate(void*& block) = 0;
    /// The heap's pages less those handed out, 0 when more are out than the heap holds.
    virtual unsigned pagesFree() const = 0;
    virtual unsigned heapPages() const = 0;
    /// The bytes of one page.
    virtual std::size_t pageBytes() const = 0;

protected:
    TileHeap() = default;
};

} // namespace Ovin
