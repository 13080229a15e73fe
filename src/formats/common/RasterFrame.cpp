/*
 * Answers questions about a file's single frame: its pixel layout, the sizes it can deliver and
 * its georeference. `setLayout` stores the size that `readSideFiles` passes on, so it has to run
 * first. A georeference lookup takes a valid one before an unusable one and, within each kind, the
 * file's own before a side file's.
 */
#include "formats/common/RasterFrame.h"

#include "formats/common/SideFiles.h"

#include <climits>

namespace InternalFormats {

Ovin::FormatCodecPropertyInterface* RasterFrame::getProperty(Ovin::PropertyIdentifier identifier)
{
    if (identifier != Ovin::kPropertyCorrelation)
        return nullptr;
    const Ovin::FormatCodecCorrelation* own = fileGeoreference();
    if (own && own->isValid())
        return own->clone();
    if (Ovin::FormatCodecPropertyInterface* side = firstSideFile(sideFiles_, true))
        return side;
    // One that cannot be used comes after every one that can, to say why.
    return own && own->hasUnusableCause() ? own->clone() : unusableSideFile(sideFiles_);
}

bool RasterFrame::getAvailableResolution(const Ovin::Size& region, const Ovin::Size& wanted, Ovin::Size& available,
                                         Ovin::Size& readSize)
{
    // Both sides must shrink: for a 1000 x 800 region a wanted 500 x 400 is granted, but 500 x 800
    // gives the full 1000 x 800.
    const bool smaller = wanted.width < region.width && wanted.height < region.height;
    available = readSize = smaller ? wanted : region;
    return true;
}

bool RasterFrame::setLayout(int width, int height, int bitsUsed)
{
    // Every layout but gray is counted at four bytes a pixel, 24-bit included, so the widest such
    // row is 536870911 pixels.
    if (bitsUsed != 8 && width > INT_MAX / 4)
        return false;
    width_ = width;
    height_ = height;
    bitsUsed_ = bitsUsed;
    const bool gray = bitsUsed == 8;
    model_ = gray ? Ovin::DataModelAttributes::kModelGray : Ovin::DataModelAttributes::kModelRgb;
    bitsCode_ = gray ? Ovin::DataModelAttributes::kBits8 : Ovin::DataModelAttributes::kBits32;
    return true;
}

void RasterFrame::readSideFiles()
{
    InternalFormats::readSideFiles(sideFiles_, height_, width_);
}

void RasterFrame::appendSideFiles(Ovin::FormatCodecPropertySetIterator& set)
{
    InternalFormats::appendSideFiles(sideFiles_, set, true);
}

} // namespace InternalFormats
