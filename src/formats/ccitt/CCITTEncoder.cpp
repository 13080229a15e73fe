/*
 * Turns rows of one-bit pixels into CCITT Group 3 or Group 4 code words, packed most significant
 * bit first into a buffer the caller supplies. setupEncoder comes first, then either encodeBlock
 * for a whole image, or encodeByRow followed by encodeRow calls and endEncodingRows. Both routes
 * pass through encodeRows, which measures runs of equal pixels and hands code words to putBits.
 * The unfinished byte, the reference row and the one- or two-dimensional turn live in state_ and
 * carry over from row to row. Once the output is full, overflow_ makes the calls report failure
 * until encodeByRow starts afresh.
 */
#include <ovin/formats/ccitt/CCITTEncoder.h>

#include "formats/ccitt/CodeTables.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

namespace CCITT {

namespace {

using Codes::Code;
using Codes::RunCodes;

int pixel(const std::uint8_t* row, int x)
{
    // The leftmost pixel is the top bit: x = 10 reads byte 1 shifted right by 5. A set bit is
    // black.
    return (row[x >> 3] >> (7 - (x & 7))) & 1;
}

// The number of pixels of `colour` from `start` on, never past `end`.
int span(const std::uint8_t* row, int start, int end, int colour)
{
    // After the XOR, pixels of the wanted colour are 0, so the leading zeros give the length of
    // the run for either colour.
    const std::uint8_t flip = colour ? 0xFF : 0;
    int x = start;
    while (x < end) {
        // With x on a byte boundary and 64 pixels left, all eight bytes read lie inside the row.
        if ((x & 7) == 0 && end - x >= 64) {
            std::uint64_t word = 0;
            for (int i = 0; i < 8; ++i)
                word = word << 8 | std::uint8_t(row[(x >> 3) + i] ^ flip);
            if (word != 0)
                return std::min(x + std::countl_zero(word), end) - start;
            x += 64;
            continue;
        }
        // The shift drops pixels before x and brings in zeros, which look like matches. A zero
        // result therefore only proves the rest of this byte, and x moves to the next byte
        // boundary, perhaps past `end`.
        const std::uint8_t bits = std::uint8_t((row[x >> 3] ^ flip) << (x & 7));
        if (bits != 0)
            return std::min(x + std::countl_zero(bits), end) - start;
        x += 8 - (x & 7);
    }
    return end - start;
}

// Where the colour changes after `start`: the end of its span, or `end`.
int nextChange(const std::uint8_t* row, int start, int end)
{
    // The test keeps pixel() from reading beyond the row when `start` is already the width.
    return start < end ? start + span(row, start, end, pixel(row, start)) : end;
}

} // namespace

struct EncoderState {
    std::uint32_t rowBytes = 0;
    std::uint32_t rowPixels = 0;
    std::uint32_t data = 0; ///< the output byte being filled
    int bit = 8;            ///< free bits left in it
    bool nextTwoD = false;  ///< the next row of Group3TwoD is coded two-dimensionally
    std::vector<std::uint8_t> reference;
    int k = 0;    ///< rows left before the next one-dimensional row
    int maxK = 0; ///< 2 for two-dimensional coding, else 0
};

class Encoder final : public CCITTEncoder {
public:
    void setupEncoder(EncodeMethod method, FillOrder fillOrder, EncodeFlags flags, int width) override
    {
        method_ = method;
        fillOrder_ = fillOrder;
        width_ = std::max(width, 0);
        twoD_ = method == Group3TwoD || method == Group4;
        eolFill_ = flags & EolFillBits;
        align_ = flags & (ByteAlign | WordAlign);
        noEol_ = flags & NoEol;
        state_.rowPixels = std::uint32_t(width_);
        // Widened first because width + 7 could overflow an int. A width of 10 takes 2 bytes.
        state_.rowBytes = std::uint32_t((std::int64_t(width_) + 7) >> 3);
        state_.reference.assign(twoD_ ? state_.rowBytes : 0, 0);
    }

    bool encodeBlock(const unsigned char* rows, int rowsLength, unsigned char* output, int outputSize,
                     int& written) override
    {
        encodeByRow(output, outputSize);
        const bool taken = encodeRows(rows, rowsLength);
        finish();
        reverse(0);
        written = count_;
        return taken && !overflow_;
    }

    void encodeByRow(unsigned char* output, int outputSize) override
    {
        output_ = output;
        // A null output counts as size 0, so the first byte sets overflow_ instead of being
        // written.
        size_ = output ? std::max(outputSize, 0) : 0;
        count_ = 0;
        overflow_ = false;
        start();
    }

