#pragma once

#include <ovin/base/CopyCloned.h>

#include <ovin/base/Export.h>
#include <ovin/codec/FormatCodecImageProperties.h>
#include <ovin/codec/FormatCodecPropertySets.h>
#include <ovin/codec/FormatCodecValueProperties.h>
#include <ovin/codec/IdentifiedFormatCodec.h>
#include <ovin/codec/ImageFormatCodec.h>

struct png_struct_def;
struct png_info_def;

/// The PNG codec: files and data streams, read as bitonal, 8-bit gray, 8-bit palette or 32-bit RGBA rows and
/// written from the bitonal, gray, palette and RGB models. Every object it returns by pointer is the caller's.
class OVIN_API PngFormatCodec final : public Ovin::IdentifiedFormatCodec,
                                      public Ovin::ImageFormatCodecStreamingInterface {
public:
    /// The codec's own properties, found by name.
    enum PngIdentifier : int {
        kPngGamma = 0,
        kPngScale = 1,
        kPngPageOffset = 2,
        kPngSRGB = 3,
        kPngHistogram = 4,
        kPngGraySignificantBits = 5,
        kPngTextAuthor = 6,
        kPngTextDescription = 7,
        kPngTextCopyright = 8,
        kPngTextCreationTime = 9,
        kPngTextSoftware = 10,
        kPngTextDisclaimer = 11,
        kPngTextWarning = 12,
        kPngTextSource = 13,
        kPngTextComment = 14,
        kPngTextTitle = 15,
        kPngInterlacing = 16,
    };

    PngFormatCodec();
    ~PngFormatCodec() override;

    Capability codecCapability() const override { return kDecodeAndEncode; }
    bool isValidFileName(const Ovin::FileSpecifier& file) const override;
    bool isFormatFeature(FormatFeature feature) const override;
    bool isSupportedProperty(Ovin::PropertyIdentifier identifier, Ovin::StringBuffer* name) const override;
    bool getCopyrightText(Ovin::StringBuffer& text) const override;
    /// Never throws. A filter or compression method other than 0 answers `kRecognisedNotDecodable`.
    Decodability isDecodableFile(const Ovin::FileSpecifier& file, Ovin::FindFileInterface* finder) const override;
    /// The bitonal, RGB, palette and gray models, each side at least 1.
    bool isEncodableImage(const Ovin::DataModelAttributes& model, Ovin::Size size) const override;
    using Ovin::IdentifiedFormatCodec::openImage;
    Ovin::WriteImageFileInterface* writeImage() const override;

    virtual bool isSupportedProperty(PngIdentifier identifier) const;
    /// False, leaving `name` alone, for a number outside the list.
    virtual bool getPngPropertyName(PngIdentifier identifier, Ovin::StringBuffer& name) const;
    Ovin::ReadImageFileInterface* openImage(Ovin::DataStreamInterface* stream) const override;
    Ovin::WriteImageFileInterface* writeImage(Ovin::DataStreamInterface* stream) const override;

protected:
    /// Throws "Corrupt image file" (type 8) when the PNG header cannot be read.
    Ovin::ReadImageFileInterface* openImageFile(const Ovin::FileSpecifier* file,
                                                Ovin::FindFileInterface* finder) const override;
};

/// The codec's one API version object: 6.0.
OVIN_API const Ovin::FormatCodecApiVersionInterface* pngApiVersion();

/// What the codec's own properties add: their number, and how a writer stores them.
class OVIN_API PngCustomProperty {
public:
    virtual ~PngCustomProperty();
    PngFormatCodec::PngIdentifier pngId() const { return id_; }
    /// Whether the chunk belongs before the palette: gamma, sRGB and significant bits.
    bool writeBefore() const
    {
        return id_ == PngFormatCodec::kPngGamma || id_ == PngFormatCodec::kPngSRGB ||
               id_ == PngFormatCodec::kPngGraySignificantBits;
    }
    /// Puts the property into libpng's structures of an image being written.
    virtual void write(png_struct_def* png, png_info_def* info) const = 0;

protected:
    explicit PngCustomProperty(PngFormatCodec::PngIdentifier id) : id_(id) {}
    PngCustomProperty(const PngCustomProperty&) = default;
    PngCustomProperty& operator=(const PngCustomProperty&) = default;

private:
    PngFormatCodec::PngIdentifier id_;
};

/// The file gamma (gAMA); 0.45455 by default.
class OVIN_API PngGamma : public Ovin::CopyCloned<PngGamma, Ovin::FormatCodecDoubleProperty>, public PngCustomProperty {
public:
    PngGamma();
    PngGamma(png_struct_def* png, png_info_def* info);
    void write(png_struct_def* png, png_info_def* info) const override;
};

