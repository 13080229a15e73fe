#include <ovin/codec/FileReadDescriptor.h>
#include <ovin/rows/RowProviderInterface.h>
#include <ovin/session/Internal.h>
#include <ovin/transform/ReorientFilter.h>
#include <ovin/transform/ResampleFactory.h>
#include <ovin/transform/Scale.h>

#include "codec/CodecCauses.h"
#include "codec/FileReadDescriptorImp.h"
#include "transform/KernelCause.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

namespace Ovin {

namespace {

/// `value` as the shortest text that reads back as it, without the locale.
std::string numberText(double value)
{
    char text[32] = {};
    const auto end = std::to_chars(text, text + sizeof text - 1, value).ptr;
    return std::string(text, end);
}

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
    FileReadDescriptorImp* imp = Internal::getRep(this);
    if (!std::isfinite(scale) || scale <= 0) {
        imp->refuse("the scale " + numberText(scale) + " is not a number above 0");
        return nullptr;
    }
    if (!isKnownKernel(filter)) {
        imp->refuse(unknownKernelCause(filter));
        return nullptr;
    }
    Size data;
    imp->getDataSize(data);
    if (data.width < 1 || data.height < 1) {
        const std::unique_ptr<RowProviderInterface> none(imp->read()); // which says why there is no frame
        return nullptr;
    }
    Size target;
    if (!scaledExtent(data.width, scale, target.width) || !scaledExtent(data.height, scale, target.height)) {
        imp->refuse("the scale " + numberText(scale) + " makes a side of more pixels than an int holds");
        return nullptr;
    }
    imp->refuse({});
    RowProviderInterface* scaled = scaledStoredRows(imp, data, target, filter);
    if (!scaled && imp->failureCause().empty())
        imp->refuse("no scaling serves the frame's pixel layout" +
                    (dataModel() ? ", " + layoutOf(*dataModel()) : std::string()));
    const Orientation stored = imp->dataOrientation();
    if (!scaled || stored == kOrientationNormal)
        return scaled;
    // The filter owns the rows from here on, even when it throws.
    return new ReorientFilter(scaled, stored);
}

} // namespace Ovin
