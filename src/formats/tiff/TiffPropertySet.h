#pragma once

#include <ovin/codec/FormatCodecPropertySets.h>

#include <tiffio.h>

struct TiffFrameLayout;

/// The TIFF codec's property list. It stores clones of what it is given.
class TiffFormatCodecPropertySetIterator final : public Ovin::FormatCodecPropertySetIterator {
public:
    TiffFormatCodecPropertySetIterator() = default;
    explicit TiffFormatCodecPropertySetIterator(int capacity) : FormatCodecPropertySetIterator(capacity) {}
    TiffFormatCodecPropertySetIterator(const TiffFormatCodecPropertySetIterator& other) = default;
};

/// The properties of the handle's current directory: what it holds (reading), or the defaults and choices a
/// directory being written offers. Sets no tag; in writing mode it may set up libtiff's write buffer. The caller
/// owns the result. When reading, the directory is described as its frame `layout` reads it (as the directory's
/// first frame reads it when none is given): a directory without PhotometricInterpretation as what it is read as,
/// gray with alpha as colour with transparency.
TiffFormatCodecPropertySetIterator* createTiffIterator(TIFF* tiff, bool lzwAllowed, bool writing,
                                                       const TiffFrameLayout* layout = nullptr);

/// The no-data value that tag 42113 of the handle's current directory names, read as a decimal number (a NaN
/// included); false without the tag or where its text is no number.
bool readTiffNoData(TIFF* tiff, double& value);
