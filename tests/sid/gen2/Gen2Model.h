/*
 * Turns a Gen2Spec into two results that tests compare: the bytes of a file, through buildFile,
 * and the samples expected from it, through modelPlanes and then modelSamples. A spec gets its
 * sizes first, then fillBins gives it a plane of bins per sub-band and band; both paths read those
 * bins in the index order of subbandSizes. The tests compare samples for equality, so the places
 * where the model rounds to float are part of its result. The absent and dither fields have to
 * mean the same on both paths, so a change to one of them touches buildFile and modelPlanes
 * together.
 */
#pragma once

#include "Gen2Fixtures.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

// Generation-2 files laid out field by field from chosen bins, and the whole-image model of what they
// decode to at a level: dequantise every sub-band, then undo the transform a level at a time over whole
// columns and rows. The records use one small fixed code (16-bit values, single zeros, runs of zeros).

namespace Gen2Testing {

struct Size {
    int width;
    int height;
};

/// Band sizes at a level: halved upwards (odd sizes round up), doubled below full resolution.
inline Size bandAt(int width, int height, int level)
{
    // Widened before shifting, so that doubling a large image doesn't overflow an int on the way;
    // the final size must still fit one.
    long long w = width, h = height;
    if (level < 0) {
        w <<= -level;
        h <<= -level;
    }
    // Rounding up at each step equals one division by 2^level rounded up: 97 goes to 49 and then
    // 25 at level 2, as 97 / 4 rounded up does.
    for (int i = 0; i < level; ++i) {
        w = (w + 1) / 2;
        h = (h + 1) / 2;
    }
    return {int(w), int(h)};
}

/// The sizes of the file's sub-bands, by index: the coarsest low band, then x-high, y-high and both for
/// each level from the coarsest.
inline std::vector<Size> subbandSizes(int width, int height, int levels)
{
    // There are 1 + 3 * levels entries. For 33 x 27 with two levels they are 9 x 7, then 8 x 7, 9
    // x 7, 8 x 7, then 16 x 14, 17 x 13, 16 x 13.
    std::vector<Size> sizes{bandAt(width, height, levels)};
    for (int l = levels; l >= 1; --l) {
        const Size p = bandAt(width, height, l - 1);
        // The low half of a split takes the odd sample, so a side of 1 leaves its high half empty.
        sizes.push_back({p.width / 2, (p.height + 1) / 2});
        sizes.push_back({(p.width + 1) / 2, p.height / 2});
        sizes.push_back({p.width / 2, p.height / 2});
    }
    return sizes;
}

// The bins have to match width, height, levels and bands; after a change to one of those four,
// fillBins must run again.
struct Gen2Spec {
    int width = 37;
    int height = 29;
    int levels = 2;
    int bands = 1;
    float binWidth = 1.0f;
    // Blocks are squares with this side, and records start anew at a block's corner; both are cut
    // short at the right and bottom edges.
    int blockSize = 16;
    int recordWidth = 8;
    int recordHeight = 4;
    // Leaves the no-dither record out of the file and makes modelPlanes subtract the dither. The
    // two offsets choose where in the 128 x 128 table a sub-band's top left corner falls.
    bool dithered = false;
    std::uint8_t ditherX = 0;
    std::uint8_t ditherY = 0;
    /// A virtual support (x0, y0, x1, y1 and its level), written when `virtualScale` is not 0.
    int virtualSupport[4] = {};
    int virtualScale = 0;
    /// A band stored in no block, and a sub-band left out of the table; -1 for none. Their bins are 0.
    int absentBand = -1;
    int absentSubband = -1;
    /// bins[k][b]: sub-band k, band b, row-major.
    std::vector<std::vector<std::vector<int>>> bins;
};

/// Fills every sub-band with bins from `value(k, band, x, y)`.
inline void fillBins(Gen2Spec& spec, const std::function<int(int, int, int, int)>& value)
{
    const std::vector<Size> sizes = subbandSizes(spec.width, spec.height, spec.levels);
    // Dropping the old bins first lets a spec be filled again after its size changed.
    spec.bins.assign(sizes.size(), {});
    for (std::size_t k = 0; k < sizes.size(); ++k)
        for (int b = 0; b < spec.bands; ++b) {
            std::vector<int> plane;
            for (int y = 0; y < sizes[k].height; ++y)
                for (int x = 0; x < sizes[k].width; ++x)
                    plane.push_back(value(int(k), b, x, y));
            spec.bins[k].push_back(plane);
        }
}

// Overwrites four bytes already in `b`, high byte first, where put32 appends. buildFile uses it to
// fill in offsets once it knows where their targets landed.
inline void set32(Bytes& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + std::size_t(i)] = std::uint8_t(v >> (24 - 8 * i));
}

