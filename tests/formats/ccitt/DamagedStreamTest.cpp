// Damaged code streams: every decoding ends, with rows or with a bad-code-word exception, and touches no
// memory outside its rows (run under AddressSanitizer).

#include <ovin/base/OVINException.h>
#include <ovin/formats/ccitt/CCITTDecoder.h>

#include <gtest/gtest.h>

#include "formats/ccitt/BilevelRows.h"
#include "support/MemoryStream.h"

#include <algorithm>
#include <memory>
#include <random>
#include <string>

namespace {

using namespace CCITT;
using Testing::Bytes;

struct Damage {
    const char* name;
    void (*apply)(Bytes&, std::mt19937&);
};

const Damage kDamages[] = {
    {"flipped bits",
     [](Bytes& bytes, std::mt19937& random) {
         for (int i = 0; i < 3 && !bytes.empty(); ++i)
             bytes[random() % bytes.size()] ^= std::uint8_t(1 << (random() % 8));
     }},
    {"random bytes",
     [](Bytes& bytes, std::mt19937& random) {
         for (int i = 0; i < 6 && !bytes.empty(); ++i)
             bytes[random() % bytes.size()] = std::uint8_t(random());
     }},
    {"truncated", [](Bytes& bytes, std::mt19937& random) { bytes.resize(random() % (bytes.size() + 1)); }},
    {"zeroed tail",
     [](Bytes& bytes, std::mt19937& random) {
         std::fill(bytes.begin() + std::ptrdiff_t(random() % (bytes.size() + 1)), bytes.end(), 0);
     }},
    {"noise",
     [](Bytes& bytes, std::mt19937& random) {
         for (auto& byte : bytes)
             byte = std::uint8_t(random());
     }},
};

// Decodes into rows with a guard byte on each side; true when it ended by an exception.
bool decodeDamaged(const Bytes& coded, EncodeMethod method, unsigned mode, int width, int height, bool byRow)
{
    const int rowBytes = (width + 7) / 8;
    Bytes output(std::size_t(rowBytes) * std::size_t(height) + 2, 0x5A);
    std::unique_ptr<CCITTDecoder> decoder(CCITTDecoder::construct());
    decoder->setupDecoder(method, MsbToLsb, mode, width);
    try {
        if (byRow) {
            Testing::MemoryStream stream(coded);
            stream.open(Ovin::DataStreamInterface::kStreamRead);
            decoder->decodeByRow(&stream);
            for (int y = 0; y < height; ++y)
                decoder->decodeRow(output.data() + 1 + std::size_t(y) * rowBytes, rowBytes);
        } else {
            decoder->decodeBlock(coded.data(), int(coded.size()), output.data() + 1, int(output.size()) - 2);
        }
    } catch (Ovin::OVINException* exception) {
        delete exception;
        EXPECT_EQ(output.front(), 0x5A);
        EXPECT_EQ(output.back(), 0x5A);
        return true;
    }
    EXPECT_EQ(output.front(), 0x5A);
    EXPECT_EQ(output.back(), 0x5A);
    return false;
}

TEST(DamagedCodeStreams, NeverEscapeTheirRows)
{
    std::mt19937 random(7);
    int thrown = 0, decoded = 0;
    for (EncodeMethod method : {Rle, Group3OneD, Group3TwoD, Group4})
        for (int width : {1, 9, 100, 1728})
            for (const Damage& damage : kDamages)
                for (int trial = 0; trial < 40; ++trial) {
                    const auto rows = Testing::randomRows(width, 8, 1 + trial % 7 * 9, random());
                    Bytes coded = Testing::encode(rows, method, MsbToLsb, method == Rle ? NoEol : NoFlags);
                    damage.apply(coded, random);
                    const unsigned mode = trial % 3 == 0 ? 0x1110 : trial % 3 == 1 ? 0x100 : 0;
                    (decodeDamaged(coded, method, mode, width, rows.height, trial % 2) ? thrown : decoded)++;
                    if (testing::Test::HasFailure())
                        FAIL() << damage.name << ", method " << method << ", width " << width << ", trial " << trial;
                }
    // Both endings occur, so the damage reached the decoder.
    EXPECT_GT(thrown, 100);
    EXPECT_GT(decoded, 100);
}

TEST(DamagedCodeStreams, ZeroLengthRunsCannotOverrunTheRuns)
{
    // Horizontal codes of a white and a black run of 0 without end, in every method that reads them, and
    // pass codes that never move.
    std::string zeroRuns, passes;
    for (int i = 0; i < 5000; ++i) {
        zeroRuns += "001001101010000110111";
        passes += "0001";
    }
    for (const std::string& bits : {zeroRuns, passes})
        for (EncodeMethod method : {Group3TwoD, Group4}) {
            const std::string stream = method == Group3TwoD ? "0000000000010" + bits : bits;
            decodeDamaged(Testing::bitsToBytes(stream), method, 0, 40, 3, false);
        }
}

} // namespace

