/*
 * Checks how ReadRowProviderImp turns a row iterator into a row provider. The iterator writes a
 * letter for each step of reading into a string owned by the test, so the exact order of calls can
 * be compared, including those made while the provider is destroyed. A null iterator gives an
 * invalid provider with no rows.
 */
#include <ovin/codec/RowIteratorInterface.h>
#include <ovin/rows/ReadRowProviderImp.h>

#include "rows/RowFixtures.h"

#include <gtest/gtest.h>

#include <string>

using namespace Testing;

namespace {

/// Rows of the 8-bit pattern; writes down every call it gets.
class LoggingIterator final : public RowIteratorInterface {
public:
    LoggingIterator(int width, int height, std::string& calls) : width_(width), height_(height), calls_(calls) {}
    ~LoggingIterator() override { calls_ += "~"; }

    int rowBytes() const override { return width_; }
    void getRow(DataBuffer* row) override
    {
        calls_ += "g";
        for (int x = 0; x < width_; ++x)
            row->dataPtr()[x] = patternPixel(x, row_, 8).bytes[0];
    }
    bool incrementRowPointer() override
    {
        calls_ += "i";
        // True while another row follows; after the last row the provider does not call this at
        // all.
        return ++row_ < height_;
    }
    int numRows() const override { return height_; }
    int numColumns() const override { return width_; }
    void beginReadingRows() override { calls_ += "b"; }
    void doneReadingRows() override { calls_ += "d"; }

private:
    int width_, height_, row_ = 0;
    std::string& calls_;
};

const DataModel kGray8(Attributes::kModelGray, Attributes::kDataUnsigned, Attributes::kBits8);

} // namespace

TEST(ReadRowProviderImp, ReadsEachRowOnceAndNeverMovesPastTheLast)
{
    std::string calls;
    {
        ReadRowProviderImp rows(new LoggingIterator(11, 3, calls), &kGray8);
        EXPECT_EQ(calls, "b");
        EXPECT_TRUE(rows.isValid());
        EXPECT_EQ(rows.size(), Size(11, 3));
        // The iterator's 11 bytes per row are padded to 16, so row buffers must be sized by the
        // provider and not by the iterator.
        EXPECT_EQ(rows.bytesPerRow(), 16);
        EXPECT_EQ(rows.dataModel()->dataModelType(), Attributes::kModelGray);
        EXPECT_NE(rows.dataModel(), &kGray8);
        EXPECT_FALSE(rows.hasSpanInfo());
        int start = -1, count = -1;
        EXPECT_TRUE(rows.getNextSpan(start, count));
        EXPECT_EQ(start, 0);
        EXPECT_EQ(count, 11);

        DataBuffer row = guardedRow(rows.bytesPerRow());
        for (int y = 0; y < 3; ++y) {
            EXPECT_EQ(rows.rowsRemaining(), 3 - y);
            rows.getNextRow(row);
            for (int x = 0; x < 11; ++x)
                ASSERT_EQ(row.dataPtr()[x], patternPixel(x, y, 8).bytes[0]);
        }
        EXPECT_EQ(rows.rowsRemaining(), 0);
        rows.getNextRow(row);
        // Begin, then get and increment in turn; the third row is not followed by an increment,
        // and the fourth request adds no call.
        EXPECT_EQ(calls, "bgigig");
    }
    // Destruction ends the reading first and deletes the iterator after that.
    EXPECT_EQ(calls, "bgigigd~");
}

TEST(ReadRowProviderImp, WithoutAnIteratorIsInvalidAndEmpty)
{
    ReadRowProviderImp rows(nullptr, &kGray8);
    EXPECT_FALSE(rows.isValid());
    EXPECT_EQ(rows.rowsRemaining(), 0);
    EXPECT_EQ(rows.size(), Size(0, 0));
    DataBuffer row = guardedRow(0);
    rows.getNextRow(row);
    EXPECT_TRUE(guardsIntact(row, 0));
}
