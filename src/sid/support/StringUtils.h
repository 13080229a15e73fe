#pragma once

#include <string>

namespace Sid {

/// Text helpers for 8-bit and wide (UTF-32) text. The native 8-bit encoding is UTF-8.
class StringUtils {
public:
    /// Ignoring ASCII case.
    static int compare_no_case(const char* a, const char* b);
    static int compare_no_case(const std::string& a, const std::string& b);
    /// Both narrowed to their low 8 bits first.
    static int compare_no_case(const std::wstring& a, const std::wstring& b);
    /// Exact: here case matters.
    static int compare_no_case(const wchar_t* a, const wchar_t* b);

    static std::string toUpper(const char* text);
    static std::string toLower(const char* text);
    static std::wstring toUpper(const wchar_t* text);
    static std::wstring toLower(const wchar_t* text);

    /// One wide character a byte.
    static std::wstring towcs(const char* text);
    static std::wstring towcs(const std::string& text) { return towcs(text.c_str()); }
    static std::wstring towcs(const wchar_t* text) { return text ? std::wstring(text) : std::wstring(); }
    static std::wstring towcs(const std::wstring& text) { return text; }
    /// One byte a character: its low 8 bits.
    static std::string tostr(const wchar_t* text);
    static std::string tostr(const std::wstring& text) { return tostr(text.c_str()); }
    static std::string tostr(const char* text) { return text ? std::string(text) : std::string(); }
    static std::string tostr(const std::string& text) { return text; }

    /// New arrays for the caller to release with array delete; null for null or without memory.
    /// A character that cannot be converted ends the text.
    static char* WideToUTF8(const wchar_t* text);
    static wchar_t* UTF8ToWide(const char* text);
    /// Copies: throw `UtilException` 8 without memory.
    static char* NativeToUTF8(const char* text);
    static char* UTF8ToNative(const char* text);

    /// The leading number in the C locale, 0 without one.
    static double atod(const std::string& text);
    /// The leading decimal integer, saturated to 32 bits.
    static int atol(const std::string& text);
    static double atod(const std::wstring& text) { return atod(tostr(text)); }
    static int atol(const std::wstring& text) { return atol(tostr(text)); }
    static std::string itoa(int value);
    static void itoa(int value, std::string& text) { text = itoa(value); }
    static void itoa(int value, std::wstring& text) { text = towcs(itoa(value)); }
};

} // namespace Sid
