// TIFF layouts of every kind a file may take, made here with libtiff or byte by byte, read through the sample host
// and compared with what GDAL reads from the same file and from the host's copy, or refused by name.

#include "support/Files.h"

#include <gdal.h>
#include <gtest/gtest.h>
#include <tiffio.h>

#include <sys/wait.h>

#include <array>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Rgba = std::array<std::uint8_t, 4>;

// What one run of the host left behind. A status of -1 means that the process did not exit by
// itself, for example because a signal ended it.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// A file that cannot be opened gives an empty string. Binary mode keeps the bytes as they are,
// which the comparison of whole image files needs.
std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

/// A picture as GDAL reads it, each pixel as red, green, blue and alpha: palette indices through GDAL's colour
/// table, gray of fewer than eight bits scaled to eight, a second gray band or a fourth band as alpha.
struct Picture {
    int width = 0;
    int height = 0;
    // Left out of the comparison below: a gray file and its RGBA copy are equal when their pixels
    // are.
    int bands = 0;
    std::vector<Rgba> pixels;
    /// The same pixels, in whatever bands they come.
    bool operator==(const Picture& other) const
    {
        return width == other.width && height == other.height && pixels == other.pixels;
    }
};

// GoogleTest finds this operator when a comparison fails. Twelve pixels are enough to show the
// kind of difference without filling the log.
std::ostream& operator<<(std::ostream& out, const Picture& p)
{
    out << p.width << " x " << p.height << ", " << p.bands << " bands:";
    for (std::size_t i = 0; i < p.pixels.size() && i < 12; ++i)
        out << " (" << int(p.pixels[i][0]) << "," << int(p.pixels[i][1]) << "," << int(p.pixels[i][2]) << ","
            << int(p.pixels[i][3]) << ")";
    return out;
}

// A file that does not open gives a picture of 0 x 0 without pixels. Two such pictures are equal,
// so a comparison means something when one side is known to hold pixels.
Picture gdalPicture(const std::string& path)
{
    Picture picture;
    GDALDatasetH dataset = GDALOpen(path.c_str(), GA_ReadOnly);
    if (!dataset)
        return picture;
    picture.width = GDALGetRasterXSize(dataset);
    picture.height = GDALGetRasterYSize(dataset);
    picture.bands = GDALGetRasterCount(dataset);
    const std::size_t count = std::size_t(picture.width) * picture.height;
    // Samples are read as 16 bits, whatever the file holds, so that palette indices above 255
    // arrive whole.
    std::vector<std::vector<std::uint16_t>> bands(std::size_t(picture.bands), std::vector<std::uint16_t>(count));
    for (int b = 0; b < picture.bands; ++b)
        if (GDALRasterIO(GDALGetRasterBand(dataset, b + 1), GF_Read, 0, 0, picture.width, picture.height,
                         bands[std::size_t(b)].data(), picture.width, picture.height, GDT_UInt16, 0, 0) != CE_None)
            bands.clear();
    GDALRasterBandH first = GDALGetRasterBand(dataset, 1);
    GDALColorTableH table = GDALGetRasterColorTable(first);
    // GDAL reports a depth that is not the natural one of its data type as NBITS in this metadata
    // domain. Without the item, 8 is used, and the scaling below divides by 255 and changes
    // nothing.
    const char* nbits = GDALGetMetadataItem(first, "NBITS", "IMAGE_STRUCTURE");
    const int bits = nbits ? std::atoi(nbits) : 8;
    picture.pixels.resize(bands.empty() ? 0 : count);
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
        Rgba& p = picture.pixels[i];
        const auto sample = [&](int b) { return bands[std::size_t(b)][i]; };
        if (table) {
            // An index beyond the table becomes opaque black. The entry's own alpha is not used,
            // so a palette picture is opaque throughout.
            const GDALColorEntry* entry = GDALGetColorEntry(table, int(sample(0)));
            p = entry ? Rgba{std::uint8_t(entry->c1), std::uint8_t(entry->c2), std::uint8_t(entry->c3), 255}
                      : Rgba{0, 0, 0, 255};
        } else if (picture.bands <= 2) {
            // The largest value of the depth maps to 255: a 4-bit 7 becomes 7 * 255 / 15 = 119,
            // and a 1-bit 1 becomes 255. The alpha in a second band is taken as it stands.
            const auto level = std::uint8_t(std::lround(sample(0) * 255.0 / ((1 << bits) - 1)));
            p = {level, level, level, std::uint8_t(picture.bands == 2 ? sample(1) : 255)};
        } else {
            p = {std::uint8_t(sample(0)), std::uint8_t(sample(1)), std::uint8_t(sample(2)),
                 std::uint8_t(picture.bands >= 4 ? sample(3) : 255)};
        }
    }
    // The colour table and the metadata string belong to the dataset, so it can be closed only
    // after the pixels are built.
    GDALClose(dataset);
    return picture;
}

/// Colours stored multiplied by their alpha, divided by it.
Picture unassociated(Picture picture)
{
    // A colour of 40 under alpha 100 becomes 102; one larger than its alpha is capped at 255, and
    // zero alpha gives black. The alpha itself stays as it was.
    for (Rgba& p : picture.pixels)
        for (int c = 0; c < 3; ++c)
            p[std::size_t(c)] =
                p[3] == 0 ? 0 : std::uint8_t(std::min(255L, std::lround(p[std::size_t(c)] * 255.0 / p[3])));
    return picture;
}

