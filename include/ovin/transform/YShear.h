#pragma once

#include <ovin/base/Export.h>
#include <ovin/base/Extents.h>
#include <ovin/pixel/DataBuffer.h>
#include <ovin/pixel/ImagePixel.h>
#include <ovin/rows/ImageFilter.h>
#include <ovin/transform/Shear.h>

#include <memory>
#include <vector>

namespace Ovin {

/// A window of the last few rows of a stream. Its bytes and data pointer are those of the newest row, so it can be
/// handed to any provider's `getNextRow`; `scroll` makes the oldest row the newest without moving a pixel.
class OVIN_API ScrollingDataBuffer : public DataBuffer {
public:
    ScrollingDataBuffer() = default;
    /// `rows` rows (at least 1) of `rowBytes` bytes each. Throws `std::bad_alloc`.
    ScrollingDataBuffer(int rows, int rowBytes);
    ScrollingDataBuffer(const ScrollingDataBuffer&) = delete;
    ~ScrollingDataBuffer() override;

    int numBytes() const override { return rowBytes_; }
    unsigned char* dataPtr() override { return rows_ ? window()[rows_ - 1] : nullptr; }
    const unsigned char* dataPtr() const override { return rows_ ? window()[rows_ - 1] : nullptr; }
    /// Keeps the row count and gives every row `bytes` bytes.
    void setSize(int bytes) override { set(rows_ > 0 ? rows_ : 1, bytes); }
    /// Copies the other buffer's bytes, as many as fit, into the newest row.
    ScrollingDataBuffer& operator=(const DataBuffer& other) override;
    ScrollingDataBuffer& operator=(const ScrollingDataBuffer& other)
    {
        return *this = static_cast<const DataBuffer&>(other);
    }
    /// Frees the rows; for `rowBytes` above 0 makes `rows` new ones.
    virtual void set(int rows, int rowBytes);

    /// The oldest row becomes the newest.
    void scroll()
    {
        if (rows_ > 0)
            first_ = first_ + 1 == rows_ ? 0 : first_ + 1;
    }
    int numRows() const { return rows_; }
    /// The rows from the oldest (0) to the newest (`numRows() - 1`), valid until the next `scroll` or `set`.
    unsigned char* const* window() const { return pointers_.data() + first_; }

private:
    int rows_ = 0;
    int rowBytes_ = 0;
    int first_ = 0;
    std::unique_ptr<unsigned char[]> block_;
    // Every row twice in order, so that any `rows_` consecutive entries are the window.
    std::vector<unsigned char*> pointers_;
};

/// The base of the streaming vertical shears: column x moves by about -s * x plus a constant that keeps every row
/// index at least 0, and the output is W wide and H + ceil(|s| * (W - 1)) high, the uncovered pixels taking the
/// fill colour. Note the sign: a positive factor moves the left columns down against the right ones, the opposite
/// of the paged vertical shear.
///
/// At most ceil(|s| * (W - 1)) + 16 input rows are held at once, and each column keeps only the rows that it has yet
/// to deliver and a few more: about half of that in all. `getNextRow` writes W pixels and does not count rows: rows
/// asked for beyond the end continue as if the input went on with fill rows.
class OVIN_API YShear : public ImageFilter, public ShearInterface {
public:
    ~YShear() override;
    int rowsRemaining() override { return outputSize_.height - outputRow_; }
    /// Where the shear puts a pixel: row `o.y` of column `o.x` goes down by the column's offset.
    void transform(Offset& o) const;

protected:
    /// Rows that the interpolating shears blend at a time.
    static constexpr int kBatchRows = 16;

    YShear() = default;
    /// Sizes the shear and its window, then connects `input` in `model` and converts the fill. Throws
    /// `ImageFilterException*` type 2 `name` before connecting anything for a non-finite factor or sizes that do not
    /// fit, type 2 `name` when the converted fill is not of `pixelType`, and type 1 when the input cannot be
    /// converted (the caller keeps it then).
    void construct(RowProviderInterface* input, double s, const ImagePixel& fill, int width, const DataModel& model,
                   int pixelBytes, DataModelAttributes::PixelType pixelType, bool roundOffsets, const char* name);
    /// Reads the next input row, or fill once the input is exhausted, into every band as its newest row.
    void load();
    void fillRow(unsigned char* row) const;