    // Lets the caller drain the buffer between rows. The unfinished byte and the reference row
    // stay, so coding resumes at the same bit; overflow_ stays too.
    void resetOutputPointer() override { count_ = 0; }

    bool encodeRow(const unsigned char* rows, int rowsLength, int& produced) override
    {
        produced = 0;
        if (overflow_ || !usable())
            return false;
        const int before = count_;
        const bool taken = encodeRows(rows, rowsLength);
        // Counts whole bytes only. An all-white Group 4 row after a white one is a single bit, so
        // a row may well produce 0 bytes.
        produced = count_ - before;
        // Starts at `before` because reversing an earlier byte again would undo it.
        reverse(before);
        return taken && !overflow_;
    }

    void endEncodingRows(int& produced) override
    {
        const int before = count_;
        finish();
        produced = count_ - before;
        reverse(before);
    }

private:
    bool usable() const { return state_.rowBytes > 0; }

    void start()
    {
        state_.data = 0;
        state_.bit = 8;
        state_.nextTwoD = false;
        std::fill(state_.reference.begin(), state_.reference.end(), std::uint8_t(0));
        state_.k = twoD_ ? 1 : 0;
        state_.maxK = twoD_ ? 2 : 0;
    }

    void finish()
    {
        // Two EOL codes in a row mark the end of Group 4 data.
        if (method_ == Group4) {
            putCode(Codes::kEol);
            putCode(Codes::kEol);
        }
        flush();
    }

    // A full output takes no more bytes; the stream is then of no use.
    void putByte(std::uint32_t byte)
    {
        if (count_ >= size_) {
            overflow_ = true;
            return;
        }
        output_[count_++] = std::uint8_t(byte);
    }

    // Between calls 1 to 8 bits are free. With 3 free, the five-bit code 10011 puts 100 in this
    // byte and 11 at the top of the next, leaving 6 free.
    void putBits(std::uint32_t code, int length)
    {
        while (length > state_.bit) {
            length -= state_.bit;
            state_.data |= (code >> length) & ((1u << state_.bit) - 1);
            putByte(state_.data);
            state_.data = 0;
            state_.bit = 8;
        }
        state_.data |= (code & ((1u << length) - 1)) << (state_.bit - length);
        state_.bit -= length;
        if (state_.bit == 0) {
            putByte(state_.data);
            state_.data = 0;
            state_.bit = 8;
        }
    }
    void putCode(Code code) { putBits(code.value, code.length); }

    void flush()
    {
        if (state_.bit != 8)
            putByte(state_.data);
        state_.data = 0;
        state_.bit = 8;
    }

    void putSpan(int length, const RunCodes& codes)
    {
        // Leaves at most 2623, which one make-up code of 2560 and a terminating code of 63 can
        // cover.
        while (length >= Codes::kLongestMakeUp + Codes::kTerminatingRuns) {
            putCode(codes[Codes::kRunEntries - 1]);
            length -= Codes::kLongestMakeUp;
        }
        if (length >= Codes::kMakeUpStep) {
            // A run of 200 gives 3 steps, entry 66 for 192, then the terminating code of 8. The
            // terminating code is written even when 0 remains, as it ends the run.
            const int steps = length / Codes::kMakeUpStep;
            putCode(codes[Codes::kTerminatingRuns - 1 + steps]);
            length -= steps * Codes::kMakeUpStep;
        }
        putCode(codes[length]);
    }

    void putEol()
    {
        // The 12-bit EOL ends on a byte boundary if 4 bits are free before it. With 8 free this
        // adds 4 zeros; with 2 free it adds 6, running into the next byte.
        if (eolFill_ && state_.bit != 4)
            putBits(0, state_.bit > 4 ? state_.bit - 4 : state_.bit + 4);
        // The bit after the EOL tells how the coming row is coded: 1 for one-dimensional, 0 for
        // two-dimensional.
        if (method_ == Group3TwoD)
            putBits(std::uint32_t(Codes::kEol.value) << 1 | (state_.nextTwoD ? 0 : 1), Codes::kEol.length + 1);
        else
            putCode(Codes::kEol);
    }

    // False when rows were given that cannot be coded: no setup, or no memory behind them.
    bool encodeRows(const unsigned char* rows, int rowsLength)
    {
        if (rowsLength <= 0)
            return usable();
        if (!rows || !usable())
            return false;
        // Bytes after the last whole row are ignored: 10 bytes at 4 per row code 2 rows.
        const std::int64_t count = rowsLength / std::int64_t(state_.rowBytes);
        for (std::int64_t i = 0; i < count && !overflow_; ++i) {
            const std::uint8_t* row = rows + std::size_t(i) * state_.rowBytes;
            if (method_ == Group4) {
                twoDimensional(row);
                std::memcpy(state_.reference.data(), row, state_.rowBytes);
            } else {
                groupThree(row);
            }
        }
        return true;
    }

