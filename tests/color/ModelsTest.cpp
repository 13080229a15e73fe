// The colour models: attributes, copies, equality and which conversions they supply.

#include <ovin/base/OVINException.h>
#include <ovin/color/BitonalModel.h>
#include <ovin/color/HighDepthModels.h>
#include <ovin/color/RgbGrayModel.h>
#include <ovin/color/RgbModel.h>
#include <ovin/color/RgbPaletteModel.h>

#include "color/Rows.h"
#include "support/Thrown.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace Ovin;
using A = DataModelAttributes;
using Testing::thrownBy;

// The order is part of the contract: the model at index i has type number i + 1, and the tables in
// the tests below are indexed by the same position. A model inserted in the middle shifts every
// later row of those tables.
std::vector<std::unique_ptr<DataModel>> everyModel()
{
    std::vector<std::unique_ptr<DataModel>> models;
    models.emplace_back(new RgbModel());
    models.emplace_back(new RgbPaletteModel(4));
    models.emplace_back(new RgbGrayModel());
    models.emplace_back(new BitonalModel());
    models.emplace_back(new RgbModel5b());
    models.emplace_back(new RgbModel10());
    models.emplace_back(new RgbModel16i());
    models.emplace_back(new RgbModel16f());
    models.emplace_back(new RgbModel32f());
    models.emplace_back(new RgbGrayModel16i());
    models.emplace_back(new RgbGrayModel16f());
    models.emplace_back(new RgbGrayModel32f());
    return models;
}

// A cast across from one base to another, which yields null for a model without the colour
// interface. The callers use the result unchecked, so each model passed in has to implement it.
// The pointer is borrowed and lives as long as the model.
const ColorModelInterface* colour(const DataModel& model)
{
    return dynamic_cast<const ColorModelInterface*>(&model);
}

TEST(Models, Attributes)
{
    struct Case {
        int type, pixel, bpp, dataType, bitsUsed, order;
    };
    // Plain numbers pin the values of the enumerators as well as the choice of them. The bpp
    // column holds a code and not a count of bits: the first row has 3 there, but 32 in bitsUsed.
    const Case expected[] = {
        {1, 9, 3, 3, 32, 1},  {2, 8, 1, 3, 8, 1},    {3, 7, 1, 3, 8, 1},    {4, 6, 0, 3, 1, 1},
        {5, 2, 2, 7, 16, 1},  {6, 3, 3, 3, 32, 1},   {7, 4, 4, 3, 48, 1},   {8, 4, 4, 5, 64, 1},
        {9, 5, 5, 3, 128, 1}, {10, 11, 2, 3, 16, 0}, {11, 12, 2, 3, 16, 0}, {12, 13, 3, 3, 32, 0},
    };
    const auto models = everyModel();
    for (std::size_t i = 0; i < models.size(); ++i) {
        const DataModel& model = *models[i];
        const Case& c = expected[i];
        SCOPED_TRACE(c.type);
        EXPECT_EQ(model.dataModelType(), c.type);
        EXPECT_EQ(model.pixelType(), c.pixel);
        EXPECT_EQ(model.bitsPerPixel(), c.bpp);
        EXPECT_EQ(model.dataType(), c.dataType);
        EXPECT_EQ(model.bitsUsedPerPixel(), c.bitsUsed);
        EXPECT_EQ(model.channelOrder(), c.order);
        const std::unique_ptr<DataModel> copy(model.clone());
        EXPECT_EQ(copy->dataModelType(), c.type);
        EXPECT_TRUE(*copy == model);
        EXPECT_EQ(copy->channelOrder(), c.order);
        // The right-hand side is the expected answer: a model equals itself and none of the other
        // eleven in the list.
        for (const auto& other : models)
            EXPECT_EQ(*other == model, other.get() == &model);
    }
    EXPECT_EQ(models[4]->bitFields(), A::kFields555);
}

