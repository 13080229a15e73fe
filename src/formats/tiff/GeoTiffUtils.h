#pragma once

#include <ovin/base/CopyCloned.h>

// GeoTIFF georeferencing of one TIFF directory: reading the tags and keys into model corners, resolution, units
// and codes, and writing them back. All libgeotiff use of the process goes through `GeoTiffUtils`, each of which
// holds the GeoTIFF lock for its lifetime.

#include "base/EpsgSystem.h"

#include <ovin/base/Point2d.h>
#include <ovin/base/StringBuffer.h>
#include <ovin/base/Vector2d.h>
#include <ovin/codec/FormatCodecCorrelation.h>

#include <tiffio.h>

#include <mutex>
#include <vector>

namespace Ovin {
class ImageFormatCodec;
}

/// One row of a built-in unit table: an EPSG coordinate-system code and the EPSG code of its unit.
struct GeoTiffUnitsRow {
    int code;
    unsigned short unit;
};
extern const GeoTiffUnitsRow kGeoTiffProjectedUnits[];
extern const int kGeoTiffProjectedUnitsRows;
extern const GeoTiffUnitsRow kGeoTiffGeographicUnits[];
extern const int kGeoTiffGeographicUnitsRows;

/// The georeferencing values of a directory. In writing mode, `writeTags` puts the values set into the
/// directory being written; nothing is written by construction or destruction.
class GeoTiffUtils {
public:
    using Units = Ovin::FormatCodecCorrelation::Units;
    using PixelType = Ovin::FormatCodecGeoCorrelation::PixelType;

    /// Reads the handle's current directory. An empty `csvDirectory` uses libgeotiff's own tables; a set one
    /// makes the unit lookup take the definition's unit codes.
    GeoTiffUtils(TIFF* tiff, const Ovin::StringBuffer& csvDirectory, bool writing);
    ~GeoTiffUtils();
    GeoTiffUtils(const GeoTiffUtils&) = delete;
    GeoTiffUtils& operator=(const GeoTiffUtils&) = delete;

    bool isGeoTiff() const;
    bool isValidGeoTiff() const;
    /// The tie points of the directory, each a raster point and a model point.
    int tiePointCount() const { return static_cast<int>(tiePoints_.size() / 6); }
    bool needsXFlip();
    bool needsYFlip();
    /// Model positions of the raster corners (0, 0), (W, 0), (0, H), (W, H); false without a scale or matrix.
    bool cornerPoints(Ovin::Point2d& upperLeft, Ovin::Point2d& upperRight, Ovin::Point2d& lowerLeft,
                      Ovin::Point2d& lowerRight);
    bool rasterToModel(const Ovin::Point2d& raster, Ovin::Point2d& model) const;
    /// The map of the stored raster as the tags give it, raster (0, 0) being the upper-left corner of the first
    /// pixel, or its centre in a file of pixel-is-point; false without a scale and tie point or a matrix.
    bool storedAffine(Ovin::MapAffine& affine) const;
    bool getHorizontalResolutionUnits(Units& units);
    bool getVerticalResolutionUnits(Units& units);
    bool getHorizontalEpsgCode(int& code) const;
    bool getVerticalEpsgCode(int& code);
    bool getPixelType(PixelType& type);
    bool getCitation(Ovin::StringBuffer& citation);
    bool getCoordinateSystemName(Ovin::StringBuffer& name) const;
    /// Every key of the directory as read, empty for a file without keys.
    void getGeoKeys(std::vector<Ovin::GeoKey>& keys, int& revision) const
    {
        keys = geoKeys_;
        revision = geoKeysRevision_;
    }
    Ovin::Size imageSize() const { return Ovin::Size{width_, height_}; }

    /// The map of the raster to write, raster (0, 0) being the upper-left corner of the first pixel, and the
    /// height of its tie point. Written as a tie point and a scale where the raster is north-up, else as a matrix;
    /// moved half a pixel to the first pixel's centre for a raster of pixel-is-point.
    void setMapAffine(const Ovin::MapAffine& affine, double z);
    /// The tie points of a directory that has no map, every sextuple of raster i, j, k and model x, y, z; false
    /// where there are none, a value is not finite, or a matrix gives the map.
    bool controlPoints(std::vector<double>& ties) const;
    /// Whether a directory that has no map has tie points of which a value is not finite, which place nothing.
    bool hasUnusableTiePoints() const;
    /// Tie points to write as they are, with no scale or matrix: control points.
    void setControlPoints(const std::vector<double>& ties);
    void setHorizontalResolutionUnits(Units units);
    void setVerticalResolutionUnits(Units units);
    void setHorizontalEpsgCode(int code);
    void setVerticalEpsgCode(int code);
    void setPixelType(PixelType type);
    void setCitation(const Ovin::StringBuffer& citation);
    /// A whole definition to write in place of the codes, units and citation set.
    void setGeoKeys(const std::vector<Ovin::GeoKey>& keys, int revision);
    /// Writes the tags and keys set; nothing without a map. False when libtiff or libgeotiff refuses one.
    bool writeTags();