inline Bytes metadataBlock(bool noDither, bool sixteenBits)
{
    Bytes b;
    put16(b, 0xFFD1);
    put32(b, 0);
    auto record = [&](const char* key, std::uint32_t code, const Bytes& value) {
        put32(b, 0);
        putText(b, key);
        b.push_back(0);
        put32(b, code);
        put32(b, 1);
        put32(b, 1);
        put32(b, 1);
        b.insert(b.end(), value.begin(), value.end());
    };
    if (noDither)
        record("IMAGE::NO_DITHER", 1, {1});
    if (sixteenBits)
        record("IMAGE::DATA_TYPE", 3, {0, 0, 0, 2});
    // The list ends with what looks like the start of a record with an empty key.
    put32(b, 0);
    b.push_back(0);
    return b;
}

/// Codes: 00 a 16-bit value, 01 one zero, 10 a run of up to 255 zeros.
inline Bytes codeRecord(const std::vector<int>& coefficients)
{
    BitWriter w;
    for (std::size_t i = 0; i < coefficients.size();) {
        if (coefficients[i] != 0) {
            w.put(0, 2);
            // Written in 16-bit two's complement, so -3 becomes 0xFFFD; a bin has to lie within
            // -32768 to 32767 to survive.
            w.put(std::uint32_t(std::uint16_t(std::int16_t(coefficients[i]))), 16);
            ++i;
            continue;
        }
        // The length has 8 bits, hence the cap: 300 zeros become runs of 255 and 45, and 256
        // become a run of 255 and a single zero. The run is at least 1 here, so the outer loop
        // moves on.
        std::size_t run = 0;
        while (i + run < coefficients.size() && coefficients[i + run] == 0 && run < 255)
            ++run;
        if (run == 1) {
            w.put(1, 2);
        } else {
            w.put(2, 2);
            w.put(std::uint32_t(run), 8);
        }
        i += run;
    }
    return w.record();
}

