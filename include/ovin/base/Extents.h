#pragma once

// Integer positions and extents of pixels and tiles.

namespace Ovin {

/// A pixel position: column `x`, row `y`; (0, 0) is the top-left pixel.
struct Offset {
    int x = 0;
    int y = 0;

    constexpr Offset() = default;
    constexpr Offset(int x, int y) : x(x), y(y) {}
    friend constexpr bool operator==(const Offset&, const Offset&) = default;
};

/// An extent in pixels (or tiles): `width`, then `height`.
struct Size {
    int width = 0;
    int height = 0;

    constexpr Size() = default;
    constexpr Size(int width, int height) : width(width), height(height) {}
    friend constexpr bool operator==(const Size&, const Size&) = default;
};

/// A tile position; a grid of C tile columns keeps tile (row, column) at index row × C + column.
struct RowColumn {
    int row = 0;
    int column = 0;

    constexpr RowColumn() = default;
    constexpr RowColumn(int row, int column) : row(row), column(column) {}
    friend constexpr bool operator==(const RowColumn&, const RowColumn&) = default;
};

} // namespace Ovin
