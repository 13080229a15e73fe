/*
 * Turns a raster into a generation-2 file and, separately, works out the samples that a decode of
 * that file must give. Both paths begin with `gen2Bins`, which separates the colours, splits each
 * plane into sub-bands and quantises them. `encodeGen2` then cuts the sub-bands into blocks and
 * records, codes their bins as Huffman symbols and patches offsets into fields reserved earlier.
 * `gen2Model` dequantises the same bins and runs them through the inverse transform. The order of
 * the sub-bands is shared by `analyse`, `leafScales`, `synthesise` and the file's offset table, so
 * a change to it must reach all four.
 */
#include "support/sid/Gen2Encoder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <queue>
#include <stdexcept>

namespace SidEncoding {

// The first column is all ones, which lets `gen2Model` add the first plane without multiplying it.
// `colourPlanes` inverts this same matrix, so the two directions stay matched.
const float kGen2YiqToRgb[3][3] = {
    {1.0f, 0.9452160596847534f, 0.6327160596847534f},
    {1.0f, -0.28935185074806213f, -0.6018518805503845f},
    {1.0f, -1.0995370149612427f, 1.7129629850387573f},
};

namespace {

using Real = long double;
using Signal = std::vector<Real>;

// The lifting constants in the order the decoder applies them: even, odd, even, odd.
constexpr float kLift[4] = {-0.4435068368911743f, -0.8829110860824585f, 0.05298011749982834f, 1.586134433746338f};

// A row-major grid of coefficients. `at` checks no bounds, and it widens the row before
// multiplying so that the index is not computed in `int`. A width or height of 0 is legal and
// gives an empty plane, which still holds its place in the list of sub-bands.
struct Plane {
    int width = 0;
    int height = 0;
    std::vector<Real> v;
    Real& at(int x, int y) { return v[static_cast<std::size_t>(y) * width + x]; }
    Real at(int x, int y) const { return v[static_cast<std::size_t>(y) * width + x]; }
};

Plane makePlane(int w, int h)
{
    Plane p;
    p.width = w;
    p.height = h;
    p.v.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
    return p;
}

// One lifting step over every sample of one parity, mirrored at both ends.
void lift(Signal& x, int parity, Real factor)
{
    const int n = static_cast<int>(x.size());
    // A lone sample has no neighbour to mirror, so it passes through unchanged in both directions.
    if (n < 2)
        return;
    for (int i = parity; i < n; i += 2) {
        // Past either end the one inner neighbour counts twice: at i = 0 both sides read x[1]. The
        // step reads samples of the other parity only, so it can work in place and is undone by
        // the same step with the factor negated.
        const Real left = i > 0 ? x[i - 1] : x[i + 1];
        const Real right = i + 1 < n ? x[i + 1] : x[i - 1];
        x[i] += factor * (left + right);
    }
}

void forward97(Signal& x)
{
    lift(x, 1, -Real(kLift[3]));
    lift(x, 0, -Real(kLift[2]));
    lift(x, 1, -Real(kLift[1]));
    lift(x, 0, -Real(kLift[0]));
}

void inverse97(Signal& x)
{
    lift(x, 0, kLift[0]);
    lift(x, 1, kLift[1]);
    lift(x, 0, kLift[2]);
    lift(x, 1, kLift[3]);
}

// The number of even positions among `v` samples, which is the length of the low half; the high
// half has v / 2. A width of 45 gives 23 low and 22 high samples.
int halfUp(int v)
{
    return (v + 1) / 2;
}

// The sub-bands of one plane, in file order.
std::vector<Plane> analyse(Plane image, int levels)
{
    // Filled from the finest level to the coarsest, the reverse of the file's order.
    std::vector<std::array<Plane, 3>> details;
    for (int level = 0; level < levels; ++level) {
        const int w = image.width, h = image.height, lw = halfUp(w), lh = halfUp(h);
        Plane rows = makePlane(w, h);
        for (int y = 0; y < h; ++y) {
            Signal s(w);
            for (int x = 0; x < w; ++x)
                s[x] = image.at(x, y);
            forward97(s);
            // Even samples move to the left part and odd ones to the right, starting at `lw`. With
            // w = 5, columns 0, 2, 4 land at 0, 1, 2 and columns 1, 3 land at 3, 4.
            for (int x = 0; x < w; ++x)
                rows.at(x % 2 == 0 ? x / 2 : lw + x / 2, y) = s[x];
        }
        Plane both = makePlane(w, h);
        for (int x = 0; x < w; ++x) {
            Signal s(h);
            for (int y = 0; y < h; ++y)
                s[y] = rows.at(x, y);
            forward97(s);
            for (int y = 0; y < h; ++y)
                both.at(x, y % 2 == 0 ? y / 2 : lh + y / 2) = s[y];
        }
        auto part = [&](int x0, int y0, int pw, int ph) {
            Plane p = makePlane(pw, ph);
            for (int y = 0; y < ph; ++y)
                for (int x = 0; x < pw; ++x)
                    p.at(x, y) = both.at(x0 + x, y0 + y);
            return p;
        };
        // The order within a level is x-high, y-high, both. An image one sample wide gives x-high
        // bands of width 0; they are kept because later code finds a band by its index.
        details.push_back({part(lw, 0, w - lw, lh), part(0, lh, lw, h - lh), part(lw, lh, w - lw, h - lh)});
        // Only the low quarter is split again, so each further level works on the rounded-up half
        // of the size before.
        image = part(0, 0, lw, lh);
    }
    std::vector<Plane> out{image};
    // Walking backwards puts the coarsest details straight after the low band, giving 3 * levels +
    // 1 sub-bands.
    for (auto d = details.rbegin(); d != details.rend(); ++d)
        for (Plane& p : *d)
            out.push_back(std::move(p));
    return out;
}

// Undoes `analyse` from sub-band 0 up to the level whose bands are given: columns first, then rows.
Plane synthesise(const std::vector<Plane>& bands, int width, int height, int levels)
{
    // Entry l is the size after l halvings. The sizes are listed from the full size down because
    // halving rounds up and cannot be undone: 45 and 46 both give 23.
    std::vector<std::pair<int, int>> sizes{{width, height}};
    for (int l = 0; l < levels; ++l)
        sizes.push_back({halfUp(sizes.back().first), halfUp(sizes.back().second)});
    Plane low = bands[0];
    for (int l = levels; l >= 1; --l) {
        const auto [w, h] = sizes[l - 1];
        const int lw = halfUp(w);
        // The first of the three detail bands of level l. With 3 levels, l = 3 starts at band 1
        // and l = 1 at band 7.
        const std::size_t k = 1 + 3 * static_cast<std::size_t>(levels - l);
        const Plane& xHigh = bands[k];
        const Plane& yHigh = bands[k + 1];
        const Plane& bothHigh = bands[k + 2];
        Plane cols = makePlane(w, h);
        for (int x = 0; x < w; ++x) {
            // Columns left of `lw` combine the low band with y-high, and the others combine x-high
            // with both-high. This yields the row-transformed picture that `analyse` held in
            // `rows`.
            const bool high = x >= lw;
            const int c = high ? x - lw : x;
            Signal s(h);
            for (int y = 0; y < h; ++y)
                s[y] = y % 2 == 0 ? (high ? xHigh : low).at(c, y / 2) : (high ? bothHigh : yHigh).at(c, y / 2);
            inverse97(s);
            // Each pass is narrowed to float before the next one reads it. Keeping the wider type
            // here would change the rounding and could move a final sample by one.
            for (int y = 0; y < h; ++y)
                cols.at(x, y) = static_cast<float>(s[y]);
        }
        Plane out = makePlane(w, h);
        for (int y = 0; y < h; ++y) {
            Signal s(w);
            for (int x = 0; x < w; ++x)
                s[x] = x % 2 == 0 ? cols.at(x / 2, y) : cols.at(lw + x / 2, y);
            inverse97(s);
            for (int x = 0; x < w; ++x)
                out.at(x, y) = static_cast<float>(s[x]);
        }
        low = std::move(out);
    }
    return low;
}

// Normalisation of each sub-band read with its root at `level`, in file order.
std::vector<float> leafScales(int levels, int level)
{
    const float f0 = 1.1496044397354126f;
    const Real f1 = 0.8698644206960049;
    Real root = 1.0;
    for (int i = 0; i < level; ++i)
        root *= Real(1.3215904235839844f);
    // A negative level, which asks for more than the full size, skips the loop above and gets a
    // root below 1.
    if (level < 0)
        root = std::pow(1.3215904235839844, level);
    // Entry d is the scale of the low band d levels below the root, rounded to float at each step.
    // For two levels from level 0 the chain is 1, 1.3216, 1.7466.
    std::vector<float> chain{static_cast<float>(root)};
    for (int d = 0; d < levels - level; ++d)
        chain.push_back(static_cast<float>(Real(chain.back()) * f0 * f0));
    // The deepest low band comes first, then three details for each parent from the deepest up,
    // matching the order that `analyse` returns.
    std::vector<float> out{chain.back()};
    for (int d = levels - level - 1; d >= 0; --d) {
        const Real parent = chain[d];
        // The x-high and y-high scales have the same factors in a different order. Keep both
        // orders, since intermediate rounding can depend on them.
        out.push_back(static_cast<float>(parent * f1 * f0));
        out.push_back(static_cast<float>(parent * f0 * f1));
        out.push_back(static_cast<float>(parent * f1 * f1));
    }
    return out;
}

// One plane for each band of the raster. Three bands are also taken through the inverse colour
// matrix; any other number stays as it is.
std::vector<Plane> colourPlanes(const Raster& image)
{
    std::vector<Plane> planes;
    for (int b = 0; b < image.bands; ++b) {
        Plane p = makePlane(image.width, image.height);
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                p.at(x, y) = image.at(b, x, y);
        planes.push_back(std::move(p));
    }
    if (image.bands == 3) {
        // The numerical inverse of the decoder's matrix.
        Real m[3][3], inv[3][3];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                m[r][c] = kGen2YiqToRgb[r][c];
        const Real det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                         m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                         m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                // The cyclic indices supply the sign of each cofactor, so no alternating sign is
                // needed. The row indices come from `c` and the column indices from `r`, because
                // the inverse uses the transposed cofactors.
                const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
                inv[r][c] = (m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1]) / det;
            }
        // The result goes to separate planes because each output needs all three inputs of the
        // same pixel, which writing in place would overwrite.
        std::vector<Plane> yiq(3, makePlane(image.width, image.height));
        for (std::size_t i = 0; i < planes[0].v.size(); ++i)
            for (int r = 0; r < 3; ++r)
                yiq[r].v[i] = inv[r][0] * planes[0].v[i] + inv[r][1] * planes[1].v[i] + inv[r][2] * planes[2].v[i];
        planes = std::move(yiq);
    }
    return planes;
}

