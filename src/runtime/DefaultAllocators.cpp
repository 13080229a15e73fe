/*
 * Serves memory from the C library's heap and picks a fixed-block allocator by block size. The
 * large-block allocator also counts the bytes it has handed out, under its own lock.
 */
#include "runtime/DefaultAllocators.h"

#include "runtime/DefaultFixedSmallBlockAllocator.h"

#include <cstdlib>
#include <mutex>
#include <new>

namespace Ovin {

void* DefaultMemoryAllocator::allocate(unsigned bytes)
{
    return std::malloc(bytes);
}

void DefaultMemoryAllocator::deallocate(void*& block)
{
    std::free(block);
    block = nullptr;
}

void* DefaultFixedLargeBlockAllocator::allocate()
{
    void* block = std::malloc(blockBytes_);
    // A failed allocation is not counted, since no block will come back to balance it. The lock
    // covers the counter alone, not the heap call.
    if (block) {
        std::lock_guard guard(lock_);
        bytesOutstanding_ += blockBytes_;
    }
    return block;
}

void DefaultFixedLargeBlockAllocator::deallocate(void*& block)
{
    // A null pointer must not reach the counter, which would otherwise drop for a block never
    // handed out.
    if (!block)
        return;
    {
        std::lock_guard guard(lock_);
        bytesOutstanding_ -= blockBytes_;
    }
    std::free(block);
    block = nullptr;
}

std::size_t DefaultFixedLargeBlockAllocator::bytesOutstanding() const
{
    std::lock_guard guard(lock_);
    return bytesOutstanding_;
}

FixedBlockAllocatorInterface* DefaultFixedBlockHeapCreator::createFixedBlockheap(unsigned blockBytes,
                                                                                 unsigned blocksHint)
{
    return createFixedBlockheap(blockBytes, blocksHint, 0);
}

FixedBlockAllocatorInterface* DefaultFixedBlockHeapCreator::createFixedBlockheap(unsigned blockBytes, unsigned,
                                                                                 unsigned extraHint)
{
    // 255 bytes still go to the small-block allocator, 256 to the large-block one.
    if (blockBytes < 256)
        return new (std::nothrow) DefaultFixedSmallBlockAllocator(blockBytes);
    return new (std::nothrow) DefaultFixedLargeBlockAllocator(blockBytes, extraHint);
}

} // namespace Ovin
