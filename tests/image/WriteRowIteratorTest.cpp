/*
 * Calls the base row iterator through a subclass that overrides just the column count, expecting
 * zero sizes, an untouched buffer and a successful advance.
 */
#include <ovin/image/WriteRowIteratorImp.h>
#include <ovin/pixel/DataBuffer.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

class Columns final : public Ovin::WriteRowIteratorImp {
public:
    Columns() : WriteRowIteratorImp(nullptr) {}
    int numColumns() const override { return 12; }
};

TEST(WriteRowIterator, AnswersNeutrallyUntilOverridden)
{
    Columns rows;
    rows.beginReadingRows();
    EXPECT_EQ(rows.numRows(), 0);
    EXPECT_EQ(rows.rowBytes(), 0);
    EXPECT_EQ(rows.numColumns(), 12);
    Ovin::DataBuffer buffer(16);
    // The non-zero fill lets the loop below catch a getRow that clears the buffer.
    std::memset(buffer.dataPtr(), 0x3C, 16);
    rows.getRow(&buffer);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(buffer.dataPtr()[i], 0x3C);
    EXPECT_TRUE(rows.incrementRowPointer());
    rows.doneReadingRows();
}

} // namespace
