#pragma once

// Rows and streams for exercising codecs: rows held in memory to write, whole frames read back, a stream that
// always fails.

#include <ovin/base/FileSpecifier.h>
#include <ovin/base/StringBuffer.h>
#include <ovin/codec/DataStreamInterface.h>
#include <ovin/codec/ReadImageFileFrameInterface.h>
#include <ovin/codec/RowIteratorInterface.h>
#include <ovin/pixel/DataBuffer.h>

#include "support/Files.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>

namespace Testing {

/// A file-system path as the codecs take it.
inline Ovin::FileSpecifier pathSpec(const std::string& path)
{
    return Ovin::FileSpecifier(Ovin::AsciiStringBuffer(path.c_str()), Ovin::FileSpecifier::kPath);
}

/// Rows held in memory, `rowBytes` apart, for writing. Stepping onto row `cancelAfter` answers false, which
/// cancels the write.
class VectorRows final : public Ovin::RowIteratorInterface {
public:
    VectorRows(int width, int height, int rowBytes, Bytes pixels, int cancelAfter = -1)
        : width_(width), height_(height), rowBytes_(rowBytes), pixels_(std::move(pixels)), cancelAfter_(cancelAfter)
    {}
    int rowBytes() const override { return rowBytes_; }
    void getRow(Ovin::DataBuffer* row) override
    {
        std::copy_n(pixels_.begin() + std::ptrdiff_t(row_) * rowBytes_, rowBytes_, row->dataPtr());
    }
    bool incrementRowPointer() override { return ++row_ != cancelAfter_; }
    int numRows() const override { return height_; }
    int numColumns() const override { return width_; }
    void beginReadingRows() override { row_ = 0; }
    void doneReadingRows() override {}

private:
    int width_, height_, rowBytes_;
    Bytes pixels_;
    int cancelAfter_;
    int row_ = 0;
};

/// Every row of the frame through its own iterator, end to end, each as long as the iterator's rows.
inline Bytes readRows(Ovin::ReadImageFileFrameInterface& frame)
{
    std::unique_ptr<Ovin::RowIteratorInterface> rows(frame.getRowIterator());
    Bytes out;
    Ovin::DataBuffer row(rows->rowBytes());
    rows->beginReadingRows();
    for (int y = 0; y < rows->numRows(); ++y) {
        if (y > 0)
            rows->incrementRowPointer();
        rows->getRow(&row);
        out.insert(out.end(), row.dataPtr(), row.dataPtr() + row.numBytes());
    }
    rows->doneReadingRows();
    return out;
}

/// A stream that opens but can neither read, write nor rewind; it counts its closes.
class FailingStream final : public Ovin::DataStreamInterface {
public:
    bool read(int, unsigned char*, int& got) override { return got = -1, false; }
    bool write(int, const unsigned char*) override { return false; }
    bool open(StreamMode) override { return true; }
    bool reset() override { return false; }
    void close() override { ++closes; }
    int closes = 0;
};

} // namespace Testing
