#pragma once

#include "sid/support/IOStream.h"
#include "sid/support/Pixel.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Sid {

/// Band-sequential sample arrays of a fixed total size with a window inside them. Rows of every band are
/// total columns apart. Over caller band arrays (never freed here) or over its own zeroed memory.
/// Constructors throw `UtilException` 8 without memory or when the size does not fit; a window that
/// reaches beyond the total size is cut to it.
class SceneBuffer {
public:
    SceneBuffer(const BandPixel& pixel, unsigned int numCols, unsigned int numRows, void** bandData);
    SceneBuffer(const BandPixel& pixel, unsigned int totalNumCols, unsigned int totalNumRows, unsigned int colOffset,
                unsigned int rowOffset, unsigned int windowNumCols, unsigned int windowNumRows, void** bandData);
    /// A view of the parent's memory; the window is placed relative to the parent's window.
    SceneBuffer(const SceneBuffer& parent, unsigned int colOffset, unsigned int rowOffset, unsigned int numCols,
                unsigned int numRows);
    SceneBuffer(const SceneBuffer& parent, unsigned int colOffset, unsigned int rowOffset);
    ~SceneBuffer();
    SceneBuffer(const SceneBuffer&) = delete;
    SceneBuffer& operator=(const SceneBuffer&) = delete;

    const BandPixel& getPixelProps() const { return pixel_; }
    unsigned short getNumBands() const { return pixel_.getNumBands(); }
    unsigned int getTotalNumCols() const { return totalCols_; }
    unsigned int getTotalNumRows() const { return totalRows_; }
    unsigned int getWindowColOffset() const { return colOffset_; }
    unsigned int getWindowRowOffset() const { return rowOffset_; }
    unsigned int getWindowNumCols() const { return windowCols_; }
    unsigned int getWindowNumRows() const { return windowRows_; }
    unsigned int getTotalNumPixels() const { return totalCols_ * totalRows_; }
    unsigned int getWindowNumPixels() const { return windowCols_ * windowRows_; }
    void** getTotalBSQData() const { return const_cast<void**>(reinterpret_cast<void* const*>(total_.data())); }
    void** getWindowBSQData() const { return const_cast<void**>(reinterpret_cast<void* const*>(window_.data())); }
    void* getTotalBandData(unsigned short band) const { return total_[band]; }
    void* getWindowBandData(unsigned short band) const { return window_[band]; }
    void* getTotalSample(unsigned int col, unsigned int row, unsigned short band) const;
    void* getWindowSample(unsigned int col, unsigned int row, unsigned short band) const;
    /// Whether a position counted from the total origin lies in the window.
    bool inWindow(unsigned int col, unsigned int row) const;
    static unsigned int addAlignment(unsigned int value, unsigned int alignment);

    Status importDataBSQ(void** bands);
    Status importDataBSQ(const void* data);
    Status importDataBSQ(IOStreamInf& stream);
    Status importDataBIP(const void* data);
    Status importDataBIP(IOStreamInf& stream);
    Status importDataBand(unsigned short band, const SceneBuffer& source, unsigned short sourceBand);
    /// Copies the source window over this one, leaving pixels where the source equals `noData` exactly.
    Status importData(const SceneBuffer& source, const BandPixel* noData)
    {
        return importDataFuzzyNoData(source, noData, -1.0);
    }
    /// With `fuzz` > 0, source pixels near no-data overwrite only pixels that are themselves near it.
    Status importDataFuzzyNoData(const SceneBuffer& source, const BandPixel* noData, double fuzz);

    /// Null arrays are allocated here (array new) and handed to the caller.
    Status exportDataBSQ(void**& bands) const;
    Status exportDataBSQ(void*& data) const;
    Status exportDataBSQ(IOStreamInf& stream) const;
    /// Band-interleaved with band 0's sample size, which must be 1, 2 or 4 bytes.
    Status exportDataBIP(void*& data) const;
    Status exportDataBIP(IOStreamInf& stream) const;
    Status exportData(void* data, unsigned int pixelStride, unsigned int rowStride, unsigned int bandStride) const;
    void byteSwap();

private:
    void setWindow(unsigned int colOffset, unsigned int rowOffset, unsigned int cols, unsigned int rows);
    std::size_t windowBytes() const;
    /// The window's bytes from a stream; the stream's last error (1 when it has none) for a short read.
    Status readWindow(IOStreamInf& stream, std::vector<std::uint8_t>& bytes) const;
    std::uint8_t* row(unsigned short band, unsigned int r) const
    {
        return window_[band] + std::size_t{r} * totalCols_ * sizes_[band];
    }

    std::vector<std::uint8_t*> total_;
    std::vector<std::uint8_t*> window_;
    std::vector<std::unique_ptr<std::uint8_t[]>> owned_;
    std::vector<unsigned int> sizes_;
    BandPixel pixel_;
    unsigned int totalCols_;
    unsigned int totalRows_;
    unsigned int colOffset_ = 0;
    unsigned int rowOffset_ = 0;
    unsigned int windowCols_ = 0;
    unsigned int windowRows_ = 0;
};

} // namespace Sid
