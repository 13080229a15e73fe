/*
 * Implements a wide string with UTF-8 conversion, concatenation, formatting and slicing. The
 * methods build new strings, except that += appends in place.
 */
#include <mur/MurException.h>
#include <mur/MurString.h>

#include "mur/Formatter.h"

#include <cwctype>

MurStringP::MurStringP(const wchar_t* text) : m_text(text ? text : L"") {}

MurStringP::MurStringP(std::wstring text) : m_text(std::move(text)) {}

MurStringP::operator const char*() const
{
    // The bytes live in m_narrow, so the returned pointer holds only until the next such
    // conversion or the end of this object.
    m_narrow = Mur::utf8FromWide(m_text);
    return m_narrow.c_str();
}

MurStringP MurStringP::operator+(const wchar_t* text) const
{
    MurStringP sum(*this);
    sum += text;
    return sum;
}

MurStringP& MurStringP::operator+=(const wchar_t* text)
{
    if (text)
        m_text += text;
    return *this;
}

MurStringP MurStringP::Format(const wchar_t* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    std::wstring text = Mur::formatText(format, arguments);
    va_end(arguments);
    return MurStringP(std::move(text));
}

MurStringP MurStringP::Lower() const
{
    std::wstring lower(m_text);
    // ASCII letters are lowered by arithmetic whatever the locale; other characters go through
    // towlower, which follows it.
    for (wchar_t& c : lower)
        c = c < 0x80 ? (c >= L'A' && c <= L'Z' ? c + (L'a' - L'A') : c) : static_cast<wchar_t>(std::towlower(c));
    return MurStringP(std::move(lower));
}

MurStringP MurStringP::Mid(int start, int count, bool strict) const
{
    const int length = GetLength();
    // Comparing count with length - start avoids the overflow that start + count could cause.
    const bool outside = start < 0 || start > length || (count >= 0 && count > length - start);
    if (outside && strict)
        throw MurException::CreateMessage(MurInvalidInput, L"MUR_1_INVALID_INPUT_ON_CLASS_FUNCTION", "MurStringP::Mid",
                                          "start/count");
    // Without strict the range is clamped, and a negative count runs to the end: on "hello",
    // Mid(3, 10) gives "lo".
    const int from = start < 0 ? 0 : start > length ? length : start;
    const int available = length - from;
    const int taken = count < 0 || count > available ? available : count;
    return MurStringP(m_text.substr(from, taken));
}
