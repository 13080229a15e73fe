#include <ovin/runtime/HeapOperators.h>

#include "runtime/DefaultAllocators.h"
#include "runtime/DefaultFixedSmallBlockAllocator.h"
#include "runtime/LinuxHeap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <thread>
#include <vector>

using namespace Ovin;

namespace {

bool allZero(const void* block, std::size_t bytes)
{
    const auto* p = static_cast<const unsigned char*>(block);
    return std::all_of(p, p + bytes, [](unsigned char byte) { return byte == 0; });
}

} // namespace

TEST(FixedBlockHeapCreator, ChoosesSmallBlocksBelow256Bytes)
{
    DefaultFixedBlockHeapCreator creator;
    const struct {
        unsigned blockBytes;
        unsigned blocksPerPage; // 0 for the large-block allocator
    } cases[] = {{32, 255}, {40, 204}, {255, 32}, {256, 0}, {4096, 0}};
    for (const auto& c : cases) {
        std::unique_ptr<FixedBlockAllocatorInterface> heap(creator.createFixedBlockheap(c.blockBytes, 50));
        ASSERT_TRUE(heap);
        EXPECT_EQ(heap->getBlockBytes(), c.blockBytes);
        EXPECT_EQ(heap->getAllocationGranularity(), c.blockBytes);
        auto* small = dynamic_cast<DefaultFixedSmallBlockAllocator*>(heap.get());
        EXPECT_EQ(small ? small->blocksPerPage() : 0, c.blocksPerPage) << c.blockBytes;
        EXPECT_EQ(!small, !!dynamic_cast<DefaultFixedLargeBlockAllocator*>(heap.get()));
    }
}

TEST(FixedSmallBlockAllocator, ChainsPagesAndFreesAllButTheFirst)
{
    DefaultFixedSmallBlockAllocator heap(32);
    std::vector<void*> blocks;
    blocks.reserve(256);
    for (int i = 0; i < 256; ++i)
        blocks.push_back(heap.allocate());
    EXPECT_EQ(heap.pageCount(), 2u);

    // The first 255 blocks are packed in one page, in order.
    auto* first = static_cast<unsigned char*>(blocks[0]);
    for (int i = 0; i < 255; ++i)
        EXPECT_EQ(blocks[i], first + 32 * i);

    heap.deallocate(blocks[255]);
    EXPECT_NE(blocks[255], nullptr); // the caller's pointer stays
    EXPECT_EQ(heap.pageCount(), 1u);
    for (int i = 0; i < 255; ++i)
        heap.deallocate(blocks[i]);
    EXPECT_EQ(heap.pageCount(), 1u);
    EXPECT_EQ(heap.allocate(), first);
}

TEST(FixedSmallBlockAllocator, RefillsGapsWithZeroedBlocks)
{
    DefaultFixedSmallBlockAllocator heap(40);
    std::vector<void*> blocks;
    for (int i = 0; i < 10; ++i) {
        blocks.push_back(heap.allocate());
        ASSERT_TRUE(allZero(blocks.back(), 40));
        std::memset(blocks.back(), 0xA5, 40);
    }
    heap.deallocate(blocks[3]);
    heap.deallocate(blocks[7]);
    void* again = heap.allocate();
    EXPECT_EQ(again, blocks[3]);
    EXPECT_TRUE(allZero(again, 40));
    EXPECT_EQ(heap.allocate(), blocks[7]);
    EXPECT_NE(heap.allocate(), blocks[9]);
}

TEST(FixedSmallBlockAllocator, IgnoresWhatItDidNotHandOut)
{
    DefaultFixedSmallBlockAllocator heap(32);
    void* block = heap.allocate();
    void* second = heap.allocate();
    int elsewhere = 0;
    void* foreign = &elsewhere;
    void* inside = static_cast<unsigned char*>(block) + 8;
    void* nothing = nullptr;
    heap.deallocate(foreign);
    heap.deallocate(inside);
    heap.deallocate(nothing);
    heap.deallocate(block);
    heap.deallocate(block); // a second release of the same block changes nothing
    EXPECT_EQ(heap.allocate(), block);
    EXPECT_NE(heap.allocate(), second);
}

