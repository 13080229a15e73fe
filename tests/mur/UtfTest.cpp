/*
 * Tests the converters between UTF-8 and UTF-32 held in wchar_t, in strict and lenient mode. Two
 * wrappers run a conversion into a buffer of a chosen size and return the result code, the text
 * written and how much source was used, so that a test can check all three. Hand-picked cases
 * settle the borders, while the system's iconv gives a second opinion on every code point and on
 * random bytes. The converters move the caller's source and target pointers, and after an early
 * stop both must stand at the border of a character.
 */
#include <mur/MurUtf.h>

#include <gtest/gtest.h>

#include <iconv.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

struct Outcome {
    MurConversionResult result;
    std::wstring text;
    // Source bytes passed; after a strict failure this is the offset where the refused sequence
    // starts.
    long consumed;
};

Outcome toUtf32(const std::string& bytes, std::size_t room, MurConversionFlags flags = MurStrictConversion)
{
    // The extra element is a guard: the converter is told that the buffer ends at room, so a
    // changed '#' shows a write past that end.
    std::vector<wchar_t> buffer(room + 1, L'#');
    const char* source = bytes.data();
    wchar_t* target = buffer.data();
    const auto result = ConvertUTF8toUTF32(&source, bytes.data() + bytes.size(), &target, buffer.data() + room, flags);
    EXPECT_EQ(buffer[room], L'#') << "wrote past the end";
    // The text is built from two pointers, not up to a terminator, so a NUL inside it is kept.
    return {result, std::wstring(buffer.data(), target), source - bytes.data()};
}

struct Encoded {
    MurConversionResult result;
    std::string bytes;
    // Counts wide characters, not bytes.
    long consumed;
};

// Here room is in bytes, and one character may need up to four of them.
Encoded toUtf8(const std::wstring& text, std::size_t room, MurConversionFlags flags = MurStrictConversion)
{
    std::string buffer(room + 1, '#');
    const wchar_t* source = text.data();
    char* target = buffer.data();
    const auto result = ConvertUTF32toUTF8(&source, text.data() + text.size(), &target, buffer.data() + room, flags);
    EXPECT_EQ(buffer[room], '#') << "wrote past the end";
    return {result, std::string(buffer.data(), target), source - text.data()};
}

// The system's own converter, as an independent reference. Returns false where it refuses the input.
bool iconvUtf8(const std::u32string& text, std::string& out)
{
    // The byte order is named, so no byte order mark is needed. Taking the memory of the text as
    // input then relies on a little-endian machine.
    iconv_t cd = iconv_open("UTF-8", "UTF-32LE");
    std::string input(reinterpret_cast<const char*>(text.data()), text.size() * 4);
    // UTF-8 needs at most four bytes for a code point, so the output cannot run out; the unused
    // rest is cut off below.
    out.assign(text.size() * 4, '\0');
    char* in = input.data();
    char* to = out.data();
    std::size_t inLeft = input.size(), outLeft = out.size();
    const bool ok = iconv(cd, &in, &inLeft, &to, &outLeft) != static_cast<std::size_t>(-1);
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return ok;
}

} // namespace

TEST(Utf, DecodesWellFormedAndStopsAtMalformed)
{
    // For a refused input, text and consumed cover only what came before it. C0 80 spends two
    // bytes on NUL, ED A0 80 would be the surrogate D800, and F4 90 80 80 would be 110000. A
    // sequence that is right so far but ends with the input, such as E2 82, is exhausted and not
    // illegal.
    const struct {
        const char* name;
        std::string bytes;
        MurConversionResult result;
        std::wstring text;
        long consumed;
    } cases[] = {
        {"ascii with NUL", std::string("ab\0c", 4), MurConversionOk, std::wstring(L"ab\0c", 4), 4},
        {"two bytes", "\xC3\xA9", MurConversionOk, L"\u00E9", 2},
        {"three bytes", "x\xE2\x82\xAC", MurConversionOk, L"x\u20AC", 4},
        {"four bytes", "\xF0\x9D\x84\x9E", MurConversionOk, L"\U0001D11E", 4},
        {"last code point", "\xF4\x8F\xBF\xBF", MurConversionOk, L"\U0010FFFF", 4},
        {"overlong two", "a\xC0\x80", MurSourceIllegal, L"a", 1},
        {"overlong three", "a\xE0\x9F\xBF", MurSourceIllegal, L"a", 1},
        {"overlong four", "\xF0\x8F\xBF\xBF", MurSourceIllegal, L"", 0},
        {"surrogate", "ab\xED\xA0\x80", MurSourceIllegal, L"ab", 2},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", MurSourceIllegal, L"", 0},
        {"lone continuation", "a\x80z", MurSourceIllegal, L"a", 1},
        {"invalid lead", "\xF5\x80\x80\x80", MurSourceIllegal, L"", 0},
        {"continuation missing", "\xE2\x82z", MurSourceIllegal, L"", 0},
        {"cut at the end", "a\xE2\x82", MurSourceExhausted, L"a", 1},
    };
    for (const auto& c : cases) {
        // Sixteen places are more than any case needs, so a full target cannot hide the expected
        // result.
        const Outcome outcome = toUtf32(c.bytes, 16);
        EXPECT_EQ(outcome.result, c.result) << c.name;
        EXPECT_EQ(outcome.text, c.text) << c.name;
        EXPECT_EQ(outcome.consumed, c.consumed) << c.name;
    }
}

