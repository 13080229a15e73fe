#include "frame.h"

#include "variant.h"

#include <ovin/codec/FileDescriptorException.h>
#include <ovin/codec/FormatCodecException.h>
#include <ovin/host/MurOvinSession.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace SampleHost {

namespace {

/// Why no codec reads `file`, a file of `format` whose codec doubts its variant, from what its header says.
std::string refusal(const std::string& file, const std::string& format)
{
    const Variant header = variantOf(file, format);
    if (!header.words.empty())
        return header.words + " that no codec reads";
    // The TIFF codec doubts a file whose first directory cannot be read as well as one of a variant it does not
    // read.
    if (format == "TIFF")
        return "a damaged TIFF file: its first directory cannot be read";
    return "a " + format + " file of a variant that no codec reads";
}

} // namespace

/// The name of the format that `codec` reads, from the extensions that the session gives it.
std::string formatOf(const ImageFormatCodec* codec)
{
    static const std::pair<const wchar_t*, const char*> formats[] = {
        {L"a.tif", "TIFF"}, {L"a.png", "PNG"}, {L"a.jpg", "JPEG"},      {L"a.dem", "DEM"},
        {L"a.sid", "SID"},  {L"a.ecw", "ECW"}, {L"a.jp2", "JPEG 2000"},
    };
    for (const auto& [name, format] : formats)
        if (codec != nullptr && MurOvinSession::GetFormatCodec(name) == codec)
            return format;
    return "image";
}

/// Opens the file and selects the frame. The library tells a file that no codec reads only from one that it
/// cannot open; the reason a person can act on is found here first.
std::unique_ptr<FileReadDescriptor> openFrame(const std::string& file, int frame)
{
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0)
        throw Failure{file, std::strerror(errno)};
    if (S_ISDIR(status.st_mode))
        throw Failure{file, "this is a folder, not an image file"};
    if (::access(file.c_str(), R_OK) != 0)
        throw Failure{file, std::strerror(errno)};
    return guarded(file, [&] {
        const ImageFormatCodec* codec = nullptr;
        const int answer = FileReadDescriptor::findImageFileCodec(pathOf(file), codec);
        if (codec == nullptr || answer == 2)
            throw Failure{file, "not an image in any format that is read (TIFF, PNG, JPEG, DEM, JPEG 2000, SID)"};
        const std::string format = formatOf(codec);
        if (answer == 3) {
            // The JPEG decoder fails on the header of a precision or coding process that it does not read.
            const Variant header = variantOf(file, format);
            throw Failure{file, header.unread ? header.words + " that no codec reads"
                                              : "a damaged " + format + " file: its header cannot be read"};
        }
        // A codec that doubts the variant (1) may still read it, as the session's own choice would; only when no
        // frame of it can then be read does the host look at its header for the variant.
        std::unique_ptr<FileReadDescriptor> descriptor;
        try {
            descriptor = std::make_unique<FileReadDescriptor>(pathOf(file), codec);
        } catch (FileDescriptorException* exception) {
            delete exception;
            throw Failure{file, answer == 1 ? refusal(file, format) : "the " + format + " codec cannot open it"};
        } catch (FormatCodecException* exception) {
            const std::string message = text(exception->getMessage());
            // A sound file of a kind that the codec does not read says which kind.
            const bool unread = exception->getExceptionType() == FormatCodecException::kUnsupportedDataModel;
            delete exception;
            throw Failure{file, answer == 1 ? refusal(file, format)
                                : unread    ? "a " + format + " file " + message
                                            : "a damaged " + format + " file: " + message};
        }
        const int frames = descriptor->numFrames();
        if (frames == 0)
            throw Failure{file,
                          answer == 1 ? refusal(file, format) : "a " + format + " file with no frame that is read"};
        if (frame >= frames)
            throw Failure{file, "there is no frame " + std::to_string(frame) + ": the file has " +
                                    (frames == 1 ? "only frame 0" : "frames 0 to " + std::to_string(frames - 1))};
        // A frame whose pixel layout has no model is refused, and the descriptor keeps none.
        if (!descriptor->setFrame(frame) || descriptor->dataModel() == nullptr)
            throw Failure{file, "frame " + std::to_string(frame) + " is of a pixel layout that is not read"};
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
