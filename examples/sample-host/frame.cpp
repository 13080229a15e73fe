/*
 * Opens one frame of an image file and puts its format, pixel layout and georeference into words
 * or an owned object. Selection failures and library exceptions leave `openFrame` alike, as a
 * `Failure`, while the naming functions answer unlisted input with a fallback word.
 */
#include "frame.h"

#include <ovin/codec/IdentifiedFormatCodec.h>

namespace SampleHost {

std::string formatOf(const ImageFormatCodec* codec)
{
    // The cast of a null `codec` is null too, so it also gives "image".
    const auto* known = dynamic_cast<const IdentifiedFormatCodec*>(codec);
    return known != nullptr && known->commonName() != nullptr ? known->commonName() : "image";
}

std::unique_ptr<FileReadDescriptor> openFrame(const std::string& file, int frame)
{
    return guarded(file, [&] {
        auto descriptor = std::make_unique<FileReadDescriptor>(pathOf(file));
        // A refused frame is reported by the return value, so the cause must be fetched here;
        // `guarded` doesn't catch `Failure` and lets it through unchanged.
        if (!descriptor->setFrame(frame)) {
            StringBuffer cause;
            descriptor->getFailureCause(cause);
            throw Failure{file, withoutFile(text(cause), file)};
        }
        return descriptor;
    });
}

const char* modelName(const DataModel& model)
{
    switch (model.dataModelType()) {
    case DataModel::kModelData: return "data";
    case DataModel::kModelPalette: return "palette";
    case DataModel::kModelBitonal: return "bitonal";
    case DataModel::kModelGray:
    case DataModel::kModelGray16i:
    case DataModel::kModelGray16f:
    case DataModel::kModelGray32f: return "gray";
    // A type not listed above also reads as "rgb".
    default: return "rgb";
    }
}

/// The frame's georeference, when it has a valid one; the caller owns it.
std::unique_ptr<FormatCodecCorrelation> georeferenceOf(const FileReadDescriptor& descriptor)
{
    std::unique_ptr<FormatCodecPropertyInterface> property(descriptor.getProperty(kPropertyCorrelation));
    auto* correlation = dynamic_cast<FormatCodecCorrelation*>(property.get());
    // On this early return `property` still owns the object and deletes it; past it, ownership
    // moves to the returned pointer.
    if (correlation == nullptr || !correlation->isValid())
        return nullptr;
    (void)property.release();
    return std::unique_ptr<FormatCodecCorrelation>(correlation);
}

/// The name of a georeference's units.
const char* unitsName(FormatCodecCorrelation::Units units)
{
    switch (static_cast<int>(units)) {
    case 3: return "centimetres";
    case 4: return "metres";
    case 6: return "inches";
    case 7: return "feet";
    case 8: return "US survey feet";
    case 23: return "radians";
    case 24: return "arc-seconds";
    case 25: return "degrees";
    default: return "unknown";
    }
}

} // namespace SampleHost
