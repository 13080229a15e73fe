#pragma once

#include <ovin/base/CopyCloned.h>

// Properties that describe an image: colour, association between frames, multispectral bands, thumbnails,
// density, data organisation and transparency. The codecs give the stored enumerations their meaning.

#include <ovin/base/Export.h>
#include <ovin/base/Extents.h>
#include <ovin/base/FileSpecifier.h>
#include <ovin/base/StringBuffer.h>
#include <ovin/codec/FormatCodecPropertyInterface.h>
#include <ovin/pixel/ImagePixel.h>
#include <ovin/pixel/RgbColor.h>

#include <cstdint>
#include <vector>

namespace Ovin {

/// A colour the image names, such as its background.
class OVIN_API FormatCodecColorProperty
    : public Ovin::CopyCloned<FormatCodecColorProperty, FormatCodecPropertyInterface> {
public:
    enum ColorType : int { kColorUnset = 0 };

    explicit FormatCodecColorProperty(ColorType type);

    virtual ImagePixel getColor() const { return color_; }
    virtual ColorType getType() const { return type_; }
    virtual bool setColor(ImagePixel color, ColorType type);

private:
    ImagePixel color_{DataModelAttributes::kPixel1};
    ColorType type_;
};

/// Ties a frame to another frame of the file, such as a mask or a thumbnail to its image.
class OVIN_API FormatCodecAssociation : public Ovin::CopyCloned<FormatCodecAssociation, FormatCodecPropertyInterface> {
public:
    enum AssociationType : int { kAssociationNone = 0 };

    FormatCodecAssociation(AssociationType type, int frameIndex);

    virtual AssociationType getType() const { return type_; }
    virtual void setType(AssociationType type) { type_ = type; }
    virtual int associatedTo() const { return frameIndex_; }
    virtual void setAssociatedFrameIndex(int frameIndex) { frameIndex_ = frameIndex; }

private:
    AssociationType type_;
    int frameIndex_;
};

/// The file and name of one band of a multispectral image.
class OVIN_API FormatCodecMultispectralBandName
    : public Ovin::CopyCloned<FormatCodecMultispectralBandName, FormatCodecPropertyInterface> {
public:
    FormatCodecMultispectralBandName(int bandIndex, const FileSpecifier& file, const StringBuffer& bandName);

    void getBandName(StringBuffer& name) const { name = bandName_; }
    void getFile(FileSpecifier& file) const { file = file_; }
    int getBandIndex() const { return bandIndex_; }

private:
    int bandIndex_;
    FileSpecifier file_;
    StringBuffer bandName_;
};

/// One bucket of bands of a multispectral image.
class OVIN_API FormatCodecMultispectralBucket
    : public Ovin::CopyCloned<FormatCodecMultispectralBucket, FormatCodecPropertyInterface> {
public:
    FormatCodecMultispectralBucket(int bucketNumber, int numberOfBuckets, const StringBuffer& name);

    void getBucketName(StringBuffer& name) const { name = name_; }
    void setBucketName(const StringBuffer& name) { name_ = name; }
    int getBucketNum() const { return bucketNumber_; }
    void setBucketNum(int number) { bucketNumber_ = number; }
    int getNumBuckets() const { return numberOfBuckets_; }
    void setNumBuckets(int count) { numberOfBuckets_ = count; }

private:
    int bucketNumber_;
    int numberOfBuckets_;
    StringBuffer name_;
};

/// The thumbnails a writer may add. Derived classes set the identifier and data type and make the copies.
class OVIN_API FormatCodecThumbnailInfo : public FormatCodecPropertyInterface {
public:
    FormatCodecThumbnailInfo();

    bool isRequired() const override { return false; }
    void getThumbnailSizes(const Size& image, const Size& smallest, const Size& largest) const;
    bool dataModelMustMatch() const { return false; }
};

/// Pixels per unit in x and y. Each codec's density says which units it can store.
class OVIN_API FormatCodecDensity : public FormatCodecPropertyInterface {
public:
    enum Units : int { kUnitsNone = 0 };

    FormatCodecDensity(const double& defaultX, const double& defaultY, Units defaultUnits);

