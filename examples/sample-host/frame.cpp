#include "frame.h"

#include "variant.h"

#include <ovin/codec/IdentifiedFormatCodec.h>

namespace SampleHost {

std::string formatOf(const ImageFormatCodec* codec)
{
    const auto* known = dynamic_cast<const IdentifiedFormatCodec*>(codec);
    return known != nullptr && known->commonName() != nullptr ? known->commonName() : "image";
}

namespace {

bool endsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

/// The library's `reason` for refusing `file`, with the variant named from its header where the library says
/// only that its codec doubts the variant or cannot read the header.
std::string withVariant(const std::string& file, const std::string& reason)
{
    const bool variant = endsWith(reason, " of a variant that no codec reads");
    if (!variant && !endsWith(reason, " file: its header cannot be read"))
        return reason;
    const ImageFormatCodec* codec = nullptr;
    FileReadDescriptor::findImageFileCodec(pathOf(file), codec);
    const Variant header = variantOf(file, formatOf(codec));
    // A header the JPEG decoder fails on may be of a precision or coding process that it does not read.
    if (!header.words.empty() && (variant || header.unread))
        return header.words + " that no codec reads";
    if (variant && formatOf(codec) == "TIFF")
        return "a damaged TIFF file: its first directory cannot be read";
    return reason;
}

} // namespace

std::unique_ptr<FileReadDescriptor> openFrame(const std::string& file, int frame)
{
    try {
        return guarded(file, [&] {
            auto descriptor = std::make_unique<FileReadDescriptor>(pathOf(file));
            if (!descriptor->setFrame(frame)) {
                StringBuffer cause;
                descriptor->getFailureCause(cause);
                throw Failure{file, withoutFile(text(cause), file)};
            }
            return descriptor;
        });
    } catch (const Failure& failure) {
        throw Failure{file, withVariant(file, failure.reason)};
    }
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
    default: return "rgb";
    }
}

/// The frame's georeference, when it has a valid one; the caller owns it.
std::unique_ptr<FormatCodecCorrelation> georeferenceOf(const FileReadDescriptor& descriptor)
{
    std::unique_ptr<FormatCodecPropertyInterface> property(descriptor.getProperty(kPropertyCorrelation));
    auto* correlation = dynamic_cast<FormatCodecCorrelation*>(property.get());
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
