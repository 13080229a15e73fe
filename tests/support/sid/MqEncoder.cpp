/*
 * Turns a run of binary decisions into bytes by narrowing an interval whose lower end is c_ and
 * whose width is a_. encode splits the interval by the estimate in the context's kStates row and
 * moves the context to another row, renormalise doubles the interval until bit 15 of a_ is set
 * again, and byteOut moves finished bits from c_ to out_. A segment is begin, the encode calls,
 * then flush.
 */
#include "support/sid/MqEncoder.h"

#include <stdexcept>

namespace SidEncoding {

namespace {

// qe is the width given to the less probable symbol, nmps and nlps the next row after a more or
// less probable one; swap flips which symbol counts as more probable.
struct Row {
    std::uint16_t qe;
    std::uint8_t nmps, nlps, swap;
};

constexpr Row kStates[47] = {
    {0x5601, 1, 1, 1},   {0x3401, 2, 6, 0},   {0x1801, 3, 9, 0},   {0x0AC1, 4, 12, 0},  {0x0521, 5, 29, 0},
    {0x0221, 38, 33, 0}, {0x5601, 7, 6, 1},   {0x5401, 8, 14, 0},  {0x4801, 9, 14, 0},  {0x3801, 10, 14, 0},
    {0x3001, 11, 17, 0}, {0x2401, 12, 18, 0}, {0x1C01, 13, 20, 0}, {0x1601, 29, 21, 0}, {0x5601, 15, 14, 1},
    {0x5401, 16, 14, 0}, {0x5101, 17, 15, 0}, {0x4801, 18, 16, 0}, {0x3801, 19, 17, 0}, {0x3401, 20, 18, 0},
    {0x3001, 21, 19, 0}, {0x2801, 22, 19, 0}, {0x2401, 23, 20, 0}, {0x2201, 24, 21, 0}, {0x1C01, 25, 22, 0},
    {0x1801, 26, 23, 0}, {0x1601, 27, 24, 0}, {0x1401, 28, 25, 0}, {0x1201, 29, 26, 0}, {0x1101, 30, 27, 0},
    {0x0AC1, 31, 28, 0}, {0x09C1, 32, 29, 0}, {0x08A1, 33, 30, 0}, {0x0521, 34, 31, 0}, {0x0441, 35, 32, 0},
    {0x02A1, 36, 33, 0}, {0x0221, 37, 34, 0}, {0x0141, 38, 35, 0}, {0x0111, 39, 36, 0}, {0x0085, 40, 37, 0},
    {0x0049, 41, 38, 0}, {0x0025, 42, 39, 0}, {0x0015, 43, 40, 0}, {0x0009, 44, 41, 0}, {0x0005, 45, 42, 0},
    {0x0001, 45, 43, 0}, {0x5601, 46, 46, 0},
};

} // namespace

void MqEncoder::resetContexts()
{
    state_.fill(0);
    mps_.fill(0);
    state_[0] = 4;
    state_[17] = 3;
    state_[18] = 46;
}

void MqEncoder::begin()
{
    a_ = 0x8000;
    c_ = 0;
    ct_ = 12;
    out_.assign(1, 0);
}

void MqEncoder::encode(int cx, int d)
{
    const Row& row = kStates[state_[cx]];
    const std::uint32_t qe = row.qe;
    a_ -= qe;
    if (d == mps_[cx]) {
        // From a fresh state 0, a_ = 0x8000 - 0x5601 = 0x29FF is narrower than qe, so the more
        // probable symbol takes the wider part: a_ = 0x5601, c_ unchanged, and one doubling gives
        // 0xAC02.
        if ((a_ & 0x8000) == 0) {
            if (a_ < qe)
                a_ = qe;
            else
                c_ += qe;
            state_[cx] = row.nmps;
            renormalise();
        } else {
            c_ += qe;
        }
    } else {
        if (a_ < qe)
            c_ += qe;
        else
            a_ = qe;
        if (row.swap)
            mps_[cx] = static_cast<std::uint8_t>(1 - mps_[cx]);
        state_[cx] = row.nlps;
        renormalise();
    }
}

void MqEncoder::renormalise()
{
    do {
        a_ <<= 1;
        c_ <<= 1;
        if (--ct_ == 0)
            byteOut();
    } while ((a_ & 0x8000) == 0);
}

void MqEncoder::byteOut()
{
    std::uint8_t& last = out_.back();
    // After 0xFF a byte carries only seven new bits; its top bit is left for a carry, which
    // therefore never has to run back through the 0xFF. push_back may move the buffer, so last is
    // not read after it.
    if (last == 0xFF) {
        out_.push_back(static_cast<std::uint8_t>(c_ >> 20));
        c_ &= 0xFFFFF;
        ct_ = 7;
    } else if (c_ < 0x8000000) {
        out_.push_back(static_cast<std::uint8_t>(c_ >> 19));
        c_ &= 0x7FFFF;
        ct_ = 8;
    } else {
        ++last;
        if (out_.size() == 1)
            throw std::logic_error("a carry reached the byte before the segment");
        if (last == 0xFF) {
            c_ &= 0x7FFFFFF;
            out_.push_back(static_cast<std::uint8_t>(c_ >> 20));
            c_ &= 0xFFFFF;
            ct_ = 7;
        } else {
            out_.push_back(static_cast<std::uint8_t>(c_ >> 19));
            c_ &= 0x7FFFF;
            ct_ = 8;
        }
    }
}

Bytes MqEncoder::flush()
{
    // Picks a value inside [c_, c_ + a_) that ends in as many one bits as possible. With nothing
    // encoded, c_ becomes 0x7FFF and the segment is 0xFF 0x7F.
    const std::uint32_t top = c_ + a_;
    c_ |= 0xFFFF;
    if (c_ >= top)
        c_ -= 0x8000;
    c_ <<= ct_;
    byteOut();
    c_ <<= ct_;
    byteOut();
    Bytes segment(out_.begin() + 1, out_.end());
    // A last 0xFF is left out: the reader supplies one bits past the end. Kept when it is all there is.
    if (segment.size() > 1 && segment.back() == 0xFF)
        segment.pop_back();
    return segment;
}

} // namespace SidEncoding
