#include "formats/tiff/TiffStrile.h"

#include "formats/common/DecodedSize.h"
#include "formats/tiff/TiffCCITT.h"
#include "formats/tiff/TiffDirectory.h"
#include "formats/tiff/TiffLzw.h"

#include <ovin/base/StringBuffer.h>
#include <ovin/codec/FormatCodecException.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

void throwCorruptTiff()
{
    throw new Ovin::FormatCodecException(Ovin::AsciiStringBuffer("Corrupt image file"),
                                         Ovin::FormatCodecException::kCorruptImageFile);
}

void checkStrileCanHold(TIFF* tiff, std::uint32_t strile, std::uint64_t decodedBytes)
{
    std::uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    const std::uint64_t expansion = tiffExpansion(compression);
    if (expansion != 0 &&
        !InternalFormats::decodedSizeFits(TIFFGetStrileByteCount(tiff, strile), decodedBytes, expansion))
        throwCorruptTiff();
}

void decodeTiffStrile(TIFF* tiff, bool tiled, std::uint32_t index, std::int64_t bytes, TiffDecodedBytes& into)
{
    if (bytes < 0)
        throwCorruptTiff();
    if (TIFFGetStrileByteCount(tiff, index) != 0)
        checkStrileCanHold(tiff, index, std::uint64_t(bytes));
    into.resize(bytes);
    tmsize_t got = 0;
    if (TIFFGetStrileByteCount(tiff, index) != 0) {
        got = readTiffStrile(tiff, tiled, index, into.data(), tmsize_t(bytes));
        if (got < 0)
            throwCorruptTiff();
    }
    if (got < bytes)
        std::memset(into.data() + got, 0, std::size_t(bytes - got));
}

TiffStrileShape tiffStrileShape(TIFF* tiff, bool tiled, std::uint32_t index)
{
    TiffStrileShape shape;
    std::uint32_t imageWidth = 0, rows = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &imageWidth);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &shape.imageHeight);
    if (tiled) {
        TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &shape.width);
        TIFFGetField(tiff, TIFFTAG_TILELENGTH, &rows);
    } else {
        shape.width = imageWidth;
        TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rows);
        rows = std::min(rows, shape.imageHeight);
    }
    shape.rows = std::max<std::uint32_t>(rows, 1);
    const std::uint64_t across =
        tiled && shape.width > 0 ? (std::uint64_t(imageWidth) + shape.width - 1) / shape.width : 1;
    const std::uint64_t down =
        std::max<std::uint64_t>((std::uint64_t(shape.imageHeight) + shape.rows - 1) / shape.rows, 1);
    shape.firstRow = across == 0 ? 0 : std::int64_t(index % (across * down) / across * shape.rows);
    return shape;
}

tmsize_t tiffStrileSize(TIFF* tiff, bool tiled, std::uint32_t index, tmsize_t bytes)
{
    const tmsize_t size =
        tiled ? TIFFTileSize(tiff) : TIFFVStripSize(tiff, tiffStrileShape(tiff, false, index).rowsInImage());
    return std::min(size, bytes);
}

namespace {

/// The size that the first frame header of a JPEG stream gives, or 0 x 0 when none is found in `bytes`.
std::pair<std::uint32_t, std::uint32_t> jpegFrameSize(const unsigned char* bytes, std::size_t count)
{
    std::size_t at = 2;
    if (count < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8)
        return {0, 0};
    while (at + 4 <= count) {
        if (bytes[at] != 0xFF) {
            ++at;
            continue;
        }
        const unsigned marker = bytes[at + 1];
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        at += 2;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue;
        if (marker == 0xD9 || marker == 0xDA)
            break;
        const std::size_t length = std::size_t(bytes[at]) << 8 | bytes[at + 1];
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame && length >= 7 && at + 7 <= count)
            return {std::uint32_t(bytes[at + 5]) << 8 | bytes[at + 6],
                    std::uint32_t(bytes[at + 3]) << 8 | bytes[at + 4]};
        at += length;
    }
    return {0, 0};
}

