/*
 * Writes TIFF files from generated samples and works out, without reading them back, the rows a
 * reader must deliver for them. sampleAt and paletteValue depend on nothing but their arguments,
 * so writeVariant and expectedRows compute the same values separately and share no table; a change
 * to either function moves the file and the expectation together. storedRow packs samples as the
 * file stores them, while expectedRows converts them to the delivered form. Two further readers,
 * libtiff's RGBA one and a window of an Ovin image, return plain bytes for comparison.
 */
#include "formats/tiff/TiffFixtures.h"

#include <ovin/image/Image.h>
#include <ovin/pixel/DataBuffer.h>
#include <ovin/pixel/DataModel.h>
#include <ovin/rows/RowProviderInterface.h>

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace TiffTesting {

namespace {

// Xor-shifts and odd multipliers, wrapping modulo 2^32, can each be undone, so different inputs
// give different outputs. Zero maps to zero.
std::uint32_t hash(std::uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

// 0xFFFF stands for no extra sample. A kind of 0 still counts as one, because it is a legal TIFF
// value (unspecified).
bool hasExtra(const Variant& v)
{
    return v.extraSample != 0xFFFF;
}

/// The stored bytes of row y for one plane (all samples when contiguous).
std::vector<std::uint8_t> storedRow(const Variant& v, int y, int plane, int width)
{
    const int samples = v.planar == PLANARCONFIG_CONTIG ? v.samplesPerPixel : 1;
    const int bits = v.bitsPerSample;
    // Rows are padded to whole bytes: 37 pixels of one 1-bit sample take (37 + 7) / 8 = 5 bytes.
    const std::size_t bytes = (std::size_t(width) * samples * bits + 7) / 8;
    std::vector<std::uint8_t> row(bytes, 0);
    for (int x = 0; x < width; ++x) {
        for (int s = 0; s < samples; ++s) {
            const int c = v.planar == PLANARCONFIG_CONTIG ? s : plane;
            const std::uint32_t value = sampleAt(v, x, y, c);
            const std::size_t index = std::size_t(x) * samples + s;
            if (bits == 8) {
                row[index] = std::uint8_t(value);
            } else if (bits == 16) {
                // Words are copied in the host's order; libtiff swaps them itself when the file's
                // byte order differs.
                const auto word = std::uint16_t(value);
                std::memcpy(&row[index * 2], &word, 2);
            } else if (bits == 32) {
                std::memcpy(&row[index * 4], &value, 4);
            } else {
                // Other depths are packed most significant bit first across byte borders. With 4
                // bits, the value 1010 of index 1 starts at bit 4 and sets 0x08 and 0x02 of byte
                // 0.
                const std::size_t bit = index * bits;
                for (int b = 0; b < bits; ++b)
                    if (value & (1u << (bits - 1 - b)))
                        row[(bit + b) / 8] |= std::uint8_t(0x80 >> ((bit + b) % 8));
            }
        }
    }
    return row;
}

void putRgba(std::uint8_t* out, std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a)
{
    out[0] = std::uint8_t(r);
    out[1] = std::uint8_t(g);
    out[2] = std::uint8_t(b);
    out[3] = std::uint8_t(a);
}

} // namespace

std::uint16_t paletteValue(int channel, int index)
{
    // With channels 0 to 2, index * 3 + channel is different for each pair, so no two entries
    // share a hash input.
    return std::uint16_t(hash(std::uint32_t(index * 3 + channel) + 99) & 0xFFFF);
}

std::uint32_t sampleAt(const Variant& v, int x, int y, int c)
{
    const std::uint32_t h = hash(std::uint32_t(x) * 7919u + std::uint32_t(y) * 104729u + std::uint32_t(c) * 31u + 5u);
    if (v.sampleFormat == SAMPLEFORMAT_IEEEFP) {
        // Eighths from -1250 to 1250 are exact in a float. The bit pattern is returned, so a float
        // variant must be 32 bits wide.
        const float f = float(int(h % 20001) - 10000) / 8.0f;
        std::uint32_t bits = 0;
        std::memcpy(&bits, &f, 4);
        return bits;
    }
    // Kept apart from the mask below because shifting a 32-bit one by 32 is undefined.
    if (v.bitsPerSample >= 32)
        return h;
    return h & ((1u << v.bitsPerSample) - 1);
}

bool writeVariant(const Variant& v, const std::string& path)
{
    TIFF* tiff = TIFFOpen(path.c_str(), v.bigEndian ? "wb" : "wl");
    if (!tiff)
        return false;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, std::uint32_t(v.width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, std::uint32_t(v.height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, v.bitsPerSample);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, v.samplesPerPixel);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, v.photometric);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, v.planar);
    // The order of tags matters to libtiff: the sample count comes before the extra samples, the
    // bit depth before the colour map, and the compression before the JPEG settings, which exist
    // only once that codec is chosen.
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, v.compression);
    TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, v.sampleFormat);
    if (hasExtra(v)) {
        const std::uint16_t kinds[1] = {v.extraSample};
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, kinds);
    }
    if (v.photometric == PHOTOMETRIC_PALETTE) {
        const std::size_t entries = std::size_t(1) << v.bitsPerSample;
        std::vector<std::uint16_t> map[3];
        for (int c = 0; c < 3; ++c)
            for (std::size_t i = 0; i < entries; ++i)
                map[c].push_back(paletteValue(c, int(i)));
        TIFFSetField(tiff, TIFFTAG_COLORMAP, map[0].data(), map[1].data(), map[2].data());
    }
    if (v.compression == COMPRESSION_JPEG) {
        TIFFSetField(tiff, TIFFTAG_JPEGQUALITY, 90);
        // In this mode the codec takes full RGB rows and does the YCbCr conversion and subsampling
        // itself. It must be set before the tile size is asked for, since that size depends on it.
        if (v.photometric == PHOTOMETRIC_YCBCR)
            TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    }
    const int planes = v.planar == PLANARCONFIG_SEPARATE ? v.samplesPerPixel : 1;
    bool ok = true;
    if (v.tiled) {
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, std::uint32_t(v.tileEdge));
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, std::uint32_t(v.tileEdge));
        const tmsize_t tileBytes = TIFFTileSize(tiff);
        const tmsize_t tileRow = TIFFTileRowSize(tiff);
        std::vector<std::uint8_t> tile(static_cast<std::size_t>(tileBytes));
        for (int p = 0; p < planes; ++p)
            for (int ty = 0; ty < v.height; ty += v.tileEdge)
                for (int tx = 0; tx < v.width; tx += v.tileEdge) {
                    // Tiles at the right and bottom edges are partly outside the image, and the
                    // buffer is reused, so the rest has to be cleared to zeros.
                    std::fill(tile.begin(), tile.end(), 0);
                    for (int r = 0; r < v.tileEdge && ty + r < v.height; ++r) {
                        const auto row = storedRow(v, ty + r, p, v.width);
                        // Tile widths are multiples of 16, so tiles start on whole bytes.
                        const std::size_t from = std::size_t(tx) *
                                                 (v.planar == PLANARCONFIG_CONTIG ? v.samplesPerPixel : 1) *
                                                 v.bitsPerSample / 8;
                        // The last tile of a row takes what is left: at width 37 with 8-bit gray,
                        // the tile at 32 copies min(16, 37 - 32) = 5 bytes.
                        const std::size_t count = std::min<std::size_t>(std::size_t(tileRow), row.size() - from);
                        std::memcpy(&tile[std::size_t(r) * tileRow], &row[from], count);
                    }
                    const std::uint32_t index = TIFFComputeTile(tiff, tx, ty, 0, std::uint16_t(p));
                    // After one failure the remaining writes are skipped, but control still
                    // reaches TIFFClose, which frees the handle.
                    ok = ok && TIFFWriteEncodedTile(tiff, index, tile.data(), tileBytes) >= 0;
                }
    } else {
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, std::uint32_t(v.rowsPerStrip));
        for (int p = 0; p < planes; ++p)
            for (int y0 = 0; y0 < v.height; y0 += v.rowsPerStrip) {
                std::vector<std::uint8_t> strip;
                // The last strip holds just the rows that remain: 29 rows at 5 a strip end in a
                // strip of 4.
                for (int y = y0; y < std::min(v.height, y0 + v.rowsPerStrip); ++y) {
                    const auto row = storedRow(v, y, p, v.width);
                    strip.insert(strip.end(), row.begin(), row.end());
                }
                const std::uint32_t index = TIFFComputeStrip(tiff, y0, std::uint16_t(p));
                ok = ok && TIFFWriteEncodedStrip(tiff, index, strip.data(), tmsize_t(strip.size())) >= 0;
            }
    }
    ok = ok && TIFFWriteDirectory(tiff);
    TIFFClose(tiff);
    return ok;
}

