#include "support/sid/Gen3Encoder.h"

#include "support/sid/MqEncoder.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <stdexcept>
#include <tuple>

namespace SidEncoding {

namespace {

using Line = std::vector<long long>;

long long floorDiv(long long z, long long q)
{
    long long f = z / q;
    if ((z % q != 0) && ((z < 0) != (q < 0)))
        --f;
    return f;
}

// z / q rounded to the nearest integer, ties to the even one.
long long roundHalfEven(long long z, long long q)
{
    const long long f = floorDiv(z, q);
    const long long twice = 2 * (z - f * q);
    if (twice > q || (twice == q && (f & 1)))
        return f + 1;
    return f;
}

// z / 2^14 rounded to nearest, halves up.
long long r14(long long z)
{
    return floorDiv(z + 8192, 16384);
}

struct Size {
    int width, height;
};

int ceilHalf(int v)
{
    return (v + 1) / 2;
}

// Band sizes: 4 x levels + 1 of them, band 0 the coarsest low-low (as big as band 1).
std::vector<Size> bandSizes(int width, int height, int levels)
{
    std::vector<Size> sizes(4 * static_cast<std::size_t>(levels) + 1);
    int w = width, h = height;
    for (int g = levels; g >= 1; --g) {
        sizes[4 * g - 3] = {ceilHalf(w), ceilHalf(h)};
        sizes[4 * g - 2] = {w / 2, ceilHalf(h)};
        sizes[4 * g - 1] = {ceilHalf(w), h / 2};
        sizes[4 * g] = {w / 2, h / 2};
        w = ceilHalf(w);
        h = ceilHalf(h);
    }
    sizes[0] = levels > 0 ? sizes[1] : Size{width, height};
    return sizes;
}

struct Grid {
    std::vector<long long> v;
    int width = 0, height = 0;
    long long& at(int x, int y) { return v[static_cast<std::size_t>(y) * width + x]; }
};

// The bands of one component: rows then columns at each level, the low half first.
std::vector<Line> analyse(const Raster& image, int component, const Gen3Options& options,
                          const std::vector<Size>& sizes, std::vector<Line>* lows = nullptr)
{
    const int levels = options.levels;
    Grid g{std::vector<long long>(image.samples.size() / image.bands), image.width, image.height};
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            long long v = image.at(component, x, y);
            if (options.signedSamples && v >= (1LL << (image.bits - 1)))
                v -= 1LL << image.bits;
            g.at(x, y) = v;
        }
    std::vector<Line> bands(sizes.size());
    int w = image.width, h = image.height;
    for (int grp = levels; grp >= 1; --grp) {
        for (int y = 0; y < h; ++y) {
            Line line(w);
            for (int x = 0; x < w; ++x)
                line[x] = g.at(x, y);
            forward53(line);
            for (int x = 0; x < w; ++x)
                g.at(x % 2 == 0 ? x / 2 : ceilHalf(w) + x / 2, y) = line[x];
        }
        for (int x = 0; x < w; ++x) {
            Line line(h);
            for (int y = 0; y < h; ++y)
                line[y] = g.at(x, y);
            forward53(line);
            for (int y = 0; y < h; ++y)
                g.at(x, y % 2 == 0 ? y / 2 : ceilHalf(h) + y / 2) = line[y];
        }
        const int lw = ceilHalf(w), lh = ceilHalf(h);
        auto take = [&](int band, int x0, int y0) {
            const Size s = sizes[band];
            for (int y = 0; y < s.height; ++y)
                for (int x = 0; x < s.width; ++x)
                    bands[band].push_back(g.at(x0 + x, y0 + y));
        };
        take(4 * grp - 2, lw, 0);
        take(4 * grp - 1, 0, lh);
        take(4 * grp, lw, lh);
        bands[4 * grp - 3].assign(static_cast<std::size_t>(lw) * lh, 0);
        w = lw;
        h = lh;
        if (lows) {
            Line low;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    low.push_back(g.at(x, y));
            lows->push_back(std::move(low));
        }
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            bands[0].push_back(g.at(x, y));
    return bands;
}

// ---- the bit-plane coder

constexpr std::uint32_t kSig = 0x2000, kRefined = 0x1000;

int count(std::uint32_t s, std::initializer_list<std::uint32_t> bits)
{
    int n = 0;
    for (std::uint32_t b : bits)
        n += (s & b) ? 1 : 0;
    return n;
}

enum class Kind { kLowOrVertical, kHorizontal, kDiagonal };

int significanceContext(Kind kind, std::uint32_t s)
{
    int h = count(s, {0x10, 0x20}), v = count(s, {0x40, 0x80});
    const int d = count(s, {0x01, 0x02, 0x04, 0x08});
    if (kind == Kind::kHorizontal)
        std::swap(h, v);
    if (kind == Kind::kDiagonal) {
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
    auto contribution = [s](std::uint32_t sig, std::uint32_t positive) {
        return (s & sig) == 0 ? 0 : (s & positive) ? 1 : -1;
    };
    const int h = std::clamp(contribution(0x10, 0x100) + contribution(0x20, 0x200), -1, 1);
    const int v = std::clamp(contribution(0x40, 0x400) + contribution(0x80, 0x800), -1, 1);
    if (h == 0)
        return v == 0 ? std::pair{9, 0} : std::pair{10, v < 0 ? 1 : 0};
    const int context = v == 0 ? 12 : (v == h ? 13 : 11);
    return {context, h < 0 ? 1 : 0};
}

struct PlaneRecord {
    bool data = false;
    bool raw = false;
    Bytes bytes;
};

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
std::vector<PlaneRecord> codeSubblock(const std::vector<long long>& coefs, int width, int height, int fx, int lx,
                                      int fy, int ly, Kind kind, const Gen3Options& options)
{
    std::vector<PlaneRecord> planes(32);
    if (fx > lx || fy > ly)
        return planes;
    unsigned long long all = 0;
    for (int y = fy; y <= ly; ++y)
        for (int x = fx; x <= lx; ++x) {
            const long long v = coefs[static_cast<std::size_t>(y) * width + x];
            const unsigned long long m = static_cast<unsigned long long>(v < 0 ? -v : v);
            if (m >= (1ULL << 31))
                throw std::runtime_error("a coefficient needs more than 31 bits");
            all |= m;
        }
    if (all == 0)
        return planes;
    int first = 1;
    while (!(all & (1ULL << (31 - first))))
        ++first;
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
                    emit(context, (v < 0 ? 1 : 0) ^ predicted);
                    s |= kSig;
                    st(x - 1, y) |= 0x10;
                    st(x + 1, y) |= 0x20;
                    st(x, y - 1) |= 0x80;
                    st(x, y + 1) |= 0x40;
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
    const int d = dim - (high ? 1 << (level - 1) : 0);
    last = std::min((d - 1) >> level, ((end - 1) >> level) + 1);
}

// ---- length codes

void lengthCode(Bytes& out, bool data, bool raw, unsigned long long value, bool longForm)
{
    std::uint8_t first = static_cast<std::uint8_t>((data ? 0x80 : 0) | (raw ? 0x40 : 0) | (value & 0x1F));
    value >>= 5;
    if (value)
        first |= 0x20;
    out.push_back(first);
    for (int i = 1; value; ++i) {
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

struct Entry {
    const PlaneRecord* plane; // null or without data: none stored
    bool stored() const { return plane && plane->data; }
};

void lengthTable(Bytes& out, const std::vector<Entry>& entries, bool longForm, std::function<bool(std::size_t)> inside)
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

std::size_t headerLength(const Gen3Packet& p)
{
    auto width = [](std::uint32_t v) -> std::size_t { return v == 0 ? 0 : v <= 0xFF ? 1 : v <= 0xFFFF ? 2 : 4; };
    return 2 + width(p.subtype) + width(p.subsubtype) + (p.imageNumber ? 4 : 0) + ((p.major || p.minor) ? 2 : 0) + 8;
}

void putField(Bytes& out, std::uint32_t v)
{
    if (v == 0)
        return;
    if (v <= 0xFF)
        put8(out, v);
    else if (v <= 0xFFFF)
        put16(out, v);
    else
        put32(out, v);
}

unsigned widthCode(std::uint32_t v)
{
    return v == 0 ? 0 : v <= 0xFF ? 1 : v <= 0xFFFF ? 2 : 3;
}

} // namespace

void forward53(std::vector<long long>& x)
{
    const std::size_t n = x.size();
    if (n < 2)
        return;
    for (std::size_t i = 1; i < n; i += 2)
        x[i] -= roundHalfEven(x[i - 1] + (i + 1 < n ? x[i + 1] : x[i - 1]), 2);
    for (std::size_t i = 0; i < n; i += 2)
        x[i] += roundHalfEven((i > 0 ? x[i - 1] : x[i + 1]) + (i + 1 < n ? x[i + 1] : x[i - 1]), 4);
}

void inverse53(std::vector<long long>& x)
{
    const std::size_t n = x.size();
    if (n < 2)
        return;
    for (std::size_t i = 0; i < n; i += 2)
        x[i] -= roundHalfEven((i > 0 ? x[i - 1] : x[i + 1]) + (i + 1 < n ? x[i + 1] : x[i - 1]), 4);
    for (std::size_t i = 1; i < n; i += 2)
        x[i] += roundHalfEven(x[i - 1] + (i + 1 < n ? x[i + 1] : x[i - 1]), 2);
}

void forwardYiq(long long& c0, long long& c1, long long& c2)
{
    const long long a = c0 - c1, b = c2 - c1;
    const long long u = a + r14(-22640 * b);
    const long long w = b + r14(19309 * u);
    const long long t = c1 + r14(24279 * b - 11469 * a);
    c0 = u + t;
    c1 = w;
    c2 = r14(19637 * w) - u;
}

std::vector<Gen3Band> gen3Coefficients(const Raster& image, const Gen3Options& options)
{
    const std::vector<Size> sizes = bandSizes(image.width, image.height, options.levels);
    std::vector<Gen3Band> bands(sizes.size());
    for (std::size_t b = 0; b < sizes.size(); ++b) {
        bands[b].width = sizes[b].width;
        bands[b].height = sizes[b].height;
    }
    for (int c = 0; c < image.bands; ++c) {
        std::vector<Line> lines = analyse(image, c, options, sizes);
        for (std::size_t b = 0; b < sizes.size(); ++b)
            bands[b].components.push_back(std::move(lines[b]));
    }
    if (image.bands == 3)
        for (Gen3Band& band : bands)
            for (std::size_t i = 0; i < band.components[0].size(); ++i)
                forwardYiq(band.components[0][i], band.components[1][i], band.components[2][i]);
    if (options.fillBand > 0) {
        Gen3Band& band = bands[options.fillBand];
        for (int c = 0; c < image.bands; ++c)
            for (int y = 0; y < band.height; ++y)
                for (int x = 0; x < band.width; ++x)
                    band.components[c][static_cast<std::size_t>(y) * band.width + x] = options.fill(c, x, y);
    }
    return bands;
}

long long pipeOrdering(int s, int levels, int width, int height, int band, int row, int column)
{
    const int nb = 4 * levels + 1;
    std::vector<long long> hgt(nb), cols(nb), whole(nb), perLevel(levels + 2, 0), partial(nb, 0);
    long long h = height, w = width;
    auto ceilDiv = [](long long a, long long b) { return (a + b - 1) / b; };
    if (levels == 0)
        return static_cast<long long>(row) * ceilDiv(width, s) + column;
    for (int l = levels; l >= 1; --l) {
        hgt[4 * l - 3] = hgt[4 * l - 2] = (h + 1) / 2;
        hgt[4 * l - 1] = hgt[4 * l] = h / 2;
        cols[4 * l - 3] = cols[4 * l - 1] = ceilDiv((w + 1) / 2, s);
        cols[4 * l - 2] = cols[4 * l] = ceilDiv(w / 2, s);
        perLevel[l] = 2 * cols[4 * l - 3] + 2 * cols[4 * l - 2];
        h = (h + 1) / 2;
        w = (w + 1) / 2;
    }
    hgt[0] = hgt[1];
    cols[0] = cols[1];
    perLevel[1] += cols[1];
    long long z = 0, run = 0;
    for (int b = 0; b < nb; ++b) {
        whole[b] = hgt[b] / s;
        z += cols[b] * whole[b];
        partial[b] = run;
        if (hgt[b] % s)
            run += cols[b];
    }
    if (row >= whole[band])
        return partial[band] + z + column;
    const int l = band == 0 ? 1 : (band + 3) / 4;
    const int k = band == 0 ? 0 : band - 4 * l + 4;
    long long n = static_cast<long long>(row) * perLevel[l] + column;
    if (l == 1 && k > 0)
        n += cols[0];
    if (k > 1)
        n += cols[4 * l - 3];
    if (k > 2)
        n += cols[4 * l - 2];
    if (k > 3)
        n += cols[4 * l - 1];
    long long m = static_cast<long long>(s) * (row + 1) - 1;
    if (k > 2 && static_cast<long long>(s) * (row + 1) < hgt[band - 2])
        m = static_cast<long long>(s) * (row + 1);
    const long long m0 = m;
    for (int j = l + 1; j <= levels; ++j) {
        m = std::min(2 * m + 3, hgt[4 * j - 3]);
        n += (m / s) * perLevel[j];
        if (m % s == 0 && (hgt[4 * j - 3] > m || hgt[4 * j - 1] < hgt[4 * j - 3]))
            n -= cols[4 * j - 1] + cols[4 * j];
    }
    m = m0;
    for (int j = l - 1; j >= 1; --j) {
        if (m < 3)
            break;
        m = (m - 3) / 2;
        n += ((m + 1) / s) * perLevel[j];
        if ((m + 1) % s == 0)
            n -= cols[4 * j - 1] + cols[4 * j];
    }
    return n;
}

Bytes gen3Container(const std::vector<Gen3Packet>& packets, char letter)
{
    Bytes out{'m', 's', 'i', 'd', 3, 0, 26, static_cast<std::uint8_t>(letter)};
    for (const Gen3Packet& p : packets) {
        const bool versioned = p.major || p.minor;
        put8(out, static_cast<unsigned>(p.type | (versioned ? 0x40 : 0)));
        put8(out, (widthCode(p.subtype) << 6) | (widthCode(p.subsubtype) << 4) | (p.imageNumber ? 0x04 : 0) | 0x03);
        putField(out, p.subtype);
        putField(out, p.subsubtype);
        if (p.imageNumber)
            put32(out, p.imageNumber);
        if (versioned) {
            put8(out, static_cast<unsigned>(p.major));
            put8(out, static_cast<unsigned>(p.minor));
        }
        put64(out, p.content.size());
        out.insert(out.end(), p.content.begin(), p.content.end());
    }
    return out;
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

Gen3Packet gen3MetadataPacket(std::uint32_t subtype, std::uint32_t imageNumber, const Bytes& bytes)
{
    Gen3Packet p;
    p.type = 2;
    p.subtype = subtype;
    p.imageNumber = imageNumber;
    put32(p.content, static_cast<std::uint32_t>(bytes.size()));
    p.content.insert(p.content.end(), bytes.begin(), bytes.end());
    return p;
}

Bytes gen3GeorefRecord(const double values[6])
{
    Bytes out{1};
    for (int i = 0; i < 6; ++i) {
        std::uint64_t u;
        std::memcpy(&u, &values[i], 8);
        put64(out, u);
    }
    return out;
}

int gen3MaxLevels(int width, int height)
{
    const int m = std::min(width, height);
    if (m <= 4)
        return 0;
    int d = 2;
    while ((1LL << (d + 1)) < m)
        ++d;
    return d - 1;
}

std::vector<Gen3Packet> gen3ImagePackets(const Raster& image, const Gen3Options& options)
{
    if (image.bands != 1 && image.bands != 3)
        throw std::runtime_error("one or three bands");
    if (options.levels > gen3MaxLevels(image.width, image.height))
        throw std::runtime_error("more levels than the image's size allows");
    const std::vector<Gen3Band> bands = gen3Coefficients(image, options);
    const int levels = options.levels, s = options.blockSize, comps = image.bands;

    Gen3Packet header;
    header.type = 1;
    header.imageNumber = options.imageNumber;
    Bytes& h = header.content;
    put64(h, (options.optimizable ? 6 : 2) | (options.crop ? 1u << 15 : 0));
    put32(h, static_cast<std::uint32_t>(image.width));
    put32(h, static_cast<std::uint32_t>(image.height));
    put8(h, static_cast<unsigned>(levels));
    put16(h, static_cast<unsigned>(comps));
    put8(h, 32);
    put16(h, static_cast<unsigned>(s));
    const int precision = options.signedSamples ? image.bits - 1 : image.bits;
    put8(h, static_cast<unsigned>(precision));
    const long long top = (1LL << image.bits) - 1;
    put32(h, options.signedSamples ? static_cast<std::uint32_t>(-(1LL << (image.bits - 1))) : 0);
    put32(h, static_cast<std::uint32_t>(options.signedSamples ? (1LL << (image.bits - 1)) - 1 : top));
    put8(h, comps == 3 ? 10 : 1);
    put8(h, comps == 3 ? 8 : 1);
    put8(h, comps == 3 ? 10 : 1);
    put32(h, 0); // boundary
    put8(h, 0);  // wavelet
    put8(h, 1);  // coder
    if (options.crop) {
        for (int v : options.support)
            put32(h, static_cast<std::uint32_t>(v));
        put8(h, 0);
    }

    // Every sub-block's planes, and the storage order of the sub-blocks.
    struct Block {
        int band, row, column;
        std::vector<std::vector<PlaneRecord>> components;
    };
    std::vector<Block> blocks;
    for (int b = 0; b < static_cast<int>(bands.size()); ++b) {
        const Gen3Band& band = bands[b];
        const int bb = std::max(b, 1);
        const Kind kind = (bb - 1) % 4 == 1   ? Kind::kHorizontal
                          : (bb - 1) % 4 == 3 ? Kind::kDiagonal
                                              : Kind::kLowOrVertical;
        int fx = 0, lx = band.width - 1, fy = 0, ly = band.height - 1;
        if (options.crop) {
            const int level = levels - (bb - 1) / 4;
            relevantCoefs(level, bb % 2 == 0, image.width, options.support[0], options.support[2], fx, lx);
            relevantCoefs(level, ((bb - 1) & 2) != 0, image.height, options.support[1], options.support[3], fy, ly);
        }
        const int rows = (band.height + s - 1) / s, cols = (band.width + s - 1) / s;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                const int w = std::min(s, band.width - c * s), hh = std::min(s, band.height - r * s);
                const int wx0 = std::max(fx - c * s, 0), wx1 = std::min(lx - c * s, w - 1);
                const int wy0 = std::max(fy - r * s, 0), wy1 = std::min(ly - r * s, hh - 1);
                Block block{b, r, c, {}};
                for (int k = 0; k < comps; ++k) {
                    std::vector<long long> sub(static_cast<std::size_t>(w) * hh);
                    for (int y = 0; y < hh; ++y)
                        for (int x = 0; x < w; ++x)
                            sub[static_cast<std::size_t>(y) * w + x] =
                                band.components[k][static_cast<std::size_t>(r * s + y) * band.width + c * s + x];
                    block.components.push_back(codeSubblock(sub, w, hh, wx0, wx1, wy0, wy1, kind, options));
                }
                blocks.push_back(std::move(block));
            }
    }
    if (options.order == 1) {
        std::vector<std::pair<long long, std::size_t>> seq;
        for (std::size_t i = 0; i < blocks.size(); ++i)
            seq.push_back(
                {pipeOrdering(s, levels, image.width, image.height, blocks[i].band, blocks[i].row, blocks[i].column),
                 i});
        std::sort(seq.begin(), seq.end());
        for (std::size_t i = 0; i < seq.size(); ++i)
            if (seq[i].first != static_cast<long long>(i))
                throw std::logic_error("the pipelined order is not a permutation");
        std::vector<Block> sorted;
        for (auto& [n, i] : seq)
            sorted.push_back(std::move(blocks[i]));
        blocks = std::move(sorted);
    } else if (options.order != 5) {
        throw std::runtime_error("orders 1 and 5");
    }
    std::vector<Entry> entries;
    std::vector<std::size_t> blockOf;
    unsigned long long stored = 0;
    for (std::size_t i = 0; i < blocks.size(); ++i)
        for (const auto& comp : blocks[i].components)
            for (const PlaneRecord& p : comp) {
                entries.push_back({&p});
                blockOf.push_back(i);
                stored += p.data ? 1 : 0;
            }

    Gen3Packet planeset;
    planeset.type = 4;
    planeset.imageNumber = options.imageNumber;
    planeset.minor = options.longCodes ? 1 : 0;
    Bytes& p = planeset.content;
    put8(p, static_cast<unsigned>(options.order));
    put8(p, static_cast<unsigned>(options.layout));
    put64(p, stored);
    const std::size_t hl = headerLength(planeset);
    auto all = [](std::size_t) { return true; };
    auto section = [&](std::function<bool(std::size_t)> inside) {
        const std::size_t start = p.size();
        const std::size_t field = p.size();
        if (options.longCodes)
            put64(p, 0);
        else
            put32(p, 0);
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i].stored() && inside(i))
                record(p, *entries[i].plane, options.optimizable);
        const std::size_t x = p.size() - start + 10;
        if (options.longCodes) {
            for (int i = 0; i < 8; ++i)
                p[field + i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(x) >> (56 - 8 * i));
        } else {
            patch32(p, field, static_cast<std::uint32_t>(x + hl));
        }
        lengthTable(p, entries, options.longCodes, inside);
    };
    switch (options.layout) {
    case Gen3Layout::kInterleaved: {
        unsigned long long run = 0;
        auto flushRun = [&] {
            if (run)
                lengthCode(p, false, false, run, options.longCodes);
            run = 0;
        };
        for (const Entry& e : entries) {
            if (!e.stored()) {
                ++run;
                continue;
            }
            flushRun();
            lengthCode(p, true, e.plane->raw, e.plane->bytes.size(), options.longCodes);
            record(p, *e.plane, options.optimizable);
        }
        flushRun();
        break;
    }
    case Gen3Layout::kDataFirst: section(all); break;
    case Gen3Layout::kRasterBlock: {
        const std::size_t n = static_cast<std::size_t>(options.sections);
        put64(p, n);
        for (std::size_t k = 0; k < n; ++k)
            section([&, k](std::size_t i) { return blockOf[i] * n / blocks.size() == k; });
        break;
    }
    }
    return {header, planeset};
}

Bytes encodeGen3(const Raster& image, const Gen3Options& options)
{
    return gen3Container(gen3ImagePackets(image, options));
}

namespace {

Raster clampToImage(const std::vector<std::vector<long long>>& comps, int width, int height, const Raster& like,
                    const Gen3Options& options)
{
    const long long lo = options.signedSamples ? -(1LL << (like.bits - 1)) : 0;
    const long long hi = options.signedSamples ? (1LL << (like.bits - 1)) - 1 : (1LL << like.bits) - 1;
    Raster out(width, height, like.bands, like.bits);
    for (int c = 0; c < like.bands; ++c)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                long long v = std::clamp(comps[c][static_cast<std::size_t>(y) * width + x], lo, hi);
                if (v < 0)
                    v += 1LL << like.bits;
                out.at(c, x, y) = static_cast<std::uint32_t>(v);
            }
    return out;
}

void inverseYiq(long long& y0, long long& y1, long long& y2)
{
    if (!y0 && !y1 && !y2)
        return;
    const long long s = y2 - (r14(19637 * y1) - y0);
    const long long u = y0 - s;
    const long long b = y1 - r14(19309 * u);
    const long long a = u - r14(-22640 * b);
    const long long g = s - r14(24279 * b - 11469 * a);
    y0 = a + g;
    y1 = g;
    y2 = b + g;
}

} // namespace

Raster gen3LowBand(const Raster& image, const Gen3Options& options, int level)
{
    if (level == 0)
        return image;
    const std::vector<Size> sizes = bandSizes(image.width, image.height, options.levels);
    std::vector<std::vector<long long>> comps;
    for (int c = 0; c < image.bands; ++c) {
        std::vector<Line> lows;
        analyse(image, c, options, sizes, &lows);
        comps.push_back(lows.at(static_cast<std::size_t>(level - 1)));
    }
    const int band = 4 * (options.levels - level) + 1;
    const Size size = sizes[band];
    if (band == options.fillBand)
        for (int c = 0; c < image.bands; ++c)
            for (int y = 0; y < size.height; ++y)
                for (int x = 0; x < size.width; ++x)
                    comps[c][static_cast<std::size_t>(y) * size.width + x] += options.fill(c, x, y);
    return clampToImage(comps, size.width, size.height, image, options);
}

Raster gen3Magnified(const Raster& image, const Gen3Options& options, int levels)
{
    std::vector<std::vector<long long>> comps;
    int w = image.width, h = image.height;
    for (int c = 0; c < image.bands; ++c) {
        std::vector<long long> v;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) {
                long long s = image.at(c, x, y);
                if (options.signedSamples && s >= (1LL << (image.bits - 1)))
                    s -= 1LL << image.bits;
                v.push_back(s);
            }
        w = image.width;
        h = image.height;
        for (int l = 0; l < levels; ++l) {
            const int w2 = 2 * w, h2 = 2 * h;
            Grid cols{std::vector<long long>(static_cast<std::size_t>(w) * h2), w, h2};
            for (int x = 0; x < w; ++x) {
                Line line(h2, 0);
                for (int y = 0; y < h; ++y)
                    line[2 * y] = v[static_cast<std::size_t>(y) * w + x];
                inverse53(line);
                for (int y = 0; y < h2; ++y)
                    cols.at(x, y) = line[y];
            }
            std::vector<long long> next(static_cast<std::size_t>(w2) * h2);
            for (int y = 0; y < h2; ++y) {
                Line line(w2, 0);
                for (int x = 0; x < w; ++x)
                    line[2 * x] = cols.at(x, y);
                inverse53(line);
                for (int x = 0; x < w2; ++x)
                    next[static_cast<std::size_t>(y) * w2 + x] = line[x];
            }
            v = std::move(next);
            w = w2;
            h = h2;
        }
        comps.push_back(std::move(v));
    }
    return clampToImage(comps, w, h, image, options);
}

