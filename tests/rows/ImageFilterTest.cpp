/*
 * Checks the base that pipeline stages build on: connecting inputs, setting up with init,
 * reporting misuse, and forwarding spans and colours. Small stages derived from it stand in for
 * real ones, while PatternSource inputs count deletions in a Log to show who owns what. Inputs are
 * connected before init. A successful connectInput hands the input to the filter and may replace
 * the caller's pointer with a conversion stage; a refused input stays with the caller.
 */
#include <ovin/pixel/ColorModelInterface.h>
#include <ovin/rows/ImageFilter.h>
#include <ovin/rows/ImageFilterException.h>

#include "rows/RowFixtures.h"
#include "support/Thrown.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace Testing;

namespace {

/// The least stage: passes its single input's rows on.
class PassThrough : public ImageFilter {
public:
    void getNextRow(DataBuffer& row) override { input(0)->getNextRow(row); }
    int rowsRemaining() override { return input(0)->rowsRemaining(); }
};

/// A colour model that converts to and from the model types it is given, and records who made each stage.
class FakeColorModel : public DataModel, public ColorModelInterface {
public:
    FakeColorModel(DataModelType type, std::set<int> to, std::set<int> from)
        : DataModel(type, kDataUnsigned, kBits8), to_(std::move(to)), from_(std::move(from))
    {}
    // PatternSource keeps a clone of its model, so this must return the full type; otherwise the
    // conversion interface would be lost on the way to connectInput.
    DataModel* clone() const override { return new FakeColorModel(*this); }

    bool canConvertTo(const ColorModelInterface* target) const override { return to_.count(typeOf(target)) > 0; }
    // Both directions build the same kind of stage, with the target's model as its output: here
    // that is the argument, in getModelConversionFrom it is this model itself.
    RowProviderInterface* getModelConversionTo(const ColorModelInterface* target,
                                               RowProviderInterface* input) const override
    {
        return stage(input, target, "to");
    }
    bool canConvertFrom(const ColorModelInterface* source) const override { return from_.count(typeOf(source)) > 0; }
    RowProviderInterface* getModelConversionFrom(const ColorModelInterface*, RowProviderInterface* input) const override
    {
        return stage(input, this, "from");
    }

    /// Stages made by this model: the model that made it and the direction.
    class Stage : public PassThrough {
    public:
        Stage(RowProviderInterface* input, const DataModel& target, std::string how) : how(std::move(how))
        {
            // Connecting comes first, since a filter's setup expects its inputs; the stage then
            // owns `input` and takes over its size.
            connectInput(input);
            init(input->size(), target);
        }
        std::string how;
    };

private:
    // The two classes are unrelated bases, so dynamic_cast is what gets from one to the other. The
    // result is used unchecked: a model passed in must derive from both.
    static int typeOf(const ColorModelInterface* model)
    {
        return dynamic_cast<const DataModel*>(model)->dataModelType();
    }
    RowProviderInterface* stage(RowProviderInterface* input, const ColorModelInterface* target, const char* how) const
    {
        return new Stage(input, *dynamic_cast<const DataModel*>(target), how);
    }

    std::set<int> to_, from_;
};

const Size kSize(7, 3);

/// A stage that adds `step` to a gray pixel's level, after the stages below it.
class Brighten : public PassThrough {
public:
    Brighten(int step, RowProviderInterface* input) : step_(step)
    {
        connectInput(input);
        init(kSize);
    }
    // The base call first lets the stages below change the pixel, then this one adds its step,
    // wrapping at 256.
    void convertColor(ImagePixel& pixel) const override
    {
        ImageFilter::convertColor(pixel);
        pixel.setValue8(static_cast<std::uint8_t>(pixel.value8() + step_));
    }

private:
    int step_;
};

} // namespace

// Eleven inputs must keep their order and addresses, live as long as the filter and be deleted
// with it, once each.
TEST(ImageFilter, OwnsEveryInputBeyondTheInlineFive)
{
    Log log;
    {
        PassThrough filter;
        std::vector<RowProviderInterface*> given;
        for (int i = 0; i < 11; ++i) {
            RowProviderInterface* input = new PatternSource(kSize, Attributes::kBits8, &log);
            given.push_back(input);
            ASSERT_TRUE(filter.connectInput(input));
            EXPECT_EQ(input, given.back());
        }
        ASSERT_EQ(filter.numInputs(), 11);
        for (int i = 0; i < 11; ++i)
            EXPECT_EQ(filter.input(i), given[i]);
        EXPECT_EQ(log.deleted, 0);
    }
    EXPECT_EQ(log.deleted, 11);
}

