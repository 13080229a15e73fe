#pragma once

#include <memory>
#include <string>

// Strict conversions between UTF-8 and UTF-32 text. A malformed character ends the text where it stands.

namespace Sid {

/// UTF-8 of a NUL-terminated wide text; empty for null. Throws `UtilException` 8 without memory.
std::string utf8FromWide(const wchar_t* text);
/// UTF-32 of a NUL-terminated UTF-8 text, NUL-terminated; null for null or without memory.
std::unique_ptr<wchar_t[]> wideFromUtf8(const char* text);

} // namespace Sid
