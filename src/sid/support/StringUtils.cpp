#include "sid/support/StringUtils.h"

#include "sid/support/Status.h"
#include "sid/support/Utf.h"

#include "base/NumberText.h"
#include "base/Rounding.h"

#include <cctype>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <mur/MurUtf.h>
#include <new>
#include <strings.h>

namespace Sid {

int StringUtils::compare_no_case(const char* a, const char* b)
{
    return strcasecmp(a ? a : "", b ? b : "");
}

int StringUtils::compare_no_case(const std::string& a, const std::string& b)
{
    return strcasecmp(a.c_str(), b.c_str());
}

int StringUtils::compare_no_case(const std::wstring& a, const std::wstring& b)
{
    return strcasecmp(tostr(a).c_str(), tostr(b).c_str());
}

int StringUtils::compare_no_case(const wchar_t* a, const wchar_t* b)
{
    return std::wcscmp(a ? a : L"", b ? b : L"");
}

std::string StringUtils::toUpper(const char* text)
{
    std::string out = tostr(text);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string StringUtils::toLower(const char* text)
{
    std::string out = tostr(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::wstring StringUtils::toUpper(const wchar_t* text)
{
    std::wstring out = towcs(text);
    for (wchar_t& c : out)
        c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    return out;
}

std::wstring StringUtils::toLower(const wchar_t* text)
{
    std::wstring out = towcs(text);
    for (wchar_t& c : out)
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return out;
}

std::wstring StringUtils::towcs(const char* text)
{
    std::wstring out;
    if (text) {
        for (const char* p = text; *p; ++p)
            out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*p)));
    }
    return out;
}

std::string StringUtils::tostr(const wchar_t* text)
{
    std::string out;
    if (text) {
        for (const wchar_t* p = text; *p; ++p)
            out.push_back(static_cast<char>(static_cast<unsigned int>(*p) & 0xFF));
    }
    return out;
}

char* StringUtils::WideToUTF8(const wchar_t* text)
{
    if (!text)
        return nullptr;
    // Four bytes a character hold any code point, so only a rejected character ends the text.
    const std::size_t length = std::wcslen(text);
    char* out = new (std::nothrow) char[4 * length + 1]();
    if (!out)
        return nullptr;
    const wchar_t* source = text;
    char* target = out;
    ConvertUTF32toUTF8(&source, text + length, &target, out + 4 * length, MurStrictConversion);
    return out;
}

wchar_t* StringUtils::UTF8ToWide(const char* text)
{
    return text ? wideFromUtf8(text).release() : nullptr;
}

char* StringUtils::NativeToUTF8(const char* text)
{
    if (!text)
        return nullptr;
    const std::size_t length = std::strlen(text) + 1;
    char* copy = new (std::nothrow) char[length];
    if (!copy)
        throw UtilException(kOutOfMemory);
    std::memcpy(copy, text, length);
    return copy;
}

char* StringUtils::UTF8ToNative(const char* text)
{
    return NativeToUTF8(text);
}

double StringUtils::atod(const std::string& text)
{
    return Ovin::parseDouble(text).value_or(0.0);
}

int StringUtils::atol(const std::string& text)
{
    return Ovin::saturate<int>(Ovin::parseInteger(text).value_or(0));
}

std::string StringUtils::itoa(int value)
{
    return Ovin::printed("%d", value);
}

} // namespace Sid