// ---- the records' code

struct Symbol {
    int value;    // 0 .. 255
    int bits = 0; // extra bits after the code
    unsigned extra = 0;
};

// Writes a run of zeros in the shortest form that holds it: symbols 1 to 100 are the run itself,
// 105 carries 8 extra bits and 106 carries 16. A run of 70000 becomes 65535 and 4465, both under
// 106. A run of 0 writes nothing, so callers need not test for it.
void zeroRun(std::vector<Symbol>& out, int run)
{
    while (run > 0) {
        if (run <= 100) {
            out.push_back({run});
            return;
        }
        if (run <= 255) {
            out.push_back({105, 8, static_cast<unsigned>(run)});
            return;
        }
        const int n = std::min(run, 65535);
        out.push_back({106, 16, static_cast<unsigned>(n)});
        run -= n;
    }
}

// Zeros go in runs, trailing ones too; small values as themselves; larger ones through every escape.
std::vector<Symbol> symbolsOf(const std::vector<int>& bins)
{
    std::vector<Symbol> out;
    int run = 0;
    for (int v : bins) {
        if (v == 0) {
            ++run;
            continue;
        }
        zeroRun(out, run);
        run = 0;
        // The offset of 180 maps -73 to 107 and 75 to 255, just above the run symbols and escapes,
        // which end at 106. Beyond that range the sign picks the escape and the extra bits hold
        // the magnitude: 80 is symbol 101 with 80, and -300 is symbol 104 with 300.
        if (v >= -73 && v <= 75)
            out.push_back({v + 180});
        else if (v > 0 && v <= 255)
            out.push_back({101, 8, static_cast<unsigned>(v)});
        else if (v < 0 && v >= -255)
            out.push_back({102, 8, static_cast<unsigned>(-v)});
        else if (v > 0)
            out.push_back({103, 16, static_cast<unsigned>(v) & 0xFFFF});
        else
            out.push_back({104, 16, static_cast<unsigned>(-v) & 0xFFFF});
    }
    zeroRun(out, run);
    return out;
}

