#pragma once

#include <ovin/base/Export.h>
#include <ovin/codec/IdentifiedFormatCodec.h>
#include <ovin/codec/ImageFormatCodec.h>

/// The JPEG 2000 codec: JP2 files and raw code streams, read as one frame of 8-bit gray or 32-bit RGB rows,
/// by region and at reduced sizes; JP2 files written from gray or RGB rows, lossless or at a compression
/// ratio, with their georeference. Every object it returns by pointer is the caller's.
class OVIN_API Jpeg2000FormatCodec final : public Ovin::IdentifiedFormatCodec {
public:
    Jpeg2000FormatCodec();
    ~Jpeg2000FormatCodec() override;

    Capability codecCapability() const override { return kDecodeAndEncode; }
    bool isValidFileName(const Ovin::FileSpecifier& file) const override;
    bool isFormatFeature(FormatFeature feature) const override { return feature == kFeature0 || feature == kFeature1; }
    bool isSupportedProperty(Ovin::PropertyIdentifier identifier, Ovin::StringBuffer* name) const override;
    /// Never throws: 0 for a readable JP2 file or raw code stream, 2 for anything else.
    Decodability isDecodableFile(const Ovin::FileSpecifier& file, Ovin::FindFileInterface* finder) const override;
    /// Gray 8-bit and RGB 32-bit (24 or 32 bits used) images, each side positive and below the largest int.
    bool isEncodableImage(const Ovin::DataModelAttributes& model, Ovin::Size size) const override;
    /// A new JP2 file to write; set its file name before making its frame.
    Ovin::WriteImageFileInterface* writeImage() const override;

protected:
    Ovin::ReadImageFileInterface* openImageFile(const Ovin::FileSpecifier* file,
                                                Ovin::FindFileInterface* finder) const override;
};

/// The codec's one API version object: 6.0.
extern "C" OVIN_API const Ovin::FormatCodecApiVersionInterface* jpeg2000ApiVersion();
