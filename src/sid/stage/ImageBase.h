#pragma once

#include "sid/metadata/GeoCoord.h"
#include "sid/metadata/Metadata.h"
#include "sid/support/Pixel.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace Sid {

/// The base of every image of the library: size at full resolution, pixel description, background and
/// no-data pixels, lookup table, dynamic range, magnification range, georeference, name and metadata.
/// A derived class sets these in its `initialize()`, which calls the base's first; most setters also
/// record the value in the metadata. One thread uses an image at a time.
class ImageBase {
public:
    enum ScenePosition : int {
        kInvalidPosition = 0,
        kUpperLeft = 1,
        kUpperCenter = 2,
        kUpperRight = 3,
        kLowerLeft = 4,
        kLowerCenter = 5,
        kLowerRight = 6,
        kCenterLeft = 7,
        kCenter = 8,
        kCenterRight = 9,
    };

    ImageBase();
    virtual ~ImageBase();
    ImageBase(const ImageBase&) = delete;
    ImageBase& operator=(const ImageBase&) = delete;

    /// Creates the metadata database; 8 without memory.
    virtual Status initialize();
    /// The ceilings of the projected width and height; 1 when they do not fit.
    virtual Status getDimsAtMag(double mag, unsigned int& width, unsigned int& height) const;
    virtual std::int64_t getPhysicalFileSize() const = 0;
    /// `value` at magnification `mag`.
    virtual Status projectPointAtMag(double value, double mag, double& result) const;
    virtual Status projectDimAtMag(double value, double mag, double& result) const;

    unsigned int getWidth() const { return width_; }
    unsigned int getHeight() const { return height_; }
    const BandPixel& getPixelProps() const { return *pixelProps_; }
    bool hasPixelProps() const { return pixelProps_ != nullptr; }
    unsigned short getNumBands() const { return pixelProps_ ? pixelProps_->getNumBands() : 0; }
    ColorSpace getColorSpace() const { return pixelProps_ ? pixelProps_->getColorSpace() : kColorSpaceNone; }
    SampleType getDataType() const { return pixelProps_ ? pixelProps_->getDataType() : kSampleNone; }
    const BandPixel* getBackgroundPixel() const { return background_.get(); }
    const BandPixel* getNoDataPixel() const { return noData_.get(); }
    const PixelLookupTable* getPixelLookupTable() const { return lut_.get(); }
    const BandPixel& getMinDynamicRange() const { return *dynamicMin_; }
    const BandPixel& getMaxDynamicRange() const { return *dynamicMax_; }
    double getMinMagnification() const { return minMag_; }
    double getMaxMagnification() const { return maxMag_; }
    const GeoCoord& getGeoCoord() const { return *geo_; }
    bool hasGeoCoord() const { return geo_ != nullptr; }
    bool isGeoCoordImplicit() const { return geoImplicit_; }
    const MetadataDatabase& getMetadata() const { return metadata(); }
    MetadataDatabase& getMetadataRef() { return metadata(); }
    const char* getName() const { return name_ ? name_->c_str() : nullptr; }
    bool isSelective() const { return selective_; }
    std::int64_t getNominalImageSize() const;
    /// Ground coordinates of one of nine pixel centres; (0, 0) for an invalid position.
    void getGeoPoint(ScenePosition position, double& x, double& y) const;
    bool isNaturalDynamicRange() const;
    /// A new pixel owned by the caller: the background, else the pixel at its type's maximum (colour
    /// space 3) or minimum. Throws `UtilException` 8.
    BandPixel* createBackgroundPixel() const;

    Status setDimensions(unsigned int width, unsigned int height);
    Status setPixelProps(const BandPixel& pixel);
    Status setBackgroundPixel(const BandPixel* pixel);
    Status setNoDataPixel(const BandPixel* pixel);
    Status setPixelLookupTable(const PixelLookupTable* table);
    Status setGeoCoord(const GeoCoord& geo);
    Status setDefaultGeoCoord();
    Status setDynamicRange(const BandPixel& min, const BandPixel& max);
    Status setDefaultDynamicRange();
    Status updateDynamicRangeMetadata();
    Status setMagnification(double min, double max);
    Status setName(const char* name);
    void setIsSelective(bool selective) { selective_ = selective; }
    Status setAllProperties(const ImageBase& other);
    Status setClassicalMetadata();
    Status inferPrecisionFromMetadata(SampleType type, unsigned char& precision);
    unsigned char inferPrecisionFromMetadata2(SampleType type);

private:
    MetadataDatabase& metadata() const;
    GeoCoord implicitGeoCoord() const;

    unsigned int width_ = 0;
    unsigned int height_ = 0;
    std::unique_ptr<BandPixel> pixelProps_;
    std::unique_ptr<BandPixel> background_;
    std::unique_ptr<BandPixel> noData_;
    std::unique_ptr<BandPixel> dynamicMin_;
    std::unique_ptr<BandPixel> dynamicMax_;
    double minMag_ = 1.0;
    double maxMag_ = 1.0;
    std::unique_ptr<GeoCoord> geo_;
    mutable std::unique_ptr<MetadataDatabase> metadata_;
    std::unique_ptr<PixelLookupTable> lut_;
    std::optional<std::string> name_;
    bool selective_ = true;
    bool geoImplicit_ = false;
};

} // namespace Sid
