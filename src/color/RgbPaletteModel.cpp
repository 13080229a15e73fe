/*
 * Implements a palette colour model with room for 256 entries, together with the row converters
 * into and out of it. The model acts as a factory: its conversion getters wrap a row provider in a
 * converter when the other model's kind is supported and hand the same provider back otherwise.
 * ConvertPaletteTo copies the palette into lookup tables in its constructor, so later edits to the
 * palette don't reach a conversion already built. ConvertToPalette goes the other way and
 * publishes a palette in which the incoming sample value serves as the index.
 */
#include <ovin/color/RgbPaletteModel.h>

#include <ovin/color/RgbGrayModel.h>

#include "color/Bits.h"
#include "color/GraySum.h"
#include "color/Lookup.h"
#include "color/ModelKind.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace Ovin {

namespace {

constexpr RgbColor kOpaqueBlack(0, 0, 0, 255);
constexpr RgbColor kMidGray(128, 128, 128, 255);

int bitsFor(int count)
{
    return count < 2 ? 2 : 8;
}

[[noreturn]] void refuse(const char* message)
{
    // What is thrown is a pointer to a heap object, so a handler has to catch the pointer type and
    // becomes responsible for deleting it.
    throw new RgbPaletteModelException(AsciiStringBuffer(message), RgbPaletteModelException::kInvalidEntries);
}

} // namespace

RgbPaletteModelException::RgbPaletteModelException(const StringBuffer& message, ExceptionType type)
    : OVINException(message), type_(type)
{}

RgbPaletteModelException::RgbPaletteModelException(const RgbPaletteModelException& other) = default;

RgbPaletteModelException::~RgbPaletteModelException() = default;

RgbPaletteModelException::ExceptionType RgbPaletteModelException::getExceptionType() const
{
    return type_;
}

RgbPaletteModel::RgbPaletteModel(int count) : RgbModel(kModelPalette, kBits8, bitsFor(count))
{
    entries_.fill(kOpaqueBlack);
    // All slots are filled whatever the count; count_ is just the advertised size. A request for 0
    // gives two black entries, one for 1000 gives 256.
    count_ = std::clamp(count, 2, 256);
}

RgbPaletteModel::RgbPaletteModel(int count, const RgbColor* colours) : RgbPaletteModel(bitsFor(count), count, colours)
{}

RgbPaletteModel::RgbPaletteModel(int bitsUsed, int count, const RgbColor* colours)
    : RgbModel(kModelPalette, kBits8, bitsUsed)
{
    entries_.fill(kOpaqueBlack);
    // A count below 2 still produces a two-entry palette: a single supplied colour goes into entry
    // 0, which otherwise stays opaque black, and entry 1 becomes mid gray.
    if (count < 2) {
        count_ = 2;
        if (count == 1 && colours)
            entries_[0] = colours[0];
        entries_[1] = kMidGray;
        return;
    }
    // The limit depends on the bit depth held by the base class, which is built before this body
    // runs. With 4 bits used, a count of 20 keeps the first 16 colours.
    count_ = std::min(count, entryLimit());
    if (colours)
        std::copy_n(colours, count_, entries_.begin());
}

RgbPaletteModel::RgbPaletteModel(DataModelType type, BitsPerPixel bpp, int count) : RgbModel(type, bpp, bitsFor(count))
{
    entries_.fill(kOpaqueBlack);
    count_ = std::clamp(count, 2, 256);
}

RgbPaletteModel::~RgbPaletteModel() = default;

int RgbPaletteModel::entryLimit() const
{
    // Clamping the shift to 1..8 gives limits from 2 to 256, so an unusual bit depth can't lead
    // past the last slot.
    return 1 << std::clamp(bitsUsedPerPixel(), 1, 8);
}

DataModel* RgbPaletteModel::clone() const
{
    // The bit depth is passed explicitly because deriving it from the count would change it: a
    // 4-bit palette of 16 entries would come back as 8 bits.
    return new RgbPaletteModel(bitsUsedPerPixel(), count_, entries_.data());
}

