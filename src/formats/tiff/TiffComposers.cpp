/*
 * Repacks pixel rows for writing and gathers rows into the strips or tiles that libtiff encodes.
 * The composers buffer one strip, or one full row of tiles, write it as soon as it is complete,
 * and need a closing finish call for a partial one. A failed write is remembered, and later calls
 * return false without writing.
 */
#include "formats/tiff/TiffComposers.h"

#include "formats/common/RgbVectors.h"

#include <algorithm>
#include <cstring>

void TiffCompress32to24::prepareRow(const unsigned char* from, unsigned char* to) const
{
    // A negative width would turn into an enormous size_t, so it counts as 0.
    narrowRgbVector(from, to, static_cast<std::size_t>(std::max(width_, 0)));
}

// The left pixel takes the high half: 0x0A and 0x03 become 0xA3. An odd width leaves the last low
// half 0, so 5 pixels fill 3 bytes. Values above 15 lose their upper bits.
void TiffCompress8to4::prepareRow(const unsigned char* from, unsigned char* to) const
{
    for (int x = 0; x < width_; x += 2) {
        const unsigned char high = from[x] & 0x0F;
        const unsigned char low = x + 1 < width_ ? from[x + 1] & 0x0F : 0;
        to[x / 2] = static_cast<unsigned char>(high << 4 | low);
    }
}

void TiffRgbatoBgra::prepareRow(const unsigned char* from, unsigned char* to) const
{
    for (std::size_t at = 0; at < 4 * static_cast<std::size_t>(std::max(width_, 0)); at += 4) {
        // Both swapped bytes are read before either is written, so the row may also be converted
        // in place.
        const unsigned char first = from[at];
        const unsigned char third = from[at + 2];
        to[at] = third;
        to[at + 1] = from[at + 1];
        to[at + 2] = first;
        to[at + 3] = from[at + 3];
    }
}

TiffStripComposer::TiffStripComposer(TIFF* tiff, std::int64_t rowBytes) : tiff_(tiff), rowBytes_(rowBytes)
{
    // The strip height must be set on the handle before this, as the buffer is sized from it once.
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip_);
    rowsPerStrip_ = std::max<std::uint32_t>(rowsPerStrip_, 1);
    buffer_.assign(static_cast<std::size_t>(rowsPerStrip_ * rowBytes_), 0);
}

bool TiffStripComposer::appendRow(const unsigned char* row)
{
    if (failed_)
        return false;
    std::memcpy(nextRow(), row, static_cast<std::size_t>(rowBytes_));
    return commitRow();
}

// Counts a row already placed at nextRow, which is how appendRow uses it; the row that fills the
// strip triggers the write.
bool TiffStripComposer::commitRow()
{
    if (failed_)
        return false;
    if (++rows_ == rowsPerStrip_) {
        // The next strip's rows cover the whole buffer again.
        failed_ = TIFFWriteEncodedStrip(tiff_, strip_, buffer_.data(), static_cast<tmsize_t>(buffer_.size())) < 0;
        rows_ = 0;
        ++strip_;
    }
    return !failed_;
}

bool TiffStripComposer::finish()
{
    if (!failed_ && rows_ > 0) {
        // Only the rows present are written: 150 rows in strips of 64 end with a strip of 22.
        // Clearing the count makes a second finish harmless.
        failed_ = TIFFWriteEncodedStrip(tiff_, strip_, buffer_.data(), static_cast<tmsize_t>(rows_ * rowBytes_)) < 0;
        rows_ = 0;
        ++strip_;
    }
    return !failed_;
}

TiffTileComposer::TiffTileComposer(TIFF* tiff, std::int64_t rowBytes, std::int64_t tileRowBytes)
    : tiff_(tiff), rowBytes_(rowBytes), tileRowBytes_(tileRowBytes)
{
    std::uint32_t tileWidth = 0;
    std::uint32_t width = 0;
    TIFFGetField(tiff_, TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(tiff_, TIFFTAG_TILELENGTH, &tileLength_);
    TIFFGetField(tiff_, TIFFTAG_IMAGEWIDTH, &width);
    if (tileWidth == 0 || tileLength_ == 0 || tileRowBytes_ <= 0) {
        failed_ = true;
        return;
    }
    // Rounded up, so a width of 1000 with tiles of 256 needs 4 across.
    tilesAcross_ = (width + tileWidth - 1) / tileWidth;
    tileBytes_ = tileRowBytes_ * tileLength_;
    buffer_.assign(static_cast<std::size_t>(tilesAcross_ * tileBytes_), 0);
}

bool TiffTileComposer::appendRow(const unsigned char* row)
{
    if (failed_)
        return false;
    // Tiles lie one after another in the buffer, so the pieces of one row land a whole tile apart.
    // With 1000 bytes a row and 256 a tile row, the pieces are 256, 256, 256 and 232, and the last
    // 24 bytes keep their initial zeros.
    unsigned char* destination = buffer_.data() + rowInTile_ * tileRowBytes_;
    for (std::uint32_t t = 0; t + 1 < tilesAcross_; ++t) {
        std::memcpy(destination, row + t * tileRowBytes_, static_cast<std::size_t>(tileRowBytes_));
        destination += tileBytes_;
    }
    if (tilesAcross_ > 0) {
        const std::int64_t rest = rowBytes_ - (tilesAcross_ - 1) * tileRowBytes_;
        if (rest > 0)
            std::memcpy(destination, row + (tilesAcross_ - 1) * tileRowBytes_,
                        static_cast<std::size_t>(std::min(rest, tileRowBytes_)));
    }
    if (++rowInTile_ == tileLength_)
        return writeTileRow();
    return true;
}

bool TiffTileComposer::writeTileRow()
{
    // Tiles are numbered row by row: with 4 across, tile row 2 holds tiles 8 to 11.
    for (std::uint32_t t = 0; t < tilesAcross_ && !failed_; ++t)
        failed_ = TIFFWriteEncodedTile(tiff_, tilesAcross_ * tileRow_ + t, buffer_.data() + t * tileBytes_,
                                       static_cast<tmsize_t>(tileBytes_)) < 0;
    // Every row of the next tile row overwrites its bytes, and the last tile's bytes past the image stay clear;
    // only a last, short tile row clears its rows below the image, in finish.
    rowInTile_ = 0;
    ++tileRow_;
    return !failed_;
}

bool TiffTileComposer::finish()
{
    if (!failed_ && rowInTile_ > 0) {
        // Tiles are written whole, and the rows below the image may still hold the previous tile
        // row. With 40 of 256 rows filled, the other 216 are zeroed in each tile.
        for (std::uint32_t t = 0; t < tilesAcross_; ++t)
            std::fill_n(buffer_.begin() + static_cast<std::ptrdiff_t>(t * tileBytes_ + rowInTile_ * tileRowBytes_),
                        static_cast<std::ptrdiff_t>((tileLength_ - rowInTile_) * tileRowBytes_), 0);
        writeTileRow();
    }
    return !failed_;
}
