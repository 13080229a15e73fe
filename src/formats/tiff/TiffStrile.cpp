#include "formats/tiff/TiffStrile.h"

#include "formats/common/DecodedSize.h"
#include "formats/tiff/TiffCCITT.h"
#include "formats/tiff/TiffDirectory.h"
#include "formats/tiff/TiffLzw.h"

#include <ovin/base/StringBuffer.h>
#include <ovin/codec/FormatCodecException.h>

#include <algorithm>
#include <cstring>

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

tmsize_t readTiffStrile(TIFF* tiff, bool tiled, std::uint32_t index, unsigned char* into, tmsize_t bytes,
                        std::vector<unsigned char>* raw)
{
    std::vector<unsigned char> own;
    std::uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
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
