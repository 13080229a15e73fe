/*
 * Two filters that pull a row from each of two inputs and merge them byte by byte into one output
 * row, sized to the smaller width and height. One applies a bitwise operation picked once in the
 * constructor; the other adds the inputs by weight through a lookup table, after converting them
 * to a common RGB or gray model where needed. Both constructors return early if the inputs don't
 * fit together, and getNextRow then does nothing. Each output row takes one row from both inputs,
 * which keeps them aligned.
 */
#include <ovin/color/RgbGrayModel.h>
#include <ovin/color/RgbModel.h>
#include <ovin/filters/compose/Combine.h>

#include <algorithm>
#include <cstring>

namespace OvinFilters {

using Ovin::DataModelAttributes;

namespace {

template <class Operation>
void combineBytes(const unsigned char* a, const unsigned char* b, unsigned char* out, int bytes)
{
    const Operation operation;
    // The operations work on unsigned, so ~ also sets the bits above the byte; the cast drops
    // them. OrNot of 0x0F and 0x0F is 0xFFFFFFFF before the cast and 0xFF after.
    for (int i = 0; i < bytes; ++i)
        out[i] = std::uint8_t(operation(a[i], b[i]));
}

struct Or {
    unsigned operator()(unsigned a, unsigned b) const { return a | b; }
};
struct OrNot {
    unsigned operator()(unsigned a, unsigned b) const { return a | ~b; }
};
struct And {
    unsigned operator()(unsigned a, unsigned b) const { return a & b; }
};
struct AndNot {
    unsigned operator()(unsigned a, unsigned b) const { return a & ~b; }
};
struct Nor {
    unsigned operator()(unsigned a, unsigned b) const { return ~(a | b); }
};
struct Xor {
    unsigned operator()(unsigned a, unsigned b) const { return a ^ b; }
};
struct Xnor {
    unsigned operator()(unsigned a, unsigned b) const { return ~(a ^ b); }
};

using RowOperation = void (*)(const unsigned char*, const unsigned char*, unsigned char*, int);
// Indexed by Method, so the entries must keep the order of the enum from kOr to kXnor.
constexpr RowOperation kOperations[] = {combineBytes<Or>,  combineBytes<OrNot>, combineBytes<And>, combineBytes<AndNot>,
                                        combineBytes<Nor>, combineBytes<Xor>,   combineBytes<Xnor>};

Ovin::Size smallerOf(Ovin::Size a, Ovin::Size b)
{
    return {std::max(0, std::min(a.width, b.width)), std::max(0, std::min(a.height, b.height))};
}

} // namespace

BitwiseCombine::BitwiseCombine(Ovin::RowProviderInterface* first, Ovin::RowProviderInterface* second, Method method)
    : method_(method)
{
    // Equal depths are required because bytes are paired by position; the models themselves may
    // differ, and the output takes the first input's.
    if (first == nullptr || second == nullptr || method < kOr || method > kXnor ||
        first->dataModel()->bitsPerPixel() != second->dataModel()->bitsPerPixel())
        return;
    const Ovin::Size size = smallerOf(first->size(), second->size());
    init(size, *first->dataModel());
    connectInput(first);
    connectInput(second);
    // Each buffer holds a full input row, which may be wider than the output; only the output's
    // bytesPerRow() bytes are combined.
    firstRow_.setSize(first->bytesPerRow());
    secondRow_.setSize(second->bytesPerRow());
    width_ = size.width;
    height_ = size.height;
    rowsRemaining_ = height_;
    operation_ = kOperations[method];
}

BitwiseCombine::~BitwiseCombine() = default;

void BitwiseCombine::getNextRow(Ovin::DataBuffer& row)
{
    if (operation_ == nullptr || rowsRemaining_ <= 0)
        return;
    input(0)->getNextRow(firstRow_);
    input(1)->getNextRow(secondRow_);
    operation_(firstRow_.dataPtr(), secondRow_.dataPtr(), row.dataPtr(), bytesPerRow());
    --rowsRemaining_;
}

int BitwiseCombine::rowsRemaining()
{
    return rowsRemaining_;
}

namespace {

bool isRgbKind(DataModelAttributes::DataModelType type)
{
    return type == DataModelAttributes::kModelRgb || type == DataModelAttributes::kModelPalette;
}

bool isGrayKind(DataModelAttributes::DataModelType type)
{
    return type == DataModelAttributes::kModelGray || type == DataModelAttributes::kModelBitonal;
}

} // namespace

BlendedCombine::BlendedCombine(Ovin::RowProviderInterface* first, Ovin::RowProviderInterface* second,
                               unsigned char alpha)
{
    if (first == nullptr || second == nullptr)
        return;
    const DataModelAttributes::DataModelType a = first->dataModel()->dataModelType();
    const DataModelAttributes::DataModelType b = second->dataModel()->dataModelType();
    // Palette counts as RGB and bitonal as gray. Palette with bitonal therefore gives RGB, bitonal
    // with gray gives gray, and a model of another type ends the constructor below.
    const bool rgb =
        (isRgbKind(a) || isRgbKind(b)) && (isRgbKind(a) || isGrayKind(a)) && (isRgbKind(b) || isGrayKind(b));
    const bool gray = isGrayKind(a) && isGrayKind(b);
    if (!rgb && !gray)
        return;
    const Ovin::RgbModel rgbModel;
    const Ovin::RgbGrayModel grayModel;
    const Ovin::DataModel& wanted = rgb ? static_cast<const Ovin::DataModel&>(rgbModel) : grayModel;
    const DataModelAttributes::DataModelType kind =
        rgb ? DataModelAttributes::kModelRgb : DataModelAttributes::kModelGray;
    // Inputs already of the output's kind are taken as they are, keeping their own model.
    const auto connect = [&](Ovin::RowProviderInterface*& input) {
        return input->dataModel()->dataModelType() == kind ? connectInput(input) : connectInput(input, wanted);
    };
    const Ovin::Size size = smallerOf(first->size(), second->size());
    std::unique_ptr<Ovin::DataModel> model(a == kind ? first->dataModel()->clone() : wanted.clone());
    if (!connect(first))
        return;
    init(size, *model);
    if (!connect(second))
        return;
    firstRow_.setSize(first->bytesPerRow());
    secondRow_.setSize(second->bytesPerRow());
    width_ = size.width;
    height_ = size.height;
    rowsRemaining_ = height_;
    bytesPerPixel_ = rgb ? 4 : 1;
    products_.resize(256 * 256);
    for (int i = 0; i < 256; ++i)
        for (int j = 0; j < 256; ++j)
            products_[std::size_t(i * 256 + j)] = product(i, j);
    // Each weight picks one table row of 256 entries: for alpha 64 the first input uses row 64 and
    // the second row 191, from entries 16384 and 48896. The pointers hold only while products_
    // isn't resized.
    firstWeight_ = products_.data() + 256 * alpha;
    secondWeight_ = products_.data() + 256 * (255 - alpha);
    valid_ = true;
}

BlendedCombine::~BlendedCombine() = default;

void BlendedCombine::getNextRow(Ovin::DataBuffer& row)
{
    if (!valid_ || rowsRemaining_ <= 0)
        return;
    input(0)->getNextRow(firstRow_);
    input(1)->getNextRow(secondRow_);
    const unsigned char* a = firstRow_.dataPtr();
    const unsigned char* b = secondRow_.dataPtr();
    unsigned char* out = row.dataPtr();
    const int bytes = width_ * bytesPerPixel_;
    // The four bytes of an RGB pixel are blended alike. The cap keeps a sum above 255 from
    // wrapping in the cast.
    for (int i = 0; i < bytes; ++i)
        out[i] = std::uint8_t(std::min(255, firstWeight_[a[i]] + secondWeight_[b[i]]));
    --rowsRemaining_;
}

int BlendedCombine::rowsRemaining()
{
    return rowsRemaining_;
}

bool BlendedCombine::isValid() const
{
    // The constructor can return with only some inputs connected, so valid_, set as its last step,
    // has to be checked too.
    return valid_ && ImageFilter::isValid();
}

} // namespace OvinFilters
