#pragma once

#include <ovin/base/Export.h>

namespace Ovin {

/// A replaceable source of memory. `allocate` answers null when memory runs out; `deallocate` takes back a
/// block of this allocator and sets the pointer to null. Implementations must be safe to call from any thread.
class OVIN_API MemoryAllocatorInterface {
public:
    virtual ~MemoryAllocatorInterface() = default;

    virtual void* allocate(unsigned bytes) = 0;
    virtual void deallocate(void*& block) = 0;
    /// The unit in which the allocator hands out memory.
    virtual unsigned getAllocationGranularity() const = 0;

protected:
    MemoryAllocatorInterface() = default;
    MemoryAllocatorInterface(const MemoryAllocatorInterface&) = default;
    MemoryAllocatorInterface& operator=(const MemoryAllocatorInterface&) = default;
};

/// Blocks of one size, for many small objects of one class.
class OVIN_API FixedBlockAllocatorInterface {
public:
    virtual ~FixedBlockAllocatorInterface() = default;

    /// One block; the argument is not used. Null when memory runs out.
    virtual void* allocate(unsigned bytes) = 0;
    /// Takes back a block; whether the pointer is cleared depends on the allocator.
    virtual void deallocate(void*& block) = 0;
    virtual unsigned getAllocationGranularity() const = 0;
    virtual unsigned getBlockBytes() const = 0;
    /// One block. Null when memory runs out.
    virtual void* allocate() = 0;

protected:
    FixedBlockAllocatorInterface() = default;
    FixedBlockAllocatorInterface(const FixedBlockAllocatorInterface&) = default;
    FixedBlockAllocatorInterface& operator=(const FixedBlockAllocatorInterface&) = default;
};

/// Makes fixed-block allocators; the caller owns what it returns.
class OVIN_API FixedBlockHeapCreatorInterface {
public:
    virtual ~FixedBlockHeapCreatorInterface() = default;

    /// An allocator of `blockBytes`-byte blocks; the other arguments are hints that may be ignored.
    virtual FixedBlockAllocatorInterface* createFixedBlockheap(unsigned blockBytes, unsigned blocksHint) = 0;
    virtual FixedBlockAllocatorInterface* createFixedBlockheap(unsigned blockBytes, unsigned blocksHint,
                                                               unsigned extraHint) = 0;

protected:
    FixedBlockHeapCreatorInterface() = default;
    FixedBlockHeapCreatorInterface(const FixedBlockHeapCreatorInterface&) = default;
    FixedBlockHeapCreatorInterface& operator=(const FixedBlockHeapCreatorInterface&) = default;
};

} // namespace Ovin
