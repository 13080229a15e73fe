#include <ovin/base/OVINException.h>
#include <ovin/formats/ccitt/CCITTDecoder.h>

#include "formats/ccitt/DecodeTables.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

namespace CCITT {

namespace {

using Codes::Entry;
using Codes::State;

// Each half of the run array holds a row of alternating runs (at most width + 1 of them when the row is
// valid) and the few that finishing a row appends; a row that needs more is corrupt.
constexpr std::int64_t kFinishingRuns = 4;
constexpr std::int64_t kRunSlack = 4 + kFinishingRuns;

[[noreturn]] void badCodeWord(const char* table, std::int64_t a0)
{
    char message[96];
    std::snprintf(message, sizeof message, "Bad code word in %s at scanline (x %lld)", table,
                  static_cast<long long>(a0));
    throw new Ovin::OVINException(Ovin::AsciiStringBuffer(message));
}

[[noreturn]] void runsOverflow(std::int64_t a0, std::int64_t width)
{
    char message[96];
    std::snprintf(message, sizeof message, "Runs of %lld pixels in a row of %lld", static_cast<long long>(a0),
                  static_cast<long long>(width));
    throw new Ovin::OVINException(Ovin::AsciiStringBuffer(message));
}

// Reads bytes through the stream's virtual interface.
struct StreamSource {
    Ovin::DataStreamInterface* stream;
    int next()
    {
        unsigned char byte = 0;
        int got = 0;
        return stream->read(1, &byte, got) && got == 1 ? byte : -1;
    }
};

// Reads straight from a block stream's memory, which advances the stream just the same.
struct BlockSource {
    DecodeBlockStream* stream;
    int next() { return stream->nextByte(); }
};

// Sets pixels [start, start + count) of a row to black.
void paintBlack(std::uint8_t* row, std::int64_t start, std::int64_t count)
{
    if (count <= 0)
        return;
    std::int64_t end = start + count;
    std::int64_t first = start >> 3, last = (end - 1) >> 3;
    const std::uint8_t head = std::uint8_t(0xFF >> (start & 7));
    const std::uint8_t tail = std::uint8_t(0xFF << (7 - ((end - 1) & 7)));
    if (first == last) {
        row[first] |= head & tail;
        return;
    }
    row[first] |= head;
    // Most runs are short: eight bytes at a time, without a call.
    std::uint8_t* byte = row + first + 1;
    const std::uint8_t* const stop = row + last;
    constexpr std::uint64_t kBlack = ~std::uint64_t(0);
    for (; stop - byte >= 8; byte += 8)
        std::memcpy(byte, &kBlack, 8);
    for (; byte < stop; ++byte)
        *byte = 0xFF;
    row[last] |= tail;
}

} // namespace

struct CodingState {
    std::uint32_t rowBytes = 0;
    std::uint32_t rowPixels = 0;
    const std::uint8_t* bitMap = Codes::kReversed.data();
    std::uint32_t data = 0; ///< bit accumulator; the next input bit is bit 0
    int bit = 0;            ///< valid bits in `data`
    int eol = 0;            ///< the zeros of an EOL were consumed, so the next synchronisation needs none
    /// Of one-dimensional Group 3 data: -1 until the first row is seen, 1 when its rows have no EOL before
    /// them, as some writers leave them out, 0 when they have.
    int noEol = -1;
    int pad = 0; ///< the top bits of `data` that stand for data past the end: zeros, not the file's
    std::unique_ptr<std::uint32_t[]> runs;
    std::int64_t capacity = 0; ///< entries of each half of `runs`
    std::uint32_t* reference = nullptr;
    std::int64_t referenceCount = 0;
    std::uint32_t* current = nullptr;
};

/// Decodes rows for one call of `decodeRow`, on local copies of the bit state that are stored back only
/// when the call returns normally.
template <class Source> class RowDecoder {
public:
    RowDecoder(CodingState& state, Source source, EncodeMethod method, unsigned mode, bool twoD)
        : state_(state),
          source_(source),
          method_(method),
          mode_(mode),
          twoD_(twoD),
          data_(state.data),
          bit_(state.bit),
          eol_(state.eol),
          noEol_(state.noEol),
          pad_(state.pad),
          width_(state.rowPixels)
    {}

    /// Decodes `rows` rows; false when the data ended first.
    bool decode(std::uint8_t* output, int rows)
    {
        bool complete = true;
        for (int row = 0; row < rows && complete; ++row)
            complete = decodeOne(output + std::size_t(row) * state_.rowBytes);
        state_.data = data_;
        state_.bit = bit_;
        state_.eol = eol_;
        state_.noEol = noEol_;
        state_.pad = pad_;
        return complete;
    }

private:
    enum class Outcome { Done, EndOfLine, Premature };

    bool decodeOne(std::uint8_t* row)
    {
        startRow();
        // Once the data has ended, the zeros that pad its last code word are no row of the file.
        bool ok = pad_ == 0 || bit_ > pad_;
        if (ok)
            switch (method_) {
            case Group3TwoD: {
                ok = synchronise() && need(1);
                if (!ok)
                    break;
                const bool oneD = data_ & 1;
                drop(1);
                ok = (oneD ? oneDimensional() : twoDimensional()) != Outcome::Premature;
                break;
            }
            case Group4:
                ok = twoDimensional() != Outcome::Premature;
                if (ok && eol_) {
                    // The row ran into EOFB: pass over the rest of it, finish the row and report the end.
                    need(13);
                    drop(std::min(13, bit_));
                    ok = false;
                }
                break;
            case Group3OneD: ok = (rowWithoutEol() || synchronise()) && oneDimensional() != Outcome::Premature; break;
            default:
                ok = oneDimensional() != Outcome::Premature;
                if (ok)
                    align();
                break;
            }
        finishRow();
        fill(row);
        if (twoD_ && (ok || method_ != Group4)) {
            current_[count_++] = 0; // no change beyond the row
            std::swap(state_.current, state_.reference);
            state_.referenceCount = count_;
        }
        return ok;
    }

    void startRow()
    {
        current_ = state_.current;
        count_ = 0;
        limit_ = state_.capacity - kFinishingRuns;
        a0_ = 0;
        pending_ = 0;
    }

    // Bit input: never more than two bytes ahead.
    bool need(int n)
    {
        while (bit_ < n) {
            const int byte = source_.next();
            if (byte < 0) {
                if (bit_ == 0)
                    return false;
                pad_ += n - bit_; // the rest of a code word reads as zero bits
                bit_ = n;
                return true;
            }
            data_ |= std::uint32_t(state_.bitMap[byte]) << bit_;
            bit_ += 8;
        }
        return true;
    }
    void drop(int n)
    {
        data_ >>= n;
        bit_ -= n;
        if (pad_ > bit_) // what is left is padding alone
            pad_ = std::max(bit_, 0);
    }
    template <class Table> bool lookup(const Table& table, int bits, Entry& entry)
    {
        if (!need(bits))
            return false;
        entry = table.entries[data_ & ((1u << bits) - 1)];
        return true;
    }

    // Runs.
    void append(std::int64_t run)
    {
        if (count_ >= limit_ || run < 0)
            badCodeWord("MainTable", a0_);
        current_[count_++] = std::uint32_t(run);
    }
    void record(std::int64_t value)
    {
        append(pending_ + value);
        a0_ += value;
        pending_ = 0;
    }
    void makeUp(std::int64_t value)
    {
        pending_ += value;
        a0_ += value;
        if (pending_ > width_)
            runsOverflow(a0_, width_);
    }

    // One run of a colour: make-up codes and a terminating code. An EOL ends the row when `eolEnds`.
    Outcome run(bool black, bool eolEnds)
    {
        const State terminating = black ? State::BlackTerminating : State::WhiteTerminating;
        const State ownMakeUp = black ? State::BlackMakeUp : State::WhiteMakeUp;
        for (;;) {
            Entry entry;
            if (!(black ? lookup(Codes::kBlackTable, 13, entry) : lookup(Codes::kWhiteTable, 12, entry)))
                return Outcome::Premature;
            if (entry.state == terminating) {
                drop(entry.width);
                record(entry.param);
                return Outcome::Done;
            }
            if (entry.state == ownMakeUp || entry.state == State::CommonMakeUp) {
                drop(entry.width);
                makeUp(entry.param);
            } else if (entry.state == State::EndOfLine && eolEnds) {
                drop(entry.width);
                eol_ = 1;
                return Outcome::EndOfLine;
            } else {
                badCodeWord(black ? "BlackTable" : "WhiteTable", a0_);
            }
        }
    }

    Outcome oneDimensional()
    {
        for (;;) {
            Outcome outcome = run(false, true);
            if (outcome != Outcome::Done || a0_ >= width_)
                return outcome;
            outcome = run(true, true);
            if (outcome != Outcome::Done || a0_ >= width_)
                return outcome;
            if (current_[count_ - 1] == 0 && current_[count_ - 2] == 0)
                count_ -= 2;
        }
    }

    // Reference runs beyond those recorded read as 0: no change beyond the row.
    std::int64_t nextReference()
    {
        const std::int64_t index = referenceIndex_++;
        return index < state_.referenceCount ? state_.reference[index] : 0;
    }
    std::int64_t previousReference()
    {
        if (referenceIndex_ == 0)
            badCodeWord("MainTable", a0_);
        const std::int64_t index = --referenceIndex_;
        return index < state_.referenceCount ? state_.reference[index] : 0;
    }
    // Moves b1 past a0, a pair of reference runs at a time, once the row has a change of its own.
    void advanceB1()
    {
        if (count_ == 0)
            return;
        while (b1_ <= a0_ && b1_ < width_ && referenceIndex_ < state_.referenceCount) {
            b1_ += nextReference();
            b1_ += nextReference();
        }
    }

    Outcome twoDimensional()
    {
        referenceIndex_ = 0;
        b1_ = nextReference();
        while (a0_ < width_) {
            Entry entry;
            if (!lookup(Codes::kModeTable, 7, entry))
                return Outcome::Premature;
            drop(entry.width);
            switch (entry.state) {
            case State::Pass: {
                advanceB1();
                const std::int64_t b2 = b1_ + nextReference();
                if (b2 < a0_)
                    badCodeWord("MainTable", a0_);
                pending_ += b2 - a0_;
                a0_ = b2;
                b1_ = b2 + nextReference();
                break;
            }
            case State::Horizontal: {
                const bool blackFirst = count_ & 1;
                for (bool black : {blackFirst, !blackFirst})
                    if (run(black, false) == Outcome::Premature)
                        return Outcome::Premature;
                advanceB1();
                break;
            }
            case State::Vertical0:
                advanceB1();
                record(b1_ - a0_);
                b1_ += nextReference();
                break;
            case State::VerticalRight:
                advanceB1();
                record(b1_ - a0_ + entry.param);
                b1_ += nextReference();
                break;
            case State::VerticalLeft:
                advanceB1();
                record(b1_ - a0_ - entry.param);
                b1_ -= previousReference();
                break;
            case State::Extension:
                // Uncompressed mode is not supported: the rest of the row takes the colour in progress.
                append(width_ - a0_);
                return Outcome::Done;
            case State::EndOfLine:
                append(width_ - a0_);
                if (!need(4))
                    return Outcome::Premature;
                if (data_ & 0xF)
                    badCodeWord("EOL", a0_);
                drop(4);
                eol_ = 1;
                return Outcome::EndOfLine;
            default: badCodeWord("MainTable", a0_);
            }
        }
        return Outcome::Done;
    }

    // Whether a one-dimensional row starts here without an EOL: where the data's first row has none, every row
    // that does not start with eleven zeros, which no run's code does.
    bool rowWithoutEol()
    {
        if (noEol_ == 0 || eol_ || !need(11))
            return false;
        if (noEol_ < 0)
            noEol_ = (data_ & 0x7FF) != 0;
        return noEol_ == 1 && (data_ & 0x7FF) != 0;
    }

    // Finds the next EOL: eleven or more zero bits and a one.
    bool synchronise()
    {
        if (!eol_) {
            if (!need(11))
                return false;
            while (data_ & 0x7FF) {
                drop(1);
                if (!need(11))
                    return false;
            }
        }
        if (!need(8))
            return false;
        while ((data_ & 0xFF) == 0) {
            drop(8);
            if (!need(8))
                return false;
        }
        drop(std::countr_zero(data_ & 0xFF) + 1);
        eol_ = 0;
        return true;
    }

    // The bits buffered are whole bytes of the file ahead, and the zeros that pad data past its end.
    void align()
    {
        if (mode_ & ByteAlign)
            drop((bit_ - pad_) % 8);
        else if (mode_ & WordAlign)
            drop((bit_ - pad_) % 16);
    }

    // Makes the runs add up to the width: what is missing is white. Runs that go beyond the width are damage:
    // no coder writes them, and the row they belong to cannot be told from the next.
    void finishRow()
    {
        if (pending_ != 0) {
            current_[count_++] = std::uint32_t(pending_);
            pending_ = 0;
        }
        if (a0_ > width_)
            runsOverflow(a0_, width_);
        if (a0_ < width_) {
            a0_ = std::max<std::int64_t>(a0_, 0);
            if (count_ & 1)
                current_[count_++] = 0;
            current_[count_++] = std::uint32_t(width_ - a0_);
        }
        a0_ = width_;
    }

    // Writes the runs into the row; each run is cut to what is left of the row.
    void fill(std::uint8_t* row)
    {
        const std::int64_t wholeBytes = width_ >> 3;
        std::memset(row, 0, std::size_t(wholeBytes));
        if (width_ & 7)
            row[wholeBytes] &= std::uint8_t(0xFF >> (width_ & 7));
        std::int64_t x = 0;
        for (std::int64_t i = 0; i < count_; ++i) {
            const std::int64_t length = std::min<std::int64_t>(current_[i], width_ - x);
            current_[i] = std::uint32_t(length);
            if (i & 1)
                paintBlack(row, x, length);
            x += length;
        }
    }

    CodingState& state_;
    Source source_;
    const EncodeMethod method_;
    const unsigned mode_;
    const bool twoD_;
    std::uint32_t data_;
    int bit_;
    int eol_;
    int noEol_;
    int pad_;
    const std::int64_t width_;

    std::uint32_t* current_ = nullptr;
    std::int64_t count_ = 0;
    std::int64_t limit_ = 0;
    std::int64_t a0_ = 0;
    std::int64_t pending_ = 0;
    std::int64_t b1_ = 0;
    std::int64_t referenceIndex_ = 0;
};

class Decoder final : public CCITTDecoder {
public:
    void setupDecoder(EncodeMethod method, FillOrder fillOrder, unsigned mode, int width) override
    {
        method_ = method;
        fillOrder_ = fillOrder;
        mode_ = mode;
        width_ = width;
        twoD_ = method == Group3TwoD || method == Group4;
        state_.runs.reset();
        state_.capacity = 0;
        state_.current = state_.reference = nullptr;
        state_.rowBytes = state_.rowPixels = 0;
        if (width < 1)
            return;
        const std::int64_t capacity = std::int64_t(width) + kRunSlack;
        // Left uninitialised: pages of a wide row's array are touched only as far as its runs reach.
        state_.runs.reset(new std::uint32_t[std::size_t(2 * capacity)]);
        state_.capacity = capacity;
        state_.current = state_.runs.get();
        state_.reference = state_.runs.get() + capacity;
        state_.referenceCount = 0;
        state_.rowBytes = std::uint32_t((std::int64_t(width) + 7) >> 3);
        state_.rowPixels = std::uint32_t(width);
    }

