/*
 * Holds image samples as one array per band and exposes a rectangular window into them, with
 * routines that fill, merge, export and byte-swap that window. The constructors record the sample
 * sizes and band pointers, and setWindow then derives one start pointer per band. The copying
 * methods reach their rows through those pointers, with rows a full total width apart however
 * narrow the window is. A buffer built from a parent shares the parent's memory without owning it,
 * so the memory must outlive it and writes through either are seen by both. The stream forms go
 * through packed temporary memory.
 */
#include "sid/stage/SceneBuffer.h"

#include "base/Checked.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace Sid {

namespace {

// Gives zeroed memory, and at least one byte even for an empty buffer. Failure leaves as
// UtilException, the one exception type the constructors let out for lack of memory.
std::unique_ptr<std::uint8_t[]> newBytes(std::size_t size)
{
    std::unique_ptr<std::uint8_t[]> bytes(new (std::nothrow) std::uint8_t[size > 0 ? size : 1]());
    if (!bytes)
        throw UtilException(kOutOfMemory);
    return bytes;
}

// Turns an incomplete transfer, read or write, into a status that is never kSuccess: a stream that
// reports no error of its own still yields kFailure.
Status shortRead(IOStreamInf& stream)
{
    const Status status = stream.getLastError();
    return status != kSuccess ? status : kFailure;
}

// Samples are reached through byte pointers, so they are copied into a T first rather than cast in
// place. Both become double before the subtraction, so unsigned types give signed results: 3 minus
// 5 is -2.
template <class T> double difference(const std::uint8_t* a, const std::uint8_t* b)
{
    T x, y;
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    return static_cast<double>(x) - static_cast<double>(y);
}

// Compares values, not bytes: for floats, +0 and -0 match while a NaN matches nothing.
template <class T> bool sameSample(const std::uint8_t* a, const std::uint8_t* b)
{
    T x, y;
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    return x == y;
}

// The no-data merge for one sample type; every band holds T.
template <class T>
void merge(const SceneBuffer& source, SceneBuffer& target, const BandPixel& noData, double fuzz, unsigned int cols,
           unsigned int rows)
{
    // Also the band count used for the source and for noData; importDataFuzzyNoData has checked
    // that both have enough bands of type T.
    const unsigned short bands = target.getNumBands();
    // The no-data samples are packed once here, so the pixel loop reads them by band offset
    // without calling into the pixel object.
    std::vector<std::uint8_t> noDataBytes(bands * sizeof(T));
    for (unsigned short b = 0; b < bands; ++b)
        std::memcpy(noDataBytes.data() + b * sizeof(T), noData.getSampleValueAddr(b), sizeof(T));
    const bool fuzzy = fuzz > 0;
    // A limit on the squared distance from no-data, summed over the bands. A smaller fuzz widens
    // it, and values above 1 count as 1: three bands give 48 for a fuzz of 1 and 96 for 0.5.
    const double threshold = fuzzy ? 16.0 * bands / std::min(fuzz, 1.0) : 0;
    std::vector<const std::uint8_t*> from(bands);
    std::vector<std::uint8_t*> to(bands);
    for (unsigned int r = 0; r < rows; ++r) {
        for (unsigned short b = 0; b < bands; ++b) {
            from[b] = static_cast<const std::uint8_t*>(source.getWindowSample(0, r, b));
            to[b] = static_cast<std::uint8_t*>(target.getWindowSample(0, r, b));
        }
        for (unsigned int c = 0; c < cols; ++c) {
            const std::size_t at = std::size_t{c} * sizeof(T);
            // Both flags end up true only if all bands match; a single band equal to its no-data
            // value does not make a pixel no-data.
            bool sourceIsNoData = true, targetIsNoData = true;
            double es = 0, ed = 0;
            for (unsigned short b = 0; b < bands; ++b) {
                const std::uint8_t* nd = noDataBytes.data() + b * sizeof(T);
                sourceIsNoData = sourceIsNoData && sameSample<T>(from[b] + at, nd);
                if (fuzzy) {
                    targetIsNoData = targetIsNoData && sameSample<T>(to[b] + at, nd);
                    const double ds = difference<T>(nd, from[b] + at), dd = difference<T>(nd, to[b] + at);
                    es += ds * ds;
                    ed += dd * dd;
                }
            }
            // An exact no-data source pixel is never copied, and without fuzz every other one is.
            // With fuzz, a source pixel within the threshold may replace only a target that is
            // no-data or close to it. With three bands and a fuzz of 1 the limit is 48: a source 4
            // away in each band has es = 48 and counts as near, so it replaces a target 3 away (ed
            // = 27) but not one 10 away (ed = 300).
            bool copy = !sourceIsNoData;
            if (copy && fuzzy && !targetIsNoData && !(es > threshold))
                copy = ed < threshold || 2 * ed < es;
            if (copy) {
                for (unsigned short b = 0; b < bands; ++b)
                    std::memcpy(to[b] + at, from[b] + at, sizeof(T));
            }
        }
    }
}

} // namespace

