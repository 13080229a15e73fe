#pragma once

#include <ovin/base/Export.h>
#include <ovin/runtime/Allocators.h>

#include <cstddef>
#include <new>

namespace Ovin {

/// The base of library objects that take their storage from the current general allocator. A block goes back
/// to whatever allocator is current when it is freed, so a host replaces the general allocator only while no
/// such object lives, or with one that takes back the previous one's blocks.
class OVIN_API HeapOperators {
public:
    /// Where the current general allocator is found. The session installs its lookup while it lives; without
    /// one, or when the lookup answers null, memory comes from the C library's heap.
    using AllocatorLookup = MemoryAllocatorInterface* (*)();
    /// Installs `lookup` (null for none) and returns the previous one.
    static AllocatorLookup setAllocatorLookup(AllocatorLookup lookup) noexcept;

    /// `bytes` from the current general allocator. Throws `std::bad_alloc` when it has none to give.
    static void* allocRawMem(std::size_t bytes);
    static void* allocRawMem(std::size_t bytes, const char* file, int line);
    /// Returns a block to the current general allocator; null is ignored.
    static void freeRawMem(void* block) noexcept;
    static void freeRawMem(void* block, const char* file, int line) noexcept;

    static void* operator new(std::size_t bytes) { return allocRawMem(bytes); }
    static void* operator new[](std::size_t bytes) { return allocRawMem(bytes); }
    static void* operator new(std::size_t, void* place) noexcept { return place; }
    static void operator delete(void* block) noexcept { freeRawMem(block); }
    static void operator delete[](void* block) noexcept { freeRawMem(block); }
    static void operator delete(void*, void*) noexcept {}

protected:
    HeapOperators() = default;
    ~HeapOperators() = default;
    HeapOperators(const HeapOperators&) = default;
    HeapOperators& operator=(const HeapOperators&) = default;
};

} // namespace Ovin