    void decodeBlock(const unsigned char* input, int inputLength, unsigned char* output, int outputLength) override
    {
        DecodeBlockStream stream(input, inputLength);
        if (!stream.open(Ovin::DataStreamInterface::kStreamRead))
            return;
        struct Forget {
            Decoder& decoder;
            ~Forget() { decoder.decodeByRow(nullptr); }
        } forget{*this};
        decodeByRow(&stream);
        decodeRow(output, outputLength);
    }

    void decodeByRow(Ovin::DataStreamInterface* stream) override
    {
        stream_ = stream;
        block_ = dynamic_cast<DecodeBlockStream*>(stream);
        state_.data = 0;
        state_.bit = 0;
        state_.eol = 0;
        state_.noEol = -1;
        state_.pad = 0;
        state_.bitMap = fillOrder_ == LsbToMsb ? kIdentity.data() : Codes::kReversed.data();
        if (twoD_ && state_.runs) {
            // The first row refers to an all-white row.
            state_.reference[0] = state_.rowPixels;
            state_.reference[1] = 0;
            state_.referenceCount = 2;
        }
    }

    bool decodeRow(unsigned char* output, int outputLength) override
    {
        if (outputLength <= 0)
            return true;
        if (!state_.runs || !stream_ || !output)
            return false;
        const int rows = int(outputLength / std::int64_t(state_.rowBytes));
        if (block_)
            return RowDecoder<BlockSource>(state_, BlockSource{block_}, method_, mode_, twoD_).decode(output, rows);
        return RowDecoder<StreamSource>(state_, StreamSource{stream_}, method_, mode_, twoD_).decode(output, rows);
    }

private:
    static constexpr std::array<std::uint8_t, 256> kIdentity = [] {
        std::array<std::uint8_t, 256> table{};
        for (int value = 0; value < 256; ++value)
            table[value] = std::uint8_t(value);
        return table;
    }();

