#pragma once

#include <ovin/base/Export.h>
#include <ovin/codec/IdentifiedFormatCodec.h>
#include <ovin/codec/ImageFormatCodec.h>

/// The SID codec, read-only: a SID image of either generation, 8-bit or 16-bit gray or 8-bit RGB, opens as one
/// frame of gray, 16-bit or 32-bit RGB rows, by region and at power-of-two reduced sizes that the decoder
/// delivers itself, with the georeference the file carries or that of its side files. Every object it returns by
/// pointer is the caller's.
class OVIN_API SidFormatCodec final : public Ovin::IdentifiedFormatCodec {
public:
    SidFormatCodec();
    ~SidFormatCodec() override;

    Capability codecCapability() const override { return kDecodeOnly; }
    /// False: the codec writes nothing.
    bool isValidFileName(const Ovin::FileSpecifier&) const override { return false; }
    DecodabilityType getFormatDecodabilityType() const override { return kFirstPass; }
    int getFormatOrganization() const override { return 0; }
    int getFormatFrameType() const override { return 0; }
    bool isFormatFeature(FormatFeature feature) const override { return feature == kFeature1; }
    /// The georeference only.
    bool isSupportedProperty(Ovin::PropertyIdentifier identifier, Ovin::StringBuffer* name) const override;
    /// Only paths with the suffix "sid", in any case, are looked into: 0 for a SID image of a layout the frame
    /// delivers, 1 for another SID image, 2 for anything else, including files that do not open.
    Decodability isDecodableFile(const Ovin::FileSpecifier& file, Ovin::FindFileInterface* finder) const override;
    /// False: the codec writes nothing.
    bool isEncodableImage(const Ovin::DataModelAttributes&, Ovin::Size) const override { return false; }
    Ovin::ReadImageFileInterface* openImage(const Ovin::FileSpecifier* file) const override;
    Ovin::ReadImageFileInterface* openImage(const Ovin::FileSpecifier* file,
                                            Ovin::FindFileInterface& finder) const override;
    /// Null.
    Ovin::WriteImageFileInterface* writeImage() const override { return nullptr; }
    Ovin::ReadImageFileInterface* cloneOpenImage(const Ovin::ReadImageFileInterface* file) const override;
};

/// The codec's API version object: 6.0.
extern "C" OVIN_API const Ovin::FormatCodecApiVersionInterface* sidApiVersion();