    /// The row that the input writes into.
    ScrollingDataBuffer window_;
    ImagePixel fill_;
    double shear_ = 0;
    double extent_ = 0;
    int outputRow_ = 0;
    int inputRowsRead_ = 0;
    int windowRows_ = 1;
    Size outputSize_;
    int width_ = 0;
    int inputHeight_ = 0;
    int pixelBytes_ = 1;
    int storeBytes_ = 1; ///< bytes of a pixel in `store_`: 3 for RGB that uses 24 bits, else `pixelBytes_`
    RowProviderInterface* firstInput_ = nullptr;
    std::vector<int> offsets_;
    /// Runs of columns that share one offset and whether they are copied unblended: first column, count,
    /// offset.
    struct Run {
        int first, count, offset;
        bool copied;
        int band;
    };
    std::vector<Run> runs_;
    /// Neighbouring columns kept together: a band holds, in a ring, as many rows of its columns as the column of
    /// it that moves least needs, each column's pixel of a row delivered `windowRows_ - 1 - offset` rows after it
    /// was read.
    struct Band {
        int first, count, depth;
        std::size_t at; // the first byte of its rows in `store_`
        int newest;     // the ring slot of the row read last
    };
    std::vector<Band> bands_;
    std::unique_ptr<unsigned char[]> store_;
    /// Run `run`'s columns in the window row at its offset, or in the one that holds them `ahead` rows on.
    const unsigned char* rowOf(const Run& run, int ahead = 0) const;
    /// `row`, a row of the window, laid out as the store keeps it.
    unsigned char* stored(unsigned char* row) const;
    /// Writes run `run`'s stored pixels `from` to their place in the output row `out`.
    void deliver(unsigned char* out, const Run& run, const unsigned char* from) const;
};

/// One streaming vertical shear for gray or RGBA pixels, rounding or interpolating.
///
/// The rounding shears move each column by floor(t + 0.5) rows, t = s * x (s >= 0) or s * (x - (W - 1)) (s < 0);
/// the interpolating ones by ceil(t) and blend each pixel with the one above it by ceil(t) - t, so the first and
/// last pixel of a column are blended with the fill. Both gray shears report "GrayYShearInterpolated" when the
/// fill is not a gray pixel after conversion. The RGBA shears' flag says whether alpha is blended like the colour
/// bytes; clear, every pixel keeps the alpha of the pixel it came from, and RGB that uses 24 bits is held in three
/// bytes a pixel and comes out as such, its fourth byte 255.
template <ShearDetail::Layout L, bool Interpolate> class YShearOf final : public YShear {
public:
    YShearOf(RowProviderInterface* input, const double& s, ImagePixel fill) requires(L == ShearDetail::Layout::Gray)
    {
        build(input, s, fill, -1, false);
    }
    YShearOf(RowProviderInterface* input, const double& s, ImagePixel fill,
             int width) requires(L == ShearDetail::Layout::Gray)
    {
        build(input, s, fill, width, false);
    }
    YShearOf(RowProviderInterface* input, const double& s, ImagePixel fill,
             bool alpha) requires(L == ShearDetail::Layout::Rgba)
    {
        build(input, s, fill, -1, alpha);
    }
    YShearOf(RowProviderInterface* input, const double& s, ImagePixel fill, int width,
             bool alpha) requires(L == ShearDetail::Layout::Rgba)
    {
        build(input, s, fill, width, alpha);
    }
    void getNextRow(DataBuffer& row) override;
    /// Moves `rows` output rows on without writing them; the input is read as for those rows. For `rows` <= 0 only
    /// the row counter moves.
    void skipRows(int rows) override;

private:
    void build(RowProviderInterface* input, double s, const ImagePixel& fill, int width, bool alpha);
    /// Takes each column's share of its current pixel into the carries, and writes the blended row when `out`
    /// is given.
    void blendRow(unsigned char* out);
    /// The same for the columns of one run, their pixels at `from`.
    void blendRun(const Run& run, const unsigned char* from, unsigned char* out);
    /// Blends the `rows` rows read last into the batch, the oldest first.
    void blendBatch(int rows);

    bool alpha_ = false;
    /// Blended rows not yet given out: `batchNext_` to `batchRows_` of `batch_`.
    std::vector<unsigned char> batch_;
    int batchNext_ = 0;
    int batchRows_ = 0;
    std::vector<unsigned char> tables_;
    std::vector<std::uint32_t> carries_;
    std::vector<unsigned char> grayCarries_;
};

using GrayYShearRounded = YShearOf<ShearDetail::Layout::Gray, false>;
using GrayYShearInterpolated = YShearOf<ShearDetail::Layout::Gray, true>;
using RgbYShearRounded = YShearOf<ShearDetail::Layout::Rgba, false>;
using RgbYShearInterpolated = YShearOf<ShearDetail::Layout::Rgba, true>;

extern template class OVIN_API YShearOf<ShearDetail::Layout::Gray, false>;
extern template class OVIN_API YShearOf<ShearDetail::Layout::Gray, true>;
extern template class OVIN_API YShearOf<ShearDetail::Layout::Rgba, false>;
extern template class OVIN_API YShearOf<ShearDetail::Layout::Rgba, true>;

/// A new streaming vertical shear of `input` by `s` (the sign convention of `YShear`): gray shears for bitonal,
/// gray and 1- or 8-bit plain data, RGBA shears for palette and RGB images and, when `transparency` is set, for
/// gray images whose alpha table is not all opaque. Null, leaving the input with the caller, for any other model.
/// The caller owns the result, which owns `input`; construction exceptions pass through.
OVIN_API RowProviderInterface* newPipelinedYShear(RowProviderInterface* input, const double& s, ImagePixel fill,
                                                  Shear::Quality quality, bool transparency);

} // namespace Ovin
