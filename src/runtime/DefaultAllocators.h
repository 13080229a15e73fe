#pragma once

#include <ovin/runtime/Allocators.h>

#include "runtime/LinuxLocks.h"

#include <cstddef>

namespace Ovin {

/// The C library's heap.
class DefaultMemoryAllocator : public MemoryAllocatorInterface {
public:
    void* allocate(unsigned bytes) override;
    void deallocate(void*& block) override;
    unsigned getAllocationGranularity() const override { return 1; }
};

/// The C library's heap, for large buffers.
class DefaultLargeMemoryAllocator final : public DefaultMemoryAllocator {
public:
    unsigned getAllocationGranularity() const override { return 4096; }
};

/// Blocks of 256 bytes and more, each from the C library's heap, counted.
class DefaultFixedLargeBlockAllocator final : public FixedBlockAllocatorInterface {
public:
    DefaultFixedLargeBlockAllocator(unsigned blockBytes, unsigned extraHint)
        : blockBytes_(blockBytes), extraHint_(extraHint)
    {}

    void* allocate(unsigned) override { return allocate(); }
    void* allocate() override;
    /// Frees the block and sets the pointer to null.
    void deallocate(void*& block) override;
    unsigned getAllocationGranularity() const override { return blockBytes_; }
    unsigned getBlockBytes() const override { return blockBytes_; }

    /// The bytes of the blocks handed out and not yet given back.
    std::size_t bytesOutstanding() const;

private:
    unsigned blockBytes_;
    std::size_t bytesOutstanding_ = 0;
    [[maybe_unused]] unsigned extraHint_;
    mutable LinuxMutexLock lock_;
};

/// Chooses the small-block allocator below 256 bytes a block, the large-block one from there.
class DefaultFixedBlockHeapCreator final : public FixedBlockHeapCreatorInterface {
public:
    /// Null when memory runs out.
    FixedBlockAllocatorInterface* createFixedBlockheap(unsigned blockBytes, unsigned blocksHint) override;
    FixedBlockAllocatorInterface* createFixedBlockheap(unsigned blockBytes, unsigned blocksHint,
                                                       unsigned extraHint) override;
};

} // namespace Ovin
