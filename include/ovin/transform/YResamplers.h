#pragma once

#include <ovin/base/Export.h>
#include <ovin/pixel/DataBuffer.h>
#include <ovin/rows/ImageFilter.h>
#include <ovin/transform/Resampler.h>
#include <ovin/transform/XResamplers.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace Ovin {

/// A vertical resampling pass: `height` rows of the input's width, each a weighted sum of a few input rows, which
/// are read once, in order, into a window of at most the input height. Construction reads the first rows of the
/// window. Throws `ImageFilterException*` type 1 when the input's model cannot be brought into the pass's layout
/// (the input then stays with the caller), type 2 for a kernel outside 1 to 6, a height below 1 or an input
/// without rows. The caller must not ask for more rows than `rowsRemaining()`.
template <ResampleLayout Layout> class OVIN_API YResamplerOf : public ImageFilter {
public:
    ~YResamplerOf() override;
    void getNextRow(DataBuffer& row) override;
    int rowsRemaining() override;

protected:
    YResamplerOf(RowProviderInterface* input, int height, Resample::FilterTypes type, const float* noDataValue,
                 bool alpha);

private:
    void calculateContributers();
    const unsigned char* inputRow(int index);

    int outputHeight_ = 0;
    int outputRow_ = 0;
    int inputHeight_ = 0;
    int width_ = 0;
    int loaded_ = 0; ///< input rows read so far; row r sits in window slot r mod window size
    std::vector<DataBuffer> window_;
    std::uint16_t highest_ = 0;
    double scale_ = 1.0;
    double halfWidth_ = 0.0;
    double inverseScale_ = 1.0;
    std::unique_ptr<Resampler> kernel_;
    std::vector<Contributer> taps_;
    int tapCount_ = 0;
    std::vector<float> denseWeights_;
    std::vector<double> scratch_;
    std::vector<const unsigned char*> rows_;
    std::vector<double> sums_;
    std::vector<float> lows_;
    std::vector<float> highs_;
    bool holes_ = false;
    bool hasNoData_ = false;
    double noData_ = 0.0;
};

class OVIN_API GrayYResampler final : public YResamplerOf<ResampleLayout::kGray> {
public:
    GrayYResampler(RowProviderInterface* input, int height, Resample::FilterTypes filter);
};

class OVIN_API Data16YResampler final : public YResamplerOf<ResampleLayout::kData16> {
public:
    /// `noDataValue`, when given, marks missing samples as the float pass's does: no output is blended with them.
    Data16YResampler(RowProviderInterface* input, int height, Resample::FilterTypes filter,
                     const float* noDataValue = nullptr);
};

class OVIN_API Float32YResampler final : public YResamplerOf<ResampleLayout::kFloat32> {
public:
    Float32YResampler(RowProviderInterface* input, int height, Resample::FilterTypes filter, const float* noDataValue);
};

class OVIN_API RgbYResampler final : public YResamplerOf<ResampleLayout::kRgb> {
public:
    RgbYResampler(RowProviderInterface* input, int height, Resample::FilterTypes filter, bool alpha);
};

} // namespace Ovin
