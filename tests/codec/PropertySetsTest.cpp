#include <ovin/codec/FormatCodecCorrelation.h>
#include <ovin/codec/FormatCodecPropertySets.h>
#include <ovin/codec/FormatCodecValueProperties.h>

#include <gtest/gtest.h>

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
        identifier_ = identifier;
        ++live;
    }
    Counted(const Counted& other) : FormatCodecIntProperty(other) { ++live; }
    ~Counted() override { --live; }
    FormatCodecPropertyInterface* clone() const override { return new Counted(*this); }

    static inline int live = 0;
};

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
            list.appendProperty(&property);
        }
        EXPECT_EQ(Counted::live, 25);
        EXPECT_EQ(list.numProperties(), 25);
        for (list.start(); !list.endOfList(); list.step())
            distinct.insert(list.openProperty());
        EXPECT_EQ(distinct.size(), 25u);
        list.step();
        EXPECT_TRUE(list.endOfList());
        EXPECT_EQ(list.openProperty(), nullptr);

        auto copy = std::make_unique<FormatCodecPropertySetIterator>(list);
        EXPECT_EQ(Counted::live, 50);
        EXPECT_TRUE(copy->openProperty() != nullptr); // a copy starts at the beginning
        list.appendProperty(nullptr);
        EXPECT_EQ(list.numProperties(), 25);
    }
    EXPECT_EQ(Counted::live, 0);
}

TEST(PropertySets, SetPropertyFillsWithoutGaps)
{
    FormatCodecPropertySetIterator list(4);
    Counted zero(0), one(1), two(2), three(3), replaced(9);
    list.setProperty(0, &zero);
    list.setProperty(1, &one);
    const int before = Counted::live;
    for (int index : {3, -1, 4, 1000})
        list.setProperty(index, &three);
    EXPECT_EQ(Counted::live, before);
    EXPECT_EQ(list.numProperties(), 2);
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
    list.start();
    list.step();
    list.step();
    auto* found = dynamic_cast<FormatCodecIntProperty*>(list.openProperty(kPropertyCorrelation));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->getValue(), 2);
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
    for (int outside : {-1, 2, 3, 1 << 30})
        EXPECT_EQ(set.getProperty(outside), nullptr) << outside;
    std::unique_ptr<FormatCodecPropertyInterface> copy(set.clone());
    auto& members = dynamic_cast<Members&>(*copy);
    EXPECT_EQ(members.getNumProperties(), 2);
    EXPECT_NE(members.getProperty(1), set.getProperty(1));
    EXPECT_EQ(dynamic_cast<FormatCodecIntProperty*>(members.getProperty(1))->getValue(), 2);
    set.appendProperty(&one);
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
    double rotation = 5;
    geo.getScale(scale);
    geo.getResolution(resolution);
    geo.getRotation(rotation);
    EXPECT_EQ(scale.x, 1.0);
    EXPECT_EQ(resolution.y, 1.0);
    EXPECT_EQ(rotation, 0.0);
    EXPECT_FALSE(geo.hasCoordinateSystemDescription());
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
    geo.setHorizontalEPSGCode(0);
    EXPECT_FALSE(geo.hasHorizontalEPSGCode());
    geo.setGeoDescription(StringBuffer());
    EXPECT_FALSE(geo.hasGeoDescription());

    geo.setInsertionPoint(Point3d(100.5, 200.25, 0.0));
    geo.SetVerticalResolution(0.5);
    geo.setGeoDescription(AsciiStringBuffer("UTM 33"));
    std::unique_ptr<FormatCodecPropertyInterface> copy(geo.clone());
    auto& kept = dynamic_cast<FormatCodecGeoCorrelation&>(*copy);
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

} // namespace
} // namespace Ovin
