#pragma once

// What a read frame takes from the GeoTIFF side of the codec, and the writer that the codec hands out.

#include <ovin/base/Orientation.h>

namespace Ovin {
class FormatCodecPropertyInterface;
class FormatCodecPropertySetIterator;
class StringBuffer;
} // namespace Ovin
class TiffReadFileFrame;

/// The orientation that valid georeferencing of the frame's directory gives; false without it.
bool tiffGeoOrientation(TiffReadFileFrame& frame, Ovin::Orientation& orientation);
/// Appends the frame's GeoTIFF correlation, where valid.
void appendTiffGeoProperties(TiffReadFileFrame& frame, Ovin::FormatCodecPropertySetIterator& properties);
/// Appends the frame's GeoTIFF correlation, not valid, where the directory's georeference cannot be used: last,
/// after every georeference that can, so that it tells a caller why and stands in the way of none.
void appendUnusableTiffGeoProperty(TiffReadFileFrame& frame, Ovin::FormatCodecPropertySetIterator& properties);

namespace Ovin {
class WriteImageFileInterface;
}
class TiffFormatCodec;
/// A new TIFF writer of that codec, not yet bound to a file.
Ovin::WriteImageFileInterface* newTiffWriteFile(const TiffFormatCodec& codec);
