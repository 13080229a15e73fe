/*
 * Turns the start of a text into a number and formats values into a string, with a ClassicLocale
 * object alive across the C library calls. The two readers share one template, which hands a
 * single word to the C conversion and then shortens the caller's view by what was used.
 */
#include "base/NumberText.h"

#include "base/ClassicLocale.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace Ovin {
namespace {

constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";

/// Hands `convert` a terminated copy of the first word only, so that a long text is not copied for every number.
template <class Number, class Convert> std::optional<Number> take(std::string_view& text, Convert convert)
{
    const std::size_t start = std::min(text.find_first_not_of(kWhiteSpace), text.size());
    // Without further white space the search gives npos, and substr() cuts the huge count down to
    // the rest. For "  12abc 7" the word is "12abc", and the view is left as "abc 7".
    const std::string word(text.substr(start, text.find_first_of(kWhiteSpace, start) - start));

    const ClassicLocale locale;
    char* end = nullptr;
    const Number number = convert(word.c_str(), &end);
    if (end == word.c_str())
        return std::nullopt;
    text.remove_prefix(start + static_cast<std::size_t>(end - word.c_str()));
    return number;
}

} // namespace

std::optional<double> takeDouble(std::string_view& text)
{
    return take<double>(text, [](const char* word, char** end) { return std::strtod(word, end); });
}

std::optional<std::int64_t> takeInteger(std::string_view& text)
{
    return take<std::int64_t>(text, [](const char* word, char** end) { return std::strtoll(word, end, 10); });
}

std::string vprinted(const char* format, std::va_list arguments)
{
    const ClassicLocale locale;
    // Measuring uses up a va_list, so it works on a copy and leaves `arguments` for the second
    // pass.
    std::va_list measuring;
    va_copy(measuring, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);

    std::string text(static_cast<std::size_t>(std::max(length, 0)), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, arguments);
    return text;
}

std::string printed(const char* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    std::string text = vprinted(format, arguments);
    va_end(arguments);
    return text;
}

} // namespace Ovin