// A canonical code as the file stores it, with a lookup for the encoder. `counts[i]` is the number
// of codes of i + 1 bits; together with the symbols in code order it is enough to rebuild the
// codes.
struct Code {
    std::array<std::uint8_t, 16> counts{};
    std::vector<std::uint8_t> symbols;             // in code order
    std::map<int, std::pair<unsigned, int>> codes; // symbol -> code, length
};

// Builds a Huffman tree and returns the depth of each symbol's leaf. If a leaf lies deeper than
// 16, the length that `counts` can hold, it flattens its own copy of the frequencies and starts
// again.
std::map<int, int> huffmanLengths(std::map<int, long> freq)
{
    for (;;) {
        std::map<int, int> lengths;
        // A tree of one leaf has depth 0, which would give a code without bits; one bit is used
        // instead.
        if (freq.size() == 1) {
            lengths[freq.begin()->first] = 1;
            return lengths;
        }
        // Nodes: leaves first, then merged ones; each knows its parent.
        std::vector<int> parent;
        using Item = std::pair<long, int>;
        // The smallest frequency comes out first, and equal ones by node number, so the same input
        // gives the same lengths on each run.
        std::priority_queue<Item, std::vector<Item>, std::greater<>> queue;
        std::vector<int> symbolOf;
        // Leaves take the first node numbers, so an index into `symbolOf` is also the index of
        // that symbol's node.
        for (auto [s, f] : freq) {
            queue.push({f, static_cast<int>(parent.size())});
            parent.push_back(-1);
            symbolOf.push_back(s);
        }
        while (queue.size() > 1) {
            const Item a = queue.top();
            queue.pop();
            const Item b = queue.top();
            queue.pop();
            const int node = static_cast<int>(parent.size());
            parent.push_back(-1);
            parent[a.second] = node;
            parent[b.second] = node;
            queue.push({a.first + b.first, node});
        }
        int longest = 0;
        for (std::size_t i = 0; i < symbolOf.size(); ++i) {
            int depth = 0;
            for (int n = static_cast<int>(i); parent[n] >= 0; n = parent[n])
                ++depth;
            lengths[symbolOf[i]] = depth;
            longest = std::max(longest, depth);
        }
        if (longest <= 16)
            return lengths;
        // Rounding up keeps a frequency of 1 at 1, so no symbol drops out, while the large ones
        // shrink. Repeated halving brings the frequencies together, which makes the tree shallower
        // until it fits.
        for (auto& [s, f] : freq)
            f = (f + 1) / 2;
    }
}

