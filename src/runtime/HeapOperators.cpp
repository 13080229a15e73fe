/*
 * Routes raw allocation through whichever allocator the installed lookup names, or a malloc-based
 * fallback when there is no lookup or it answers null. Failure is reported as std::bad_alloc, not
 * as null.
 */
#include <ovin/runtime/HeapOperators.h>

#include "runtime/DefaultAllocators.h"

#include <atomic>
#include <limits>

namespace Ovin {

namespace {

constinit std::atomic<HeapOperators::AllocatorLookup> lookup{nullptr};

MemoryAllocatorInterface& currentAllocator()
{
    static DefaultMemoryAllocator fallback;
    const HeapOperators::AllocatorLookup find = lookup.load(std::memory_order_acquire);
    MemoryAllocatorInterface* current = find ? find() : nullptr;
    return current ? *current : fallback;
}

} // namespace

HeapOperators::AllocatorLookup HeapOperators::setAllocatorLookup(AllocatorLookup replacement) noexcept
{
    // The former lookup is returned, so a caller can put it back later.
    return lookup.exchange(replacement, std::memory_order_acq_rel);
}

void* HeapOperators::allocRawMem(std::size_t bytes)
{
    // Some allocators answer null for 0 bytes; every object needs an address of its own.
    if (bytes > std::numeric_limits<unsigned>::max())
        throw std::bad_alloc();
    void* block = currentAllocator().allocate(bytes ? static_cast<unsigned>(bytes) : 1);
    if (!block)
        throw std::bad_alloc();
    return block;
}

void* HeapOperators::allocRawMem(std::size_t bytes, const char*, int)
{
    return allocRawMem(bytes);
}

void HeapOperators::freeRawMem(void* block) noexcept
{
    // The allocator is looked up anew, so it has to be the one that gave the block. Any change it
    // makes to the pointer stays in this parameter.
    if (block)
        currentAllocator().deallocate(block);
}

void HeapOperators::freeRawMem(void* block, const char*, int) noexcept
{
    freeRawMem(block);
}

} // namespace Ovin