TEST(Models, ConstructorsLimitBitsUsed)
{
    // Values that are not a supported size snap to one instead of throwing: 40 becomes 32 here, 31
    // becomes 32 for RgbModel10, 50 becomes 64 for RgbModel16i and 100 becomes 128 for
    // RgbModel32f.
    EXPECT_EQ(RgbModel(40).bitsUsedPerPixel(), 32);
    EXPECT_EQ(RgbModel(24).bitsUsedPerPixel(), 24);
    // Bits used take part in the equality of RgbModel, so 24 and the default 32 are different
    // models.
    EXPECT_FALSE(RgbModel(24) == RgbModel());
    EXPECT_EQ(RgbModel10(31).bitsUsedPerPixel(), 32);
    EXPECT_EQ(RgbModel10(30).bitsUsedPerPixel(), 30);
    EXPECT_EQ(RgbModel16i(50).bitsUsedPerPixel(), 64);
    EXPECT_EQ(RgbModel32f(100).bitsUsedPerPixel(), 128);
    EXPECT_TRUE(RgbModel16i(RgbModelAttributes::kThreeChannels, A::kOrderBgra) == RgbModel16i());

    // These clones come from models with settings other than the defaults. A clone that simply
    // built a default RgbModel would report 32 bits here instead of 24, and a default RgbModel5b
    // would have the 555 fields instead of 565.
    const RgbModel bgr(RgbModelAttributes::kThreeChannels, A::kOrderBgra);
    const std::unique_ptr<DataModel> bgrCopy(bgr.clone());
    EXPECT_EQ(bgrCopy->bitsUsedPerPixel(), 24);
    EXPECT_EQ(bgrCopy->channelOrder(), A::kOrderBgra);
    const RgbModel10 ten(RgbModelAttributes::kThreeChannels, A::kOrderBgra);
    const std::unique_ptr<DataModel> tenCopy(ten.clone());
    EXPECT_EQ(tenCopy->bitsUsedPerPixel(), 30);
    EXPECT_EQ(tenCopy->channelOrder(), A::kOrderBgra);
    const RgbModel5b packed(RgbModelAttributes::kThreeChannels, A::kOrderRgba, A::kFields565);
    const std::unique_ptr<DataModel> packedCopy(packed.clone());
    EXPECT_EQ(packedCopy->bitFields(), A::kFields565);
    EXPECT_TRUE(*packedCopy == packed);
}

TEST(Models, InvalidChannelOrdersThrow)
{
    // Each construction sits in a lambda so that it throws inside thrownBy. The values 7 and 3 are
    // cast to the enum to show that a constructor has to refuse unknown orders too, not just
    // kOrderNone.
    const std::pair<std::function<void()>, const char*> cases[] = {
        {[] { RgbModel(RgbModelAttributes::kFourChannels, A::kOrderNone); },
         "RgbModel::constructor invalid channel order"},
        {[] { RgbModel10(RgbModelAttributes::kFourChannels, A::kOrderNone); },
         "RgbModel10::constructor invalid channel order"},
        {[] { RgbModel16i(RgbModelAttributes::kFourChannels, A::ChannelOrder(7)); },
         "RgbModel16i::constructor invalid channel order"},
        {[] { RgbModel16f(RgbModelAttributes::kFourChannels, A::kOrderNone); },
         "RgbModel16f::constructor invalid channel order"},
        {[] { RgbModel32f(RgbModelAttributes::kFourChannels, A::ChannelOrder(3)); },
         "RgbModel32f::constructor invalid channel order"},
        {[] { RgbModel5b(RgbModelAttributes::kFourChannels, A::kOrderNone, A::kFields555); },
         "RgbModel5b::constructor invalid channel order"},
    };
    for (const auto& [make, message] : cases) {
        const auto thrown = thrownBy<OVINException>(make);
        // The fatal form is needed because the next line dereferences the result; it also ends the
        // test at the first case that does not throw.
        ASSERT_TRUE(thrown) << message;
        EXPECT_EQ(thrown->getMessage(), AsciiStringBuffer(message));
    }
}