// Counts the symbols, finds their lengths and numbers the codes. Just the lengths come from the
// tree; the bit patterns follow from the sorted order.
Code canonicalCode(const std::vector<Symbol>& symbols)
{
    std::map<int, long> freq;
    for (const Symbol& s : symbols)
        ++freq[s.value];
    std::map<int, int> lengths = huffmanLengths(freq);
    std::vector<std::pair<int, int>> order; // length, symbol
    order.reserve(lengths.size());
    for (auto [s, l] : lengths)
        order.push_back({l, s});
    std::sort(order.begin(), order.end());
    // A count byte holds at most 255: a 256th code of one length moves one bit longer.
    for (int l = 1; l <= 16; ++l) {
        const auto n = std::count_if(order.begin(), order.end(), [l](auto& o) { return o.first == l; });
        if (n > 255) {
            auto last = std::find_if(order.rbegin(), order.rend(), [l](auto& o) { return o.first == l; });
            last->first = l + 1;
            std::sort(order.begin(), order.end());
        }
    }
    Code code;
    unsigned next = 0;
    int size = order.empty() ? 0 : order[0].first;
    for (auto [l, s] : order) {
        // Codes of one length count upwards, and a longer length appends zero bits first. Lengths
        // 1, 2, 2 give 0, 10, 11, so no code is the beginning of another.
        next <<= (l - size);
        size = l;
        code.codes[s] = {next, l};
        ++code.counts[l - 1];
        code.symbols.push_back(static_cast<std::uint8_t>(s));
        ++next;
    }
    return code;
}

