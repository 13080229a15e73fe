#pragma once

#include <ovin/codec/CodecVersion.h>
#include <ovin/codec/ImageFormatCodec.h>

namespace InternalFormats {

/// The codec interface version that every internal codec reports.
class CodecApiVersion final : public Ovin::FormatCodecApiVersionInterface {
public:
    unsigned majorVersion() const override { return Ovin::kCodecApiMajorVersion; }
    unsigned minorVersion() const override { return Ovin::kCodecApiMinorVersion; }
};

/// The library major, minor and revision numbers of a codec's version text, such as
/// ",6,0,1,0,103,22,DemFormatCodec,OVINTHEBUILD" (1, 0, 103): the numbers after the third comma.
inline void libVersionFromSentinel(const char* sentinel, unsigned& major, unsigned& minor, unsigned& revision)
{
    Ovin::codecVersionFromText(sentinel, major, minor, revision);
}

/// The codec interface major and minor numbers.
inline void apiVersion(unsigned& major, unsigned& minor)
{
    major = Ovin::kCodecApiMajorVersion;
    minor = Ovin::kCodecApiMinorVersion;
}

} // namespace InternalFormats
