#pragma once

// What the codecs ask of the georeferences that side files beside an image hold. The functions that read take
// the codec's list of side files, which may be null.

#include <ovin/codec/FormatCodecPropertySets.h>
#include <ovin/georef/CorrelationPropertySetIterator.h>

namespace InternalFormats {

/// Tells each side file the image's size and reads it.
void readSideFiles(CorrelationPropertySetIterator* sideFiles, int height, int width);

/// Appends a copy of each georeference of the side files to `set`; of the valid ones only when `validOnly`.
void appendSideFiles(CorrelationPropertySetIterator* sideFiles, Ovin::FormatCodecPropertySetIterator& set,
                     bool validOnly);

/// A copy of the first georeference of the side files, of the first valid one when `validOnly`; null when there
/// is none. The caller owns it.
Ovin::FormatCodecPropertyInterface* firstSideFile(CorrelationPropertySetIterator* sideFiles, bool validOnly);

/// A copy of the first side-file georeference that is not valid because its file holds one that cannot be used
/// (`hasUnusableCause`), to say why; null when there is none. The caller owns it.
Ovin::FormatCodecPropertyInterface* unusableSideFile(CorrelationPropertySetIterator* sideFiles);

/// What a frame with no georeference of its own hands out: a copy of the first valid georeference of the side
/// files, else of the first that cannot be used, to say why; null when there is neither. The caller owns it.
Ovin::FormatCodecPropertyInterface* sideFileGeoreference(CorrelationPropertySetIterator* sideFiles);

/// Writes `property` beside the image when it is a valid side-file georeference, telling it the image's size and
/// depth first; does nothing with any other property. Throws what the side file throws.
void writeSideFile(Ovin::FormatCodecPropertyInterface* property, int height, int width, int bitsPerPixel);

} // namespace InternalFormats