// Packs bits into bytes, the highest bit first, and appends them to a buffer it does not own.
// Nothing else may append to that buffer between the first `put` and `flush`, or the bytes would
// interleave.
class BitWriter {
public:
    explicit BitWriter(Bytes& out) : out_(out) {}
    void put(unsigned value, int bits)
    {
        for (int i = bits - 1; i >= 0; --i) {
            byte_ = static_cast<unsigned>((byte_ << 1) | ((value >> i) & 1));
            if (++count_ == 8)
                emit();
        }
    }
    void flush()
    {
        // Fills the last byte with zero bits on the right: a pending 101 becomes 10100000. With
        // nothing pending no byte is added.
        if (count_ > 0) {
            byte_ <<= (8 - count_);
            emit();
        }
    }

private:
    void emit()
    {
        out_.push_back(static_cast<std::uint8_t>(byte_));
        // A zero byte after 0xFF keeps coded bits from looking like one of the two-byte markers,
        // which begin with 0xFF.
        if ((byte_ & 0xFF) == 0xFF)
            out_.push_back(0x00);
        byte_ = 0;
        count_ = 0;
    }
    Bytes& out_;
    unsigned byte_ = 0;
    int count_ = 0;
};

// Both corners are inside the rectangle, so its width is x1 - x0 + 1.
struct Rect {
    int x0, y0, x1, y1;
};

std::vector<int> binsIn(const std::vector<int>& plane, int width, Rect r)
{
    std::vector<int> out;
    for (int y = r.y0; y <= r.y1; ++y)
        for (int x = r.x0; x <= r.x1; ++x)
            out.push_back(plane[static_cast<std::size_t>(y) * width + x]);
    return out;
}

// Stores the bit pattern of the float through `put32`, in the same byte order as the integers.
void putFloat(Bytes& b, float f)
{
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    put32(b, u);
}

// The position of the next byte to be written. Offsets are 32 bits wide, so the file must stay
// below 4 GiB.
std::uint32_t offsetOf(const Bytes& b)
{
    return static_cast<std::uint32_t>(b.size());
}

} // namespace

std::vector<Gen2Band> gen2Bins(const Raster& image, const Gen2Options& options)
{
    std::vector<Plane> planes = colourPlanes(image);
    const std::vector<float> scales = leafScales(options.levels, 0);
    std::vector<Gen2Band> out;
    for (std::size_t p = 0; p < planes.size(); ++p) {
        std::vector<Plane> bands = analyse(planes[p], options.levels);
        // The planes have equal sizes and so give equal numbers of bands; from the second plane
        // on, this changes nothing.
        out.resize(bands.size());
        for (std::size_t k = 0; k < bands.size(); ++k) {
            out[k].width = bands[k].width;
            out[k].height = bands[k].height;
            std::vector<int> bins;
            for (Real c : bands[k].v) {
                // Rounds to the nearest bin, halves away from zero. A coefficient of 10 with scale
                // 1 and a bin width of 0.25 goes to bin 40.
                const long q = std::lround(c * Real(scales[k]) / Real(options.binWidth));
                // This limit also guarantees that the magnitude fits the 16 extra bits of symbols
                // 103 and 104.
                if (q > 32767 || q < -32767)
                    throw std::runtime_error("a bin does not fit 16 bits");
                bins.push_back(static_cast<int>(q));
            }
            out[k].planes.push_back(std::move(bins));
        }
    }
    return out;
}

