/*
 * Converts NUL-terminated text between UTF-8 and wide characters with the strict Mur converters,
 * into zero-filled buffers sized for the longest possible result.
 */
#include "sid/support/Utf.h"

#include "sid/support/Status.h"

#include <cstring>
#include <cwchar>
#include <mur/MurUtf.h>
#include <new>

namespace Sid {

std::string utf8FromWide(const wchar_t* text)
{
    if (!text)
        return {};
    try {
        const std::size_t length = std::wcslen(text);
        // A code point needs at most four UTF-8 bytes; the zero fill ends the text wherever
        // conversion stops.
        std::string out(4 * length + 1, '\0');
        const wchar_t* source = text;
        char* target = out.data();
        ConvertUTF32toUTF8(&source, text + length + 1, &target, out.data() + out.size(), MurStrictConversion);
        out.resize(std::strlen(out.c_str()));
        return out;
    } catch (const std::bad_alloc&) {
        throw UtilException(kOutOfMemory);
    }
}

std::unique_ptr<wchar_t[]> wideFromUtf8(const char* text)
{
    if (!text)
        return nullptr;
    const std::size_t length = std::strlen(text);
    std::unique_ptr<wchar_t[]> out(new (std::nothrow) wchar_t[length + 1]());
    if (!out)
        return nullptr;
    const char* source = text;
    wchar_t* target = out.get();
    // Bytes never number fewer than the characters they encode, so `length + 1` elements hold
    // everything, terminator included.
    ConvertUTF8toUTF32(&source, text + length + 1, &target, out.get() + length + 1, MurStrictConversion);
    return out;
}

} // namespace Sid
