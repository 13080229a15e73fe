#pragma once

#include <ovin/codec/FormatCodecPropertySets.h>

#include <tiffio.h>

/// The TIFF codec's property list. It stores clones of what it is given.
class TiffFormatCodecPropertySetIterator final : public Ovin::FormatCodecPropertySetIterator {
public:
    TiffFormatCodecPropertySetIterator() = default;
    explicit TiffFormatCodecPropertySetIterator(int capacity) : FormatCodecPropertySetIterator(capacity) {}
    TiffFormatCodecPropertySetIterator(const TiffFormatCodecPropertySetIterator& other) = default;
};

/// The properties of the handle's current directory: what it holds (reading), or the defaults and choices a
/// directory being written offers. Sets no tag; in writing mode it may set up libtiff's write buffer. The caller
/// owns the result.
TiffFormatCodecPropertySetIterator* createTiffIterator(TIFF* tiff, bool lzwAllowed, bool writing);