Bytes encodeGen2(const Raster& image, const Gen2Options& options)
{
    if (image.bands != 1 && image.bands != 3)
        throw std::runtime_error("one or three bands");
    const std::vector<Gen2Band> bands = gen2Bins(image, options);
    const int n = options.levels;
    const int bandCount = image.bands;
    Bytes file{'m',
               's',
               'i',
               'd',
               1,
               static_cast<std::uint8_t>(options.virtualSupport ? 1 : 0),
               static_cast<std::uint8_t>(options.virtualSupport ? 0 : 1)};
    put32(file, static_cast<std::uint32_t>(bandCount));
    put32(file, static_cast<std::uint32_t>(n));
    put32(file, static_cast<std::uint32_t>(image.width));
    put32(file, static_cast<std::uint32_t>(image.height));
    // One offset for each sub-band, written as 0 and patched when the band is reached. An empty
    // band is skipped below and keeps its 0.
    const std::size_t table = file.size();
    for (int k = 0; k < 3 * n + 1; ++k)
        put32(file, 0);
    const bool metadata = options.metadata;
    std::size_t metadataField = 0;
    if (metadata) {
        put16(file, 0xFFD0);
        metadataField = file.size();
        put32(file, 0);
    }
    if (options.virtualSupport) {
        put16(file, 0xFFD2);
        for (int v : options.support)
            put32(file, static_cast<std::uint32_t>(v));
        put32(file, static_cast<std::uint32_t>(options.supportScale));
    }
    put16(file, 0xFFD3);

    for (std::size_t k = 0; k < bands.size(); ++k) {
        const Gen2Band& band = bands[k];
        if (band.width == 0 || band.height == 0)
            continue;
        patch32(file, table + 4 * k, offsetOf(file));
        const int bs = options.blockSize;
        std::vector<Rect> blocks;
        // Blocks at the right and bottom edges are cut to the band: a band 23 wide with blocks of
        // 16 has columns 0 to 15 and 16 to 22.
        for (int y = 0; y < band.height; y += bs)
            for (int x = 0; x < band.width; x += bs)
                blocks.push_back({x, y, std::min(x + bs, band.width) - 1, std::min(y + bs, band.height) - 1});
        put16(file, 0xFFAC);
        put8(file, 0);
        put8(file, 0);
        put32(file, static_cast<std::uint32_t>(blocks.size()));
        const std::size_t headers = file.size();
        // A block's header is one data offset for each colour plane and then its four corners. The
        // headers stand together before any data, so the offsets are filled in later.
        for (const Rect& r : blocks) {
            for (int b = 0; b < bandCount; ++b)
                put32(file, 0);
            for (int v : {r.x0, r.y0, r.x1, r.y1})
                put32(file, static_cast<std::uint32_t>(v));
        }
        for (std::size_t blk = 0; blk < blocks.size(); ++blk) {
            const Rect block = blocks[blk];
            for (int b = 0; b < bandCount; ++b) {
                // The stride is the header size from the loop above. With three planes it is 28
                // bytes, so plane 1 of block 2 has its offset at headers + 60.
                patch32(file, headers + blk * (4 * bandCount + 16) + 4 * b, offsetOf(file));
                std::vector<Rect> records;
                // Records tile the block and are cut to it. A 16 by 16 block with records of 8 by
                // 5 has rows starting at 0, 5, 10 and 15, the last just one row high, so 8
                // records.
                for (int y = block.y0; y <= block.y1; y += options.recordHeight)
                    for (int x = block.x0; x <= block.x1; x += options.recordWidth)
                        records.push_back({x, y, std::min(x + options.recordWidth - 1, block.x1),
                                           std::min(y + options.recordHeight - 1, block.y1)});
                std::vector<std::vector<Symbol>> coded;
                std::vector<Symbol> all;
                for (const Rect& r : records) {
                    // Symbols are formed one record at a time, so a run of zeros never crosses
                    // into the next record. The code is built from all of them together because
                    // its table is written once, ahead of the records.
                    coded.push_back(symbolsOf(binsIn(band.planes[b], band.width, r)));
                    all.insert(all.end(), coded.back().begin(), coded.back().end());
                }
                const Code code = canonicalCode(all);
                put16(file, 0xFFAA);
                file.insert(file.end(), code.counts.begin(), code.counts.end());
                file.insert(file.end(), code.symbols.begin(), code.symbols.end());
                putFloat(file, options.binWidth);
                put32(file, static_cast<std::uint32_t>(options.recordWidth));
                put32(file, static_cast<std::uint32_t>(options.recordHeight));
                const std::size_t offsets = file.size();
                for (std::size_t i = 0; i < records.size(); ++i)
                    put32(file, 0);
                for (std::size_t i = 0; i < records.size(); ++i) {
                    // The offset points at the record's marker, not at its first coded byte.
                    patch32(file, offsets + 4 * i, offsetOf(file));
                    put16(file, 0xFFA3);
                    BitWriter bits(file);
                    for (const Symbol& s : coded[i]) {
                        const auto [c, l] = code.codes.at(s.value);
                        bits.put(c, l);
                        // The extra bits follow their code directly and are not Huffman coded
                        // themselves.
                        if (s.bits)
                            bits.put(s.extra, s.bits);
                    }
                    bits.flush();
                }
            }
        }
    }
    if (metadata) {
        // The reserved field is patched with the position of the marker that starts the metadata.
        patch32(file, metadataField, offsetOf(file));
        put16(file, 0xFFD1);
        std::vector<MetadataValue> values;
        if (options.noDither)
            values.push_back({"IMAGE::NO_DITHER", 1, 0});
        if (image.bits == 16)
            values.push_back({"IMAGE::DATA_TYPE", 3, 2});
        const Bytes block = metadataBlock(values);
        file.insert(file.end(), block.begin(), block.end());
    } else {
        put16(file, 0xFFD9);
    }
    return file;
}

