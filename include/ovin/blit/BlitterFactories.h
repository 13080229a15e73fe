#pragma once

#include <ovin/base/Export.h>
#include <ovin/blit/Blitters.h>
#include <ovin/pixel/DataModelAttributes.h>
#include <ovin/pixel/ImagePixel.h>

// Each factory returns a new blitter that the caller owns and deletes through its base, or null for a pixel size,
// progression or variant that no blitter serves. `key` is read only when `transparent` is true, and must then
// point to a key pixel (1-bit blitters take none: their 0 bits are transparent). An allocation failure propagates.

extern "C" {

/// Tile rows (`kLeftRight`, `kRightLeft`) or tile columns (`kTopDown`, `kBottomUp`) into image rows; 1 to 64
/// bits. A transparent 32-bit stitcher compares with a `kPixel32` key and tests alpha for any other key type.
OVIN_API Ovin::RowStitcher* newRowStitcher(Ovin::DataModelAttributes::BitsPerPixel size,
                                           Ovin::RowStitcher::Progression progression, bool transparent,
                                           Ovin::ImagePixel const* key);

/// Image rows into tile columns (`kTopDown`, `kBottomUp`) or tile rows (any other value; only `kLeftRight` runs
/// forward); 1 to 64 bits.
OVIN_API Ovin::RowSplitter* newRowSplitter(Ovin::DataModelAttributes::BitsPerPixel size,
                                           Ovin::RowSplitter::Progression progression, bool transparent,
                                           Ovin::ImagePixel const* key);

/// RGBA rows blended into tile rows at `opacity` (0 to 255, clamped); transparent ones skip pixels of alpha 0.
OVIN_API Ovin::RowSplitter* newBlendingRowSplitter(Ovin::RowSplitter::Progression progression, int opacity,
                                                   bool transparent, Ovin::ImagePixel const* key);

/// Copies and fills within rows; 1 to 128 bits. A transparent 32-bit copier tests alpha for a `kPixelRgba` key
/// and compares with the key otherwise.
OVIN_API Ovin::PixelCopier* newPixelCopier(Ovin::DataModelAttributes::BitsPerPixel size, bool transparent,
                                           Ovin::ImagePixel const* key);

/// RGBA copies and fills blended at `opacity` (0 to 255, clamped); transparent ones skip pixels of alpha 0.
OVIN_API Ovin::PixelCopier* newPixelBlender(int opacity, bool transparent, Ovin::ImagePixel const* key);

/// Runs into one column of a destination, top down for `kTopDown` and bottom up otherwise; 1 to 128 bits.
OVIN_API Ovin::PixelColumnCopier* newPixelColumnCopier(Ovin::DataModelAttributes::BitsPerPixel size,
                                                       Ovin::RowStitcher::Progression progression);

/// A shearer for 8-bit or 32-bit rows of `rowBytes` bytes; `horizontal` says that `shearRow` rather than
/// `vshearRow` will be called.
OVIN_API Ovin::RowShearer* newRowShearer(Ovin::DataModelAttributes::BitsPerPixel size, int rowBytes, bool horizontal);

/// A run scanner for 1-bit rows of `width` pixels.
OVIN_API Ovin::BitonalScanner* newBitonalScanner(int width);
}
