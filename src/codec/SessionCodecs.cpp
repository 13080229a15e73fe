// The session's codec list and codec choice, which need the codec interfaces.

#include <ovin/base/FileSpecifier.h>
#include <ovin/base/OVINException.h>
#include <ovin/codec/CodecVersion.h>
#include <ovin/codec/ImageFormatCodec.h>
#include <ovin/session/OVINSession.h>

#include <sys/stat.h>

#include <cstring>
#include <string>

namespace Ovin {

namespace {

/// True when the path names something other than a regular file: a FIFO, a device, a directory or a socket.
/// Codecs open the path to look at it, and opening a FIFO with no writer blocks for ever.
bool namesOtherThanAFile(const FileSpecifier& file)
{
    const StringBuffer& text = file.string();
    const auto* bytes = reinterpret_cast<const char*>(text.data());
    if (!bytes || text.numDataBytes() <= 0)
        return false;
    const std::string path(bytes, strnlen(bytes, std::size_t(text.numDataBytes())));
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode);
}

} // namespace

bool OVINSession::isCompatibleFormatCodec(const FormatCodecApiVersionInterface* version) const
{
    return version && version->majorVersion() == kCodecApiMajorVersion;
}

bool OVINSession::registerFormatCodec(ImageFormatCodec& codec)
{
    unsigned major = 0, minor = 0;
    codec.getApiVersionInfo(major, minor);
    if (major != kCodecApiMajorVersion)
        return false;
    codecs_.push_back(&codec);
    return true;
}

int OVINSession::selectFormatCodec(const FileSpecifier& file, const ImageFormatCodec*& codec) const
{
    if (file.type() != FileSpecifier::kPath || namesOtherThanAFile(file))
        return ImageFormatCodec::kNotDecodable;
    int result = ImageFormatCodec::kNotDecodable;
    // Asks the codecs of one decodability type in order; `wins` says which answer ends the search.
    auto pass = [&](ImageFormatCodec::DecodabilityType type, auto wins) {
        for (const ImageFormatCodec* candidate : codecs_) {
            if (candidate->getFormatDecodabilityType() != type)
                continue;
            try {
                result = candidate->isDecodableFile(file, findFile_);
            } catch (OVINException* e) {
                delete e;
                continue;
            }
            if (wins(result)) {
                codec = candidate;
                return true;
            }
        }
        return false;
    };
    // Without a winner the last answer given stands, and `codec` is left alone.
    static_cast<void>(
        pass(ImageFormatCodec::kFirstPass, [](int answer) { return answer != ImageFormatCodec::kNotDecodable; }) ||
        pass(ImageFormatCodec::kSecondPass, [](int answer) { return answer == ImageFormatCodec::kDecodable; }) ||
        pass(ImageFormatCodec::kSecondPass,
             [](int answer) { return answer == ImageFormatCodec::kRecognisedNotDecodable; }));
    return result;
}

void OVINSession::deleteFindFileInterface(FindFileInterface* finder)
{
    delete finder;
}

} // namespace Ovin
