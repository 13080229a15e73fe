#include <ovin/formats/sid/SidFormatCodec.h>

#include <ovin/base/FileSpecifier.h>
#include <ovin/codec/CodecVersion.h>

#include "formats/common/InternalCodecVersion.h"
#include "formats/common/InternalFormatsResourceFinder.h"
#include "formats/sid/SidReadFile.h"
#include "sid/reader/SidImageReader.h"

#include <strings.h>

#include <memory>
#include <new>

using Ovin::FileSpecifier;
using Ovin::StringBuffer;

namespace {

char szBuildSentinal[] = ",6,0,2,0,103,22,SidFormatCodec,OVINTHEBUILD";

constexpr unsigned kFormatName = 9100;
constexpr unsigned kDescription = 9101;
constexpr unsigned kCopyright = 9102;
constexpr unsigned kExtension = 9103;

using SidFormatCodecApiVersion = InternalFormats::CodecApiVersion;
const SidFormatCodecApiVersion gSidVersion;

const Ovin::FormatCodecIdentity kIdentity = {szBuildSentinal,
                                             kFormatName,
                                             kDescription,
                                             kCopyright,
                                             1,
                                             {kExtension, kExtension},
                                             0,
                                             InternalFormatsResourceFinder::formatLoadString};

} // namespace

extern "C" const Ovin::FormatCodecApiVersionInterface* sidApiVersion()
{
    return &gSidVersion;
}

SidFormatCodec::SidFormatCodec() : IdentifiedFormatCodec(kIdentity) {}

SidFormatCodec::~SidFormatCodec() = default;

bool SidFormatCodec::isSupportedProperty(Ovin::PropertyIdentifier identifier, StringBuffer*) const
{
    return identifier == Ovin::kPropertyCorrelation;
}

Ovin::ImageFormatCodec::Decodability SidFormatCodec::isDecodableFile(const FileSpecifier& file,
                                                                     Ovin::FindFileInterface*) const
{
    if (file.string().isZero() || file.type() != FileSpecifier::kPath)
        return kNotDecodable;
    try {
        Sid::FileSpec spec;
        spec.setUTF8(sidPathOf(file).c_str(), nullptr, nullptr);
        const char* suffix = spec.getSuffix();
        if (!suffix || strcasecmp(suffix, "sid") != 0)
            return kNotDecodable;
        Sid::SidImageReader reader(spec, false, Sid::kSidMemoryDefault, Sid::kSidStreamOpenPerUse);
        if (reader.initialize() != Sid::kSuccess)
            return kNotDecodable;
        return sidLayoutOf(reader).bitsUsed != 0 ? kDecodable : kRecognisedNotDecodable;
    } catch (const Sid::UtilException&) {
        return kNotDecodable;
    } catch (const std::bad_alloc&) {
        return kNotDecodable;
    }
}

Ovin::ReadImageFileInterface* SidFormatCodec::openImage(const FileSpecifier* file) const
{
    try {
        return InternalFormats::openRasterFile<SidReadFile>(*this, file, nullptr);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

Ovin::ReadImageFileInterface* SidFormatCodec::openImage(const FileSpecifier* file,
                                                        Ovin::FindFileInterface& finder) const
{
    try {
        return InternalFormats::openRasterFile<SidReadFile>(*this, file, &finder);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

Ovin::ReadImageFileInterface* SidFormatCodec::cloneOpenImage(const Ovin::ReadImageFileInterface* file) const
{
    if (!file)
        return nullptr;
    const FileSpecifier spec(file->fileName());
    return openImage(&spec);
}
