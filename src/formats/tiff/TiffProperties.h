#pragma once

#include <ovin/base/CopyCloned.h>

// The TIFF codec's properties: the standard property kinds with TIFF names, and the TIFF tags each puts into the
// directory being written. Every property is a value: clones own copies of everything.

#include <ovin/codec/FormatCodecImageProperties.h>
#include <ovin/codec/FormatCodecPropertySets.h>
#include <ovin/codec/FormatCodecValueProperties.h>
#include <ovin/formats/tiff/TiffFormatCodec.h>

#include <tiffio.h>

#include <vector>

/// Same character type, byte count and bytes.
bool isSameTiffString(const Ovin::StringBuffer& a, const Ovin::StringBuffer& b);

/// Marks a TIFF property: its TIFF identity and the tags it writes.
class TiffProperty {
public:
    explicit TiffProperty(TiffFormatCodec::TiffId id) : tiffId_(id) {}
    virtual ~TiffProperty() = default;
    virtual TiffFormatCodec::TiffId getTiffId() const { return tiffId_; }
    /// Puts the property's tags into the handle's current directory; true when libtiff took every one.
    virtual bool write(TIFF* tiff) const = 0;

private:
    TiffFormatCodec::TiffId tiffId_;
};

class TiffCompressionType final : public Ovin::CopyCloned<TiffCompressionType, Ovin::FormatCodecPropertyInterface> {
public:
    enum Compression : int {
        kNone = 0,
        kCcittRle = 1,
        kCcittRleWord = 2,
        kCcittFax3 = 3,
        kCcittFax4 = 4,
        kLzw = 5,
        kPackBits = 6,
        kJpeg = 7,
        kDeflate = 8,
    };
    explicit TiffCompressionType(Compression type);
    Compression type() const { return type_; }
    /// The TIFF code written for a value; 1 outside the list.
    static std::uint16_t codeOf(Compression type);
    /// The value a stored TIFF code reads as; 0 for codes not listed.
    static Compression fromCode(unsigned code);

private:
    Compression type_;
};

/// The compression choices of a layout; the selected member is the compression.
class TiffCompression final : public Ovin::CopyCloned<TiffCompression, Ovin::FormatCodecExclusivePropertySetInterface>,
                              public TiffProperty {
public:
    TiffCompression(int bitsPerPixel, unsigned short photometric, unsigned short samplesPerPixel,
                    TiffCompressionType::Compression current, bool writing, bool lzwAllowed);
    /// 0 outside the set.
    TiffCompressionType::Compression getCompressionType(int index) const;
    /// Selects the first member of that value; false when none has it.
    bool selectCompression(TiffCompressionType::Compression type);
    bool write(TIFF* tiff) const override;
};

class TiffDataOrganization final : public Ovin::CopyCloned<TiffDataOrganization, Ovin::FormatCodecDataOrganization>,
                                   public TiffProperty {
public:
    TiffDataOrganization(Organization organization, int tileGranule);
    /// Refuses values other than 0, 1 and 2, and barred organisations.
    bool setOrganization(Organization organization) override;
    /// Square tiles of `width`, a multiple of the granule; `height` is not used.
    bool setTileDimensions(int width, int height) override;
    void setOrganizationAllowance(Organization organization, bool allowed);
    bool isOrganizationAllowed(Organization organization) const;
    /// Sets RowsPerStrip, or TileWidth and TileLength; the caller chooses tiles on the handle beforehand.
    bool write(TIFF* tiff) const override;

private:
    int granule_;
    bool allowed_[3] = {true, true, true}; ///< by organisation value
};

class TiffDensity final : public Ovin::CopyCloned<TiffDensity, Ovin::FormatCodecDensity>, public TiffProperty {
public:
    TiffDensity(const double& x, const double& y, Units units);
    int getCapabilty() const override { return 3; }
    bool write(TIFF* tiff) const override;
};

class TiffAssociation final : public Ovin::CopyCloned<TiffAssociation, Ovin::FormatCodecAssociation>,
                              public TiffProperty {
public:
    explicit TiffAssociation(AssociationType type);
    bool write(TIFF* tiff) const override;
};

class TiffTransparency final : public Ovin::CopyCloned<TiffTransparency, Ovin::FormatCodecTransparency>,
                               public TiffProperty {
public:
    TiffTransparency();
    bool write(TIFF* tiff) const override;
};

/// A choice without a value of its own.
class TiffVoidProperty final : public Ovin::CopyCloned<TiffVoidProperty, Ovin::FormatCodecPropertyInterface> {
public:
    TiffVoidProperty(int nameId, int descriptionId);
};

class TiffPhotometricInterpretation final
    : public Ovin::CopyCloned<TiffPhotometricInterpretation, Ovin::FormatCodecExclusivePropertySetInterface>,
      public TiffProperty {
public:
    enum Interpretation : int { kMinIsWhite = 0, kMinIsBlack = 1 };
    explicit TiffPhotometricInterpretation(Interpretation interpretation);
    Interpretation photometricInterpretation() const { return getSelectedIndex() != 0 ? kMinIsBlack : kMinIsWhite; }
    bool write(TIFF* tiff) const override;
};