bool RgbPaletteModel::operator==(const DataModel& other) const
{
    if (other.dataModelType() != kModelPalette)
        return false;
    const auto* palette = dynamic_cast<const RgbPaletteModel*>(&other);
    if (!palette || palette->bitsUsedPerPixel() != bitsUsedPerPixel() || palette->count_ != count_)
        return false;
    // Alpha is left out of the comparison, so two palettes that differ just in transparency count
    // as equal.
    return std::equal(entries_.begin(), entries_.begin() + count_, palette->entries_.begin(),
                      [](RgbColor a, RgbColor b) { return a.red == b.red && a.green == b.green && a.blue == b.blue; });
}

bool RgbPaletteModel::canConvertTo(const ColorModelInterface* target) const
{
    return isKind(modelKind(target), kModelRgb, kModelGray);
}

RowProviderInterface* RgbPaletteModel::getModelConversionTo(const ColorModelInterface* target,
                                                            RowProviderInterface* input) const
{
    const int kind = modelKind(target);
    // This test has to match the one in canConvertTo, or a caller could be promised a conversion
    // and get its input back unwrapped.
    if (isKind(kind, kModelRgb, kModelGray))
        return new ConvertPaletteTo(input, static_cast<DataModelType>(kind));
    return input;
}

bool RgbPaletteModel::canConvertFrom(const ColorModelInterface* source) const
{
    return isKind(modelKind(source), kModelBitonal, kModelGray);
}

RowProviderInterface* RgbPaletteModel::getModelConversionFrom(const ColorModelInterface* source,
                                                              RowProviderInterface* input) const
{
    const int kind = modelKind(source);
    if (isKind(kind, kModelBitonal, kModelGray))
        return new ConvertToPalette(input, static_cast<DataModelType>(kind));
    return input;
}

void RgbPaletteModel::setEntries(int start, int count, const RgbColor* colours) const
{
    // The sum is formed in 64 bits since start + count could overflow int. The bound is the
    // capacity of the bit depth rather than count_, so slots past the current size can be filled,
    // but count_ doesn't grow and getEntries still stops at it. A count of 0 is accepted even with
    // a null pointer.
    if (start < 0 || count < 0 || std::int64_t(start) + count > entryLimit() || (count > 0 && !colours))
        refuse("Attempt to set invalid palette entries");
    std::copy_n(colours, count, entries_.begin() + start);
}

void RgbPaletteModel::getEntries(int start, int count, RgbColor* colours) const
{
    if (start < 0 || count < 0 || std::int64_t(start) + count > count_ || (count > 0 && !colours))
        refuse("Attempt to get invalid palette entries");
    std::copy_n(entries_.begin() + start, count, colours);
}

unsigned char RgbPaletteModel::alpha(int index) const
{
    // The check covers all 256 slots, not just those below count_. An index outside them gives 0,
    // the same value as a fully transparent entry.
    return index >= 0 && index < 256 ? entries_[index].alpha : 0;
}

void RgbPaletteModel::setAlpha(int index, unsigned char alpha) const
{
    if (index >= 0 && index < 256)
        entries_[index].alpha = alpha;
}

bool RgbPaletteModel::isTransparent(int index) const
{
    // An index that inPalette turns down is reported as neither transparent nor opaque.
    return inPalette(index) && entries_[index].alpha == 0;
}

void RgbPaletteModel::setTransparent(int index) const
{
    if (inPalette(index))
        entries_[index].alpha = 0;
}

bool RgbPaletteModel::isOpaque(int index) const
{
    return inPalette(index) && entries_[index].alpha == 255;
}

void RgbPaletteModel::setOpaque(int index) const
{
    if (inPalette(index))
        entries_[index].alpha = 255;
}

int RgbPaletteModel::nearestColorIndex(RgbColor colour) const
{
    int best = 0;
    int bestDistance = 200000; // above 3 x 255², so that entry 0 is always a candidate
    for (int index = 0; index < count_; ++index) {
        const int red = colour.red - entries_[index].red;
        const int green = colour.green - entries_[index].green;
        const int blue = colour.blue - entries_[index].blue;
        const int distance = red * red + green * green + blue * blue;
        // The strict comparison lets the lowest index win a tie: between black and (128, 128,
        // 128), the colour (64, 64, 64) is 12288 away from both and gets whichever comes first.
        // Alpha plays no part.
        if (distance < bestDistance) {
            best = index;
            bestDistance = distance;
            if (distance == 0)
                break;
        }
    }
    return best;
}

