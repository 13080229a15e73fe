/*
 * Runs the Huffman decoder over short hand-made records and the scalar quantizer over a few
 * samples, comparing both with values worked out in advance. The code tests build a table from
 * counts per code length plus a symbol list, append two tail bytes to a record and decode it
 * through decodeAll(), which can also hand back or take up a resume state. Together the expected
 * values show the symbol mapping: 180 stands for zero, its neighbours for small values, and some
 * low symbols for escapes or zero runs that take extra bits.
 */
#include "Gen2Fixtures.h"

#include "sid/gen2/Gen2Coding.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

using namespace Sid;
using namespace Gen2Testing;

namespace {

using State = Gen2HuffmanDecode::State;

// Entry length - 1 holds the number of codes of that length, so {2, 2} sets c[1] = 2. Lengths must
// lie in 1 to 16; those not listed stay at zero.
std::array<std::uint8_t, 16> counts(std::initializer_list<std::pair<int, int>> lengths)
{
    std::array<std::uint8_t, 16> c{};
    for (auto [length, count] : lengths)
        c[std::size_t(length - 1)] = std::uint8_t(count);
    return c;
}

/// The record's bytes and the two bytes that follow it in a file.
struct Record {
    Bytes bytes;
    // Counts the marker and the coded bytes but not the tail, so bytes.size() is length + 2.
    std::uint32_t length;
};

Record withTail(Bytes bytes, std::uint8_t a = 0xFF, std::uint8_t b = 0xD9)
{
    const auto length = static_cast<std::uint32_t>(bytes.size());
    bytes.push_back(a);
    bytes.push_back(b);
    return {bytes, length};
}

// Returns the samples of `wanted` row by row. decompress() hands over a state the caller must
// free, so it goes straight into a unique_ptr and is released here if nobody asked for it. A null
// state means there is nothing left to resume.
std::vector<int> decodeAll(const Gen2HuffmanDecode& code, const Record& r, const Gen2Rect& rect, const Gen2Rect& wanted,
                           std::unique_ptr<State>* state = nullptr, const State* resume = nullptr)
{
    std::vector<int> out(std::size_t(wanted.getWidth()) * std::size_t(wanted.getHeight()), 0);
    std::unique_ptr<State> result(code.decompress(r.bytes.data(), r.length, out.data(), rect, wanted, resume));
    if (state != nullptr)
        *state = std::move(result);
    return out;
}

} // namespace

TEST(Gen2Coding, DecodesTheCanonicalCodeOfTheCounts)
{
    const auto c = counts({{2, 2}, {3, 1}});
    const std::uint8_t symbols[] = {107, 180, 181};
    const Gen2HuffmanDecode code(c.data(), symbols);
    // 00 01 100 and a padding one: 0x19.
    const Record r = withTail({0xFF, 0xA3, 0x19});
    std::unique_ptr<State> state;
    EXPECT_EQ(decodeAll(code, r, Gen2Rect(0, 0, 2, 0), Gen2Rect(0, 0, 2, 0), &state), (std::vector<int>{-73, 0, 1}));
    EXPECT_EQ(state, nullptr);
}

TEST(Gen2Coding, ReadsEscapesAcrossStuffedBytes)
{
    const auto c = counts({{1, 2}});
    // Both symbols take 16 more bits. 0xFFFE is 65536 - 2, so the magnitude is 2; symbol 103 makes
    // it negative and 104 positive.
    for (std::uint8_t symbol : {103, 104}) {
        const std::uint8_t symbols[] = {symbol, 0};
        const Gen2HuffmanDecode code(c.data(), symbols);
        // 0 and 0xFFFE: 0x7F, 0xFF with its stuffed 0x00, then the last bit and padding.
        const Record r = withTail({0xFF, 0xA3, 0x7F, 0xFF, 0x00, 0x7F});
        EXPECT_EQ(decodeAll(code, r, Gen2Rect(0, 0, 0, 0), Gen2Rect(0, 0, 0, 0)),
                  std::vector<int>{symbol == 103 ? -2 : 2});
    }
    // These two take 8 more bits as a plain magnitude, positive for 101 and negative for 102. The
    // 18 bits written come out as 0x64, 0x7F and a padded 0xFF, so a stuffed byte ends this record
    // as well.
    const std::uint8_t symbols[] = {101, 102};
    const Gen2HuffmanDecode code(c.data(), symbols);
    BitWriter w;
    w.put(0, 1);
    w.put(200, 8);
    w.put(1, 1);
    w.put(255, 8);
    EXPECT_EQ(decodeAll(code, withTail(w.record()), Gen2Rect(0, 0, 1, 0), Gen2Rect(0, 0, 1, 0)),
              (std::vector<int>{200, -255}));
}

