#include <ovin/blit/BlitterFactories.h>

#include "blit/OneBitBlitters.h"
#include "blit/PixelCopiers.h"
#include "blit/ProcessorFeatures.h"
#include "blit/RgbaBlenders.h"
#include "blit/RowShearers.h"
#include "blit/WideBlitters.h"

using namespace Ovin;
using namespace Ovin::Blit;

namespace {

using Attributes = DataModelAttributes;
using Stitching = RowStitcher::Progression;
using Splitting = RowSplitter::Progression;

constexpr int kVectorShearBytes = 128;

bool alongRows(int progression)
{
    return progression == RowStitcher::kLeftRight || progression == RowStitcher::kRightLeft;
}

bool alongColumns(int progression)
{
    return progression == RowStitcher::kTopDown || progression == RowStitcher::kBottomUp;
}

/// The key of 8-bit stitchers and copiers is byte 0 of an 8-bit, gray or palette pixel and 0 for any other type;
/// the splitters, and the wider blitters, take the leading bytes whatever the type.
template <int Bytes> KeyTest<Bytes> keyOf(ImagePixel const& key, bool anyType)
{
    if constexpr (Bytes == 1) {
        const auto type = key.type();
        if (!anyType && type != Attributes::kPixel8 && type != Attributes::kPixelGray &&
            type != Attributes::kPixelPalette)
            return {0};
    }
    return {load<Bytes>(key.data())};
}

template <int Bytes, class Test> RowStitcher* stitcherOf(Stitching progression, Test test)
{
    if (alongRows(progression))
        return new RowStitcherOf<Bytes, Test>(progression, test);
    if constexpr (Test::kOpaque)
        return new ColumnStitcherOf<Bytes>(progression);
    else
        return new TransparentColumnStitcherOf<Bytes, Test>(progression, test);
}

template <int Bytes> RowStitcher* wideStitcher(Stitching progression, bool transparent, ImagePixel const* key)
{
    if (!transparent)
        return stitcherOf<Bytes>(progression, Opaque{});
    if constexpr (Bytes == 4)
        if (key->type() != Attributes::kPixel32)
            return stitcherOf<4>(progression, AlphaTest{});
    return stitcherOf<Bytes>(progression, keyOf<Bytes>(*key, false));
}

template <bool kTransparent> RowStitcher* oneBitStitcher(Stitching progression)
{
    if (alongRows(progression))
        return new OneBitRowStitcherOf<kTransparent>(progression);
    return new OneBitColumnStitcherOf<kTransparent>(progression);
}

template <int Bytes, class Test> RowSplitter* splitterOf(Splitting progression, Test test)
{
    if (!alongColumns(progression))
        return new RowSplitterOf<Bytes, Test>(progression, test);
    if constexpr (Test::kOpaque)
        return new ColumnSplitterOf<Bytes>(progression);
    else
        return new TransparentColumnSplitterOf<Bytes, Test>(progression, test);
}

template <int Bytes> RowSplitter* wideSplitter(Splitting progression, bool transparent, ImagePixel const* key)
{
    if (!transparent)
        return splitterOf<Bytes>(progression, Opaque{});
    return splitterOf<Bytes>(progression, keyOf<Bytes>(*key, true));
}

template <bool kTransparent> RowSplitter* oneBitSplitter(Splitting progression)
{
    if (alongColumns(progression))
        return new OneBitColumnSplitterOf<kTransparent>(progression);
    return new OneBitRowSplitterOf<kTransparent>(progression);
}

template <int Bytes> PixelCopier* wideCopier(bool transparent, ImagePixel const* key)
{
    if (!transparent)
        return new PixelCopierOf<Bytes>();
    if constexpr (Bytes == 4)
        if (key->type() == Attributes::kPixelRgba)
            return new PixelCopierOf<4, AlphaTest>();
    return new PixelCopierOf<Bytes, KeyTest<Bytes>>(keyOf<Bytes>(*key, false));
}

} // namespace

namespace Ovin {

PixelCopier* PixelCopier::construct(DataModelAttributes::BitsPerPixel size, bool transparent, ImagePixel const* key)
{
    return newPixelCopier(size, transparent, key);
}

} // namespace Ovin