// Writes the header, an offset table, the optional marked sections, the sub-bands and last the
// metadata. Offsets count from the start of the file and are 0 until their target is written, so a
// 0 left in place marks an absent band or sub-band.
inline Bytes buildFile(const Gen2Spec& spec, bool sixteenBits = false)
{
    const std::vector<Size> sizes = subbandSizes(spec.width, spec.height, spec.levels);
    Bytes b;
    putText(b, "msid");
    b.insert(b.end(), {1, 0, 1});
    put32(b, std::uint32_t(spec.bands));
    put32(b, std::uint32_t(spec.levels));
    put32(b, std::uint32_t(spec.width));
    put32(b, std::uint32_t(spec.height));
    // The table starts at byte 23: 4 for the text, 3 for the bytes after it and 16 for the four
    // numbers.
    const std::size_t table = b.size();
    b.resize(b.size() + 4 * sizes.size(), 0);
    // An undithered file needs metadata to say so, and a 16-bit one to give its type; a dithered
    // 8-bit file has none and ends with the 0xFFD9 marker instead.
    const bool metadata = !spec.dithered || sixteenBits;
    std::size_t metadataOffsetAt = 0;
    if (metadata) {
        put16(b, 0xFFD0);
        metadataOffsetAt = b.size();
        put32(b, 0);
    }
    if (spec.virtualScale != 0) {
        put16(b, 0xFFD2);
        for (int v : spec.virtualSupport)
            put32(b, std::uint32_t(v));
        put32(b, std::uint32_t(spec.virtualScale));
    }
    put16(b, 0xFFD3);
    // These go unchanged into the header of every stored band and belong with the codes that
    // codeRecord writes, so the two have to change together.
    const std::uint8_t counts[16] = {0, 3};
    const std::uint8_t symbols[3] = {103, 180, 105};
    for (std::size_t k = 0; k < sizes.size(); ++k) {
        if (int(k) == spec.absentSubband)
            continue;
        const Size s = sizes[k];
        // Rounded up, so a 33-wide sub-band in blocks of 16 gets 3 across, the last a single
        // column wide. A sub-band with an empty side gets no blocks.
        const int across = (s.width + spec.blockSize - 1) / spec.blockSize;
        const int down = (s.height + spec.blockSize - 1) / spec.blockSize;
        set32(b, table + 4 * k, std::uint32_t(b.size()));
        put16(b, 0xFFAC);
        b.push_back(spec.ditherX);
        b.push_back(spec.ditherY);
        put32(b, std::uint32_t(across * down));
        // The headers of a sub-band's blocks stand together ahead of the block data, so they are
        // laid down as zeros and filled in below. A header is one offset per band and a 16-byte
        // rectangle: 28 bytes for three bands.
        const std::size_t blockHeaders = b.size();
        b.resize(b.size() + std::size_t(across * down) * (4 * std::size_t(spec.bands) + 16), 0);
        for (int by = 0; by < down; ++by)
            for (int bx = 0; bx < across; ++bx) {
                const int x0 = bx * spec.blockSize, y0 = by * spec.blockSize;
                // The corners are inclusive, hence the - 1.
                const int x1 = std::min(x0 + spec.blockSize, s.width) - 1;
                const int y1 = std::min(y0 + spec.blockSize, s.height) - 1;
                const std::size_t header =
                    blockHeaders + std::size_t(by * across + bx) * (4 * std::size_t(spec.bands) + 16);
                const std::size_t rect = header + 4 * std::size_t(spec.bands);
                set32(b, rect, std::uint32_t(x0));
                set32(b, rect + 4, std::uint32_t(y0));
                set32(b, rect + 8, std::uint32_t(x1));
                set32(b, rect + 12, std::uint32_t(y1));
                for (int band = 0; band < spec.bands; ++band) {
                    if (band == spec.absentBand)
                        continue;
                    set32(b, header + 4 * std::size_t(band), std::uint32_t(b.size()));
                    put16(b, 0xFFAA);
                    b.insert(b.end(), counts, counts + 16);
                    b.insert(b.end(), symbols, symbols + 3);
                    std::uint32_t bits;
                    // Stores the float's bit pattern, with no conversion of its value.
                    std::memcpy(&bits, &spec.binWidth, 4);
                    put32(b, bits);
                    put32(b, std::uint32_t(spec.recordWidth));
                    put32(b, std::uint32_t(spec.recordHeight));
                    std::vector<Bytes> records;
                    // A full 16 x 16 block with 8 x 4 records has 2 across and 4 down. The loops
                    // run in sub-band coordinates, because the bins are indexed over the whole
                    // sub-band.
                    for (int ry = y0; ry <= y1; ry += spec.recordHeight)
                        for (int rx = x0; rx <= x1; rx += spec.recordWidth) {
                            std::vector<int> values;
                            for (int y = ry; y <= std::min(ry + spec.recordHeight - 1, y1); ++y)
                                for (int x = rx; x <= std::min(rx + spec.recordWidth - 1, x1); ++x)
                                    values.push_back(spec.bins[k][std::size_t(band)][std::size_t(y * s.width + x)]);
                            records.push_back(codeRecord(values));
                        }
                    // The records follow their own offset list, so 8 records put the first one 32
                    // bytes past the current end. This has to be worked out before the loop makes
                    // `b` grow.
                    std::size_t at = b.size() + 4 * records.size();
                    for (const Bytes& r : records) {
                        put32(b, std::uint32_t(at));
                        at += r.size();
                    }
                    for (const Bytes& r : records)
                        b.insert(b.end(), r.begin(), r.end());
                }
            }
    }
    if (metadata) {
        set32(b, metadataOffsetAt, std::uint32_t(b.size()));
        const Bytes block = metadataBlock(!spec.dithered, sixteenBits);
        b.insert(b.end(), block.begin(), block.end());
    } else {
        put16(b, 0xFFD9);
    }
    return b;
}