TEST(Gen2Coding, DecodesAWindowAndResumesBelowIt)
{
    // A 10 x 30 record: value 1 at 0, 256 zeros, values 2 and 3, a run to the end.
    const auto c = counts({{2, 4}});
    // The four codes are 00, 01, 10 and 11 in this order: 106 is a zero run with a 16-bit length,
    // the others are the values 1, 2 and 3.
    const std::uint8_t symbols[] = {106, 181, 182, 183};
    const Gen2HuffmanDecode code(c.data(), symbols);
    BitWriter w;
    w.put(1, 2);
    w.put(0, 2);
    w.put(256, 16);
    w.put(2, 2);
    w.put(3, 2);
    w.put(0, 2);
    w.put(42, 16);
    const Record r = withTail(w.record());
    const Gen2Rect rect(0, 0, 9, 29);
    std::vector<int> whole(300, 0);
    whole[0] = 1;
    whole[257] = 2;
    whole[258] = 3;

    std::unique_ptr<State> state;
    // Columns 5 to 8 give rows of four samples. Samples 257 and 258 are row 25, columns 7 and 8,
    // so both nonzero values after the run fall inside the window.
    const Gen2Rect window(5, 0, 8, 29);
    const std::vector<int> part = decodeAll(code, r, rect, window, &state);
    for (int row = 0; row < 30; ++row)
        for (int col = 5; col <= 8; ++col)
            EXPECT_EQ(part[std::size_t(row * 4 + col - 5)], whole[std::size_t(row * 10 + col)]) << row << col;
    EXPECT_NE(state, nullptr); // the window stops short of the last column

    // Row 10 starts at sample 100, in the middle of the zero run over samples 1 to 256. The state
    // therefore has to carry the 157 zeros still due as well as the bit position.
    const std::vector<int> top = decodeAll(code, r, rect, Gen2Rect(0, 0, 9, 9), &state);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(top, std::vector<int>(whole.begin(), whole.begin() + 100));
    std::unique_ptr<State> after;
    const std::vector<int> bottom = decodeAll(code, r, rect, Gen2Rect(0, 10, 9, 29), &after, state.get());
    EXPECT_EQ(after, nullptr);
    EXPECT_EQ(bottom, std::vector<int>(whole.begin() + 100, whole.end()));
}

TEST(Gen2Coding, EmptyTablesAndRecords)
{
    const auto none = counts({});
    const Gen2HuffmanDecode empty(none.data(), nullptr);
    std::vector<int> out(4, 0);
    // With nothing after the marker even a table without codes is acceptable: no state comes back
    // and the output stays zero. One coded byte more, as below, and the decoder has to throw.
    const Record blank = withTail({0xFF, 0xA3});
    EXPECT_EQ(empty.decompress(blank.bytes.data(), blank.length, out.data(), Gen2Rect(0, 0, 3, 0), Gen2Rect(0, 0, 3, 0),
                               nullptr),
              nullptr);
    EXPECT_EQ(out, std::vector<int>(4, 0));
    const Record coded = withTail({0xFF, 0xA3, 0x00});
    EXPECT_THROW(empty.decompress(coded.bytes.data(), coded.length, out.data(), Gen2Rect(0, 0, 3, 0),
                                  Gen2Rect(0, 0, 3, 0), nullptr),
                 UtilException);
    const Record unmarked = withTail({0xFF, 0xA4, 0x00});
    try {
        empty.decompress(unmarked.bytes.data(), unmarked.length, out.data(), Gen2Rect(0, 0, 0, 0), Gen2Rect(0, 0, 0, 0),
                         nullptr);
        ADD_FAILURE();
    } catch (const UtilException& e) {
        EXPECT_EQ(e.getStatus(), kGen2BadRecord);
    }
}

TEST(Gen2Coding, BuildsTablesUpToTheirLimits)
{
    // 255 codes of 16 bits need 263 nodes.
    std::array<std::uint8_t, 255> symbols{};
    for (int i = 0; i < 255; ++i)
        symbols[std::size_t(i)] = std::uint8_t(i + 1);
    // Each inner node stands for a code prefix. Prefixes of 0 to 7 bits are all zeros, one per
    // length, which makes 8; those of 8 to 15 bits number 1 + 2 + 4 up to 128, which makes 255.
    const auto deep = counts({{16, 255}});
    const Gen2HuffmanDecode code(deep.data(), symbols.data());
    // 0x00FE is code 254, the last of the 255, and selects symbol 255.
    const Record r = withTail({0xFF, 0xA3, 0x00, 0xFE});
    EXPECT_EQ(decodeAll(code, r, Gen2Rect(0, 0, 0, 0), Gen2Rect(0, 0, 0, 0)), std::vector<int>{255 - 180});

    // A code that needs bits from the bytes after the record.
    const Record shortRecord = withTail({0xFF, 0xA3, 0x00}, 0x00, 0xFE);
    EXPECT_THROW(decodeAll(code, shortRecord, Gen2Rect(0, 0, 0, 0), Gen2Rect(0, 0, 0, 0)), UtilException);

    // 255 + 2 = 257 codes are more than the 256 values a one-byte symbol can have.
    const auto tooMany = counts({{16, 255}, {15, 2}});
    EXPECT_THROW(Gen2HuffmanDecode(tooMany.data(), symbols.data()), UtilException);
    // One bit gives two codes, 0 and 1, so a third has no place.
    const auto noPrefix = counts({{1, 3}});
    EXPECT_THROW(Gen2HuffmanDecode(noPrefix.data(), symbols.data()), UtilException);
}

