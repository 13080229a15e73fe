#pragma once

// Moving a georeference between the correlation classes of different codecs.

namespace Ovin {

class FormatCodecCorrelation;

/// Copies the georeference itself: insertion point, scale, rotation, resolution and units, the map affine, and where
/// both are geographic correlations also the pixel type, EPSG codes, vertical units and resolution, the description and
/// the coordinate system's keys and control points. What names the entry (side-file names, property texts) stays
/// `to`'s.
void copyGeoreference(const FormatCodecCorrelation& from, FormatCodecCorrelation& to);

/// Whether the coordinate system's keys that `correlation` carries are to be written: it has some, and no
/// horizontal code has been set in place of the one they name.
bool geoKeysHold(const FormatCodecCorrelation& correlation);

/// Takes a georeference in arc-seconds or radians to degrees, insertion point and resolution alike, for writers
/// that store no other angle, with the map affine; any other units stay as they are, and so does a georeference whose
/// keys say its angular unit.
void angleUnitsToDegrees(FormatCodecCorrelation& correlation);

} // namespace Ovin