    EncodeMethod method_ = Rle;
    FillOrder fillOrder_ = MsbToLsb;
    unsigned mode_ = 0;
    int width_ = 0;
    CodingState state_;
    Ovin::DataStreamInterface* stream_ = nullptr;
    DecodeBlockStream* block_ = nullptr;
    bool twoD_ = false;
};

} // namespace CCITT

CCITTDecoder* CCITTDecoder::construct()
{
    return new CCITT::Decoder;
}

DecodeBlockStream::DecodeBlockStream(const unsigned char* data, int length) : data_(data), length_(std::max(length, 0))
{}

bool DecodeBlockStream::read(int count, unsigned char* buffer, int& got)
{
    got = 0;
    if (!open_ || count < 0 || !buffer || !data_ || position_ >= length_)
        return false;
    got = std::min(count, length_ - position_);
    std::memcpy(buffer, data_ + position_, std::size_t(got));
    position_ += got;
    return got == count;
}

bool DecodeBlockStream::write(int, const unsigned char*)
{
    return false;
}

bool DecodeBlockStream::open(StreamMode mode)
{
    if (open_ || mode != kStreamRead)
        return false;
    open_ = true;
    position_ = 0;
    return true;
}

bool DecodeBlockStream::reset()
{
    if (!open_)
        return false;
    position_ = 0;
    return true;
}

void DecodeBlockStream::close()
{
    open_ = false;
}
