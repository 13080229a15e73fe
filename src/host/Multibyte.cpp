/*
 * Converts text between wide and the locale's multibyte form, measuring with a null target first
 * and then filling a string of that size.
 */
#include "host/Multibyte.h"

#include "host/HostException.h"

#include <cstdlib>

std::string multibyteOf(const wchar_t* text)
{
    const std::size_t length = text ? std::wcstombs(nullptr, text, 0) : static_cast<std::size_t>(-1);
    if (length == static_cast<std::size_t>(-1))
        throwHostBadAlloc();
    std::string bytes(length, '\0');
    // The extra one admits the terminator, written over the string's own.
    std::wcstombs(bytes.data(), text, length + 1);
    return bytes;
}

std::wstring wideOf(const std::string& text)
{
    const std::size_t length = std::mbstowcs(nullptr, text.c_str(), 0);
    if (length == static_cast<std::size_t>(-1))
        throwHostBadAlloc();
    std::wstring wide(length, L'\0');
    std::mbstowcs(wide.data(), text.c_str(), length + 1);
    return wide;
}