/// The sRGB chunk: four choices, one for each rendering intent (perceptual, relative colorimetric, saturation,
/// absolute colorimetric); the selected index is the intent. Written with the matching gAMA and cHRM chunks.
class OVIN_API PngSRGB : public Ovin::CopyCloned<PngSRGB, Ovin::FormatCodecExclusivePropertySetInterface>,
                         public PngCustomProperty {
public:
    PngSRGB();
    PngSRGB(png_struct_def* png, png_info_def* info);
    /// An index outside 0 to 3 is refused, keeping the selection.
    void setSelectedIndex(int index) override;
    int intent() const { return getSelectedIndex(); }
    void write(png_struct_def* png, png_info_def* info) const override;
};

/// Whether the image is stored interlaced (Adam7).
class OVIN_API PngInterlacing : public Ovin::CopyCloned<PngInterlacing, Ovin::FormatCodecBooleanProperty>,
                                public PngCustomProperty {
public:
    PngInterlacing();
    PngInterlacing(png_struct_def* png, png_info_def* info);
    void write(png_struct_def* png, png_info_def* info) const override;
};

/// One text chunk under one of ten keywords.
class OVIN_API PngText : public Ovin::CopyCloned<PngText, Ovin::FormatCodecStringProperty>, public PngCustomProperty {
public:
    enum Keyword : int {
        kTitle = 0,
        kAuthor = 1,
        kDescription = 2,
        kCopyright = 3,
        kCreationTime = 4,
        kSoftware = 5,
        kDisclaimer = 6,
        kWarning = 7,
        kSource = 8,
        kComment = 9,
    };
    PngText(const Ovin::StringBuffer& text, int maximumBytes, Keyword keyword);
    /// Writes a compressed text chunk; only 8-bit texts are written.
    void write(png_struct_def* png, png_info_def* info) const override;
    /// The keyword text, or null for a value outside the list.
    static const char* getString(Keyword keyword);
    void getKeyword(const char*& keyword) const { keyword = getString(keyword_); }
    Keyword keyword() const { return keyword_; }

private:
    Keyword keyword_;
};

/// An integer member of a PNG property set.
class OVIN_API PngIntegerProperty : public Ovin::CopyCloned<PngIntegerProperty, Ovin::FormatCodecIntProperty> {
public:
    PngIntegerProperty(int minimum, int maximum, int defaultValue);
    void setStrings(unsigned nameId, unsigned descriptionId) { setTexts(nameId, descriptionId); }
};

/// A floating-point member of a PNG property set.
class OVIN_API PngDoubleProperty : public Ovin::CopyCloned<PngDoubleProperty, Ovin::FormatCodecDoubleProperty> {
public:
    PngDoubleProperty(double minimum, double maximum, double defaultValue);
    void setStrings(unsigned nameId, unsigned descriptionId) { setTexts(nameId, descriptionId); }
};

/// A text member of a PNG property set.
class OVIN_API PngStringProperty : public Ovin::CopyCloned<PngStringProperty, Ovin::FormatCodecStringProperty> {
public:
    PngStringProperty(const Ovin::StringBuffer& defaultValue, int maximumBytes);
    void setStrings(unsigned nameId, unsigned descriptionId) { setTexts(nameId, descriptionId); }
};

/// An entry of an enumeration: a name and a description only.
class OVIN_API PngVoidProperty : public Ovin::CopyCloned<PngVoidProperty, Ovin::FormatCodecPropertyInterface> {
public:
    PngVoidProperty(unsigned nameId, unsigned descriptionId);
};

/// A choice among named entries; the selected index is the value.
class OVIN_API PngEnumProperty
    : public Ovin::CopyCloned<PngEnumProperty, Ovin::FormatCodecExclusivePropertySetInterface> {
public:
    PngEnumProperty(int entries, unsigned nameId, unsigned descriptionId);
    void createEntry(int index, unsigned nameId, unsigned descriptionId);
};

/// The physical size of a pixel (sCAL): width, height and the unit (0 unknown, 1 metre, 2 radian). A unit of 0
/// writes no chunk, since PNG has no such unit.
class OVIN_API PngScale : public Ovin::CopyCloned<PngScale, Ovin::FormatCodecInclusivePropertySetInterface>,
                          public PngCustomProperty {
public:
    PngScale();
    PngScale(png_struct_def* png, png_info_def* info);
    /// False, changing nothing, for a value its member refuses.
    bool setScale(double width, double height, int unit);
    void getScale(double& width, double& height, int& unit) const;
    void write(png_struct_def* png, png_info_def* info) const override;
};

