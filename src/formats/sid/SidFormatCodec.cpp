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

} // namespace

extern "C" const Ovin::FormatCodecApiVersionInterface* sidApiVersion()
{
    return &gSidVersion;
}

SidFormatCodec::~SidFormatCodec() = default;

void SidFormatCodec::getLibVersionInfo(unsigned& major, unsigned& minor, unsigned& revision) const
{
    Ovin::codecVersionFromText(szBuildSentinal, major, minor, revision);
}

void SidFormatCodec::getApiVersionInfo(unsigned& major, unsigned& minor) const
{
    InternalFormats::apiVersion(major, minor);
}

bool SidFormatCodec::isSupportedProperty(Ovin::PropertyIdentifier identifier, StringBuffer*) const
{
    return identifier == Ovin::kPropertyCorrelation;
}

bool SidFormatCodec::getExtensionText(int, StringBuffer& text) const
{
    return InternalFormatsResourceFinder::formatLoadString(kExtension, text);
}

bool SidFormatCodec::getFormatName(StringBuffer& text) const
{
    return InternalFormatsResourceFinder::formatLoadString(kFormatName, text);
}

bool SidFormatCodec::getDescriptionText(StringBuffer& text) const
{
    return InternalFormatsResourceFinder::formatLoadString(kDescription, text);
}

bool SidFormatCodec::getCopyrightText(StringBuffer& text) const
{
    return InternalFormatsResourceFinder::formatLoadString(kCopyright, text);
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
