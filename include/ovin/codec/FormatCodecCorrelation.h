#pragma once

#include <ovin/base/CopyCloned.h>

// The georeference of an image, as it travels between codecs, side files and callers.

#include <ovin/base/Export.h>
#include <ovin/base/Extents.h>
#include <ovin/base/GeoKey.h>
#include <ovin/base/MapAffine.h>
#include <ovin/base/Point2d.h>
#include <ovin/base/StringBuffer.h>
#include <ovin/base/Vector2d.h>
#include <ovin/codec/FormatCodecPropertySets.h>

#include <string>
#include <vector>

namespace Ovin {

class FileSpecifier;

/// Where an image lies on the map: insertion point, scale, rotation and ground resolution with its units. Test
/// `isValid()` before use; readers clear it when their source could not be read.
class OVIN_API FormatCodecCorrelation : public Ovin::CopyCloned<FormatCodecCorrelation, FormatCodecPropertyInterface> {
public:
    /// The units of the ground resolution, and of a georeference's vertical values. Side files and codecs that
    /// know no unit leave `kUnitsNone`; GeoTIFF writes the metre, foot, radian, arc-second and degree with their
    /// EPSG codes, and any other value as user-defined.
    enum Units : int {
        kUnitsNone = 0,
        kUnitsCentimetre = 3,
        kUnitsMetre = 4,
        kUnitsInch = 6,
        kUnitsFoot = 7,
        kUnitsSurveyFoot = 8,
        kUnitsRadian = 23,
        kUnitsArcSecond = 24,
        kUnitsDegree = 25,
    };

    /// Valid, at (0, 0, 0), scale and resolution (1, 1), no rotation, units 0.
    FormatCodecCorrelation();
    FormatCodecCorrelation(const FormatCodecCorrelation& other) = default;
    FormatCodecCorrelation& operator=(const FormatCodecCorrelation& other) = default;

    /// The outer lower-left corner of the upright picture. Setting it, the scale, the rotation or the resolution
    /// drops a map affine that was set, so that the georeference is what these say.
    virtual void getInsertionPoint(Point3d& point) const { point = insertionPoint_; }
    virtual void setInsertionPoint(const Point3d& point)
    {
        insertionPoint_ = point;
        hasMapAffine_ = false;
    }
    virtual void getScale(Vector2d& scale) const { scale = scale_; }
    virtual void setScale(const Vector2d& scale)
    {
        scale_ = scale;
        hasMapAffine_ = false;
    }
    /// The counter-clockwise turn of the picture's bottom edge from east, in radians.
    virtual void getRotation(double& rotation) const { rotation = rotation_; }
    virtual void setRotation(const double& rotation)
    {
        rotation_ = rotation;
        hasMapAffine_ = false;
    }
    /// Ground units per pixel in x and y.
    virtual void getResolution(Vector2d& resolution) const { resolution = resolution_; }
    virtual void setResolution(const Vector2d& resolution)
    {
        resolution_ = resolution;
        hasMapAffine_ = false;
    }
    virtual void getResolutionUnits(Units& units) const { units = resolutionUnits_; }
    virtual void setResolutionUnits(Units units) { resolutionUnits_ = units; }
    virtual bool hasCoordinateSystemDescription() const { return false; }
    /// An empty 8-bit text unless a derived class knows the coordinate system.
    virtual void getCoordinateSystemDescription(StringBuffer& description) const;
    virtual bool isValid() const { return valid_; }
    /// True for an entry that names the side file of an image being read. Such an entry must not be handed to a
    /// writer as it stands, or the writer would write over the source's side file: a write descriptor copies its
    /// values into the writer's own entry of the same class instead (`newSideFileEntryFor`).
    virtual bool namesSourceSideFile() const { return false; }
    /// For an entry that names a side file: a new entry of the same class that writes the side file of `image`,
    /// not yet holding a georeference; the caller owns it. Null for classes without a writer and for every other
    /// georeference.
    virtual FormatCodecCorrelation* newSideFileEntryFor(const FileSpecifier& image) const
    {
        (void)image;
        return nullptr;
    }

