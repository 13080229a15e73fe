/*
 * Decodes rectangles of a generation-3 image at a chosen level into pixel strips. Initialization
 * publishes the image's size, pixel layout, limits and georeference to the stage base and caches
 * the band table, so it has to succeed before a decode. Each decode moves the scene from
 * support-relative coordinates into those of the whole level, clips it to the support, and builds
 * a fresh wavelet decoder over a coefficient source that is kept from one decode to the next.
 * Strips must be asked for in order, since a running index and not the strip scene decides which
 * rows come out.
 */
#include "sid/gen3/Gen3DecoderTool.h"

#include "sid/gen3/Gen3PlaneDesc.h"
#include "sid/gen3/Gen3Status.h"
#include "sid/stage/SceneBuffer.h"
#include "sid/support/LevelMath.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace Sid {

// Every band starts with a window over all its coefficients, and only a cropped or scaled image
// narrows it. Window corners are inclusive, so a band of width 64 runs from 0 to 63.
Gen3PipelineInfo makePipelineInfo(const Gen3ImageInfo& info)
{
    Gen3PipelineInfo p;
    p.components = info.getNumBands();
    p.subblockSize = info.getBlockSize();
    p.levels = static_cast<std::uint8_t>(info.getNumLevels());
    p.colorTransform = info.getColorTransform();
    // NOLINTNEXTLINE(bugprone-signed-char-misuse): the scale offset is a signed level count
    const int offset = info.getScaleOffset();
    const GeomRect<int, true>& support = info.getSupport();
    const int width = LevelMath::projectImageDimension(static_cast<int>(info.getWidth()), offset);
    const int height = LevelMath::projectImageDimension(static_cast<int>(info.getHeight()), offset);
    try {
        p.bands.resize(info.getNumSubbands());
    } catch (const std::bad_alloc&) {
        throw UtilException(kOutOfMemory);
    }
    for (std::uint8_t b = 0; b < info.getNumSubbands(); ++b) {
        const Gen3SubbandInfo& s = info.getSubband(b);
        Gen3BandInfo& out = p.bands[b];
        out.width = s.width;
        out.height = s.height;
        out.subblockRows = s.subblockRows;
        out.subblockColumns = s.subblockColumns;
        out.firstColumn = out.firstRow = 0;
        out.lastColumn = static_cast<std::int32_t>(s.width) - 1;
        out.lastRow = static_cast<std::int32_t>(s.height) - 1;
        if (!info.isCroppedOrScaled())
            continue;
        // Only the coefficients that the support needs were coded; bands at or above the presented
        // resolution are not needed at all.
        const int group = b == 0 ? 0 : (b - 1) / 4;
        // Band 0 shares the level of the first group of four, and each later group lies one level
        // lower. With 5 levels and an offset of 1, band 6 is in group (6 - 1) / 4 = 1 and so at
        // level 5 - 1 - 1 = 3.
        const int level = static_cast<int>(info.getNumLevels()) - group - offset;
        if (level <= 0) {
            // A first index above the last marks an empty window.
            out.firstColumn = out.firstRow = 1;
            out.lastColumn = out.lastRow = 0;
            continue;
        }
        // The place within the group of four picks the filter of each axis: low in both, high in
        // x, high in y, high in both. Band 6 is a second one, since 6 is even and (6 - 1) & 2 is
        // 0.
        const bool highX = b != 0 && b % 2 == 0;
        const bool highY = b != 0 && ((b - 1) & 2) != 0;
        int first = 0, last = 0;
        Gen3SubblockLocator::relevantCoefs1(static_cast<std::uint8_t>(level), highX, width, support.x0, support.x1,
                                            first, last);
        out.firstColumn = std::max(first, 0);
        // Subtracting in 64 bits turns a width of 0 into -1 and so into an empty window.
        out.lastColumn = std::min<std::int64_t>(last, std::int64_t{s.width} - 1);
        Gen3SubblockLocator::relevantCoefs1(static_cast<std::uint8_t>(level), highY, height, support.y0, support.y1,
                                            first, last);
        out.firstRow = std::max(first, 0);
        out.lastRow = std::min<std::int64_t>(last, std::int64_t{s.height} - 1);
    }
    return p;
}

