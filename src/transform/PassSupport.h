#pragma once

#include <ovin/base/StringBuffer.h>
#include <ovin/color/BitonalModel.h>
#include <ovin/color/RgbGrayModel.h>
#include <ovin/color/RgbModel.h>
#include <ovin/rows/ImageFilterException.h>
#include <ovin/transform/XResamplers.h>

#include "rows/NoValidInputs.h"

#include <cstdint>

// What the resampling passes share in construction.

namespace Ovin::PassSupport {

constexpr double kThresholdEight = 0.0001;
constexpr double kThreshold16 = 1e-6;
constexpr double kThresholdFloat = 1e-10;

/// The most memory that one pass may hold for its tap table or its window of rows. A row so wide that its
/// table or window would pass this (a header's width no real image has, at hundreds of millions of columns)
/// is refused when the pass is built, before the memory is taken.
constexpr std::uint64_t kMostWorkingBytes = std::uint64_t(256) << 20;

[[noreturn]] inline void throwStage(const char* name)
{
    throw new ImageFilterException(AsciiStringBuffer(name), ImageFilterException::kStageFailure);
}

template <ResampleLayout Layout> constexpr const char* xName()
{
    switch (Layout) {
    case ResampleLayout::kBitonal: return "BitonalXResampler";
    case ResampleLayout::kGray: return "GrayXResampler";
    case ResampleLayout::kData16: return "Data16XResampler";
    case ResampleLayout::kFloat32: return "Float32XResampler";
    default: return "RgbXResampler";
    }
}

template <ResampleLayout Layout> inline double thresholdOf()
{
    if constexpr (Layout == ResampleLayout::kData16)
        return kThreshold16;
    else if constexpr (Layout == ResampleLayout::kFloat32)
        return kThresholdFloat;
    else
        return kThresholdEight;
}

/// Connects `input` in the layout the pass works in; the filter base owns it afterwards. Throws type 1, leaving
/// the input with the caller, when no conversion exists.
template <ResampleLayout Layout> inline void connectAs(ImageFilter& filter, RowProviderInterface* input)
{
    bool connected = false;
    if constexpr (Layout == ResampleLayout::kBitonal)
        connected = filter.connectInput(input, BitonalModel());
    else if constexpr (Layout == ResampleLayout::kGray)
        connected = filter.connectInput(input, RgbGrayModel());
    else if constexpr (Layout == ResampleLayout::kRgb)
        connected = filter.connectInput(input, RgbModel(32));
    else
        connected = filter.connectInput(input);
    if (!connected)
        throwNoValidInputs();
}

} // namespace Ovin::PassSupport