    void groupThree(const std::uint8_t* row)
    {
        if (!noEol_)
            putEol();
        if (method_ != Group3TwoD) {
            oneDimensional(row);
            return;
        }
        if (!state_.nextTwoD) {
            oneDimensional(row);
            state_.nextTwoD = true;
        } else {
            twoDimensional(row);
            --state_.k;
        }
        // k starts at 1 and maxK is 2, so rows alternate between the two codings. The reference is
        // copied only when the next row will be compared with it.
        if (state_.k == 0) {
            state_.nextTwoD = false;
            state_.k = state_.maxK - 1;
        } else {
            std::memcpy(state_.reference.data(), row, state_.rowBytes);
        }
    }

    void oneDimensional(const std::uint8_t* row)
    {
        for (int x = 0; x < width_;) {
            // A row starts with a white run by rule, so one that begins black gets a white run of
            // 0 first.
            const int white = span(row, x, width_, 0);
            putSpan(white, Codes::kWhiteCodes);
            x += white;
            if (x >= width_)
                break;
            const int black = span(row, x, width_, 1);
            putSpan(black, Codes::kBlackCodes);
            x += black;
            if (overflow_)
                return;
        }
        if (align_) {
            flush();
            // Pads to an even byte count: a row ending at 5 bytes gets a sixth of zero.
            if (count_ & 1)
                putByte(0);
        }
    }

    // Changing elements a0, a1, a2 on the row and b1, b2 on the reference row.
    void twoDimensional(const std::uint8_t* row)
    {
        const std::uint8_t* reference = state_.reference.data();
        const int width = width_;
        int a0 = 0;
        int a1 = pixel(row, 0) ? 0 : span(row, 0, width, 0);
        int b1 = pixel(reference, 0) ? 0 : span(reference, 0, width, 0);
        for (;;) {
            const int b2 = nextChange(reference, b1, width);
            // The reference run ends before the row's colour changes, so a0 moves below b2 and the
            // current run stays open.
            if (b2 < a1) {
                putCode(Codes::kPass);
                a0 = b2;
            } else if (const int d = b1 - a1; d < -3 || d > 3) {
                const int a2 = nextChange(row, a1, width);
                putCode(Codes::kHorizontal);
                // When the row begins black, a0 and a1 are both 0 and pixel(row, a0) is black, yet
                // the first run is the empty white one. Five black pixels under a white reference
                // code as white 0, black 5.
                const bool whiteFirst = a0 + a1 == 0 || pixel(row, a0) == 0;
                putSpan(a1 - a0, whiteFirst ? Codes::kWhiteCodes : Codes::kBlackCodes);
                putSpan(a2 - a1, whiteFirst ? Codes::kBlackCodes : Codes::kWhiteCodes);
                a0 = a2;
            } else {
                // With a1 = 10 and b1 = 12, d is 2 and entry 5 is used.
                putCode(Codes::kVertical[d + 3]);
                a0 = a1;
            }
            // Must precede the next pixel() call, which would read past the row at a0 = width.
            if (a0 >= width || overflow_)
                return;
            const int colour = pixel(row, a0);
            a1 = a0 + span(row, a0, width, colour);
            // Skips the opposite colour, then a0's own, to reach the next change away from a0's
            // colour. If a0 = 5 is white and the reference is black at 5 to 7 and white at 8 to
            // 11, b1 becomes 12.
            b1 = a0 + span(reference, a0, width, !colour);
            b1 += span(reference, b1, width, colour);
        }
    }

    // Bytes go out with the first coded bit in the least significant bit unless the order asks otherwise.
    void reverse(int from)
    {
        if (fillOrder_ == MsbToLsb)
            return;
        for (int i = from; i < count_; ++i)
            output_[i] = Codes::kReversed[output_[i]];
    }

    EncodeMethod method_ = Group3OneD;
    FillOrder fillOrder_ = MsbToLsb;
    int width_ = 0;
    bool twoD_ = false;
    bool eolFill_ = false;
    bool align_ = false;
    bool noEol_ = false;
    bool overflow_ = false;
    EncoderState state_;
    // Borrowed from the caller and written across calls, so it must outlive the last
    // endEncodingRows.
    unsigned char* output_ = nullptr;
    int size_ = 0;
    int count_ = 0;
};

} // namespace CCITT

CCITTEncoder* CCITTEncoder::construct()
{
    // The caller owns the object. Its width is 0 until setupEncoder, so it refuses rows before
    // that.
    return new CCITT::Encoder;
}
