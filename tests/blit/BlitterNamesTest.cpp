// The named blitter classes are the ones that the factories make for their pixel size, direction and
// transparency.

#include <ovin/blit/BlitterFactories.h>
#include <ovin/pixel/ImagePixel.h>

#include "blit/BlitterNames.h"

#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>

using namespace Ovin;
using namespace Ovin::Blit;
using A = DataModelAttributes;

namespace {

// Takes ownership of the factory's raw result, so the object is freed on a failed expectation too.
// Made is deduced from the factory's return type; Named has to be spelled out at each call.
template <class Named, class Made> void expectMade(Made* made)
{
    std::unique_ptr<Made> owned(made);
    // The null check has to precede the dereference below. A failing ASSERT leaves just this
    // helper, so the caller still goes on to its next name.
    ASSERT_NE(owned, nullptr);
    // Compares exact classes: an object of a class derived from Named fails here, where a
    // dynamic_cast would accept it.
    EXPECT_EQ(typeid(*owned), typeid(Named)) << typeid(Named).name();
}

// Bytes picks the names, size picks what the factories make, and keyType types the key, so the
// caller must keep all three at one width, as in 2, kBits16 and kPixel16.
template <int Bytes> void expectWide(A::BitsPerPixel size, A::PixelType keyType)
{
    using W = WideBlitters<Bytes>;
    const ImagePixel key(keyType);
    // The condition depends on Bytes, so for 16 the branch is not instantiated and
    // WideBlitters<16> needs no stitcher or splitter names.
    if constexpr (Bytes <= 8) {
        expectMade<typename W::LeftRightRowStitcher>(newRowStitcher(size, RowStitcher::kLeftRight, false, nullptr));
        expectMade<typename W::RightLeftRowStitcher>(newRowStitcher(size, RowStitcher::kRightLeft, false, nullptr));
        expectMade<typename W::TransparentRowRowStitcher>(newRowStitcher(size, RowStitcher::kLeftRight, true, &key));
        expectMade<typename W::ColumnRowStitcher>(newRowStitcher(size, RowStitcher::kTopDown, false, nullptr));
        // The opaque column stitcher was asked for top-down and this one bottom-up; a column name
        // carries no direction.
        expectMade<typename W::TransparentColumnRowStitcher>(newRowStitcher(size, RowStitcher::kBottomUp, true, &key));
        expectMade<typename W::RowSplitter>(newRowSplitter(size, RowSplitter::kLeftRight, false, nullptr));
        expectMade<typename W::TransparentRowSplitter>(newRowSplitter(size, RowSplitter::kRightLeft, true, &key));
        expectMade<typename W::ColumnRowSplitter>(newRowSplitter(size, RowSplitter::kTopDown, false, nullptr));
        expectMade<typename W::TransparentColumnRowSplitter>(newRowSplitter(size, RowSplitter::kTopDown, true, &key));
    }
    expectMade<typename W::PixelCopier>(newPixelCopier(size, false, nullptr));
    expectMade<typename W::TransparentPixelCopier>(newPixelCopier(size, true, &key));
    expectMade<typename W::ColumnPixelCopier>(newPixelColumnCopier(size, RowStitcher::kTopDown));
}

} // namespace

TEST(BlitterNames, NameWhatTheFactoriesMake)
{
    expectWide<1>(A::kBits8, A::kPixel8);
    expectWide<2>(A::kBits16, A::kPixel16);
    expectWide<4>(A::kBits32, A::kPixel32);
    expectWide<8>(A::kBits64, A::kPixel64);
    expectWide<16>(A::kBits128, A::kPixel128);
    // These names spell the size out and are compared as types, with no object made.
    EXPECT_EQ(typeid(EightBitLeftRightRowStitcher), typeid(WideBlitters<1>::LeftRightRowStitcher));
    EXPECT_EQ(typeid(SixtyFourBitColumnPixelCopier), typeid(WideBlitters<8>::ColumnPixelCopier));
    EXPECT_EQ(typeid(OneTwentyEightBitTransparentPixelCopier), typeid(WideBlitters<16>::TransparentPixelCopier));

    // The size is the same 32 bits as in expectWide<4>; the key's pixel type is what differs
    // between the two sets of calls.
    const ImagePixel rgba = ImagePixel::rgba(0, 0, 0);
    expectMade<RgbaTransparentRowRowStitcher>(newRowStitcher(A::kBits32, RowStitcher::kLeftRight, true, &rgba));
    expectMade<RgbaTransparentColumnRowStitcher>(newRowStitcher(A::kBits32, RowStitcher::kTopDown, true, &rgba));
    expectMade<RgbaTransparentPixelCopier>(newPixelCopier(A::kBits32, true, &rgba));

    expectMade<OneBitLeftRightRowStitcher>(newRowStitcher(A::kBits1, RowStitcher::kLeftRight, false, nullptr));
    expectMade<OneBitRightLeftRowStitcher>(newRowStitcher(A::kBits1, RowStitcher::kRightLeft, false, nullptr));
    expectMade<OneBitColumnPixelCopier>(newPixelColumnCopier(A::kBits1, RowStitcher::kTopDown));
    expectMade<OneBitScanner>(newBitonalScanner(8));

    for (const bool horizontal : {true, false}) {
        expectMade<EightBitRowSSE2Shearer>(newRowShearer(A::kBits8, 64, horizontal));
        // This repeats the call above under a second name. As the comparison is exact, the SSE2
        // and MMX names must denote one class, for both orientations.
        expectMade<EightBitRowMMXShearer>(newRowShearer(A::kBits8, 64, horizontal));
        expectMade<ThirtyTwoBitRowSSE2Shearer>(newRowShearer(A::kBits32, 64, horizontal));
        expectMade<ThirtyTwoBitRowMMXShearer>(newRowShearer(A::kBits32, 64, horizontal));
    }
}
