#pragma once

// The row iterators of a TIFF frame. Each reads through a handle that the frame lends it, or the frame's own, and
// must be deleted before the frame; one thread at a time uses an iterator, and every read holds the handle's lock.

#include "formats/tiff/TiffRowEngine.h"

#include <ovin/codec/RowIteratorInterface.h>

#include <memory>

/// Rows from the first on, in order.
class TiffRowIterator : public Ovin::RowIteratorInterface {
public:
    TiffRowIterator(const TiffFrameContext& context, TiffRowEngine::Source source, int rows, int columns);
    ~TiffRowIterator() override;

    int rowBytes() const override { return rowBytes_; }
    /// Throws `FormatCodecException*` "Corrupt image file" for data that cannot be decoded, and for a buffer
    /// smaller than a row.
    void getRow(Ovin::DataBuffer* row) override;
    bool incrementRowPointer() override;
    int numRows() const override { return rows_; }
    int numColumns() const override { return columns_; }
    void beginReadingRows() override { currentRow_ = 0; }
    void doneReadingRows() override {}

    /// Complements `count` bytes in place.
    static void invert(unsigned char* bytes, unsigned count);

protected:
    TiffRowEngine engine_;
    int rows_;
    int columns_;
    int rowBytes_;
    int currentRow_ = 0;
};

/// Rows of any rectangle of the frame, in any order, from whole strips or tiles. Once a region is set, the strips
/// and tiles it decodes stay in the frame's cache for the iterators of the next regions.
class TiffRowIteratorUC : public Ovin::SubRegionRowIteratorInterface {
public:
    TiffRowIteratorUC(const TiffFrameContext& context, int rows, int columns,
                      TiffRowEngine::Source source = TiffRowEngine::Source::kStrips);
    ~TiffRowIteratorUC() override;

    int rowBytes() const override { return rowBytes_; }
    /// Throws as `TiffRowIterator::getRow`; writes nothing for a region that ends before it starts.
    void getRow(Ovin::DataBuffer* row) override;
    bool incrementRowPointer() override;
    int numRows() const override { return endRow_ - startRow_ + 1; }
    int numColumns() const override { return endColumn_ - startColumn_ + 1; }
    void beginReadingRows() override { currentRow_ = startRow_; }
    void doneReadingRows() override {}
    void setRegionToExtents() override;
    void setStart(int row, int column) override;
    void getStart(int& row, int& column) const override;
    void setEnd(int row, int column) override;
    void getEnd(int& row, int& column) const override;

protected:
    TiffRowEngine engine_;
    int rows_;
    int columns_;
    int startRow_ = 0;
    int startColumn_ = 0;
    int endRow_;
    int endColumn_;
    int currentRow_ = 0;
    int rowBytes_;
    int regionColumns_ = -1; ///< the region's width when `regionBytes_` was taken
    int regionBytes_ = 0;
};

template <TiffRowEngine::Source kSource> class TiffRowIteratorOf : public TiffRowIterator {
public:
    TiffRowIteratorOf(const TiffFrameContext& context, int rows, int columns)
        : TiffRowIterator(context, kSource, rows, columns)
    {}
};

template <TiffRowEngine::Source kSource> class TiffRegionIteratorOf : public TiffRowIteratorUC {
public:
    TiffRegionIteratorOf(const TiffFrameContext& context, int rows, int columns)
        : TiffRowIteratorUC(context, rows, columns, kSource)
    {}
};

