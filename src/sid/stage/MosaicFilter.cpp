/*
 * Presents the georeferenced images of an `ImageStageManager` as one image on a common grid.
 * `initialize` opens each image once, records what the mosaic needs, files its ground box in an
 * R-tree and gives it back. A strip is first filled with background; then the tree finds the
 * images near it, and `loadImage` opens them on demand inside an `EmbeddedImage` that places them
 * on the grid. A countdown per image tracks the strips left in its open read, and `closeImage`
 * ends or releases it accordingly. Reads and queries share these per-image arrays.
 */
#include "sid/stage/MosaicFilter.h"

#include "sid/metadata/MetadataAcc.h"
#include "sid/stage/MultiResFilter.h"

#include "base/Checked.h"
#include "base/Rounding.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <optional>
#include <string>

namespace Sid {

// A step may be negative, so the opposite corner can have the smaller coordinate; min and max put
// the box in order. With `at` at (100, 200), steps 2 and -2 and a scene of 10 by 10, the corners
// (100, 200) and (120, 180) give x 100 to 120 and y 180 to 200.
void sceneToBBox(const Scene& scene, const GeoCoord& geo, RTree::Rect& rect)
{
    const GeoCoord at = geo.getGeoCoordForScene(scene);
    const double x0 = at.getX(), y0 = at.getY();
    const double x1 = x0 + scene.getWidth() * at.getXRes(), y1 = y0 + scene.getHeight() * at.getYRes();
    rect = {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
}

namespace {

class ListImages final : public RTree::SearchCallback {
public:
    explicit ListImages(std::vector<std::uint32_t>& hits) : hits_(hits) {}
    Status found(std::uint32_t id) override
    {
        if (count < hits_.size())
            hits_[count++] = id;
        return kSuccess;
    }
    unsigned int count = 0;

private:
    std::vector<std::uint32_t>& hits_;
};

bool nearPowerOfTwo(double ratio)
{
    int exponent = 0;
    // `frexp` yields a mantissa from 0.5 up to 1, so a ratio just above a power of two lands near
    // 0.5 and is doubled to compare with 1. A ratio of 4.02 gives 0.5025, then 1.005, and passes;
    // 3 gives 0.75 and fails.
    double m = std::frexp(ratio, &exponent);
    if (m < 0.75)
        m *= 2;
    return std::fabs(m - 1) < 0.01;
}

// Hands a stage back to its manager when the scope ends, unless released.
class StageHolder {
public:
    StageHolder(ImageStageManager& manager, unsigned int index, ImageStage* stage)
        : manager_(manager), index_(index), stage_(stage)
    {}
    ~StageHolder()
    {
        if (stage_)
            manager_.deleteImageStage(index_, stage_);
    }
    Status giveBack()
    {
        // Cleared before the call, so the destructor cannot hand the stage back a second time even
        // when this attempt fails. Unlike the destructor, this passes the status on.
        ImageStage* stage = stage_;
        stage_ = nullptr;
        return manager_.deleteImageStage(index_, stage);
    }

private:
    ImageStageManager& manager_;
    unsigned int index_;
    ImageStage* stage_;
};

} // namespace

// The base gets no input stage, because the images come from the manager. If copying the
// background throws, the destructor does not run, so the manager stays with the caller even with
// `takeOwnership`.
MosaicFilter::MosaicFilter(ImageStageManager* manager, const BandPixel* background, bool relaxedRatio,
                           bool multiResolution, bool takeOwnership)
    : StageFilter(nullptr, false),
      manager_(manager),
      relaxedRatio_(relaxedRatio),
      multiResolution_(multiResolution),
      ownsManager_(takeOwnership)
{
    if (background) {
        background_.reset(new (std::nothrow) BandPixel(*background));
        if (!background_)
            throw UtilException(kOutOfMemory);
    }
}

// Each frame is destroyed before the stage it reads from goes back, and the manager is deleted
// last because it has to take the stages.
MosaicFilter::~MosaicFilter()
{
    tree_.reset();
    background_.reset();
    defaultNoData_.reset();
    work_.reset();
    hits_.clear();
    if (manager_) {
        for (std::size_t i = 0; i < stages_.size() && i < manager_->getNumImages(); ++i) {
            embedded_[i].reset();
            if (stages_[i])
                manager_->deleteImageStage(static_cast<unsigned int>(i), stages_[i]);
        }
    }
    if (ownsManager_)
        delete manager_;
}

Status MosaicFilter::checkResolutionConformance(ImageStageManager* manager, bool relaxedRatio, bool multiResolution)
{
    MosaicFilter mosaic(manager, nullptr, relaxedRatio, multiResolution, false);
    return mosaic.initialize();
}

// What one pass over the images gathers. The stages go back to the manager after their visit, so
// the later steps work on these copies. Steps are held as magnitudes, with the signs apart, so
// that the finest can be found by comparison.
struct MosaicFilter::Survey {
    struct Image {
        unsigned int width = 0, height = 0;
        double minMag = 1, maxMag = 1;
        std::optional<BandSample> minSample, maxSample;
        GeoCoord geo;
    };
    std::vector<Image> images;
    bool allSelective = true;
    std::string inputNames;
    bool anyName = false;
    double inputSize = 0;
    std::optional<std::string> wkt;
    // The signs of the first image's steps, and the mosaic's steps: the first image's, or the finest with
    // several resolutions.
    bool xNegative = false, yNegative = false;
    double xRes = 0, yRes = 0;

    double mosaicXRes() const { return xNegative ? -xRes : xRes; }
    double mosaicYRes() const { return yNegative ? -yRes : yRes; }
};

// The order matters: the survey fills the tree and the steps, `placeMosaic` turns them into
// georeference and size, and the magnification check needs the final steps. Failed allocations and
// `UtilException` come out as a status.
Status MosaicFilter::initialize()
try {
    const unsigned int n = manager_ ? manager_->getNumImages() : 0;
    if (n == 0)
        return kMosaicNoImages;
    // The constructor gave the base no input stage, so `kNotSupported` from it does not stop the
    // mosaic.
    if (const Status status = StageFilter::initialize(); status != kSuccess && status != kNotSupported)
        return status;
    tree_ = std::make_unique<MemoryRTree>();
    physicalSize_ = 0;
    Survey survey;
    survey.images.resize(n);
    for (unsigned int i = 0; i < n; ++i)
        if (const Status status = surveyImage(i, survey))
            return status;
    if (const Status status = placeMosaic(survey))
        return status;
    if (const Status status = setMagnificationRange(survey))
        return status;
    if (const Status status = setSampleRange(survey))
        return status;

    stages_.assign(n, nullptr);
    embedded_.clear();
    embedded_.resize(n);
    // -1 marks an image without a read in progress.
    countdowns_.assign(n, -1);
    work_ = std::make_unique<ReusableBSQBuffer>(getPixelProps());
    hits_.assign(n, 0);
    return kSuccess;
} catch (const std::bad_alloc&) {
    return kOutOfMemory;
} catch (const UtilException& e) {
    return e.getStatus();
}

/// Opens image `index`, notes what the mosaic needs of it, holds it against the first, and files its box.
Status MosaicFilter::surveyImage(unsigned int index, Survey& survey)
{
    ImageStage* stage = nullptr;
    if (const Status status = manager_->createImageStage(index, stage))
        return status;
    if (!stage)
        return kMosaicNoImages;
    StageHolder holder(*manager_, index, stage);
    Survey::Image& record = survey.images[index];
    record.width = stage->getWidth();
    record.height = stage->getHeight();
    record.minMag = stage->getMinMagnification();
    record.maxMag = stage->getMaxMagnification();
    record.minSample = stage->getMinDynamicRange().getSample(0);
    record.maxSample = stage->getMaxDynamicRange().getSample(0);
    record.geo = stage->getGeoCoord();
    // An image without a usable step could be placed nowhere.
    if (!std::isfinite(record.geo.getXRes()) || record.geo.getXRes() == 0)
        return kMosaicXResolution;
    if (!std::isfinite(record.geo.getYRes()) || record.geo.getYRes() == 0)
        return kMosaicYResolution;
    physicalSize_ += stage->getPhysicalFileSize();
    survey.allSelective = survey.allSelective && stage->isSelective();
    MetadataAcc acc(stage->getMetadataRef());
    const char* name = nullptr;
    if (acc.get_input_name(name) == kSuccess && name) {
        if (survey.anyName)
            survey.inputNames += ", ";
        survey.inputNames += name;
        survey.anyName = true;
    }
    double size = 0;
    if (acc.get_input_file_size(size) == kSuccess)
        survey.inputSize += size;

    // Image 0 has to be visited first: it sets the pixel properties, steps and signs that the
    // later ones are compared with.
    if (const Status status = index == 0 ? adoptFirstImage(*stage, survey) : checkLaterImage(*stage, survey))
        return status;
    RTree::Rect box;
    sceneToBBox(Scene(0, 0, record.width, record.height, 1.0), record.geo, box);
    tree_->insert(box, index); // 1 reports a root split, which is no failure
    return holder.giveBack();
}

/// The first image gives the mosaic its properties, background, coordinate system and step signs.
Status MosaicFilter::adoptFirstImage(ImageStage& stage, Survey& survey)
{
    if (const Status status = setAllProperties(stage))
        return status;
    // Made before the background is replaced below, so a background given to the constructor does
    // not affect it. `loadImage` uses it as the no-data pixel of images that have none.
    defaultNoData_.reset(createBackgroundPixel());
    const BandPixel* background = background_            ? background_.get()
                                  : getBackgroundPixel() ? nullptr
                                                         : defaultNoData_.get();
    if (background) {
        const BandPixel copy(*background);
        if (const Status status = setBackgroundPixel(&copy))
            return status;
    }
    const GeoCoord& geo = survey.images[0].geo;
    if (geo.getWKT())
        survey.wkt = geo.getWKT();
    survey.xNegative = geo.getXRes() < 0;
    survey.yNegative = geo.getYRes() < 0;
    survey.xRes = std::fabs(geo.getXRes());
    survey.yRes = std::fabs(geo.getYRes());
    return kSuccess;
}

/// A later image must match the first's pixels and step signs; with several resolutions the finest steps win.
Status MosaicFilter::checkLaterImage(const ImageStage& stage, Survey& survey) const
{
    if (const Status status = getPixelProps().checkImpedance(stage.getPixelProps()))
        return status;
    const GeoCoord& geo = stage.getGeoCoord();
    if ((geo.getXRes() < 0) != survey.xNegative)
        return kMosaicXResolution;
    if ((geo.getYRes() < 0) != survey.yNegative)
        return kMosaicYResolution;
    if (multiResolution_) {
        if (std::fabs(geo.getXRes()) <= survey.xRes)
            survey.xRes = std::fabs(geo.getXRes());
        if (std::fabs(geo.getYRes()) <= survey.yRes)
            survey.yRes = std::fabs(geo.getYRes());
    }
    return kSuccess;
}

/// The mosaic's metadata, georeference and size: the box of all images at the mosaic's steps.
Status MosaicFilter::placeMosaic(const Survey& survey)
{
    setIsSelective(survey.allSelective);
    MetadataAcc acc(getMetadataRef());
    if (survey.anyName)
        acc.set_input_name(survey.inputNames.c_str());
    if (survey.inputSize != 0.0)
        acc.set_input_file_size(survey.inputSize);

    const double xRes = survey.xRes, yRes = survey.yRes;
    if (!(xRes > 0) || !std::isfinite(xRes))
        return kMosaicXResolution;
    if (!(yRes > 0) || !std::isfinite(yRes))
        return kMosaicYResolution;
    // With a negative y step the first row lies at the greatest y: for a box from y 180 to 200 the
    // origin is 200.
    const RTree::Rect box = tree_->getBBox();
    // The origin is the corner from which columns and rows grow.
    const GeoCoord geo(survey.xNegative ? box.xMax : box.xMin, survey.yNegative ? box.yMax : box.yMin,
                       survey.mosaicXRes(), survey.mosaicYRes(), 0, 0, survey.wkt ? survey.wkt->c_str() : nullptr);
    if (const Status status = setGeoCoord(geo))
        return status;
    // Rounds to whole pixels: a box 251 units wide at a step of 2 gives floor(125.5 + 0.5) = 126
    // columns.
    const double width = std::floor((box.xMax - box.xMin) / xRes + 0.5);
    const double height = std::floor((box.yMax - box.yMin) / yRes + 0.5);
    if (!(width >= 0 && width <= std::numeric_limits<int>::max()))
        return kMosaicXResolution;
    if (!(height >= 0 && height <= std::numeric_limits<int>::max()))
        return kMosaicYResolution;
    return setDimensions(static_cast<unsigned>(width), static_cast<unsigned>(height));
}

/// Holds each image's steps against the mosaic's, as the mosaic's kind allows, and spans their magnifications.
Status MosaicFilter::setMagnificationRange(const Survey& survey)
{
    double minMag = 1.0, maxMag = 1.0;
    for (const Survey::Image& record : survey.images) {
        // Ratios of the image's steps to the mosaic's, above 1 for a coarser image. The survey
        // matched the signs, so both are positive and the root is real: steps of 2 in a mosaic
        // with steps of 1 give s = 2.
        const double rx = record.geo.getXRes() / survey.mosaicXRes(), ry = record.geo.getYRes() / survey.mosaicYRes();
        const double s = std::sqrt(rx * ry);
        if (!multiResolution_ && !relaxedRatio_) {
            if (!(std::fabs(rx - 1) <= 1e-9))
                return kMosaicXResolution;
            if (!(std::fabs(ry - 1) <= 1e-9))
                return kMosaicYResolution;
        } else if (!multiResolution_) {
            // A common scale is allowed here, but the two ratios must agree well enough to move
            // the image's far edge by less than one pixel. With ratios 2 and 2.001, a width of
            // 1000 is off by about 0.5 and passes; a width of 3000 is off by about 1.5 and fails.
            const double w = record.width, h = record.height;
            if (!(std::fabs(w - w * rx / ry) < 1))
                return kMosaicXResolution;
            if (!(std::fabs(h - h * ry / rx) < 1))
                return kMosaicYResolution;
        } else if (!relaxedRatio_) {
            // Each ratio may miss a power of two by about 1 percent, yet the two must be exactly
            // equal. With several resolutions and relaxed ratios, none of these checks applies.
            if (!nearPowerOfTwo(rx))
                return kMosaicXNotPowerOfTwo;
            if (!nearPowerOfTwo(ry))
                return kMosaicYNotPowerOfTwo;
            if (rx != ry)
                return kMosaicXResolution;
        }
        minMag = std::min(minMag, record.minMag / s);
        maxMag = std::max(maxMag, s * record.maxMag);
    }
    return setMagnification(minMag, maxMag);
}

/// The dynamic range: the least and greatest first-band samples of all images, in every band of their size.
Status MosaicFilter::setSampleRange(const Survey& survey)
{
    const std::vector<Survey::Image>& images = survey.images;
    BandSample minSample(*images[0].minSample), maxSample(*images[0].maxSample);
    for (std::size_t i = 1; i < images.size(); ++i) {
        minSample.setValueToMin(*images[i].minSample);
        maxSample.setValueToMax(*images[i].maxSample);
    }
    BandPixel minPixel(getPixelProps()), maxPixel(getPixelProps());
    for (unsigned short b = 0; b < minPixel.getNumBands(); ++b) {
        // The sample is copied as raw bytes, so a band of another size is skipped and keeps the
        // value copied from the pixel description.
        if (minPixel.getSample(b).getNumBytes() == minSample.getNumBytes()) {
            minPixel.setSampleValueAddr(b, minSample.getValueAddr());
            maxPixel.setSampleValueAddr(b, maxSample.getValueAddr());
        }
    }
    return setDynamicRange(minPixel, maxPixel);
}

// NOLINTBEGIN(bugprone-parent-virtual-call): the filter's own geometry, not its input's as StageFilter gives
Status MosaicFilter::getDimsAtMag(double mag, unsigned int& width, unsigned int& height) const
{
    return ImageBase::getDimsAtMag(mag, width, height);
}

Status MosaicFilter::projectPointAtMag(double value, double mag, double& result) const
{
    return ImageBase::projectPointAtMag(value, mag, result);
}

Status MosaicFilter::projectDimAtMag(double value, double mag, double& result) const
{
    return ImageBase::projectDimAtMag(value, mag, result);
}
// NOLINTEND(bugprone-parent-virtual-call)

Status MosaicFilter::setStripHeight(unsigned int height)
{
    if (height == 0)
        return kFailure;
    stripHeight_ = height;
    return kSuccess;
}

Status MosaicFilter::removeAllMetadata()
{
    // Only the mosaic's own records: its inputs keep theirs.
    return ImageStage::removeAllMetadata(); // NOLINT(bugprone-parent-virtual-call)
}

Status MosaicFilter::findImages(const Scene& scene, unsigned int& hits) const
{
    hits = 0;
    if (!tree_ || hits_.empty())
        return kSuccess;
    RTree::Rect box;
    sceneToBBox(scene, getGeoCoord(), box);
    // The ids land in the shared `hits_`, in the order the tree reports them, and the next search
    // overwrites them.
    ListImages list(hits_);
    const Status status = tree_->search(box, list);
    hits = list.count;
    return status;
}

Status MosaicFilter::loadImage(unsigned int index, EmbeddedImage*& embedded, ImageStage*& stage) const
try {
    embedded = nullptr;
    stage = nullptr;
    if (index >= stages_.size())
        return kFailure;
    if (!stages_[index]) {
        ImageStage* made = nullptr;
        if (const Status status = manager_->createImageStage(index, made))
            return status;
        if (!made)
            return kMosaicNoImages;
        // Stored before the frame is built, so that if a later step fails the stage is still on
        // record and the destructor can hand it back.
        stages_[index] = made;
    }
    ImageStage* image = stages_[index];
    if (!embedded_[index]) {
        const GeoCoord& own = image->getGeoCoord();
        const GeoCoord& mosaic = getGeoCoord();
        const double rx = own.getXRes() / mosaic.getXRes(), ry = own.getYRes() / mosaic.getYRes();
        ImageStage* child = image;
        std::unique_ptr<MultiResFilter> wrapper;
        // An image whose steps and magnification range equal the mosaic's is used directly;
        // otherwise a `MultiResFilter` is put between.
        if (rx != 1.0 || ry != 1.0 || image->getMinMagnification() != getMinMagnification() ||
            image->getMaxMagnification() != getMaxMagnification()) {
            wrapper = std::make_unique<MultiResFilter>(image, 0.0, getMinMagnification(), getMaxMagnification(), false);
            wrapper->setDeltaMagXY(rx, ry);
            if (const Status status = wrapper->initialize())
                return status;
            child = wrapper.get();
        }
        const BandPixel* noData = child->getNoDataPixel() ? child->getNoDataPixel() : defaultNoData_.get();
        // The image's offset in mosaic pixels. An image at y 180 in a mosaic starting at y 200
        // with a step of -2 lies (180 - 200) / -2 = 10 rows down.
        const double dx = (own.getX() - mosaic.getX()) / mosaic.getXRes();
        const double dy = (own.getY() - mosaic.getY()) / mosaic.getYRes();
        // The last argument tells the frame whether its child is a wrapper made here or the
        // manager's own stage. The wrapper is released after the frame exists, so it is still
        // freed if `make_unique` throws.
        auto frame = std::make_unique<EmbeddedImage>(child, static_cast<int>(getWidth()), static_cast<int>(getHeight()),
                                                     dx, dy, nullptr, noData, wrapper != nullptr);
        (void)wrapper.release();
        if (const Status status = frame->setWorkBuffer(work_.get()))
            return status;
        if (const Status status = frame->initialize())
            return status;
        // Stored once fully initialised, so a non-null entry is ready for reading.
        embedded_[index] = std::move(frame);
        countdowns_[index] = -1;
    }
    embedded = embedded_[index].get();
    stage = image;
    return kSuccess;
} catch (const std::bad_alloc&) {
    return kOutOfMemory;
} catch (const UtilException& e) {
    return e.getStatus();
}

// Decides by the countdown. Above 0 the read has strips to come and the image stays open; at 0 the
// read ends but the image is kept; below 0 it is idle, and with `deleteImages_` set its frame and
// stage go. An image is thus released one strip after its last at the earliest.
Status MosaicFilter::closeImage(unsigned int index) const
{
    if (!embedded_[index] && !stages_[index])
        return kSuccess;
    const int countdown = countdowns_[index];
    if (countdown == 0 && embedded_[index])
        return embedded_[index]->readEnd();
    if (countdown > 0 || !deleteImages_)
        return kSuccess;
    embedded_[index].reset();
    ImageStage* stage = stages_[index];
    stages_[index] = nullptr;
    return stage ? manager_->deleteImageStage(index, stage) : kSuccess;
}

Status MosaicFilter::decodeBegin(const Scene&)
{
    return kSuccess;
}

Status MosaicFilter::decodeStrip(SceneBuffer& buffer, const Scene& strip)
{
    unsigned int hits = 0;
    if (const Status status = findImages(strip, hits))
        return status;
    // Sorting by index fixes the drawing order, whatever order the tree reports: where images
    // overlap, the one with the higher index is written last.
    std::sort(hits_.begin(), hits_.begin() + hits);
    if (const Status status = fillBackground(strip, buffer))
        return status;
    const double mag = strip.getMag();
    for (unsigned int h = 0; h < hits; ++h) {
        const unsigned int i = hits_[h];
        EmbeddedImage* embedded = nullptr;
        ImageStage* stage = nullptr;
        if (const Status status = loadImage(i, embedded, stage))
            return status;
        if (countdowns_[i] > 0) {
            if (const Status status = embedded->readStrip(buffer, strip))
                return status;
            continue;
        }
        // The frame has to use the mosaic's strip height, or its strips and the countdown would
        // fall out of step.
        if (const Status status = embedded->setStripHeight(getStripHeight()))
            return status;
        embedded->setUsingFuzzyNoData(fuzzy_);
        Scene childScene;
        if (!embedded->getChildScene(getFullScene(), childScene) || childScene.getNumCols() == 0 ||
            childScene.getNumRows() == 0)
            continue;
        const double end = embedded->getChildYPosAtMag(mag) + childScene.getY() + childScene.getHeight();
        // The search compares boxes, so an image can be reported for a strip that starts at or
        // below its end, where no rows are left to read.
        if (strip.getY() >= end)
            continue;
        // The read starts at this strip, not at the image's top, so that the frame's strips line
        // up with the mosaic's. With strips of 16 rows and an image on rows 20 to 49, the first
        // hit is the strip at 16; the read covers 50 - 16 = 34 rows, so the countdown starts at 3,
        // for the strips at 16, 32 and 48.
        const Scene readScene(strip.getX(), strip.getY(), strip.getWidth(), end - strip.getY(), mag);
        if (readScene.getNumRows() == 0)
            continue;
        if (const Status status = embedded->readBegin(readScene))
            return status;
        countdowns_[i] = static_cast<int>(embedded->getNumStrips());
        if (const Status status = embedded->readStrip(buffer, strip))
            return status;
    }
    // Images that were not hit are counted down too, so that idle ones fall below 0 and can be
    // released. The guard stops the count at the least int instead of overflowing.
    for (unsigned int i = 0; i < countdowns_.size(); ++i) {
        if (countdowns_[i] > std::numeric_limits<int>::min())
            --countdowns_[i];
        if (const Status status = closeImage(i))
            return status;
    }
    return kSuccess;
}

Status MosaicFilter::decodeEnd()
{
    // Ends reads that are still open, as when the caller stops before the last strip; those that
    // ran out were ended by `closeImage`.
    for (unsigned int i = 0; i < countdowns_.size(); ++i) {
        if (embedded_[i] && countdowns_[i] > 0) {
            if (const Status status = embedded_[i]->readEnd())
                return status;
            countdowns_[i] = 0;
        }
    }
    return kSuccess;
}

bool MosaicFilter::getReaderScene(const Scene&, Scene&) const
{
    return false;
}

bool MosaicFilter::getReaderScene(unsigned int index, const Scene& scene, Scene& imageScene, Scene& readerScene) const
{
    EmbeddedImage* embedded = nullptr;
    ImageStage* stage = nullptr;
    if (loadImage(index, embedded, stage) != kSuccess)
        return false;
    const bool ok = embedded->getReaderScene(scene, readerScene);
    if (ok) {
        Scene child;
        embedded->getChildScene(scene, child);
        const double m = child.getMag();
        // The child scene is in the image's own coordinates; adding the image's position at that
        // magnification moves it onto the mosaic's grid.
        imageScene = Scene(child.getX() + embedded->getChildXPosAtMag(m), child.getY() + embedded->getChildYPosAtMag(m),
                           child.getWidth(), child.getHeight(), m);
    }
    closeImage(index);
    return ok;
}

std::int64_t MosaicFilter::getEncodingCost(const Scene& scene) const
{
    const auto product = Ovin::checkedProduct(Ovin::saturate<std::int64_t>(scene.getWidth()),
                                              Ovin::saturate<std::int64_t>(scene.getHeight()),
                                              std::int64_t{hasPixelProps() ? getPixelProps().getNumBytes() : 0});
    // The cost of decoding the scene once, in units of 1024 bytes, serves as a ceiling, so
    // overlapping images cannot push the estimate above it.
    const std::int64_t limit = product ? *product / 1024 : std::numeric_limits<std::int64_t>::max() / 1024;
    unsigned int hits = 0;
    findImages(scene, hits);
    const std::vector<std::uint32_t> found(hits_.begin(), hits_.begin() + hits);
    std::int64_t sum = 0;
    for (const std::uint32_t i : found) {
        EmbeddedImage* embedded = nullptr;
        ImageStage* stage = nullptr;
        if (loadImage(i, embedded, stage) != kSuccess)
            continue;
        sum += embedded->getEncodingCost(scene);
        closeImage(i);
        if (sum > limit)
            return limit;
    }
    return std::min(sum, limit);
}

Status MosaicFilter::forEachImageStageInScene(const Scene& scene, InSceneCallback& callback)
{
    unsigned int hits = 0;
    if (const Status status = findImages(scene, hits))
        return status;
    // A copy, because the callback may start another search, which would overwrite `hits_`. The
    // visits follow the tree's order, not the index order of `decodeStrip`.
    const std::vector<std::uint32_t> found(hits_.begin(), hits_.begin() + hits);
    for (const std::uint32_t i : found) {
        EmbeddedImage* embedded = nullptr;
        ImageStage* stage = nullptr;
        if (const Status status = loadImage(i, embedded, stage))
            return status;
        if (const Status status = callback.visitImage(scene, i, embedded, stage))
            return status;
        // With `deleteImages_` set this can release the frame and the stage, so the callback must
        // not keep the pointers it was given.
        if (const Status status = closeImage(i))
            return status;
    }
    return kSuccess;
}

} // namespace Sid