using Plane = std::vector<float>; // row-major

/// The file's planes at `level`, before conversion to samples.
inline std::vector<Plane> modelPlanes(const Gen2Spec& spec, const std::array<float, 128 * 128>& ditherTable, int level)
{
    // `level` counts the file's own levels. It may be negative for a doubled image and must not
    // pass spec.levels, where the result is the dequantised coarsest band itself.
    const int n = spec.levels;
    const std::vector<Size> sizes = subbandSizes(spec.width, spec.height, n);
    // Factors for the low and the high half of one split. Their product is about 1, and the low
    // one squared is about 1.3216, the ratio between levels along the low chain.
    const long double half[2] = {1.1496044397354126L, 0.8698644206960049L};
    // Scales along the low chain from the root at `level`.
    float chain;
    // The branches round differently: a double power below 0, a long double product rounded once
    // from 0 up. Folding them into one expression could shift a last bit and with it a compared
    // sample.
    if (level < 0) {
        chain = float(std::pow(double(1.3215904235839844f), level));
    } else {
        long double s = 1.0L;
        for (int i = 0; i < level; ++i)
            s *= 1.3215904235839844f;
        chain = float(s);
    }
    const float p = float(std::pow(1.5133281569763917, level));
    // The bin width over `p` and the sub-band's scale, rounded to float after each operation. At
    // level 0 with one split and a bin width of 1, the coarsest band gets 1 / 1.3216 = 0.7567 and
    // the both-high band 1 / 0.7567 = 1.3216.
    auto stepFor = [&](float scale) {
        float t = float(1.0L / p);
        t = float((long double)t / scale);
        return float((long double)spec.binWidth * t);
    };
    auto dequantise = [&](std::size_t k, int band, float scale) {
        const Size s = sizes[k];
        const float step = stepFor(scale);
        Plane out(std::size_t(s.width) * std::size_t(s.height));
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x) {
                const bool absent = band == spec.absentBand || int(k) == spec.absentSubband;
                const int q = absent ? 0 : spec.bins[k][std::size_t(band)][std::size_t(y * s.width + x)];
                // With a step of 1, bin 3 becomes 3 - 0.44 + 0.5 = 3.06 and -3 becomes -3.06,
                // while 0 stays 0. The sum is rounded to float once.
                long double v = 0;
                if (q > 0)
                    v = ((long double)q - 0.44f) * step + (long double)step * 0.5f;
                else if (q < 0)
                    v = ((long double)q + 0.44f) * step - (long double)step * 0.5f;
                float f = float(v);
                // Dither touches band 0 alone, but there it applies to zero and absent bins too.
                // It wraps at 128: with ditherX 125, column 3 reads table column 0.
                if (spec.dithered && band == 0) {
                    const int dx = (spec.ditherX + x) % 128, dy = (spec.ditherY + y) % 128;
                    f = float(f + ditherTable[std::size_t(dy * 128 + dx)] * (long double)(-step));
                }
                out[std::size_t(y * s.width + x)] = f;
            }
        return out;
    };
    // Scales of every level's detail bands and of the coarsest low band in this tree.
    std::vector<std::array<float, 3>> detailScale; // by depth 1 .. n - level
    // Goes down from the root at `level`, so entry 0 belongs to the split nearest the result.
    // Afterwards `chain` holds the scale of the coarsest low band, which the loop over bands
    // relies on.
    for (int d = 0; d < n - level; ++d) {
        detailScale.push_back(
            {float(chain * half[1] * half[0]), float(chain * half[0] * half[1]), float(chain * half[1] * half[1])});
        chain = float(chain * half[0] * half[0]);
    }
    std::vector<Plane> result;
    for (int band = 0; band < spec.bands; ++band) {
        Plane current = dequantise(0, band, chain);
        Size cs = sizes[0];
        for (int l = n; l > level; --l) {
            const Size ps = bandAt(spec.width, spec.height, l - 1);
            const std::array<float, 3>& sc = detailScale[std::size_t(l - level - 1)];
            Plane detail[3];
            const Size ds[3] = {{ps.width / 2, (ps.height + 1) / 2},
                                {(ps.width + 1) / 2, ps.height / 2},
                                {ps.width / 2, ps.height / 2}};
            // Below full resolution the file has no details, so for l of 0 or less they are zeros
            // and the image is doubled from its low part alone. With two levels, l = 1 and t = 1
            // give sub-band 5.
            for (int t = 0; t < 3; ++t)
                detail[t] = l >= 1 ? dequantise(std::size_t(1 + 3 * (n - l) + t), band, sc[std::size_t(t)])
                                   : Plane(std::size_t(ds[t].width) * std::size_t(ds[t].height), 0.0f);
            // Vertical first, the low-x columns from (low, y-high), the high-x ones from (x-high, both).
            const int lowW = (ps.width + 1) / 2;
            // Holds the half-done step: low-x columns on the left, high-x ones from `lowW` on,
            // rows already at full height.
            Plane columns(std::size_t(ps.width) * std::size_t(ps.height));
            for (int c = 0; c < ps.width; ++c) {
                const bool high = c >= lowW;
                const int cc = high ? c - lowW : c;
                const Plane& lo = high ? detail[0] : current;
                const Plane& hi = high ? detail[2] : detail[1];
                // The sources differ in width, so stepping down a row has to use the width of the
                // one being read.
                const int loW = high ? ds[0].width : cs.width;
                const int hiW = high ? ds[2].width : ds[1].width;
                std::vector<float> a, bb;
                for (int r = 0; r < (ps.height + 1) / 2; ++r)
                    a.push_back(lo[std::size_t(r * loW + cc)]);
                for (int r = 0; r < ps.height / 2; ++r)
                    bb.push_back(hi[std::size_t(r * hiW + cc)]);
                const std::vector<float> line = naiveInverse97(a, bb);
                for (int r = 0; r < ps.height; ++r)
                    columns[std::size_t(r * ps.width + c)] = line[std::size_t(r)];
            }
            Plane next(columns.size());
            // Rows come second because the results are rounded floats: swapping the two passes
            // could change last bits.
            for (int r = 0; r < ps.height; ++r) {
                std::vector<float> a(columns.begin() + r * ps.width, columns.begin() + r * ps.width + lowW);
                std::vector<float> bb(columns.begin() + r * ps.width + lowW, columns.begin() + (r + 1) * ps.width);
                const std::vector<float> line = naiveInverse97(a, bb);
                std::copy(line.begin(), line.end(), next.begin() + r * ps.width);
            }
            current = std::move(next);
            cs = ps;
        }
        result.push_back(std::move(current));
    }
    return result;
}

