#pragma once

// The named blitter classes: each one a pixel size, a direction of travel and a transparency test of the templates
// that the factories instantiate. Names that differ only in direction (left to right or right to left) name one
// class, which takes its direction at construction; the processor variants of the shearers name the one shearer,
// whose vector body gives the same bytes.

#include "blit/OneBitBlitters.h"
#include "blit/PixelCopiers.h"
#include "blit/PixelWords.h"
#include "blit/RgbaBlenders.h"
#include "blit/RowShearers.h"
#include "blit/WideBlitters.h"

namespace Ovin::Blit {

using OneBitRightLeftRowStitcher = OneBitLeftRightRowStitcher;

/// The stitchers, splitters and copiers of one pixel size in bytes, plain and with a key.
template <int Bytes> struct WideBlitters {
    using LeftRightRowStitcher = RowStitcherOf<Bytes>;
    using RightLeftRowStitcher = RowStitcherOf<Bytes>;
    using TransparentRowRowStitcher = RowStitcherOf<Bytes, KeyTest<Bytes>>;
    using ColumnRowStitcher = ColumnStitcherOf<Bytes>;
    using TransparentColumnRowStitcher = TransparentColumnStitcherOf<Bytes, KeyTest<Bytes>>;
    using RowSplitter = RowSplitterOf<Bytes>;
    using TransparentRowSplitter = RowSplitterOf<Bytes, KeyTest<Bytes>>;
    using ColumnRowSplitter = ColumnSplitterOf<Bytes>;
    using TransparentColumnRowSplitter = TransparentColumnSplitterOf<Bytes, KeyTest<Bytes>>;
    using PixelCopier = PixelCopierOf<Bytes>;
    using TransparentPixelCopier = PixelCopierOf<Bytes, KeyTest<Bytes>>;
    using ColumnPixelCopier = ColumnPixelCopierOf<Bytes>;
};

using EightBitLeftRightRowStitcher = WideBlitters<1>::LeftRightRowStitcher;
using EightBitRightLeftRowStitcher = WideBlitters<1>::RightLeftRowStitcher;
using EightBitTransparentRowRowStitcher = WideBlitters<1>::TransparentRowRowStitcher;
using EightBitColumnRowStitcher = WideBlitters<1>::ColumnRowStitcher;
using EightBitTransparentColumnRowStitcher = WideBlitters<1>::TransparentColumnRowStitcher;
using EightBitRowSplitter = WideBlitters<1>::RowSplitter;
using EightBitTransparentRowSplitter = WideBlitters<1>::TransparentRowSplitter;
using EightBitColumnRowSplitter = WideBlitters<1>::ColumnRowSplitter;
using EightBitTransparentColumnRowSplitter = WideBlitters<1>::TransparentColumnRowSplitter;
using EightBitPixelCopier = WideBlitters<1>::PixelCopier;
using EightBitTransparentPixelCopier = WideBlitters<1>::TransparentPixelCopier;
using EightBitColumnPixelCopier = WideBlitters<1>::ColumnPixelCopier;
using EightBitRowMMXShearer = EightBitRowShearer;
using EightBitRowSSE2Shearer = EightBitRowShearer;

using SixteenBitLeftRightRowStitcher = WideBlitters<2>::LeftRightRowStitcher;
using SixteenBitRightLeftRowStitcher = WideBlitters<2>::RightLeftRowStitcher;
using SixteenBitTransparentRowRowStitcher = WideBlitters<2>::TransparentRowRowStitcher;
using SixteenBitColumnRowStitcher = WideBlitters<2>::ColumnRowStitcher;
using SixteenBitTransparentColumnRowStitcher = WideBlitters<2>::TransparentColumnRowStitcher;
using SixteenBitRowSplitter = WideBlitters<2>::RowSplitter;
using SixteenBitTransparentRowSplitter = WideBlitters<2>::TransparentRowSplitter;
using SixteenBitColumnRowSplitter = WideBlitters<2>::ColumnRowSplitter;
using SixteenBitTransparentColumnRowSplitter = WideBlitters<2>::TransparentColumnRowSplitter;
using SixteenBitPixelCopier = WideBlitters<2>::PixelCopier;
using SixteenBitTransparentPixelCopier = WideBlitters<2>::TransparentPixelCopier;
using SixteenBitColumnPixelCopier = WideBlitters<2>::ColumnPixelCopier;

using ThirtyTwoBitLeftRightRowStitcher = WideBlitters<4>::LeftRightRowStitcher;
using ThirtyTwoBitRightLeftRowStitcher = WideBlitters<4>::RightLeftRowStitcher;
using ThirtyTwoBitTransparentRowRowStitcher = WideBlitters<4>::TransparentRowRowStitcher;
using ThirtyTwoBitColumnRowStitcher = WideBlitters<4>::ColumnRowStitcher;
using ThirtyTwoBitTransparentColumnRowStitcher = WideBlitters<4>::TransparentColumnRowStitcher;
using ThirtyTwoBitRowSplitter = WideBlitters<4>::RowSplitter;
using ThirtyTwoBitTransparentRowSplitter = WideBlitters<4>::TransparentRowSplitter;
using ThirtyTwoBitColumnRowSplitter = WideBlitters<4>::ColumnRowSplitter;
using ThirtyTwoBitTransparentColumnRowSplitter = WideBlitters<4>::TransparentColumnRowSplitter;
using ThirtyTwoBitPixelCopier = WideBlitters<4>::PixelCopier;
using ThirtyTwoBitTransparentPixelCopier = WideBlitters<4>::TransparentPixelCopier;
using ThirtyTwoBitColumnPixelCopier = WideBlitters<4>::ColumnPixelCopier;
using ThirtyTwoBitRowMMXShearer = ThirtyTwoBitRowShearer;
using ThirtyTwoBitRowSSE2Shearer = ThirtyTwoBitRowShearer;

/// RGBA whose transparency is its alpha.
using RgbaTransparentRowRowStitcher = RowStitcherOf<4, AlphaTest>;
using RgbaTransparentColumnRowStitcher = TransparentColumnStitcherOf<4, AlphaTest>;
using RgbaTransparentPixelCopier = PixelCopierOf<4, AlphaTest>;

using SixtyFourBitLeftRightRowStitcher = WideBlitters<8>::LeftRightRowStitcher;
using SixtyFourBitRightLeftRowStitcher = WideBlitters<8>::RightLeftRowStitcher;
using SixtyFourBitTransparentRowRowStitcher = WideBlitters<8>::TransparentRowRowStitcher;
using SixtyFourBitColumnRowStitcher = WideBlitters<8>::ColumnRowStitcher;
using SixtyFourBitTransparentColumnRowStitcher = WideBlitters<8>::TransparentColumnRowStitcher;
using SixtyFourBitRowSplitter = WideBlitters<8>::RowSplitter;
using SixtyFourBitTransparentRowSplitter = WideBlitters<8>::TransparentRowSplitter;
using SixtyFourBitColumnRowSplitter = WideBlitters<8>::ColumnRowSplitter;
using SixtyFourBitTransparentColumnRowSplitter = WideBlitters<8>::TransparentColumnRowSplitter;
using SixtyFourBitPixelCopier = WideBlitters<8>::PixelCopier;
using SixtyFourBitTransparentPixelCopier = WideBlitters<8>::TransparentPixelCopier;
using SixtyFourBitColumnPixelCopier = WideBlitters<8>::ColumnPixelCopier;

using OneTwentyEightBitPixelCopier = WideBlitters<16>::PixelCopier;
using OneTwentyEightBitTransparentPixelCopier = WideBlitters<16>::TransparentPixelCopier;
using OneTwentyEightBitColumnPixelCopier = WideBlitters<16>::ColumnPixelCopier;

} // namespace Ovin::Blit
