#include "formats/common/RasterFrame.h"

#include <ovin/georef/FormatCodecExternalCorrelation.h>

#include <climits>

namespace InternalFormats {

Ovin::FormatCodecPropertyInterface* RasterFrame::getProperty(Ovin::PropertyIdentifier identifier)
{
    if (identifier != Ovin::kPropertyCorrelation)
        return nullptr;
    if (const Ovin::FormatCodecCorrelation* own = fileGeoreference(); own && own->isValid())
        return own->clone();
    if (sideFiles_)
        for (sideFiles_->start(); !sideFiles_->endOfList(); sideFiles_->step()) {
            const auto* c = dynamic_cast<const Ovin::FormatCodecCorrelation*>(sideFiles_->openProperty());
            sideFiles_->closeProperty();
            if (c && c->isValid())
                return c->clone();
        }
    return nullptr;
}

bool RasterFrame::getAvailableResolution(const Ovin::Size& region, const Ovin::Size& wanted, Ovin::Size& available,
                                         Ovin::Size& readSize)
{
    const bool smaller = wanted.width < region.width && wanted.height < region.height;
    available = readSize = smaller ? wanted : region;
    return true;
}

bool RasterFrame::setLayout(int width, int height, int bitsUsed)
{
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
    if (!sideFiles_)
        return;
    for (sideFiles_->start(); !sideFiles_->endOfList(); sideFiles_->step()) {
        if (auto* external = dynamic_cast<Ovin::FormatCodecExternalCorrelation*>(sideFiles_->openProperty())) {
            external->setImageDimensions(height_, width_);
            external->readCorrelation();
        }
        sideFiles_->closeProperty();
    }
}

void RasterFrame::appendSideFiles(Ovin::FormatCodecPropertySetIterator& set)
{
    if (!sideFiles_)
        return;
    for (sideFiles_->start(); !sideFiles_->endOfList(); sideFiles_->step()) {
        const auto* c = dynamic_cast<const Ovin::FormatCodecCorrelation*>(sideFiles_->openProperty());
        if (c && c->isValid())
            set.appendProperty(static_cast<const Ovin::FormatCodecPropertyInterface*>(c));
        sideFiles_->closeProperty();
    }
}

} // namespace InternalFormats