    /// The map affine of the picture as its source gives it, whole; false when only the insertion point, scale,
    /// rotation and resolution give the georeference. It holds a mirror, a shear and unequal turned pixel sizes,
    /// which those cannot say; where it is set they hold the nearest place (`setMapAffine`).
    bool hasMapAffine() const { return hasMapAffine_; }
    /// Sets the map affine of a picture `rows` rows high, and the insertion point, scale (1, 1), rotation and
    /// resolution nearest it: the lower-left corner of the upright picture, the turn of its bottom edge and the
    /// lengths of its pixels' sides. The insertion point keeps its height.
    void setMapAffine(const MapAffine& affine, int rows);
    /// Sets the map affine of a picture `rows` rows high and leaves the other fields as they are: for a copy of
    /// a georeference whose fields already hold the nearest place.
    void keepMapAffine(const MapAffine& affine, int rows)
    {
        mapAffine_ = affine;
        mapAffineRows_ = rows;
        hasMapAffine_ = true;
    }
    /// The map affine of a picture `rows` rows high: the one set, else the one that the insertion point, scale,
    /// rotation and resolution make. Either way the outer lower-left corner lies on the insertion point: a map
    /// set for a picture of other rows is moved along its rows to put it there.
    MapAffine mapAffine(int rows) const;

    /// Why a reader could not use the georeference that its source holds, for a correlation that is not valid;
    /// an empty text when the source holds none or it was read.
    void getUnusableCause(StringBuffer& cause) const { cause = AsciiStringBuffer(unusableCause_.c_str()); }
    bool hasUnusableCause() const { return !unusableCause_.empty(); }
    /// Marks the correlation not valid, for `cause`.
    void setUnusable(const char* cause)
    {
        unusableCause_ = cause;
        valid_ = false;
    }

    /// What the reader passed over in its source to read the georeference, such as a damaged key beside sound
    /// ones, each said in a sentence of its own; an empty text when it read the source whole. The georeference
    /// itself stays valid.
    void getWarnings(StringBuffer& warnings) const { warnings = AsciiStringBuffer(warnings_.c_str()); }
    bool hasWarnings() const { return !warnings_.empty(); }
    /// Adds `warning` to what `getWarnings` says.
    void addWarning(const char* warning)
    {
        if (!warnings_.empty())
            warnings_ += "; ";
        warnings_ += warning;
    }

protected:
    Point3d insertionPoint_;
    Vector2d scale_{1.0, 1.0};
    double rotation_ = 0;
    Vector2d resolution_{1.0, 1.0};
    Units resolutionUnits_ = kUnitsNone;
    bool valid_ = true;
    bool hasMapAffine_ = false;
    MapAffine mapAffine_;
    int mapAffineRows_ = 0;
    std::string unusableCause_;
    std::string warnings_;
};

/// A georeference with what GeoTIFF and similar sources add: raster pixel type, EPSG codes, image size, vertical
/// units and resolution, and a free description. The getters copy the stored value whether or not the matching
/// `has` test is true.
class OVIN_API FormatCodecGeoCorrelation : public Ovin::CopyCloned<FormatCodecGeoCorrelation, FormatCodecCorrelation> {
public:
    /// Whether a map coordinate names a pixel's area or its centre; the sources assign the values.
    enum PixelType : int { kPixelTypeUnset = 0, kPixelIsArea = 1, kPixelIsPoint = 2 };

    FormatCodecGeoCorrelation();
    /// Copies every field, the vertical resolution and its flag included.
    FormatCodecGeoCorrelation(const FormatCodecGeoCorrelation& other) = default;
    FormatCodecGeoCorrelation& operator=(const FormatCodecGeoCorrelation& other) = default;