    static unsigned short epsgUnits(Units units);
    static Units correlationUnits(unsigned short code);
    static bool isProjectedCode(int code) { return (code >= 2000 && code <= 3999) || (code >= 20000 && code <= 32766); }
    static bool isGeographicCode(int code) { return code >= 4000 && code <= 4999; }
    /// What `code` names and its unit: from the registry, else from the code's range and the built-in tables.
    struct CodeClass {
        EpsgSystem::Kind kind = EpsgSystem::kUnknown;
        unsigned short unit = 0;
    };
    static CodeClass classify(int code);
    /// The unit of `code` in a sorted table, else `fallback`.
    static unsigned short lookupHorizontalUnits(int code, const GeoTiffUnitsRow* table, int rows,
                                                unsigned short fallback);

private:
    void readTags();
    /// Opens the keys of the file, loading libgeotiff; false when it cannot.
    bool openKeys();
    /// Whether the file was read: a file that holds keys only when they could be read.
    bool opened() const { return tiff_ && (!hasKeys_ || gtif_); }
    void readKeys();
    void calculateUVVectors(Ovin::Vector2d& u, Ovin::Vector2d& v) const;
    bool transformPoint(double& x, double& y) const;
    unsigned short horizontalUnitCode();
    bool keyShort(int key, unsigned short& value) const;

    std::unique_lock<std::mutex> lock_;
    TIFF* tiff_;
    void* gtif_ = nullptr;
    bool csvSet_;
    bool writing_;
    int width_ = 0;
    int height_ = 0;

    bool hasMapAffine_ = false;
    Ovin::MapAffine mapAffine_;
    double mapZ_ = 0;
    bool hasScale_ = false;
    bool hasTiePoints_ = false;
    bool hasTransform_ = false;
    bool hasKeys_ = false;
    bool geocentric_ = false;
    double scale_[3] = {0, 0, 0};
    std::vector<double> tiePoints_;
    double transform_[16] = {};

    int modelType_ = 0;
    int definitionLengthUnits_ = 0;
    int definitionAngleUnits_ = 0;
    int definitionPcs_ = 0;
    int definitionGcs_ = 0;

    int xFlip_ = 2;
    int yFlip_ = 2;
    bool horizontalLooked_ = false;
    bool horizontalFound_ = false;
    Units horizontalUnits_ = Ovin::FormatCodecCorrelation::kUnitsNone;
    bool verticalLooked_ = false;
    bool verticalFound_ = false;
    Units verticalUnits_ = Ovin::FormatCodecCorrelation::kUnitsNone;
    int horizontalCode_ = 0;
    bool horizontalCodeSet_ = false;
    int verticalCode_ = 0;
    bool verticalCodeLooked_ = false;
    bool verticalCodeFound_ = false;
    PixelType pixelType_ = Ovin::FormatCodecGeoCorrelation::kPixelIsPoint;
    bool pixelTypeKnown_ = false;
    Ovin::StringBuffer citation_;
    bool citationKnown_ = false;
    Ovin::StringBuffer systemName_;
    std::vector<Ovin::GeoKey> geoKeys_;
    int geoKeysRevision_ = 0;
};

/// The GeoTIFF georeference of a directory, as TIFF frames offer and accept it.
class GeoTiffCorrelation : public Ovin::CopyCloned<GeoTiffCorrelation, Ovin::FormatCodecGeoCorrelation> {
public:
    /// Fills the correlation from the handle's current directory. A writing-mode correlation starts valid, so
    /// that callers can fill it and hand it back.
    GeoTiffCorrelation(TIFF* tiff, const Ovin::StringBuffer& csvDirectory, bool writing);
    bool hasCoordinateSystemDescription() const override { return true; }
    void getCoordinateSystemDescription(Ovin::StringBuffer& description) const override;

    Ovin::Point2d upperLeft() const { return upperLeft_; }
    Ovin::Point2d upperRight() const { return upperRight_; }
    Ovin::Point2d lowerLeft() const { return lowerLeft_; }
    Ovin::Point2d lowerRight() const { return lowerRight_; }

    /// Writes the georeference into the directory being written, as `mapAffine` gives it for the rows
    /// written, or the control points where there is no map; nothing for a map that places no picture. False
    /// when a tag or key could not be set.
    bool write(TIFF* tiff) const;
    /// Whether the keys carried are written: there are some, and no code set in place of the one they name.
    bool keysHold() const;

private:
    /// The coordinate system, its units and codes, the citation and the keys.
    void readSystem(GeoTiffUtils& utils);

    Ovin::StringBuffer systemDescription_;
    Ovin::StringBuffer csvDirectory_;
    Ovin::Point2d upperLeft_;
    Ovin::Point2d upperRight_;
    Ovin::Point2d lowerLeft_;
    Ovin::Point2d lowerRight_;
};

/// Frees the coordinate-system tables that libgeotiff loaded, under the lock every GeoTIFF reader holds.
void releaseGeoTiffTables();

/// A new GeoTIFF correlation of the directory, with the codec's table directory when it is a TIFF codec.
GeoTiffCorrelation* createGeoTiffProperty(TIFF* tiff, const Ovin::ImageFormatCodec& codec, bool writing);
