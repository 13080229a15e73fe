#pragma once

#include "sid/support/Status.h"

// Statuses of the generation-2 reader and decoder. Inside the decoder they travel as `UtilException`.

namespace Sid {

inline constexpr Status kGen2BadPlane = 8001;         // a plane asked of an array that has fewer
inline constexpr Status kGen2BadSupport = 8008;       // a region outside its band, or inverted
inline constexpr Status kGen2BadLevel = 8009;         // a level beyond the number of levels
inline constexpr Status kGen2TreeMismatch = 8011;     // a copy between trees of different shapes
inline constexpr Status kGen2IntersectPlanes = 8012;  // intersection of trees of different plane counts
inline constexpr Status kGen2IntersectShape = 8013;   // intersection of trees of different shapes
inline constexpr Status kGen2BadOverlap = 8014;       // supports that do not follow one another
inline constexpr Status kGen2DifferencePlanes = 8015; // difference of trees of different plane counts
inline constexpr Status kGen2DifferenceShape = 8016;  // difference of trees of different shapes
inline constexpr Status kGen2PlaneMisfit = 8017;      // a plane put back that does not fit its node
inline constexpr Status kGen2CopyOutside = 8018;      // a copy reaching beyond its destination
inline constexpr Status kGen2CopyPlanes = 8019;       // a copy between arrays of different plane counts
inline constexpr Status kGen2BadRecord = 8021;        // a record that does not begin with its marker
inline constexpr Status kGen2BadCode = 8022;          // a code that the table does not hold, or data run out
inline constexpr Status kGen2CopyRange = 8023;        // a leaf copied into one that does not hold its rows
inline constexpr Status kGen2LowColumns = 8024;       // the low children cover different columns
inline constexpr Status kGen2LowStrides = 8025;
inline constexpr Status kGen2HighColumns = 8026; // the high children cover different columns
inline constexpr Status kGen2HighStrides = 8027;
inline constexpr Status kGen2LineLengths = 8028;
inline constexpr Status kGen2Interrupted = 8040; // the interrupt delegate asked to stop
inline constexpr Status kGen2ShortRead = 8101;   // fewer bytes than asked, or a table beyond the data
inline constexpr Status kGen2ShortWrite = 8102;
inline constexpr Status kGen2StreamFailed = 8103; // a seek, open or close failed
inline constexpr Status kGen2NotSid = 8104;       // no "msid" at the start
inline constexpr Status kGen2BadVersion = 8105;
inline constexpr Status kGen2BadFormat = 8106;        // a wrong marker, or numbers the format cannot hold
inline constexpr Status kGen2MissingData = 8107;      // blocks that do not cover the sub-band the header declares
inline constexpr Status kGen2Exception = 8114;        // an exception that carried no status
inline constexpr Status kGen2OutsideSupport = 8117;   // a scene outside the image, or too large to address
inline constexpr Status kGen2UnsupportedPixel = 8118; // a band count or sample type the decoder cannot write

} // namespace Sid