// The window covers the whole buffer.
SceneBuffer::SceneBuffer(const BandPixel& pixel, unsigned int numCols, unsigned int numRows, void** bandData)
    : SceneBuffer(pixel, numCols, numRows, 0, 0, numCols, numRows, bandData)
{}

// With bandData the caller's arrays are used directly and must hold the full total size, not just
// the window. The function try block also covers the member initializers, so a failed vector
// allocation leaves as UtilException too.
SceneBuffer::SceneBuffer(const BandPixel& pixel, unsigned int totalNumCols, unsigned int totalNumRows,
                         unsigned int colOffset, unsigned int rowOffset, unsigned int windowNumCols,
                         unsigned int windowNumRows, void** bandData)
try : pixel_(pixel), totalCols_(totalNumCols), totalRows_(totalNumRows) {
    const unsigned short bands = pixel.getNumBands();
    for (unsigned short b = 0; b < bands; ++b)
        sizes_.push_back(pixel.getSample(b).getNumBytes());
    // The pixel count must fit 32 bits even over caller memory, since getTotalNumPixels multiplies
    // in unsigned int.
    if (!Ovin::checkedProduct<std::uint32_t>(totalNumCols, totalNumRows))
        throw UtilException(kOutOfMemory);
    for (unsigned short b = 0; b < bands; ++b) {
        if (bandData) {
            total_.push_back(static_cast<std::uint8_t*>(bandData[b]));
            continue;
        }
        // Each band is limited to UINT32_MAX bytes: 40000 by 40000 pixels pass the check above,
        // but at 4 bytes per sample they need 6.4 billion bytes and are refused.
        const auto bytes = Ovin::checkedProduct<std::size_t>(totalNumCols, totalNumRows, sizes_[b]);
        if (!bytes || *bytes > UINT32_MAX)
            throw UtilException(kOutOfMemory);
        owned_.push_back(newBytes(*bytes));
        total_.push_back(owned_.back().get());
    }
    // Must come last, because it computes the window pointers from total_ and sizes_.
    setWindow(colOffset, rowOffset, windowNumCols, windowNumRows);
} catch (const std::bad_alloc&) {
    throw UtilException(kOutOfMemory);
}

// Copies the band pointers but leaves owned_ empty, so destroying the view frees no samples. The
// window is cut to the total size, not to the parent's window, so it may reach past the latter.
SceneBuffer::SceneBuffer(const SceneBuffer& parent, unsigned int colOffset, unsigned int rowOffset,
                         unsigned int numCols, unsigned int numRows)
