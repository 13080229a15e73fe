#pragma once

// What a read frame takes from the GeoTIFF side of the codec. Each function has a default that finds nothing;
// the GeoTIFF code defines the real ones.

#include <ovin/base/Orientation.h>

namespace Ovin {
class FormatCodecPropertyInterface;
class FormatCodecPropertySetIterator;
class StringBuffer;
} // namespace Ovin
class TiffReadFileFrame;

/// The orientation that valid georeferencing of the frame's directory gives; false without it.
bool tiffGeoOrientation(TiffReadFileFrame& frame, Ovin::Orientation& orientation);
/// Appends the frame's GeoTIFF correlation and the georeferencing block of its private tag, where valid.
void appendTiffGeoProperties(TiffReadFileFrame& frame, Ovin::FormatCodecPropertySetIterator& properties);
/// Whether a property name names a private tag.
bool isTiffPrivateTagName(const Ovin::StringBuffer& name);
/// A new property holding the named private tag of the frame's file, or null.
Ovin::FormatCodecPropertyInterface* newTiffPrivateTagProperty(TiffReadFileFrame& frame, const Ovin::StringBuffer& name);

namespace Ovin {
class WriteImageFileInterface;
}
class TiffFormatCodec;
/// A new TIFF writer of that codec, not yet bound to a file; null where writing is not built in.
Ovin::WriteImageFileInterface* newTiffWriteFile(const TiffFormatCodec& codec);
