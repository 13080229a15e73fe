#pragma once

#include <ovin/base/CopyCloned.h>

// The GeoTIFF georeference of one TIFF directory, as the TIFF frames offer and accept it. The tags come from and go
// to libtiff here; what they and their keys say is read and written by the one reader and writer of GeoTIFF keys.

#include "base/GeoTiffKeys.h"

#include <ovin/base/Point2d.h>
#include <ovin/base/StringBuffer.h>
#include <ovin/codec/FormatCodecCorrelation.h>

#include <tiffio.h>

namespace Ovin {
class ImageFormatCodec;
}

/// The GeoTIFF tags of the handle's current directory, as they stand.
Ovin::GeoTiffTags readTiffGeoTags(TIFF* tiff);

/// Sets `tags` on the directory being written; false when libtiff refuses one.
bool writeTiffGeoTags(TIFF* tiff, const Ovin::GeoTiffTags& tags);

/// The GeoTIFF georeference of a directory, as TIFF frames offer and accept it.
class GeoTiffCorrelation : public Ovin::CopyCloned<GeoTiffCorrelation, Ovin::FormatCodecGeoCorrelation> {
public:
    /// Fills the correlation from the handle's current directory. A writing-mode correlation starts valid, so
    /// that callers can fill it and hand it back. The table directory is kept for the codec's sake: the registry
    /// gives every definition's units.
    GeoTiffCorrelation(TIFF* tiff, const Ovin::StringBuffer& csvDirectory, bool writing);
    /// True where the coordinate system has a name.
    bool hasCoordinateSystemDescription() const override { return systemDescription_.numDataBytes() > 1; }
    /// The coordinate system's name, or an empty text when none is known.
    void getCoordinateSystemDescription(Ovin::StringBuffer& description) const override;

    /// The model positions of the stored raster's corners (0, 0), (W, 0), (0, H), (W, H), as the tags name them.
    Ovin::Point2d upperLeft() const { return upperLeft_; }
    Ovin::Point2d upperRight() const { return upperRight_; }
    Ovin::Point2d lowerLeft() const { return lowerLeft_; }
    Ovin::Point2d lowerRight() const { return lowerRight_; }

    /// Writes the georeference into the directory being written, as `mapAffine` gives it for the rows
    /// written, or the control points where there is no map; nothing for a map that places no picture. False
    /// when a tag could not be set.
    bool write(TIFF* tiff) const;
    /// Whether the keys carried are written: there are some, and no code set in place of the one they name.
    bool keysHold() const;

private:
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