Gen3DecoderTool::Gen3DecoderTool(const Gen3ImageInfo& info, const Gen3GeorefData* georef) : info_(info), georef_(georef)
{}

Gen3DecoderTool::~Gen3DecoderTool()
{
    dropDecoder();
}

// Discards the status of `end`, for callers that cannot report it or already hold an earlier
// error; `decodeEnd` is the path that passes it on.
void Gen3DecoderTool::dropDecoder()
{
    if (decoder_)
        decoder_->end();
    decoder_.reset();
}

unsigned int Gen3DecoderTool::getNumLevels() const
{
    // 5 levels with an offset of 2 leave 3. An offset above the level count gives 0, where the
    // cast alone would turn the negative difference into a huge number.
    const int levels =
        static_cast<int>(info_.getNumLevels()) - (info_.isCroppedOrScaled() ? info_.getScaleOffset() : 0);
    return static_cast<unsigned int>(std::max(levels, 0));
}

Status Gen3DecoderTool::getDimsAtLevel(std::int8_t level, unsigned int& width, unsigned int& height) const
{
    GeomRect<int, true> rect;
    if (const Status status = info_.getSupportAtScale(level, true, true, rect))
        return status;
    // Corners are inclusive, so 10 to 19 is 10 pixels, and the clamp makes an inverted pair 0. The
    // difference is taken in 64 bits because it can exceed an int.
    const auto extent = [](int first, int last) {
        return static_cast<unsigned int>(std::clamp<std::int64_t>(std::int64_t{last} - first + 1, 0, UINT32_MAX));
    };
    width = extent(rect.x0, rect.x1);
    height = extent(rect.y0, rect.y1);
    return kSuccess;
}

Status Gen3DecoderTool::projectToScale(const GeomRect<int, true>& rect, std::int8_t level,
                                       GeomRect<int, true>& out) const
{
    if (const Status status = info_.projectSupportToScale(level, rect, true, out))
        return status;
    GeomRect<int, true> at;
    if (const Status status = info_.getSupportAtScale(level, true, true, at))
        return status;
    // Makes the result relative to the support's upper-left corner at that level; `placeScene`
    // goes the other way.
    out = out - GeomPoint<int>(at.x0, at.y0);
    return kSuccess;
}

namespace {

// The clamp comes before the narrowing, which would wrap a level of 200 to a plausible -56.
std::int8_t levelOf(double mag)
{
    return static_cast<std::int8_t>(std::clamp(LevelMath::magToLevel(mag), -127, 127));
}

// The low bits of `value` as a sample of the pixel's type.
void setAll(BandPixel& pixel, SampleType type, std::int32_t value)
{
    // The default branch stands for signed 16-bit samples, as `imageInit` turns other types away
    // before it calls here.
    switch (type) {
    case kSampleUint8: pixel.setSampleValuesUint8(static_cast<std::uint8_t>(value)); break;
    case kSampleSint8: pixel.setSampleValuesSint8(static_cast<std::int8_t>(value)); break;
    case kSampleUint16: pixel.setSampleValuesUint16(static_cast<std::uint16_t>(value)); break;
    default: pixel.setSampleValuesSint16(static_cast<std::int16_t>(value)); break;
    }
}

} // namespace

Status Gen3DecoderTool::getDimsAtMag(double mag, unsigned int& width, unsigned int& height) const
{
    return getDimsAtLevel(levelOf(mag), width, height);
}

