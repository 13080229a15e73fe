/*
 * Supplies weak fallbacks that report no orientation, no properties, no private tag names and no
 * writer. The linker prefers a strong definition of the same function, so one can be replaced
 * without the others. Callers must accept null from the two `new` functions.
 */
#include "formats/tiff/TiffFrameExtras.h"

// Defaults, replaced by the GeoTIFF code's own definitions where it is built in.

__attribute__((weak)) bool tiffGeoOrientation(TiffReadFileFrame&, Ovin::Orientation&)
{
    return false;
}

__attribute__((weak)) void appendTiffGeoProperties(TiffReadFileFrame&, Ovin::FormatCodecPropertySetIterator&) {}

__attribute__((weak)) bool isTiffPrivateTagName(const Ovin::StringBuffer&)
{
    return false;
}

__attribute__((weak)) Ovin::FormatCodecPropertyInterface* newTiffPrivateTagProperty(TiffReadFileFrame&,
                                                                                    const Ovin::StringBuffer&)
{
    return nullptr;
}

__attribute__((weak)) Ovin::WriteImageFileInterface* newTiffWriteFile(const TiffFormatCodec&)
{
    return nullptr;
}