/// A classic little-endian TIFF written byte by byte: entries of one value each, or of values stored after the
/// data, and one strip or tile a block of data.
class HandTiff {
public:
    // The empty list marks a value that bytes() writes into the entry itself.
    void entry(std::uint16_t tag, std::uint32_t value, std::uint16_t type = TIFF_SHORT)
    {
        entries_.push_back({tag, type, 1, value, {}});
    }
    // Short lists may end up inside the entry too; bytes() decides that by their size, not by
    // which of the two methods added them.
    void values(std::uint16_t tag, std::uint16_t type, const std::vector<std::uint32_t>& values)
    {
        entries_.push_back({tag, type, std::uint32_t(values.size()), 0, values});
    }
    /// The blocks go after the header; their offsets and byte counts become the entries of strips or of tiles.
    void blocks(std::uint16_t offsetsTag, const std::vector<Bytes>& blocks)
    {
        // A second call replaces the blocks of the first. Without a call, the file gets strip
        // entries that count no strips.
        offsetsTag_ = offsetsTag;
        blocks_ = blocks;
    }
    // Lays the file out as header, blocks, long values, directory. Offsets are known only once the
    // data before them is in place, so the directory comes last. The object is not changed, and
    // entries may have been added in any order.
    Bytes bytes() const
    {
        // The byte order mark, the number 42 and four bytes for the directory's offset, which stay
        // zero until that offset is known.
        Bytes out = {'I', 'I', 42, 0, 0, 0, 0, 0};
        std::vector<std::uint32_t> offsets, counts;
        for (const Bytes& block : blocks_) {
            // Taken before the block is appended, so it is the position of the block's first byte.
            // The first block lies at 8, right after the header.
            offsets.push_back(std::uint32_t(out.size()));
            counts.push_back(std::uint32_t(block.size()));
            out.insert(out.end(), block.begin(), block.end());
        }
        std::vector<Entry> all = entries_;
        all.push_back({offsetsTag_, TIFF_LONG, std::uint32_t(offsets.size()), 0, offsets});
        const std::uint16_t countsTag =
            offsetsTag_ == TIFFTAG_STRIPOFFSETS ? TIFFTAG_STRIPBYTECOUNTS : TIFFTAG_TILEBYTECOUNTS;
        all.push_back({countsTag, TIFF_LONG, std::uint32_t(counts.size()), 0, counts});
        // TIFF asks for entries in ascending order of tag. Sorting has to come before the next
        // step, since the offsets in `at` are kept by position in the sorted list.
        std::sort(all.begin(), all.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
        // Values that do not fit an entry.
        std::vector<std::uint32_t> at(all.size(), 0);
        for (std::size_t i = 0; i < all.size(); ++i) {
            // Types other than SHORT are written as four bytes, so LONG is the other type these
            // entries can use.
            const std::size_t unit = all[i].type == TIFF_SHORT ? 2 : 4;
            // An entry has four bytes for its value. Three SHORTs take 6 bytes and move out; a
            // single LONG offset takes 4 and stays, while the offsets of two strips take 8 and
            // move out.
            if (all[i].list.size() * unit <= 4)
                continue;
            // Values outside an entry begin at an even offset, as TIFF requires; the directory
            // gets the same padding below.
            if (out.size() & 1)
                out.push_back(0);
            // Zero can mean "stored in the entry" because a real offset is at least 8, the size of
            // the header.
            at[i] = std::uint32_t(out.size());
            for (std::uint32_t v : all[i].list)
                put(out, v, unit);
        }
        if (out.size() & 1)
            out.push_back(0);
        const auto directory = std::uint32_t(out.size());
        std::memcpy(&out[4], &directory, 4);
        put(out, all.size(), 2);
        for (std::size_t i = 0; i < all.size(); ++i) {
            const Entry& e = all[i];
            const std::size_t unit = e.type == TIFF_SHORT ? 2 : 4;
            put(out, e.tag, 2);
            put(out, e.type, 2);
            put(out, e.count, 4);
            if (at[i] != 0) {
                put(out, at[i], 4);
            } else if (!e.list.empty() || e.count != 1) {
                // Fills the four bytes completely: one SHORT of a list is followed by a zero
                // SHORT, and an empty list gives zeros.
                for (std::size_t k = 0; k < 4 / unit; ++k)
                    put(out, k < e.list.size() ? e.list[k] : 0, unit);
            } else {
                // A value shorter than the field sits at its start, so a SHORT comes first and two
                // zero bytes follow.
                put(out, e.value, unit);
                if (unit == 2)
                    put(out, 0, 2);
            }
        }
        // A next-directory offset of zero ends the chain, so the file has one frame.
        put(out, 0, 4);
        return out;
    }

private:
    struct Entry {
        std::uint16_t tag, type;
        // The count is kept beside the list because a single value has a count of 1 and an empty
        // list.
        std::uint32_t count, value;
        std::vector<std::uint32_t> list;
    };
    // Least significant byte first, whatever the host's order: 0x0102 in two bytes gives 02 01.
    static void put(Bytes& out, std::uint64_t value, std::size_t bytes)
    {
        for (std::size_t i = 0; i < bytes; ++i)
            out.push_back(std::uint8_t(value >> (8 * i)));
    }
    std::vector<Entry> entries_;
    std::vector<Bytes> blocks_;
    std::uint16_t offsetsTag_ = TIFFTAG_STRIPOFFSETS;
};

/// Bits written most significant first, padded with zeros to whole bytes.
Bytes packedBits(const std::string& bits)
{
    // The row of 25 fax bits used below takes (25 + 7) / 8 = 4 bytes, the last with 7 bits of
    // padding. Characters other than '1' count as zeros.
    Bytes out((bits.size() + 7) / 8, 0);
    for (std::size_t i = 0; i < bits.size(); ++i)
        if (bits[i] == '1')
            out[i / 8] |= std::uint8_t(0x80 >> (i % 8));
    return out;
}

/// The tags of a TIFF that libtiff writes, and the samples of its stored pixels.
struct LibtiffImage {
    // 29 pixels of one bit end inside a byte, 3 bits short of it, and 19 rows at 7 a strip make
    // strips of 7, 7 and 5 rows. The defaults thus bring in unaligned rows and a short last strip.
    int width = 29;
    int height = 19;
    int bits = 8;
    int samples = 1;
    // A negative value leaves the tag out of the file.
    int photometric = PHOTOMETRIC_MINISBLACK;
    int compression = COMPRESSION_NONE;
    int planar = PLANARCONFIG_CONTIG;
    int tileWidth = 0; ///< 0 for strips
    int tileLength = 0;
    std::vector<std::uint16_t> extra = {};
    std::vector<std::uint16_t> colourMap = {}; ///< red, then green, then blue
    // Written for Group 3 alone. Bit 0 set means two-dimensional coding; 0 means one-dimensional
    // rows.
    std::uint32_t t4Options = 0;
    int rowsPerStrip = 7;
};

/// A sample of `bits` bits at pixel (x, y), sample `s`, that changes from pixel to pixel.
std::uint32_t sampleOf(int x, int y, int s, int bits)
{
    // The value depends on nothing but the arguments, so a test can ask again for what it wrote.
    // Narrow samples come from bit 13 upwards, because the low bits of a product depend only on
    // the low bits of its factors. That leaves 19 bits, enough for the 16 used here.
    const std::uint32_t h = std::uint32_t(x * 73 + y * 151 + s * 41 + (x * y) % 17) * 2654435761u;
    return bits >= 32 ? h : (h >> 13) & ((1u << bits) - 1);
}

// Writes the image block by block, treating strips as tiles as wide as the image. Samples come
// from `sample` when it is given, else from sampleOf. False means that the file did not open or a
// block was not written.
bool writeLibtiff(const std::string& path, const LibtiffImage& image,
                  const std::function<std::uint32_t(int, int, int)>& sample = {})
{
    const auto value = [&](int x, int y, int s) { return sample ? sample(x, y, s) : sampleOf(x, y, s, image.bits); };
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (!tiff)
        return false;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, image.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, image.height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, image.bits);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, image.samples);
    // Leaving the field unset is how the tests get files without a photometric interpretation.
    if (image.photometric >= 0)
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, image.photometric);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, image.compression);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, image.planar);
    // The sample count has to be set by now, since libtiff checks the number of extra samples
    // against it.
    if (!image.extra.empty())
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, std::uint16_t(image.extra.size()), image.extra.data());
    if (!image.colourMap.empty()) {
        // The map is one vector of three equal parts, and libtiff takes a pointer to each. Each
        // part must hold 2^bits values, as libtiff copies that many.
        const std::size_t n = image.colourMap.size() / 3;
        TIFFSetField(tiff, TIFFTAG_COLORMAP, image.colourMap.data(), image.colourMap.data() + n,
                     image.colourMap.data() + 2 * n);
    }
    // This tag belongs to the fax codec, so libtiff knows it only after the compression has been
    // set.
    if (image.compression == COMPRESSION_CCITTFAX3)
        TIFFSetField(tiff, TIFFTAG_GROUP3OPTIONS, image.t4Options);
    const bool tiled = image.tileWidth > 0;
    const int planes = image.planar == PLANARCONFIG_SEPARATE ? image.samples : 1;
    // Separate planes hold one sample a pixel in each block; otherwise a block interleaves them
    // all. A block of one plane of a 4-sample image, 16 pixels wide at 8 bits, has rows of 16
    // bytes, not 64.
    const int perPixel = planes == 1 ? image.samples : 1;
    const int blockWidth = tiled ? image.tileWidth : image.width;
    const int blockRows = tiled ? image.tileLength : image.rowsPerStrip;
    if (tiled) {
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, image.tileWidth);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, image.tileLength);
    } else {
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, image.rowsPerStrip);
    }
    const std::size_t rowBytes = (std::size_t(blockWidth) * perPixel * image.bits + 7) / 8;
    bool ok = true;
    for (int plane = 0; plane < planes && ok; ++plane)
        for (int y0 = 0; y0 < image.height && ok; y0 += blockRows)
            for (int x0 = 0; x0 < image.width && ok; x0 += blockWidth) {
                Bytes block(rowBytes * blockRows, 0);
                for (int r = 0; r < blockRows; ++r)
                    for (int c = 0; c < blockWidth; ++c)
                        for (int s = 0; s < perPixel; ++s) {
                            const int x = x0 + c, y = y0 + r;
                            // Tiles may reach past the right and bottom edges, and the pixels
                            // there are zeros. In separate planes the plane number takes the place
                            // of the sample number.
                            const std::uint32_t v =
                                x < image.width && y < image.height ? value(x, y, planes == 1 ? s : plane) : 0;
                            // Samples are packed without gaps: at 10 bits the second pixel starts
                            // at bit 10, which is mask 0x20 of byte 1. Rows start on whole bytes
                            // because rowBytes is rounded up.
                            const std::size_t bit = (std::size_t(c) * perPixel + s) * image.bits;
                            for (int b = 0; b < image.bits; ++b)
                                if ((v >> (image.bits - 1 - b)) & 1)
                                    block[rowBytes * r + (bit + b) / 8] |= std::uint8_t(0x80 >> ((bit + b) % 8));
                        }
                // The loop above lays the high byte first, while libtiff takes 16-bit samples as
                // words of the host. Depths such as 10 or 12 are plain bit streams and stay as
                // they are.
                if (image.bits == 16)
                    for (std::size_t i = 0; i + 1 < block.size(); i += 2)
                        std::swap(block[i], block[i + 1]); // to the file's order, little-endian
                if (tiled) {
                    // TIFFWriteTile finds the tile from pixel coordinates, so x0 and y0 are passed
                    // and not a tile number. Tiles are written whole, also at the edges.
                    ok = TIFFWriteTile(tiff, block.data(), std::uint32_t(x0), std::uint32_t(y0), 0,
                                       std::uint16_t(plane)) > 0;
                } else {
                    // A strip must not hold rows beyond the image: the third strip of 19 rows
                    // starts at row 14 and has 5.
                    const int rows = std::min(blockRows, image.height - y0);
                    ok = TIFFWriteEncodedStrip(tiff, TIFFComputeStrip(tiff, std::uint32_t(y0), std::uint16_t(plane)),
                                               block.data(), tmsize_t(rowBytes * rows)) > 0;
                }
            }
    // Closing also writes the directory, as nothing before it does.
    TIFFClose(tiff);
    return ok;
}

/// A colour map of `entries` colours, 16 bits a value as writers store them (an 8-bit value times 257).
std::vector<std::uint16_t> colourMap(std::size_t entries, const std::function<Rgba(std::size_t)>& colour)
{
    std::vector<std::uint16_t> map(3 * entries);
    // The values are grouped by channel, not by colour: with 2 entries, the greens stand at 2 and
    // 3. Multiplying by 257 repeats the byte, so 128 becomes 0x8080 and 255 becomes 65535. The
    // alpha of the colour is not stored.
    for (std::size_t i = 0; i < entries; ++i)
        for (std::size_t c = 0; c < 3; ++c)
            map[c * entries + i] = std::uint16_t(colour(i)[c] * 257);
    return map;
}

