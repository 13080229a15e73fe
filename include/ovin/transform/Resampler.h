#pragma once

#include <ovin/base/Export.h>

#include <cstdint>

namespace Ovin {

namespace Resample {
/// The resampling kernels. Nearest neighbour has no kernel object: it is served by `Scale`.
enum FilterTypes : int {
    kNearest = 0,
    kTriangle = 1,
    kCubic = 2,    ///< Hermite
    kBell = 3,     ///< quadratic B-spline
    kBSpline = 4,  ///< cubic B-spline
    kLanczos3 = 5, ///< three lobes
    kMitchell = 6, ///< B = C = 1/3
};
} // namespace Resample

/// One weighted tap: a float weight and the input sample (a column or a row) it reads.
struct Contributer {
    float weight;
    std::int32_t index;
};

/// The taps of one output sample, in the order of their position along the axis.
struct ContributerList {
    Contributer* first;
    std::int32_t count;
};

/// A resampling kernel: its support half-width and its value at an offset, in input samples. Positions carry no
/// half-sample offset: output sample 0 sits on input sample 0. Taps that fall outside the input are reflected
/// about sample 0 (not repeated) and about the last sample (repeated) until they land inside. A sample's weights
/// are divided by their sum when it is more than 1e-6 away from 1, so flat areas stay flat.
class OVIN_API Resampler {
public:
    explicit Resampler(double threshold) : threshold_(threshold) {}
    virtual ~Resampler() = default;
    virtual double width() const = 0;
    virtual double filter(double t) const = 0;
    /// Fills `lists[0 .. outputCount)` and the shared `pool` for a horizontal pass; `scale` is output over input
    /// width. The pool must hold `reservation(scale) * outputCount` taps.
    void setColumns(const double& scale, int inputCount, int outputCount, ContributerList* lists,
                    Contributer* pool) const;
    /// Taps reserved per output sample at `scale`. Throws `ImageFilterException*` for a scale of 0 or less, or
    /// one so small that the taps of one sample could not be counted.
    std::int64_t reservation(double scale) const;
    /// The cut-off given at creation; the tables drop only weights that are exactly zero.
    double threshold() const { return threshold_; }
    /// A new kernel of `type` (1 to 6) that the caller owns; null for any other value.
    static Resampler* create(Resample::FilterTypes type, double threshold);

private:
    double threshold_;
};

class OVIN_API TriangleResampler final : public Resampler {
public:
    using Resampler::Resampler;
    double width() const override { return 1.0; }
    double filter(double t) const override;
};

class OVIN_API CubicResampler final : public Resampler {
public:
    using Resampler::Resampler;
    double width() const override { return 1.0; }
    double filter(double t) const override;
};

class OVIN_API BellResampler final : public Resampler {
public:
    using Resampler::Resampler;
    double width() const override { return 1.5; }
    double filter(double t) const override;
};

class OVIN_API BSplineResampler final : public Resampler {
public:
    using Resampler::Resampler;
    double width() const override { return 2.0; }
    double filter(double t) const override;
};

/// Its value at a non-zero integer offset is about 1e-17, not 0, so such taps stay in the tables.
class OVIN_API Lanczos3Resampler final : public Resampler {
public:
    using Resampler::Resampler;
    double width() const override { return 3.0; }
    double filter(double t) const override;
};

class OVIN_API MitchellResampler final : public Resampler {
public:
    using Resampler::Resampler;
    double width() const override { return 2.0; }
    double filter(double t) const override;
};

/// The taps of output row `outputIndex` of a vertical pass, written from `taps[0]` on, their number in `count`.
/// `halfWidth` is the kernel's width clamped to the input extent and, when reducing, divided by `scale`;
/// `inverseScale` is 1 / `scale` and is read only when `scale` < 1.
OVIN_API void YResampleContributers(Resampler* kernel, int inputCount, int outputIndex, const double& inverseScale,
                                    const double& scale, const double& halfWidth, Contributer* taps, int& count);

class OVIN_API ResampleFilter {
public:
    /// The smallest odd number of input samples a kernel of `type` needs around one output sample at this scale.
    /// Throws `ImageFilterException*` for an extent below 1, or a reduction whose width an int cannot hold.
    static int minimumInputWidth(int inputExtent, int outputExtent, Resample::FilterTypes type);
};

} // namespace Ovin
