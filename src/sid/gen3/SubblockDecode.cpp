#include "sid/gen3/SubblockDecode.h"

#include "sid/support/Status.h"

#include <algorithm>
#include <new>

namespace Sid {

namespace {

constexpr std::uint32_t kSignBit = 0x80000000u;

// The band's range moved to the sub-block and clipped to it; (1, 0) when nothing is left.
void clipRange(std::int64_t first, std::int64_t last, std::int64_t origin, int size, std::int32_t& outFirst,
               std::int32_t& outLast)
{
    first = std::max<std::int64_t>(first - origin, 0);
    last = std::min<std::int64_t>(last - origin, size - 1);
    if (first > last) {
        outFirst = 1;
        outLast = 0;
    } else {
        outFirst = static_cast<std::int32_t>(first);
        outLast = static_cast<std::int32_t>(last);
    }
}

// Reads the bits of a raw plane, most significant first; bits past the end read as 0.
class RawBits {
public:
    explicit RawBits(const SubblockPlane& plane) : data_(plane.data), bits_(std::uint64_t{plane.length} * 8) {}
    int take()
    {
        if (position_ >= bits_)
            return 0;
        const int bit = (data_[position_ >> 3] >> (7 - (position_ & 7))) & 1;
        ++position_;
        return bit;
    }

private:
    const std::uint8_t* data_;
    std::uint64_t bits_;
    std::uint64_t position_ = 0;
};

// Marks the coefficient at `s` significant in its own state word and its neighbours' (rows `w` apart).
inline void markSignificant(std::uint32_t* s, std::ptrdiff_t w, bool negative, bool diagonals)
{
    s[0] |= kSignificant;
    s[-1] |= kRightSig;
    s[1] |= kLeftSig;
    s[-w] |= kLowerSig;
    s[w] |= kUpperSig;
    if (diagonals) {
        s[-w - 1] |= kLowerRightSig;
        s[-w + 1] |= kLowerLeftSig;
        s[w - 1] |= kUpperRightSig;
        s[w + 1] |= kUpperLeftSig;
    }
    // The sign without a branch: it is as likely one way as the other.
    const std::uint32_t positive = negative ? 0 : ~std::uint32_t{0};
    s[-1] |= kRightPositive & positive;
    s[1] |= kLeftPositive & positive;
    s[-w] |= kLowerPositive & positive;
    s[w] |= kUpperPositive & positive;
}

// One coded plane over `rows` x `columns` coefficients: their state words from `states` with row pitch
// `stride`, their values from `out` with row pitch `pitch`. Free of the decoder object, so that nothing
// the loop stores can alias the bounds it reads. Every coefficient takes one decision, in the context
// that its state word gives; only a coefficient that becomes significant takes a second, for its sign.
template <const DecisionTable& table>
void decodeCodedRows(MQDecoder& mq, std::uint32_t mask, std::uint32_t* states, std::ptrdiff_t stride,
                     std::uint32_t* out, std::ptrdiff_t pitch, int columns, int rows)
{
    const ContextTable& signContext = Gen3ContextTables::sign_cntxt;
    const ContextTable& prediction = Gen3ContextTables::est_sign;
    const std::ptrdiff_t w = stride;
    MQContext contexts[kMQContexts];
    mqPackContexts(mq, contexts);
    MQRun run(mq.state);
    // The context of the last decision stays in a register: its slot is written back before the
    // next decision's is read, which then reads memory only for another context.
    MQContext* last = contexts;
    MQContext held = *last;
    for (int y = 0; y < rows; ++y, states += stride, out += pitch) {
        for (int x = 0; x < columns; ++x) {
            const std::uint32_t state = states[x];
            const std::uint32_t entry = table[state & kDecisionBits];
            MQContext* const slot = contexts + (entry & (kInsignificant - 1));
            const MQContext stored = *slot;
            *last = held;
            const MQContext value = slot == last ? held : stored;
            last = slot;
            int bit;
            held = run.decideWithout(value, bit);
            out[x] |= static_cast<std::uint32_t>(bit) * mask;
            // A significant coefficient counts as refined from its first refinement on.
            states[x] = state | ((state >> 1) & kRefined);
            // The table marks the contexts of insignificant coefficients by bit 5.
            if (static_cast<std::uint32_t>(bit) & (entry >> 5)) [[unlikely]] {
                *last = held;
                const std::uint32_t bits = (state >> 4) & 0xFF;
                const bool negative = run.decideEvenly(contexts[signContext[bits]]) != prediction[bits];
                held = *last;
                out[x] |= negative ? kSignBit : 0;
                markSignificant(states + x, w, negative, true);
            }
        }
    }
    *last = held;
    run.store();
    mqUnpackContexts(contexts, mq);
}

} // namespace

SubblockImageInfo::SubblockImageInfo(const Gen3PipelineInfo& info, std::uint8_t band_, std::uint32_t index_)
    : components(info.components), band(band_), index(index_)
{
    const Gen3BandInfo& b = info.bands[band_];
    const std::uint32_t size = info.subblockSize;
    const std::uint32_t row = index_ / b.subblockColumns;
    const std::uint32_t column = index_ % b.subblockColumns;
    const std::uint64_t x0 = std::uint64_t{column} * size;
    const std::uint64_t y0 = std::uint64_t{row} * size;
    width = static_cast<std::uint16_t>(std::min<std::uint64_t>(size, b.width - std::min<std::uint64_t>(x0, b.width)));
    height =
        static_cast<std::uint16_t>(std::min<std::uint64_t>(size, b.height - std::min<std::uint64_t>(y0, b.height)));
    clipRange(b.firstColumn, b.lastColumn, static_cast<std::int64_t>(x0), width, firstColumn, lastColumn);
    clipRange(b.firstRow, b.lastRow, static_cast<std::int64_t>(y0), height, firstRow, lastRow);
}

Subblock::Subblock(const SubblockImageInfo& info)
    : band_(info.band),
      index_(info.index),
      width_(info.width),
      height_(info.height),
      components_(info.components),
      stride_(info.width + 4),
      firstColumn_(info.firstColumn),
      lastColumn_(info.lastColumn),
      firstRow_(info.firstRow),
      lastRow_(info.lastRow)
{
    const int kind = info.band == 0 ? 0 : (info.band - 1) % 4;
    significance_ = kind == 1   ? &Gen3ContextTables::hl_sig_cntxt
                    : kind == 3 ? &Gen3ContextTables::hh_sig_cntxt
                                : &Gen3ContextTables::ll_sig_cntxt;
    try {
        firstPlane_.assign(components_, 31);
        lastPlane_.assign(components_, 0);
        states_.assign(std::size_t{components_} * (height_ + 4) * stride_, 0);
    } catch (const std::bad_alloc&) {
        throw UtilException(kOutOfMemory);
    }
}

void Subblock::next_component()
{
    ++component_;
}

void Subblock::markSignificant(std::uint32_t* s, bool negative, bool diagonals) const
{
    Sid::markSignificant(s, stride_, negative, diagonals);
}

void SubblockDecode::zero()
{
    for (int c = 0; c < components_; ++c)
        for (int y = 0; y < height_; ++y)
            std::fill_n(buffers_[c] + std::ptrdiff_t{y} * pitch_, width_, 0);
}

void SubblockDecode::decode(const SubblockPlane* planes, int* const* buffers, int pitch)
{
    buffers_ = buffers;
    pitch_ = pitch;
    zero();
    for (int c = 0; c < components_; ++c) {
        const SubblockPlane* own = planes + c * kPlanesPerBand;
        int first = kPlanesPerBand;
        for (int p = 1; p < kPlanesPerBand; ++p)
            if (own[p].hasData()) {
                first = p;
                break;
            }
        int last = first;
        while (last + 1 < kPlanesPerBand && own[last + 1].hasData())
            ++last;
        if (first == kPlanesPerBand) {
            firstPlane_[c] = 31;
            lastPlane_[c] = 0;
        } else {
            firstPlane_[c] = static_cast<std::uint8_t>(first);
            lastPlane_[c] = static_cast<std::uint8_t>(last);
        }
    }
    if (firstRow_ <= lastRow_ && firstColumn_ <= lastColumn_) {
        MQDecoder mq;
        for (component_ = 0; component_ < components_; next_component()) {
            if (lastPlane_[component_] < firstPlane_[component_])
                continue;
            mq.resetContexts();
            const SubblockPlane* own = planes + component_ * kPlanesPerBand;
            for (int p = firstPlane_[component_]; p <= lastPlane_[component_]; ++p) {
                mask_ = 1u << (31 - p);
                if (!decode_plane_no_dpcm_plane(mq, own[p]))
                    break;
            }
        }
    }
    correct();
    buffers_ = nullptr;
}

bool SubblockDecode::decode_plane_no_dpcm_plane(MQDecoder& mq, const SubblockPlane& plane)
{
    const ContextTable& prediction = Gen3ContextTables::est_sign;
    const std::uint32_t mask = mask_;
    int* out = buffers_[component_];
    if (!plane.raw) {
        mq.start(plane.data, plane.length);
        decodeCodedPlane(mq);
        mq.finish();
        return true;
    }
    RawBits bits(plane);
    for (int y = firstRow_; y <= lastRow_; ++y) {
        std::uint32_t* s = stateOf(firstColumn_, y);
        int* o = out + std::ptrdiff_t{y} * pitch_ + firstColumn_;
        for (int x = firstColumn_; x <= lastColumn_; ++x, ++s, ++o) {
            std::uint32_t v = static_cast<std::uint32_t>(*o);
            if (!(*s & kSignificant)) {
                if (bits.take()) {
                    v |= mask;
                    const bool negative = bits.take() != prediction[(*s >> 4) & 0xFF];
                    if (negative)
                        v |= kSignBit;
                    markSignificant(s, negative, false);
                }
            } else {
                *s |= kRefined;
                if (bits.take())
                    v |= mask;
            }
            *o = static_cast<int>(v);
        }
    }
    return true;
}

void SubblockDecode::decodeCodedPlane(MQDecoder& mq)
{
    const std::ptrdiff_t stride = stride_;
    const int columns = lastColumn_ - firstColumn_ + 1;
    std::uint32_t* states = stateOf(firstColumn_, firstRow_);
    std::uint32_t* out =
        reinterpret_cast<std::uint32_t*>(buffers_[component_]) + std::ptrdiff_t{firstRow_} * pitch_ + firstColumn_;
    const int rows = lastRow_ - firstRow_ + 1;
    if (significance_ == &Gen3ContextTables::hl_sig_cntxt)
        decodeCodedRows<Gen3ContextTables::hl_decision>(mq, mask_, states, stride, out, pitch_, columns, rows);
    else if (significance_ == &Gen3ContextTables::hh_sig_cntxt)
        decodeCodedRows<Gen3ContextTables::hh_decision>(mq, mask_, states, stride, out, pitch_, columns, rows);
    else
        decodeCodedRows<Gen3ContextTables::ll_decision>(mq, mask_, states, stride, out, pitch_, columns, rows);
}

void SubblockDecode::correct()
{
    for (int c = 0; c < components_; ++c) {
        const bool decoded = lastPlane_[c] >= firstPlane_[c];
        const std::uint32_t k = decoded && lastPlane_[c] < 31 ? std::uint32_t{1} << (30 - lastPlane_[c]) : 0;
        // The half step is k at odd positions of the sub-block and k - 1 at even ones; none without a step.
        const std::uint32_t even = k == 0 ? 0 : k - 1;
        const std::uint32_t odd = k == 0 ? 0 : 1;
        for (int y = firstRow_; y <= lastRow_; ++y) {
            std::uint32_t* o = reinterpret_cast<std::uint32_t*>(buffers_[c] + std::ptrdiff_t{y} * pitch_);
            const std::uint32_t parity = static_cast<std::uint32_t>(y * width_);
            // Without branches and with the bounds in locals, which the stores cannot alias, so that
            // the loop is vectorised.
            const int first = firstColumn_;
            const int last = lastColumn_;
            for (int x = first; x <= last; ++x) {
                const std::uint32_t v = o[x];
                const std::uint32_t magnitude = v & 0x7FFFFFFF;
                const std::uint32_t half = even + (odd & (parity + static_cast<std::uint32_t>(x)));
                const std::uint32_t value = magnitude + (half & (0u - static_cast<std::uint32_t>(magnitude != 0)));
                const std::uint32_t negative = 0u - (v >> 31);
                o[x] = (value ^ negative) - negative;
            }
        }
    }
}

} // namespace Sid