// Which types each model turns its rows into, and takes rows from, by its own stages or by handing the input back.
TEST(Models, ConversionsByType)
{
    // Rows follow the position in everyModel, while the members are type numbers. The two tables
    // are not mirror images, as one side alone may supply a conversion: type 4 to type 5 is absent
    // from to[3] but present in from[4], so a caller has to ask both models.
    const std::set<int> to[] = {{1, 3, 8, 9}, {1, 3},       {1, 2, 4},    {1, 2, 3}, {1, 3, 5, 8, 9}, {1, 3, 6, 8, 9},
                                {3, 7},       {1, 3, 8, 9}, {1, 3, 8, 9}, {3, 7},    {3, 8},          {3, 9}};
    const std::set<int> from[] = {{1, 2, 3, 4}, {3, 4},    {1, 2, 4}, {3}, {4, 5}, {3, 4, 6},
                                  {3, 4, 7},    {3, 4, 8}, {3, 4, 9}, {7}, {8},    {9}};
    const auto models = everyModel();
    for (std::size_t s = 0; s < models.size(); ++s) {
        for (std::size_t t = 0; t < models.size(); ++t) {
            const DataModel& source = *models[s];
            const DataModel& target = *models[t];
            const int sourceType = source.dataModelType(), targetType = target.dataModelType();
            SCOPED_TRACE(testing::Message() << sourceType << " to " << targetType);
            EXPECT_EQ(colour(source)->canConvertTo(colour(target)), to[s].count(targetType) == 1);
            EXPECT_EQ(colour(target)->canConvertFrom(colour(source)), from[t].count(sourceType) == 1);
            for (const bool bySource : {true, false}) {
                // The source is asked with the target's type and the target with the source's.
                // Pairs that are not offered are skipped before an input is allocated, so there is
                // nothing to release for them.
                if (!(bySource ? to[s] : from[t]).count(bySource ? targetType : sourceType))
                    continue;
                RowProviderInterface* input = Testing::oneRow(source, 3, {});
                RowProviderInterface* result = bySource ? colour(source)->getModelConversionTo(colour(target), input)
                                                        : colour(target)->getModelConversionFrom(colour(source), input);
                // The result is owned at once, so leaving early through the continue below still
                // frees it. For equal types it is the input itself, which therefore must not get a
                // second owner.
                const std::unique_ptr<RowProviderInterface> owned(result);
                if (sourceType == targetType) {
                    EXPECT_EQ(result, input);
                    continue;
                }
                EXPECT_EQ(result->dataModel()->dataModelType(), targetType);
                EXPECT_EQ(result->size(), Size(3, 1));
                // The input of the result must be the very row source passed in, so the conversion
                // is a single stage; with a chain of two, the outer one would report the inner one
                // here.
                EXPECT_EQ(dynamic_cast<ColorConversion*>(result)->input(), input);
            }
        }
    }
}

TEST(Models, UnknownModelsGiveTheInputBack)
{
    // A colour model's interface whose object is no data model.
    struct Stranger : ColorModelInterface {
        bool canConvertTo(const ColorModelInterface*) const override { return true; }
        RowProviderInterface* getModelConversionTo(const ColorModelInterface*, RowProviderInterface*) const override
        {
            return nullptr;
        }
        bool canConvertFrom(const ColorModelInterface*) const override { return true; }
        RowProviderInterface* getModelConversionFrom(const ColorModelInterface*, RowProviderInterface*) const override
        {
            return nullptr;
        }
    } stranger;
    for (const auto& model : everyModel()) {
        EXPECT_FALSE(colour(*model)->canConvertTo(nullptr));
        EXPECT_FALSE(colour(*model)->canConvertFrom(&stranger));
        // Ownership stays here, because each call below has to hand the same pointer back without
        // building a stage around it.
        const std::unique_ptr<RowProviderInterface> input(Testing::oneRow(*model, 1, {}));
        EXPECT_EQ(colour(*model)->getModelConversionTo(nullptr, input.get()), input.get());
        EXPECT_EQ(colour(*model)->getModelConversionFrom(nullptr, input.get()), input.get());
    }
}

TEST(Models, PackedRgbComparesItsFields)
{
    const RgbModel5b fives;
    const RgbModel5b sixes(RgbModelAttributes::kFourChannels, A::kOrderRgba, A::kFields565);
    const RgbModel5b blueFirst(RgbModelAttributes::kFourChannels, A::kOrderBgra, A::kFields555);
    // The bit fields decide: 555 against 565 is refused, although both models have the same type
    // number. A blue-first model with matching fields is accepted, and its rows come back
    // untouched.
    EXPECT_FALSE(fives.canConvertTo(&sixes));
    EXPECT_TRUE(fives.canConvertTo(&blueFirst));
    const std::unique_ptr<RowProviderInterface> input(Testing::oneRow(fives, 1, {}));
    EXPECT_EQ(fives.getModelConversionTo(&blueFirst, input.get()), input.get());
}

