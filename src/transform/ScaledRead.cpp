#include <ovin/codec/FileReadDescriptor.h>
#include <ovin/rows/RowProviderInterface.h>
#include <ovin/session/Internal.h>
#include <ovin/transform/ReorientFilter.h>
#include <ovin/transform/ResampleFactory.h>
#include <ovin/transform/Scale.h>

#include "codec/FileReadDescriptorImp.h"

#include <cmath>
#include <limits>
#include <memory>

namespace Ovin {

namespace {

/// `extent × scale` to the nearest integer, ties to even, at least 1; false when it does not fit an int.
bool scaledExtent(int extent, double scale, int& result)
{
    const double value = std::nearbyint(static_cast<double>(extent) * scale);
    if (!std::isfinite(value) || value > std::numeric_limits<int>::max())
        return false;
    result = value < 1.0 ? 1 : static_cast<int>(value);
    return true;
}

/// The frame's rows at `target`, still in the order the frame stores them.
RowProviderInterface* scaledStoredRows(FileReadDescriptorImp* imp, const Size& data, const Size& target,
                                       Resample::FilterTypes filter)
{
    std::unique_ptr<RowProviderInterface> rows;
    Size available;
    Size readSize;
    if (imp->getAvailableResolution(data, target, available, readSize)) {
        if (available == target)
            return imp->read(data, Offset(0, 0), target);
        rows.reset(imp->read(data, Offset(0, 0), readSize));
        if (!rows)
            return nullptr;
    } else {
        rows.reset(imp->read());
        if (!rows)
            return nullptr;
    }
    if (filter == Resample::kNearest)
        return newScaleFilter(rows.release(), target);
    // A chain that fails to build takes the rows down with it; only a null result leaves them here.
    RowProviderInterface* input = rows.release();
    RowProviderInterface* scaled = newResampleFilter(input, target, filter, true, false, false, nullptr);
    if (!scaled)
        delete input;
    return scaled;
}

} // namespace

RowProviderInterface* FileReadDescriptor::scaledRead(const double& scale, Resample::FilterTypes filter)
{
    if (!std::isfinite(scale))
        return nullptr;
    FileReadDescriptorImp* imp = Internal::getRep(this);
    Size data;
    imp->getDataSize(data);
    if (data.width < 1 || data.height < 1)
        return nullptr;
    Size target;
    if (!scaledExtent(data.width, scale, target.width) || !scaledExtent(data.height, scale, target.height))
        return nullptr;
    RowProviderInterface* scaled = scaledStoredRows(imp, data, target, filter);
    const Orientation stored = imp->dataOrientation();
    if (!scaled || stored == kOrientationNormal)
        return scaled;
    // The filter owns the rows from here on, even when it throws.
    return new ReorientFilter(scaled, stored);
}

} // namespace Ovin
