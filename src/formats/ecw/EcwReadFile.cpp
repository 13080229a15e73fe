/*
 * Turns a decoder's description of an ECW file into a frame with a pixel layout and a
 * georeference, and makes row iterators for it. The frame opens a decoder just long enough to copy
 * the description; each iterator then opens another by path. The number of bands fixes the bits
 * used, and these later choose the iterator's type.
 */
#include "formats/ecw/EcwReadFile.h"

#include <ovin/base/StringBuffer.h>

#include "formats/common/FilePath.h"
#include "formats/common/InternalAutoLock.h"
#include "formats/ecw/EcwBackEnd.h"

#include <cmath>

using InternalFormats::RasterDescription;

EcwCorrelation::EcwCorrelation(const RasterDescription& d) : height_(d.height), width_(d.width)
{
    // The file's own georeference where it gives one; else one unit a pixel, with the upper-left corner at the
    // origin.
    if (d.georeference)
        static_cast<Ovin::FormatCodecCorrelation&>(*this) = *d.georeference;
    else
        insertionPoint_ = Ovin::Point3d(0.0, -double(d.height), 0.0);
    // Set after the assignment above, which may have overwritten these inherited fields.
    identifier_ = Ovin::kPropertyCorrelation;
    usage_ = kUsageRead;
    setTexts(2105, 2104);
    // Each empty part is replaced on its own: a datum "NAD27" without a projection gives "NAD27
    // Unknown".
    description_ = (d.datum.empty() ? "Unknown" : d.datum) + " " + (d.projection.empty() ? "Unknown" : d.projection);
}

void EcwCorrelation::getCoordinateSystemDescription(Ovin::StringBuffer& description) const
{
    description = Ovin::AsciiStringBuffer(description_.c_str());
}

Ovin::ReadImageFileFrameInterface* EcwReadFile::getFrame(int)
{
    const InternalFormats::AutoMutexLocker lock;
    // An unopened frame is still owned here, so returning null deletes it. An opened one passes to
    // the caller.
    auto frame = std::make_unique<EcwReadFileFrame>(file_, sideFiles_.get());
    return frame->isOpen() ? frame.release() : nullptr;
}

EcwReadFileFrame::EcwReadFileFrame(const Ovin::FileSpecifier& file, CorrelationPropertySetIterator* sideFiles)
    : RasterFrame(sideFiles), file_(file)
{
    const std::string path = InternalFormats::pathOf(file_);
    {
        const std::unique_ptr<InternalFormats::RasterReader> view = Ecw::openReader(path);
        if (!view)
            return;
        // The description is a reference into the view, so whatever is needed from it is copied
        // before the block ends and closes the view.
        const RasterDescription& d = view->describe();
        // Zero marks a band count without a layout, such as 2, and ends the construction before a
        // georeference or side files are read.
        const int bitsUsed = d.bands == 1 ? 8 : d.bands == 3 ? 24 : d.bands == 4 ? 32 : 0;
        if (!bitsUsed || d.width < 1 || d.height < 1 || !setLayout(d.width, d.height, bitsUsed))
            return;
        correlation_ = std::make_unique<EcwCorrelation>(d);
    }
    readSideFiles();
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
    appendSideFiles(*set);
    // The caller owns the returned set. An empty one is deleted here and null returned instead.
    return set->numProperties() > 0 ? set.release() : nullptr;
}

EcwRowIteratorUC::EcwRowIteratorUC(const Ovin::FileSpecifier& file, int height, int width, Pixels pixels)
    : RasterRowIterator(Ecw::openReader(InternalFormats::pathOf(file)), height, width, pixels)
{}
