/*
 * Checks the properties that DemPropertySetIterator reports for generated DEM files, and the
 * behaviour of the property classes themselves. open() writes and opens a file, createIterator
 * builds the set for frame 0 (elevations) or frame 1 (gray), and idsOf() and find() walk it with
 * start, endOfList and step. A further test covers the set that createNewIterator offers for
 * writing, which needs no data set.
 */
#include "formats/dem/DemProperties.h"
#include "formats/dem/DEMDataSet.h"
#include "formats/dem/DEMFixtures.h"
#include "formats/dem/DemPropertySetIterator.h"

#include "support/Files.h"

#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <vector>

using namespace Testing;

namespace {

// dir comes first so that it is destroyed last, after the data set that was opened from it.
struct Opened {
    TempDir dir;
    std::unique_ptr<DEMDataSet> data;
};

// The profile count is separate from the one given to demHeader, so a caller has to keep the two
// in step, as the test with 1201 does. Each profile holds a single elevation.
std::unique_ptr<Opened> open(const DemRecord& a, int profiles = 1)
{
    auto opened = std::make_unique<Opened>();
    std::string text = a.text();
    for (int i = 1; i <= profiles; ++i)
        text += joined(demProfile(i, 30.0 * (i - 1), 0, {"1"}));
    writeText(opened->dir.file("t.dem"), text);
    opened->data = std::make_unique<DEMDataSet>(opened->dir.file("t.dem").c_str(), false);
    return opened;
}

// Lists the ids in the order the set reports them. An entry that is no DemProperty appears as -1
// instead of being dropped, so it still upsets a comparison. Each property is closed before the
// set steps on.
std::vector<int> idsOf(DemPropertySetIterator& set)
{
    std::vector<int> ids;
    for (set.start(); !set.endOfList(); set.step()) {
        auto* dem = dynamic_cast<DemProperty*>(set.openProperty());
        ids.push_back(dem ? int(dem->getDemPropertyId()) : -1);
        set.closeProperty();
    }
    return ids;
}

// Gives the first property with this id, or null if there is none or it is of another type. It
// returns without closing the entry, and callers keep one result while they search for the next,
// so properties have to stay alive when the set moves past them.
template <class Property> Property* find(DemPropertySetIterator& set, int id)
{
    for (set.start(); !set.endOfList(); set.step())
        if (auto* dem = dynamic_cast<DemProperty*>(set.openProperty()); dem && dem->getDemPropertyId() == id)
            return dynamic_cast<Property*>(dem);
    return nullptr;
}

// The fixture's record A has a level code, UTM with zone 10, metres for ground and elevations.
TEST(DemPropertySetIterator, ReportsTheHeaderInItsOrderForBothFrames)
{
    DemRecord a = demHeader(1201);
    // This angle is pi / 2 in radians, written with a Fortran D exponent. Property 19 reports it
    // in degrees, so 90 is expected below, with a small tolerance for the rounded decimals.
    a.right(786, 24, "1.570796326794897D+00");
    auto opened = open(a, 1201);
    ASSERT_TRUE(opened->data->isValid());

    std::unique_ptr<DemPropertySetIterator> elevations(DemPropertySetIterator::createIterator(opened->data.get(), 0));
    // The order is not numeric: 21 stands between 10 and 11, and 34 closes the list. Comparing the
    // whole vector therefore pins both the content and the sequence.
    EXPECT_EQ(idsOf(*elevations),
              (std::vector<int>{1, 8, 9, 10, 21, 11, 22, 12, 17, 18, 13, 14, 15, 16, 19, 23, 33, 35, 37, 34}));
    double value = 0;
    find<DemDoubleProperty>(*elevations, 19)->getValue(value);
    EXPECT_NEAR(value, 90, 1e-12);
    EXPECT_EQ(find<DemIntProperty>(*elevations, 23)->getValue(), 1201);
    EXPECT_EQ(find<DemExclusivePropertySet>(*elevations, 11)->getSelectedIndex(), 2); // metres
    // Metres are code 2 in both unit fields, but elevation options begin at code 1, so the index
    // here is one lower than for the ground units, which begin at 0.
    EXPECT_EQ(find<DemExclusivePropertySet>(*elevations, 12)->getSelectedIndex(), 1);
    EXPECT_EQ(find<DemExclusivePropertySet>(*elevations, 11)->getNumProperties(), 4);
    EXPECT_EQ(find<DemSampleFormat>(*elevations, 35)->getValue(), DemSampleFormat::kFloatingPoint);
    unsigned int key = 0;
    auto* transparency = find<DemTransparency>(*elevations, 33);
    ASSERT_NE(transparency, nullptr);
    EXPECT_TRUE(transparency->getKeyColors(&key));
    const float voidElevation = 3.4028235e38f;
    // The key is the bit pattern of the float and not its value converted to an integer, which
    // could not hold a number this large.
    EXPECT_EQ(key, std::bit_cast<unsigned int>(voidElevation));

    std::unique_ptr<DemPropertySetIterator> gray(DemPropertySetIterator::createIterator(opened->data.get(), 1));
    std::vector<int> expected = idsOf(*elevations);
    // The gray frame adds one property, 36, which links it to frame 0. It goes in before the last
    // two entries, giving 35, 36, 37, 34.
    expected.insert(expected.end() - 2, 36);
    EXPECT_EQ(idsOf(*gray), expected);
    unsigned char alphas[256];
    ASSERT_TRUE(find<DemVizTransparency>(*gray, 33)->getGrayAlphas(alphas));
    // Gray level 0 is kept for void cells and is fully transparent; the other 255 levels are
    // opaque.
    EXPECT_EQ(alphas[0], 0);
    for (int i = 1; i < 256; ++i)
        EXPECT_EQ(alphas[i], 255);
    EXPECT_EQ(find<DemSampleFormat>(*gray, 35)->getValue(), DemSampleFormat::kUnsignedInteger);
    EXPECT_EQ(find<DemAssociation>(*gray, 36)->associatedTo(), 0);

    // A null data set still yields an iterator, with nothing in it, so callers need no null check
    // on the result.
    std::unique_ptr<DemPropertySetIterator> none(DemPropertySetIterator::createIterator(nullptr, 0));
    EXPECT_EQ(none->numProperties(), 0);
}

TEST(DemPropertySetIterator, KeepsCodesOutsideTheOptionsWithoutHandingOutMembers)
{
    DemRecord a = demHeader(1);
    // Datum codes start at 1 and their indices at 0. Code 3 becomes index 2, which exists, while
    // code 9 becomes index 8, past the six horizontal options.
    a.right(888, 2, "3").right(890, 2, "9").right(896, 4, "12");
    auto opened = open(a);
    std::unique_ptr<DemPropertySetIterator> set(DemPropertySetIterator::createIterator(opened->data.get(), 0));
    auto* vertical = find<DemExclusivePropertySet>(*set, 27);
    auto* horizontal = find<DemExclusivePropertySet>(*set, 28);
    ASSERT_NE(vertical, nullptr);
    ASSERT_NE(horizontal, nullptr);
    EXPECT_EQ(vertical->getSelectedIndex(), 2);
    EXPECT_NE(vertical->getProperty(2), nullptr);
    // An unknown code keeps its index, so what the file said is not lost, but getProperty gives
    // null for it. Code that uses the selected index must be ready for that.
    EXPECT_EQ(horizontal->getSelectedIndex(), 8);
    EXPECT_EQ(horizontal->getNumProperties(), 6);
    EXPECT_EQ(horizontal->getProperty(8), nullptr);
    EXPECT_EQ(horizontal->getProperty(-1), nullptr);
    // A percent void marks void areas.
    EXPECT_EQ(find<DemExclusivePropertySet>(*set, 26)->getSelectedIndex() & 2, 2);
    EXPECT_EQ(find<DemIntProperty>(*set, 30)->getValue(), 12);
}

TEST(DemProperties, ValuesAreFixedAndClonesKeepTheirDemId)
{
    // A property read from a file is fixed at its value: both limits are 7, setting 7 again
    // succeeds and setting 8 is refused.
    DemIntProperty seven(7, 19214, 19215, DemProperty::kLevelCode, false);
    int low = 0, high = 0;
    seven.getPropertyLimits(low, high);
    EXPECT_EQ(low, 7);
    EXPECT_EQ(high, 7);
    EXPECT_FALSE(seven.setValue(8));
    EXPECT_TRUE(seven.setValue(7));
    std::unique_ptr<Ovin::FormatCodecPropertyInterface> copy(seven.clone());
    auto* dem = dynamic_cast<DemIntProperty*>(copy.get());
    ASSERT_NE(dem, nullptr);
    EXPECT_EQ(dem->getDemPropertyId(), DemProperty::kLevelCode);
    EXPECT_EQ(dem->getDataType(), Ovin::FormatCodecPropertyInterface::kDataInt);
    EXPECT_EQ(dem->getUsage(), 2);
    EXPECT_EQ(dem->getLevel(), 1);
    EXPECT_EQ(dem->getName().numDataBytes(), 1);

    DemVoidData voidData;
    // Void data is stored as a float, so asking for that type is accepted and asking for double is
    // not.
    EXPECT_TRUE(voidData.setDataType(DemVoidData::kFloat));
    EXPECT_FALSE(voidData.setDataType(DemVoidData::kDouble));
    float stored = 0;
    EXPECT_TRUE(voidData.getValue(stored));
    EXPECT_EQ(stored, 3.4028235e38f);

    // Degrees beyond what a latitude may hold leave no position.
    DemLatLonProperty far(400, 0, 0.0, 10, 0, 0.0, 19206, 19207, DemProperty::kSouthEastCorner, false);
    double first = 0, second = 0;
    // The second coordinate, 10 degrees, would be fine alone; one bad coordinate fails the whole
    // call.
    EXPECT_FALSE(far.getDecimalDegrees(first, second));
}

TEST(DemPropertySetIterator, TheWritingTemplate)
{
    std::unique_ptr<DemPropertySetIterator> set(DemPropertySetIterator::createNewIterator());
    // This list differs from the one read out of a file: entries such as 4 to 7 are offered here,
    // while values that come from actual profiles, such as 23, are not.
    EXPECT_EQ(idsOf(*set), (std::vector<int>{1, 4, 5, 6, 7, 8, 20, 24, 25, 26, 29, 31, 34, 37}));
    auto* name = find<DemStringProperty>(*set, 1);
    EXPECT_TRUE(name->isRequired());
    // The new text is longer than the default, so the stored name must be able to grow.
    EXPECT_TRUE(name->setValue(Ovin::AsciiStringBuffer("a name far longer than the empty default")));
    EXPECT_EQ(find<DemIntProperty>(*set, 8)->getValue(), 0);
    EXPECT_FALSE(find<DemIntProperty>(*set, 8)->isRequired());
    EXPECT_TRUE(find<DemVoidData>(*set, 37)->isRequired());
}

} // namespace