try : total_(parent.total_), sizes_(parent.sizes_), pixel_(parent.pixel_), totalCols_(parent.totalCols_),
    totalRows_(parent.totalRows_) {
    // Added in 64 bits so that a large offset cannot wrap round to a small one; the sum is then
    // cut to the total size before it is narrowed again.
    const std::uint64_t col = std::uint64_t{parent.colOffset_} + colOffset;
    const std::uint64_t row = std::uint64_t{parent.rowOffset_} + rowOffset;
    setWindow(static_cast<unsigned int>(std::min<std::uint64_t>(col, totalCols_)),
              static_cast<unsigned int>(std::min<std::uint64_t>(row, totalRows_)), numCols, numRows);
} catch (const std::bad_alloc&) {
    throw UtilException(kOutOfMemory);
}

// Takes what is left of the parent's window to the right and below. An offset past that window
// gives zero columns or rows instead of an unsigned wrap: offset 30 in a window of 20 leaves 20 -
// 20 = 0.
SceneBuffer::SceneBuffer(const SceneBuffer& parent, unsigned int colOffset, unsigned int rowOffset)
    : SceneBuffer(parent, colOffset, rowOffset, parent.windowCols_ - std::min(colOffset, parent.windowCols_),
                  parent.windowRows_ - std::min(rowOffset, parent.windowRows_))
{}

SceneBuffer::~SceneBuffer() = default;

// The offsets are cut first, so the subtractions that limit the extent cannot go below zero. With
// 100 total columns, offset 90 and width 20 give width 10, and offset 120 becomes 100 with width
// 0.
void SceneBuffer::setWindow(unsigned int colOffset, unsigned int rowOffset, unsigned int cols, unsigned int rows)
{
    colOffset_ = std::min(colOffset, totalCols_);
    rowOffset_ = std::min(rowOffset, totalRows_);
    windowCols_ = std::min(cols, totalCols_ - colOffset_);
    windowRows_ = std::min(rows, totalRows_ - rowOffset_);
    window_.resize(total_.size());
    for (std::size_t b = 0; b < total_.size(); ++b)
        window_[b] = total_[b] + (std::size_t{rowOffset_} * totalCols_ + colOffset_) * sizes_[b];
}

std::size_t SceneBuffer::windowBytes() const
{
    return std::size_t{windowCols_} * windowRows_ * pixel_.getNumBytes();
}

// Counts from the total origin, while getWindowSample counts from the window's corner: with a
// column offset of 10, window column 0 is total column 10. Neither checks its arguments.
void* SceneBuffer::getTotalSample(unsigned int col, unsigned int row, unsigned short band) const
{
    return total_[band] + (std::size_t{row} * totalCols_ + col) * sizes_[band];
}

void* SceneBuffer::getWindowSample(unsigned int col, unsigned int row, unsigned short band) const
{
    return window_[band] + (std::size_t{row} * totalCols_ + col) * sizes_[band];
}

// The offset tests come first because the differences are unsigned. A window at column 10 with 5
// columns accepts 14 (4 < 5) and rejects 15.
bool SceneBuffer::inWindow(unsigned int col, unsigned int row) const
{
    return col >= colOffset_ && row >= rowOffset_ && col - colOffset_ < windowCols_ && row - rowOffset_ < windowRows_;
}

// Rounds up to a multiple: 13 with alignment 4 becomes 13 + (4 - 1) = 16. Multiples stay as they
// are, as does any value when the alignment is 0.
unsigned int SceneBuffer::addAlignment(unsigned int value, unsigned int alignment)
{
    if (alignment == 0 || value % alignment == 0)
        return value;
    return value + (alignment - value % alignment);
}

// Each source array is packed to the window's width, whereas the destination rows are a total
// width apart; hence a copy per row.
Status SceneBuffer::importDataBSQ(void** bands)
{
    for (unsigned short b = 0; b < getNumBands(); ++b) {
        const std::size_t rowBytes = std::size_t{windowCols_} * sizes_[b];
        const auto* from = static_cast<const std::uint8_t*>(bands[b]);
        for (unsigned int r = 0; r < windowRows_; ++r)
            std::memcpy(row(b, r), from + r * rowBytes, rowBytes);
    }
    return kSuccess;
}

