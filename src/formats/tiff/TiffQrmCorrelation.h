#pragma once

#include <ovin/base/CopyCloned.h>

// The georeferencing block that private tag 33535 points to.

#include "formats/tiff/TiffPrivateTags.h"

#include <ovin/codec/FormatCodecCorrelation.h>

#include <tiffio.h>

#include <cstddef>
#include <memory>

/// The image parameters of the georeferencing block (256 bytes), as stored.
struct image_parms_8 {
    static constexpr std::size_t kBytes = 256;
    unsigned char bytes[kBytes];
};

/// The raster header of the georeferencing block (264 bytes); its image parameters begin at byte 8.
struct raster_header_8 {
    static constexpr std::size_t kBytes = 264;
    static constexpr std::size_t kParametersAt = 8;
    unsigned char bytes[kBytes];
};

/// The georeference that the block behind private tag 33535 gives: insertion point, scale and a resolution of
/// one over the pixels per unit, in units 6. Parameters that give no usable resolution leave it invalid.
class TiffQrmCorrelation final : public Ovin::CopyCloned<TiffQrmCorrelation, Ovin::FormatCodecCorrelation> {
public:
    explicit TiffQrmCorrelation(const raster_header_8& header);
    explicit TiffQrmCorrelation(const image_parms_8& parameters);
    void initializeFromIP(const unsigned char* parameters);
};

/// The georeferencing block of the current directory's tag 33535, read through the handle's own procedures;
/// null when there is none. `tag` is the tag as read from the file.
std::unique_ptr<TiffQrmCorrelation> readTiffQrmCorrelation(TIFF* tiff, const TiffPrivateTag& tag);
