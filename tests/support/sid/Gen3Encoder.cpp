/*
 * Codes a raster into generation-3 packets and writes packets out as a file. `gen3ImagePackets`
 * cuts the coefficient bands into sub-blocks, codes their bit planes, puts the sub-blocks in
 * storage order and returns an image header packet followed by a plane packet. `gen3Container`
 * adds the file's signature and the packet headers, so callers can append metadata packets in
 * between. Some lengths inside the plane packet include its own header, which is why
 * `headerLength` must agree byte for byte with what `gen3Container` writes.
 */
#include "support/sid/Gen3Encoder.h"
#include "support/sid/Gen3Parts.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace SidEncoding {

namespace {

// Two bytes of type and flags, the optional fields, then eight bytes of content length. A packet
// with an image number and no subtype takes 14 bytes, and 16 with a version.
std::size_t headerLength(const Gen3Packet& p)
{
    auto width = [](std::uint32_t v) -> std::size_t { return v == 0 ? 0 : v <= 0xFF ? 1 : v <= 0xFFFF ? 2 : 4; };
    return 2 + width(p.subtype) + width(p.subsubtype) + (p.imageNumber ? 4 : 0) + ((p.major || p.minor) ? 2 : 0) + 8;
}

// Writes the value in the width that `widthCode` announces; a zero takes no bytes at all.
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

// The two-bit code for a field's width: 0, 1, 2 and 3 stand for 0, 1, 2 and 4 bytes.
unsigned widthCode(std::uint32_t v)
{
    return v == 0 ? 0 : v <= 0xFF ? 1 : v <= 0xFFFF ? 2 : 3;
}

} // namespace

// Returns the place of one sub-block in the pipelined order, by counting the sub-blocks stored
// before it. Band 0 is the lowest; level l has bands 4l - 3 to 4l, with level 1 the coarsest.
// Without levels the order is plain rows and columns.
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
        // The number of sub-blocks in one row of sub-blocks across the level's four bands. Level 1
        // also gets those of band 0 below.
        perLevel[l] = 2 * cols[4 * l - 3] + 2 * cols[4 * l - 2];
        h = (h + 1) / 2;
        w = (w + 1) / 2;
    }
    hgt[0] = hgt[1];
    cols[0] = cols[1];
    perLevel[1] += cols[1];
    long long z = 0, run = 0;
    for (int b = 0; b < nb; ++b) {
        // Rows of full height `s` are counted apart from a shorter last row. `z` totals the
        // sub-blocks in full rows, and `partial` those in the short rows of earlier bands.
        whole[b] = hgt[b] / s;
        z += cols[b] * whole[b];
        partial[b] = run;
        if (hgt[b] % s)
            run += cols[b];
    }
    // Short last rows are stored after all the full ones, band by band, so their place needs none
    // of the counting below.
    if (row >= whole[band])
        return partial[band] + z + column;
    const int l = band == 0 ? 1 : (band + 3) / 4;
    const int k = band == 0 ? 0 : band - 4 * l + 4;
    // First the place within its own level: the earlier rows, then the bands that precede this one
    // in the same row.
    long long n = static_cast<long long>(row) * perLevel[l] + column;
    if (l == 1 && k > 0)
        n += cols[0];
    if (k > 1)
        n += cols[4 * l - 3];
    if (k > 2)
        n += cols[4 * l - 2];
    if (k > 3)
        n += cols[4 * l - 1];
    // The last coefficient row that this row of sub-blocks reaches. A y-high band goes one further
    // where its low partner still has rows.
    long long m = static_cast<long long>(s) * (row + 1) - 1;
    if (k > 2 && static_cast<long long>(s) * (row + 1) < hgt[band - 2])
        m = static_cast<long long>(s) * (row + 1);
    const long long m0 = m;
    for (int j = l + 1; j <= levels; ++j) {
        // Carries the reach to the next finer level and counts the rows of sub-blocks finished
        // there. With s = 16 and row 0, a reach of 15 becomes 33 in a band at least that tall, so
        // 2 finer rows come first.
        m = std::min(2 * m + 3, hgt[4 * j - 3]);
        n += (m / s) * perLevel[j];
        if (m % s == 0 && (hgt[4 * j - 3] > m || hgt[4 * j - 1] < hgt[4 * j - 3]))
            n -= cols[4 * j - 1] + cols[4 * j];
    }
    m = m0;
    for (int j = l - 1; j >= 1; --j) {
        if (m < 3)
            break;
        // The opposite mapping for coarser levels: a reach of 47 becomes 22, and 23 / 16 gives one
        // earlier row. Below 3 no coarser row is counted.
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
        // The flags tell a reader which optional fields follow. Subtype 3 without a subsubtype or
        // image number gives 0x43, and the single byte 3 comes next.
        put8(out, (widthCode(p.subtype) << 6) | (widthCode(p.subsubtype) << 4) | (p.imageNumber ? 0x04 : 0) | 0x03);
        putField(out, p.subtype);
        putField(out, p.subsubtype);
        if (p.imageNumber)
            put32(out, p.imageNumber);
        if (versioned) {
            put8(out, static_cast<unsigned>(p.major));
            put8(out, static_cast<unsigned>(p.minor));
        }
        // The length covers the content alone, not this header.
        put64(out, p.content.size());
        out.insert(out.end(), p.content.begin(), p.content.end());
    }
    return out;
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

