#pragma once

#include <mur/MurExport.h>

#include <string>

/// The host API's wide string value.
/// Not for sharing between threads while one of them changes it or asks for its narrow form.
class MUR_API MurStringP {
public:
    MurStringP() = default;
    /// Copies the text; null gives an empty string.
    MurStringP(const wchar_t* text);
    MurStringP(std::wstring text);

    operator const wchar_t*() const { return m_text.c_str(); }
    /// The text in UTF-8, valid until the string changes. Numbers are parsed from it.
    operator const char*() const;

    MurStringP operator+(const wchar_t* text) const;
    MurStringP& operator+=(const wchar_t* text);

    /// Formats printf-style: %d, %i, %u, %x with the l and ll sizes, %c, %s (UTF-8 text), %ls, %%,
    /// flags "-" and "0", a width and positions as in "%2$ls". Unknown conversions are copied as they stand.
    static MurStringP Format(const wchar_t* format, ...);
    /// The string with every character in lower case.
    MurStringP Lower() const;
    int GetLength() const { return static_cast<int>(m_text.size()); }
    /// Up to `count` characters from `start` (a negative count takes the rest). A range outside the string is
    /// cut to the string, or with `strict` raises the invalid-input message.
    MurStringP Mid(int start, int count, bool strict = false) const;

    const std::wstring& Text() const { return m_text; }

private:
    std::wstring m_text;
    mutable std::string m_narrow;
};