    virtual void getDefaultValue(double& x, double& y) const;
    virtual bool setValues(double x, double y);
    virtual void getValues(double& x, double& y) const;
    virtual void getDefaultUnits(Units& units) const { units = defaultUnits_; }
    virtual void getUnits(Units& units) const { units = units_; }
    virtual bool setUnits(Units units);
    /// The units this codec can store.
    virtual int getCapabilty() const = 0;

private:
    double defaultX_;
    double defaultY_;
    double x_;
    double y_;
    Units defaultUnits_;
    Units units_;
};

/// How the pixels lie in the file: one strip, tiles or strips, with their sizes. Sizes below 1 mean "not set",
/// and the defaults then stand.
class OVIN_API FormatCodecDataOrganization
    : public Ovin::CopyCloned<FormatCodecDataOrganization, FormatCodecPropertyInterface> {
public:
    enum Organization : int { kSingleStrip = 0, kTiles = 1, kStrips = 2 };

    explicit FormatCodecDataOrganization(Organization organization);

    virtual Organization getOrganization() const { return organization_; }
    virtual bool setOrganization(Organization organization);
    virtual bool getTileDimensions(int& width, int& height) const;
    /// Stores both only when both are at least 1.
    virtual bool setTileDimensions(int width, int height);
    virtual bool getRowsPerStrip(int& rows) const;
    /// Stores only a value of at least 1.
    virtual bool setRowsPerStrip(int rows);
    void setDefaultTileDimensions(int width, int height);
    void setDefaultRowsPerStrip(int rows);

private:
    int tileWidth_ = -1;
    int defaultTileWidth_ = -1;
    int tileHeight_ = -1;
    int defaultTileHeight_ = -1;
    int rowsPerStrip_ = -1;
    int defaultRowsPerStrip_ = -1;
    [[maybe_unused]] Organization defaultOrganization_;
    Organization organization_;
};

/// Which pixels are transparent: an alpha channel, alphas of palette entries or gray levels, or key colours.
class OVIN_API FormatCodecTransparency
    : public Ovin::CopyCloned<FormatCodecTransparency, FormatCodecPropertyInterface> {
public:
    enum Model : int { kAlphaChannel = 0, kPaletteAlphas = 1, kGrayAlphas = 2, kKeyColors = 3 };

    explicit FormatCodecTransparency(Model model);

    virtual Model getTransparencyModel() const { return model_; }
    virtual int numKeyColors() const { return entries_; }
    virtual int keyColorComponentBits() const { return bitsPerKey_; }
    /// The key colours in the form they were set in; false unless the model holds key colours of that width
    /// (the byte form: three bytes a colour).
    virtual bool getKeyColors(unsigned char* colors) const;
    /// Byte-form key colours as colours with alpha 0; true also with no colours.
    virtual bool getKeyColors(RgbColor* colors) const;
    virtual bool getKeyColors(unsigned short* colors) const;
    virtual bool getKeyColors(unsigned int* colors) const;
    virtual bool getKeyColors(unsigned long long* colors) const;
    /// Key colours act only in the key-colour model; they replace the previous ones.
    virtual bool setKeyColors(int count, const unsigned char* colors);
    virtual bool setKeyColors(int count, const unsigned short* colors);
    virtual bool setKeyColors(int count, const unsigned int* colors);
    virtual bool setKeyColors(int count, const unsigned long long* colors);
    /// 256 alphas, in the palette-alpha model only.
    virtual bool getPaletteAlphas(unsigned char* alphas) const;
    virtual bool setPaletteAlphas(unsigned char* alphas);
    /// 256 alphas, in the gray-alpha model only.
    virtual bool getGrayAlphas(unsigned char* alphas) const;
    virtual bool setGrayAlphas(unsigned char* alphas);

private:
    bool setKeys(int count, const void* colors, int bytesEach);
    bool getKeys(void* colors, int bits) const;
    bool setAlphas(Model model, const unsigned char* alphas);
    bool getAlphas(Model model, unsigned char* alphas) const;

    Model model_;
    int entries_ = 0;
    int bitsPerKey_ = 0;
    std::vector<std::uint8_t> bytes_;
};

} // namespace Ovin