TEST(Models, IsRgbAndConvertToRgba)
{
    EXPECT_TRUE(RgbModel::isRgb(A::kModelRgb5b));
    EXPECT_FALSE(RgbModel::isRgb(A::kModelRgb10));
    EXPECT_FALSE(RgbModel::isRgb(A::kModelGray));

    RowProviderInterface* rgb = Testing::oneRow(RgbModel(24), 2, {});
    EXPECT_EQ(RgbModel::convertToRgba(rgb), rgb);
    // The same pointer came back and no stage owns it, so it is released by hand, exactly once.
    delete rgb;
    const std::unique_ptr<RowProviderInterface> fromGray(
        RgbModel::convertToRgba(Testing::oneRow(RgbGrayModel(), 2, {})));
    EXPECT_EQ(fromGray->dataModel()->dataModelType(), A::kModelRgb);
    const std::unique_ptr<RowProviderInterface> sixteen(Testing::oneRow(RgbModel16i(), 2, {}));
    // Two kinds of refusal follow. RgbModel16i rows give null, while RgbGrayModel16i rows come
    // back unconverted, so a result that is not null may still not be RGB. A caller has to check
    // the data model as well. In both cases the input still belongs to the caller.
    EXPECT_EQ(RgbModel::convertToRgba(sixteen.get()), nullptr);
    const std::unique_ptr<RowProviderInterface> deepGray(Testing::oneRow(RgbGrayModel16i(), 2, {}));
    EXPECT_EQ(RgbModel::convertToRgba(deepGray.get()), deepGray.get());
}

TEST(Models, GrayAlphas)
{
    const RgbGrayModel gray;
    EXPECT_TRUE(gray.isOpaque(17));
    // The model is const, yet its alpha changes: the setter is a const method, so constness does
    // not protect the alphas of a shared model.
    gray.setTransparent(17);
    EXPECT_TRUE(gray.isTransparent(17));
    const std::unique_ptr<DataModel> copy(gray.clone());
    EXPECT_TRUE(dynamic_cast<RgbGrayModel&>(*copy).isTransparent(17));

    BitonalModel bitonal;
    bitonal.setAlpha(0, 0);
    // Index 2 is outside the two levels of this model. The call must not throw, and the 9 must not
    // show: the index reads as 255 afterwards. RgbPaletteModel differs, as its alpha reads 0 for a
    // bad index.
    bitonal.setAlpha(2, 9);
    const std::unique_ptr<DataModel> bitonalCopy(bitonal.clone());
    const auto& copied = dynamic_cast<BitonalModel&>(*bitonalCopy);
    EXPECT_EQ(copied.alpha(0), 0);
    EXPECT_EQ(copied.alpha(2), 255);
}

TEST(Palette, Constructors)
{
    // Only the first two colours are spelled out, and the checks below look at no others.
    RgbColor colours[256] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    struct Case {
        RgbPaletteModel model;
        int entries, bitsUsed;
        RgbColor first, second;
    };
    const RgbColor black(0, 0, 0, 255), gray(128, 128, 128, 255);
    // Counts are held between 2 and 256. With one colour supplied, the second entry is filled with
    // mid gray; with none taken from the array, the first is black. In the three-argument form the
    // bits cap the count: 4 bits allow 16 of the 100 colours, 40 bits allow all 100, and -3 falls
    // back to 2 entries, though bitsUsed still reports 40 or -3 as given.
    const Case cases[] = {
        {RgbPaletteModel(1), 2, 2, black, black},
        {RgbPaletteModel(300), 256, 8, black, black},
        {RgbPaletteModel(-5), 2, 2, black, black},
        {RgbPaletteModel(1, colours), 2, 2, colours[0], gray},
        {RgbPaletteModel(0, colours), 2, 2, black, gray},
        {RgbPaletteModel(2, colours), 2, 8, colours[0], colours[1]},
        {RgbPaletteModel(4, 100, colours), 16, 4, colours[0], colours[1]},
        {RgbPaletteModel(40, 100, colours), 100, 40, colours[0], colours[1]},
        {RgbPaletteModel(-3, 100, colours), 2, -3, colours[0], colours[1]},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.model.numEntries(), c.entries);
        EXPECT_EQ(c.model.bitsUsedPerPixel(), c.bitsUsed);
        RgbColor out[2];
        c.model.getEntries(0, 2, out);
        EXPECT_EQ(out[0], c.first);
        EXPECT_EQ(out[1], c.second);
    }
}

