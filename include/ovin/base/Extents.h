#pragma once

// Integer positions and extents of pixels and tiles.

namespace Ovin {

/// A pixel position: column `x`, row `y`; (0, 0) is the top-left pixel.
struct Offset {
    int x = 0;
    int y = 0;

    constexpr Offset() = default;
    constexpr Offset(int x0, int y0) : x(x0), y(y0) {}
    friend constexpr bool operator==(const Offset&, const Offset&) = default;
};

/// An extent in pixels (or tiles): `width`, then `height`.
struct Size {
    int width = 0;
    int height = 0;

    constexpr Size() = default;
    constexpr Size(int width0, int height0) : width(width0), height(height0) {}
    friend constexpr bool operator==(const Size&, const Size&) = default;
};

/// A tile position; a grid of C tile columns keeps tile (row, column) at index row × C + column.
struct RowColumn {
    int row = 0;
    int column = 0;

    constexpr RowColumn() = default;
    constexpr RowColumn(int row0, int column0) : row(row0), column(column0) {}
    friend constexpr bool operator==(const RowColumn&, const RowColumn&) = default;
};

} // namespace Ovin
