/*
 * Tests the containers that hold codec properties, and the georeference with its affine map. The
 * containers clone what they are given and delete the clones themselves, which the live count in
 * Counted makes visible. The correlation tests cover two views of one placement: separate fields
 * for insertion point, resolution and rotation, and a whole map that the fields can only
 * approximate when it is sheared.
 */
#include <ovin/codec/FormatCodecCorrelation.h>
#include <ovin/codec/FormatCodecPropertySets.h>
#include <ovin/codec/FormatCodecValueProperties.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <set>

namespace Ovin {
namespace {

/// An int property that counts its live copies.
class Counted final : public FormatCodecIntProperty {
public:
    explicit Counted(int value, PropertyIdentifier identifier = kPropertyCodecSpecific)
        : FormatCodecIntProperty(0, 1000, value)
    {
        // The base constructor takes no identifier, so it is overwritten here; this lets the
        // lookup tests give equal types different identifiers.
        identifier_ = identifier;
        ++live;
    }
    // clone goes through this constructor, so clones are counted along with the originals.
    Counted(const Counted& other) : FormatCodecIntProperty(other) { ++live; }
    ~Counted() override { --live; }
    FormatCodecPropertyInterface* clone() const override { return new Counted(*this); }

    static inline int live = 0;
};

// Reads the entry under the cursor without moving it. The answer is -1 at the end of the list or
// when the entry is not an integer property.
int valueAt(FormatCodecPropertySetIterator& list)
{
    auto* property = dynamic_cast<FormatCodecIntProperty*>(list.openProperty());
    return property ? property->getValue() : -1;
}

class Members final : public FormatCodecInclusivePropertySetInterface {
public:
    explicit Members(int capacity) : FormatCodecInclusivePropertySetInterface(capacity) {}
    FormatCodecPropertyInterface* clone() const override { return new Members(*this); }
};

class Correlations final : public FormatCodecCorrelationSet {
public:
    FormatCodecPropertyInterface* clone() const override { return new Correlations(*this); }
};

TEST(PropertySets, AnIteratorGrowsByTenAndOwnsItsClones)
{
    {
        FormatCodecPropertySetIterator list;
        std::set<FormatCodecPropertyInterface*> distinct;
        for (int i = 0; i < 25; ++i) {
            Counted property(i);
            // Each local dies at the end of its turn, so the 25 objects still alive after the loop
            // are the list's own clones.
            list.appendProperty(&property);
        }
        EXPECT_EQ(Counted::live, 25);
        EXPECT_EQ(list.numProperties(), 25);
        for (list.start(); !list.endOfList(); list.step())
            distinct.insert(list.openProperty());
        EXPECT_EQ(distinct.size(), 25u);
        // Stepping past the end is harmless: the cursor stays at the end and opening gives null.
        list.step();
        EXPECT_TRUE(list.endOfList());
        EXPECT_EQ(list.openProperty(), nullptr);

        auto copy = std::make_unique<FormatCodecPropertySetIterator>(list);
        EXPECT_EQ(Counted::live, 50);
        // The original's cursor is at its end at this point, so a copied cursor would give null.
        EXPECT_TRUE(copy->openProperty() != nullptr); // a copy starts at the beginning
        // A null property is ignored and does not take a place.
        list.appendProperty(nullptr);
        EXPECT_EQ(list.numProperties(), 25);
    }
    // Both the list and its copy have gone with the scope, and each has deleted its own 25 clones.
    EXPECT_EQ(Counted::live, 0);
}

TEST(PropertySets, SetPropertyFillsWithoutGaps)
{
    FormatCodecPropertySetIterator list(4);
    Counted zero(0), one(1), two(2), three(3), replaced(9);
    list.setProperty(0, &zero);
    list.setProperty(1, &one);
    const int before = Counted::live;
    // With two entries present, index 3 would leave a gap at 2, and -1, 4 and 1000 lie outside the
    // capacity of 4. All are refused before a clone is made, as the unchanged count shows.
    for (int index : {3, -1, 4, 1000})
        list.setProperty(index, &three);
    EXPECT_EQ(Counted::live, before);
    EXPECT_EQ(list.numProperties(), 2);
    // An index equal to the current count appends. The next call replaces entry 0, adding one
    // clone and deleting another, so the two calls together raise the count by one.
    list.setProperty(2, &two);
    list.setProperty(0, &replaced);
    EXPECT_EQ(Counted::live, before + 1); // the old clone went
    std::vector<int> values;
    for (list.start(); !list.endOfList(); list.step())
        values.push_back(valueAt(list));
    EXPECT_EQ(values, (std::vector<int>{9, 1, 2}));
}

TEST(PropertySets, FindsByIdentifierWhereverTheCursorIs)
{
    FormatCodecPropertySetIterator list;
    Counted a(1), b(2, kPropertyCorrelation), c(3, kPropertyCorrelation);
    for (auto* p : {&a, &b, &c})
        list.appendProperty(p);
    // The cursor is moved to the third entry, beyond the first match, to show that the search does
    // not begin at the cursor.
    list.start();
    list.step();
    list.step();
    auto* found = dynamic_cast<FormatCodecIntProperty*>(list.openProperty(kPropertyCorrelation));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->getValue(), 2);
    // The lookup leaves the cursor where it was.
    EXPECT_EQ(valueAt(list), 3);
    EXPECT_EQ(list.openProperty(kPropertyDensity), nullptr);
}

TEST(PropertySets, MembersAreBoundedAndCopiedDeeply)
{
    Members set(3);
    EXPECT_EQ(set.getDataType(), FormatCodecPropertyInterface::kDataInclusiveSet);
    Counted one(1), two(2);
    set.appendProperty(&one);
    set.setProperty(1, &two);
    // Index 2 lies within the capacity of 3 but has not been filled, so it gives null like the
    // indices beyond it.
    for (int outside : {-1, 2, 3, 1 << 30})
        EXPECT_EQ(set.getProperty(outside), nullptr) << outside;
    std::unique_ptr<FormatCodecPropertyInterface> copy(set.clone());
    auto& members = dynamic_cast<Members&>(*copy);
    EXPECT_EQ(members.getNumProperties(), 2);
    // A different address with an equal value shows that the members were cloned and not shared.
    EXPECT_NE(members.getProperty(1), set.getProperty(1));
    EXPECT_EQ(dynamic_cast<FormatCodecIntProperty*>(members.getProperty(1))->getValue(), 2);
    set.appendProperty(&one);
    // The capacity given at construction is a starting size for appending, not a limit.
    set.appendProperty(&two); // past the first capacity
    EXPECT_EQ(set.getNumProperties(), 4);
}

TEST(PropertySets, ACorrelationSetHandsOutOnlyCorrelations)
{
    Correlations set;
    EXPECT_EQ(set.getIdentifier(), kPropertyCorrelationSet);
    EXPECT_EQ(set.getDataType(), FormatCodecPropertyInterface::kDataInclusiveSet);
    FormatCodecGeoCorrelation geo;
    geo.setHorizontalEPSGCode(32633);
    Counted other(5);
    set.appendProperty(&geo);
    set.appendProperty(&other);
    auto* first = dynamic_cast<FormatCodecGeoCorrelation*>(set.getCorrelation(0));
    ASSERT_NE(first, nullptr);
    int code = 0;
    first->getHorizontalEPSGCode(code);
    EXPECT_EQ(code, 32633);
    // Entry 1 exists but is an integer property, so it gives null just like the indices outside
    // the set.
    EXPECT_EQ(set.getCorrelation(1), nullptr);
    EXPECT_EQ(set.getCorrelation(2), nullptr);
    EXPECT_EQ(set.getCorrelation(-1), nullptr);
}

TEST(Correlation, DefaultsAndCopies)
{
    FormatCodecGeoCorrelation geo;
    EXPECT_TRUE(geo.isValid());
    EXPECT_EQ(geo.getIdentifier(), kPropertyCorrelation);
    EXPECT_EQ(geo.getUsage(), FormatCodecPropertyInterface::kUsageRead);
    EXPECT_FALSE(geo.namesSourceSideFile());
    Vector2d scale, resolution;
    // The start value of 5 shows that the getter really writes the default of 0.
    double rotation = 5;
    geo.getScale(scale);
    geo.getResolution(resolution);
    geo.getRotation(rotation);
    EXPECT_EQ(scale.x, 1.0);
    EXPECT_EQ(resolution.y, 1.0);
    EXPECT_EQ(rotation, 0.0);
    EXPECT_FALSE(geo.hasCoordinateSystemDescription());
    // The buffer starts with other content in another encoding, so the comparison below holds only
    // if the getter replaces it even when there is no description.
    StringBuffer description(3, reinterpret_cast<const unsigned char*>("ab"), StringBuffer::kWide);
    geo.getCoordinateSystemDescription(description);
    EXPECT_EQ(description, AsciiStringBuffer(""));
    EXPECT_FALSE(geo.hasHorizontalEPSGCode() || geo.hasVerticalEPSGCode() || geo.hasVerticalUnits() ||
                 geo.hasVerticalResolution() || geo.hasGeoDescription());
    double vertical = 0;
    geo.getVerticalResolution(vertical);
    EXPECT_EQ(vertical, 1.0);
    FormatCodecGeoCorrelation::PixelType pixelType{};
    geo.getPixelType(pixelType);
    EXPECT_EQ(pixelType, FormatCodecGeoCorrelation::kPixelIsArea);

    geo.setHorizontalEPSGCode(4326);
    // A code of 0 takes back the 4326 set just before.
    geo.setHorizontalEPSGCode(0);
    EXPECT_FALSE(geo.hasHorizontalEPSGCode());
    geo.setGeoDescription(StringBuffer());
    EXPECT_FALSE(geo.hasGeoDescription());

    geo.setInsertionPoint(Point3d(100.5, 200.25, 0.0));
    geo.SetVerticalResolution(0.5);
    geo.setGeoDescription(AsciiStringBuffer("UTM 33"));
    std::unique_ptr<FormatCodecPropertyInterface> copy(geo.clone());
    auto& kept = dynamic_cast<FormatCodecGeoCorrelation&>(*copy);
    // The copy must carry the marks for which optional fields are set, not only their values.
    EXPECT_TRUE(kept.hasVerticalResolution());
    kept.getVerticalResolution(vertical);
    EXPECT_EQ(vertical, 0.5);
    Point3d insertion;
    kept.getInsertionPoint(insertion);
    EXPECT_EQ(insertion, Point3d(100.5, 200.25, 0.0));
    StringBuffer text;
    kept.getGeoDescription(text);
    EXPECT_EQ(text, AsciiStringBuffer("UTM 33"));
}

// A map of pixel corners gives the nearest corner, sizes and turn, which are exact for a turned picture; setting
// a field drops the map; a map set for other rows keeps its lower-left corner on the insertion point.
TEST(Correlation, TheMapAndTheFieldsNearestIt)
{
    const double c = std::cos(0.3), s = std::sin(0.3);
    // Turned by 0.3 counter-clockwise, columns 10 and rows 20 on the ground, 8 rows high.
    const MapAffine turned{10 * c, 20 * s, 1000, 10 * s, -20 * c, 5000};
    FormatCodecGeoCorrelation geo;
    geo.setMapAffine(turned, 8);
    ASSERT_TRUE(geo.hasMapAffine());
    Point3d corner;
    Vector2d resolution;
    double rotation = 0;
    // The insertion point is the lower-left corner, column 0 and row 8: about 1000 + 47.28 =
    // 1047.28 and 5000 - 152.85 = 4847.15. The resolutions are the lengths of the column and row
    // steps, 10 and 20.
    geo.getInsertionPoint(corner);
    geo.getResolution(resolution);
    geo.getRotation(rotation);
    EXPECT_NEAR(corner.x, 1000 + 8 * 20 * s, 1e-9);
    EXPECT_NEAR(corner.y, 5000 - 8 * 20 * c, 1e-9);
    EXPECT_NEAR(resolution.x, 10, 1e-12);
    EXPECT_NEAR(resolution.y, 20, 1e-12);
    EXPECT_NEAR(rotation, 0.3, 1e-12);
    // The fields alone make the same map.
    FormatCodecCorrelation plain;
    plain.setInsertionPoint(corner);
    plain.setResolution(resolution);
    plain.setRotation(rotation);
    // No map was set on this one, so it is built from the fields, with the height needed to get
    // from the lower-left corner to the top.
    const MapAffine made = plain.mapAffine(8);
    for (auto [ours, theirs] : {std::pair{made.a, turned.a},
                                {made.b, turned.b},
                                {made.c, turned.c},
                                {made.d, turned.d},
                                {made.e, turned.e},
                                {made.f, turned.f}})
        EXPECT_NEAR(ours, theirs, 1e-9);
    // A copy keeps the map; on 4 rows its lower-left corner stays where it is.
    std::unique_ptr<FormatCodecPropertyInterface> copy(geo.clone());
    auto& kept = dynamic_cast<FormatCodecGeoCorrelation&>(*copy);
    // The map was set for 8 rows. For 4 rows the steps stay the same and the origin moves by four
    // row steps, so that row 4 lands where row 8 was.
    const MapAffine four = kept.mapAffine(4);
    EXPECT_NEAR(four(0, 4).x, corner.x, 1e-9);
    EXPECT_NEAR(four(0, 4).y, corner.y, 1e-9);
    EXPECT_EQ(four.a, turned.a);
    // A map kept after this would contradict the new rotation.
    kept.setRotation(0);
    EXPECT_FALSE(kept.hasMapAffine());

    // A mirror and a shear: the nearest fields, and the map whole.
    const MapAffine sheared{10, 3, 500000, 1, -10, 4500000};
    geo.setMapAffine(sheared, 60);
    // Asked for the same 60 rows, the map comes back unchanged, shear included, which the fields
    // could not express.
    EXPECT_EQ(geo.mapAffine(60), sheared);
    geo.getInsertionPoint(corner);
    // The lower-left corner is 500180, 4499400. Whole numbers of this size are exact in a double,
    // so no tolerance is needed.
    EXPECT_EQ(corner.x, 500000 + 60 * 3);
    EXPECT_EQ(corner.y, 4500000 - 60 * 10);
}

TEST(Correlation, AMapThatPlacesNoPictureSaysWhy)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // What matters is a * e - b * d, which must be finite and not zero. With 10, 3, 1, -10 it is
    // -103 and usable, with 10, 20, 1, 2 it is 0 because both steps lie on one line. Entries of
    // 1e-300 underflow to 0 when multiplied, and those of 1e300 overflow to infinity.
    const std::pair<MapAffine, bool> cases[] = {
        {{10, 0, 0, 0, -10, 0}, true},          {{10, 3, 0, 1, -10, 0}, true},        {{-10, 0, 0, 0, 10, 0}, true},
        {{0, 10, 0, 10, 0, 0}, true},           {{10, 0, nan, 0, -10, 0}, false},     {{inf, 0, 0, 0, -10, 0}, false},
        {{10, 20, 0, 1, 2, 0}, false},          {{0, 0, 0, 0, 0, 0}, false},          {{10, 0, 0, 0, 0, 0}, false},
        {{1e-300, 0, 0, 0, -1e-300, 0}, false}, {{1e300, 0, 0, 0, -1e300, 0}, false},
    };
    // A null result from `unusable` means that the map can be used.
    for (const auto& [map, usable] : cases)
        EXPECT_EQ(map.unusable() == nullptr, usable) << map.a << " " << map.b << " " << map.d << " " << map.e;
}

} // namespace
} // namespace Ovin
