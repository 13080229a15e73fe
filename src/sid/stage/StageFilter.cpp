#include "sid/stage/StageFilter.h"

namespace Sid {

StageFilter::~StageFilter()
{
    if (owns_ && previous_)
        delete previous_;
    previous_ = nullptr;
}

Status StageFilter::initialize()
{
    if (const Status status = ImageStage::initialize())
        return status;
    return previous_ ? kSuccess : kNotSupported;
}

Status StageFilter::getDimsAtMag(double mag, unsigned int& width, unsigned int& height) const
{
    return previous_ ? previous_->getDimsAtMag(mag, width, height) : kNotSupported;
}

std::int64_t StageFilter::getPhysicalFileSize() const
{
    return previous_ ? previous_->getPhysicalFileSize() : 0;
}

Status StageFilter::projectPointAtMag(double value, double mag, double& result) const
{
    return previous_ ? previous_->projectPointAtMag(value, mag, result) : kNotSupported;
}

Status StageFilter::projectDimAtMag(double value, double mag, double& result) const
{
    return previous_ ? previous_->projectDimAtMag(value, mag, result) : kNotSupported;
}

unsigned int StageFilter::getStripHeight() const
{
    return previous_ ? previous_->getStripHeight() : 0;
}

Status StageFilter::setStripHeight(unsigned int height)
{
    return previous_ ? previous_->setStripHeight(height) : kNotSupported;
}

std::int64_t StageFilter::getEncodingCost(const Scene& scene) const
{
    return previous_ ? previous_->getEncodingCost(scene) : 0;
}

bool StageFilter::getReaderScene(const Scene& scene, Scene& readerScene) const
{
    return previous_ && previous_->getReaderScene(scene, readerScene);
}

Status StageFilter::removeAllMetadata()
{
    if (const Status status = ImageStage::removeAllMetadata())
        return status;
    return previous_ ? previous_->removeAllMetadata() : kSuccess;
}

} // namespace Sid
