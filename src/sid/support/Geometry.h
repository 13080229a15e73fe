#pragma once

#include <algorithm>

// Small value types of the decoders: points, dimensions and rectangles.

namespace Sid {

template <class T> struct GeomPoint {
    T x{};
    T y{};
    GeomPoint() = default;
    GeomPoint(T x_, T y_) : x(x_), y(y_) {}
    bool operator==(const GeomPoint&) const = default;
};

template <class T> struct GeomDim {
    T width{};
    T height{};
    GeomDim() = default;
    GeomDim(T width_, T height_) : width(width_), height(height_) {}
    bool operator==(const GeomDim&) const = default;
};

/// A rectangle (x0, y0, x1, y1). With `Inclusive` the far corner is the last pixel (width x1 - x0 + 1)
/// and the empty rectangle is (0, 1, -1, 0); otherwise x1 and y1 are the far edges (width x1 - x0).
template <class T, bool Inclusive> struct GeomRect {
    T x0{};
    T y0{};
    T x1{};
    T y1{};
    GeomRect() = default;
    GeomRect(T x0_, T y0_, T x1_, T y1_) : x0(x0_), y0(y0_), x1(x1_), y1(y1_) {}

    static GeomRect empty() requires Inclusive { return GeomRect(0, 1, -1, 0); }
    T getWidth() const { return Inclusive ? x1 - x0 + 1 : x1 - x0; }
    T getHeight() const { return Inclusive ? y1 - y0 + 1 : y1 - y0; }
    bool isEmpty() const { return !(getWidth() > 0 && getHeight() > 0); }
    bool operator==(const GeomRect&) const = default;
};

/// The intersection, or the empty rectangle.
template <class T> GeomRect<T, true> operator&(const GeomRect<T, true>& a, const GeomRect<T, true>& b)
{
    const GeomRect<T, true> r(std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1));
    return r.x0 <= r.x1 && r.y0 <= r.y1 ? r : GeomRect<T, true>::empty();
}

template <class T, bool Inclusive>
GeomRect<T, Inclusive> operator+(const GeomRect<T, Inclusive>& r, const GeomPoint<T>& p)
{
    return GeomRect<T, Inclusive>(r.x0 + p.x, r.y0 + p.y, r.x1 + p.x, r.y1 + p.y);
}

template <class T, bool Inclusive>
GeomRect<T, Inclusive> operator-(const GeomRect<T, Inclusive>& r, const GeomPoint<T>& p)
{
    return GeomRect<T, Inclusive>(r.x0 - p.x, r.y0 - p.y, r.x1 - p.x, r.y1 - p.y);
}

} // namespace Sid