// An equal model needs no conversion stage, so the pointer stays the same. A null input is refused
// and does not count.
TEST(ImageFilter, ConnectsAnEqualModelAsItIs)
{
    PassThrough filter;
    RowProviderInterface* input = new PatternSource(kSize, Attributes::kBits32);
    RowProviderInterface* given = input;
    EXPECT_TRUE(filter.connectInput(input, *input->dataModel()));
    EXPECT_EQ(input, given);
    RowProviderInterface* none = nullptr;
    EXPECT_FALSE(filter.connectInput(none));
    EXPECT_EQ(filter.numInputs(), 1);
}

TEST(ImageFilter, AsksTheSourceModelFirstThenTheTarget)
{
    using M = Attributes;
    // The source is RGB and the target gray, so a conversion exists when `sourceTo` holds gray or
    // `targetFrom` holds RGB.
    struct Case {
        std::set<int> sourceTo, targetFrom;
        const char* made; // null: no conversion
    } const cases[] = {
        {{M::kModelGray}, {M::kModelRgb}, "to"}, // both could: the source's wins
        {{M::kModelGray}, {}, "to"},
        {{}, {M::kModelRgb}, "from"},
        {{M::kModelPalette}, {M::kModelBitonal}, nullptr}, // each converts, but not this pair
        {{}, {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.made ? c.made : "none");
        const FakeColorModel source(M::kModelRgb, c.sourceTo, {});
        const FakeColorModel target(M::kModelGray, {}, c.targetFrom);
        Log log;
        PassThrough filter;
        RowProviderInterface* input = new PatternSource(kSize, source, &log);
        RowProviderInterface* given = input;
        const bool connected = filter.connectInput(input, target);
        EXPECT_EQ(connected, c.made != nullptr);
        // Refusal leaves the pointer and the filter untouched, so the test still owns the input
        // and has to delete it.
        if (!connected) {
            EXPECT_EQ(input, given);
            EXPECT_EQ(filter.numInputs(), 0);
            delete input;
            continue;
        }
        // On success `input` points to the new stage. The filter owns the stage and the stage owns
        // the original source, so nothing is deleted here.
        auto* stage = dynamic_cast<FakeColorModel::Stage*>(input);
        ASSERT_NE(stage, nullptr);
        EXPECT_EQ(stage->how, c.made);
        EXPECT_EQ(stage->input(0), given);
        EXPECT_EQ(filter.input(0), input);
        EXPECT_EQ(input->dataModel()->dataModelType(), M::kModelGray);
        EXPECT_EQ(log.deleted, 0);
    }
}

TEST(ImageFilter, RefusesModelsThatAreNotColourModels)
{
    PassThrough filter;
    RowProviderInterface* input = new PatternSource(kSize, Attributes::kBits8);
    RowProviderInterface* given = input;
    EXPECT_FALSE(filter.connectInput(input, DataModel(Attributes::kDataUnsigned, Attributes::kBits16, 16)));
    EXPECT_EQ(input, given);
    EXPECT_EQ(filter.numInputs(), 0);
    delete input;
}

TEST(ImageFilter, ThrowsItsMisusesAndStaysAsItWas)
{
    using E = ImageFilterException;
    // A failed ASSERT leaves only this lambda, so the checks after it still run.
    auto expectThrow = [](auto action, E::ExceptionType type, const char* message) {
        auto thrown = thrownBy<E>(action);
        ASSERT_NE(thrown, nullptr) << message;
        EXPECT_EQ(thrown->getExceptionType(), type);
        EXPECT_EQ(messageOf(*thrown), message);
    };

    PassThrough filter;
    expectThrow([&] { filter.input(0); }, E::kNoValidInputs, "No valid inputs");
    expectThrow([&] { filter.init(kSize); }, E::kNoValidInputs, "No valid inputs");
    expectThrow([&] { filter.size(); }, E::kNotInitialized, "Init has not been called");
    expectThrow([&] { filter.dataModel(); }, E::kNotInitialized, "Init has not been called");
    expectThrow([&] { filter.bytesPerRow(); }, E::kNotInitialized, "Init has not been called");

    for (int i = 0; i < 2; ++i) {
        RowProviderInterface* input = new PatternSource(kSize, Attributes::kBits8);
        filter.connectInput(input);
    }
    // With a size alone, init accepts exactly one input. The failed call must not count as init,
    // or the two-argument call below would throw.
    expectThrow([&] { filter.init(kSize); }, E::kTooManyInputs, "Too many connected inputs");
    EXPECT_FALSE(filter.isValid());

    filter.init(Size(40, 2), DataModel(Attributes::kDataUnsigned, Attributes::kBits16, 12));
    // Two inputs are still connected, yet it is the repeated call that gets reported.
    expectThrow([&] { filter.init(kSize); }, E::kAlreadyInitialized, "Init has already been called");
    expectThrow([&] { filter.init(kSize, *filter.input(0)->dataModel()); }, E::kAlreadyInitialized,
                "Init has already been called");
    // The first init's values remain: 40 pixels of 2 bytes make 80 bytes per row.
    EXPECT_EQ(filter.size(), Size(40, 2));
    EXPECT_EQ(filter.dataModel()->bitsUsedPerPixel(), 12);
    EXPECT_EQ(filter.bytesPerRow(), 80);
    expectThrow([&] { filter.input(2); }, E::kNoValidInputs, "No valid inputs");
}

TEST(ImageFilter, IsValidOnlyWithInitAndValidInputs)
{
    PassThrough filter;
    RowProviderInterface* good = new PatternSource(kSize, Attributes::kBits8);
    filter.connectInput(good);
    EXPECT_FALSE(filter.isValid());
    filter.init(kSize);
    EXPECT_TRUE(filter.isValid());

    PassThrough mixed;
    RowProviderInterface* first = new PatternSource(kSize, Attributes::kBits8);
    RowProviderInterface* bad = new PatternSource(kSize, Attributes::kBits8, nullptr, false);
    mixed.connectInput(first);
    mixed.connectInput(bad);
    // Two inputs require the model to be named. init accepts the invalid input; isValid then
    // reports it.
    mixed.init(kSize, *first->dataModel());
    EXPECT_FALSE(mixed.isValid());
}

TEST(ImageFilter, ForwardsSpansOnlyFromOneInputOfItsOwnSize)
{
    for (const Size output : {kSize, Size(kSize.width + 1, kSize.height)}) {
        const bool same = output == kSize;
        SCOPED_TRACE(same ? "same size" : "other size");
        PassThrough filter;
        auto* source = new PatternSource(kSize, Attributes::kBits8);
        source->setSpans({{1, 2}, {5, 1}});
        // connectInput takes the pointer by reference, so it needs a variable of the interface
        // type beside the `source` used for setSpans.
        RowProviderInterface* input = source;
        filter.connectInput(input);
        filter.init(output);

        EXPECT_EQ(filter.hasSpanInfo(), same);
        EXPECT_EQ(filter.numSpans(), same ? 2 : 1);
        int start = -1, count = -1;
        if (same) {
            for (int pass = 0; pass < 2; ++pass) {
                ASSERT_TRUE(filter.getNextSpan(start, count));
                EXPECT_EQ(std::pair(start, count), std::pair(1, 2));
                ASSERT_TRUE(filter.getNextSpan(start, count));
                EXPECT_EQ(std::pair(start, count), std::pair(5, 1));
                EXPECT_FALSE(filter.getNextSpan(start, count));
                // Restarting the filter must rewind the source, or the second pass would find no
                // runs.
                filter.restartSpans();
            }
        } else {
            // Runs of a 7-pixel input do not describe an 8-pixel output, so the whole row (0, 8)
            // is given each time, without a restart.
            for (int pass = 0; pass < 3; ++pass) {
                ASSERT_TRUE(filter.getNextSpan(start, count));
                EXPECT_EQ(std::pair(start, count), std::pair(0, output.width));
            }
        }
    }
}

TEST(ImageFilter, ConvertsColoursThroughTheFirstFilterBelow)
{
    // top(+1) over [a plain source, middle(+10) over bottom(+100) over a source, other(+50)]
    PassThrough top;
    RowProviderInterface* in = new PatternSource(kSize, Attributes::kBits8);
    top.connectInput(in);
    in = new Brighten(10, new Brighten(100, new PatternSource(kSize, Attributes::kBits8)));
    top.connectInput(in);
    in = new Brighten(50, new PatternSource(kSize, Attributes::kBits8));
    top.connectInput(in);

    ImagePixel pixel = ImagePixel::gray(5);
    // The plain source is passed over and the middle stage is the first filter: 5 becomes 105 at
    // the bottom, then 115. The +50 input is not consulted, and `top` needs no init for this.
    top.convertColor(pixel);
    EXPECT_EQ(pixel.value8(), 5 + 100 + 10);

    ImagePixel alone = ImagePixel::gray(5);
    Brighten(3, new PatternSource(kSize, Attributes::kBits8)).convertColor(alone);
    EXPECT_EQ(alone.value8(), 8);
}
