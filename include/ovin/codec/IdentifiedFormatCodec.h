#pragma once

#include <ovin/base/Export.h>
#include <ovin/codec/ImageFormatCodec.h>

namespace Ovin {

/// What a codec says of itself, one row a codec: its version text, such as
/// ",6,0,1,0,103,22,DemFormatCodec,OVINTHEBUILD" (the numbers after the third comma are its major, minor and
/// revision numbers), and the resource identifiers of its name, description, copyright and extensions, with the
/// finder that turns an identifier into text.
struct FormatCodecIdentity {
    const char* versionText;
    unsigned formatName;
    unsigned description;
    unsigned copyright;
    int extensionCount;
    /// The extensions of indexes 0 and 1; any other index gives `extensions[otherIndexes]`.
    unsigned extensions[2];
    int otherIndexes;
    bool (*loadText)(unsigned id, StringBuffer& text);
    /// The format's common name, as causes of failures give it: "TIFF", "JPEG 2000"; null for a format that
    /// the causes do not count among those read.
    const char* commonName;
};

/// The codecs' common base: answers the version, name, description, copyright and extension questions from the
/// codec's identity row, which must outlive it, and the questions that every codec answers alike.
class OVIN_API IdentifiedFormatCodec : public ImageFormatCodec {
public:
    void getLibVersionInfo(unsigned& major, unsigned& minor, unsigned& revision) const override;
    /// The codec interface version: 6 and 0.
    void getApiVersionInfo(unsigned& major, unsigned& minor) const override;
    /// Every codec is found on the first pass.
    DecodabilityType getFormatDecodabilityType() const override { return kFirstPass; }
    int getFormatOrganization() const override { return 0; }
    int getFormatFrameType() const override { return 0; }
    int getNumExtensions() const override;
    bool getExtensionText(int index, StringBuffer& text) const override;
    bool getFormatName(StringBuffer& text) const override;
    bool getDescriptionText(StringBuffer& text) const override;
    bool getCopyrightText(StringBuffer& text) const override;
    /// The format's common name, such as "TIFF" or "JPEG 2000"; may be null.
    const char* commonName() const { return identity_->commonName; }
    /// Both open the file by `openImageFile`.
    ReadImageFileInterface* openImage(const FileSpecifier* file) const override;
    ReadImageFileInterface* openImage(const FileSpecifier* file, FindFileInterface& finder) const override;
    /// A new open file on the same file as `file`, opened again by its name; null for a null file.
    ReadImageFileInterface* cloneOpenImage(const ReadImageFileInterface* file) const override;

protected:
    explicit IdentifiedFormatCodec(const FormatCodecIdentity& identity) : identity_(&identity) {}

    /// A new open file, its side files found by `finder` (null for the default locator), or null when the file
    /// cannot be opened.
    virtual ReadImageFileInterface* openImageFile(const FileSpecifier* file, FindFileInterface* finder) const = 0;

private:
    const FormatCodecIdentity* identity_;
};

/// The base of the codecs that only read: the first feature only, and no writer.
class OVIN_API ReadOnlyFormatCodec : public IdentifiedFormatCodec {
public:
    Capability codecCapability() const override { return kDecodeOnly; }
    /// False: the codec writes nothing.
    bool isValidFileName(const FileSpecifier&) const override { return false; }
    bool isFormatFeature(FormatFeature feature) const override { return feature == kFeature1; }
    /// False: the codec writes nothing.
    bool isEncodableImage(const DataModelAttributes&, Size) const override { return false; }
    /// Null.
    WriteImageFileInterface* writeImage() const override { return nullptr; }

protected:
    explicit ReadOnlyFormatCodec(const FormatCodecIdentity& identity) : IdentifiedFormatCodec(identity) {}
};

} // namespace Ovin
