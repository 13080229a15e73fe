/*
 * Hands out page-counted blocks from the C library's heap and keeps a table entry for each one, in
 * use or kept. An allocation first tries the block kept for the calling thread, then frees kept
 * blocks to make room and calls malloc. Giving back replaces the thread's kept block with the new
 * one, if that stays within the limits. One lock guards the table and its counters, and makeRoom
 * and freeKept expect it to be held.
 */
#include "runtime/LinuxHeap.h"

#include "base/Checked.h"
#include "base/Rounding.h"
#include "base/ThreadLane.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <mutex>

namespace Ovin {

namespace {

// value × numerator / denominator for small factors, in whole units and a remainder, without overflow for any
// memory a machine can have.
struct Scaled {
    std::uint64_t quotient, remainder;
};

Scaled scaled(std::uint64_t value, std::uint64_t numerator, std::uint64_t denominator)
{
    // Dividing before multiplying keeps the product small. For 25 × 3 / 10, part is 15, so the
    // quotient is 2 × 3 + 1 = 7 and the remainder 5.
    const std::uint64_t part = value % denominator * numerator;
    return {value / denominator * numerator + part / denominator, part % denominator};
}

std::uint64_t scaledDown(std::uint64_t value, std::uint64_t numerator, std::uint64_t denominator)
{
    return scaled(value, numerator, denominator).quotient;
}

// Rounded to the nearest integer, ties to even.
std::uint64_t scaledToEven(std::uint64_t value, std::uint64_t numerator, std::uint64_t denominator)
{
    const auto [quotient, remainder] = scaled(value, numerator, denominator);
    // 7.5 becomes 8 and 4.5 becomes 4.
    const bool up = remainder * 2 > denominator || (remainder * 2 == denominator && quotient % 2 == 1);
    return quotient + up;
}

std::uint64_t kilobytesOf(long pages, long pageBytes)
{
    // sysconf answers -1 for a figure it cannot give; that counts as no memory.
    if (pages <= 0 || pageBytes <= 0)
        return 0;
    return static_cast<std::uint64_t>(pages) / 1024 * static_cast<std::uint64_t>(pageBytes) +
           static_cast<std::uint64_t>(pages) % 1024 * static_cast<std::uint64_t>(pageBytes) / 1024;
}

} // namespace

MemoryFigures MemoryFigures::ofThisMachine()
{
    const long pageBytes = sysconf(_SC_PAGESIZE);
    return {kilobytesOf(sysconf(_SC_PHYS_PAGES), pageBytes), kilobytesOf(sysconf(_SC_AVPHYS_PAGES), pageBytes)};
}

std::uint64_t LinuxHeap::chosenKilobytes(std::uint64_t requested, MemoryFigures memory)
{
    // With 16,000,000 physical and 8,000,000 available, a request of 0 gives min(4,800,000,
    // 4,000,000) = 4,000,000. A request of 7,000,000 exceeds three quarters of the available
    // memory and is cut to 6,000,000.
    if (requested == 0)
        return std::min(scaledToEven(memory.physicalKilobytes, 3, 10), scaledDown(memory.availableKilobytes, 1, 2));
    if (requested > scaledDown(memory.availableKilobytes, 3, 4))
        return std::min(scaledToEven(memory.physicalKilobytes, 4, 5), scaledDown(memory.availableKilobytes, 3, 4));
    return requested;
}

LinuxHeap::LinuxHeap(unsigned pageKilobytes, unsigned pages, MemoryFigures memory) : pageKilobytes_(pageKilobytes)
{
    const std::uint64_t kilobytes = chosenKilobytes(std::uint64_t{pageKilobytes} * pages, memory);
    // A remainder smaller than a page is dropped. A page size of 0 gives an empty heap, from which
    // allocate returns null.
    heapPages_ = pageKilobytes ? saturate<unsigned>(kilobytes / pageKilobytes) : 0;
}

LinuxHeap::~LinuxHeap()
{
    // Frees blocks still in use as well as kept ones, so no block may be used after its heap is
    // gone.
    for (Entry& entry : entries_)
        std::free(entry.block);
}

void* LinuxHeap::allocate(int pages, int)
{
    if (pages <= 0 || pageKilobytes_ == 0)
        return nullptr;
    std::lock_guard guard(lock_);
    if (blocksOutstanding_ >= kMaximumBlocks)
        return nullptr;
    const auto bytes = checkedProduct<std::size_t>(pageBytes(), pages);
    if (!bytes)
        return nullptr;
    // One is added because 0 in keptFor marks an entry that is not kept.
    const unsigned lane = threadLane() + 1;
    const auto wanted = static_cast<unsigned>(pages);
    // For 10 wanted pages a kept block of 10 to 21 pages fits, since 21 / 2 is 10; one of 22 is
    // passed over as too large.
    const auto kept = std::ranges::find_if(
        entries_, [&](const Entry& e) { return e.keptFor == lane && e.pages >= wanted && e.pages / 2 <= wanted; });
    if (kept != entries_.end()) {
        kept->keptFor = 0;
        pagesKept_ -= kept->pages;
        pagesInUse_ += kept->pages;
        ++blocksOutstanding_;
        return kept->block;
    }
    // Kept blocks occupy table entries too. Fewer than kMaximumBlocks are in use here, so freeing
    // kept ones can yield an entry.
    makeRoom(wanted);
    const auto free = std::ranges::find(entries_, nullptr, &Entry::block);
    void* block = free != entries_.end() ? std::malloc(*bytes) : nullptr;
    if (!block)
        return nullptr;
    *free = {block, wanted, 0};
    pagesInUse_ += wanted;
    ++blocksOutstanding_;
    return block;
}

void LinuxHeap::deallocate(void*& block)
{
    if (!block)
        return;
    std::lock_guard guard(lock_);
    // Kept blocks are left out of the search, so giving a block back twice, or one this heap does
    // not know, changes nothing.
    const auto entry =
        std::ranges::find_if(entries_, [&](const Entry& e) { return e.block == block && e.keptFor == 0; });
    if (entry == entries_.end())
        return;
    pagesInUse_ -= entry->pages;
    --blocksOutstanding_;
    block = nullptr;
    // One block a thread is kept, the one it gave back last.
    const unsigned lane = threadLane() + 1;
    // The earlier kept block goes first, so that its pages do not count against the limits tested
    // below.
    for (Entry& other : entries_)
        if (other.keptFor == lane)
            freeKept(other);
    const std::uint64_t bytes = std::uint64_t(entry->pages) * pageBytes();
    // With pages of 64 kilobytes, a block of 512 pages may still be kept, while one of 513 is
    // freed at once.
    if (bytes > kKeptBlockBytes || (pagesKept_ + entry->pages) * pageBytes() > kKeptBytes ||
        pagesInUse_ + pagesKept_ + entry->pages > heapPages_) {
        std::free(entry->block);
        *entry = {};
        return;
    }
    entry->keptFor = lane;
    pagesKept_ += entry->pages;
}

void LinuxHeap::freeKept(Entry& entry)
{
    std::free(entry.block);
    pagesKept_ -= entry.pages;
    entry = {};
}

void LinuxHeap::makeRoom(std::uint64_t pages)
{
    const unsigned lane = threadLane() + 1;
    const auto fits = [&] {
        return pagesInUse_ + pagesKept_ + pages <= heapPages_ &&
               std::ranges::find(entries_, nullptr, &Entry::block) != entries_.end();
    };
    // The first pass frees blocks kept for other threads, the second the caller's own. The test
    // before each entry stops the loop as soon as enough is free.
    for (const bool own : {false, true})
        for (Entry& entry : entries_) {
            if (pagesKept_ == 0 || fits())
                return;
            if (entry.keptFor != 0 && (entry.keptFor == lane) == own)
                freeKept(entry);
        }
}

unsigned LinuxHeap::pagesFree() const
{
    std::lock_guard guard(lock_);
    // allocate does not refuse a block for passing the heap's size, so more pages may be in use
    // than the heap has; the answer is then 0 instead of wrapping round. Kept pages count as free.
    return pagesInUse_ < heapPages_ ? static_cast<unsigned>(heapPages_ - pagesInUse_) : 0;
}

int LinuxHeap::blocksOutstanding() const
{
    std::lock_guard guard(lock_);
    return blocksOutstanding_;
}

unsigned LinuxHeap::pagesKept() const
{
    std::lock_guard guard(lock_);
    return static_cast<unsigned>(pagesKept_);
}

} // namespace Ovin