/// Throws when the JPEG frame of strip or tile `index` is not the size of the strip or tile. libtiff decodes a
/// smaller frame into a corner of the tile and leaves the rest as it was.
void checkJpegStrileFrame(TIFF* tiff, bool tiled, std::uint32_t index, std::vector<unsigned char>& raw)
{
    constexpr std::uint64_t kFirstBytes = 4096, kHeaderBytes = 65536;
    std::uint16_t planar = PLANARCONFIG_CONTIG, photometric = PHOTOMETRIC_MINISBLACK;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    if (planar == PLANARCONFIG_SEPARATE && photometric == PHOTOMETRIC_YCBCR)
        return; // planes of chroma are subsampled in their own way
    const TiffStrileShape shape = tiffStrileShape(tiff, tiled, index);
    const std::uint32_t width = shape.width;
    const std::uint32_t rows = tiled ? shape.rows : shape.rowsInImage();
    const bool last = !tiled && shape.firstRow + rows == shape.imageHeight;
    const std::uint64_t stored = TIFFGetStrileByteCount(tiff, index);
    if (stored == 0 || width == 0 || rows == 0)
        return;
    // The frame header comes after the tables, if any, at the start: a few kilobytes are read, then more.
    std::pair<std::uint32_t, std::uint32_t> frame{0, 0};
    for (const std::uint64_t limit : {kFirstBytes, kHeaderBytes}) {
        const std::uint64_t count = std::min(stored, limit);
        raw.resize(std::size_t(count));
        const tmsize_t got = tiled ? TIFFReadRawTile(tiff, index, raw.data(), tmsize_t(count))
                                   : TIFFReadRawStrip(tiff, index, raw.data(), tmsize_t(count));
        if (got <= 0)
            return;
        frame = jpegFrameSize(raw.data(), std::size_t(got));
        if (frame.first != 0 || count == stored)
            break;
    }
    const auto [frameWidth, frameHeight] = frame;
    // A height of 0 comes in a DNL marker later on; libtiff refuses it.
    // The last strip's frame may run past the image, as that of a full strip; libtiff reads what the image holds.
    if (frameWidth == 0 || frameHeight == 0 ||
        (frameWidth == width && (frameHeight == rows || (last && frameHeight > rows))))
        return;
    const char* kind = tiled ? "tile " : "strip ";
    const std::string what = std::string("the JPEG data of ") + kind + std::to_string(index) + " is a frame of " +
                             std::to_string(frameWidth) + " x " + std::to_string(frameHeight) + " pixels, where the " +
                             kind + "is " + std::to_string(width) + " x " + std::to_string(rows);
    throw new Ovin::FormatCodecException(Ovin::AsciiStringBuffer(what.c_str()),
                                         Ovin::FormatCodecException::kCorruptImageFile);
}

} // namespace

tmsize_t readTiffStrile(TIFF* tiff, bool tiled, std::uint32_t index, unsigned char* into, tmsize_t bytes,
                        std::vector<unsigned char>* raw)
{
    std::vector<unsigned char> own;
    std::uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    if (compression == COMPRESSION_JPEG)
        checkJpegStrileFrame(tiff, tiled, index, raw ? *raw : own);
    if (compression == COMPRESSION_CCITTRLE || compression == COMPRESSION_CCITTFAX3 ||
        compression == COMPRESSION_CCITTFAX4) {
        const tmsize_t size = tiffStrileSize(tiff, tiled, index, bytes);
        decodeTiffCcittStrile(tiff, tiled, index, into, size, raw ? *raw : own);
        return size;
    }
    if (readTiffLzwStrile(tiff, tiled, index, into, bytes, raw ? *raw : own))
        return tiffStrileSize(tiff, tiled, index, bytes);
    // Some of libtiff's decoders answer for bytes they never wrote (JBIG data that decodes short, among others):
    // those read as zero, never as what the buffer held.
    std::memset(into, 0, std::size_t(std::max<tmsize_t>(bytes, 0)));
    return tiled ? TIFFReadEncodedTile(tiff, index, into, bytes) : TIFFReadEncodedStrip(tiff, index, into, bytes);
}