/// 8- or 16-bit samples of the model's planes: gray as it is, three bands from YIQ.
inline std::vector<std::vector<int>> modelSamples(const std::vector<Plane>& planes, long double max)
{
    // Rounds by adding a half and cutting off: 254.4 gives 254 and 254.6 gives 255. The negated
    // test sends NaN to 0 along with negatives.
    auto convert = [max](long double v) {
        const long double u = v + 0.5L;
        return !(u >= 0) ? 0 : u >= max ? int(max) : int(u);
    };
    // Expects one plane or three, all of the first one's size.
    std::vector<std::vector<int>> out(planes.size());
    for (std::size_t i = 0; i < planes[0].size(); ++i) {
        if (planes.size() == 1) {
            out[0].push_back(convert(planes[0][i]));
            continue;
        }
        const long double y = planes[0][i], ii = planes[1][i], q = planes[2][i];
        out[0].push_back(convert(y + (long double)0.9452160596847534f * ii + (long double)0.6327160596847534f * q));
        out[1].push_back(convert(y + (long double)-0.28935185074806213f * ii + (long double)-0.6018518805503845f * q));
        out[2].push_back(convert(y + (long double)-1.0995370149612427f * ii + (long double)1.7129629850387573f * q));
    }
    return out;
}

} // namespace Gen2Testing