std::vector<std::uint8_t> expectedRows(const Variant& v, int plane, int rowBytes)
{
    std::vector<std::uint8_t> rows(std::size_t(rowBytes) * v.height, 0);
    // Min-is-white is 0 and min-is-black is 1, so this one comparison covers both gray kinds.
    const bool gray = v.photometric <= PHOTOMETRIC_MINISBLACK;
    const bool white = v.photometric == PHOTOMETRIC_MINISWHITE;
    const int bits = v.bitsPerSample;
    for (int y = 0; y < v.height; ++y) {
        std::uint8_t* out = &rows[std::size_t(y) * rowBytes];
        for (int x = 0; x < v.width; ++x) {
            if (v.photometric == PHOTOMETRIC_RGB && v.samplesPerPixel >= 3) {
                const std::uint32_t alpha = hasExtra(v) ? sampleAt(v, x, y, 3) : 255;
                std::uint32_t rgb[3] = {sampleAt(v, x, y, 0), sampleAt(v, x, y, 1), sampleAt(v, x, y, 2)};
                // Associated alpha multiplies the stored colours; they come divided by it.
                if (v.extraSample == EXTRASAMPLE_ASSOCALPHA)
                    for (auto& c : rgb)
                        c = alpha == 0 ? 0 : std::min(255u, std::uint32_t(std::lround(c * 255.0 / alpha)));
                putRgba(out + 4 * x, rgb[0], rgb[1], rgb[2], alpha);
                continue;
            }
            const bool grayAlpha = gray && bits == 8 && v.samplesPerPixel == 2 &&
                                   (v.extraSample == EXTRASAMPLE_ASSOCALPHA || v.extraSample == EXTRASAMPLE_UNASSALPHA);
            if (grayAlpha) {
                const std::uint32_t alpha = sampleAt(v, x, y, 1);
                std::uint32_t level = sampleAt(v, x, y, 0);
                // Inversion comes before the division by alpha; the other order would give another
                // level.
                if (white)
                    level = 255 - level;
                if (v.extraSample == EXTRASAMPLE_ASSOCALPHA)
                    level = alpha == 0 ? 0 : std::min(255u, std::uint32_t(std::lround(level * 255.0 / alpha)));
                putRgba(out + 4 * x, level, level, level, alpha);
                continue;
            }
            // Gray samples are delivered one per frame, so the frame number picks the sample.
            const std::uint32_t s = sampleAt(v, x, y, gray ? plane : 0);
            // The palette cases stand before the 1-bit case, so that a 1-bit palette gives one
            // index a byte and not packed bits. Indices above 8 bits become colours, made of the
            // high byte of each palette value.
            if (v.photometric == PHOTOMETRIC_PALETTE && bits > 8) {
                putRgba(out + 4 * x, paletteValue(0, int(s)) >> 8, paletteValue(1, int(s)) >> 8,
                        paletteValue(2, int(s)) >> 8, 255);
            } else if (v.photometric == PHOTOMETRIC_PALETTE && bits < 8) {
                // The palettes written are of colours, whose indices are delivered as they are.
                out[x] = std::uint8_t(s);
            } else if (bits == 1) {
                // Set bits are black: stored 1 is black only for min-is-white.
                const bool black = !white ? s == 0 : s == 1;
                if (black)
                    out[x / 8] |= std::uint8_t(0x80 >> (x % 8));
            } else if (gray && bits <= 8) {
                // A 3-bit 3 becomes 3 * 255 / 7 = 109.3, so 109, or 146 when white is zero. The
                // divisor is odd, so no value falls halfway and the rounding of ties does not
                // matter.
                const double scaled = std::nearbyint(double(s) * 255.0 / double((1u << bits) - 1));
                const auto level = std::uint8_t(scaled);
                out[x] = white ? std::uint8_t(255 - level) : level;
            } else if (bits <= 8) {
                out[x] = std::uint8_t(s);
            } else if (bits <= 16) {
                // Depths of 9 to 16 bits keep their value unscaled in a two-byte word of the
                // host's order.
                const auto word = std::uint16_t(s);
                std::memcpy(out + 2 * x, &word, 2);
            } else {
                std::memcpy(out + 4 * x, &s, 4);
            }
        }
    }
    return rows;
}

