#pragma once

#include "sid/metadata/Metadata.h"
#include "sid/support/FileSpec.h"
#include "sid/support/IOStream.h"
#include "sid/support/Scene.h"

#include <optional>
#include <string>

namespace Sid {

/// An affine placement of pixel centres on the ground, with an optional coordinate-system text (WKT).
/// At magnification m, pixel (c, r) lies at x + (xRes c + xRot r) / m, y + (yRot c + yRes r) / m.
class GeoCoord {
public:
    GeoCoord() = default;
    GeoCoord(double x, double y, double xRes, double yRes, double xRot, double yRot, const char* wkt);

    bool operator==(const GeoCoord& other) const = default;

    double getX() const { return x_; }
    double getY() const { return y_; }
    double getXRes() const { return xRes_; }
    double getYRes() const { return yRes_; }
    double getXRot() const { return xRot_; }
    double getYRot() const { return yRot_; }
    /// Null when there is none; valid until the WKT changes.
    const char* getWKT() const { return wkt_ ? wkt_->c_str() : nullptr; }
    void setX(double v) { x_ = v; }
    void setY(double v) { y_ = v; }
    void setXRes(double v) { xRes_ = v; }
    void setYRes(double v) { yRes_ = v; }
    void setXRot(double v) { xRot_ = v; }
    void setYRot(double v) { yRot_ = v; }
    void set(double x, double y, double xRes, double yRes, double xRot, double yRot);
    void get(double& x, double& y, double& xRes, double& yRes, double& xRot, double& yRot) const;
    /// Null clears it. Throws `UtilException` 8 without memory.
    void setWKT(const char* wkt);

    Status pixelToGeo(double col, double row, double mag, double& gx, double& gy) const;
    /// 1 when the transform has no inverse.
    Status geoToPixel(double gx, double gy, double mag, double& col, double& row) const;
    /// The georeference of a scene's upper-left pixel at the scene's magnification.
    GeoCoord getGeoCoordForScene(const Scene& scene) const;

    /// Six numbers, in the order xRes, xRot, yRot, yRes, x, y; the WKT stays.
    Status readWorldFile(IOStreamInf& stream);
    /// Looks beside `file` (its suffix replaced by the world-file suffix when asked), ignoring letter case
    /// in a second pass over the directory.
    Status readWorldFile(const FileSpec& file, bool applySuffixRule, bool& found);
    Status writeWorldFile(const FileSpec& file, bool applySuffixRule) const;
    /// The first and last characters of the suffix and "w" ("W" after two capitals) into a buffer of 4.
    static Status getWorldFileExtension(const FileSpec& file, char* suffix);

    /// The y step is stored as its magnitude and read back negative.
    Status writeMetadata(MetadataDatabase& db) const;
    Status readMetadata(const MetadataDatabase& db, bool& found);

private:
    double x_ = 0;
    double y_ = 0;
    double xRes_ = 1;
    double yRes_ = -1;
    double xRot_ = 0;
    double yRot_ = 0;
    std::optional<std::string> wkt_;
};

} // namespace Sid