TEST(FixedSmallBlockAllocator, BlockSizeZeroHandsOutNothing)
{
    DefaultFixedSmallBlockAllocator heap(0);
    EXPECT_EQ(heap.allocate(), nullptr);
    EXPECT_EQ(heap.pageCount(), 0u);
}

TEST(FixedLargeBlockAllocator, CountsWhatIsOut)
{
    DefaultFixedLargeBlockAllocator heap(4096, 0);
    void* a = heap.allocate();
    void* b = heap.allocate(1);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(heap.bytesOutstanding(), 8192u);
    heap.deallocate(a);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(heap.bytesOutstanding(), 4096u);
    heap.deallocate(b);
    EXPECT_EQ(heap.bytesOutstanding(), 0u);
}

TEST(DefaultAllocators, GranularityAndRelease)
{
    DefaultMemoryAllocator general;
    DefaultLargeMemoryAllocator large;
    EXPECT_EQ(general.getAllocationGranularity(), 1u);
    EXPECT_EQ(large.getAllocationGranularity(), 4096u);
    void* block = large.allocate(100000);
    ASSERT_TRUE(block);
    large.deallocate(block);
    EXPECT_EQ(block, nullptr);
}

TEST(LinuxHeap, SizesItselfFromTheRequestAndTheMachine)
{
    const struct {
        unsigned pages;
        MemoryFigures memory;
        unsigned heapPages;
    } cases[] = {
        {0, {1'000'000, 600'000}, 18'750},      // 30 % of physical, half the available is the same
        {0, {1'000'000, 400'000}, 12'500},      // half the available is less
        {20'000, {1'000'000, 400'000}, 18'750}, // beyond 75 % of the available
        {20'000, {300'000, 1'000'000}, 20'000}, // within it
        {1'000, {1'000'000, 600'000}, 1'000},   {0, {0, 0}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LinuxHeap(16, c.pages, c.memory).heapPages(), c.heapPages) << c.pages;

    // 30 % and 80 % of physical memory are rounded to nearest, ties to even; the rest is rounded down.
    EXPECT_EQ(LinuxHeap::chosenKilobytes(0, {15, 100}), 4u);  // 4.5
    EXPECT_EQ(LinuxHeap::chosenKilobytes(0, {25, 100}), 8u);  // 7.5
    EXPECT_EQ(LinuxHeap::chosenKilobytes(0, {1'000, 9}), 4u); // 4.5 of the available
    EXPECT_EQ(LinuxHeap::chosenKilobytes(100, {7, 100}), 6u); // 5.6 of physical
    EXPECT_EQ(LinuxHeap::chosenKilobytes(100, {1'000, 101}), 75u);
    EXPECT_EQ(LinuxHeap::chosenKilobytes(75, {1'000, 100}), 75u);
}

TEST(LinuxHeap, CountsPagesAndRefusesThe129thBlock)
{
    LinuxHeap heap(16, 1'000, {1'000'000, 600'000});
    EXPECT_EQ(heap.pageBytes(), 16'384u);
    void* block = heap.allocate(3);
    ASSERT_TRUE(block);
    std::memset(block, 1, 49'152); // the whole block is there (ASan would object otherwise)
    EXPECT_EQ(heap.pagesFree(), 997u);
    EXPECT_EQ(heap.allocate(0), nullptr);
    EXPECT_EQ(heap.allocate(-1), nullptr);

    std::vector<void*> blocks{block};
    while (void* more = heap.force_allocate(8))
        blocks.push_back(more);
    EXPECT_EQ(blocks.size(), 128u);
    EXPECT_EQ(heap.blocksOutstanding(), 128);
    // More pages are out than the heap holds: nothing is free, not 2^32 less a few.
    EXPECT_EQ(heap.pagesFree(), 0u);

    void* foreign = &heap;
    heap.deallocate(foreign);
    EXPECT_EQ(foreign, static_cast<void*>(&heap));
    heap.deallocate(blocks.front());
    EXPECT_EQ(blocks.front(), nullptr);
    EXPECT_EQ(heap.blocksOutstanding(), 127);
    EXPECT_EQ(heap.reallocate(blocks[1]), blocks[1]);
    EXPECT_TRUE(heap.allocate(1, 7));
    // The heap frees what is still out when it goes.
}

TEST(LinuxHeap, KeepsTheBlockAThreadGaveBackForThatThreadWithinItsSize)
{
    LinuxHeap heap(16, 100, {1'000'000, 600'000});
    void* block = heap.allocate(40);
    ASSERT_TRUE(block);
    void* first = block;
    heap.deallocate(block);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(heap.pagesKept(), 40u);
    // Given back: free to any job, and out of the count.
    EXPECT_EQ(heap.pagesFree(), 100u);
    EXPECT_EQ(heap.blocksOutstanding(), 0);
    // Given back twice is ignored.
    void* again = first;
    heap.deallocate(again);
    EXPECT_EQ(heap.pagesKept(), 40u);

    // Another thread gets memory of its own; where the kept block would not leave room it is freed.
    void* other = nullptr;
    std::thread([&] { other = heap.allocate(30); }).join();
    ASSERT_TRUE(other);
    EXPECT_EQ(heap.pagesKept(), 40u);
    void* big = nullptr;
    std::thread([&] { big = heap.allocate(50); }).join();
    ASSERT_TRUE(big);
    EXPECT_EQ(heap.pagesKept(), 0u);
    EXPECT_EQ(heap.pagesFree(), 20u);
    heap.deallocate(big);
    heap.deallocate(other);

    // The thread that gave it back gets it again for as many pages, or for up to twice as few.
    block = heap.allocate(40);
    void* reused = block;
    heap.deallocate(block);
    block = heap.allocate(25);
    EXPECT_EQ(block, reused);
    std::memset(block, 1, 40 * 16'384);
    EXPECT_EQ(heap.pagesFree(), 60u);
    heap.deallocate(block);
    // Too small for a request of 41 pages, or too large for one of 19: fresh blocks, one kept at a time.
    void* larger = heap.allocate(41);
    EXPECT_NE(larger, reused);
    heap.deallocate(larger);
    EXPECT_EQ(heap.pagesKept(), 41u);
    void* smaller = heap.allocate(19);
    EXPECT_NE(smaller, larger);
    heap.deallocate(smaller);
    EXPECT_EQ(heap.pagesKept(), 19u);
}

namespace {

struct CountingAllocator final : DefaultMemoryAllocator {
    void* allocate(unsigned bytes) override
    {
        ++allocations;
        return refuse ? nullptr : DefaultMemoryAllocator::allocate(bytes);
    }
    void deallocate(void*& block) override
    {
        ++releases;
        DefaultMemoryAllocator::deallocate(block);
    }
    int allocations = 0, releases = 0;
    bool refuse = false;
};

CountingAllocator counting;

struct Object : HeapOperators {
    double value = 1;
};

} // namespace

TEST(HeapOperators, DrawFromTheCurrentAllocatorAndThrowWhenRefused)
{
    auto* earlier = HeapOperators::setAllocatorLookup([]() -> MemoryAllocatorInterface* { return &counting; });
    auto* object = new Object;
    EXPECT_EQ(counting.allocations, 1);
    delete object;
    EXPECT_EQ(counting.releases, 1);

    counting.refuse = true;
    EXPECT_THROW(new Object, std::bad_alloc);
    EXPECT_THROW(HeapOperators::allocRawMem(std::size_t{1} << 33), std::bad_alloc);
    counting.refuse = false;

    HeapOperators::setAllocatorLookup(earlier);
    object = new Object;
    delete object;
    EXPECT_EQ(counting.allocations, 2);
    EXPECT_EQ(counting.releases, 1);
}
