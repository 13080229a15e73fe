/*
 * Turns the coefficients of a sub-block into coded bit planes and serialises their lengths and
 * bytes. codeSubblock works from the highest set bit downwards. A grid of neighbour flags, kept
 * from plane to plane, picks the contexts, and the bits go either to the arithmetic coder or to a
 * plain bit packer. lengthTable and record take the resulting planes: the first writes a length
 * code for each plane kept and folds the others into runs, the second writes a plane's bytes.
 */
#include "support/sid/Gen3Encoder.h"
#include "support/sid/Gen3Parts.h"

#include "support/sid/MqEncoder.h"

#include <algorithm>
#include <stdexcept>

namespace SidEncoding {

namespace {

// These two flags describe the coefficient itself. Below them, 0x01 to 0x80 say which neighbours
// are significant and 0x100 to 0x800 which direct neighbours are positive.
constexpr std::uint32_t kSig = 0x2000, kRefined = 0x1000;

int count(std::uint32_t s, std::initializer_list<std::uint32_t> bits)
{
    int n = 0;
    for (std::uint32_t b : bits)
        n += (s & b) ? 1 : 0;
    return n;
}

// Gives a context from 0 to 8 out of the eight neighbour flags: 0x10 is the right neighbour, 0x20
// the left, 0x40 the upper, 0x80 the lower, and the low four bits are the diagonals. Outside the
// diagonal band the pair counted in h outweighs v, and v outweighs the diagonals.
int significanceContext(ContextKind kind, std::uint32_t s)
{
    int h = count(s, {0x10, 0x20}), v = count(s, {0x40, 0x80});
    const int d = count(s, {0x01, 0x02, 0x04, 0x08});
    if (kind == ContextKind::kHorizontal)
        std::swap(h, v);
    if (kind == ContextKind::kDiagonal) {
        const int hv = h + v;
        if (d >= 3)
            return 8;
        if (d == 2)
            return hv >= 1 ? 7 : 6;
        if (d == 1)
            return hv >= 2 ? 5 : hv == 1 ? 4 : 3;
        return hv >= 2 ? 2 : hv;
    }
    if (h == 2)
        return 8;
    if (h == 1)
        return v >= 1 ? 7 : d >= 1 ? 6 : 5;
    if (v == 2)
        return 4;
    if (v == 1)
        return 3;
    return d >= 2 ? 2 : d;
}

// Sign context and predicted sign from the four direct neighbours.
std::pair<int, int> signContext(std::uint32_t s)
{
    // A neighbour counts 0 while insignificant, otherwise 1 or -1 by its sign. Two neighbours of
    // opposite sign cancel, and two of equal sign are clamped to one step.
    auto contribution = [s](std::uint32_t sig, std::uint32_t positive) {
        return (s & sig) == 0 ? 0 : (s & positive) ? 1 : -1;
    };
    const int h = std::clamp(contribution(0x10, 0x100) + contribution(0x20, 0x200), -1, 1);
    const int v = std::clamp(contribution(0x40, 0x400) + contribution(0x80, 0x800), -1, 1);
    if (h == 0)
        return v == 0 ? std::pair{9, 0} : std::pair{10, v < 0 ? 1 : 0};
    // With left and right negative and the one above positive, h is -1 and v is 1, which gives
    // context 11 and a predicted negative sign.
    const int context = v == 0 ? 12 : (v == h ? 13 : 11);
    return {context, h < 0 ? 1 : 0};
}

// Packs bits from the top of each byte down: 1, 0, 1 gives 0xA0. The unused low bits of the last
// byte stay 0.
class BitPacker {
public:
    void put(int bit)
    {
        if (n_ % 8 == 0)
            bytes.push_back(0);
        if (bit)
            bytes.back() |= static_cast<std::uint8_t>(0x80 >> (n_ % 8));
        ++n_;
    }
    Bytes bytes;

private:
    long n_ = 0;
};

// The planes of one component of one sub-block over its window.
} // namespace

std::vector<PlaneRecord> codeSubblock(const std::vector<long long>& coefs, int width, int height, int fx, int lx,
                                      int fy, int ly, ContextKind kind, const Gen3Options& options)
{
    std::vector<PlaneRecord> planes(32);
    if (fx > lx || fy > ly)
        return planes;
    // The OR of all magnitudes has the same highest bit as the largest one, which is all that is
    // needed to find the first plane.
    unsigned long long all = 0;
    for (int y = fy; y <= ly; ++y)
        for (int x = fx; x <= lx; ++x) {
            const long long v = coefs[static_cast<std::size_t>(y) * width + x];
            const unsigned long long m = static_cast<unsigned long long>(v < 0 ? -v : v);
            // Plane p carries bit 31 - p and coding starts at plane 1, so bit 30 is the highest
            // that can be stored.
            if (m >= (1ULL << 31))
                throw std::runtime_error("a coefficient needs more than 31 bits");
            all |= m;
        }
    if (all == 0)
        return planes;
    // If the OR is 5, its top bit is bit 2 and first becomes 29. The loop ends by plane 31 because
    // the OR is not zero here.
    int first = 1;
    while (!(all & (1ULL << (31 - first))))
        ++first;
    // Two spare cells on every side let the neighbour updates below write past the edge without a
    // range test. Coefficients outside the window never become significant, so they count as zero.
    const int pitch = width + 4;
    std::vector<std::uint32_t> state(static_cast<std::size_t>(pitch) * (height + 4), 0);
    auto st = [&](int x, int y) -> std::uint32_t& { return state[static_cast<std::size_t>(y + 2) * pitch + x + 2]; };
    MqEncoder mq;
    for (int p = first; p <= options.lastPlane; ++p) {
        const bool raw = p >= options.rawFromPlane;
        const unsigned long long mask = 1ULL << (31 - p);
        BitPacker bits;
        if (!raw)
            mq.begin();
        auto emit = [&](int context, int bit) {
            if (raw)
                bits.put(bit);
            else
                mq.encode(context, bit);
        };
        // The flags change during the pass, so a coefficient sees what this plane did to its left
        // and upper neighbours but only what earlier planes did to those right and below.
        for (int y = fy; y <= ly; ++y)
            for (int x = fx; x <= lx; ++x) {
                const long long v = coefs[static_cast<std::size_t>(y) * width + x];
                const unsigned long long m = static_cast<unsigned long long>(v < 0 ? -v : v);
                const int bit = (m & mask) ? 1 : 0;
                std::uint32_t& s = st(x, y);
                if (!(s & kSig)) {
                    emit(significanceContext(kind, s & 0xFF), bit);
                    if (!bit)
                        continue;
                    const auto [context, predicted] = signContext(s);
                    // What is coded is whether the prediction failed, not the sign itself. Raw
                    // planes do this too, so the direct neighbour and sign flags must be kept up
                    // there as well.
                    emit(context, (v < 0 ? 1 : 0) ^ predicted);
                    s |= kSig;
                    st(x - 1, y) |= 0x10;
                    st(x + 1, y) |= 0x20;
                    st(x, y - 1) |= 0x80;
                    st(x, y + 1) |= 0x40;
                    // Diagonals only affect the choice of a context, which raw planes ignore. Once
                    // a plane is raw all later ones are too, so these flags are not needed again.
                    if (!raw) {
                        st(x - 1, y - 1) |= 0x01;
                        st(x + 1, y - 1) |= 0x02;
                        st(x - 1, y + 1) |= 0x04;
                        st(x + 1, y + 1) |= 0x08;
                    }
                    if (v > 0) {
                        st(x - 1, y) |= 0x100;
                        st(x + 1, y) |= 0x200;
                        st(x, y - 1) |= 0x800;
                        st(x, y + 1) |= 0x400;
                    }
                } else {
                    // The first refinement takes 14 or 15 by whether a neighbour is significant,
                    // later ones take 16. The flag must therefore be set after the choice.
                    const int context = (s & kRefined) ? 16 : (s & 0xFF) ? 15 : 14;
                    s |= kRefined;
                    emit(context, bit);
                }
            }
        planes[p].data = true;
        planes[p].raw = raw;
        planes[p].bytes = raw ? bits.bytes : mq.flush();
    }
    return planes;
}

void relevantCoefs(int level, bool high, int dim, int start, int end, int& first, int& last)
{
    if (level == 0) {
        first = start;
        last = end;
        return;
    }
    first = std::max(0, (start >> level) - (high ? 1 : 0));
    if (end == 0) {
        last = 0;
        return;
    }
    // The first high sample lies half a step in, so that much is taken off before counting. With
    // dim 5 at level 1, the last low index is 4 >> 1 = 2 and the last high one 3 >> 1 = 1.
    const int d = dim - (high ? 1 << (level - 1) : 0);
    last = std::min((d - 1) >> level, ((end - 1) >> level) + 1);
}

// ---- length codes

void lengthCode(Bytes& out, bool data, bool raw, unsigned long long value, bool longForm)
{
    // The first byte holds the two flags, a continuation bit and the low 5 bits of the value. A
    // data length of 300 becomes 0xAC 0x09: 300 & 31 is 12, and 9 remains.
    std::uint8_t first = static_cast<std::uint8_t>((data ? 0x80 : 0) | (raw ? 0x40 : 0) | (value & 0x1F));
    value >>= 5;
    if (value)
        first |= 0x20;
    out.push_back(first);
    for (int i = 1; value; ++i) {
        // The fourth byte of a short code has no continuation bit and carries 8 bits, which makes
        // 5 + 7 + 7 + 8 = 27.
        if (!longForm && i == 3) {
            out.push_back(static_cast<std::uint8_t>(value));
            if (value > 0xFF)
                throw std::runtime_error("a short length code holds 27 bits");
            return;
        }
        std::uint8_t b = static_cast<std::uint8_t>(value & 0x7F);
        value >>= 7;
        if (value)
            b |= 0x80;
        out.push_back(b);
        if (longForm && i == 7 && value)
            throw std::runtime_error("a long length code holds 54 bits");
    }
}

// Two planes without data, one of 3 bytes and one more without give 0x02 0x83 0x01. A run of zero
// writes nothing, and the run must be flushed before a data code to keep storage order.
void lengthTable(Bytes& out, const std::vector<PlaneSlot>& entries, bool longForm,
                 const std::function<bool(std::size_t)>& inside)
{
    const unsigned long long longestRun = longForm ? (1ULL << 40) : (1ULL << 27) - 1;
    unsigned long long run = 0;
    auto flushRun = [&] {
        while (run) {
            const unsigned long long n = std::min(run, longestRun);
            lengthCode(out, false, false, n, longForm);
            run -= n;
        }
    };
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].stored() && inside(i)) {
            flushRun();
            lengthCode(out, true, entries[i].plane->raw, entries[i].plane->bytes.size(), longForm);
        } else {
            ++run;
        }
    }
    flushRun();
}

void record(Bytes& out, const PlaneRecord& plane, bool optimizable)
{
    if (optimizable)
        put16(out, static_cast<unsigned>(plane.bytes.size() * 7 + 3) & 0xFFFF);
    out.insert(out.end(), plane.bytes.begin(), plane.bytes.end());
}

Bytes gen3LengthCode(bool data, bool raw, unsigned long long value, bool longForm)
{
    Bytes out;
    lengthCode(out, data, raw, value, longForm);
    return out;
}

std::pair<int, int> gen3RelevantCoefs(int level, bool high, int dim, int start, int end)
{
    int first = 0, last = 0;
    relevantCoefs(level, high, dim, start, end, first, last);
    return {first, last};
}

} // namespace SidEncoding
