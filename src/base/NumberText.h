#pragma once

#include <cstdarg>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Numbers to and from text, the same whatever locale the host has chosen.

namespace Ovin {

/// Reads a number as `strtod` does in the C locale and removes it, with the white space before it, from `text`.
/// Without a number there `text` stays as it is. Infinity and NaN are numbers.
std::optional<double> takeDouble(std::string_view& text);

/// The same for a decimal integer with an optional sign. Values beyond 64 bits saturate.
std::optional<std::int64_t> takeInteger(std::string_view& text);

/// The number that `text` begins with; the rest is ignored.
inline std::optional<double> parseDouble(std::string_view text)
{
    return takeDouble(text);
}

inline std::optional<std::int64_t> parseInteger(std::string_view text)
{
    return takeInteger(text);
}

/// `printf` in the C locale, into a string of any length.
[[gnu::format(printf, 1, 2)]] std::string printed(const char* format, ...);
[[gnu::format(printf, 1, 0)]] std::string vprinted(const char* format, std::va_list arguments);

} // namespace Ovin
