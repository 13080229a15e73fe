#include "formats/ecw/EcwReadFile.h"

#include <ovin/base/StringBuffer.h>
#include <ovin/georef/FormatCodecExternalCorrelation.h>

#include "formats/common/FilePath.h"
#include "formats/common/InternalAutoLock.h"
#include "formats/ecw/EcwBackEnd.h"

#include <cmath>

using InternalFormats::CellUnits;
using InternalFormats::RasterDescription;

namespace {

/// The data model of each band count that a frame can deliver.
struct Layout {
    int bands;
    Ovin::DataModelAttributes::DataModelType model;
    Ovin::DataModelAttributes::BitsPerPixel bitsCode;
    int bitsUsed;
};
constexpr Layout kLayouts[] = {
    {1, Ovin::DataModelAttributes::kModelGray, Ovin::DataModelAttributes::kBits8, 8},
    {3, Ovin::DataModelAttributes::kModelRgb, Ovin::DataModelAttributes::kBits32, 24},
    {4, Ovin::DataModelAttributes::kModelRgb, Ovin::DataModelAttributes::kBits32, 32},
};

const Layout* layoutOf(int bands)
{
    for (const Layout& layout : kLayouts)
        if (layout.bands == bands)
            return &layout;
    return nullptr;
}

} // namespace

// Georeference

EcwCorrelation::EcwCorrelation(const RasterDescription& d) : height_(d.height), width_(d.width)
{
    identifier_ = Ovin::kPropertyCorrelation;
    usage_ = kUsageRead;
    setTexts(2105, 2104);
    const double yStep = std::abs(d.yIncrement);
    resolution_ = Ovin::Vector2d{d.xIncrement, yStep};
    resolutionUnits_ = d.units == CellUnits::Meters ? Units(4) : d.units == CellUnits::Feet ? Units(7) : kUnitsNone;
    insertionPoint_ = Ovin::Point3d(d.originX, d.originY - double(d.height) * yStep, 0.0);
    description_ = (d.datum.empty() ? "Unknown" : d.datum) + " " + (d.projection.empty() ? "Unknown" : d.projection);
}

void EcwCorrelation::getCoordinateSystemDescription(Ovin::StringBuffer& description) const
{
    description = Ovin::AsciiStringBuffer(description_.c_str());
}

// Read file

EcwReadFile::EcwReadFile(const Ovin::ImageFormatCodec& codec, const Ovin::FileSpecifier& file,
                         CorrelationPropertySetIterator* sideFiles)
    : codec_(&codec), file_(file), sideFiles_(sideFiles)
{}

EcwReadFile::~EcwReadFile() = default;

Ovin::ReadImageFileFrameInterface* EcwReadFile::getFrame(int)
{
    const InternalFormats::AutoMutexLocker lock;
    auto frame = std::make_unique<EcwReadFileFrame>(file_, sideFiles_.get());
    return frame->isOpen() ? frame.release() : nullptr;
}

// Frame

EcwReadFileFrame::EcwReadFileFrame(const Ovin::FileSpecifier& file, CorrelationPropertySetIterator* sideFiles)
    : file_(file), sideFiles_(sideFiles)
{
    const std::string path = InternalFormats::pathOf(file_);
    {
        const std::unique_ptr<InternalFormats::RasterReader> view = Ecw::openReader(path);
        const Layout* layout = view ? layoutOf(view->describe().bands) : nullptr;
        if (!layout || view->describe().width < 1 || view->describe().height < 1)
            return;
        const RasterDescription& d = view->describe();
        model_ = layout->model;
        bitsCode_ = layout->bitsCode;
        bitsUsed_ = layout->bitsUsed;
        width_ = d.width;
        height_ = d.height;
        correlation_ = std::make_unique<EcwCorrelation>(d);
    }
    if (sideFiles_)
        for (sideFiles_->start(); !sideFiles_->endOfList(); sideFiles_->step()) {
            if (auto* external = dynamic_cast<Ovin::FormatCodecExternalCorrelation*>(sideFiles_->openProperty())) {
                external->setImageDimensions(height_, width_);
                external->readCorrelation();
            }
            sideFiles_->closeProperty();
        }
    stream_.reset(std::fopen(path.c_str(), "rb"));
}

EcwReadFileFrame::~EcwReadFileFrame() = default;

Ovin::RowIteratorInterface* EcwReadFileFrame::getRowIterator()
{
    if (!isOpen())
        return nullptr;
    const InternalFormats::AutoMutexLocker lock;
    switch (bitsUsed_) {
    case 8: return new EcwRowIteratorUC_8_8(file_, height_, width_);
    case 24: return new EcwRowIteratorUC_24_32(file_, height_, width_);
    default: return new EcwRowIteratorUC_32_32(file_, height_, width_);
    }
}

Ovin::FormatCodecPropertySetIterator* EcwReadFileFrame::newPropertySetIterator()
{
    auto set = std::make_unique<EcwPropertySetIterator>();
    if (correlation_ && correlation_->isValid())
        set->appendProperty(static_cast<const Ovin::FormatCodecPropertyInterface*>(correlation_.get()));
    if (sideFiles_)
        for (sideFiles_->start(); !sideFiles_->endOfList(); sideFiles_->step()) {
            const auto* c = dynamic_cast<const Ovin::FormatCodecCorrelation*>(sideFiles_->openProperty());
            if (c && c->isValid())
                set->appendProperty(static_cast<const Ovin::FormatCodecPropertyInterface*>(c));
            sideFiles_->closeProperty();
        }
    return set->numProperties() > 0 ? set.release() : nullptr;
}

Ovin::FormatCodecPropertyInterface* EcwReadFileFrame::getProperty(Ovin::PropertyIdentifier identifier)
{
    if (identifier != Ovin::kPropertyCorrelation)
        return nullptr;
    if (correlation_ && correlation_->isValid())
        return correlation_->clone();
    if (sideFiles_)
        for (sideFiles_->start(); !sideFiles_->endOfList(); sideFiles_->step()) {
            const auto* c = dynamic_cast<const Ovin::FormatCodecCorrelation*>(sideFiles_->openProperty());
            sideFiles_->closeProperty();
            if (c && c->isValid())
                return c->clone();
        }
    return nullptr;
}

bool EcwReadFileFrame::getAvailableResolution(const Ovin::Size& region, const Ovin::Size& wanted, Ovin::Size& available,
                                              Ovin::Size& readSize)
{
    const bool smaller = wanted.width < region.width && wanted.height < region.height;
    available = readSize = smaller ? wanted : region;
    return true;
}

// Row iterators

EcwRowIteratorUC::EcwRowIteratorUC(const Ovin::FileSpecifier& file, int height, int width, Pixels pixels)
    : RasterRowIterator(Ecw::openReader(InternalFormats::pathOf(file)), height, width, pixels)
{}
