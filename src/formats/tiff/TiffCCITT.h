#pragma once

#include "formats/tiff/TiffRowEngine.h"

#include <ovin/codec/DataStreamInterface.h>
#include <ovin/codec/RowIteratorInterface.h>

#include <memory>
#include <vector>

class CCITTDecoder;

/// A reading stream over a block of bytes that it does not own.
class TiffCCITTStream final : public Ovin::DataStreamInterface {
public:
    TiffCCITTStream(const unsigned char* data, int size) : data_(data), size_(size > 0 ? size : 0) {}
    ~TiffCCITTStream() override { close(); }

    /// Opens a closed stream with bytes left for reading, from its start; else answers whether it is open.
    bool open(StreamMode mode) override;
    bool read(int count, unsigned char* buffer, int& got) override;
    /// Writes nothing.
    bool write(int count, const unsigned char* buffer) override;
    bool reset() override;
    void close() override { mode_ = kStreamClosed; }

private:
    const unsigned char* data_;
    int size_;
    int position_ = 0;
    StreamMode mode_ = kStreamClosed;
};

/// Rows of a CCITT-compressed bitonal frame, decoded one at a time from the compressed strip, which is all that is
/// held. Strips are independent code streams.
class TiffRowIterator1BitCCITT final : public Ovin::RowIteratorInterface {
public:
    /// Reads strip 0. Throws `FormatCodecException*` "Corrupt image file" when it cannot be read.
    TiffRowIterator1BitCCITT(const TiffFrameContext& context, int rows, int columns);
    ~TiffRowIterator1BitCCITT() override;

    int rowBytes() const override { return rowBytes_; }
    /// Throws `FormatCodecException*` "Corrupt image file" for a bad code or data that ends inside a row.
    void getRow(Ovin::DataBuffer* row) override;
    bool incrementRowPointer() override;
    int numRows() const override { return rows_; }
    int numColumns() const override { return columns_; }
    void beginReadingRows() override {}
    void doneReadingRows() override {}

private:
    /// Reads the next strip and starts the decoder on it; false when no strip is left.
    bool getNextStrip();

    TiffFrameContext context_;
    int rows_;
    int columns_;
    int rowBytes_;
    int rowsPerStrip_;
    int rowWithinStrip_ = 0;
    std::uint32_t nextStrip_ = 0;
    bool sparseStrip_ = false;
    std::vector<unsigned char> raw_;
    std::unique_ptr<TiffCCITTStream> stream_;
    std::unique_ptr<CCITTDecoder> decoder_;
};