Status Gen3DecoderTool::projectPointAtMag(double point, double mag, double& out) const
{
    const double p = std::floor(point);
    const int level = LevelMath::magToLevel(mag);
    // The negated test also refuses NaN, which fails every comparison. It has to come first,
    // because converting a double outside the range of int is undefined and the code after it
    // converts.
    if (!(p >= INT32_MIN && p <= INT32_MAX) || LevelMath::willProjectionOverflow(static_cast<int>(p), level))
        return kGen3Overflow;
    out = LevelMath::projectImagePoint(static_cast<int>(p), level);
    return kSuccess;
}

Status Gen3DecoderTool::projectDimAtMag(double dim, double mag, double& out) const
{
    // Rounds up where a point rounds down: a size of 10.2 needs 11 pixels, while the point 10.7
    // lies in pixel 10.
    const double d = std::ceil(dim);
    const int level = LevelMath::magToLevel(mag);
    if (!(d >= INT32_MIN && d <= INT32_MAX) || LevelMath::willProjectionOverflow(static_cast<int>(d), level))
        return kGen3Overflow;
    out = LevelMath::projectImageDimension(static_cast<int>(d), level);
    return kSuccess;
}

Status Gen3DecoderTool::initialize()
{
    if (const Status status = ImageStage::initialize())
        return status;
    // Both checks come before `imageInit`, so an image that cannot be decoded leaves the stage's
    // properties unset.
    if (info_.getPlanesPerBand() != kPlanesPerBand)
        return kGen3Incompatible;
    if (!client_)
        return kGen3BadClient;
    if (const Status status = imageInit())
        return status;
    support_ = info_.getSupport();
    levels_ = static_cast<std::uint8_t>(info_.getNumLevels());
    try {
        pipelineInfo_ = makePipelineInfo(info_);
    } catch (const UtilException&) {
        return kGen3NoMemory;
    }
    return kSuccess;
}

