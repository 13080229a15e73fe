#pragma once

#include <ovin/base/CopyCloned.h>

#include <ovin/base/Export.h>
#include <ovin/codec/FormatCodecImageProperties.h>
#include <ovin/codec/FormatCodecPropertySets.h>
#include <ovin/codec/FormatCodecValueProperties.h>
#include <ovin/codec/IdentifiedFormatCodec.h>
#include <ovin/codec/ImageFormatCodec.h>

/// The JPEG codec: JFIF files and JPEG data streams, read as 8-bit gray or 32-bit RGB rows and written from
/// them. Every object it returns by pointer belongs to the caller.
class OVIN_API JfifFormatCodec final : public Ovin::IdentifiedFormatCodec,
                                       public Ovin::ImageFormatCodecStreamingInterface {
public:
    /// The codec's own property numbers.
    enum JfifPropertyIdentifier : int { kJfifComment = 0, kJfifProgressiveOutput = 1 };

    JfifFormatCodec();
    ~JfifFormatCodec() override;

    Capability codecCapability() const override { return kDecodeAndEncode; }
    bool isValidFileName(const Ovin::FileSpecifier& file) const override;
    bool isFormatFeature(FormatFeature feature) const override;
    bool isSupportedProperty(Ovin::PropertyIdentifier identifier, Ovin::StringBuffer* name) const override;
    /// Never throws: a damaged header answers `kRecognisedDamaged`; a JPEG of unknown colour space or with
    /// arithmetic coding answers `kRecognisedNotDecodable`.
    Decodability isDecodableFile(const Ovin::FileSpecifier& file, Ovin::FindFileInterface* finder) const override;
    /// 8-bit gray or 32-bit RGB (24 or 32 bits used), each side 1 to 65,500.
    bool isEncodableImage(const Ovin::DataModelAttributes& model, Ovin::Size size) const override;
    using Ovin::IdentifiedFormatCodec::openImage;
    Ovin::WriteImageFileInterface* writeImage() const override;

    /// The name text of one of the codec's own properties; false, leaving `name` alone, for another number.
    virtual bool getJfifPropertyName(JfifPropertyIdentifier identifier, Ovin::StringBuffer& name) const;
    Ovin::ReadImageFileInterface* openImage(Ovin::DataStreamInterface* stream) const override;
    Ovin::WriteImageFileInterface* writeImage(Ovin::DataStreamInterface* stream) const override;

protected:
    Ovin::ReadImageFileInterface* openImageFile(const Ovin::FileSpecifier* file,
                                                Ovin::FindFileInterface* finder) const override;
};

/// The codec's one API version object: 6.0.
OVIN_API const Ovin::FormatCodecApiVersionInterface* jfifApiVersion();

/// What the codec's own properties add: their number.
class OVIN_API JfifProperty {
public:
    virtual ~JfifProperty();
    virtual JfifFormatCodec::JfifPropertyIdentifier jfifId() const = 0;

protected:
    JfifProperty() = default;
    JfifProperty(const JfifProperty&) = default;
    JfifProperty& operator=(const JfifProperty&) = default;
};

/// Pixels per unit as JFIF stores them: whole numbers 0 to 65535; units 0 (aspect only), 1 per centimetre,
/// 2 per inch.
class OVIN_API JfifDensity : public Ovin::CopyCloned<JfifDensity, Ovin::FormatCodecDensity> {
public:
    JfifDensity();
    /// Rounds each to the nearest whole number, ties to even, and keeps its low 16 bits.
    bool setValues(double x, double y) override;
    int getCapabilty() const override { return 1; }
    virtual bool setValues(unsigned short x, unsigned short y);
};

/// The JPEG quality, 0 to 100; taken by writers only.
class OVIN_API JfifCompression : public Ovin::CopyCloned<JfifCompression, Ovin::FormatCodecIntProperty> {
public:
    JfifCompression();
};

/// The text of one comment marker.
class OVIN_API JfifComment : public Ovin::CopyCloned<JfifComment, Ovin::FormatCodecStringProperty>,
                             public JfifProperty {
public:
    JfifComment(const Ovin::StringBuffer& text, int maximumBytes);
    JfifFormatCodec::JfifPropertyIdentifier jfifId() const override { return JfifFormatCodec::kJfifComment; }
};

/// Whether a writer stores a progressive JPEG; false by default.
class OVIN_API JfifProgressiveOutput : public Ovin::CopyCloned<JfifProgressiveOutput, Ovin::FormatCodecBooleanProperty>,
                                       public JfifProperty {
public:
    JfifProgressiveOutput();
    JfifFormatCodec::JfifPropertyIdentifier jfifId() const override { return JfifFormatCodec::kJfifProgressiveOutput; }
};

/// The codec's property lists.
class OVIN_API JfifPropertySetIterator : public Ovin::FormatCodecPropertySetIterator {
public:
    JfifPropertySetIterator() = default;
    explicit JfifPropertySetIterator(int capacity) : FormatCodecPropertySetIterator(capacity) {}
};

namespace JfifLocal {
/// Same character type, byte count and bytes.
OVIN_API bool isSameString(const Ovin::StringBuffer& a, const Ovin::StringBuffer& b);
} // namespace JfifLocal