class TiffFillOrder final : public Ovin::CopyCloned<TiffFillOrder, Ovin::FormatCodecExclusivePropertySetInterface>,
                            public TiffProperty {
public:
    enum Order : int { kMsbFirst = 0, kLsbFirst = 1 };
    explicit TiffFillOrder(Order order);
    Order fillOrder() const { return getSelectedIndex() != 0 ? kLsbFirst : kMsbFirst; }
    bool write(TIFF* tiff) const override;

private:
    Order order_;
};

class TiffGrayResponseCurve final : public Ovin::CopyCloned<TiffGrayResponseCurve, Ovin::FormatCodecPropertyInterface>,
                                    public TiffProperty {
public:
    TiffGrayResponseCurve();
    virtual int responseLevels() const { return int(levels_.size()); }
    /// Each level divided by the divisor.
    virtual void getResponseLevels(float* levels) const;
    virtual void setResponseLevels(int count, const unsigned short* levels, int divisor);
    virtual unsigned short tenthDivisor() const { return static_cast<unsigned short>(divisor_); }
    virtual const unsigned short* unscaledData() const { return levels_.data(); }
    /// The library in use cannot store a response curve: always false.
    bool write(TIFF* tiff) const override;

private:
    std::vector<unsigned short> levels_;
    int divisor_ = 1;
};

class TiffText final : public Ovin::CopyCloned<TiffText, Ovin::FormatCodecStringProperty>, public TiffProperty {
public:
    /// A copy of `text`, or the identity's default text when it is null.
    TiffText(TiffFormatCodec::TiffId id, const Ovin::StringBuffer* text);
    /// Refuses texts that are not 8-bit.
    bool setValue(const Ovin::StringBuffer& value) override;
    bool write(TIFF* tiff) const override;
};

class TiffIntProperty final : public Ovin::CopyCloned<TiffIntProperty, Ovin::FormatCodecIntProperty> {
public:
    TiffIntProperty(unsigned nameId, unsigned descriptionId, int minimum, int maximum, int defaultValue);
};

class TiffStringProperty final : public Ovin::CopyCloned<TiffStringProperty, Ovin::FormatCodecStringProperty> {
public:
    TiffStringProperty(unsigned nameId, unsigned descriptionId);
    /// Change the bound and the default text; the value stays.
    void setMaxStringBytes(int bytes) { changeMaximumBytes(bytes); }
    void setDefaultValue(const Ovin::StringBuffer& text) { changeDefault(text); }
};

class TiffDoubleProperty final : public Ovin::CopyCloned<TiffDoubleProperty, Ovin::FormatCodecDoubleProperty> {
public:
    TiffDoubleProperty(unsigned nameId, unsigned descriptionId);
    /// Change the limits and the default; the value stays.
    void setLimits(double minimum, double maximum) { changeLimits(minimum, maximum); }
    void setDefaultValue(double value) { changeDefault(value); }
};

class TiffSampleRange final : public Ovin::CopyCloned<TiffSampleRange, Ovin::FormatCodecInclusivePropertySetInterface>,
                              public TiffProperty {
public:
    TiffSampleRange();
    virtual void getRange(unsigned short& minimum, unsigned short& maximum) const;
    virtual void setRange(unsigned short minimum, unsigned short maximum);
    bool write(TIFF* tiff) const override;
};

class TiffPageInformation final
    : public Ovin::CopyCloned<TiffPageInformation, Ovin::FormatCodecInclusivePropertySetInterface>,
      public TiffProperty {
public:
    TiffPageInformation(const Ovin::StringBuffer* documentName, const Ovin::StringBuffer* pageName, int pageNumber,
                        int numberOfPages, const double* x, const double* y);
    /// Each answers whether the value differs from its default.
    virtual bool getDocumentName(Ovin::StringBuffer& name) const;
    virtual bool getPageName(Ovin::StringBuffer& name) const;
    virtual bool getPageNumber(int& number) const;
    virtual bool getPosition(double& x, double& y) const;
    /// Never written: false.
    bool write(TIFF* tiff) const override;
};

class TiffSampleFormatProperty final
    : public Ovin::CopyCloned<TiffSampleFormatProperty, Ovin::FormatCodecSampleFormatProperty> {
public:
    explicit TiffSampleFormatProperty(SampleFormat format);
    virtual bool write(TIFF* tiff) const;
};

class TiffVoidDataProperty final : public Ovin::CopyCloned<TiffVoidDataProperty, Ovin::FormatCodecVoidDataProperty> {
public:
    TiffVoidDataProperty();
    /// Accepts short, int and float.
    bool setDataType(DataType type) override;
    /// The no-data value as the text of tag 42113.
    virtual bool write(TIFF* tiff) const;
    /// True when a finite value is held, so that `write` has something to write.
    bool hasValue() const;

private:
    bool value(double& value) const;
};

/// Writes `value`, a NaN included, as the no-data tag 42113 of the handle's current directory.
bool writeTiffNoData(TIFF* tiff, double value);

/// Writes the text of the no-data tag 42113 into the handle's current directory, counted or not as the tag is
/// registered; false for a null, empty or overlong text.
bool writeTiffNoDataText(TIFF* tiff, const char* text);