ConvertPaletteTo::ConvertPaletteTo(RowProviderInterface* input, DataModelType targetType)
    : ColorConversion(input, nullptr), target_(targetType)
{
    // These defaults cover indexes past the palette's count, and the whole table when the input's
    // model isn't an RgbPaletteModel, so that a stray index in a row still maps to black.
    colors_.fill(kOpaqueBlack);
    grays_.fill(0);
    int count = 0;
    if (const auto* palette = dynamic_cast<const RgbPaletteModel*>(this->input()->dataModel())) {
        count = palette->numEntries();
        palette->getEntries(0, count, colors_.data());
    }
    words_ = wordsOf(colors_);
    if (targetType == kModelGray) {
        RgbGrayModel output;
        for (int index = 0; index < count; ++index) {
            const RgbColor colour = colors_[index];
            grays_[index] = static_cast<std::uint8_t>(Gray::sum(colour.red, colour.green, colour.blue));
            // Entries that reduce to the same gray share one alpha slot, and the last one wins: if
            // entries 3 and 9 both become gray 100, level 100 takes the alpha of entry 9.
            output.setAlpha(grays_[index], colour.alpha);
        }
        setOutput(output);
        return;
    }
    // Just the real entries are examined. One translucent entry is enough to select 32 bits, and
    // with no palette the empty range counts as opaque.
    const bool opaque =
        std::all_of(colors_.begin(), colors_.begin() + count, [](RgbColor colour) { return colour.alpha == 255; });
    setOutput(RgbModel(opaque ? 24 : 32));
}

void ConvertPaletteTo::convertRow(DataBuffer& row)
{
    const std::uint8_t* in = nextInputRow();
    std::uint8_t* out = row.dataPtr();
    const int count = width();
    if (target_ == kModelGray) {
        for (int x = 0; x < count; ++x)
            out[x] = grays_[in[x]];
        return;
    }
    // The same table serves the 24-bit and 32-bit cases; they differ in the model announced by the
    // constructor.
    lookUp(words_.data(), in, out, count);
}

void ConvertPaletteTo::convert(ImagePixel& pixel) const
{
    if (pixel.type() != kPixelPalette)
        return;
    const std::uint8_t index = pixel.value8();
    pixel = target_ == kModelGray ? ImagePixel::gray(grays_[index]) : ImagePixel(colors_[index]);
}

ConvertToPalette::ConvertToPalette(RowProviderInterface* input, DataModelType sourceType)
    : ColorConversion(input, nullptr), source_(sourceType)
{
    if (sourceType == kModelBitonal) {
        const auto* bitonal = dynamic_cast<const RgbGrayModel*>(this->input()->dataModel());
        // The two alphas of a gray source model are carried over, and any other model type is
        // taken as opaque.
        const RgbColor colours[] = {RgbColor(0, 0, 0, bitonal ? bitonal->alpha(0) : 255),
                                    RgbColor(255, 255, 255, bitonal ? bitonal->alpha(1) : 255)};
        setOutput(RgbPaletteModel(2, colours));
        return;
    }
    RgbColor colours[256];
    // Entry n is gray n, an identity ramp. That is what lets convertRow pass gray rows through
    // unchanged.
    for (int level = 0; level < 256; ++level)
        colours[level] = RgbColor(level, level, level, 255);
    setOutput(RgbPaletteModel(256, colours));
}

void ConvertToPalette::convertRow(DataBuffer& row)
{
    // Bitonal rows need expanding to one index per pixel, while a gray row already holds its
    // indexes and can be read straight into the destination.
    if (source_ == kModelBitonal)
        Bits::unpack(nextInputRow(), row.dataPtr(), width(), 1, 0);
    else
        nextInputRowInto(row);
}

void ConvertToPalette::convert(ImagePixel& pixel) const
{
    if (pixel.type() != kPixelPalette)
        pixel = ImagePixel::palette(pixel.value8());
}

} // namespace Ovin