// The first literal is split after \x80 because the b that follows would be read as another hex
// digit of the escape.
TEST(Utf, LenientReplacesEachMalformedSequenceOnce)
{
    // Each maximal prefix of a possible character counts as one malformed sequence.
    const Outcome outcome = toUtf32("a\xC0\x80"
                                    "b\xE2\x82z\xED\xA0\x80\xF4\x90",
                                    16, MurLenientConversion);
    EXPECT_EQ(outcome.result, MurConversionOk);
    // C0 and 80 give two replacements, and E2 82 gives one, being the start of a real character.
    // ED cannot be followed by A0, so ED A0 80 gives three; F4 90 gives two for the same reason.
    EXPECT_EQ(outcome.text, L"a\uFFFD\uFFFDb\uFFFDz\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD");

    const Encoded encoded = toUtf8(std::wstring{L'a', static_cast<wchar_t>(0xD800), static_cast<wchar_t>(0x110000)}, 16,
                                   MurLenientConversion);
    EXPECT_EQ(encoded.result, MurConversionOk);
    EXPECT_EQ(encoded.bytes, "a\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(Utf, StopsBeforeACharacterThatDoesNotFit)
{
    const Outcome decoded = toUtf32("abc", 2);
    EXPECT_EQ(decoded.result, MurTargetExhausted);
    EXPECT_EQ(decoded.text, L"ab");
    EXPECT_EQ(decoded.consumed, 2);

    // The a takes one byte and the next character four. Rooms of 1 to 4 therefore stop after the a
    // with no partial character written, and 5 is the first that fits.
    for (std::size_t room = 1; room < 5; ++room) {
        const Encoded encoded = toUtf8(L"a\U0001D11E", room);
        EXPECT_EQ(encoded.result, MurTargetExhausted);
        EXPECT_EQ(encoded.bytes, "a");
        EXPECT_EQ(encoded.consumed, 1);
    }
    EXPECT_EQ(toUtf8(L"a\U0001D11E", 5).bytes, "a\xF0\x9D\x84\x9E");
}

TEST(Utf, EncodesInvalidValuesNoFurther)
{
    // Where wchar_t is signed the last two values turn negative, so a check only against the upper
    // limit would let them pass.
    for (const std::uint32_t value : {0xD800u, 0xDFFFu, 0x110000u, 0x80000000u, 0xFFFFFFFFu}) {
        const Encoded encoded = toUtf8(std::wstring{L'x', static_cast<wchar_t>(value), L'y'}, 16);
        EXPECT_EQ(encoded.result, MurSourceIllegal) << std::hex << value;
        EXPECT_EQ(encoded.bytes, "x") << std::hex << value;
        EXPECT_EQ(encoded.consumed, 1) << std::hex << value;
    }
}

TEST(Utf, EveryCodePointMatchesTheSystemConverterAndComesBack)
{
    std::u32string all;
    std::wstring wide;
    // Surrogates are left out because they are no characters and strict conversion refuses them.
    for (std::uint32_t c = 0; c <= 0x10FFFF; ++c)
        if (c < 0xD800 || c > 0xDFFF) {
            all.push_back(c);
            wide.push_back(static_cast<wchar_t>(c));
        }
    std::string expected;
    ASSERT_TRUE(iconvUtf8(all, expected));

    const Encoded encoded = toUtf8(wide, wide.size() * 4);
    ASSERT_EQ(encoded.result, MurConversionOk);
    // Compared inside EXPECT_TRUE so that a failure does not print more than a million characters.
    EXPECT_TRUE(encoded.bytes == expected);

    // The room is exactly the number of characters, so a target that is just filled must still
    // count as success.
    const Outcome decoded = toUtf32(encoded.bytes, wide.size());
    ASSERT_EQ(decoded.result, MurConversionOk);
    EXPECT_TRUE(decoded.text == wide);
}

TEST(Utf, RandomBytesAreJudgedLikeTheSystemConverter)
{
    // Short runs of bytes drawn mostly from lead and continuation values, where malformed forms hide.
    std::mt19937 random(7);
    // Many of these values sit at the borders that decide which second byte may follow E0, ED, F0
    // or F4. The generator has a fixed seed, so each run tests the same sequences.
    const unsigned char alphabet[] = {0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2,
                                      0xDF, 0xE0, 0xE1, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF4, 0xF5, 0xFF};
    iconv_t cd = iconv_open("UTF-32LE", "UTF-8");
    for (int round = 0; round < 20000; ++round) {
        // One to five bytes: enough for the longest character and one byte after it.
        std::string bytes(1 + random() % 5, '\0');
        for (char& b : bytes)
            b = static_cast<char>(alphabet[random() % sizeof alphabet]);

        std::string input = bytes, output(bytes.size() * 4 + 4, '\0');
        char* in = input.data();
        char* out = output.data();
        std::size_t inLeft = input.size(), outLeft = output.size();
        // Puts the shared descriptor back into its initial state, so a failed round cannot affect
        // the next.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        const bool accepted = iconv(cd, &in, &inLeft, &out, &outLeft) != static_cast<std::size_t>(-1);
        // EINVAL is iconv's sign for a sequence cut off by the end of input; errno means something
        // only after a failure, hence the first condition.
        const bool cut = !accepted && errno == EINVAL;

        // The system converter calls a tail cut short what may be no character at all (F5 BF), so a cut tail
        // may be judged either way here; everything else must agree, and both stop at the same byte.
        const Outcome outcome = toUtf32(bytes, bytes.size());
        if (accepted)
            ASSERT_EQ(outcome.result, MurConversionOk) << testing::PrintToString(bytes);
        else if (cut)
            ASSERT_NE(outcome.result, MurConversionOk) << testing::PrintToString(bytes);
        else
            ASSERT_EQ(outcome.result, MurSourceIllegal) << testing::PrintToString(bytes);
        // On a refusal iconv leaves its input pointer at the start of the bad sequence, which
        // makes the two offsets comparable.
        ASSERT_EQ(outcome.consumed, in - input.data()) << testing::PrintToString(bytes);
    }
    iconv_close(cd);
}
