/*
 * Decides whether a path names a SID image this codec can deliver, and opens it. The decodability
 * test filters by path kind and suffix, then initializes a reader of its own and asks
 * sidLayoutOf() about the pixels; opening goes through SidReadFile, which builds its own reader,
 * so nothing carries over between the two.
 */
#include <ovin/formats/sid/SidFormatCodec.h>

#include <ovin/base/FileSpecifier.h>
#include <ovin/codec/CodecVersion.h>

#include "formats/common/CodecIdentities.h"
#include "formats/common/InternalFormatsResourceFinder.h"
#include "formats/sid/SidReadFile.h"
#include "sid/gen2/Gen2Status.h"
#include "sid/reader/SidImageReader.h"

#include <strings.h>

#include <memory>
#include <new>

using Ovin::FileSpecifier;
using Ovin::StringBuffer;

extern "C" const Ovin::FormatCodecApiVersionInterface* sidApiVersion()
{
    return InternalFormats::codecApiVersion(InternalFormats::Codec::kSid);
}

SidFormatCodec::SidFormatCodec() : ReadOnlyFormatCodec(InternalFormats::identityOf(InternalFormats::Codec::kSid)) {}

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
        // The suffix is compared without case, so "map.SID" passes. This check comes before the
        // reader is built, so files with other suffixes are turned away without being opened.
        if (!suffix || strcasecmp(suffix, "sid") != 0)
            return kNotDecodable;
        Sid::SidImageReader reader(spec, false, Sid::kSidMemoryDefault, Sid::kSidStreamOpenPerUse);
        const Sid::Status status = reader.initialize();
        // A file whose data fall short of its header is this format's, and its opening says so.
        if (status == Sid::kGen2MissingData)
            return kDecodable;
        if (status != Sid::kSuccess)
            return kNotDecodable;
        // A file that initializes but has pixels no layout fits, such as RGB with 16-bit samples,
        // is still reported as recognised.
        return sidLayoutOf(reader).bitsUsed != 0 ? kDecodable : kRecognisedNotDecodable;
    } catch (const Sid::UtilException&) {
        return kNotDecodable;
    } catch (const std::bad_alloc&) {
        return kNotDecodable;
    }
}

Ovin::ReadImageFileInterface* SidFormatCodec::openImageFile(const Ovin::FileSpecifier* file,
                                                            Ovin::FindFileInterface* finder) const
{
    try {
        // Only a failed allocation becomes null here; the exception that SidReadFile throws for
        // missing data is not caught in this function.
        return InternalFormats::openRasterFile<SidReadFile>(*this, file, finder);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
