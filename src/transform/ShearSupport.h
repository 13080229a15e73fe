#pragma once

#include <ovin/base/StringBuffer.h>
#include <ovin/color/RgbGrayModel.h>
#include <ovin/color/RgbModel.h>
#include <ovin/pixel/DataModel.h>
#include <ovin/pixel/ImagePixel.h>
#include <ovin/rows/ImageFilterException.h>
#include <ovin/rows/RowProviderInterface.h>

#include <memory>
#include <utility>

// What the shears and the rotation share.

namespace Ovin::ShearSupport {

[[noreturn]] inline void fail(const char* name)
{
    throw new ImageFilterException(AsciiStringBuffer(name), ImageFilterException::kStageFailure);
}

/// Whether a gray model has some level whose alpha is below `opaque`.
inline bool grayWithAlphaBelow(const DataModel& model, int opaque)
{
    auto* gray = dynamic_cast<const RgbGrayModel*>(&model);
    if (!gray)
        return false;
    for (int i = 0; i < 256; ++i)
        if (gray->alpha(static_cast<unsigned char>(i)) < opaque)
            return true;
    return false;
}

/// The model of a shear's output: that of its input as connected, so that the channel order, a gray alpha table or
/// a palette come through. RGB takes the bits used that the shear asked for in `wanted`.
inline std::unique_ptr<DataModel> outputModelOf(const RowProviderInterface& connected, const DataModel& wanted)
{
    const DataModel* have = connected.dataModel();
    if (!have)
        return std::unique_ptr<DataModel>(wanted.clone());
    if (have->dataModelType() == DataModelAttributes::kModelRgb &&
        wanted.dataModelType() == DataModelAttributes::kModelRgb &&
        have->bitsUsedPerPixel() != wanted.bitsUsedPerPixel())
        return std::make_unique<RgbModel>(
            wanted.bitsUsedPerPixel() <= 24 ? RgbModelAttributes::kThreeChannels : RgbModelAttributes::kFourChannels,
            have->channelOrder() == DataModelAttributes::kOrderBgra ? DataModelAttributes::kOrderBgra
                                                                    : DataModelAttributes::kOrderRgba);
    return std::unique_ptr<DataModel>(have->clone());
}

/// An RGBA fill in the byte order of pixels of `model`: blue first for a blue-first model.
inline void fillInOrderOf(const DataModel& model, ImagePixel& fill)
{
    if (fill.type() == DataModelAttributes::kPixelRgba && model.channelOrder() == DataModelAttributes::kOrderBgra)
        std::swap(fill.data()[0], fill.data()[2]);
}

} // namespace Ovin::ShearSupport
