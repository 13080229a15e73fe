#pragma once

#include "sid/support/Status.h"

// Statuses of the generation-3 container, plane data and decoder.

namespace Sid {

inline constexpr Status kGen3ShortRead = 2001;  // a read fell short, a position was negative, or data are inconsistent
inline constexpr Status kGen3ShortWrite = 2002; // a write fell short, or a position was negative while writing
inline constexpr Status kGen3BadClient =
    2004; // a stream or client is missing, or a position was negative before a seek
inline constexpr Status kGen3BadGeoref = 2005;     // a georeference record with unknown flags or unusable values
inline constexpr Status kGen3Incompatible = 2006;  // a version, flag or value that this decoder does not accept
inline constexpr Status kGen3BadRequest = 2009;    // a row, column or band outside the image, or a bad set-up
inline constexpr Status kGen3Missing = 2010;       // a packet is missing, an object cannot be made, or set up twice
inline constexpr Status kGen3NoMemory = 2012;      // a buffer could not be allocated
inline constexpr Status kGen3BadOutputType = 2014; // no conversion to the requested sample type
inline constexpr Status kGen3NotSupported = 2014;  // the operation is not supported
inline constexpr Status kGen3CannotWalk = 2015;    // the layout cannot walk its length codes, or a bad memory model
inline constexpr Status kGen3Overflow = 2020;      // a projection leaves the 32-bit range
inline constexpr Status kGen3NoImageColorSpace = 50019; // a colour space without an image equivalent

} // namespace Sid
