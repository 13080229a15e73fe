/*
 * Chooses and drives the objects that hand out a TIFF frame's rows. `newTiffRowIterator` picks a
 * class from the layout's pixel depth, tiling, compression and strip size, and that class mostly
 * fixes which source its `TiffRowEngine` reads from. The iterators keep only a row position and,
 * for regions, a rectangle; `getRow` checks these and the buffer, takes the frame's lock and lets
 * the engine decode and convert. Callers set a region first, then call `beginReadingRows`, then
 * alternate `getRow` and `incrementRowPointer`.
 */
#include "formats/tiff/TiffRowIterators.h"

#include "formats/tiff/TiffCCITT.h"

#include <ovin/pixel/DataBuffer.h>

#include <algorithm>
#include <new>

using Source = TiffRowEngine::Source;
using Ovin::DataModelAttributes;

// `rowBytes_` is computed through `engine_`, so `engine_` must stay declared before it in the
// class.
TiffRowIterator::TiffRowIterator(const TiffFrameContext& context, Source source, int rows, int columns)
    : engine_(context, source), rows_(rows), columns_(columns), rowBytes_(engine_.rowBytes(columns))
{}

TiffRowIterator::~TiffRowIterator() = default;

void TiffRowIterator::getRow(Ovin::DataBuffer* row)
{
    // The position needs no test for negative values here: it starts at 0 and is only reset to 0
    // or incremented.
    if (!row || row->numBytes() < rowBytes() || currentRow_ >= rows_)
        throwCorruptTiff();
    // The lock is held for one row at a time, so other users of the handle can run between rows,
    // and it is released if `readRow` throws.
    std::lock_guard<std::mutex> guard(*engine_.context().lock);
    engine_.readRow(currentRow_, 0, columns_, row->dataPtr());
}

bool TiffRowIterator::incrementRowPointer()
{
    // Stepping past the last row still returns true; the next `getRow` is what throws.
    ++currentRow_;
    return true;
}

void TiffRowIterator::invert(unsigned char* bytes, unsigned count)
{
    // `~` works on a promoted int, so the cast keeps just the low byte: 0x0F becomes 0xF0.
    for (unsigned i = 0; i < count; ++i)
        bytes[i] = static_cast<unsigned char>(~bytes[i]);
}

TiffRowIteratorUC::TiffRowIteratorUC(const TiffFrameContext& context, int rows, int columns, Source source)
    : engine_(context, source),
      rows_(rows),
      columns_(columns),
      endRow_(rows - 1),
      endColumn_(columns - 1),
      rowBytes_(engine_.rowBytes(columns))
{}

TiffRowIteratorUC::~TiffRowIteratorUC() = default;

void TiffRowIteratorUC::getRow(Ovin::DataBuffer* row)
{
    // Both ends of the region are inclusive: columns 10 to 19 give 10. The emptiness test precedes
    // the buffer test, so an empty region accepts even a null buffer.
    const int columns = numColumns();
    // A region that ends before it starts holds no pixels.
    if (columns < 1 || numRows() < 1)
        return;
    // The byte count is recomputed only when the width changes. The initial -1 matches no width
    // that gets this far, so the first read always computes it.
    if (columns != regionColumns_) {
        regionBytes_ = engine_.rowBytes(columns);
        regionColumns_ = columns;
    }
    // The buffer has to hold a row of the region, not of the frame, while the row position is
    // checked against the frame's rows.
    if (!row || row->numBytes() < regionBytes_ || currentRow_ < 0 || currentRow_ >= rows_)
        throwCorruptTiff();
    std::lock_guard<std::mutex> guard(*engine_.context().lock);
    engine_.readRow(currentRow_, startColumn_, columns, row->dataPtr());
}

bool TiffRowIteratorUC::incrementRowPointer()
{
    ++currentRow_;
    return true;
}

void TiffRowIteratorUC::setRegionToExtents()
{
    startRow_ = startColumn_ = 0;
    endRow_ = rows_ - 1;
    endColumn_ = columns_ - 1;
}

void TiffRowIteratorUC::setStart(int row, int column)
{
    // Out-of-range values are clamped, not rejected: in a frame of 100 rows, `setStart(120, -5)`
    // gives row 99, column 0. `std::clamp` requires at least one row and one column. The current
    // row stays put until `beginReadingRows`.
    engine_.shareDecoded();
    startRow_ = std::clamp(row, 0, rows_ - 1);
    startColumn_ = std::clamp(column, 0, columns_ - 1);
}

void TiffRowIteratorUC::getStart(int& row, int& column) const
{
    row = startRow_;
    column = startColumn_;
}

void TiffRowIteratorUC::setEnd(int row, int column)
{
    engine_.shareDecoded();
    endRow_ = std::clamp(row, 0, rows_ - 1);
    endColumn_ = std::clamp(column, 0, columns_ - 1);
}

void TiffRowIteratorUC::getEnd(int& row, int& column) const
{
    row = endRow_;
    column = endColumn_;
}

namespace {

bool stripBufferFits(const TiffFrameContext& context)
{
    // libtiff returns 0 when the size cannot be computed, which counts as not fitting.
    const tmsize_t bytes = TIFFVStripSize(context.tiff, context.layout->info.rowsPerStrip);
    if (bytes <= 0)
        return false;
    // A trial allocation, freed on return; `std::nothrow` turns failure into a null pointer, so
    // the factory can fall back to scanlines.
    std::unique_ptr<unsigned char[]> probe(new (std::nothrow) unsigned char[std::size_t(bytes)]);
    return probe != nullptr;
}

} // namespace

