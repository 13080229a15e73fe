#pragma once

#include <cstdarg>
#include <string>

namespace Mur {

/// printf-style formatting into a string that grows as needed, with positional arguments; the conversions are
/// those that `MurStringP::Format` lists. Narrow text arguments are read as UTF-8 whatever the locale.
std::wstring formatText(const wchar_t* format, std::va_list arguments);

/// UTF-8 text to wide, a malformed sequence becoming U+FFFD.
std::wstring wideFromUtf8(std::string_view text);
/// Wide text to UTF-8, an invalid value becoming U+FFFD.
std::string utf8FromWide(std::wstring_view text);

} // namespace Mur
