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
};

/// The codecs' common base: answers the version, name, description, copyright and extension questions from the
/// codec's identity row, which must outlive it.
class OVIN_API IdentifiedFormatCodec : public ImageFormatCodec {
public:
    void getLibVersionInfo(unsigned& major, unsigned& minor, unsigned& revision) const override;
    /// The codec interface version: 6 and 0.
    void getApiVersionInfo(unsigned& major, unsigned& minor) const override;
    int getNumExtensions() const override;
    bool getExtensionText(int index, StringBuffer& text) const override;
    bool getFormatName(StringBuffer& text) const override;
    bool getDescriptionText(StringBuffer& text) const override;
    bool getCopyrightText(StringBuffer& text) const override;

protected:
    explicit IdentifiedFormatCodec(const FormatCodecIdentity& identity) : identity_(&identity) {}

private:
    const FormatCodecIdentity* identity_;
};

} // namespace Ovin
