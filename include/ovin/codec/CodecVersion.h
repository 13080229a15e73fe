#pragma once

#include <ovin/base/Export.h>

namespace Ovin {

/// The version of the codec interface that this library speaks.
inline constexpr unsigned kCodecApiMajorVersion = 6;
inline constexpr unsigned kCodecApiMinorVersion = 0;

/// Reads a codec's own version from its version text, a comma-separated list such as
/// ",6,0,1,5,103,22,TiffFormatCodec,OVINTHEBUILD": three commas are skipped and the three decimal numbers
/// after them are the major, minor and revision numbers. False, with all three 0, when the text is null
/// or does not hold them.
OVIN_API bool codecVersionFromText(const char* text, unsigned& major, unsigned& minor, unsigned& revision);

} // namespace Ovin
