#pragma once

#include <ovin/base/Export.h>
#include <ovin/codec/IdentifiedFormatCodec.h>
#include <ovin/codec/ImageFormatCodec.h>

/// The SID codec, read-only: a SID image of either generation, 8-bit or 16-bit gray or 8-bit RGB, opens as one
/// frame of gray, 16-bit or 32-bit RGB rows, by region and at power-of-two reduced sizes that the decoder
/// delivers itself, with the georeference the file carries or that of its side files. Every object it returns by
/// pointer is the caller's.
class OVIN_API SidFormatCodec final : public Ovin::ReadOnlyFormatCodec {
public:
    SidFormatCodec();
    ~SidFormatCodec() override;

    /// The georeference only.
    bool isSupportedProperty(Ovin::PropertyIdentifier identifier, Ovin::StringBuffer* name) const override;
    /// Only paths with the suffix "sid", in any case, are looked into: 0 for a SID image of a layout the frame
    /// delivers, 1 for another SID image, 2 for anything else, including files that do not open.
    Decodability isDecodableFile(const Ovin::FileSpecifier& file, Ovin::FindFileInterface* finder) const override;

protected:
    Ovin::ReadImageFileInterface* openImageFile(const Ovin::FileSpecifier* file,
                                                Ovin::FindFileInterface* finder) const override;
};

/// The codec's API version object: 6.0.
extern "C" OVIN_API const Ovin::FormatCodecApiVersionInterface* sidApiVersion();