// Whole decoded strips, rows of any region.
class TiffEncodedRowIterator_8_8Bit final : public TiffRegionIteratorOf<TiffRowEngine::Source::kStrips> {
public:
    using TiffRegionIteratorOf::TiffRegionIteratorOf;
};
class TiffEncodedRowIterator_16_16Bit final : public TiffRegionIteratorOf<TiffRowEngine::Source::kStrips> {
public:
    using TiffRegionIteratorOf::TiffRegionIteratorOf;
};
class TiffEncodedRowIterator32Bit final : public TiffRegionIteratorOf<TiffRowEngine::Source::kStrips> {
public:
    using TiffRegionIteratorOf::TiffRegionIteratorOf;
};
class TiffEncodedRowIterator32BitFloat final : public TiffRegionIteratorOf<TiffRowEngine::Source::kStrips> {
public:
    using TiffRegionIteratorOf::TiffRegionIteratorOf;
};
class TiffRowIterator1Bit final : public TiffRegionIteratorOf<TiffRowEngine::Source::kStrips> {
public:
    using TiffRegionIteratorOf::TiffRegionIteratorOf;
};
// One scanline at a time.
class TiffRowIterator_2n4_8Bit final : public TiffRowIteratorOf<TiffRowEngine::Source::kScanlines> {
public:
    using TiffRowIteratorOf::TiffRowIteratorOf;
};
class TiffRowIteratorMonoBinary final : public TiffRowIteratorOf<TiffRowEngine::Source::kScanlines> {
public:
    using TiffRowIteratorOf::TiffRowIteratorOf;
};
// Large compressed strips, one scanline at a time, rows of any region: a region decodes the rows of its strips down
// to its last, and no strip is held whole.
class TiffRowIteratorMono8bit final : public TiffRegionIteratorOf<TiffRowEngine::Source::kScanlines> {
public:
    using TiffRegionIteratorOf::TiffRegionIteratorOf;
};
class TiffRowIteratorMono16Bit final : public TiffRegionIteratorOf<TiffRowEngine::Source::kScanlines> {
public:
    using TiffRegionIteratorOf::TiffRegionIteratorOf;
};
class TiffRowIteratorMonoRgb final : public TiffRegionIteratorOf<TiffRowEngine::Source::kScanlines> {
public:
    using TiffRegionIteratorOf::TiffRegionIteratorOf;
};
// Bands of tiles, rows of any region.
class TiffTileRowIterator1Bit final : public TiffRegionIteratorOf<TiffRowEngine::Source::kTiles> {
public:
    using TiffRegionIteratorOf::TiffRegionIteratorOf;
};
class TiffTileRowIterator_8_8Bit final : public TiffRegionIteratorOf<TiffRowEngine::Source::kTiles> {
public:
    using TiffRegionIteratorOf::TiffRegionIteratorOf;
};
class TiffTileRowIterator32Bit final : public TiffRegionIteratorOf<TiffRowEngine::Source::kTiles> {
public:
    using TiffRegionIteratorOf::TiffRegionIteratorOf;
};
class TiffEncodedTileRowIterator32Bit final : public TiffRegionIteratorOf<TiffRowEngine::Source::kTiles> {
public:
    using TiffRegionIteratorOf::TiffRegionIteratorOf;
};
// Sub-regions of uncompressed strips.
class TiffRowIteratorUC1Bit final : public TiffRowIteratorUC {
public:
    using TiffRowIteratorUC::TiffRowIteratorUC;
};
class TiffRowIteratorUC8Bit final : public TiffRowIteratorUC {
public:
    using TiffRowIteratorUC::TiffRowIteratorUC;
};
class TiffRowIteratorUC16Bit final : public TiffRowIteratorUC {
public:
    using TiffRowIteratorUC::TiffRowIteratorUC;
};
class TiffRowIteratorUC32Bit final : public TiffRowIteratorUC {
public:
    using TiffRowIteratorUC::TiffRowIteratorUC;
};
class TiffRowIteratorUC32BitFloat final : public TiffRowIteratorUC {
public:
    using TiffRowIteratorUC::TiffRowIteratorUC;
};

/// Whether the frame's strips are large and read a scanline at a time by an iterator of any region.
bool tiffRegionsByScanline(const TiffFrameLayout& layout);

/// The iterator that suits the frame, or null for layouts without one (tiled 2- and 4-bit, 16-bit and 32-bit
/// integer or float data). The caller holds the library-wide lock and owns the result.
Ovin::RowIteratorInterface* newTiffRowIterator(const TiffFrameContext& context, int rows, int columns);