    virtual void getPixelType(PixelType& type) const { type = pixelType_; }
    virtual void setPixelType(PixelType type) { pixelType_ = type; }
    virtual bool hasHorizontalEPSGCode() const { return horizontalEPSGCode_ != 0; }
    virtual void getHorizontalEPSGCode(int& code) const { code = horizontalEPSGCode_; }
    /// 0 means none.
    virtual void setHorizontalEPSGCode(int code) { horizontalEPSGCode_ = code; }
    virtual bool hasVerticalEPSGCode() const { return verticalEPSGCode_ != 0; }
    virtual void getVerticalEPSGCode(int& code) const { code = verticalEPSGCode_; }
    virtual void setVerticalEPSGCode(int code) { verticalEPSGCode_ = code; }
    virtual void getImageSize(Size& size) const { size = imageSize_; }
    virtual void setImageSize(const Size& size) { imageSize_ = size; }
    virtual bool hasVerticalUnits() const { return verticalUnits_ != kUnitsNone; }
    virtual void getVerticalUnits(Units& units) const { units = verticalUnits_; }
    virtual void setVerticalUnits(Units units) { verticalUnits_ = units; }
    virtual bool hasVerticalResolution() const { return hasVerticalResolution_; }
    virtual void getVerticalResolution(double& resolution) { resolution = verticalResolution_; }
    /// Stores the value and marks it present.
    virtual void SetVerticalResolution(const double& resolution);
    /// The description has at least one byte.
    virtual bool hasGeoDescription() const { return geoDescription_.numDataBytes() > 0; }
    virtual void getGeoDescription(StringBuffer& description) const { description = geoDescription_; }
    virtual void setGeoDescription(const StringBuffer& description) { geoDescription_ = description; }
    /// The source's coordinate system whole, as GeoTIFF keys (model and raster type, geographic system, datum,
    /// ellipsoid, prime meridian, projection and its parameters, units with their sizes, vertical system), beside
    /// the codes and units above. A writer that holds keys writes these as they are, while the codes above still
    /// name the systems they name; a caller who sets a horizontal code of its own has that code written instead.
    /// Empty when the source gave no keys.
    virtual bool hasGeoKeys() const { return !geoKeys_.empty(); }
    virtual void getGeoKeys(std::vector<GeoKey>& keys) const { keys = geoKeys_; }
    virtual void setGeoKeys(const std::vector<GeoKey>& keys) { geoKeys_ = keys; }
    /// The minor revision of the keys' form (0 or 1), which says how some of them read.
    virtual int getGeoKeysRevision() const { return geoKeysRevision_; }
    virtual void setGeoKeysRevision(int revision) { geoKeysRevision_ = revision; }

    /// A point of the picture tied to a point of the map: pixel corner (`column`, `row`) of the upright
    /// picture, counted as the map affine counts them, lies at `map`.
    struct ControlPoint {
        double column = 0;
        double row = 0;
        Point3d map;
    };
    /// The control points of a source placed by them alone, with no map affine: a GeoTIFF of several tie points
    /// and no pixel scale. Such a georeference is not valid, since no corner, size or map places the picture;
    /// it carries the points with the coordinate system above, and a writer given them in its own georeference,
    /// with no map affine set, writes them as they are.
    bool hasControlPoints() const { return !controlPoints_.empty(); }
    void getControlPoints(std::vector<ControlPoint>& points) const { points = controlPoints_; }
    void setControlPoints(const std::vector<ControlPoint>& points) { controlPoints_ = points; }

    /// The sample value that marks a pixel with no data, as the source names it (as a float holds it, for float
    /// samples); a NaN is a value like any other and marks the NaN samples. False where the source names none.
    bool hasNoData() const { return hasNoData_; }
    void getNoData(double& value) const { value = noData_; }
    void setNoData(double value)
    {
        noData_ = value;
        hasNoData_ = true;
    }
    void clearNoData() { hasNoData_ = false; }

protected:
    PixelType pixelType_ = kPixelIsArea;
    int horizontalEPSGCode_ = 0;
    int verticalEPSGCode_ = 0;
    Size imageSize_;
    Units verticalUnits_ = kUnitsNone;
    double verticalResolution_ = 1.0;
    StringBuffer geoDescription_;
    bool hasVerticalResolution_ = false;
    std::vector<GeoKey> geoKeys_;
    int geoKeysRevision_ = 0;
    std::vector<ControlPoint> controlPoints_;
    bool hasNoData_ = false;
    double noData_ = 0;
};

/// Several georeferences of one image. Derived classes make the copies.
class OVIN_API FormatCodecCorrelationSet : public FormatCodecInclusivePropertySetInterface {
public:
    /// Member `index` as a georeference, still owned by the set; null outside the set, for an empty entry or for
    /// a member of another kind.
    virtual FormatCodecCorrelation* getCorrelation(int index) const;

protected:
    FormatCodecCorrelationSet();
    explicit FormatCodecCorrelationSet(int capacity);
    FormatCodecCorrelationSet(const FormatCodecCorrelationSet& other) = default;
};

} // namespace Ovin
