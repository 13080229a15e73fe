/*
 * Checks the CCITT encoder and decoder against bit patterns worked out by hand, then against each
 * other by round trips. Rows are packed one bit per pixel, a set bit being black, and go through
 * either the block calls or the row calls, which must agree. A coder is constructed, given its
 * method, fill order and width by its setup call, and then used; the row calls also need
 * encodeByRow or decodeByRow first. Each test builds its own coders, and random images come from
 * fixed seeds, so a failure can be repeated.
 */
#include <ovin/base/OVINException.h>
#include <ovin/formats/ccitt/CCITTDecoder.h>
#include <ovin/formats/ccitt/CCITTEncoder.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "formats/ccitt/BilevelRows.h"
#include "support/MemoryStream.h"
#include "support/Thrown.h"

#include <algorithm>
#include <memory>
#include <string>

namespace {

using namespace CCITT;
using Testing::BilevelRows;
using Testing::bitsToBytes;
using Testing::Bytes;

// Code words written out bit by bit.
constexpr char kEol[] = "000000000001";
constexpr char kWhite0[] = "00110101";
constexpr char kWhite1728[] = "010011011";
constexpr char kWhite8[] = "10011";
constexpr char kBlack0[] = "0000110111";
constexpr char kHorizontal[] = "001";

// Packs each row into whole bytes, so a width of 20 takes (20 + 7) / 8 = 3 bytes. The byte vector
// starts zeroed, and a zero bit is a white pixel, so nothing has to be drawn. A height of 0 gives
// an image without bytes.
BilevelRows whiteRows(int width, int height)
{
    return BilevelRows{width, height, Bytes(std::size_t((width + 7) / 8) * std::size_t(height))};
}

using Testing::messageOf;

TEST(CCITTEncoder, WritesTheWorkedCodeStreams)
{
    struct Case {
        const char* name;
        EncodeMethod method;
        EncodeFlags flags;
        int width;
        Bytes expected;
    };
    // In the first case 12 bits of EOL, 9 of make-up and 8 of terminating code give 29 bits, so
    // three zero bits pad the fourth byte. A run that is an exact multiple of 64 still needs its
    // terminating code, here white 0; without it the decoder would go on reading the same run.
    const Case cases[] = {
        // EOL, white make-up 1728, white 0, padded.
        {"one white row", Group3OneD, NoFlags, 1728, {0x00, 0x14, 0xD9, 0xA8}},
        // Four fill bits first, so that the EOL ends with the second byte.
        {"fill bits", Group3OneD, EolFillBits, 1728, {0x00, 0x01, 0x4D, 0x9A, 0x80}},
        // V0 at the end of the row, then EOFB.
        {"group 4", Group4, NoFlags, 8, {0x80, 0x08, 0x00, 0x80}},
        // 5000 white pixels: make-up 2560, make-up 2432, terminating 8.
        {"long run", Rle, NoEol, 5000, bitsToBytes(std::string("000000011111") + "000000011101" + kWhite8)},
    };
    for (const Case& c : cases) {
        const BilevelRows rows = whiteRows(c.width, 1);
        EXPECT_EQ(Testing::encode(rows, c.method, MsbToLsb, c.flags), c.expected) << c.name;
        // The other fill order carries the same code bits with the bits of each byte mirrored, so
        // one table of expected bytes serves both orders.
        EXPECT_EQ(Testing::encode(rows, c.method, LsbToMsb, c.flags), Testing::reversedBits(c.expected)) << c.name;
    }
}

TEST(CCITTEncoder, AlternatesOneAndTwoDimensionalRowsWithTaggedEols)
{
    // A one-dimensional row takes 12 + 1 + 5 = 18 bits and a two-dimensional one 12 + 1 + 1 = 14,
    // so the four rows fill 64 bits exactly and no padding enters the comparison.
    const Bytes coded = Testing::encode(whiteRows(8, 4), Group3TwoD);
    // Tag 1 and a white run of 8, then tag 0 and V0, twice.
    const std::string oneD = std::string(kEol) + "1" + kWhite8, twoD = std::string(kEol) + "0" + "1";
    EXPECT_EQ(coded, bitsToBytes(oneD + twoD + oneD + twoD));
}

TEST(CCITTEncoder, AlignedRowsEndAtEvenOffsets)
{
    BilevelRows rows = whiteRows(16, 3);
    // One black pixel at x 3 splits the middle row into white 3, black 1 and white 12. Its 13 bits
    // already reach into a second byte, unlike the 6 bits of the white rows, so both ways of
    // arriving at an even offset are covered.
    rows.set(3, 1, true);
    const Bytes coded = Testing::encode(rows, Rle, MsbToLsb, NoEol | ByteAlign);
    // White 16 ("101010") fills one byte and takes a zero byte after it; so does the second row,
    // white 3, black 1, white 12 in 4 + 3 + 6 bits.
    EXPECT_EQ(coded, Bytes({0xA8, 0x00, 0x84, 0x40, 0xA8, 0x00}));
    EXPECT_EQ(Testing::encode(rows, Rle, MsbToLsb, NoEol | WordAlign), coded);

    // Alignment counts from the start of the output, wherever that lies in memory.
    std::unique_ptr<CCITTEncoder> encoder(CCITTEncoder::construct());
    encoder->setupEncoder(Rle, MsbToLsb, NoEol | ByteAlign, rows.width);
    // The spare byte in front makes the output start one byte past the start of the allocation. An
    // encoder that aligned by address instead of by offset would place its zero bytes differently
    // here. The capacity passed is the exact coded size, so asking for one byte more would fail as
    // well.
    Bytes memory(coded.size() + 1);
    int written = 0;
    ASSERT_TRUE(
        encoder->encodeBlock(rows.bytes.data(), int(rows.bytes.size()), memory.data() + 1, int(coded.size()), written));
    EXPECT_EQ(Bytes(memory.begin() + 1, memory.end()), coded);
}

TEST(CCITTEncoder, CodesOnlyWholeRows)
{
    // With no rows, one-dimensional Group 3 yields no bytes at all, while Group 4 still writes its
    // end mark, two EOLs of 12 bits each, which is 3 bytes.
    const BilevelRows none = whiteRows(8, 0);
    EXPECT_EQ(Testing::encode(none, Group3OneD), Bytes());
    EXPECT_EQ(Testing::encode(none, Group4), bitsToBytes(std::string(kEol) + kEol));

    BilevelRows rows = Testing::randomRows(20, 3, 4, 9);
    // Rows of 20 pixels take 3 bytes, so the first 6 bytes are the first two rows. Their stream is
    // the reference for the 8-byte input below, whose 2 left-over bytes must add nothing to the
    // code.
    const Bytes two = Testing::encode(BilevelRows{20, 2, Bytes(rows.bytes.begin(), rows.bytes.begin() + 6)}, Group4);
    rows.bytes.resize(8); // two rows and two bytes of a third
    EXPECT_EQ(Testing::encode(rows, Group4), two);

    // Rows that cannot be coded are not reported as coded.
    std::unique_ptr<CCITTEncoder> encoder(CCITTEncoder::construct());
    Bytes output(64);
    int written = 0;
    // A width of 0 gives no row size to divide the input by, so the call has to return false
    // instead of reporting success with nothing written.
    encoder->setupEncoder(Group4, MsbToLsb, NoFlags, 0);
    EXPECT_FALSE(encoder->encodeBlock(rows.bytes.data(), 8, output.data(), int(output.size()), written));
    // The width is valid again here, so the refusal can come only from the null input.
    encoder->setupEncoder(Group4, MsbToLsb, NoFlags, 20);
    EXPECT_FALSE(encoder->encodeBlock(nullptr, 8, output.data(), int(output.size()), written));
}

TEST(CCITTEncoder, ReportsAnOutputThatIsTooSmallAndStoresNothingBeyondIt)
{
    // The exact coded size is found first, then the same rows are coded with that capacity, with
    // one byte less and with none. The 4 extra bytes of 0xEE behind the buffer reveal a write past
    // the capacity.
    const BilevelRows rows = Testing::randomRows(300, 20, 6, 11);
    const Bytes full = Testing::encode(rows, Group4);
    ASSERT_FALSE(full.empty());
    std::unique_ptr<CCITTEncoder> encoder(CCITTEncoder::construct());
    encoder->setupEncoder(Group4, MsbToLsb, NoFlags, rows.width);
    Bytes output(full.size() + 4, 0xEE);
    // Starting at -1 shows that the encoder sets the count itself.
    int written = -1;
    EXPECT_TRUE(
        encoder->encodeBlock(rows.bytes.data(), int(rows.bytes.size()), output.data(), int(full.size()), written));
    EXPECT_EQ(written, int(full.size()));
    // One byte short, the call fails but still reports the bytes it stored, so the count equals
    // the capacity. The last byte of the full stream therefore keeps the value from the call
    // before.
    EXPECT_FALSE(
        encoder->encodeBlock(rows.bytes.data(), int(rows.bytes.size()), output.data(), int(full.size()) - 1, written));
    EXPECT_EQ(written, int(full.size()) - 1);
    EXPECT_EQ(output[full.size() - 1], full.back()); // untouched since the first call
    EXPECT_FALSE(encoder->encodeBlock(rows.bytes.data(), int(rows.bytes.size()), output.data(), 0, written));
    EXPECT_EQ(written, 0);
    EXPECT_THAT(Bytes(output.end() - 4, output.end()), testing::Each(0xEE));
}

// Codes an image one row at a time, collecting the output after each row, and expects the same
// bytes as from a single block call. Code words do not end on byte boundaries, so a byte left
// partly filled by one row has to be continued by the next; padding it at each row would change
// the stream.
TEST(CCITTEncoder, RowByRowThroughASmallBufferGivesTheBlockStream)
{
    const BilevelRows rows = Testing::randomRows(203, 40, 5, 3);
    for (EncodeMethod method : {Rle, Group3OneD, Group3TwoD, Group4})
        for (FillOrder order : {MsbToLsb, LsbToMsb}) {
            std::unique_ptr<CCITTEncoder> encoder(CCITTEncoder::construct());
            encoder->setupEncoder(method, order, EolFillBits, rows.width);
            // Holds three times the packed size of a row, 78 bytes for 203 pixels, because a coded
            // row can be longer than the row itself.
            Bytes buffer(rows.rowBytes() * 3);
            Bytes stream;
            encoder->encodeByRow(buffer.data(), int(buffer.size()));
            int produced = 0;
            for (int y = 0; y < rows.height; ++y) {
                ASSERT_TRUE(encoder->encodeRow(rows.row(y), rows.rowBytes(), produced));
                stream.insert(stream.end(), buffer.begin(), buffer.begin() + produced);
                // Sends the next row to the start of the buffer again. It has to come after the
                // copy above, since the next row overwrites what is there, and without it the
                // bytes of earlier rows would be collected twice.
                encoder->resetOutputPointer();
            }
            // Finishes the stream: what is still pending after the last row, such as a part-filled
            // byte or the end mark of Group 4, comes out here and has to be appended too.
            encoder->endEncodingRows(produced);
            stream.insert(stream.end(), buffer.begin(), buffer.begin() + produced);
            EXPECT_EQ(stream, Testing::encode(rows, method, order, EolFillBits)) << method << " " << order;

            // Once full, the sequence stays failed until it starts anew.
            encoder->encodeByRow(buffer.data(), 1);
            EXPECT_FALSE(encoder->encodeRow(rows.bytes.data(), int(rows.bytes.size()), produced));
            EXPECT_FALSE(encoder->encodeRow(rows.row(0), rows.rowBytes(), produced));
            EXPECT_EQ(produced, 0);
        }
}

TEST(CCITTDecoder, DecodesTheWorkedCodeStreams)
{
    // One all-white row of 1728 pixels.
    const BilevelRows row = Testing::decode({0x00, 0x14, 0xD9, 0xA8}, 1728, 1, Group3OneD);
    // 1728 pixels are 1728 / 8 = 216 bytes of white.
    EXPECT_EQ(row.bytes, Bytes(216, 0));
    EXPECT_EQ(Testing::decode(Testing::reversedBits({0x00, 0x14, 0xD9, 0xA8}), 1728, 1, Group3OneD, LsbToMsb).bytes,
              row.bytes);

    // Tagged rows: a one-dimensional row of white 2, black 6, then a two-dimensional row of two V0 codes
    // against it, the next one-dimensional row, and a two-dimensional row whose first V0 refers to it.
    const std::string stream =
        std::string(kEol) + "1" + "0111" + "0010" + kEol + "0" + "11" + kEol + "1" + "10011" + kEol + "0" + "1";
    EXPECT_EQ(Testing::decode(bitsToBytes(stream), 8, 4, Group3TwoD).bytes, Bytes({0x3F, 0x3F, 0x00, 0x00}));
}

// A row of 10 pixels uses 2 bits of its second byte, and the decoder must leave the other 6 as the
// caller had them. From 0x15, which is 00010101, setting the first two bits black gives 11010101,
// or 0xD5. The start value 0xFF alone could not tell kept bits from bits set by the decoder.
TEST(CCITTDecoder, KeepsTheBitsBeyondTheWidth)
{
    std::unique_ptr<CCITTDecoder> decoder(CCITTDecoder::construct());
    decoder->setupDecoder(Rle, MsbToLsb, 0, 10);
    // White 2, black 8.
    const Bytes coded = bitsToBytes("0111000101");
    unsigned char row[2] = {0xFF, 0xFF};
    decoder->decodeBlock(coded.data(), int(coded.size()), row, 2);
    EXPECT_EQ(row[0], 0x3F);
    EXPECT_EQ(row[1], 0xFF);
    row[1] = 0x15;
    decoder->decodeBlock(coded.data(), int(coded.size()), row, 2);
    EXPECT_EQ(row[1], 0xD5);
}

// White 8 takes 5 bits, so 3 filler bits reach the next byte and 11 reach the next 16-bit
// boundary. The streams show how the mode bits combine: 0x10 aligns to bytes, 0x100 to words, and
// when both are set the byte alignment wins.
TEST(CCITTDecoder, AlignsRowsAsTheModeAsks)
{
    // Row 0 is white 8; what follows it up to the alignment is set bits, which no row may take for code.
    // Row 1 is white 0, black 8.
    const std::string row1 = std::string(kWhite0) + "000101";
    const std::string byteAligned = std::string(kWhite8) + "111" + row1;
    const std::string wordAligned = std::string(kWhite8) + "11111111111" + row1;
    struct Case {
        unsigned mode;
        std::string stream;
    };
    const Case cases[] = {{0x10, byteAligned}, {0x1110, byteAligned}, {0x100, wordAligned}, {0x110, byteAligned}};
    for (const Case& c : cases)
        EXPECT_EQ(Testing::decode(bitsToBytes(c.stream), 8, 2, Rle, MsbToLsb, c.mode).bytes, Bytes({0x00, 0xFF}))
            << c.mode;
}

// A row whose runs miss its width must still come out complete: surplus runs are dropped and
// missing pixels become white. In the last case white 2 and black 4 give 00111100, or 0x3C, with
// the final two pixels filled in.
TEST(CCITTDecoder, CompletesRowsThatDoNotAddUpToTheWidth)
{
    struct Case {
        const char* name;
        std::string stream;
        Bytes expected;
    };
    const Case cases[] = {
        // White 2, black 6, white 2: the run beyond the width is dropped.
        {"too long", std::string("0111") + "0010" + "0111", {0x3F, 0xFF}},
        // White 2 and an EOL: the rest is white.
        {"too short", std::string("0111") + kEol, {0x00, 0x00}},
        // White 2, black 4, an EOL.
        {"cut by an EOL", std::string("0111") + "011" + kEol, {0x3C, 0x00}},
    };
    for (const Case& c : cases) {
        // The rows start out as 0xFF, so white pixels in the result must have been written by the
        // decoder.
        BilevelRows rows{8, 2, Bytes(2, 0xFF)};
        std::unique_ptr<CCITTDecoder> decoder(CCITTDecoder::construct());
        decoder->setupDecoder(Group3OneD, MsbToLsb, 0, 8);
        // An EOL leads into the row under test, and another EOL with a white row follows it, so
        // the row ends because of its own code and not because the data runs out.
        const Bytes coded = bitsToBytes(kEol + c.stream + kEol + kWhite8);
        decoder->decodeBlock(coded.data(), int(coded.size()), rows.bytes.data(), 2);
        EXPECT_EQ(rows.bytes[0], c.expected[0]) << c.name;
    }
}

TEST(CCITTDecoder, ReportsTheEndOfTheData)
{
    const BilevelRows rows = Testing::randomRows(50, 6, 4, 8);
    for (EncodeMethod method : {Group3OneD, Group3TwoD, Group4}) {
        const Bytes coded = Testing::encode(rows, method);
        Testing::MemoryStream stream(coded);
        ASSERT_TRUE(stream.open(Ovin::DataStreamInterface::kStreamRead));
        std::unique_ptr<CCITTDecoder> decoder(CCITTDecoder::construct());
        decoder->setupDecoder(method, MsbToLsb, 0, rows.width);
        decoder->decodeByRow(&stream);
        // Rows of 50 pixels take 7 bytes, so the six rows fill 42 bytes and two more rows of 0xAA
        // follow for the calls past the end.
        Bytes output(rows.bytes.size() + 2 * rows.rowBytes(), 0);
        std::fill(output.begin() + rows.bytes.size(), output.end(), 0xAA);
        // A request for 0 bytes succeeds and must not consume code, or the rows read by the next
        // call would be wrong.
        EXPECT_TRUE(decoder->decodeRow(output.data(), 0));
        EXPECT_TRUE(decoder->decodeRow(output.data(), int(rows.bytes.size())));
        EXPECT_EQ(Bytes(output.begin(), output.begin() + rows.bytes.size()), rows.bytes);
        // Past the last row: a white row and false, then again.
        for (int extra = 0; extra < 2; ++extra) {
            unsigned char* row = output.data() + rows.bytes.size() + extra * rows.rowBytes();
            EXPECT_FALSE(decoder->decodeRow(row, rows.rowBytes())) << method;
            // The seventh byte is left out because 50 pixels use just 2 of its bits; the other 6
            // keep their 0xAA.
            EXPECT_THAT(Bytes(row, row + rows.rowBytes() - 1), testing::Each(0)) << method;
        }
    }
    // Data that ends inside a row: the row is white from there, the rows after it are not written.
    const Bytes coded = Testing::encode(rows, Group3OneD);
    BilevelRows decoded{rows.width, rows.height, Bytes(rows.bytes.size(), 0xAA)};
    std::unique_ptr<CCITTDecoder> decoder(CCITTDecoder::construct());
    decoder->setupDecoder(Group3OneD, MsbToLsb, 0, rows.width);
    Testing::MemoryStream stream(Bytes(coded.begin(), coded.begin() + coded.size() / 2));
    ASSERT_TRUE(stream.open(Ovin::DataStreamInterface::kStreamRead));
    decoder->decodeByRow(&stream);
    // Half the data cannot fill all six rows, so the call returns false, and the last byte still
    // holds its 0xAA because decoding stopped before that row.
    EXPECT_FALSE(decoder->decodeRow(decoded.bytes.data(), int(decoded.bytes.size())));
    EXPECT_EQ(decoded.bytes.back(), 0xAA);
}

TEST(CCITTDecoder, DecodesOnlyWholeRows)
{
    const BilevelRows rows = Testing::randomRows(16, 3, 3, 5);
    const Bytes coded = Testing::encode(rows, Group4);
    std::unique_ptr<CCITTDecoder> decoder(CCITTDecoder::construct());
    decoder->setupDecoder(Group4, MsbToLsb, 0, 16);
    Bytes output(6, 0xAA);
    // Rows of 16 pixels take 2 bytes, so 5 bytes have room for two rows and the odd byte must stay
    // as it was.
    decoder->decodeBlock(coded.data(), int(coded.size()), output.data(), 5);
    EXPECT_EQ(Bytes(output.begin(), output.begin() + 4), Bytes(rows.bytes.begin(), rows.bytes.begin() + 4));
    EXPECT_EQ(output[4], 0xAA);
}

TEST(CCITTDecoder, ThrowsOnABadCodeWord)
{
    struct Case {
        const char* name;
        EncodeMethod method;
        std::string stream;
        const char* message;
    };
    // The expected position is the pixel where the failing run starts: after white 10 and black 30
    // that is x 40. The case of endless runs holds 60 pairs, or 120 runs, against a row of 100
    // pixels. In the last case black 64 + 36 fills the first row, so its first change lies at 0,
    // and three pixels to the left of it is -3.
    const Case cases[] = {
        // White 10, black 30, then no white code word at pixel 40.
        {"white", Rle, std::string("00111") + "000001101000" + "000000001000", "WhiteTable at scanline (x 40)"},
        {"black", Rle, std::string("0111") + "000000001000", "BlackTable at scanline (x 2)"},
        // An EOL in the mode codes must be followed by four zero bits.
        {"eol", Group4, "00000001000", "EOL at scanline (x 0)"},
        // Zero-length runs without end: more runs than a row can hold.
        {"runs", Group4,
         [] {
             std::string s;
             for (int i = 0; i < 60; ++i)
                 s += std::string(kHorizontal) + kWhite0 + kBlack0;
             return s;
         }(),
         "MainTable at scanline (x 0)"},
        // A black row, then VL3 at the start of the next: a run of -3.
        {"negative run", Group4, std::string(kHorizontal) + kWhite0 + "0000001111" + "000011010100" + "0000010",
         "MainTable at scanline (x 0)"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CCITTDecoder> decoder(CCITTDecoder::construct());
        decoder->setupDecoder(c.method, MsbToLsb, 0, 100);
        const Bytes coded = bitsToBytes(c.stream);
        // Rows of 100 pixels take 13 bytes, so there is room for two; the case with the negative
        // run fails in the second.
        Bytes row(26);
        auto thrown = Testing::thrownBy<Ovin::OVINException>(
            [&] { decoder->decodeBlock(coded.data(), int(coded.size()), row.data(), int(row.size())); });
        ASSERT_TRUE(thrown) << c.name;
        EXPECT_EQ(messageOf(*thrown), std::string("Bad code word in ") + c.message) << c.name;
        // The decoder stays usable.
        const Bytes white = Testing::encode(whiteRows(100, 1), c.method, MsbToLsb, c.method == Rle ? NoEol : NoFlags);
        EXPECT_NO_THROW(decoder->decodeBlock(white.data(), int(white.size()), row.data(), int(row.size())));
        EXPECT_EQ(row, Bytes(26, 0)) << c.name;
    }
}

TEST(CCITTDecoder, WithoutSetupDecodesNothing)
{
    std::unique_ptr<CCITTDecoder> decoder(CCITTDecoder::construct());
    unsigned char row[4] = {1, 2, 3, 4};
    const Bytes coded = Testing::encode(whiteRows(8, 1), Group4);
    decoder->decodeBlock(coded.data(), int(coded.size()), row, 4);
    // A width of 0 counts as no setup: the second call must leave the row alone just as the first
    // one did.
    decoder->setupDecoder(Group4, MsbToLsb, 0, 0);
    decoder->decodeBlock(coded.data(), int(coded.size()), row, 4);
    EXPECT_EQ(Bytes(row, row + 4), Bytes({1, 2, 3, 4}));
}

// The widths sit on both sides of a byte boundary and of 64, where make-up codes begin, and 5003
// exceeds the longest make-up of 2560. The encoder flags are not passed on to the decoder, so it
// has to cope with fill bits before an EOL without being told of them.
TEST(CCITTCoder, RoundTripsEveryMethodOrderAndWidth)
{
    struct Method {
        EncodeMethod method;
        EncodeFlags flags;
    };
    // The decoder reads Rle rows unaligned and without EOLs.
    const Method methods[] = {{Rle, NoEol},          {Group3OneD, NoFlags},     {Group3OneD, EolFillBits},
                              {Group3TwoD, NoFlags}, {Group3TwoD, EolFillBits}, {Group4, NoFlags}};
    std::uint32_t seed = 1;
    for (int width : {1, 7, 8, 9, 63, 64, 65, 200, 1728, 5003})
        for (double meanRun : {1.0, 3.0, 40.0, 3000.0})
            for (const Method& m : methods)
                for (FillOrder order : {MsbToLsb, LsbToMsb}) {
                    // A new seed for each combination gives each its own image.
                    const BilevelRows rows = Testing::randomRows(width, 12, meanRun, ++seed);
                    const Bytes coded = Testing::encode(rows, m.method, order, m.flags);
                    ASSERT_FALSE(coded.empty());
                    EXPECT_EQ(Testing::decode(coded, width, rows.height, m.method, order).bytes, rows.bytes)
                        << "method " << m.method << " flags " << m.flags << " order " << order << " width " << width
                        << " run " << meanRun;
                }
}

TEST(CCITTCoder, RoundTripsRowsThatChangeAtEveryPixel)
{
    // The most runs a row can have: a change at every pixel, starting black or white.
    for (int width : {1, 2, 31, 32, 33, 1001}) {
        BilevelRows rows = whiteRows(width, 4);
        for (int y = 0; y < rows.height; ++y)
            for (int x = 0; x < width; ++x)
                rows.set(x, y, (x + y) % 2 == 0);
        for (EncodeMethod method : {Group3OneD, Group3TwoD, Group4})
            EXPECT_EQ(Testing::decode(Testing::encode(rows, method), width, rows.height, method).bytes, rows.bytes)
                << method << " " << width;
    }
}

// Reads the code through a general stream, one row for each call, where the block call would take
// it from memory. The position in the code and the reference row must carry over between calls, or
// the rows after the first would come out wrong.
TEST(CCITTCoder, DecodesThroughAnyStreamAsThroughABlock)
{
    const BilevelRows rows = Testing::randomRows(333, 30, 7, 21);
    for (EncodeMethod method : {Group3OneD, Group3TwoD, Group4}) {
        const Bytes coded = Testing::encode(rows, method);
        Testing::MemoryStream stream(coded);
        ASSERT_TRUE(stream.open(Ovin::DataStreamInterface::kStreamRead));
        std::unique_ptr<CCITTDecoder> decoder(CCITTDecoder::construct());
        decoder->setupDecoder(method, MsbToLsb, 0, rows.width);
        decoder->decodeByRow(&stream);
        BilevelRows decoded{rows.width, rows.height, Bytes(rows.bytes.size())};
        for (int y = 0; y < rows.height; ++y)
            ASSERT_TRUE(decoder->decodeRow(decoded.row(y), rows.rowBytes())) << y;
        EXPECT_EQ(decoded.bytes, rows.bytes) << method;
    }
}

// Follows a stream over 3 bytes through its states. Reading fails before it is opened, opening for
// writing is refused, and so is a second opening while it is open.
TEST(DecodeBlockStream, ReadsOnlyWhileOpenForReading)
{
    const unsigned char data[3] = {7, 8, 9};
    DecodeBlockStream stream(data, 3);
    unsigned char buffer[4] = {};
    int got = -1;
    EXPECT_FALSE(stream.read(1, buffer, got));
    EXPECT_EQ(got, 0);
    EXPECT_FALSE(stream.open(Ovin::DataStreamInterface::kStreamWrite));
    EXPECT_TRUE(stream.open(Ovin::DataStreamInterface::kStreamRead));
    EXPECT_FALSE(stream.open(Ovin::DataStreamInterface::kStreamRead));
    EXPECT_TRUE(stream.read(2, buffer, got));
    EXPECT_EQ(got, 2);
    // With 1 byte left, a request for 4 delivers that byte and sets the count to 1 but returns
    // false. A caller must therefore look at the count even after a failed read, or it loses the
    // end of the data.
    EXPECT_FALSE(stream.read(4, buffer, got));
    EXPECT_EQ(got, 1);
    EXPECT_EQ(buffer[0], 9);
    EXPECT_FALSE(stream.read(1, buffer, got));
    EXPECT_EQ(got, 0);
    EXPECT_FALSE(stream.write(1, data));
    // Going back to the start works only while the stream is open; after closing, reset fails and
    // nextByte gives -1, which no byte value can equal.
    EXPECT_TRUE(stream.reset());
    EXPECT_EQ(stream.nextByte(), 7);
    stream.close();
    EXPECT_FALSE(stream.reset());
    EXPECT_EQ(stream.nextByte(), -1);
}

} // namespace
