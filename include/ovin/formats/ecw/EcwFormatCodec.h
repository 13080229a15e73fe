#pragma once

#include <ovin/base/Export.h>
#include <ovin/codec/IdentifiedFormatCodec.h>
#include <ovin/codec/ImageFormatCodec.h>

/// The ECW codec, read-only: an ECW image of 1, 3 or 4 bands opens as one frame of 8-bit gray or 32-bit RGB
/// rows, by region and at reduced sizes, with the georeference the file carries. This build has no ECW
/// decoder, so it recognises no file. Every object it returns by pointer is the caller's.
class OVIN_API EcwFormatCodec final : public Ovin::ReadOnlyFormatCodec {
public:
    EcwFormatCodec();
    ~EcwFormatCodec() override;

    /// The georeference only.
    bool isSupportedProperty(Ovin::PropertyIdentifier identifier, Ovin::StringBuffer* name) const override;
    /// 0 for an ECW image of 1, 3 or 4 bands, 1 for one of other band counts, 2 for anything else.
    Decodability isDecodableFile(const Ovin::FileSpecifier& file, Ovin::FindFileInterface* finder) const override;

protected:
    Ovin::ReadImageFileInterface* openImageFile(const Ovin::FileSpecifier* file,
                                                Ovin::FindFileInterface* finder) const override;
};

/// The codec's API version object: 6.0.
extern "C" OVIN_API const Ovin::FormatCodecApiVersionInterface* ecwApiVersion();
