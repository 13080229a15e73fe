#pragma once

#include "sid/gen3/Gen3Type.h"
#include "sid/support/IOStream.h"
#include "sid/support/Pixel.h"

#include <cstdint>
#include <memory>

namespace Sid {

/// The georeference record of an image: corners and resolutions, an optional z number, and optional
/// no-data and background pixels.
class Gen3GeorefData {
public:
    Gen3GeorefData() = default;
    /// Copies throw `UtilException` 8 without memory.
    Gen3GeorefData(const Gen3GeorefData& other);
    Gen3GeorefData& operator=(const Gen3GeorefData& other);

    bool hasGeoData() const { return hasGeo_; }
    void setGeoData(double xUL, double yUL, double xLR, double yLR, double xRes, double yRes);
    void getGeoData(double& xUL, double& yUL, double& xLR, double& yLR, double& xRes, double& yRes) const;
    double getXUL() const { return geo_[0]; }
    double getYUL() const { return geo_[1]; }
    double getXLR() const { return geo_[2]; }
    double getYLR() const { return geo_[3]; }
    double getXRes() const { return geo_[4]; }
    double getYRes() const { return geo_[5]; }

    bool hasZNumber() const { return hasZ_; }
    void setZNumber(std::uint32_t z)
    {
        z_ = z;
        hasZ_ = true;
    }
    std::uint32_t getZNumber() const { return z_; }

    /// A copy of the pixel, or none for null; 2012 without memory.
    Status setNoDataPixel(const BandPixel* pixel);
    Status setBackgroundPixel(const BandPixel* pixel);
    const BandPixel* getNoDataPixel() const { return noData_.get(); }
    const BandPixel* getBackgroundPixel() const { return background_.get(); }

    /// 2001 short, 2005 unknown flags, 2012 without memory. Pixels get the colour space's image equivalent.
    Status read(IOStreamInf& stream, Gen3ColorSpace colorSpace);
    /// 2002 short.
    Status write(IOStreamInf& stream) const;

private:
    bool hasGeo_ = false;
    double geo_[6] = {};
    std::unique_ptr<BandPixel> noData_;
    std::unique_ptr<BandPixel> background_;
    bool hasZ_ = false;
    std::uint32_t z_ = 0;
};

} // namespace Sid
