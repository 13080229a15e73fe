#pragma once

// The source's georeference moved to the written image, and handed to the writer: inside the file where the
// format holds one, else in a side file beside it.

#include "placement.h"

#include <ovin/codec/FileReadDescriptor.h>
#include <ovin/codec/FileWriteDescriptor.h>
#include <ovin/codec/FormatCodecCorrelation.h>

#include <memory>
#include <string>

namespace SampleHost {

using namespace Ovin;

/// The source's georeference moved to the `written` image, each of whose pixels `placed` takes back to the
/// source: its map affine whole, with the nearest corner, pixel size and turn; null when the source has none.
std::unique_ptr<FormatCodecCorrelation> placedGeoreference(const FileReadDescriptor& source, const Placement& placed,
                                                           Size written);

/// The control points of a source that is placed by them alone, moved to the `written` image whose pixels
/// `placed` takes back to the source, with the source's coordinate system; null for any other source.
std::unique_ptr<FormatCodecGeoCorrelation> placedControlPoints(const FileReadDescriptor& source,
                                                               const Placement& placed);

/// Hands the writer the moved control points `points` in its own georeference. Returns what the copy then
/// lacks, and why, or an empty text: a format that holds no control points keeps none.
std::string placeControlPoints(FileWriteDescriptor& writer, const FormatCodecGeoCorrelation& points, Size written,
                               const std::string& name);

/// Why the source's georeference cannot be used (a map that is not finite, or singular), or an empty text when
/// it can be or the source has none.
std::string unusableGeoreference(const FileReadDescriptor& source);

/// What a copy of `georeference` lacks because its source names a coordinate system that is not read (the
/// CoordSys line of a TAB file), or an empty text.
std::string unreadCoordinateSystem(const FormatCodecCorrelation& georeference);

/// What the reader passed over to read the source's own georeference (a damaged key beside sound ones), or an
/// empty text when it read it whole.
std::string georeferenceWarnings(const FileReadDescriptor& source);

/// Hands the writer the moved georeference `moved`: its own georeference first, which it fills in the file; the
/// source's class as it is for an image of the source's format; else a world file. Returns the side file
/// written beside the image, if any; `lacks` becomes what the copy then lacks of the source's coordinate
/// system, and why, or stays empty. `name` describes an image whose source describes none.
std::string placeGeoreference(FileWriteDescriptor& writer, const FormatCodecCorrelation& moved, bool sameCodec,
                              const std::string& out, Size written, const std::string& name, std::string& lacks);

} // namespace SampleHost