bool tiffRegionsByScanline(const TiffFrameLayout& layout)
{
    const TiffDirectoryInfo& info = layout.info;
    // Scanlines of several separate planes cannot be decoded in turn.
    if (info.tiled || !layout.largeStrips || layout.rgbaImage ||
        (info.planar == PLANARCONFIG_SEPARATE && info.samplesPerPixel > 1 &&
         layout.model == DataModelAttributes::kModelRgb))
        return false;
    switch (layout.bitsPerPixel) {
    case DataModelAttributes::kBits32:
        // Signed integer and float samples are excluded because the factory gives them whole-strip
        // iterators even when strips are large.
        return info.sampleFormat != SAMPLEFORMAT_INT && info.sampleFormat != SAMPLEFORMAT_IEEEFP &&
               info.photometric == PHOTOMETRIC_RGB && info.planar == PLANARCONFIG_CONTIG;
    // Uncompressed 16-bit data goes to `TiffRowIteratorUC16Bit`, which uses the strip source.
    case DataModelAttributes::kBits16: return info.compression != COMPRESSION_NONE;
    case DataModelAttributes::kBits8: return layout.bitsUsed == 8;
    default: return false;
    }
}

Ovin::RowIteratorInterface* newTiffRowIterator(const TiffFrameContext& context, int rows, int columns)
{
    const TiffFrameLayout& layout = *context.layout;
    const TiffDirectoryInfo& info = layout.info;
    const bool tiled = info.tiled;
    const bool uncompressed = info.compression == COMPRESSION_NONE;
    const bool ccitt = info.compression == COMPRESSION_CCITTRLE || info.compression == COMPRESSION_CCITTFAX3 ||
                       info.compression == COMPRESSION_CCITTFAX4;
    switch (layout.bitsPerPixel) {
    case DataModelAttributes::kBits32:
        // Tested before the RGB cases, so the sample format outranks photometric and strip size.
        if (info.sampleFormat == SAMPLEFORMAT_INT || info.sampleFormat == SAMPLEFORMAT_IEEEFP) {
            if (tiled)
                return new TiffEncodedTileRowIterator32Bit(context, rows, columns);
            if (uncompressed)
                return new TiffRowIteratorUC32BitFloat(context, rows, columns);
            return new TiffEncodedRowIterator32BitFloat(context, rows, columns);
        }
        if (tiled && info.photometric == PHOTOMETRIC_RGB && uncompressed)
            return new TiffTileRowIterator32Bit(context, rows, columns);
        if (tiled)
            return new TiffEncodedTileRowIterator32Bit(context, rows, columns);
        // Large strips of RGB pixels stored together go a scanline at a time, so that no strip is held whole.
        // Separate planes are decoded whole: scanlines of compressed planes cannot be read in turn.
        if (layout.largeStrips && info.photometric == PHOTOMETRIC_RGB && info.planar == PLANARCONFIG_CONTIG)
            return new TiffRowIteratorMonoRgb(context, rows, columns);
        if (!layout.largeStrips && info.photometric == PHOTOMETRIC_RGB && uncompressed)
            return new TiffRowIteratorUC32Bit(context, rows, columns);
        return new TiffEncodedRowIterator32Bit(context, rows, columns);
    case DataModelAttributes::kBits16:
        if (tiled)
            return nullptr;
        if (uncompressed)
            return new TiffRowIteratorUC16Bit(context, rows, columns);
        // Sharing this test keeps the factory and the predicate in agreement: a compressed 16-bit
        // gray frame in large strips goes by scanline, the same frame in small strips by whole
        // strips.
        if (tiffRegionsByScanline(layout))
            return new TiffRowIteratorMono16Bit(context, rows, columns);
        return new TiffEncodedRowIterator_16_16Bit(context, rows, columns);
    case DataModelAttributes::kBits8:
        // Two- and four-bit gray and palettes of fewer than eight bits; tiles of them are read as other tiles.
        if (layout.bitsUsed < 8 && !tiled)
            return new TiffRowIterator_2n4_8Bit(context, rows, columns);
        if (tiled)
            return new TiffTileRowIterator_8_8Bit(context, rows, columns);
        if (layout.largeStrips)
            return new TiffRowIteratorMono8bit(context, rows, columns);
        if (uncompressed)
            return new TiffRowIteratorUC8Bit(context, rows, columns);
        return new TiffEncodedRowIterator_8_8Bit(context, rows, columns);
    case DataModelAttributes::kBits1:
        if (tiled)
            return new TiffTileRowIterator1Bit(context, rows, columns);
        if (uncompressed)
            return new TiffRowIteratorUC1Bit(context, rows, columns);
        // Large CCITT strips skip the trial allocation. Other compressed strips are decoded whole
        // if a strip's buffer can be allocated; failing that, CCITT data keeps its own iterator
        // and the rest is read by scanline, from the first row on and without regions.
        if (layout.largeStrips && ccitt)
            return new TiffRowIterator1BitCCITT(context, rows, columns);
        if (stripBufferFits(context))
            return new TiffRowIterator1Bit(context, rows, columns);
        if (ccitt)
            return new TiffRowIterator1BitCCITT(context, rows, columns);
        return new TiffRowIteratorMonoBinary(context, rows, columns);
    default: return nullptr;
    }
}