// A leading byte and six doubles stored by bit pattern, 49 bytes in all.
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
    // Signed samples give their range in two's complement: for 8 bits the limits are -128 and 127,
    // against 0 and 255 when unsigned.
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
        put8(h, static_cast<unsigned>(options.scaleOffset));
    }

    // Every sub-block's planes, and the storage order of the sub-blocks.
    struct Block {
        int band, row, column;
        std::vector<std::vector<PlaneRecord>> components;
    };
    std::vector<Block> blocks;
    for (int b = 0; b < static_cast<int>(bands.size()); ++b) {
        const Gen3Band& band = bands[b];
        // Band 0 has the size of band 1 and is treated like it for the context and the support.
        const int bb = std::max(b, 1);
        const ContextKind kind = (bb - 1) % 4 == 1   ? ContextKind::kHorizontal
                                 : (bb - 1) % 4 == 3 ? ContextKind::kDiagonal
                                                     : ContextKind::kLowOrVertical;
        // The inclusive range of coefficients that are needed; without a crop, the whole band.
        int fx = 0, lx = band.width - 1, fy = 0, ly = band.height - 1;
        if (options.crop) {
            // The support lies on the level of the scale offset; bands finer than that are not needed.
            const int k = options.scaleOffset;
            const int level = levels - (bb - 1) / 4 - k;
            const int width = (image.width + (1 << k) - 1) >> k, height = (image.height + (1 << k) - 1) >> k;
            relevantCoefs(level, bb % 2 == 0, width, options.support[0], options.support[2], fx, lx);
            relevantCoefs(level, ((bb - 1) & 2) != 0, height, options.support[1], options.support[3], fy, ly);
            // An empty range, first above last, marks the whole band as not needed. With 3 levels
            // and an offset of 1, bands 9 to 12 reach level 0 and end here.
            if (level <= 0) {
                fx = 1;
                lx = 0;
            }
        }
        const int rows = (band.height + s - 1) / s, cols = (band.width + s - 1) / s;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                const int w = std::min(s, band.width - c * s), hh = std::min(s, band.height - r * s);
                // The needed range in the sub-block's own coordinates. Where the two do not
                // overlap, the last index falls below the first.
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
        // The computed places must be exactly 0 to n - 1. A gap or a duplicate means that
        // `pipeOrdering` miscounted, and it is caught before anything is written.
        for (std::size_t i = 0; i < seq.size(); ++i)
            if (seq[i].first != static_cast<long long>(i))
                throw std::logic_error("the pipelined order is not a permutation");
        std::vector<Block> sorted;
        sorted.reserve(seq.size());
        for (auto& [n, i] : seq)
            sorted.push_back(std::move(blocks[i]));
        // Order 5 needs no sorting, because the loops above already went by band, row and column.
        blocks = std::move(sorted);
    } else if (options.order != 5) {
        throw std::runtime_error("orders 1 and 5");
    }
    // The entries point into `blocks`, so the blocks must be in their final order by now and must
    // not move afterwards. `blockOf` runs parallel to them and names the block of each plane.
    std::vector<PlaneSlot> entries;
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
    // Measured after the image number and version are set, since both lengthen the header.
    const std::size_t hl = headerLength(planeset);
    auto all = [](std::size_t) { return true; };
    // Writes a length field, the records of the chosen planes and then their length table. The
    // field comes first but depends on the records, so it is reserved and patched.
    auto section = [&](const std::function<bool(std::size_t)>& inside) {
        const std::size_t start = p.size();
        const std::size_t field = p.size();
        if (options.longCodes)
            put64(p, 0);
        else
            put32(p, 0);
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i].stored() && inside(i))
                record(p, *entries[i].plane, options.optimizable);
        // In the data-first layout the section begins at byte 10 of the content, so this is the
        // table's offset there. The short form adds the packet header to it.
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
        // Consecutive planes without data share one length code that holds their number. It must
        // go out before the next stored plane, and once more at the end for a trailing run.
        auto flushRun = [&] {
            if (run)
                lengthCode(p, false, false, run, options.longCodes);
            run = 0;
        };
        for (const PlaneSlot& e : entries) {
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
        // Splits the blocks into contiguous, nearly equal sections and keeps the planes of one
        // block together. Ten blocks in 3 sections are divided 4, 3, 3.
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

} // namespace SidEncoding