// Expects one packed block, band after band; the read position runs on from one band into the
// next.
Status SceneBuffer::importDataBSQ(const void* data)
{
    const auto* from = static_cast<const std::uint8_t*>(data);
    for (unsigned short b = 0; b < getNumBands(); ++b) {
        const std::size_t rowBytes = std::size_t{windowCols_} * sizes_[b];
        for (unsigned int r = 0; r < windowRows_; ++r, from += rowBytes)
            std::memcpy(row(b, r), from, rowBytes);
    }
    return kSuccess;
}

// Expects whole pixels one after another without padding, each holding its bands in order.
Status SceneBuffer::importDataBIP(const void* data)
{
    const auto* from = static_cast<const std::uint8_t*>(data);
    const unsigned short bands = getNumBands();
    if (std::all_of(sizes_.begin(), sizes_.end(), [](unsigned int size) { return size == 1; })) {
        // Bytes: a plain loop per band instead of a copy per sample.
        const std::size_t stride = bands;
        for (unsigned int r = 0; r < windowRows_; ++r, from += stride * windowCols_)
            for (unsigned short b = 0; b < bands; ++b) {
                std::uint8_t* to = row(b, r);
                for (unsigned int c = 0; c < windowCols_; ++c)
                    to[c] = from[c * stride + b];
            }
        return kSuccess;
    }
    for (unsigned int r = 0; r < windowRows_; ++r) {
        for (unsigned int c = 0; c < windowCols_; ++c) {
            // Bands may differ in sample size, so the read position advances by each band's own
            // size.
            for (unsigned short b = 0; b < getNumBands(); ++b) {
                std::memcpy(row(b, r) + std::size_t{c} * sizes_[b], from, sizes_[b]);
                from += sizes_[b];
            }
        }
    }
    return kSuccess;
}

