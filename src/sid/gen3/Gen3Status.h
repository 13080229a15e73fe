#pragma once

#include "sid/support/Status.h"

// Statuses of the generation-3 decoder's pixel pipeline.

namespace Sid {

inline constexpr Status kGen3BadRequest = 2009;    // a row, column or band outside the image, or a bad set-up
inline constexpr Status kGen3NoMemory = 2012;      // a buffer could not be allocated
inline constexpr Status kGen3BadOutputType = 2014; // no conversion to the requested sample type

} // namespace Sid
