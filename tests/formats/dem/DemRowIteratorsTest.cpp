/*
 * Reads a small DEM file through two row iterators, one giving 32-bit float elevations and the
 * other gray bytes. A row is one profile and a column is one position along it, so profiles that
 * start at different heights leave gaps that the iterators have to fill. staggered() supplies the
 * file, and rowsOf() runs the full sequence of beginReadingRows, then getRow and
 * incrementRowPointer for each row, then doneReadingRows.
 */
#include "formats/dem/DemRowIterators.h"
#include "formats/dem/DEMDataSet.h"
#include "formats/dem/DEMFixtures.h"

#include "support/Files.h"

#include <ovin/pixel/DataBuffer.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

using namespace Testing;

namespace {

// Marks cells without an elevation in the float rows. It is the largest finite float, so an exact
// comparison with it works.
constexpr float V = 3.4028235e38f;

struct Opened {
    TempDir dir;
    std::unique_ptr<DEMDataSet> data;
    // Row and column counts of the raster, filled in from rasterSize, which takes the span first.
    int profiles = 0;
    int span = 0;
};

// Record A with elevations 0 to 205, and profiles whose first points lie 0, 1 and 3 resolutions up.
std::unique_ptr<Opened> staggered(const std::vector<std::string>& middle = {"10", "-32767"})
{
    DemRecord a = demHeader(3);
    // These two fields are the minimum and maximum that the gray levels are scaled by. The
    // profiles also hold -5 and 300, outside that range, on purpose.
    a.right(738, 24, "0.000000000000000D+00").right(762, 24, "2.050000000000000D+02");
    auto opened = std::make_unique<Opened>();
    // With points 30 m apart, starts at 0, 30 and 90 mean columns 0, 1 and 3. The profiles end at
    // columns 4, 3 and 4, counted from 1, so the span is 4. The -32767 in the second profile is
    // the file's own void mark.
    writeText(opened->dir.file("t.dem"), a.text() + joined(demProfile(1, 0, 0, {"0", "205", "204", "-5"})) +
                                             joined(demProfile(2, 30, 30, middle)) +
                                             joined(demProfile(3, 60, 90, {"300"})));
    opened->data = std::make_unique<DEMDataSet>(opened->dir.file("t.dem").c_str(), false);
    opened->data->rasterSize(opened->span, opened->profiles);
    return opened;
}

template <class Sample> std::vector<std::vector<Sample>> rowsOf(Ovin::RowIteratorInterface& rows)
{
    std::vector<std::vector<Sample>> out;
    Ovin::DataBuffer buffer(rows.rowBytes());
    rows.beginReadingRows();
    for (int r = 0; r < rows.numRows(); ++r) {
        // Filling the buffer before each read makes a byte that getRow skips show up as a wrong
        // value, and not as a leftover from the row before.
        std::memset(buffer.dataPtr(), 0xA5, std::size_t(buffer.numBytes()));
        rows.getRow(&buffer);
        std::vector<Sample> row(std::size_t(rows.numColumns()));
        std::memcpy(row.data(), buffer.dataPtr(), row.size() * sizeof(Sample));
        out.push_back(row);
        // Advancing succeeds after the last row too, because this loop also steps once past it.
        EXPECT_TRUE(rows.incrementRowPointer());
    }
    rows.doneReadingRows();
    return out;
}

TEST(DemRowIteratorData32, PlacesEachProfileAtItsStartAndFillsTheRestWithVoid)
{
    auto opened = staggered();
    ASSERT_EQ(opened->profiles, 3);
    ASSERT_EQ(opened->span, 4);
    DemRowIteratorData32 rows(opened->data.get(), opened->profiles, opened->span);
    EXPECT_EQ(rows.rowBytes(), 16);
    using Row = std::vector<float>;
    // In the second row 10 lands in column 1, and the -32767 after it comes out as the same void
    // value as the cells that have no point at all.
    EXPECT_EQ(rowsOf<float>(rows), (std::vector<Row>{{0, 205, 204, -5}, {V, 10, V, V}, {V, V, V, 300}}));
    // Reading again starts at the first profile.
    EXPECT_EQ(rowsOf<float>(rows)[0], (Row{0, 205, 204, -5}));
}

TEST(DemRowIteratorThumb, SpreadsRecordARangeOverTheGrayLevels)
{
    auto opened = staggered();
    // Elevations use the levels from 50 to 255, leaving 0 for void. The range 0 to 205 covers
    // exactly 205 steps, so here each unit of elevation is one level: 10 gives 60 and 204 gives
    // 254.
    DemRowIteratorThumb rows(opened->data.get(), opened->profiles, opened->span);
    EXPECT_EQ(rows.rowBytes(), 4);
    using Row = std::vector<unsigned char>;
    // 0 is the minimum, 205 the maximum, 204 one step below; -5 and 300 lie outside and are held.
    EXPECT_EQ(rowsOf<unsigned char>(rows), (std::vector<Row>{{50, 255, 254, 50}, {0, 60, 0, 0}, {0, 0, 0, 255}}));
}

TEST(DemRowIterators, EmptyIteratorsGiveOneZeroPixel)
{
    auto opened = staggered();
    // One iterator has no rows and the other no columns; either is enough to count as empty. Both
    // then report one pixel, which is zero even for floats, not the void value.
    DemRowIteratorData32 floats(opened->data.get(), 0, 4);
    DemRowIteratorThumb bytes(opened->data.get(), 3, 0);
    for (Ovin::RowIteratorInterface* rows :
         {static_cast<Ovin::RowIteratorInterface*>(&floats), static_cast<Ovin::RowIteratorInterface*>(&bytes)}) {
        EXPECT_EQ(rows->numRows(), 1);
        EXPECT_EQ(rows->numColumns(), 1);
        Ovin::DataBuffer buffer(rows->rowBytes());
        std::memset(buffer.dataPtr(), 0xA5, std::size_t(buffer.numBytes()));
        // The row is fetched without beginReadingRows, so an empty iterator must answer without
        // any preparation.
        rows->getRow(&buffer);
        for (int i = 0; i < buffer.numBytes(); ++i)
            EXPECT_EQ(buffer.dataPtr()[i], 0);
    }
}

// A row buffer over the first bytes of another.
struct Borrowed : Ovin::DataBuffer {
    // The memory stays with its owner: the test goes on reading the larger buffer after each view
    // is gone. The using line is needed because the assignment operators a derived class declares
    // implicitly hide those of its base.
    Borrowed(unsigned char* data, int bytes) : Ovin::DataBuffer(data, bytes, false) {}
    using Ovin::DataBuffer::operator=;
};

TEST(DemRowIterators, RowsNeverPassTheBufferAndMissingProfilesAreVoid)
{
    auto opened = staggered();
    // Five rows of two columns are asked of a file with three profiles and a span of four. Rows
    // are cut to two values, the third profile starts at column 3 and so falls outside, and the
    // last two rows have no profile, which makes all three void.
    DemRowIteratorData32 rows(opened->data.get(), 5, 2);
    Ovin::DataBuffer buffer(12); // one float more than the row, the last one a guard
    std::vector<std::vector<float>> seen;
    rows.beginReadingRows();
    for (int r = 0; r < 5; ++r) {
        float guard[3] = {7, 7, 7};
        std::memcpy(buffer.dataPtr(), guard, 12);
        // The view covers 8 of the 12 bytes, exactly one row, so a write beyond it would change
        // the third float from 7.
        Borrowed row(buffer.dataPtr(), 8);
        rows.getRow(&row);
        std::memcpy(guard, buffer.dataPtr(), 12);
        EXPECT_EQ(guard[2], 7);
        seen.push_back({guard[0], guard[1]});
        rows.incrementRowPointer();
    }
    using Row = std::vector<float>;
    EXPECT_EQ(seen, (std::vector<Row>{{0, 205}, {V, 10}, {V, V}, {V, V}, {V, V}}));
}

} // namespace

namespace {

TEST(DemRowIterators, ADamagedProfileLeavesNoByteUnwritten)
{
    // Only the second profile is damaged, yet all rows are expected to be void: 3.4028235e38 as
    // floats and 0 as gray levels. Since rowsOf fills the buffer beforehand, this also shows that
    // a failed read still writes the complete row.
    auto opened = staggered({"10", " "}); // a blank elevation field
    DemRowIteratorData32 floats(opened->data.get(), 3, 4);
    for (const auto& row : rowsOf<float>(floats))
        EXPECT_EQ(row, (std::vector<float>{V, V, V, V}));
    DemRowIteratorThumb bytes(opened->data.get(), 3, 4);
    for (const auto& row : rowsOf<unsigned char>(bytes))
        EXPECT_EQ(row, (std::vector<unsigned char>{0, 0, 0, 0}));
}

} // namespace