// Fetches the whole window before anything is stored, so a short read leaves the buffer's samples
// unchanged in both stream imports.
Status SceneBuffer::readWindow(IOStreamInf& stream, std::vector<std::uint8_t>& bytes) const
{
    try {
        bytes.resize(windowBytes());
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
    const auto count = static_cast<std::uint32_t>(bytes.size());
    return stream.read(bytes.data(), count) < count ? shortRead(stream) : kSuccess;
}

Status SceneBuffer::importDataBSQ(IOStreamInf& stream)
{
    std::vector<std::uint8_t> bytes;
    const Status status = readWindow(stream, bytes);
    return status ? status : importDataBSQ(static_cast<const void*>(bytes.data()));
}

Status SceneBuffer::importDataBIP(IOStreamInf& stream)
{
    std::vector<std::uint8_t> bytes;
    const Status status = readWindow(stream, bytes);
    return status ? status : importDataBIP(static_cast<const void*>(bytes.data()));
}

// Aligns the two windows at their top left corners and copies only the area they share.
Status SceneBuffer::importDataBand(unsigned short band, const SceneBuffer& source, unsigned short sourceBand)
{
    const unsigned int cols = std::min(source.windowCols_, windowCols_);
    const unsigned int rows = std::min(source.windowRows_, windowRows_);
    const std::size_t rowBytes = std::size_t{cols} * std::min(sizes_[band], source.sizes_[sourceBand]);
    for (unsigned int r = 0; r < rows; ++r)
        std::memcpy(row(band, r), source.row(sourceBand, r), rowBytes);
    return kSuccess;
}

// Works on the area both windows share, from their top left corners. Without noData it is a plain
// copy of the bands both buffers have, and fuzz plays no part.
Status SceneBuffer::importDataFuzzyNoData(const SceneBuffer& source, const BandPixel* noData, double fuzz)
{
    const unsigned int cols = std::min(source.windowCols_, windowCols_);
    const unsigned int rows = std::min(source.windowRows_, windowRows_);
    const unsigned short bands = std::min(getNumBands(), source.getNumBands());
    if (!noData) {
        for (unsigned short b = 0; b < bands; ++b) {
            const std::size_t rowBytes = std::size_t{cols} * std::min(sizes_[b], source.sizes_[b]);
            for (unsigned int r = 0; r < rows; ++r)
                std::memcpy(row(b, r), source.row(b, r), rowBytes);
        }
        return kSuccess;
    }
    const SampleType type = source.pixel_.getDataType();
    // The merge handles all bands as one C++ type, so the three data types must agree. noData may
    // have more bands than needed; the extra ones are ignored.
    if (pixel_.getDataType() != type || source.getNumBands() != getNumBands() ||
        noData->getNumBands() < getNumBands() || noData->getDataType() != type)
        return type == kSampleNone ? kUnsupportedDataType : kDataTypeMismatch;
    try {
        switch (type) {
        case kSampleUint8: merge<std::uint8_t>(source, *this, *noData, fuzz, cols, rows); break;
        case kSampleSint8: merge<std::int8_t>(source, *this, *noData, fuzz, cols, rows); break;
        case kSampleUint16: merge<std::uint16_t>(source, *this, *noData, fuzz, cols, rows); break;
        case kSampleSint16: merge<std::int16_t>(source, *this, *noData, fuzz, cols, rows); break;
        case kSampleFloat32: merge<float>(source, *this, *noData, fuzz, cols, rows); break;
        default: return kUnsupportedDataType;
        }
    } catch (const std::bad_alloc&) {
        throw UtilException(kOutOfMemory);
    }
    return kSuccess;
}

// Packs each band to the window's width. If bands is null, the caller receives the pointer array
// and one std::uint8_t array per band, each to be released with array delete; otherwise the
// caller's arrays must each hold a full window of their band.
Status SceneBuffer::exportDataBSQ(void**& bands) const
{
    if (!bands) {
        bands = new (std::nothrow) void*[getNumBands()]();
        if (!bands)
            return kOutOfMemory;
        for (unsigned short b = 0; b < getNumBands(); ++b) {
            bands[b] = new (std::nothrow) std::uint8_t[std::size_t{windowCols_} * windowRows_ * sizes_[b]];
            if (!bands[b])
                return kOutOfMemory;
        }
    }
    for (unsigned short b = 0; b < getNumBands(); ++b) {
        const std::size_t rowBytes = std::size_t{windowCols_} * sizes_[b];
        auto* to = static_cast<std::uint8_t*>(bands[b]);
        for (unsigned int r = 0; r < windowRows_; ++r)
            std::memcpy(to + r * rowBytes, row(b, r), rowBytes);
    }
    return kSuccess;
}

// Writes the bands one after another without gaps, windowBytes() in total. A block allocated here
// is a std::uint8_t array that the caller must release.
Status SceneBuffer::exportDataBSQ(void*& data) const
{
    if (!data) {
        data = new (std::nothrow) std::uint8_t[windowBytes()];
        if (!data)
            return kOutOfMemory;
    }
    auto* to = static_cast<std::uint8_t*>(data);
    for (unsigned short b = 0; b < getNumBands(); ++b) {
        const std::size_t rowBytes = std::size_t{windowCols_} * sizes_[b];
        for (unsigned int r = 0; r < windowRows_; ++r, to += rowBytes)
            std::memcpy(to, row(b, r), rowBytes);
    }
    return kSuccess;
}

Status SceneBuffer::exportDataBSQ(IOStreamInf& stream) const
{
    std::vector<std::uint8_t> bytes;
    try {
        bytes.resize(windowBytes());
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
    // For a window that is not empty the pointer is already set, so the overload fills this vector
    // instead of allocating.
    void* data = bytes.data();
    exportDataBSQ(data);
    const auto count = static_cast<std::uint32_t>(bytes.size());
    if (stream.write(bytes.data(), count) < count)
        return shortRead(stream);
    return kSuccess;
}

// Gives every sample a slot of band 0's size.
Status SceneBuffer::exportDataBIP(void*& data) const
{
    const unsigned int size = getNumBands() > 0 ? sizes_[0] : 1;
    if (size != 1 && size != 2 && size != 4)
        return kUnsupportedDataType;
    if (!data) {
        data = new (std::nothrow) std::uint8_t[std::size_t{windowCols_} * windowRows_ * getNumBands() * size];
        if (!data)
            return kOutOfMemory;
    }
    auto* to = static_cast<std::uint8_t*>(data);
    for (unsigned short b = 0; b < getNumBands(); ++b) {
        // Keeps the copy inside both the slot and the source sample when a band's size differs
        // from band 0's.
        const unsigned int bandSize = std::min(size, sizes_[b]);
        for (unsigned int r = 0; r < windowRows_; ++r) {
            const std::uint8_t* from = row(b, r);
            for (unsigned int c = 0; c < windowCols_; ++c) {
                // Index of the slot in the packed output: with 3 bands and 100 columns, row 2,
                // column 5, band 1 is (200 + 5) * 3 + 1 = 616, which at 2 bytes starts at byte
                // 1232.
                const std::size_t element = (std::size_t{r} * windowCols_ + c) * getNumBands() + b;
                std::memcpy(to + element * size, from + std::size_t{c} * sizes_[b], bandSize);
            }
        }
    }
    return kSuccess;
}

// Builds and writes one row at a time, so it needs memory for a single row only. Rows written
// before a failure stay in the stream.
Status SceneBuffer::exportDataBIP(IOStreamInf& stream) const
{
    const unsigned int size = getNumBands() > 0 ? sizes_[0] : 1;
    std::vector<std::uint8_t> line;
    try {
        line.resize(std::size_t{getNumBands()} * size * windowCols_);
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
    for (unsigned int r = 0; r < windowRows_; ++r) {
        for (unsigned short b = 0; b < getNumBands(); ++b) {
            const unsigned int bandSize = std::min(size, sizes_[b]);
            for (unsigned int c = 0; c < windowCols_; ++c)
                std::memcpy(line.data() + (std::size_t{c} * getNumBands() + b) * size,
                            row(b, r) + std::size_t{c} * sizes_[b], bandSize);
        }
        const auto count = static_cast<std::uint32_t>(line.size());
        if (stream.write(line.data(), count) < count)
            return shortRead(stream);
    }
    return kSuccess;
}

// The strides are in bytes, so one routine serves several layouts. For 3 one-byte bands, strides
// of 3, 3 * columns and 1 interleave by pixel, while 1, columns and columns * rows store band
// after band. Bytes between samples are not written.
Status SceneBuffer::exportData(void* data, unsigned int pixelStride, unsigned int rowStride,
                               unsigned int bandStride) const
{
    auto* to = static_cast<std::uint8_t*>(data);
    for (unsigned short b = 0; b < getNumBands(); ++b) {
        for (unsigned int r = 0; r < windowRows_; ++r) {
            const std::uint8_t* from = row(b, r);
            for (unsigned int c = 0; c < windowCols_; ++c)
                std::memcpy(to + std::size_t{b} * bandStride + std::size_t{r} * rowStride +
                                std::size_t{c} * pixelStride,
                            from + std::size_t{c} * sizes_[b], sizes_[b]);
        }
    }
    return kSuccess;
}

// Reverses the samples in place, within the window only, so a second call restores them. Bands
// whose samples are not 2, 4 or 8 bytes wide are left alone.
void SceneBuffer::byteSwap()
{
    for (unsigned short b = 0; b < getNumBands(); ++b) {
        const unsigned int size = sizes_[b];
        if (size != 2 && size != 4 && size != 8)
            continue;
        for (unsigned int r = 0; r < windowRows_; ++r) {
            std::uint8_t* sample = row(b, r);
            for (unsigned int c = 0; c < windowCols_; ++c, sample += size)
                std::reverse(sample, sample + size);
        }
    }
}

} // namespace Sid