Raster gen3Model(const Raster& image, const Gen3Options& options)
{
    std::vector<Gen3Band> bands = gen3Coefficients(image, options);
    const int s = options.blockSize;
    // Dropped planes: keep the magnitude bits down to the last plane and add the half step by parity.
    if (options.lastPlane < 31)
        for (Gen3Band& band : bands)
            for (auto& comp : band.components)
                for (int y = 0; y < band.height; ++y)
                    for (int x = 0; x < band.width; ++x) {
                        long long& v = comp[static_cast<std::size_t>(y) * band.width + x];
                        const long long m = (v < 0 ? -v : v) >> (31 - options.lastPlane) << (31 - options.lastPlane);
                        if (m == 0) {
                            v = 0;
                            continue;
                        }
                        const int w = std::min(s, band.width - (x / s) * s);
                        const long long n = static_cast<long long>(y % s) * w + x % s;
                        const long long k = 1LL << (30 - options.lastPlane);
                        const long long half = (n % 2) ? k : k - 1;
                        v = v < 0 ? -(m + half) : m + half;
                    }
    if (image.bands == 3)
        for (Gen3Band& band : bands)
            for (std::size_t i = 0; i < band.components[0].size(); ++i)
                inverseYiq(band.components[0][i], band.components[1][i], band.components[2][i]);
    const std::vector<Size> sizes = bandSizes(image.width, image.height, options.levels);
    std::vector<std::vector<long long>> out;
    for (int c = 0; c < image.bands; ++c) {
        std::vector<long long> low = bands[0].components[c];
        for (int g = 1; g <= options.levels; ++g) {
            const Size lo = sizes[4 * g - 3];
            const int w = lo.width + sizes[4 * g - 2].width, h = lo.height + sizes[4 * g - 1].height;
            Grid grid{std::vector<long long>(static_cast<std::size_t>(w) * h), w, h};
            auto place = [&](const std::vector<long long>& v, Size sz, int x0, int y0) {
                for (int y = 0; y < sz.height; ++y)
                    for (int x = 0; x < sz.width; ++x)
                        grid.at(x0 + x, y0 + y) = v[static_cast<std::size_t>(y) * sz.width + x];
            };
            place(low, lo, 0, 0);
            place(bands[4 * g - 2].components[c], sizes[4 * g - 2], lo.width, 0);
            place(bands[4 * g - 1].components[c], sizes[4 * g - 1], 0, lo.height);
            place(bands[4 * g].components[c], sizes[4 * g], lo.width, lo.height);
            for (int x = 0; x < w; ++x) {
                Line line(h);
                for (int y = 0; y < h; ++y)
                    line[y] = grid.at(x, y % 2 == 0 ? y / 2 : lo.height + y / 2);
                inverse53(line);
                for (int y = 0; y < h; ++y)
                    grid.at(x, y) = line[y];
            }
            Grid rows = grid;
            for (int y = 0; y < h; ++y) {
                Line line(w);
                for (int x = 0; x < w; ++x)
                    line[x] = grid.at(x % 2 == 0 ? x / 2 : lo.width + x / 2, y);
                inverse53(line);
                for (int x = 0; x < w; ++x)
                    rows.at(x, y) = line[x];
            }
            low = rows.v;
        }
        out.push_back(low);
    }
    return clampToImage(out, image.width, image.height, image, options);
}

} // namespace SidEncoding
