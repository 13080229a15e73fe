/*
 * Converts between UTF-8 and 32-bit wide characters in buffers that the caller supplies. Both
 * functions take one character at a time and finally store how far source and target got, so the
 * caller can resume after making room or adding input. A character is converted whole or left
 * unread. On malformed input, lenient mode writes a replacement character and goes on, while the
 * other modes stop at it.
 */
#include <mur/MurUtf.h>

#include <cstdint>

namespace {

constexpr std::uint32_t kReplacement = 0xFFFD;
constexpr std::uint32_t kLastCodePoint = 0x10FFFF;

// The range 0xD800 to 0xDFFF is reserved for UTF-16 surrogates, which are not characters by
// themselves.
bool isCodePoint(std::uint32_t value)
{
    return value <= kLastCodePoint && (value < 0xD800 || value > 0xDFFF);
}

// Cut means that the input ended inside a sequence that was valid so far, so more bytes could
// complete it; no further bytes can mend a Malformed one.
enum class Sequence { Whole, Cut, Malformed };

struct Decoded {
    Sequence sequence;
    std::uint32_t codePoint;
    long length; // bytes taken; for a malformed sequence, the longest prefix that could have begun a character
};

// Accepts exactly the well-formed byte sequences: the lead byte fixes the length and the range of the second byte,
// which rules out overlong forms, surrogates and values above U+10FFFF without a separate check.
Decoded decodeOne(const unsigned char* bytes, const unsigned char* end)
{
    const unsigned lead = bytes[0];
    if (lead < 0x80)
        return {Sequence::Whole, lead, 1};
    long length = 0;
    std::uint32_t value = 0;
    unsigned low = 0x80, high = 0xBF;
    // Lead bytes 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        // After 0xE0 a second byte below 0xA0 would encode a value under 0x800; after 0xED one
        // above 0x9F would encode a surrogate.
        low = lead == 0xE0 ? 0xA0 : low;
        high = lead == 0xED ? 0x9F : high;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        // After 0xF0 the second byte must be at least 0x90 to reach 0x10000; after 0xF4 it must
        // not pass 0x8F, to stay within 0x10FFFF.
        low = lead == 0xF0 ? 0x90 : low;
        high = lead == 0xF4 ? 0x8F : high;
    } else {
        return {Sequence::Malformed, 0, 1};
    }
    for (long i = 1; i < length; ++i) {
        if (bytes + i == end)
            return {Sequence::Cut, 0, i};
        const unsigned next = bytes[i];
        // The offending byte is not counted, so decoding resumes at it: 0xE2 0x41 is a fault of
        // length 1 followed by the letter A.
        if (next < low || next > high)
            return {Sequence::Malformed, 0, i};
        // Each further byte adds six bits: 0xE2 0x82 0xAC goes from 0x2 to 0x82 to 0x20AC.
        value = value << 6 | (next & 0x3F);
        // Only the second byte has a narrowed range.
        low = 0x80;
        high = 0xBF;
    }
    return {Sequence::Whole, value, length};
}

int encodedLength(std::uint32_t codePoint)
{
    return codePoint < 0x80 ? 1 : codePoint < 0x800 ? 2 : codePoint < 0x10000 ? 3 : 4;
}

} // namespace

MurConversionResult ConvertUTF8toUTF32(const char** sourceStart, const char* sourceEnd, wchar_t** targetStart,
                                       wchar_t* targetEnd, MurConversionFlags flags)
{
    const auto* source = reinterpret_cast<const unsigned char*>(*sourceStart);
    const auto* end = reinterpret_cast<const unsigned char*>(sourceEnd);
    wchar_t* target = *targetStart;
    MurConversionResult result = MurConversionOk;
    while (source < end) {
        const Decoded decoded = decodeOne(source, end);
        // This holds in lenient mode too: a cut sequence is not replaced, and the source stays at
        // its lead byte.
        if (decoded.sequence == Sequence::Cut) {
            result = MurSourceExhausted;
            break;
        }
        if (decoded.sequence == Sequence::Malformed && flags != MurLenientConversion) {
            result = MurSourceIllegal;
            break;
        }
        if (target >= targetEnd) {
            result = MurTargetExhausted;
            break;
        }
        *target++ = static_cast<wchar_t>(decoded.sequence == Sequence::Whole ? decoded.codePoint : kReplacement);
        source += decoded.length;
    }
    *sourceStart = reinterpret_cast<const char*>(source);
    *targetStart = target;
    return result;
}

MurConversionResult ConvertUTF32toUTF8(const wchar_t** sourceStart, const wchar_t* sourceEnd, char** targetStart,
                                       char* targetEnd, MurConversionFlags flags)
{
    const wchar_t* source = *sourceStart;
    char* target = *targetStart;
    MurConversionResult result = MurConversionOk;
    for (; source < sourceEnd; ++source) {
        // NOLINTNEXTLINE(bugprone-signed-char-misuse): a wide character is a 32-bit code point, not a byte
        auto codePoint = static_cast<std::uint32_t>(*source);
        if (!isCodePoint(codePoint)) {
            if (flags != MurLenientConversion) {
                result = MurSourceIllegal;
                break;
            }
            codePoint = kReplacement;
        }
        const int length = encodedLength(codePoint);
        // The whole encoding must fit, so a full target never ends in a partial character.
        if (targetEnd - target < length) {
            result = MurTargetExhausted;
            break;
        }
        if (length == 1) {
            *target++ = static_cast<char>(codePoint);
            continue;
        }
        static constexpr unsigned char kLeadMark[] = {0, 0, 0xC0, 0xE0, 0xF0};
        *target++ = static_cast<char>(kLeadMark[length] | codePoint >> (6 * (length - 1)));
        // For 0x20AC the lead byte is 0xE0 | 0x2; shifts 6 and 0 then give 0x82 and 0xAC.
        for (int shift = 6 * (length - 2); shift >= 0; shift -= 6)
            *target++ = static_cast<char>(0x80 | (codePoint >> shift & 0x3F));
    }
    *sourceStart = source;
    *targetStart = target;
    return result;
}