// Runs the sample host as a separate process on files in a temporary directory and judges it by
// its exit status, its two output streams and the files it writes. File names are reused within a
// test, so a result has to be read before the next run replaces it.
class TiffHost : public testing::Test {
protected:
    // GDAL opens nothing until its drivers are registered; once for the suite is enough.
    static void SetUpTestSuite() { GDALAllRegister(); }

    std::string file(const std::string& name) const { return dir_.file(name); }

    // Runs the host through the shell. Arguments stand in single quotes, which keeps spaces and
    // commas intact but means that an argument must not hold a single quote itself. Both streams
    // go to fixed files that the next run overwrites.
    Outcome run(const std::vector<std::string>& arguments) const
    {
        std::string command = "'" SAMPLE_HOST_FILE "'";
        for (const std::string& argument : arguments)
            command += " '" + argument + "'";
        command += " >'" + file("stdout") + "' 2>'" + file("stderr") + "'";
        const int status = std::system(command.c_str());
        // The value from system() is a wait status, so the exit code has to be taken out of it,
        // and just for a process that exited normally.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readText(file("stdout")), readText(file("stderr"))};
    }

    /// Copies `source` through the host to a TIFF and gives GDAL's picture of the copy; a region when given.
    Picture copied(const std::string& source, const std::string& region = "") const
    {
        const std::string copy = file("copy.tif");
        // Without this, a run that writes nothing could leave the copy of an earlier call to be
        // compared.
        std::filesystem::remove(copy);
        std::vector<std::string> arguments = {"convert", source, copy};
        if (!region.empty())
            arguments.insert(arguments.end(), {"--region", region});
        const Outcome result = run(arguments);
        // An ASSERT cannot be used in a function that returns a value. After a failure the picture
        // is still returned, without pixels if there is no copy, and the caller's comparison shows
        // that too.
        EXPECT_EQ(result.status, 0) << result.err;
        return gdalPicture(copy);
    }

    /// Expects the host to refuse `path`, in `info` and `convert`, with words that hold `words`.
    void expectRefused(const std::string& path, const std::string& words) const
    {
        // Both commands must refuse, since `info` does not need the pixels and could otherwise
        // accept a file that `convert` rejects. The status has to be 1, so a crash does not pass
        // as a refusal.
        for (const std::vector<std::string>& arguments :
             {std::vector<std::string>{"info", path}, std::vector<std::string>{"convert", path, file("out.tif")}}) {
            const Outcome result = run(arguments);
            EXPECT_EQ(result.status, 1) << arguments[0] << " " << path;
            EXPECT_NE(result.err.find(words), std::string::npos) << result.err;
        }
    }

    Testing::TempDir dir_;
};

// The window must lie inside the picture, as the coordinates are not checked. The result has the
// form of a copy made with --region x0,y0,width,height.
Picture cropped(const Picture& p, int x0, int y0, int width, int height)
{
    Picture out{width, height, p.bands, {}};
    for (int y = y0; y < y0 + height; ++y)
        for (int x = x0; x < x0 + width; ++x)
            out.pixels.push_back(p.pixels[std::size_t(y) * p.width + x]);
    return out;
}

/// The picture's colours without its alpha, for copies that hold none.
Picture opaque(Picture p)
{
    for (Rgba& pixel : p.pixels)
        pixel[3] = 255;
    return p;
}

// Fax data: rows of 64 pixels, white runs of 20, black of 24, white of 20 (T.4 codes).
const std::string kWhite20 = "0001000", kBlack24 = "00000010111", kRow = kWhite20 + kBlack24 + kWhite20;
// The end-of-line code of T.4; two in a row form the EOFB that ends Group 4 data.
const std::string kEol = "000000000001";

