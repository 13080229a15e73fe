/*
 * Converts between UTF-8 and wide strings and formats wide text in the manner of printf, with
 * positions such as `%2$s`. `formatText` first parses all conversions, then fetches the arguments
 * in position order, because a `va_list` can only be read forwards, and last copies the plain text
 * with each rendered value in its place. Wide characters are taken as 32-bit code points.
 */
#include "mur/Formatter.h"

#include <mur/MurUtf.h>

#include <cstdint>
#include <cwchar>
#include <vector>

namespace Mur {

std::wstring wideFromUtf8(std::string_view text)
{
    // A code point takes at least one byte, so one element per byte is enough. A sequence cut
    // short has bytes but no output yet, which leaves room for the replacement character.
    std::wstring wide(text.size(), L'\0');
    const char* source = text.data();
    wchar_t* target = wide.data();
    ConvertUTF8toUTF32(&source, text.data() + text.size(), &target, wide.data() + wide.size(), MurLenientConversion);
    if (source != text.data() + text.size()) // a sequence cut short at the very end
        *target++ = L'\uFFFD';
    wide.resize(static_cast<std::size_t>(target - wide.data()));
    return wide;
}

std::string utf8FromWide(std::wstring_view text)
{
    // Four bytes are the longest UTF-8 form of a code point.
    std::string bytes(text.size() * 4, '\0');
    const wchar_t* source = text.data();
    char* target = bytes.data();
    ConvertUTF32toUTF8(&source, text.data() + text.size(), &target, bytes.data() + bytes.size(), MurLenientConversion);
    bytes.resize(static_cast<std::size_t>(target - bytes.data()));
    return bytes;
}

namespace {

enum class Kind { Int, Long, LongLong, Unsigned, UnsignedLong, UnsignedLongLong, Text, WideText, Char, WideChar };

// Both pointers lead into the format string, which must stay in place while conversions are in
// use.
struct Conversion {
    const wchar_t* begin; // the '%'
    const wchar_t* end;   // just past the conversion character
    int position;         // 1-based
    Kind kind;
    bool hex, left, zero;
    int width;
};

struct Argument {
    std::intmax_t number = 0;
    std::uintmax_t unsignedNumber = 0;
    const char* text = nullptr;
    const wchar_t* wideText = nullptr;
};

// Parses one conversion at `p` (just past '%'); false when it is none that is known.
bool parse(const wchar_t*& p, int& nextPosition, Conversion& c)
{
    const wchar_t* start = p;
    int number = 0;
    // The bound keeps `number` from overflowing; it can reach 99999 at most.
    while (*p >= L'0' && *p <= L'9' && number < 10000)
        number = number * 10 + (*p++ - L'0');
    // Digits are a position only when `$` follows; otherwise they are read again as flags and
    // width. `%2$s` names argument 2, while `%05d` goes back to the start and yields the zero flag
    // and width 5.
    if (*p == L'$' && number > 0 && p > start && *start != L'0') {
        c.position = number;
        ++p;
    } else {
        p = start;
        c.position = nextPosition;
    }
    c.left = c.zero = false;
    for (; *p == L'-' || *p == L'0'; ++p)
        (*p == L'-' ? c.left : c.zero) = true;
    c.width = 0;
    while (*p >= L'0' && *p <= L'9' && c.width < 1000)
        c.width = c.width * 10 + (*p++ - L'0');
    int longs = 0;
    // A third `l` is left for the switch, which rejects it.
    while (*p == L'l' && longs < 2) {
        ++longs;
        ++p;
    }
    c.hex = false;
    switch (*p) {
    case L'd':
    case L'i': c.kind = longs == 0 ? Kind::Int : longs == 1 ? Kind::Long : Kind::LongLong; break;
    case L'x':
    case L'u':
        c.hex = *p == L'x';
        c.kind = longs == 0 ? Kind::Unsigned : longs == 1 ? Kind::UnsignedLong : Kind::UnsignedLongLong;
        break;
    case L's':
        if (longs == 2)
            return false;
        c.kind = longs ? Kind::WideText : Kind::Text;
        break;
    case L'c':
        if (longs == 2)
            return false;
        c.kind = longs ? Kind::WideChar : Kind::Char;
        break;
    default: return false;
    }
    c.end = ++p;
    // Plain conversions go on from the last position used: after `%3$d`, a `%d` takes argument 4.
    // A rejected conversion leaves the count alone.
    nextPosition = c.position + 1;
    return true;
}

// The list comes by reference so that each call moves it on. Narrow characters are read as int,
// the type they are promoted to in a variable argument list.
Argument fetch(Kind kind, std::va_list& arguments)
{
    Argument a;
    switch (kind) {
    case Kind::Int: a.number = va_arg(arguments, int); break;
    case Kind::Long: a.number = va_arg(arguments, long); break;
    case Kind::LongLong: a.number = va_arg(arguments, long long); break;
    case Kind::Unsigned: a.unsignedNumber = va_arg(arguments, unsigned); break;
    case Kind::UnsignedLong: a.unsignedNumber = va_arg(arguments, unsigned long); break;
    case Kind::UnsignedLongLong: a.unsignedNumber = va_arg(arguments, unsigned long long); break;
    case Kind::Text: a.text = va_arg(arguments, const char*); break;
    case Kind::WideText: a.wideText = va_arg(arguments, const wchar_t*); break;
    case Kind::Char: a.number = va_arg(arguments, int); break;
    // NOLINTNEXTLINE(bugprone-signed-char-misuse): a wide character is a 32-bit code point, not a byte
    case Kind::WideChar: a.number = static_cast<wchar_t>(va_arg(arguments, std::wint_t)); break;
    }
    return a;
}

std::wstring digits(std::uintmax_t value, bool hex)
{
    std::wstring text;
    // The loop runs at least once, so that 0 gives "0".
    do {
        text.insert(text.begin(), L"0123456789abcdef"[value % (hex ? 16 : 10)]);
        value /= hex ? 16 : 10;
    } while (value);
    return text;
}

std::wstring render(const Conversion& c, const Argument& a)
{
    std::wstring body;
    bool negative = false;
    switch (c.kind) {
    case Kind::Int:
    case Kind::Long:
    case Kind::LongLong:
        // The magnitude is formed in unsigned arithmetic, because negating the smallest signed
        // value would overflow.
        negative = a.number < 0;
        body =
            digits(negative ? 0 - static_cast<std::uintmax_t>(a.number) : static_cast<std::uintmax_t>(a.number), false);
        break;
    case Kind::Unsigned:
    case Kind::UnsignedLong:
    case Kind::UnsignedLongLong: body = digits(a.unsignedNumber, c.hex); break;
    case Kind::Text: body = a.text ? wideFromUtf8(a.text) : L"(null)"; break;
    case Kind::WideText: body = a.wideText ? a.wideText : L"(null)"; break;
    case Kind::Char: body = wideFromUtf8(std::string(1, static_cast<char>(a.number))); break;
    case Kind::WideChar: body.assign(1, static_cast<wchar_t>(a.number)); break;
    }
    const bool numeric =
        c.kind != Kind::Text && c.kind != Kind::WideText && c.kind != Kind::Char && c.kind != Kind::WideChar;
    // The sign counts towards the width. For -42, `%05d` pads by 5 - 3 = 2 and gives "-0042",
    // `%5d` puts two spaces before the sign, and `%-05d` puts them at the end, since left
    // alignment beats the zero flag. Text and characters are padded with spaces whatever the
    // flags.
    const std::size_t length = body.size() + negative;
    const std::size_t pad = static_cast<std::size_t>(c.width) > length ? c.width - length : 0;
    std::wstring out;
    if (c.left)
        out = (negative ? L"-" : L"") + body + std::wstring(pad, L' ');
    else if (c.zero && numeric)
        out = (negative ? L"-" : L"") + std::wstring(pad, L'0') + body;
    else
        out = std::wstring(pad, L' ') + (negative ? L"-" : L"") + body;
    return out;
}

} // namespace

std::wstring formatText(const wchar_t* format, std::va_list arguments)
{
    if (!format)
        return {};
    std::vector<Conversion> conversions;
    int nextPosition = 1;
    for (const wchar_t* p = format; *p;) {
        if (*p != L'%') {
            ++p;
        } else if (p[1] == L'%') {
            // Stepping over both signs keeps the second from starting a conversion.
            p += 2;
        } else {
            Conversion c;
            c.begin = p;
            const wchar_t* q = p + 1;
            if (parse(q, nextPosition, c)) {
                conversions.push_back(c);
                p = c.end;
            } else {
                // Only the `%` is passed over; an unknown conversion is copied to the output as it
                // stands.
                ++p;
            }
        }
    }

    // Arguments are fetched in position order, each with the type of its first conversion. They can be fetched
    // only up to the first position that no conversion names, since its type is unknown.
    std::vector<const Conversion*> byPosition;
    // `byPosition` points into `conversions`, which must not grow from here on.
    for (const Conversion& c : conversions) {
        if (byPosition.size() < static_cast<std::size_t>(c.position))
            byPosition.resize(c.position, nullptr);
        if (!byPosition[c.position - 1])
            byPosition[c.position - 1] = &c;
    }
    std::vector<Argument> values;
    std::va_list list;
    // Reading from a copy leaves the caller's list where it was.
    va_copy(list, arguments);
    for (const Conversion* c : byPosition) {
        // In `%1$d %3$d` nothing names position 2, so fetching ends after the first value and the
        // second conversion prints nothing.
        if (!c)
            break;
        values.push_back(fetch(c->kind, list));
    }
    va_end(list);

    std::wstring out;
    const wchar_t* p = format;
    for (const Conversion& c : conversions) {
        for (; p < c.begin; ++p) {
            out += *p;
            if (*p == L'%' && p[1] == L'%')
                ++p;
        }
        // A conversion whose kind differs from the first one at its position is left out. `%1$u
        // %1$x` prints both, as both are `Unsigned` and each keeps its own `hex`; in `%1$d %1$s`
        // the second prints nothing.
        if (static_cast<std::size_t>(c.position) <= values.size() && byPosition[c.position - 1]->kind == c.kind)
            out += render(c, values[c.position - 1]);
        p = c.end;
    }
    // The text after the last conversion, or the whole format when it has none.
    for (; *p; ++p) {
        out += *p;
        if (*p == L'%' && p[1] == L'%')
            ++p;
    }
    return out;
}

} // namespace Mur