// Predicts a decode at `level`: 0 is full size, positive levels halve and negative ones double.
// `level` must not exceed `options.levels`, since `kept` counts the inverse steps still to run.
// With 3 levels, level 1 runs 2 steps on bands 0 to 6, and level -1 runs 4 steps on 13 bands, 10
// of them stored.
Raster gen2Model(const Raster& image, const Gen2Options& options, int level)
{
    const std::vector<Gen2Band> bins = gen2Bins(image, options);
    const int kept = options.levels - level;
    const std::vector<float> scales = leafScales(options.levels, level);
    // Each level leaves a gain of 1.2302 in both directions, 1.5133 together, in the low band.
    // Dividing by its power brings a reduced picture back to the range of the samples.
    const float p = static_cast<float>(std::pow(1.5133281569763917, level));
    int w = image.width, h = image.height;
    for (int i = 0; i < level; ++i) {
        w = halfUp(w);
        h = halfUp(h);
    }
    if (level < 0) {
        w <<= -level;
        h <<= -level;
    }
    std::vector<Plane> planes;
    for (int b = 0; b < image.bands; ++b) {
        std::vector<Plane> bands;
        for (int k = 0; k < 3 * kept + 1; ++k) {
            if (k >= static_cast<int>(bins.size())) {
                // Detail below full resolution: none stored.
                int pw = w, ph = h;
                // Finds the level of a missing band, counted from the finest as 1, to derive its
                // size. At level -1 with 3 stored levels, band 10 gives l = 4 - 3 = 1, so its size
                // comes from halving the full output once.
                const int l = kept - (k - 1) / 3;
                for (int i = 1; i < l; ++i) {
                    pw = halfUp(pw);
                    ph = halfUp(ph);
                }
                const int t = (k - 1) % 3;
                // The sizes follow `analyse`: x-high rounds its width down, y-high its height, and
                // the third band both. All its coefficients are 0.
                bands.push_back(makePlane(t == 1 ? halfUp(pw) : pw / 2, t == 0 ? halfUp(ph) : ph / 2));
                continue;
            }
            float t = static_cast<float>(1.0 / p);
            t = static_cast<float>(t / scales[k]);
            const float step = static_cast<float>(options.binWidth * t);
            const Real half = Real(step) * Real(0.5f);
            Plane plane = makePlane(bins[k].width, bins[k].height);
            for (std::size_t i = 0; i < plane.v.size(); ++i) {
                const int q = bins[k].planes[b][i];
                // A nonzero bin is rebuilt 0.06 steps further from zero than its number: q = 3
                // with a step of 0.25 gives 0.765, and q = -3 gives -0.765. Bin 0 stays exactly 0.
                const Real v = q == 0 ? 0 : q > 0 ? (q - Real(0.44f)) * step + half : (q + Real(0.44f)) * step - half;
                plane.v[i] = static_cast<float>(v);
            }
            bands.push_back(std::move(plane));
        }
        planes.push_back(synthesise(bands, w, h, kept));
    }
    const double top = image.bits == 8 ? 255.0 : 65535.0;
    // Adds a half and truncates, limited to the sample range. For 8 bits, 254.4 gives 254, 254.6
    // gives 255 and -3 gives 0.
    auto convert = [top](Real v) -> std::uint32_t {
        const Real u = v + Real(0.5);
        if (u < 0)
            return 0;
        if (u >= top)
            return static_cast<std::uint32_t>(top);
        return static_cast<std::uint32_t>(u);
    };
    Raster out(w, h, image.bands, image.bits);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (image.bands == 1) {
                out.at(0, x, y) = convert(planes[0].at(x, y));
                continue;
            }
            for (int c = 0; c < 3; ++c)
                out.at(c, x, y) = convert(planes[0].at(x, y) + Real(kGen2YiqToRgb[c][1]) * planes[1].at(x, y) +
                                          Real(kGen2YiqToRgb[c][2]) * planes[2].at(x, y));
        }
    // The support applies at full size only. Its corners are inclusive, hence the + 1, and the far
    // corner is limited to the picture.
    if (options.virtualSupport && level == 0) {
        const int* s = options.support;
        return out.crop(s[0], s[1], std::min(s[2], w - 1) - s[0] + 1, std::min(s[3], h - 1) - s[1] + 1);
    }
    return out;
}

} // namespace SidEncoding
