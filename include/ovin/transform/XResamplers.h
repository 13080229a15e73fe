#pragma once

#include <ovin/base/Export.h>
#include <ovin/pixel/DataBuffer.h>
#include <ovin/rows/ImageFilter.h>
#include <ovin/transform/Resampler.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace Ovin {

class ColumnTable;

/// The pixel layouts that the resampling passes work in.
enum class ResampleLayout : int {
    kBitonal = 0, ///< 1-bit rows in, 8-bit gray rows out
    kGray = 1,
    kData16 = 2,  ///< unsigned 16-bit samples
    kFloat32 = 3, ///< float samples, with an optional no-data value
    kRgb = 4,     ///< bytes red, green, blue, alpha
};

/// What a horizontal pass offers a consumer: skipping a row without computing it.
class OVIN_API XResampler {
public:
    virtual ~XResampler() = default;
    /// Consumes one input row without producing output: a row composer below passes over it without composing;
    /// any other input reads it into `buffer`, which holds one input row.
    virtual void skipNextRow(DataBuffer& buffer);
    /// Registers the input that `skipNextRow` consumes; the filter base owns it.
    virtual void setInput(RowProviderInterface* input);

protected:
    XResampler() = default;

private:
    bool isComposer_ = false;
    RowProviderInterface* input_ = nullptr;
};

/// A horizontal resampling pass: every row of the input, one at a time, brought to `outputWidth` samples through a
/// kernel. Construction builds the whole tap table and reads nothing. Throws `ImageFilterException*` type 1 when
/// the input's model cannot be brought into the pass's layout (the input then stays with the caller) and type 2
/// for a kernel outside 1 to 6 or a width below 1.
template <ResampleLayout Layout> class OVIN_API XResamplerOf : public ImageFilter, public XResampler {
public:
    ~XResamplerOf() override;
    /// The next row; asking past the last row asks the input for one more.
    void getNextRow(DataBuffer& row) override;
    int rowsRemaining() override;
    /// Passes over one row, using the pass's own row buffer; nothing after the last row.
    void skipNextRow(DataBuffer& buffer) override;
    void convertColor(ImagePixel& pixel) const override;

protected:
    XResamplerOf(RowProviderInterface* input, int outputWidth, Resample::FilterTypes type, const float* noDataValue,
                 bool alpha);

private:
    void resampleRow(const unsigned char* in, unsigned char* out) const;
    void resampleColumns(const unsigned char* in, unsigned char* out, int from, int to) const;

    DataBuffer row_;
    int rows_ = 0;
    int delivered_ = 0;
    int outputWidth_ = 0;
    std::uint16_t highest_ = 0;
    double noData_ = 0.0;
    bool hasNoData_ = false;
    bool holes_ = false;
    std::vector<Contributer> pool_;
    std::vector<ContributerList> lists_;
    std::unique_ptr<ColumnTable> columns_; ///< the outputs that the vector bodies serve, if any
    std::vector<std::uint8_t> fullRow_;    ///< bitonal: the outputs of a row of black alone, once one came
};

/// 1-bit rows to 8-bit gray; gray 0 is transparent when the input's black is. `convertColor` turns a bitonal
/// pixel into a gray one of the same value byte, so white 1 becomes gray 1, not 255.
class OVIN_API BitonalXResampler final : public XResamplerOf<ResampleLayout::kBitonal> {
public:
    BitonalXResampler(RowProviderInterface* input, int outputWidth, Resample::FilterTypes type);
};

/// 8-bit gray rows, connected through the gray model.
class OVIN_API GrayXResampler final : public XResamplerOf<ResampleLayout::kGray> {
public:
    GrayXResampler(RowProviderInterface* input, int outputWidth, Resample::FilterTypes type);
};

/// Unsigned 16-bit samples in the input's own model, clamped to its bits used.
class OVIN_API Data16XResampler final : public XResamplerOf<ResampleLayout::kData16> {
public:
    /// `noDataValue`, when given, marks missing samples as the float pass's does: no output is blended with them.
    Data16XResampler(RowProviderInterface* input, int outputWidth, Resample::FilterTypes type,
                     const float* noDataValue = nullptr);
};

/// Float samples in the input's own model; results stay within the samples they are made from. Samples equal to
/// `*noDataValue` (read once, when not null) are missing.
class OVIN_API Float32XResampler final : public XResamplerOf<ResampleLayout::kFloat32> {
public:
    Float32XResampler(RowProviderInterface* input, int outputWidth, Resample::FilterTypes type,
                      const float* noDataValue);
};

/// 32-bit RGBA rows. With `alpha` over a 32-bit-used model, pixels of alpha 0 are holes that lend their weight to
/// the nearest opaque tap; otherwise alpha is resampled like a colour.
class OVIN_API RgbXResampler final : public XResamplerOf<ResampleLayout::kRgb> {
public:
    RgbXResampler(RowProviderInterface* input, int outputWidth, Resample::FilterTypes type, bool alpha);
};

} // namespace Ovin
