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

tmsize_t tiffStrileSize(TIFF* tiff, bool tiled, std::uint32_t index, tmsize_t bytes)
{
    tmsize_t size = 0;
    if (tiled) {
        size = TIFFTileSize(tiff);
    } else {
        std::uint32_t height = 0;
        std::uint32_t rowsPerStrip = 0;
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
        TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        rowsPerStrip = std::max<std::uint32_t>(std::min(rowsPerStrip, height), 1);
        const std::uint32_t stripsPerPlane = height / rowsPerStrip + (height % rowsPerStrip != 0);
        if (stripsPerPlane == 0)
            return 0;
        const std::uint64_t first = std::uint64_t(index % stripsPerPlane) * rowsPerStrip;
        const std::uint64_t rows = std::min<std::uint64_t>(rowsPerStrip, height > first ? height - first : 0);
        size = TIFFVStripSize(tiff, std::uint32_t(rows));
    }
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
    constexpr std::uint64_t kHeaderBytes = 65536;
    std::uint32_t imageWidth = 0, height = 0, width = 0, rows = 0;
    bool last = false;
    std::uint16_t planar = PLANARCONFIG_CONTIG, photometric = PHOTOMETRIC_MINISBLACK;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &imageWidth);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    if (planar == PLANARCONFIG_SEPARATE && photometric == PHOTOMETRIC_YCBCR)
        return; // planes of chroma are subsampled in their own way
    if (tiled) {
        TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &width);
        TIFFGetField(tiff, TIFFTAG_TILELENGTH, &rows);
    } else {
        width = imageWidth;
        TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rows);
        rows = std::max<std::uint32_t>(std::min(rows, height), 1);
        const std::uint32_t strips = height / rows + (height % rows != 0);
        const std::uint64_t first = strips ? std::uint64_t(index % strips) * rows : 0;
        rows = std::uint32_t(std::min<std::uint64_t>(rows, height > first ? height - first : 0));
        last = first + rows == height;
    }
    const std::uint64_t count = std::min<std::uint64_t>(TIFFGetStrileByteCount(tiff, index), kHeaderBytes);
    if (count == 0 || width == 0 || rows == 0)
        return;
    raw.resize(std::size_t(count));
    const tmsize_t got = tiled ? TIFFReadRawTile(tiff, index, raw.data(), tmsize_t(count))
                               : TIFFReadRawStrip(tiff, index, raw.data(), tmsize_t(count));
    if (got <= 0)
        return;
    const auto [frameWidth, frameHeight] = jpegFrameSize(raw.data(), std::size_t(got));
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