Status Gen3DecoderTool::imageInit()
{
    if (const Status status = setDimensions(info_.getWidth(), info_.getHeight()))
        return status;
    const ColorSpace colorSpace = Gen3Type::toSDK(info_.getColorSpace());
    if (colorSpace == kColorSpaceNone)
        return kGen3NoImageColorSpace;
    const SampleType type = Gen3Type::toSDK(info_.getDataType());
    if (type == kSampleNone)
        return kUnsupportedDataType;
    try {
        // A pixel without sample values serves as the pattern of the image: it sets the stage's
        // layout, is the measure for the stored pixels, and is copied for the two range limits.
        const BandPixel pixel(colorSpace, info_.getNumBands(), type, nullptr);
        if (const Status status = setPixelProps(pixel))
            return status;
        // Stored pixels of another layout than the image's are left out.
        if (georef_) {
            const BandPixel* background = georef_->getBackgroundPixel();
            if (background && pixel.checkImpedance(*background) == kSuccess)
                if (const Status status = setBackgroundPixel(background))
                    return status;
            const BandPixel* noData = georef_->getNoDataPixel();
            if (noData && pixel.checkImpedance(*noData) == kSuccess)
                if (const Status status = setNoDataPixel(noData))
                    return status;
            if (georef_->hasGeoData()) {
                // The y resolution is handed on as negative whichever sign is stored, so 30 and
                // -30 both become -30.
                const double yRes = georef_->getYRes() > 0 ? -georef_->getYRes() : georef_->getYRes();
                if (const Status status = setGeoCoord(
                        GeoCoord(georef_->getXUL(), georef_->getYUL(), georef_->getXRes(), yRes, 0, 0, nullptr)))
                    return status;
            }
        }
        if (type != kSampleUint8 && type != kSampleSint8 && type != kSampleUint16 && type != kSampleSint16)
            return kUnsupportedDataType;
        BandPixel lowest(pixel), highest(pixel);
        setAll(lowest, type, info_.getRangeMin());
        setAll(highest, type, info_.getRangeMax());
        if (const Status status = setDynamicRange(lowest, highest))
            return status;
    } catch (const UtilException& e) {
        return e.getStatus();
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
    // The limits are the magnifications of the presented image's level count and of level -127,
    // the two ends that `placeScene` checks for.
    if (const Status status =
            setMagnification(LevelMath::levelToMag(static_cast<int>(getNumLevels())), LevelMath::levelToMag(-127)))
        return status;
    // Only a starting value. The decoder is told the height once in `decodeBegin`, but
    // `decodeStrip` asks for it on each call, so it must not change while a decode is open.
    return setStripHeight(16);
}

Status Gen3DecoderTool::placeScene(const Scene& scene)
{
    sceneRect_ = GeomRect<int, true>(scene.getUpperLeftCol(), scene.getUpperLeftRow(), scene.getLowerRightCol(),
                                     scene.getLowerRightRow());
    // `level` counts from the presented image and `effective` from the coded one. With 5 coded
    // levels and an offset of 1, level 4 becomes 5 and passes, while level 5 becomes 6 and is
    // refused. The range is tested on ints, before the narrowing to 8 bits.
    const int level = LevelMath::magToLevel(scene.getMag());
    const int effective = level + info_.getScaleOffset();
    if (level < -127 || level > 127 || effective < -127 || effective > static_cast<int>(levels_))
        return kGen3BadRequest;
    level_ = static_cast<std::int8_t>(level);
    effectiveLevel_ = static_cast<std::int8_t>(effective);
    GeomDim<int> dims;
    if (const Status status = Gen3Projectors::projectImageDims(
            GeomDim<int>(static_cast<int>(info_.getWidth()), static_cast<int>(info_.getHeight())), effective, dims))
        return status;
    GeomRect<int, true> support;
    if (Gen3Projectors::projectVirtualSupportNew(support_, level_, info_.getSupport(), effectiveLevel_, support))
        return kGen3BadRequest;
    // Scene coordinates start at the support's corner, those of the decoder at the corner of the
    // whole level. With the support at column 100, scene columns 0 to 49 become 100 to 149. The
    // 64-bit sums let a result too large for int be refused before it is narrowed.
    const std::int64_t px = std::int64_t{sceneRect_.x0} + support.x0, py = std::int64_t{sceneRect_.y0} + support.y0;
    const std::int64_t qx = std::int64_t{sceneRect_.x1} + support.x0, qy = std::int64_t{sceneRect_.y1} + support.y0;
    constexpr std::int64_t kMax = std::numeric_limits<int>::max();
    if (px > kMax || py > kMax || qx > kMax || qy > kMax)
        return kGen3Overflow;
    placed_ =
        GeomRect<int, true>(static_cast<int>(px), static_cast<int>(py), static_cast<int>(qx), static_cast<int>(qy));
    // A scene may reach past the support, and just the overlap is decoded; no overlap is an error.
    decodeRect_ = support & placed_;
    if (decodeRect_.isEmpty() || decodeRect_.x1 > dims.width - 1 || decodeRect_.y1 > dims.height - 1)
        return kGen3BadRequest;
    return kSuccess;
}

Status Gen3DecoderTool::decodeBegin(const Scene& scene)
{
    if (!client_)
        return kGen3BadClient;
    if (const Status status = placeScene(scene))
        return status;
    // The source outlives a decode, so its cached strips must go once the client reports updated
    // planes.
    if (client_->havePlanesBeenUpdated() && source_)
        source_->invalidateStripCache();
    if (!source_) {
        try {
            // `planes_` comes first because the source is built on it. If either fails, `planes_`
            // is cleared and `source_` stays null, so the next call tries both again.
            planes_ = std::make_unique<Gen3PlaneStoreSource>(*client_);
            source_ = std::make_unique<DecodeBase>(pipelineInfo_, *planes_, getInterruptDelegate());
        } catch (...) {
            planes_.reset();
            return kGen3NoMemory;
        }
    }
    dropDecoder();
    if (info_.getWaveletType() != kGen3Wavelet53 || info_.getBoundaryCondition() != kGen3BoundarySymmetric)
        return kGen3BadRequest;
    GeomDim<int> dims;
    // The status needs no look, as `placeScene` has just made the same projection successfully.
    Gen3Projectors::projectImageDims(
        GeomDim<int>(static_cast<int>(info_.getWidth()), static_cast<int>(info_.getHeight())), effectiveLevel_, dims);
    decoder_ = PipelinedWaveletDecoder::create(
        decodeRect_, static_cast<std::uint8_t>(levels_ - effectiveLevel_), static_cast<unsigned int>(dims.height),
        static_cast<unsigned int>(dims.width), info_.getNumBands(), effectiveLevel_, *source_);
    if (!decoder_)
        return kGen3BadRequest;
    decoder_->setPostProcParms(info_.getRangeMin(), info_.getRangeMax(), info_.getDataType());
    // The strip height goes in between `begin` and its preparation. A failure in either step drops
    // the decoder, so `decodeStrip` can take a non-null one as ready.
    Status status = decoder_->begin();
    if (status == kSuccess) {
        decoder_->setStripHeight(getStripHeight());
        status = decoder_->doStripHeightPrep();
    }
    if (status) {
        dropDecoder();
        return status;
    }
    sceneDecodeRect_ = decodeRect_ - GeomPoint<int>(placed_.x0, placed_.y0);
    stripIndex_ = 0;
    return kSuccess;
}

Status Gen3DecoderTool::decodeStrip(SceneBuffer& buffer, const Scene&)
{
    if (!decoder_)
        return kGen3BadRequest;
    const std::int64_t h = getStripHeight();
    // With a height of 16 and scene rows 0 to 39, the calls yield rows 0 to 15, 16 to 31 and 32 to
    // 39. A further call gives an empty strip and succeeds without touching the buffer.
    const std::int64_t y0 = std::int64_t{stripIndex_} * h + sceneDecodeRect_.y0;
    const std::int64_t y1 = std::min<std::int64_t>(sceneDecodeRect_.y1, y0 + h - 1);
    if (y0 > std::numeric_limits<int>::max())
        return kGen3BadRequest;
    const GeomRect<int, true> strip =
        GeomRect<int, true>(sceneDecodeRect_.x0, static_cast<int>(y0), sceneDecodeRect_.x1, static_cast<int>(y1)) &
        sceneDecodeRect_;
    char* data = nullptr;
    if (!strip.isEmpty()) {
        // Back into the coordinates of the level: with `placed_` starting at row 100, rows 16 to
        // 31 become 116 to 131.
        const GeomRect<int, true> rows = (strip + GeomPoint<int>(placed_.x0, placed_.y0)) & decodeRect_;
        if (const Status status = decoder_->decodeStrip(rows, data)) {
            // Without a decoder, later strips fail with kGen3BadRequest until a new `decodeBegin`.
            dropDecoder();
            return status;
        }
    }
    ++stripIndex_;
    return data ? buffer.importDataBIP(data) : kSuccess;
}

Status Gen3DecoderTool::decodeEnd()
{
    if (decoder_) {
        // The decoder is released before its status is looked at, so a failed end leaves none
        // behind.
        const Status status = decoder_->end();
        decoder_.reset();
        if (status)
            return status;
    }
    if (source_)
        source_->invalidateStripCache();
    return kSuccess;
}

Status Gen3DecoderTool::decodeToStream(IOStreamInf& stream, const GeomRect<int, true>& rect, std::int8_t level)
{
    // The whole rectangle is held in memory, and the stream gets nothing unless the read
    // succeeded. Both kinds of exception caught here come back as a status.
    try {
        const Scene scene(rect.x0, rect.y0, rect.getWidth(), rect.getHeight(), LevelMath::levelToMag(level));
        SceneBuffer buffer(getPixelProps(), static_cast<unsigned int>(rect.getWidth()),
                           static_cast<unsigned int>(rect.getHeight()), nullptr);
        if (const Status status = read(scene, buffer))
            return status;
        return buffer.exportDataBIP(stream);
    } catch (const UtilException& e) {
        return e.getStatus();
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
}

} // namespace Sid
