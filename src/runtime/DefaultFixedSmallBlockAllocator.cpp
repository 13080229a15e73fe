/*
 * Hands out small blocks from chained pages, with one lock over the chain, the address map and the
 * usage bits. Allocation starts at firstOpen_ and makes a page only when no later one has room.
 * Giving back finds the page by address, clears the block and either frees the emptied page or
 * moves firstOpen_ back to it if it is older.
 */
#include "runtime/DefaultFixedSmallBlockAllocator.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace Ovin {

// One page: the blocks, then the chain links, then one bit a block (set while the block is handed out).
struct DefaultFixedSmallBlockAllocator::Page {
    alignas(16) std::byte blocks[kPageBlockBytes];
    unsigned inUse;
    Page* previous;
    Page* next;
    std::uint64_t sequence;

    // The bits lie directly behind the struct in the same heap block, so sizeof(Page) does not
    // include them; newPage adds their room.
    std::uint64_t* used() { return reinterpret_cast<std::uint64_t*>(this + 1); }
    bool isUsed(unsigned block) { return used()[block / 64] >> (block % 64) & 1; }
    void flip(unsigned block) { used()[block / 64] ^= std::uint64_t{1} << (block % 64); }

    unsigned lowestFree(unsigned blocks)
    {
        for (unsigned word = 0; word * 64 < blocks; ++word) {
            if (~used()[word])
                return word * 64 + static_cast<unsigned>(std::countr_one(used()[word]));
        }
        return blocks;
    }
};

DefaultFixedSmallBlockAllocator::~DefaultFixedSmallBlockAllocator()
{
    for (Page* page = first_; page;) {
        Page* next = page->next;
        std::free(page);
        page = next;
    }
}

DefaultFixedSmallBlockAllocator::Page* DefaultFixedSmallBlockAllocator::newPage()
{
    // Rounded up to whole words: 100-byte blocks give 81 a page, which need 2 words.
    const unsigned words = (blocksPerPage() + 63) / 64;
    // Zeroed memory makes fresh blocks zero-filled and marks them all free at once.
    auto* page = static_cast<Page*>(std::calloc(1, sizeof(Page) + words * sizeof(std::uint64_t)));
    if (!page)
        return nullptr;
    try {
        // The map entry comes before the chaining, so when it fails the page can simply be freed.
        byAddress_.emplace(page->blocks, page);
    } catch (const std::bad_alloc&) {
        std::free(page);
        return nullptr;
    }
    page->sequence = pagesMade_++;
    page->previous = last_;
    (last_ ? last_->next : first_) = page;
    last_ = page;
    return page;
}

void DefaultFixedSmallBlockAllocator::unlink(Page* page)
{
    // The first page is never unlinked, so previous is not null here.
    page->previous->next = page->next;
    (page->next ? page->next->previous : last_) = page->previous;
    if (firstOpen_ == page)
        firstOpen_ = page->next;
    byAddress_.erase(page->blocks);
    std::free(page);
}

void* DefaultFixedSmallBlockAllocator::allocate()
{
    const unsigned perPage = blocksPerPage();
    if (perPage == 0)
        return nullptr;
    std::lock_guard guard(lock_);
    Page* page = firstOpen_;
    while (page && page->inUse >= perPage)
        page = page->next;
    if (!page && !(page = newPage()))
        return nullptr;
    firstOpen_ = page;

    // The block after those in use is free as long as blocks are given back in reverse; otherwise scan.
    unsigned block = page->inUse;
    // With blocks 0 to 2 handed out and 1 given back, inUse is 2 but block 2 is taken, so the scan
    // finds 1.
    if (page->isUsed(block))
        block = page->lowestFree(perPage);
    page->flip(block);
    ++page->inUse;
    return page->blocks + std::size_t{block} * blockBytes_;
}

void DefaultFixedSmallBlockAllocator::deallocate(void*& pointer)
{
    const auto* address = static_cast<const std::byte*>(pointer);
    std::lock_guard guard(lock_);
    // The page before the first one with a higher address is the only one that can hold the block.
    auto found = byAddress_.upper_bound(address);
    if (!address || found == byAddress_.begin())
        return;
    Page* page = (--found)->second;
    const auto offset = static_cast<std::size_t>(address - page->blocks);
    // Refuses addresses past the last block and inside a block. With 40-byte blocks a page has
    // 204, so offsets from 8160 on are refused, and so is 50.
    if (offset >= std::size_t{blocksPerPage()} * blockBytes_ || offset % blockBytes_ != 0)
        return;
    const auto block = static_cast<unsigned>(offset / blockBytes_);
    if (!page->isUsed(block))
        return;

    // Reused blocks skip calloc, so clearing here is what keeps them zero-filled for allocate.
    std::memset(page->blocks + offset, 0, blockBytes_);
    page->flip(block);
    --page->inUse;
    if (page != first_ && page->inUse == 0)
        unlink(page);
    else if (!firstOpen_ || page->sequence < firstOpen_->sequence)
        firstOpen_ = page;
}

std::size_t DefaultFixedSmallBlockAllocator::pageCount() const
{
    std::lock_guard guard(lock_);
    return byAddress_.size();
}

} // namespace Ovin