extern "C" {

RowStitcher* newRowStitcher(Attributes::BitsPerPixel size, Stitching progression, bool transparent,
                            ImagePixel const* key)
{
    if (!alongRows(progression) && !alongColumns(progression))
        return nullptr;
    switch (size) {
    case Attributes::kBits1:
        return transparent ? oneBitStitcher<true>(progression) : oneBitStitcher<false>(progression);
    case Attributes::kBits8: return wideStitcher<1>(progression, transparent, key);
    case Attributes::kBits16: return wideStitcher<2>(progression, transparent, key);
    case Attributes::kBits32: return wideStitcher<4>(progression, transparent, key);
    case Attributes::kBits64: return wideStitcher<8>(progression, transparent, key);
    default: return nullptr;
    }
}

RowSplitter* newRowSplitter(Attributes::BitsPerPixel size, Splitting progression, bool transparent,
                            ImagePixel const* key)
{
    switch (size) {
    case Attributes::kBits1:
        return transparent ? oneBitSplitter<true>(progression) : oneBitSplitter<false>(progression);
    case Attributes::kBits8: return wideSplitter<1>(progression, transparent, key);
    case Attributes::kBits16: return wideSplitter<2>(progression, transparent, key);
    case Attributes::kBits32: return wideSplitter<4>(progression, transparent, key);
    case Attributes::kBits64: return wideSplitter<8>(progression, transparent, key);
    default: return nullptr;
    }
}

RowSplitter* newBlendingRowSplitter(Splitting progression, int opacity, bool transparent, ImagePixel const*)
{
    if (transparent)
        return new RgbaTransparentBlendRowSplitter(progression, opacity);
    return new RgbaBlendRowSplitter(progression, opacity);
}

PixelCopier* newPixelCopier(Attributes::BitsPerPixel size, bool transparent, ImagePixel const* key)
{
    switch (size) {
    case Attributes::kBits1:
        if (transparent)
            return new OneBitTransparentPixelCopier();
        return new OneBitPixelCopier();
    case Attributes::kBits8: return wideCopier<1>(transparent, key);
    case Attributes::kBits16: return wideCopier<2>(transparent, key);
    case Attributes::kBits32: return wideCopier<4>(transparent, key);
    case Attributes::kBits64: return wideCopier<8>(transparent, key);
    case Attributes::kBits128: return wideCopier<16>(transparent, key);
    default: return nullptr;
    }
}

PixelCopier* newPixelBlender(int opacity, bool transparent, ImagePixel const*)
{
    if (transparent)
        return new RgbaTransparentBlender(opacity);
    return new RgbaBlender(opacity);
}

PixelColumnCopier* newPixelColumnCopier(Attributes::BitsPerPixel size, Stitching progression)
{
    switch (size) {
    case Attributes::kBits1: return new OneBitColumnPixelCopier(progression);
    case Attributes::kBits8: return new ColumnPixelCopierOf<1>(progression);
    case Attributes::kBits16: return new ColumnPixelCopierOf<2>(progression);
    case Attributes::kBits32: return new ColumnPixelCopierOf<4>(progression);
    case Attributes::kBits64: return new ColumnPixelCopierOf<8>(progression);
    case Attributes::kBits128: return new ColumnPixelCopierOf<16>(progression);
    default: return nullptr;
    }
}

RowShearer* newRowShearer(Attributes::BitsPerPixel size, int rowBytes, bool horizontal)
{
    // The vector body pays off from rows of a few vectors on; vertical shears have no vector body.
    const bool vector = horizontal && rowBytes >= kVectorShearBytes && processorFeatures().sse2 == kUsable;
    switch (size) {
    case Attributes::kBits8: return new EightBitRowShearer(rowBytes, vector);
    case Attributes::kBits32: return new ThirtyTwoBitRowShearer(rowBytes, vector);
    default: return nullptr;
    }
}

BitonalScanner* newBitonalScanner(int width)
{
    return new OneBitScanner(width);
}
}
