#pragma once

#include "sid/gen3/DecodeBase.h"
#include "sid/support/Geometry.h"

#include <cstdint>
#include <memory>
#include <vector>

// The line pipeline of the inverse wavelet: one segment per synthesis level, each producing the rows of
// its level on demand, top to bottom, over the columns that the region needs.

namespace Sid {

/// Which samples of one axis a level synthesises and which coefficients it needs for them.
struct PipeAxis {
    int n = 0;               // samples at this level
    int first = 0, last = 0; // samples wanted
    int low0 = 0, low1 = -1; // low-pass coefficients needed
    int high0 = 0, high1 = -1;
    int p0 = 0, p1 = -1; // interleaved positions held

    static PipeAxis support(int first, int last, int n);
    int held() const { return p1 - p0 + 1; }
};

/// One level of the pipeline for every component.
class PipeSeg {
public:
    /// `coarser` is null for the coarsest level, which reads band 0.
    PipeSeg(int level, const PipeAxis& columns, int rows, std::uint16_t components, PipeSeg* coarser,
            const Gen3CoefficientSource& source);
    virtual ~PipeSeg() = default;

    /// Synthesises row `y` (rows are asked for in increasing order); out[c] points at the sample of the
    /// first wanted column, valid until the next call.
    Status getRow(int y, const int** out);
    const PipeAxis& columns() const { return columns_; }

private:
    using Row = std::vector<int>; // components x held positions
    struct Slot {
        int key = -1;
        Row row;
    };

    static Slot* find(Slot (&slots)[2], int k, int keep);
    Status fetch(int band, int row, int c0, int c1, int parity, Row& into);
    Status loadLow(int k, Row& into);
    Status detail(int k, int keep, const Row*& out);
    Status even(int k, int keep, const Row*& out);
    void horizontal(Row& row) const;
    int mirrorHigh(int k) const { return k < 0 ? 0 : k >= highRows_ ? highRows_ - 1 : k; }

    int level_;
    PipeAxis columns_;
    int rows_;
    int highRows_;
    std::uint16_t components_;
    PipeSeg* coarser_;
    const Gen3CoefficientSource& source_;
    std::vector<int*> lines_;
    std::vector<const int*> coarse_;
    Row low_;
    Slot details_[2];
    Slot evens_[2];
    Row out_;
};

/// The segments of one decode, finest last.
class Pipe {
public:
    /// Null when memory runs out. `levelOffset` levels of the image lie below the output; with a
    /// positive offset the band in the low-pass position above the synthesised levels is added.
    static std::unique_ptr<Pipe> create(std::uint8_t levels, std::int8_t levelOffset, std::uint16_t components,
                                        const GeomRect<int, true>& region, unsigned int height, unsigned int width,
                                        const Gen3CoefficientSource& source);
    virtual ~Pipe() = default;

    /// The rows of the region (increasing, inside the image) into lines[c] + i * width for the i-th row.
    Status fillPipe(const GeomRect<int, true>& rows, int** lines, unsigned int width);

private:
    Pipe(const Gen3CoefficientSource& source) : source_(source) {}

    std::uint8_t levels_ = 0;
    std::int8_t levelOffset_ = 0;
    std::uint16_t components_ = 0;
    GeomRect<int, true> region_;
    int height_ = 0;
    int nextRow_ = 0;
    const Gen3CoefficientSource& source_;
    std::vector<std::unique_ptr<PipeSeg>> segments_;
    std::vector<int*> lines_;
    std::vector<const int*> rows_;
};

} // namespace Sid