std::vector<std::uint8_t> libtiffRgba(const std::string& path, int directory, int& width, int& height)
{
    std::vector<std::uint8_t> pixels;
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (!tiff)
        return pixels;
    std::uint32_t w = 0, h = 0;
    // The product is taken in 64 bits so that it cannot wrap, and 2^26 pixels or more are refused
    // before memory is allocated. On failure width and height keep the caller's values.
    if (TIFFSetDirectory(tiff, tdir_t(directory)) && TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &w) &&
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &h) && std::uint64_t(w) * h < (std::uint64_t(1) << 26)) {
        std::vector<std::uint32_t> raster(std::size_t(w) * h);
        // The orientation is asked for explicitly because libtiff's plain RGBA call puts the
        // bottom row first.
        if (TIFFReadRGBAImageOriented(tiff, w, h, raster.data(), ORIENTATION_TOPLEFT, 0)) {
            pixels.resize(raster.size() * 4);
            for (std::size_t i = 0; i < raster.size(); ++i)
                putRgba(&pixels[4 * i], TIFFGetR(raster[i]), TIFFGetG(raster[i]), TIFFGetB(raster[i]),
                        TIFFGetA(raster[i]));
            width = int(w);
            height = int(h);
        }
    }
    TIFFClose(tiff);
    return pixels;
}

std::vector<std::uint8_t> imageWindow(const Ovin::Image& image, int x, int y, int width, int height, int bands)
{
    std::unique_ptr<Ovin::RowProviderInterface> rows(image.read(Ovin::Size(width, height), Ovin::Offset(x, y)));
    // The distance between pixels in bytes. With a step of 4 and 3 bands, the fourth byte of each
    // pixel is skipped.
    const int step = Ovin::DataModel::bitsPerPixel(rows->dataModel()->bitsPerPixel()) / 8;
    Ovin::DataBuffer row(rows->bytesPerRow());
    std::vector<std::uint8_t> out;
    for (int r = 0; r < height; ++r) {
        rows->getNextRow(row);
        for (int c = 0; c < width; ++c)
            out.insert(out.end(), row.dataPtr() + c * step, row.dataPtr() + c * step + bands);
    }
    return out;
}

} // namespace TiffTesting