TEST(Gen2Coding, DecodesWholeSegmentsUpToTheirMarker)
{
    const auto c = counts({{1, 2}});
    const std::uint8_t symbols[] = {2, 183};
    const Gen2HuffmanDecode code(c.data(), symbols);
    BitWriter w;
    for (int i = 0; i < 7; ++i)
        w.put(1, 1); // seven 3s, then the padding bit is one more
    w.put(0, 1);     // a run of two
    // Seven ones and a zero fill the byte 0xFE exactly, so record() adds no padding. The samples
    // are seven 3s and two zeros, nine in all.
    Bytes segment = w.record();
    segment.push_back(0xFF);
    segment.push_back(0xD9);
    std::int16_t out[16] = {};
    // Goes in as the room in `out` and comes back as the number of samples decoded, hence the
    // reset before each call.
    unsigned int count = 16;
    ASSERT_EQ(code.decodeData(segment.data(), segment.size(), out, count), kSuccess);
    EXPECT_EQ(count, 9u);
    EXPECT_EQ(out[6], 3);
    EXPECT_EQ(out[7], 0);

    auto stream = streamOf(segment);
    count = 16;
    ASSERT_EQ(code.decodeData(*stream, out, count), kSuccess);
    EXPECT_EQ(count, 9u);
    // The stream is left on the end marker, not behind it, so a caller can still read the marker.
    EXPECT_EQ(stream->tell(), std::int64_t(segment.size()) - 2);

    // Nine samples do not fit into five, which is reported as a bad code without counting past the
    // room given.
    count = 5;
    EXPECT_EQ(code.decodeData(segment.data(), segment.size(), out, count), kGen2BadCode);
    EXPECT_LE(count, 5u);
    count = 16;
    segment[1] = 0xA4;
    EXPECT_EQ(code.decodeData(segment.data(), segment.size(), out, count), kGen2BadFormat);
}

TEST(Gen2Coding, DequantisesAndRemovesTheDither)
{
    const Gen2Rect region(0, 0, 2, 0);
    const Gen2ScalarQuantizer plain(region, nullptr);
    // A nonzero bin is rebuilt 0.06 of a step further from zero: 1.06 * 2 = 2.12 and -3.06 * 2 =
    // -6.12. Zero stays zero, and so does everything at step 0.
    const int bins[] = {1, -3, 0};
    float out[3] = {};
    plain.decode(out, bins, 2.0f);
    EXPECT_FLOAT_EQ(out[0], 2.12f);
    EXPECT_FLOAT_EQ(out[1], -6.12f);
    EXPECT_EQ(out[2], 0.0f);
    plain.decode(out, bins, 0.0f);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 0.0f);

    const std::uint8_t origin[2] = {0, 0};
    const Gen2Rect two(0, 0, 1, 0);
    float values[2] = {10.0f, 10.0f};
    // dither() subtracts the table entry times the step, while decode() below adds it, so the
    // signs are opposite in the two checks.
    Gen2ScalarQuantizer(two, origin).dither(values, 1.0f);
    EXPECT_FLOAT_EQ(values[0], 10.0f - 0.164586f);
    EXPECT_FLOAT_EQ(values[1], 10.0f + 0.124951f);

    // The dither is taken away from zero bins too.
    const int zeros[2] = {0, 0};
    Gen2ScalarQuantizer(two, origin).decode(values, zeros, 4.0f);
    EXPECT_FLOAT_EQ(values[0], 4.0f * 0.164586f);
    EXPECT_FLOAT_EQ(values[1], -4.0f * 0.124951f);

    // Encoding with the same dither and step returns the bins.
    const Gen2Rect row(3, 1, 10, 1);
    const std::uint8_t offsets[2] = {125, 127};
    float pixels[8] = {0, 1, 2.5f, -7, 100, -100, 0.2f, 33};
    const Gen2ScalarQuantizer q(row, offsets);
    std::int16_t coded[8] = {};
    q.encode(coded, pixels, 0.5f);
    float back[8] = {};
    q.decode(back, coded, 0.5f);
    // A separate copy, since encode() takes `pixels` as writable. The tolerance of 0.5 is one full
    // step.
    const float original[8] = {0, 1, 2.5f, -7, 100, -100, 0.2f, 33};
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(back[i], original[i], 0.5f) << i;
}
