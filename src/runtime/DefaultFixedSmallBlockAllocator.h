#pragma once

#include <ovin/runtime/Allocators.h>

#include "runtime/LinuxLocks.h"

#include <cstddef>
#include <cstdint>
#include <map>

namespace Ovin {

/// Blocks of fewer than 256 bytes carved from pages of 8176 block bytes each (the page's bookkeeping lies
/// beside them), so that many small objects of one size cost no heap block each. Pages chain in the order
/// they were made; a page other than the first is freed as soon as none of its blocks is in use.
class DefaultFixedSmallBlockAllocator final : public FixedBlockAllocatorInterface {
public:
    static constexpr unsigned kPageBlockBytes = 8176;

    explicit DefaultFixedSmallBlockAllocator(unsigned blockBytes) : blockBytes_(blockBytes) {}
    ~DefaultFixedSmallBlockAllocator() override;
    DefaultFixedSmallBlockAllocator(const DefaultFixedSmallBlockAllocator&) = delete;
    DefaultFixedSmallBlockAllocator& operator=(const DefaultFixedSmallBlockAllocator&) = delete;

    void* allocate(unsigned) override { return allocate(); }
    /// A zero-filled block; null when a new page cannot be made or the block size is 0.
    void* allocate() override;
    /// Zeroes the block and takes it back; the caller's pointer is left as it is. Pointers that are not a block
    /// handed out by this allocator are ignored.
    void deallocate(void*& block) override;
    unsigned getAllocationGranularity() const override { return blockBytes_; }
    unsigned getBlockBytes() const override { return blockBytes_; }

    unsigned blocksPerPage() const { return blockBytes_ ? kPageBlockBytes / blockBytes_ : 0; }
    /// The pages in the chain.
    std::size_t pageCount() const;

private:
    struct Page;

    Page* newPage();
    void unlink(Page* page);

    unsigned blockBytes_;
    Page* first_ = nullptr;
    Page* last_ = nullptr;
    // Every page before this one is full.
    Page* firstOpen_ = nullptr;
    std::uint64_t pagesMade_ = 0;
    // Pages by the address of their blocks, to find a block's page.
    std::map<const std::byte*, Page*> byAddress_;
    mutable LinuxMutexLock lock_;
};

} // namespace Ovin
