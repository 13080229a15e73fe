#pragma once

#include <ovin/base/Export.h>
#include <ovin/codec/IdentifiedFormatCodec.h>
#include <ovin/codec/ImageFormatCodec.h>

/// The USGS DEM codec. A file opens with two frames: 0, the elevations as 32-bit floats, and 1, an 8-bit
/// gray thumbnail; each row is one profile from its southern end. Writes 32-bit float elevation images.
/// Every object it returns by pointer is the caller's.
class OVIN_API DemFormatCodec final : public Ovin::IdentifiedFormatCodec {
public:
    DemFormatCodec();
    ~DemFormatCodec() override;

    Capability codecCapability() const override { return kDecodeAndEncode; }
    bool isValidFileName(const Ovin::FileSpecifier& file) const override;
    bool isFormatFeature(FormatFeature feature) const override;
    /// Association and transparency, and by name the header properties; not the georeference.
    bool isSupportedProperty(Ovin::PropertyIdentifier identifier, Ovin::StringBuffer* name) const override;
    /// Decodable when record A parses.
    Decodability isDecodableFile(const Ovin::FileSpecifier& file, Ovin::FindFileInterface* finder) const override;
    /// 32-bit float plain data of any size from 1 by 1.
    bool isEncodableImage(const Ovin::DataModelAttributes& model, Ovin::Size size) const override;
    Ovin::WriteImageFileInterface* writeImage() const override;
    Ovin::ReadImageFileInterface* cloneOpenImage(const Ovin::ReadImageFileInterface* file) const override;

    /// The name of header property `id` (1 to 31); false, leaving `name` alone, otherwise.
    virtual bool getDemPropertyName(int id, Ovin::StringBuffer& name) const;

protected:
    Ovin::ReadImageFileInterface* openImageFile(const Ovin::FileSpecifier* file,
                                                Ovin::FindFileInterface* finder) const override;
};

/// The codec's API version object: 6.0.
extern "C" OVIN_API const Ovin::FormatCodecApiVersionInterface* demApiVersion();
