#pragma once

#include <cmath>

namespace Ovin {

/// √(x² + y²) without overflow or underflow on the way. The run time offers the same routine to callers.
inline double hypotenuse(double x, double y)
{
    return std::hypot(x, y);
}

} // namespace Ovin
