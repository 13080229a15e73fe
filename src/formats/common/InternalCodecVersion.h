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

} // namespace InternalFormats
