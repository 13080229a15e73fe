#include "base/XmlDecode.h"

#include "base/ByteOrder.h"
#include "base/XmlInternal.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace Ovin::Xml {

namespace {

/// The UTF-8 form of `c` (at most 0x10FFFF), written to `out`; returns its length.
std::size_t encodeUtf8(std::uint32_t c, char* out)
{
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    int bits = 0;
    for (std::uint32_t v = c; v != 0; v >>= 1)
        ++bits;
    const int following = (bits - 2) / 5;
    out[0] = static_cast<char>((0xFFu << (7 - following)) | (c >> (6 * following)));
    for (int j = following - 1, i = 1; j >= 0; --j, ++i)
        out[i] = static_cast<char>(0x80u | ((c >> (6 * j)) & 0x3Fu));
    return static_cast<std::size_t>(following) + 1;
}

/// The value of the first entity in `list` whose name (with its ';') starts the `count` bytes at `text`.
const char* findEntity(char** list, const char* text, std::size_t count, std::size_t& nameLength)
{
    for (std::size_t i = 0; list != nullptr && list[i] != nullptr; i += 2) {
        const std::size_t length = std::strlen(list[i]);
        if (length <= count && std::memcmp(text, list[i], length) == 0) {
            nameLength = length;
            return list[i + 1];
        }
    }
    return nullptr;
}

/// A character reference "&#N;" or "&#xH;" at `text`; false for 0, for values beyond Unicode and without ';'.
bool characterReference(const char* text, std::size_t count, std::size_t& length, std::uint32_t& value)
{
    std::size_t i = 2;
    const bool hex = i < count && text[i] == 'x';
    if (hex)
        ++i;
    std::uint32_t v = 0;
    bool tooLarge = false;
    for (; i < count; ++i) {
        const char c = text[i];
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0)
            break;
        if (!tooLarge) {
            v = v * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
            tooLarge = v > 0x10FFFF;
        }
    }
    if (i >= count || text[i] != ';' || v == 0 || tooLarge)
        return false;
    length = i + 1;
    value = v;
    return true;
}

} // namespace

/// UTF-16 text after its byte-order mark as UTF-8, in a new allocation with a NUL after `length` bytes.
char* utf16ToUtf8(const unsigned char* s, std::size_t len, std::size_t& length)
{
    const auto order = s[0] == 0xFE ? std::endian::big : std::endian::little;
    const auto unitAt = [&](std::size_t i) { return std::uint32_t{loadField<std::uint16_t>(s + i, order)}; };
    std::size_t room = len + 8;
    auto* out = static_cast<char*>(allocate(room));
    if (out == nullptr)
        return nullptr;
    std::size_t used = 0;
    for (std::size_t i = 2; i + 1 < len; i += 2) {
        if (room - used < 6) {
            auto* grown = static_cast<char*>(reallocate(out, room + 1024));
            if (grown == nullptr) {
                std::free(out);
                return nullptr;
            }
            out = grown;
            room += 1024;
        }
        std::uint32_t c = unitAt(i);
        if (c >= 0xD800 && c <= 0xDFFF && i + 3 < len) {
            i += 2;
            c = (((c & 0x3FF) << 10) | (unitAt(i) & 0x3FF)) + 0x10000;
        }
        used += encodeUtf8(c, out + used);
    }
    out[used] = 0;
    length = used;
    return out;
}

/// Decodes the `count` bytes at `start` in one of the modes '&' (content), ' ' (CDATA attribute), '*' (other
/// attribute), 'c' (CDATA section) and '%' (entity value). The result stays in place, which needs the byte
/// after the text to be writable, unless an entity's value is longer than its reference; then it moves to an
/// allocation. `startOwned` says that `start` is itself an allocation, which the decoder then takes over.
/// False when memory or the document's expansion allowance runs out; nothing is then left allocated.
bool decode(xmltag_root* doc, char* start, std::size_t count, char mode, char** parameters, bool startOwned,
            Decoded& result)
{
    // The output grows at the front of the buffer and the input still to read lies at its back, so that an
    // entity's value is put in front of the input and read again.
    char* buffer = start;
    bool owned = startOwned;
    std::size_t end = count;
    std::size_t w = 0;
    std::size_t r = 0;
    const char referenceMark = mode == '%' ? '%' : '&';
    char** entities = mode == '%' ? parameters : doc->entities;
    const auto fail = [&] {
        if (owned)
            std::free(buffer);
        return false;
    };
    while (r < end) {
        char c = buffer[r];
        if (c == '\r') {
            buffer[w++] = '\n';
            r += r + 1 < end && buffer[r + 1] == '\n' ? 2 : 1;
            continue;
        }
        if (mode != 'c' && c == '&' && r + 1 < end && buffer[r + 1] == '#') {
            std::size_t length = 0;
            std::uint32_t value = 0;
            if (characterReference(buffer + r, end - r, length, value)) {
                // A reference is never shorter than its character's UTF-8 form.
                char bytes[4];
                const std::size_t n = encodeUtf8(value, bytes);
                r += length;
                std::memcpy(buffer + w, bytes, n);
                w += n;
                continue;
            }
        }
        if (mode != 'c' && c == referenceMark) {
            std::size_t nameLength = 0;
            if (const char* value = findEntity(entities, buffer + r + 1, end - r - 1, nameLength)) {
                const std::size_t length = std::strlen(value);
                if (length > doc->expansion_left)
                    return fail();
                doc->expansion_left -= length;
                const std::size_t after = r + 1 + nameLength;
                const std::size_t rest = end - after;
                if (length <= after - w) {
                    r = after - length;
                    std::memcpy(buffer + r, value, length);
                    continue;
                }
                const std::size_t needed = w + length + rest;
                const std::size_t room = needed + needed / 2 + 64;
                auto* grown = static_cast<char*>(allocate(room + 1));
                if (grown == nullptr)
                    return fail();
                std::memcpy(grown, buffer, w);
                std::memcpy(grown + room - rest, buffer + after, rest);
                std::copy_n(value, length, grown + room - rest - length);
                if (owned)
                    std::free(buffer);
                buffer = grown;
                owned = true;
                end = room;
                r = room - rest - length;
                continue;
            }
        }
        if ((mode == ' ' || mode == '*') && isSpace(c))
            c = ' ';
        buffer[w++] = c;
        ++r;
    }
    if (mode == '*') {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < w; ++i) {
            if (buffer[i] == ' ' && (kept == 0 || buffer[kept - 1] == ' '))
                continue;
            buffer[kept++] = buffer[i];
        }
        if (kept > 0 && buffer[kept - 1] == ' ')
            --kept;
        w = kept;
    }
    buffer[w] = 0;
    result.text = buffer;
    result.length = w;
    result.owned = owned;
    return true;
}

} // namespace Ovin::Xml