/// The position of the image on a page (oFFs): x, y and the unit (0 pixel, 1 micrometre).
class OVIN_API PngPageOffset : public Ovin::CopyCloned<PngPageOffset, Ovin::FormatCodecInclusivePropertySetInterface>,
                               public PngCustomProperty {
public:
    PngPageOffset();
    PngPageOffset(png_struct_def* png, png_info_def* info);
    bool setOffset(int x, int y, int unit);
    void getOffset(int& x, int& y, int& unit) const;
    void write(png_struct_def* png, png_info_def* info) const override;
};

/// How often each palette entry occurs (hIST), one 16-bit count an entry.
class OVIN_API PngHistogram : public Ovin::CopyCloned<PngHistogram, Ovin::FormatCodecPropertyInterface>,
                              public PngCustomProperty {
public:
    static constexpr int kMaximumEntries = 256;
    /// No entries.
    PngHistogram();
    /// The file's histogram, when it has one.
    PngHistogram(png_struct_def* png, png_info_def* info);
    int numEntries() const { return int(count_); }
    /// Stores the first `count` values, at most 256; false for a negative count or null values.
    bool setHistogram(int count, const unsigned short* values);
    /// Copies min(`count`, entries) values.
    void getHistogram(int count, unsigned short* values) const;
    /// One count for each palette entry; entries beyond the histogram count 0. Nothing without entries.
    void write(png_struct_def* png, png_info_def* info) const override;

private:
    unsigned short values_[kMaximumEntries] = {};
    unsigned count_ = 0;
};

/// The significant bits of a gray image (sBIT), 0 to 16; 8 by default.
class OVIN_API PngGraySignificantBits : public Ovin::CopyCloned<PngGraySignificantBits, Ovin::FormatCodecIntProperty>,
                                        public PngCustomProperty {
public:
    PngGraySignificantBits();
    /// The chunk's gray bits; without the chunk the bit depth below 8, else 0.
    PngGraySignificantBits(png_struct_def* png, png_info_def* info);
    /// Values 2 and 4, and values above the image's bit depth, write no chunk.
    void write(png_struct_def* png, png_info_def* info) const override;
};

/// The background colour (bKGD): a bitonal or gray pixel for gray images, a palette index for palette images,
/// an RGBA pixel for colour images. Levels are 8 bits, scaled from and to the file's bit depth.
class OVIN_API PngBackground : public Ovin::CopyCloned<PngBackground, Ovin::FormatCodecColorProperty> {
public:
    PngBackground();
    PngBackground(png_struct_def* png, png_info_def* info);
    /// Writes the chunk when the pixel's type suits the image's colour type.
    void write(png_struct_def* png, png_info_def* info) const;
};

/// Pixels per unit: 0 aspect only, 1 per centimetre, 2 per inch.
class OVIN_API PngDensity : public Ovin::CopyCloned<PngDensity, Ovin::FormatCodecDensity> {
public:
    PngDensity();
    PngDensity(png_struct_def* png, png_info_def* info);
    int getCapabilty() const override { return 3; }
    void write(png_struct_def* png, png_info_def* info) const;
};

/// Transparency as a PNG colour type holds it: alpha channel (6), palette alphas (3), gray alphas (0) or one
/// key colour (2).
class OVIN_API PngTransparency : public Ovin::CopyCloned<PngTransparency, Ovin::FormatCodecTransparency> {
public:
    explicit PngTransparency(int pngColorType);
    PngTransparency(png_struct_def* png, png_info_def* info);
    /// `paletteEntries` alphas are written for a palette image, one for each entry.
    void write(png_struct_def* png, png_info_def* info, int paletteEntries) const;
};

/// One zlib level among the choices of `PngCompression`.
class OVIN_API PngCompressionType : public Ovin::CopyCloned<PngCompressionType, Ovin::FormatCodecPropertyInterface> {
public:
    explicit PngCompressionType(int level);
    int level() const { return level_; }

private:
    int level_;
};

/// The zlib level: one of 0, 1, 3, 6 and 9; 6 by default.
class OVIN_API PngCompression
    : public Ovin::CopyCloned<PngCompression, Ovin::FormatCodecExclusivePropertySetInterface> {
public:
    explicit PngCompression(int level = 6);
    /// False, keeping the selection, when no choice has that level.
    bool selectCompression(int level);
    /// The level of choice `index`; 6 for a missing choice.
    int getCompressionType(int index) const;
    void write(png_struct_def* png, png_info_def* info) const;
};

/// The codec's property lists.
class OVIN_API PngPropertySetIterator : public Ovin::FormatCodecPropertySetIterator {
public:
    PngPropertySetIterator() = default;
    explicit PngPropertySetIterator(int capacity) : FormatCodecPropertySetIterator(capacity) {}
};