TEST(Palette, EntryRanges)
{
    const RgbColor colours[256] = {};
    RgbColor out[20];
    const RgbPaletteModel full(256);
    const RgbPaletteModel small(16, colours);
    // Returns whether the call threw, and checks the message and type on the way, so the lines
    // below need to state only the range.
    auto setThrows = [&](const RgbPaletteModel& palette, int start, int count) {
        const auto thrown = thrownBy<RgbPaletteModelException>([&] { palette.setEntries(start, count, colours); });
        if (thrown) {
            EXPECT_EQ(thrown->getMessage(), AsciiStringBuffer("Attempt to set invalid palette entries"));
            EXPECT_EQ(thrown->getExceptionType(), RgbPaletteModelException::kInvalidEntries);
        }
        return thrown != nullptr;
    };
    auto getThrows = [&](const RgbPaletteModel& palette, int start, int count) {
        const auto thrown = thrownBy<RgbPaletteModelException>([&] { palette.getEntries(start, count, out); });
        if (thrown) {
            EXPECT_EQ(thrown->getMessage(), AsciiStringBuffer("Attempt to get invalid palette entries"));
        }
        return thrown != nullptr;
    };
    // 250 + 6 ends exactly at 256 and is allowed; one more entry is not.
    EXPECT_FALSE(setThrows(full, 250, 6));
    EXPECT_TRUE(setThrows(full, 250, 7));
    EXPECT_TRUE(setThrows(full, -1, 1));
    EXPECT_TRUE(setThrows(full, 4, -2));
    // Start plus count exceeds the largest int here, so a range check that merely adds the two
    // could wrap to a negative sum and let the call through.
    EXPECT_TRUE(setThrows(full, 0x7FFFFFFF, 8));
    // Writing is not bounded by numEntries: slot 20 of a 16-entry palette is accepted, and the
    // count stays 16. Reading is bounded by it, so 17 entries are refused.
    EXPECT_FALSE(setThrows(small, 20, 1));
    EXPECT_EQ(small.numEntries(), 16);
    EXPECT_TRUE(getThrows(small, 0, 17));
    EXPECT_TRUE(getThrows(small, -1, 1));
    EXPECT_TRUE(getThrows(small, 2, -1));
    EXPECT_TRUE(getThrows(small, 0x7FFFFFF0, 0x20));
    EXPECT_FALSE(getThrows(small, 0, 16));
    const RgbPaletteModel twoBits(2, 4, colours);
    // Entries 2 to 4 are asked for, but two bits address only 0 to 3.
    EXPECT_TRUE(setThrows(twoBits, 2, 3));
}

TEST(Palette, AlphasAndTransparency)
{
    const RgbPaletteModel palette(4);
    EXPECT_FALSE(palette.isTransparent(300));
    // An index past the table is ignored without an exception.
    palette.setTransparent(300);
    palette.setTransparent(2);
    EXPECT_TRUE(palette.isTransparent(2));
    // Entry 5 lies beyond the four asked for in the constructor, yet its alpha is kept. As 7 is
    // neither 0 nor 255, the entry counts as neither transparent nor opaque.
    palette.setAlpha(5, 7);
    EXPECT_EQ(palette.alpha(5), 7);
    EXPECT_FALSE(palette.isTransparent(5) || palette.isOpaque(5));
    palette.setAlpha(-1, 0);
    palette.setAlpha(256, 0);
    // Indexes outside 0 to 255 read as alpha 0, but that does not make them transparent:
    // isTransparent(300) is false above.
    EXPECT_EQ(palette.alpha(-1), 0);
    EXPECT_EQ(palette.alpha(256), 0);
    EXPECT_TRUE(palette.isOpaque(3));
}

TEST(Palette, EqualityAndNearest)
{
    // The two arrays differ only in alpha, and equality must overlook that. The number of entries
    // does count, and so does the type of the model.
    const RgbColor a[] = {{0, 0, 0, 255}, {10, 0, 0, 255}, {0, 10, 0, 255}};
    const RgbColor b[] = {{0, 0, 0, 0}, {10, 0, 0, 3}, {0, 10, 0, 255}};
    const RgbPaletteModel first(3, a), second(3, b), shorter(2, a);
    EXPECT_TRUE(first == second);
    EXPECT_TRUE(first != shorter);
    EXPECT_FALSE(first == RgbGrayModel());
    // All three entries are equally far away, with a squared distance of 25 + 25 = 50, so the
    // lowest index wins. For {1, 9, 0} the distances are 82, 162 and 2, which picks entry 2.
    EXPECT_EQ(first.nearestColorIndex({5, 5, 0}), 0);
    EXPECT_EQ(first.nearestColorIndex({10, 0, 0}), 1);
    EXPECT_EQ(first.nearestColorIndex({1, 9, 0}), 2);
    const std::unique_ptr<DataModel> copy(second.clone());
    EXPECT_TRUE(*copy == first);
    // Equality ignores alpha, so the copied alphas have to be checked separately.
    EXPECT_EQ(dynamic_cast<RgbPaletteModel&>(*copy).alpha(1), 3);
}

} // namespace
