#pragma once

#include <ovin/runtime/TileHeap.h>

#include "runtime/LinuxLocks.h"

#include <array>
#include <cstdint>

namespace Ovin {

/// The machine's memory in kilobytes.
struct MemoryFigures {
    std::uint64_t physicalKilobytes;
    std::uint64_t availableKilobytes;

    /// What the system reports now.
    static MemoryFigures ofThisMachine();
};

/// The tile heap of the Linux run time: blocks from the C library's heap, counted against a size chosen from
/// the request and the machine's memory. Nothing is set aside in advance. The block that a thread gives back last is
/// kept for it, within the heap's size, and handed to it again when it next asks for as many pages or up to twice as
/// few: a thread that reads one band after another reuses memory whose pages are already there, where fresh
/// memory would fault every page in under the process's shared memory map.
class LinuxHeap final : public TileHeap {
public:
    static constexpr int kMaximumBlocks = 128;

    /// A heap of `pages` pages of `pageKilobytes` each, bounded by this machine's memory.
    LinuxHeap(unsigned pageKilobytes, unsigned pages) : LinuxHeap(pageKilobytes, pages, MemoryFigures::ofThisMachine())
    {}
    LinuxHeap(unsigned pageKilobytes, unsigned pages, MemoryFigures memory);
    ~LinuxHeap() override;

    /// The kilobytes a heap takes for a request of `requested` kilobytes: 0 asks for a share of the memory,
    /// and a request beyond three quarters of the available memory is cut down.
    static std::uint64_t chosenKilobytes(std::uint64_t requested, MemoryFigures memory);

    void* allocate(int pages) override { return allocate(pages, -1); }
    void* allocate(int pages, int hint) override;
    void* force_allocate(int pages) override { return allocate(pages, -1); }
    void* reallocate(void*& block) override { return block; }
    void setInactive(void*) override {}
    void deallocate(void*& block) override;
    unsigned pagesFree() const override;
    unsigned heapPages() const override { return heapPages_; }
    std::size_t pageBytes() const override { return std::size_t{pageKilobytes_} * 1024; }

    int blocksOutstanding() const;
    /// The pages of blocks given back and kept for the threads that gave them.
    unsigned pagesKept() const;

    /// The most bytes of one kept block, and of all of them together.
    static constexpr std::uint64_t kKeptBlockBytes = std::uint64_t(32) << 20;
    static constexpr std::uint64_t kKeptBytes = std::uint64_t(128) << 20;

private:
    struct Entry {
        void* block = nullptr;
        unsigned pages = 0;
        unsigned keptFor = 0; ///< the lane of the thread that the given-back block is kept for, plus one; else 0
    };

    /// Frees kept blocks, others' first, until `pages` more fit within the heap beside those kept and in use and a
    /// table entry is free; under the lock.
    void makeRoom(std::uint64_t pages);
    void freeKept(Entry& entry);

    mutable LinuxMutexLock lock_;
    unsigned pageKilobytes_;
    unsigned heapPages_;
    std::uint64_t pagesInUse_ = 0;
    std::uint64_t pagesKept_ = 0;
    int blocksOutstanding_ = 0;
    std::array<Entry, kMaximumBlocks> entries_{};
};

} // namespace Ovin
