#pragma once

namespace Ovin {

/// The order in which a region of W × H pixels is delivered as rows. Codes 0 to 3 deliver H rows of W pixels,
/// 4 to 7 deliver W rows of H pixels (the region's columns). Callers may pass codes outside the list.
enum Orientation : int {
    kOrientationNormal = 0,                      ///< rows top to bottom, each left to right
    kOrientationMirrored = 1,                    ///< rows top to bottom, each right to left
    kOrientationFlipped = 2,                     ///< rows bottom to top, each left to right
    kOrientationHalfTurn = 3,                    ///< rows bottom to top, each right to left
    kOrientationTransposed = 4,                  ///< columns left to right, each top to bottom
    kOrientationQuarterTurnCounterClockwise = 5, ///< columns right to left, each top to bottom
    kOrientationQuarterTurnClockwise = 6,        ///< columns left to right, each bottom to top
    kOrientationTransverse = 7,                  ///< columns right to left, each bottom to top
};

/// True for the codes that deliver the region's columns as rows.
constexpr bool deliversColumns(int orientation)
{
    return orientation >= kOrientationTransposed && orientation <= kOrientationTransverse;
}

} // namespace Ovin
