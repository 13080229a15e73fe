/*
 * Checks by counting blocks how DataBuffer and StaticBuffer own memory: a copy takes a block of
 * its own, a window over caller memory takes none. Each test first declares a CountingAllocator,
 * which routes the general allocator lookup to itself until it is destroyed. Buffers have to be
 * declared after it, so that they give back their blocks while it is still installed.
 */
#include <ovin/pixel/DataBuffer.h>
#include <ovin/runtime/Allocators.h>
#include <ovin/runtime/HeapOperators.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

using namespace Ovin;

namespace {

/// Counts what passes through it; installed as the current general allocator for one test.
class CountingAllocator final : public MemoryAllocatorInterface {
public:
    // Static because the lookup lambda captures nothing. Only one allocator may be alive at a
    // time, since a second would replace this pointer.
    static inline CountingAllocator* installed = nullptr;
    int allocated = 0, freed = 0;
    bool refuse = false;

    CountingAllocator()
    {
        installed = this;
        previous_ = HeapOperators::setAllocatorLookup([]() -> MemoryAllocatorInterface* { return installed; });
    }
    ~CountingAllocator() override
    {
        // The previous lookup goes back first, so that the lambda is no longer in use when the
        // pointer becomes null.
        HeapOperators::setAllocatorLookup(previous_);
        installed = nullptr;
    }

    void* allocate(unsigned bytes) override
    {
        if (refuse)
            return nullptr;
        ++allocated;
        return std::malloc(bytes);
    }
    void deallocate(void*& block) override
    {
        // Counted without a null check, so a buffer that hands over a null block would upset the
        // totals.
        ++freed;
        std::free(block);
        block = nullptr;
    }
    unsigned getAllocationGranularity() const override { return 1; }

private:
    HeapOperators::AllocatorLookup previous_;
};

} // namespace

TEST(DataBuffer, OwnsOneBlockAtATime)
{
    CountingAllocator counting;
    {
        DataBuffer buffer(16);
        ASSERT_NE(buffer.dataPtr(), nullptr);
        std::memset(buffer.dataPtr(), 7, 16);
        DataBuffer copy(buffer);
        EXPECT_EQ(copy.numBytes(), 16);
        EXPECT_NE(copy.dataPtr(), buffer.dataPtr());
        EXPECT_EQ(copy.dataPtr()[15], 7);

        DataBuffer other;
        other = buffer;
        EXPECT_EQ(other.dataPtr()[15], 7);
        other = other; // the same block: nothing happens
        EXPECT_EQ(other.dataPtr()[15], 7);
        // One block each for buffer, copy and other; the self-assignment adds none.
        EXPECT_EQ(counting.allocated, 3);

        other.setSize(-3);
        EXPECT_EQ(other.numBytes(), 0);
        EXPECT_EQ(other.dataPtr(), nullptr);
        other.setSize(0);
        other = DataBuffer();
        EXPECT_EQ(other.dataPtr(), nullptr);
        buffer.setSize(32);
        EXPECT_EQ(buffer.numBytes(), 32);
    }
    // The fourth block comes from setSize(32). The buffers' scope has ended, so all four must be
    // back.
    EXPECT_EQ(counting.allocated, 4);
    EXPECT_EQ(counting.freed, 4);
}

TEST(DataBuffer, RefusedMemoryThrows)
{
    CountingAllocator counting;
    DataBuffer buffer(8);
    buffer.dataPtr()[0] = 1;
    DataBuffer larger(64);
    counting.refuse = true;
    EXPECT_THROW(DataBuffer(8), std::bad_alloc);
    // A failed copy leaves the target as it was.
    EXPECT_THROW(larger = buffer, std::bad_alloc);
    // The sizes differ so that a half-done assignment would show, as 8 instead of 64.
    EXPECT_EQ(larger.numBytes(), 64);
    EXPECT_THROW(buffer.setSize(16), std::bad_alloc);
    // Unlike a failed assignment, a failed resize is expected to leave the buffer empty.
    EXPECT_EQ(buffer.numBytes(), 0);
    EXPECT_EQ(buffer.dataPtr(), nullptr);
    counting.refuse = false;
}

TEST(StaticBuffer, WritesIntoCallerMemoryAndNeverFreesIt)
{
    CountingAllocator counting;
    unsigned char rows[2][16] = {};
    // A row provider sees only the base class.
    auto fill = [](DataBuffer& row, unsigned char value) {
        std::memset(row.dataPtr(), value, static_cast<std::size_t>(row.numBytes()));
    };
    {
        StaticBuffer window(rows[0], 16);
        EXPECT_EQ(window.numBytes(), 16);
        fill(window, 1);
        window.setDataPtr(rows[1]);
        EXPECT_EQ(window.dataPtr(), rows[1]);
        EXPECT_EQ(window.numBytes(), 16);
        fill(window, 2);
        EXPECT_EQ(counting.allocated, 0);

        // A copy into the window takes a block of its own and leaves the caller's rows alone.
        DataBuffer other(16);
        fill(other, 3);
        window = other;
        EXPECT_NE(window.dataPtr(), rows[1]);
        EXPECT_EQ(window.dataPtr()[15], 3);
        // Going back to caller memory must also release the block taken by the copy, or freed
        // would end at 1 instead of 2.
        window.setDataPtr(rows[0]);
        EXPECT_EQ(window.dataPtr(), rows[0]);
        EXPECT_EQ(StaticBuffer(nullptr, 8).numBytes(), 0);
    }
    EXPECT_EQ(counting.allocated, 2);
    EXPECT_EQ(counting.freed, 2);
    for (int x = 0; x < 16; ++x) {
        EXPECT_EQ(rows[0][x], 1);
        EXPECT_EQ(rows[1][x], 2);
    }
}