namespace {

/// The message of what decoding `bits` as rows of `width` throws, or "" when nothing is thrown.
std::string thrownDecoding(const std::string& bits, EncodeMethod method, int width)
{
    const Bytes coded = Testing::bitsToBytes(bits);
    std::unique_ptr<CCITTDecoder> decoder(CCITTDecoder::construct());
    decoder->setupDecoder(method, MsbToLsb, method == Rle ? unsigned(ByteAlign) : 0u, width);
    Bytes row(std::size_t((width + 7) / 8));
    try {
        decoder->decodeBlock(coded.data(), int(coded.size()), row.data(), int(row.size()));
    } catch (Ovin::OVINException* exception) {
        std::string message = reinterpret_cast<const char*>(exception->getMessage().data());
        delete exception;
        return message;
    }
    return "";
}

TEST(DamagedCodeStreams, RunsBeyondTheirRowAreDamage)
{
    // White 20, black 24, white 20 fill a row of 64 and overflow a row of 40; three make-up runs of 2560
    // overflow a row of 64 at the first. Vertical codes against a white reference overflow it by three.
    const std::string row64 = "0001000"
                              "00000010111"
                              "0001000";
    EXPECT_EQ(thrownDecoding(row64, Rle, 64), "");
    EXPECT_EQ(thrownDecoding(row64, Rle, 40), "Runs of 44 pixels in a row of 40");
    EXPECT_EQ(thrownDecoding("000000011111"
                             "000000011111"
                             "000000011111"
                             "00110101",
                             Rle, 64),
              "Runs of 2560 pixels in a row of 64");
    EXPECT_EQ(thrownDecoding("0000011", Group4, 16), "Runs of 19 pixels in a row of 16");
}

} // namespace

namespace {

TEST(DamagedCodeStreams, TheZerosThatPadTheLastCodeWordAreNoRow)
{
    // Rows of 8 pixels, white 3, black 2, white 3, each on bytes of its own: the decoder looks past the last row
    // for a longer code word, and what it pads that with must not make a row.
    for (const int rows : {1, 2, 16}) {
        std::string bits;
        for (int r = 0; r < rows; ++r)
            bits += "1000"
                    "11"
                    "1000"
                    "000000";
        const Bytes coded = Testing::bitsToBytes(bits);
        std::unique_ptr<CCITTDecoder> decoder(CCITTDecoder::construct());
        decoder->setupDecoder(Rle, MsbToLsb, ByteAlign, 8);
        Testing::MemoryStream stream(coded);
        stream.open(Ovin::DataStreamInterface::kStreamRead);
        decoder->decodeByRow(&stream);
        unsigned char row = 0;
        for (int r = 0; r < rows; ++r) {
            ASSERT_TRUE(decoder->decodeRow(&row, 1)) << r;
            EXPECT_EQ(row, 0x18);
        }
        EXPECT_FALSE(decoder->decodeRow(&row, 1)) << rows;
    }
}

} // namespace
