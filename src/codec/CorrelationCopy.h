#pragma once

// Moving a georeference between the correlation classes of different codecs.

namespace Ovin {

class FormatCodecCorrelation;

/// Copies the georeference itself: insertion point, scale, rotation, resolution and units, and where both are
/// geographic correlations also the pixel type, EPSG codes, vertical units and resolution and the description.
/// What names the entry (side-file names, property texts) stays `to`'s.
void copyGeoreference(const FormatCodecCorrelation& from, FormatCodecCorrelation& to);

/// Takes a georeference in arc-seconds or radians to degrees, insertion point and resolution alike, for writers
/// that store no other angle; any other units stay as they are.
void angleUnitsToDegrees(FormatCodecCorrelation& correlation);

} // namespace Ovin