/// Modified Huffman rows, each on a byte of its own.
Bytes huffmanRows(int rows)
{
    Bytes out;
    for (int r = 0; r < rows; ++r) {
        // Packing row by row gives the padding to whole bytes that this compression needs: 25 bits
        // become 4 bytes, so six rows take 24. Packing all the rows at once would lose the
        // alignment.
        const Bytes row = packedBits(kRow);
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

/// Group 4 rows: the first coded horizontally against white, each later one by three V0 codes; then EOFB.
Bytes group4Rows(int rows)
{
    std::string bits = "001" + kWhite20 + kBlack24 + "001" + kWhite20 + "0000110111" + "1";
    // A row equal to the one above changes colour at the same places, 20, 44 and the end at 64,
    // and a change straight below another is the single bit 1.
    for (int r = 1; r < rows; ++r)
        bits += "111";
    return packedBits(bits + kEol + kEol);
}

// Builds a page of one strip. declaredRows goes into both the image length and the rows per strip,
// independently of how many rows `strip` holds, and `width` may likewise differ from the 64 pixels
// coded; the tests of damaged data rest on this.
Bytes faxTiff(int compression, int declaredRows, const Bytes& strip, int width = 64)
{
    HandTiff tiff;
    tiff.entry(TIFFTAG_IMAGEWIDTH, std::uint32_t(width));
    tiff.entry(TIFFTAG_IMAGELENGTH, std::uint32_t(declaredRows));
    tiff.entry(TIFFTAG_BITSPERSAMPLE, 1);
    tiff.entry(TIFFTAG_COMPRESSION, std::uint32_t(compression));
    tiff.entry(TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    tiff.entry(TIFFTAG_SAMPLESPERPIXEL, 1);
    tiff.entry(TIFFTAG_ROWSPERSTRIP, std::uint32_t(declaredRows));
    tiff.blocks(TIFFTAG_STRIPOFFSETS, {strip});
    return tiff.bytes();
}

void writeBytes(const std::string& path, const Bytes& bytes)
{
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the host or GDAL opens it. An older file of that name is replaced.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The two hand-made files are 64 pixels wide and libtiff's are 29, so rows that fill their bytes
// and rows that end inside one both occur.
TEST_F(TiffHost, FaxStripsOfTheirRowsAreGdalsPixels)
{
    // Whole strips read as GDAL reads them: the hand-made ones and libtiff's of every fax coding, strips and tiles.
    std::vector<std::string> sources;
    writeBytes(file("huffman.tif"), faxTiff(COMPRESSION_CCITTRLE, 6, huffmanRows(6)));
    writeBytes(file("group4.tif"), faxTiff(COMPRESSION_CCITTFAX4, 6, group4Rows(6)));
    sources = {file("huffman.tif"), file("group4.tif")};
    // The first kind has one-dimensional Group 3 rows, the second two-dimensional ones through bit
    // 0 of its options, and the third Group 4 in tiles.
    const LibtiffImage kinds[] = {
        {.bits = 1, .photometric = PHOTOMETRIC_MINISWHITE, .compression = COMPRESSION_CCITTFAX3},
        {.bits = 1, .photometric = PHOTOMETRIC_MINISBLACK, .compression = COMPRESSION_CCITTFAX3, .t4Options = 1},
        {.bits = 1,
         .photometric = PHOTOMETRIC_MINISWHITE,
         .compression = COMPRESSION_CCITTFAX4,
         .tileWidth = 16,
         .tileLength = 16},
    };
    for (const LibtiffImage& kind : kinds) {
        // The number comes from the count of sources so far, so the names run fax2, fax3, fax4 and
        // no file replaces another.
        sources.push_back(file("fax" + std::to_string(sources.size()) + ".tif"));
        ASSERT_TRUE(writeLibtiff(sources.back(), kind));
    }
    for (const std::string& source : sources) {
        SCOPED_TRACE(source);
        const Picture gdal = gdalPicture(source);
        ASSERT_FALSE(gdal.pixels.empty());
        EXPECT_EQ(copied(source), gdal);
        // The window starts at bit 3 of a byte, so the copy's rows are shifted, and rows 1 to 4
        // exist in the six-row files too.
        EXPECT_EQ(copied(source, "3,1,17,4"), cropped(gdal, 3, 1, 17, 4));
    }
}

TEST_F(TiffHost, OneDimensionalGroup3RowsWithoutEndOfLineCodesAreRead)
{
    // libtiff's Group 3 strips of one-dimensional rows, each after an EOL, and the same strips with every EOL taken
    // out, as some writers leave them: the second file reads as GDAL reads the first. Fill order, and a page of
    // rows that end inside a byte, vary.
    for (const int fillOrder : {FILLORDER_MSB2LSB, FILLORDER_LSB2MSB}) {
        SCOPED_TRACE(fillOrder);
        const std::string withEols = file("eols.tif");
        // With the options left at 0, libtiff writes one-dimensional rows and an EOL before each.
        ASSERT_TRUE(writeLibtiff(
            withEols, {.bits = 1, .photometric = PHOTOMETRIC_MINISWHITE, .compression = COMPRESSION_CCITTFAX3}));
        TIFF* tiff = TIFFOpen(withEols.c_str(), "r");
        ASSERT_TRUE(tiff);
        std::vector<Bytes> strips;
        for (std::uint32_t s = 0; s < TIFFNumberOfStrips(tiff); ++s) {
            Bytes raw(std::size_t(TIFFGetStrileByteCount(tiff, s)));
            // Raw reading returns the compressed bytes undecoded, so the codes can be edited as a
            // string of bits.
            ASSERT_GT(TIFFReadRawStrip(tiff, s, raw.data(), tmsize_t(raw.size())), 0);
            std::string bits;
            for (std::uint8_t byte : raw)
                for (int b = 7; b >= 0; --b)
                    bits += (byte >> b) & 1 ? '1' : '0';
            // An EOL is eleven zeros and a one, without fill; no row's codes hold eleven zeros, and the zeros
            // before an EOL's eleven end the code before it.
            std::string rows;
            // Goes from one set bit to the next. A run of at least eleven zeros before it is an
            // EOL and is dropped; otherwise the zeros and the one are copied as they are.
            for (std::size_t at = 0; at < bits.size();) {
                const std::size_t one = bits.find('1', at);
                if (one != std::string::npos && one - at >= 11) {
                    // Of 13 zeros before a one, the last eleven belong to the EOL and the first
                    // two to the code before it. Dropping all 13 would cut that code short.
                    rows += std::string(one - at - 11, '0');
                    at = one + 1;
                    continue;
                }
                // No set bit is left, so the rest is zeros and is kept to the end of the strip.
                const std::size_t end = one == std::string::npos ? bits.size() : one + 1;
                rows += bits.substr(at, end - at);
                at = end;
            }
            Bytes packed = packedBits(rows);
            // In the other fill order the first pixel lies in the lowest bit, so each byte is
            // mirrored: 0x01 becomes 0x80. The codes are the same, and the tag written below tells
            // the reader which order holds.
            if (fillOrder == FILLORDER_LSB2MSB)
                for (std::uint8_t& byte : packed)
                    byte = TIFFGetBitRevTable(1)[byte];
            strips.push_back(packed);
        }
        TIFFClose(tiff);
        // 19 rows at 7 a strip. The tags below repeat the width, height and rows per strip of the
        // file from libtiff, so its strips fit unchanged.
        ASSERT_EQ(strips.size(), 3u);
        HandTiff bare;
        bare.entry(TIFFTAG_IMAGEWIDTH, 29);
        bare.entry(TIFFTAG_IMAGELENGTH, 19);
        bare.entry(TIFFTAG_BITSPERSAMPLE, 1);
        bare.entry(TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
        bare.entry(TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        bare.entry(TIFFTAG_FILLORDER, std::uint32_t(fillOrder));
        bare.entry(TIFFTAG_SAMPLESPERPIXEL, 1);
        bare.entry(TIFFTAG_ROWSPERSTRIP, 7);
        // Zero declares one-dimensional coding. The tag holds a LONG, hence the explicit type.
        bare.entry(TIFFTAG_GROUP3OPTIONS, 0, TIFF_LONG);
        bare.blocks(TIFFTAG_STRIPOFFSETS, strips);
        const std::string path = file("bare.tif");
        writeBytes(path, bare.bytes());
        const Picture gdal = gdalPicture(withEols);
        ASSERT_EQ(gdal.pixels.size(), 29u * 19u);
        EXPECT_EQ(copied(path), gdal);
        // Rows 5 to 13 cross the border between the first two strips at row 7, so reading has to
        // begin inside one strip and go on in the next.
        EXPECT_EQ(copied(path, "3,5,17,9"), cropped(gdal, 3, 5, 17, 9));
    }
}

TEST_F(TiffHost, AFaxStripOfTooFewRowsOrOfRunsBeyondItsRowIsRefusedWithTheRow)
{
    struct Case {
        const char* name;
        Bytes tiff;
        // Part of the message on the error stream; rows are counted from 0, so data of four rows
        // ends before row 4.
        std::string words;
    };
    // Three white make-up runs of 2560 pixels, each with its terminating run of 0, in a row of 64.
    const Bytes overflowing = packedBits("000000011111" + std::string("00110101") + "000000011111" + "00110101");
    // The short strips are intact up to their end and simply hold fewer rows than the tags
    // declare. In the other cases the first row is already longer than the image is wide.
    const Case cases[] = {
        {"group4-48-of-32.tif", faxTiff(COMPRESSION_CCITTFAX4, 48, group4Rows(32)),
         "the CCITT data ends before row 32 of 48"},
        {"group4-6-of-4.tif", faxTiff(COMPRESSION_CCITTFAX4, 6, group4Rows(4)),
         "the CCITT data ends before row 4 of 6"},
        {"huffman-6-of-4.tif", faxTiff(COMPRESSION_CCITTRLE, 6, huffmanRows(4)),
         "the CCITT data ends before row 4 of 6"},
        {"overflowing.tif", faxTiff(COMPRESSION_CCITTRLE, 6, overflowing), "damaged in row 0"},
        // Rows of 64 pixels read as rows of 32: the runs overflow the first.
        {"narrower.tif", faxTiff(COMPRESSION_CCITTRLE, 6, huffmanRows(6), 32), "damaged in row 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = file(c.name);
        writeBytes(path, c.tiff);
        // Whole, by region, and again: the same refusal every time, and no output.
        for (int time = 0; time < 2; ++time)
            for (const std::vector<std::string>& extra :
                 {std::vector<std::string>{}, std::vector<std::string>{"--region", "0,0,8,2"}}) {
                // The region asks for rows 0 and 1, which the short strips do hold. The refusal
                // must still come and name the same row, so an answer cannot depend on how much of
                // the image was asked for.
                std::vector<std::string> arguments = {"convert", path, "-"};
                arguments.insert(arguments.end(), extra.begin(), extra.end());
                const Outcome result = run(arguments);
                EXPECT_EQ(result.status, 1);
                EXPECT_NE(result.err.find(c.words), std::string::npos) << result.err;
            }
    }
}

TEST_F(TiffHost, TwoColourPalettesAreBitonalOnlyInBlackAndWhite)
{
    // Index 0 comes first in each pair. Black and white occur in both orders, so a reader that
    // assumes that 0 is black fails on the second.
    const std::vector<std::pair<const char*, std::array<Rgba, 2>>> palettes = {
        {"black-white", {{{0, 0, 0, 255}, {255, 255, 255, 255}}}},
        {"white-black", {{{255, 255, 255, 255}, {0, 0, 0, 255}}}},
        {"red-blue", {{{255, 0, 0, 255}, {0, 0, 255, 255}}}},
        {"gray-white", {{{128, 128, 128, 255}, {255, 255, 255, 255}}}},
    };
    for (const auto& [name, pair] : palettes) {
        // The lambda below captures this copy, because not every compiler lets a lambda capture a
        // structured binding.
        const std::array<Rgba, 2> colours = pair;
        for (const int tile : {0, 16}) {
            SCOPED_TRACE(std::string(name) + (tile ? " tiled" : ""));
            const std::string path = file(std::string(name) + ".tif");
            // A tile edge of 0 means strips, which are compressed with PackBits; tiles are left
            // uncompressed.
            ASSERT_TRUE(writeLibtiff(path, {.bits = 1,
                                            .photometric = PHOTOMETRIC_PALETTE,
                                            .compression = tile ? COMPRESSION_NONE : COMPRESSION_PACKBITS,
                                            .tileWidth = tile,
                                            .tileLength = tile,
                                            .colourMap = colourMap(2, [&](std::size_t i) { return colours[i]; })}));
            const Picture gdal = gdalPicture(path);
            // The palette picture from GDAL has alpha 255 throughout, so the copy's alpha is set
            // to the same and the colours alone are compared.
            EXPECT_EQ(opaque(copied(path)), gdal);
            EXPECT_EQ(opaque(copied(path, "2,3,9,5")), cropped(gdal, 2, 3, 9, 5));
            const bool bitonal = std::string(name) == "black-white" || std::string(name) == "white-black";
            // Both orders of black and white must be reported as bitonal, the other two as
            // palettes, although all four files have 1-bit samples.
            EXPECT_NE(run({"info", path}).out.find(bitonal ? "model: bitonal" : "model: palette"), std::string::npos);
        }
    }
}

TEST_F(TiffHost, AMissingPhotometricInterpretationIsReadAsLibtiffAndGdalReadIt)
{
    struct Case {
        int samples;
        std::vector<std::uint16_t> extra;
        const char* model;
        int bandsKept; ///< of GDAL's bands of the file, those the copy holds
    };
    // Three samples or more are taken as RGB. A fourth that no tag explains is dropped, so 3 of 4
    // bands are kept, while one declared as alpha is kept as the fourth.
    const Case cases[] = {
        {1, {}, "model: gray", 1},
        {3, {}, "model: rgb", 3},
        {4, {}, "model: rgb", 3},
        {4, {EXTRASAMPLE_UNASSALPHA}, "model: rgb", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.samples);
        const std::string path = file("unnamed.tif");
        ASSERT_TRUE(writeLibtiff(path, {.samples = c.samples, .photometric = -1, .extra = c.extra}));
        const Outcome info = run({"info", path});
        EXPECT_NE(info.out.find("frames: 1\n"), std::string::npos) << info.out;
        EXPECT_NE(info.out.find(c.model), std::string::npos) << info.out;
        // GDAL gives the samples as bands: the copy holds them as its own bands.
        GDALDatasetH source = GDALOpen(path.c_str(), GA_ReadOnly);
        ASSERT_TRUE(source);
        ASSERT_EQ(GDALGetRasterCount(source), c.samples);
        // The status alone would not show that the file is new, so the copy of the previous case
        // goes first.
        std::filesystem::remove(file("copy.tif"));
        ASSERT_EQ(run({"convert", path, file("copy.tif")}).status, 0);
        GDALDatasetH copy = GDALOpen(file("copy.tif").c_str(), GA_ReadOnly);
        ASSERT_TRUE(copy);
        EXPECT_EQ(GDALGetRasterCount(copy), c.bandsKept);
        for (int b = 1; b <= c.bandsKept; ++b) {
            // Bands are compared as raw bytes and not through gdalPicture, which would read a
            // fourth band as alpha even where the file does not say so.
            Bytes want(29 * 19), got(29 * 19);
            ASSERT_EQ(
                GDALRasterIO(GDALGetRasterBand(source, b), GF_Read, 0, 0, 29, 19, want.data(), 29, 19, GDT_Byte, 0, 0),
                CE_None);
            ASSERT_EQ(
                GDALRasterIO(GDALGetRasterBand(copy, b), GF_Read, 0, 0, 29, 19, got.data(), 29, 19, GDT_Byte, 0, 0),
                CE_None);
            EXPECT_EQ(got, want) << "band " << b;
        }
        GDALClose(copy);
        GDALClose(source);
    }
}

TEST_F(TiffHost, PalettesOfSixteenBitIndicesKeepTheirColours)
{
    for (const int compression : {COMPRESSION_NONE, COMPRESSION_ADOBE_DEFLATE}) {
        SCOPED_TRACE(compression);
        const std::string path = file("palette16.tif");
        // The map needs 2^16 colours. Red holds the high byte of the index and blue the low one,
        // so each index has a colour of its own, and an index cut to 8 bits would show up as a
        // wrong red.
        ASSERT_TRUE(
            writeLibtiff(path, {.bits = 16,
                                .photometric = PHOTOMETRIC_PALETTE,
                                .compression = compression,
                                .colourMap = colourMap(65536, [](std::size_t i) {
                                    return Rgba{std::uint8_t(i >> 8), std::uint8_t(i * 7), std::uint8_t(i), 255};
                                })}));
        const Picture gdal = gdalPicture(path);
        ASSERT_EQ(gdal.pixels.size(), 29u * 19u);
        EXPECT_EQ(opaque(copied(path)), gdal);
    }
}

TEST_F(TiffHost, AlphaIsKeptThroughACopy)
{
    struct Case {
        const char* name;
        LibtiffImage image;
    };
    // The cases pair both kinds of alpha with colours and gray, strips and tiles, and interleaved
    // and separate samples. The extra sample of 2 is the number of EXTRASAMPLE_UNASSALPHA.
    const Case cases[] = {
        {"rgb-associated", {.samples = 4, .photometric = PHOTOMETRIC_RGB, .extra = {EXTRASAMPLE_ASSOCALPHA}}},
        {"rgb-unassociated-lzw",
         {.samples = 4, .photometric = PHOTOMETRIC_RGB, .compression = COMPRESSION_LZW, .extra = {2}}},
        {"rgb-associated-planar-tiled",
         {.samples = 4,
          .photometric = PHOTOMETRIC_RGB,
          .planar = PLANARCONFIG_SEPARATE,
          .tileWidth = 16,
          .tileLength = 16,
          .extra = {EXTRASAMPLE_ASSOCALPHA}}},
        {"gray-associated", {.samples = 2, .extra = {EXTRASAMPLE_ASSOCALPHA}}},
        {"gray-unassociated-deflate",
         {.samples = 2, .compression = COMPRESSION_ADOBE_DEFLATE, .extra = {EXTRASAMPLE_UNASSALPHA}}},
        {"gray-alpha-planar", {.samples = 2, .planar = PLANARCONFIG_SEPARATE, .extra = {EXTRASAMPLE_UNASSALPHA}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = file(std::string(c.name) + ".tif");
        // Associated colours are at most their alpha.
        const bool associated = c.image.extra.front() == EXTRASAMPLE_ASSOCALPHA;
        const int alpha = c.image.samples - 1;
        ASSERT_TRUE(writeLibtiff(path, c.image, [&](int x, int y, int s) {
            const std::uint32_t a = sampleOf(x, y, alpha, 8);
            // A colour of 200 under alpha 100 is stored as 200 * 100 / 255 = 78. The alpha sample
            // itself is written unchanged.
            return s == alpha || !associated ? sampleOf(x, y, s, 8) : sampleOf(x, y, s, 8) * a / 255;
        }));
        const Picture gdal = gdalPicture(path);
        ASSERT_EQ(gdal.bands, c.image.samples);
        // The expectation is divided from the stored values, not taken from the samples before
        // multiplication: 78 under alpha 100 gives 199, not 200, since the integer division lost
        // the rest.
        const Picture want = associated ? unassociated(gdal) : gdal;
        const Picture copy = copied(path);
        // Gray with alpha has two bands in the source but becomes RGBA in the copy, so the count
        // is 4 for every case and the pixels are compared apart from it.
        EXPECT_EQ(copy.bands, 4);
        EXPECT_EQ(copy.pixels, want.pixels);
        EXPECT_EQ(copied(path, "4,2,13,9").pixels, cropped(want, 4, 2, 13, 9).pixels);
        // Four samples of 8 bits, for gray with alpha as well.
        EXPECT_NE(run({"info", path}).out.find("bits-used: 32"), std::string::npos);
    }
}

TEST_F(TiffHost, AFourthSampleOfUnspecifiedMeaningIsNotAlpha)
{
    // Colours whose fourth sample, declared of no meaning, is 1 everywhere: GDAL gives it no alpha band, and the
    // copy is the colours, opaque.
    const LibtiffImage layouts[] = {
        {.samples = 4, .photometric = PHOTOMETRIC_RGB, .extra = {EXTRASAMPLE_UNSPECIFIED}},
        {.samples = 4,
         .photometric = PHOTOMETRIC_RGB,
         .compression = COMPRESSION_ADOBE_DEFLATE,
         .planar = PLANARCONFIG_SEPARATE,
         .tileWidth = 16,
         .tileLength = 16,
         .extra = {EXTRASAMPLE_UNSPECIFIED}},
        {.samples = 4, .photometric = -1, .extra = {EXTRASAMPLE_UNSPECIFIED}},
        {.samples = 4,
         .photometric = PHOTOMETRIC_RGB,
         .tileWidth = 16,
         .tileLength = 16,
         .extra = {EXTRASAMPLE_UNSPECIFIED}},
    };
    for (const LibtiffImage& layout : layouts) {
        // The layouts have no names, so the trace shows their position in the array.
        SCOPED_TRACE(&layout - layouts);
        const std::string path = file("unspecified.tif");
        // Read as alpha, a 1 would make the picture almost transparent, so a wrong reading cannot
        // go unnoticed.
        ASSERT_TRUE(writeLibtiff(path, layout, [](int x, int y, int s) { return s == 3 ? 1 : sampleOf(x, y, s, 8); }));
        GDALDatasetH source = GDALOpen(path.c_str(), GA_ReadOnly);
        ASSERT_TRUE(source);
        ASSERT_EQ(GDALGetRasterCount(source), 4);
        EXPECT_NE(GDALGetRasterColorInterpretation(GDALGetRasterBand(source, 4)), GCI_AlphaBand);
        GDALClose(source);
        // gdalPicture puts a fourth band into the alpha whatever it means, so that 1 has to be
        // replaced with 255. The copies below are compared without such a step and must be opaque
        // by themselves.
        const Picture gdal = opaque(gdalPicture(path));
        EXPECT_EQ(copied(path), gdal);
        EXPECT_EQ(copied(path, "3,2,11,13"), cropped(gdal, 3, 2, 11, 13));
        EXPECT_EQ(run({"convert", path, file("copy.png")}).status, 0);
        EXPECT_EQ(gdalPicture(file("copy.png")), gdal);
        // `info` must not mention transparency anywhere in its output.
        EXPECT_EQ(run({"info", path}).out.find("transparency"), std::string::npos);
    }
}

TEST_F(TiffHost, GrayOfTenToFourteenBitsKeepsItsValuesAndItsLargestValue)
{
    for (const int bits : {10, 12, 14}) {
        SCOPED_TRACE(bits);
        const std::string path = file("deep.tif");
        ASSERT_TRUE(writeLibtiff(path, {.bits = bits}));
        std::filesystem::remove(file("copy.tif"));
        ASSERT_EQ(run({"convert", path, file("copy.tif")}).status, 0);
        // Reads the first band without scaling, because gdalPicture reduces gray to eight bits and
        // would hide a lost low bit. A failure gives an empty vector.
        const auto samples = [](const std::string& name) {
            std::vector<std::uint16_t> values(29 * 19);
            GDALDatasetH dataset = GDALOpen(name.c_str(), GA_ReadOnly);
            if (!dataset || GDALRasterIO(GDALGetRasterBand(dataset, 1), GF_Read, 0, 0, 29, 19, values.data(), 29, 19,
                                         GDT_UInt16, 0, 0) != CE_None)
                values.clear();
            if (dataset)
                GDALClose(dataset);
            return values;
        };
        const std::vector<std::uint16_t> want = samples(path);
        // Had the source not been read, two empty vectors would be equal and the next check would
        // prove nothing.
        ASSERT_FALSE(want.empty());
        EXPECT_EQ(samples(file("copy.tif")), want);
        // The copy's range is the largest value of its bits, 2^n - 1, and reads back as n bits.
        TIFF* tiff = TIFFOpen(file("copy.tif").c_str(), "r");
        ASSERT_TRUE(tiff);
        // TIFFGetField writes through the pointers it is given, so the types must be those libtiff
        // uses: 16 bits for the first tag, a double for the second.
        std::uint16_t largest = 0;
        double smax = 0;
        EXPECT_EQ(TIFFGetField(tiff, TIFFTAG_MAXSAMPLEVALUE, &largest), 1);
        EXPECT_EQ(TIFFGetField(tiff, TIFFTAG_SMAXSAMPLEVALUE, &smax), 1);
        TIFFClose(tiff);
        // 1023 for 10 bits, 4095 for 12 and 16383 for 14, not the 65535 that a 16-bit container
        // would suggest.
        EXPECT_EQ(largest, (1u << bits) - 1);
        EXPECT_EQ(smax, double((1u << bits) - 1));
        EXPECT_NE(run({"info", file("copy.tif")}).out.find("bits-used: " + std::to_string(bits)), std::string::npos);
    }
}

TEST_F(TiffHost, BitonalCopiesWriteEveryByteOfTheirRows)
{
    // Rows of 1-bit pixels that end inside a byte: the bits after the last pixel are the copy's own, whatever the
    // heap held. glibc fills every allocation with a byte of MALLOC_PERTURB_'s choosing, and two fillings give one
    // file.
    const std::string path = file("bitonal.tif");
    ASSERT_TRUE(writeLibtiff(path, {.bits = 1, .photometric = PHOTOMETRIC_MINISWHITE}));
    const Picture gdal = gdalPicture(path);
    ASSERT_EQ(gdal.pixels.size(), 29u * 19u);
    struct Copy {
        const char* region;
        int x, y, width, height;
    };
    // Widths of 21, 29 and 13 pixels leave 3 unused bits in the last byte of a row. The first
    // window also starts at bit 3, so its rows must be shifted; the third is a single row.
    for (const Copy& c : {Copy{"3,2,21,11", 3, 2, 21, 11}, Copy{"", 0, 0, 29, 19}, Copy{"0,5,13,1", 0, 5, 13, 1}})
        for (const char* extension : {".tif", ".png"}) {
            SCOPED_TRACE(std::string(c.region) + extension);
            std::vector<std::string> bytes;
            // 85 is 01010101 and 170 is 10101010 in bits. Each bit differs between the two, so a
            // bit that is taken from fresh memory and not written differs between the files.
            for (const char* filling : {"85", "170"}) {
                const std::string copy = file(std::string("copy-") + filling + extension);
                std::filesystem::remove(copy);
                std::vector<std::string> arguments = {"convert", path, copy};
                if (*c.region)
                    arguments.insert(arguments.end(), {"--region", c.region});
                // The child process inherits the variable and glibc reads it when that process
                // starts, so the test's own heap is not affected.
                setenv("MALLOC_PERTURB_", filling, 1);
                const Outcome result = run(arguments);
                // Removed before the assertion below, which may leave the test early and would
                // otherwise pass the setting on to later runs.
                unsetenv("MALLOC_PERTURB_");
                ASSERT_EQ(result.status, 0) << result.err;
                EXPECT_EQ(gdalPicture(copy), cropped(gdal, c.x, c.y, c.width, c.height));
                bytes.push_back(readText(copy));
            }
            // Whole files are compared, since the bits after the last pixel do not show up in the
            // pixels that GDAL returns.
            EXPECT_EQ(bytes[0], bytes[1]);
        }
}

TEST_F(TiffHost, SignedIntegersOfTilesAndStripsAreCopiedAndNamedWhereNoKernelScalesThem)
{
    // GDAL's GeoTIFFs of signed samples, of every value's sign, in tiles and in strips.
    struct Case {
        GDALDataType type;
        bool tiled;
        const char* layout;
        // True where scaling works without naming a kernel; false where it has to be refused.
        bool resampled; ///< by the default kernel
    };
    const Case cases[] = {
        {GDT_Int32, true, "32-bit signed integer data", false},
        {GDT_Int32, false, "32-bit signed integer data", false},
        {GDT_Int16, false, "16-bit signed integer data", true},
    };
    // With blocks of 32, the tiled files have 3 x 2 tiles, and those at the right and bottom reach
    // past the image.
    constexpr int kWidth = 70, kHeight = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.layout) + (c.tiled ? ", tiles" : ", strips"));
        const std::string path = file("signed.tif");
        std::filesystem::remove(path);
        {
            // The options are arrays and not literals because GDAL's C interface takes pointers to
            // characters that are not const. A null pointer ends each list.
            char tiled[] = "TILED=YES", block[] = "BLOCKXSIZE=32", rows[] = "BLOCKYSIZE=32",
                 deflate[] = "COMPRESS=DEFLATE";
            char* options[] = {tiled, block, rows, deflate, nullptr};
            char* stripOptions[] = {deflate, nullptr};
            GDALDatasetH made = GDALCreate(GDALGetDriverByName("GTiff"), path.c_str(), kWidth, kHeight, 1, c.type,
                                           c.tiled ? options : stripOptions);
            ASSERT_TRUE(made);
            std::vector<std::int32_t> values(std::size_t(kWidth) * kHeight);
            for (std::size_t i = 0; i < values.size(); ++i)
                values[i] = std::int32_t(sampleOf(int(i % kWidth), int(i / kWidth), 0, 15)) - 16000;
            // The buffer is of 32-bit values for each type; GDAL converts them to the type of the
            // band.
            ASSERT_EQ(GDALRasterIO(GDALGetRasterBand(made, 1), GF_Write, 0, 0, kWidth, kHeight, values.data(), kWidth,
                                   kHeight, GDT_Int32, 0, 0),
                      CE_None);
            // Closing writes out what GDAL still holds, so the host must not read the file before
            // this.
            GDALClose(made);
        }
        const auto values = [](const std::string& name, int x, int y, int width, int height) {
            std::vector<std::int32_t> out(std::size_t(width) * height);
            GDALDatasetH dataset = GDALOpen(name.c_str(), GA_ReadOnly);
            if (!dataset || GDALRasterIO(GDALGetRasterBand(dataset, 1), GF_Read, x, y, width, height, out.data(), width,
                                         height, GDT_Int32, 0, 0) != CE_None)
                out.clear();
            if (dataset)
                GDALClose(dataset);
            return out;
        };
        // The window covers columns 33 to 62 and rows 5 to 35: it starts one pixel inside the
        // second column of tiles and crosses the tile border at row 32.
        for (const std::string& region : {std::string(), std::string("33,5,30,31")}) {
            std::filesystem::remove(file("copy.tif"));
            std::vector<std::string> arguments = {"convert", path, file("copy.tif")};
            if (!region.empty())
                arguments.insert(arguments.end(), {"--region", region});
            const Outcome result = run(arguments);
            ASSERT_EQ(result.status, 0) << result.err;
            const std::vector<std::int32_t> want =
                region.empty() ? values(path, 0, 0, kWidth, kHeight) : values(path, 33, 5, 30, 31);
            ASSERT_FALSE(want.empty());
            // The copy holds just the window, so it is read from 0, 0 with the window's size.
            EXPECT_EQ(values(file("copy.tif"), 0, 0, region.empty() ? kWidth : 30, region.empty() ? kHeight : 31),
                      want);
        }
        // Where no kernel but the nearest resamples the samples, the refusal names the layout.
        std::filesystem::remove(file("half.tif"));
        // No kernel is named, so the default one applies, and the message expected below shows
        // that this is the triangle. Nearest only picks samples, so the run further down has to
        // work for all three types.
        const Outcome scaled = run({"convert", path, file("half.tif"), "--scale", "0.5"});
        EXPECT_EQ(scaled.status, c.resampled ? 0 : 1) << scaled.err;
        if (!c.resampled) {
            EXPECT_NE(scaled.err.find(path + ": its " + c.layout + " has no triangle resampler"), std::string::npos)
                << scaled.err;
        }
        std::filesystem::remove(file("half.tif"));
        EXPECT_EQ(run({"convert", path, file("half.tif"), "--scale", "0.5", "--kernel", "nearest"}).status, 0);
        // This checks that a file of at least 35 x 20 pixels can be read; the values themselves
        // are not compared, since a failed read gives an empty vector.
        EXPECT_EQ(values(file("half.tif"), 0, 0, kWidth / 2, kHeight / 2).size(),
                  std::size_t(kWidth / 2 * kHeight / 2));
    }
}

TEST_F(TiffHost, GrayOfAnyDepthUpToEightBitsIsEightBitGray)
{
    for (int bits = 2; bits <= 7; ++bits) {
        SCOPED_TRACE(bits);
        const std::string path = file("gray.tif");
        // Strips and tiles in turn.
        const int tile = bits % 3 == 0 ? 16 : 0;
        ASSERT_TRUE(writeLibtiff(path, {.bits = bits,
                                        .compression = bits % 2 ? COMPRESSION_LZW : COMPRESSION_NONE,
                                        .tileWidth = tile,
                                        .tileLength = tile}));
        // Expected levels come from GDAL's samples scaled by their depth: a 2-bit 1 is 85, a 3-bit
        // 3 is 109.
        const Picture gdal = gdalPicture(path);
        EXPECT_EQ(copied(path), gdal);
        EXPECT_EQ(copied(path, "5,5,11,7"), cropped(gdal, 5, 5, 11, 7));
        EXPECT_EQ(run({"convert", path, file("copy.png")}).status, 0);
        EXPECT_EQ(gdalPicture(file("copy.png")), gdal);
        EXPECT_NE(run({"info", path}).out.find("model: gray"), std::string::npos);
    }
}

TEST_F(TiffHost, AColourMapOfTheWrongCountIsRefusedWithTheCount)
{
    // Makes a palette image of 8 x 4 pixels in one strip of 32 bytes. The map goes in with the
    // length it is given, or not at all, and nothing else changes between the files.
    const auto palette = [](const std::vector<std::uint32_t>& map, bool withMap) {
        HandTiff tiff;
        tiff.entry(TIFFTAG_IMAGEWIDTH, 8);
        tiff.entry(TIFFTAG_IMAGELENGTH, 4);
        tiff.entry(TIFFTAG_BITSPERSAMPLE, 8);
        tiff.entry(TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
        tiff.entry(TIFFTAG_SAMPLESPERPIXEL, 1);
        tiff.entry(TIFFTAG_ROWSPERSTRIP, 4);
        if (withMap)
            tiff.values(TIFFTAG_COLORMAP, TIFF_SHORT, map);
        tiff.blocks(TIFFTAG_STRIPOFFSETS, {Bytes(32, 3)});
        return tiff.bytes();
    };
    // 8-bit indices need 3 * 256 = 768 values; 48 would be the map of 4-bit indices.
    writeBytes(file("map48.tif"), palette(std::vector<std::uint32_t>(48, 1000), true));
    expectRefused(file("map48.tif"), "a damaged TIFF file: the colour map has 48 values where 8-bit indices need 768");
    writeBytes(file("nomap.tif"), palette({}, false));
    expectRefused(file("nomap.tif"), "a damaged TIFF file: the palette image has no colour map");
    // The right count reads.
    writeBytes(file("map768.tif"), palette(std::vector<std::uint32_t>(768, 1000 * 257 / 257), true));
    EXPECT_EQ(run({"info", file("map768.tif")}).status, 0);
}

TEST_F(TiffHost, TilesOfAnyLegalSizeAreCopied)
{
    // 1 x 1 tiles are legal, though libtiff writes only multiples of 16: by hand.
    for (const int samples : {1, 3}) {
        HandTiff tiff;
        tiff.entry(TIFFTAG_IMAGEWIDTH, 9);
        tiff.entry(TIFFTAG_IMAGELENGTH, 7);
        // The bit depth is given once for each sample. Three SHORTs do not fit the entry, so
        // values() is used and the list is stored outside it.
        if (samples == 1)
            tiff.entry(TIFFTAG_BITSPERSAMPLE, 8);
        else
            tiff.values(TIFFTAG_BITSPERSAMPLE, TIFF_SHORT, {8, 8, 8});
        tiff.entry(TIFFTAG_PHOTOMETRIC, samples == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
        tiff.entry(TIFFTAG_SAMPLESPERPIXEL, std::uint32_t(samples));
        tiff.entry(TIFFTAG_TILEWIDTH, 1);
        tiff.entry(TIFFTAG_TILELENGTH, 1);
        std::vector<Bytes> tiles;
        // Tiles are numbered along the rows, then down, so y has to be the outer loop. A tile is
        // one pixel, of 1 or 3 bytes, and there are 9 * 7 = 63 of them.
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 9; ++x) {
                tiles.emplace_back();
                for (int s = 0; s < samples; ++s)
                    tiles.back().push_back(std::uint8_t(sampleOf(x, y, s, 8)));
            }
        tiff.blocks(TIFFTAG_TILEOFFSETS, tiles);
        const std::string path = file("ones" + std::to_string(samples) + ".tif");
        writeBytes(path, tiff.bytes());
        const Picture gdal = gdalPicture(path);
        ASSERT_EQ(gdal.pixels.size(), 63u);
        EXPECT_EQ(copied(path), gdal);
        EXPECT_EQ(copied(path, "2,1,5,4"), cropped(gdal, 2, 1, 5, 4));
    }
    // Tiles taller than the image, wider than high, larger than the image in both directions, and
    // 1-bit tiles whose second row of tiles holds a single row of pixels.
    const LibtiffImage tiled[] = {
        {.width = 40, .height = 30, .tileWidth = 16, .tileLength = 32},
        {.width = 40, .height = 30, .samples = 3, .photometric = PHOTOMETRIC_RGB, .tileWidth = 32, .tileLength = 16},
        {.width = 10, .height = 7, .compression = COMPRESSION_ADOBE_DEFLATE, .tileWidth = 64, .tileLength = 64},
        {.width = 33,
         .height = 17,
         .bits = 1,
         .photometric = PHOTOMETRIC_MINISWHITE,
         .tileWidth = 48,
         .tileLength = 16},
    };
    for (const LibtiffImage& image : tiled) {
        SCOPED_TRACE(std::to_string(image.tileWidth) + " x " + std::to_string(image.tileLength));
        const std::string path = file("tiled.tif");
        ASSERT_TRUE(writeLibtiff(path, image));
        const Picture gdal = gdalPicture(path);
        EXPECT_EQ(copied(path), gdal);
        // Columns 1 to 8 and rows 2 to 6 fit the smallest image, which is 10 x 7.
        EXPECT_EQ(copied(path, "1,2,8,5"), cropped(gdal, 1, 2, 8, 5));
    }
}

TEST_F(TiffHost, JpegTilesOfSmallerFramesThanTheirTilesAreRefusedAsDamaged)
{
    // A whole JPEG stream of 16 x 16 pixels, as libtiff writes one tile of that size.
    const std::string small = file("small.tif");
    {
        TIFF* tiff = TIFFOpen(small.c_str(), "w");
        ASSERT_TRUE(tiff);
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 16);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 16);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
        // With no shared tables, the tile's stream carries its own quantisation and Huffman
        // tables. It can then be moved into another file that has no table tag.
        TIFFSetField(tiff, TIFFTAG_JPEGTABLESMODE, 0);
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, 16);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, 16);
        Bytes tile(16 * 16 * 3);
        for (std::size_t i = 0; i < tile.size(); ++i)
            tile[i] = std::uint8_t(40 + (i * 5) % 160);
        ASSERT_GT(TIFFWriteTile(tiff, tile.data(), 0, 0, 0, 0), 0);
        // The file must be complete before it is opened again for its raw tile.
        TIFFClose(tiff);
    }
    Bytes stream;
    {
        TIFF* tiff = TIFFOpen(small.c_str(), "r");
        ASSERT_TRUE(tiff);
        // libtiff lends this array and frees it on closing, so the length is used while the file
        // is still open.
        std::uint64_t* counts = nullptr;
        ASSERT_EQ(TIFFGetField(tiff, TIFFTAG_TILEBYTECOUNTS, &counts), 1);
        stream.resize(std::size_t(counts[0]));
        ASSERT_GT(TIFFReadRawTile(tiff, 0, stream.data(), tmsize_t(stream.size())), 0);
        TIFFClose(tiff);
    }
    // Two tiles of 32 x 32, or two strips of 16 x 32, that hold that stream each.
    for (const bool tiled : {true, false}) {
        SCOPED_TRACE(tiled);
        HandTiff tiff;
        // The image is made of two blocks in either case: 64 x 32 pixels as two tiles side by
        // side, or 16 x 64 as two strips, one below the other.
        tiff.entry(TIFFTAG_IMAGEWIDTH, tiled ? 64 : 16);
        tiff.entry(TIFFTAG_IMAGELENGTH, tiled ? 32 : 64);
        tiff.values(TIFFTAG_BITSPERSAMPLE, TIFF_SHORT, {8, 8, 8});
        tiff.entry(TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
        tiff.entry(TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        tiff.entry(TIFFTAG_SAMPLESPERPIXEL, 3);
        if (tiled) {
            tiff.entry(TIFFTAG_TILEWIDTH, 32);
            tiff.entry(TIFFTAG_TILELENGTH, 32);
        } else {
            tiff.entry(TIFFTAG_ROWSPERSTRIP, 32);
        }
        tiff.blocks(tiled ? TIFFTAG_TILEOFFSETS : TIFFTAG_STRIPOFFSETS, {stream, stream});
        const std::string path = file("lying.tif");
        writeBytes(path, tiff.bytes());
        // libtiff, and GDAL through it, decode a corner of each and say that its size is improper.
        std::string warnings;
        TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
        // Collects the warnings of this one handle in a string. It is passed as plain user data,
        // so it has to outlive the handle.
        TIFFOpenOptionsSetWarningHandlerExtR(
            options,
            [](TIFF*, void* to, const char*, const char* format, va_list list) {
                char text[512];
                std::vsnprintf(text, sizeof text, format, list);
                *static_cast<std::string*>(to) += text;
                // A nonzero result tells libtiff that the warning is dealt with, so its global
                // handler does not print it as well.
                return 1;
            },
            &warnings);
        TIFF* check = TIFFOpenExt(path.c_str(), "r", options);
        // The options are needed for opening only and can go at once, also when the open has
        // failed.
        TIFFOpenOptionsFree(options);
        ASSERT_TRUE(check);
        // The block is read for the sake of the warning. The results of the reads are not looked
        // at, because libtiff accepts such data with no more than a warning.
        Bytes whole(std::size_t(tiled ? TIFFTileSize(check) : TIFFStripSize(check)));
        if (tiled)
            TIFFReadEncodedTile(check, 0, whole.data(), tmsize_t(whole.size()));
        else
            TIFFReadEncodedStrip(check, 0, whole.data(), tmsize_t(whole.size()));
        TIFFClose(check);
        const std::string expected = tiled ? "expected 32x32, got 16x16" : "expected 16x32, got 16x16";
        EXPECT_NE(warnings.find("Improper JPEG strip/tile size, " + expected), std::string::npos) << warnings;
        const std::string cause =
            tiled ? "the JPEG data of tile 0 is a frame of 16 x 16 pixels, where the tile is 32 x 32"
                  : "the JPEG data of strip 0 is a frame of 16 x 16 pixels, where the strip is 16 x 32";
        // The whole image, a window inside the 16 x 16 pixels that the stream does hold, and one
        // below them at rows 20 to 29. The refusal has to be the same for all three, also where
        // the pixels asked for exist.
        for (const std::string& region : {std::string(), std::string("1,1,5,5"), std::string("10,20,5,10")}) {
            std::vector<std::string> arguments = {"convert", path, file("out.tif")};
            if (!region.empty())
                arguments.insert(arguments.end(), {"--region", region});
            std::filesystem::remove(file("out.tif"));
            const Outcome result = run(arguments);
            EXPECT_EQ(result.status, 1) << region;
            EXPECT_NE(result.err.find(path + ": "), std::string::npos) << result.err;
            EXPECT_NE(result.err.find(cause), std::string::npos) << result.err;
            // Besides the message, no file may be left, not even a partial one.
            EXPECT_FALSE(std::filesystem::exists(file("out.tif")));
        }
    }
}

TEST_F(TiffHost, LayoutsThatAreNotReadAreRefusedByNameWhenOpened)
{
    // A JPEG strip of a lossless, a hierarchical or a twelve-bit frame header, of samples of `bits` unless
    // `precision` says otherwise.
    const auto jpegTiff = [](std::uint8_t process, int bits, int precision = 0) {
        // A precision of 0 means the same depth as the tags. Otherwise the frame header and the
        // tags disagree, which the file of 12-bit data under 8-bit tags relies on.
        const auto stored = std::uint8_t(precision != 0 ? precision : bits);
        // `process` ends up as the frame marker and `stored` as its sample depth. No picture data
        // follows, so the refusal has to come from the header.
        const Bytes strip = {0xFF, 0xD8, 0xFF, process, 0, 11, stored, 0, 16, 0, 16, 1, 1, 0x11, 0, 0xFF, 0xD9};
        HandTiff tiff;
        tiff.entry(TIFFTAG_IMAGEWIDTH, 16);
        tiff.entry(TIFFTAG_IMAGELENGTH, 16);
        tiff.entry(TIFFTAG_BITSPERSAMPLE, std::uint32_t(bits));
        tiff.entry(TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
        tiff.entry(TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        tiff.entry(TIFFTAG_SAMPLESPERPIXEL, 1);
        tiff.entry(TIFFTAG_ROWSPERSTRIP, 16);
        tiff.blocks(TIFFTAG_STRIPOFFSETS, {strip});
        return tiff.bytes();
    };
    writeBytes(file("lossless.tif"), jpegTiff(0xC3, 8));
    expectRefused(file("lossless.tif"), "an 8-bit gray TIFF (JPEG) that no codec reads");
    writeBytes(file("hierarchical.tif"), jpegTiff(0xC5, 8));
    expectRefused(file("hierarchical.tif"), "an 8-bit gray TIFF (JPEG) that no codec reads");
    writeBytes(file("twelve.tif"), jpegTiff(0xC1, 12));
    expectRefused(file("twelve.tif"), "a 12-bit gray TIFF (JPEG) that no codec reads");
    // What of the JPEG data is not read, where the tags do not say it.
    expectRefused(file("lossless.tif"), "an 8-bit gray TIFF (JPEG) that no codec reads: its JPEG data is lossless\n");
    expectRefused(file("hierarchical.tif"),
                  "an 8-bit gray TIFF (JPEG) that no codec reads: its JPEG data is hierarchical\n");
    writeBytes(file("deeper.tif"), jpegTiff(0xC1, 8, 12));
    expectRefused(file("deeper.tif"),
                  "an 8-bit gray TIFF (JPEG) that no codec reads: its JPEG data is of 12-bit samples\n");

    // YCbCr that libtiff's colour reader has no case for: planes whose chroma is subsampled, samples together
    // subsampled four times down but not across. Other YCbCr, and CMYK of other inks than CMYK, read as GDAL
    // reads them, through the same reader.
    struct Colour {
        // The subsampling is used for YCbCr and the ink set for CMYK; the other fields of a row
        // are ignored and hold 0.
        int photometric, planar, compression, across, down, inks;
        std::string refusal; ///< empty for a layout that is read
    };
    const Colour colours[] = {
        {PHOTOMETRIC_YCBCR, PLANARCONFIG_SEPARATE, COMPRESSION_LZW, 2, 2, 0,
         "an 8-bit YCbCr TIFF (separate planes, LZW) that no codec reads"},
        {PHOTOMETRIC_YCBCR, PLANARCONFIG_SEPARATE, COMPRESSION_NONE, 2, 1, 0,
         "an 8-bit YCbCr TIFF (separate planes, no compression) that no codec reads"},
        {PHOTOMETRIC_YCBCR, PLANARCONFIG_CONTIG, COMPRESSION_LZW, 1, 4, 0,
         "an 8-bit YCbCr TIFF (LZW) that no codec reads"},
        {PHOTOMETRIC_SEPARATED, PLANARCONFIG_CONTIG, COMPRESSION_NONE, 0, 0, INKSET_MULTIINK,
         "an 8-bit CMYK TIFF (no compression) that no codec reads"},
        {PHOTOMETRIC_YCBCR, PLANARCONFIG_SEPARATE, COMPRESSION_LZW, 1, 1, 0, ""},
        {PHOTOMETRIC_YCBCR, PLANARCONFIG_CONTIG, COMPRESSION_ADOBE_DEFLATE, 2, 2, 0, ""},
        {PHOTOMETRIC_SEPARATED, PLANARCONFIG_SEPARATE, COMPRESSION_NONE, 0, 0, INKSET_CMYK, ""},
    };
    for (const Colour& c : colours) {
        SCOPED_TRACE(c.refusal);
        const std::string path = file("colour.tif");
        // A file of the previous layout goes first, since all of them share one name.
        std::filesystem::remove(path);
        TIFF* tiff = TIFFOpen(path.c_str(), "w");
        ASSERT_TRUE(tiff);
        // YCbCr has three samples and CMYK four. The CMYK rows declare no extra sample, so the
        // fourth is an ink.
        const int samples = c.photometric == PHOTOMETRIC_YCBCR ? 3 : 4;
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 16);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 16);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, c.photometric);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, c.planar);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, c.compression);
        // One strip covers the image, so there is a single strip for interleaved samples and one
        // for each sample in separate planes.
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 16);
        // This has to be set before the strip size is asked for: 16 x 16 pixels subsampled 2 x 2
        // take 384 bytes interleaved, not 768.
        if (c.photometric == PHOTOMETRIC_YCBCR)
            TIFFSetField(tiff, TIFFTAG_YCBCRSUBSAMPLING, c.across, c.down);
        else
            TIFFSetField(tiff, TIFFTAG_INKSET, c.inks);
        for (std::uint32_t s = 0; s < TIFFNumberOfStrips(tiff); ++s) {
            Bytes strip(std::size_t(TIFFStripSize(tiff)));
            for (std::size_t i = 0; i < strip.size(); ++i)
                strip[i] = std::uint8_t(64 + (i * 7 + s * 40) % 128);
            ASSERT_GT(TIFFWriteEncodedStrip(tiff, s, strip.data(), tmsize_t(strip.size())), 0);
        }
        TIFFClose(tiff);
        // An empty string marks a layout that must be read; find() would match it in any text, so
        // such a case must not reach expectRefused.
        if (!c.refusal.empty()) {
            expectRefused(path, c.refusal);
            continue;
        }
        const Picture gdal = gdalPicture(path);
        ASSERT_EQ(gdal.pixels.size(), 256u);
        // Colours alone are compared: both sides get the same alpha, whatever bands the file and
        // the copy have.
        EXPECT_EQ(opaque(copied(path)), opaque(gdal));
    }
}

} // namespace
