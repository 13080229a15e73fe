/*
 * Keeps an image's properties as owned copies and mirrors many of them into a metadata database.
 * Most setters replace the copy first and then write the matching record, reporting failure as a
 * Status. Order matters between them: setPixelProps() resets the dynamic range, so a range of
 * one's own must be set after it. setAllProperties() takes over another image's fields and
 * records, while setClassicalMetadata() writes records anew from the fields. The precision
 * functions go the other way and read the records.
 */
#include "sid/stage/ImageBase.h"

#include "sid/metadata/MetadataAcc.h"

#include "base/Rounding.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace Sid {

namespace {

// The new object is built before the old one is released, so the arguments may refer to the old
// one. On failure the target ends up empty instead of keeping its former value. Exceptions other
// than the two caught here pass through.
template <class T, class... Args> Status replaceWith(std::unique_ptr<T>& target, Args&&... args)
{
    try {
        target = std::make_unique<T>(std::forward<Args>(args)...);
    } catch (const std::bad_alloc&) {
        target.reset();
        return kOutOfMemory;
    } catch (const UtilException& e) {
        target.reset();
        return e.getStatus();
    }
    return kSuccess;
}

// Band 0 of a pixel as a number, by the image's data type.
bool valueOf(const BandSample& sample, SampleType type, double& value)
{
    switch (type) {
    case kSampleUint8: value = sample.getValueUint8(); return true;
    case kSampleSint8: value = sample.getValueSint8(); return true;
    case kSampleUint16: value = sample.getValueUint16(); return true;
    case kSampleSint16: value = sample.getValueSint16(); return true;
    case kSampleUint32: value = sample.getValueUint32(); return true;
    case kSampleSint32: value = sample.getValueSint32(); return true;
    case kSampleFloat32: value = sample.getValueFloat32(); return true;
    case kSampleFloat64: value = sample.getValueFloat64(); return true;
    // A double holds integers exactly only up to 2^53; larger 64-bit samples are rounded.
    case kSampleUint64: value = static_cast<double>(sample.getValueUint64()); return true;
    case kSampleSint64: value = static_cast<double>(sample.getValueSint64()); return true;
    default: return false;
    }
}

// The limit is the signed 32-bit maximum, although sizes are unsigned. NaN fails both comparisons
// and is refused too, so the casts that follow stay in range.
bool fitsDimension(double value)
{
    return value >= 0 && value <= std::numeric_limits<std::int32_t>::max();
}

} // namespace

ImageBase::ImageBase() = default;
ImageBase::~ImageBase() = default;

MetadataDatabase& ImageBase::metadata() const
{
    // Made on first use, even from const methods, so callers never meet a missing database.
    if (!metadata_)
        metadata_ = std::make_unique<MetadataDatabase>();
    return *metadata_;
}

Status ImageBase::initialize()
{
    // Starts with an empty database: records written earlier are lost, while the other fields
    // stay.
    return replaceWith(metadata_);
}

Status ImageBase::getDimsAtMag(double mag, unsigned int& width, unsigned int& height) const
{
    double w = 0, h = 0;
    if (const Status status = projectDimAtMag(width_, mag, w))
        return status;
    if (const Status status = projectDimAtMag(height_, mag, h))
        return status;
    // A partly covered pixel counts as a whole one: 101 at magnification 0.5 gives 50.5, so 51.
    // The outputs are written only after both sizes have passed the check.
    w = std::ceil(w);
    h = std::ceil(h);
    if (!fitsDimension(w) || !fitsDimension(h))
        return kFailure;
    width = static_cast<unsigned int>(w);
    height = static_cast<unsigned int>(h);
    return kSuccess;
}

Status ImageBase::projectPointAtMag(double value, double mag, double& result) const
{
    result = value * mag;
    return kSuccess;
}

Status ImageBase::projectDimAtMag(double value, double mag, double& result) const
{
    result = value * mag;
    return kSuccess;
}

std::int64_t ImageBase::getNominalImageSize() const
{
    const std::int64_t bytes = pixelProps_ ? pixelProps_->getNumBytes() : 0;
    // Widened before multiplying, since 70000 x 70000 already exceeds 32 bits. Without pixel
    // properties the size is 0.
    return std::int64_t{width_} * height_ * bytes;
}

GeoCoord ImageBase::implicitGeoCoord() const
{
    // One unit per pixel with Y pointing up: for a height of 100 the top row is at 99 and the
    // bottom row at 0.
    return GeoCoord(0, static_cast<double>(height_ - 1u), 1, -1, 0, 0, nullptr);
}

void ImageBase::getGeoPoint(ScenePosition position, double& x, double& y) const
{
    // Both outputs stay 0 when there is no georeference or the position is out of range.
    x = y = 0;
    if (!geo_ || position < kUpperLeft || position > kCenterRight)
        return;
    const double X = geo_->getX(), Y = geo_->getY();
    // The span runs from the first pixel to the last, hence one less than the size. With X 1000,
    // resolution 2 and width 101 it is 200, so the centre is at 1100 and the right edge at 1200.
    // Subtracting as double keeps a width of 0 from wrapping.
    const double A = (static_cast<double>(width_) - 1) * geo_->getXRes();
    const double B = (static_cast<double>(height_) - 1) * geo_->getYRes();
    // The share of the span for each position, indexed by the enum value: 0 is the first column or
    // row, 1 the last and 0.5 the middle. Both tables must follow the order of ScenePosition.
    constexpr double kAcross[] = {0, 0, 0.5, 1, 0, 0.5, 1, 0, 0.5, 1};
    constexpr double kDown[] = {0, 0, 0, 0, 1, 1, 1, 0.5, 0.5, 0.5};
    x = X + (kAcross[position] == 0.5 ? A / 2 : kAcross[position] * A);
    y = Y + (kDown[position] == 0.5 ? B / 2 : kDown[position] * B);
}

// Tells whether every band spans the whole range of its type; one band that differs is enough for
// false. An image without pixel properties or bands counts as natural, one without a range does
// not.
bool ImageBase::isNaturalDynamicRange() const
{
    if (!pixelProps_ || pixelProps_->getNumBands() == 0)
        return true;
    if (!dynamicMin_ || !dynamicMax_)
        return false;
    for (unsigned short b = 0; b < pixelProps_->getNumBands(); ++b) {
        const BandSample& min = dynamicMin_->getSample(b);
        const BandSample& max = dynamicMax_->getSample(b);
        switch (min.getDataType()) {
        case kSampleUint8:
            if (min.getValueUint8() != 0 || max.getValueUint8() != 255)
                return false;
            break;
        case kSampleSint8:
            if (min.getValueSint8() != -128 || max.getValueSint8() != 127)
                return false;
            break;
        case kSampleUint16:
            if (min.getValueUint16() != 0 || max.getValueUint16() != 65535)
                return false;
            break;
        case kSampleSint16:
            if (min.getValueSint16() != -32768 || max.getValueSint16() != 32767)
                return false;
            break;
        case kSampleFloat32:
            if (min.getValueFloat32() != std::numeric_limits<float>::min() ||
                max.getValueFloat32() != std::numeric_limits<float>::max())
                return false;
            break;
        // Types without a case, such as 32-bit integers and doubles, are never natural, whatever
        // their range.
        default: return false;
        }
    }
    return true;
}

// The caller owns the result. Unlike the setters, this reports lack of memory by throwing, not
// through a Status.
BandPixel* ImageBase::createBackgroundPixel() const
{
    BandPixel* pixel = nullptr;
    if (background_)
        pixel = new (std::nothrow) BandPixel(*background_);
    else if (pixelProps_)
        pixel = new (std::nothrow) BandPixel(*pixelProps_);
    else
        pixel = new (std::nothrow) BandPixel(kColorSpaceNone, 0, kSampleNone, nullptr);
    if (!pixel)
        throw UtilException(kOutOfMemory);
    if (!background_) {
        // CMYK samples measure ink, so the dark end is their maximum; other colour spaces take the
        // minimum. A background that was set is copied unchanged.
        if (pixel->getColorSpace() == kColorSpaceCMYK)
            pixel->setSampleValuesToMax();
        else
            pixel->setSampleValuesToMin();
    }
    return pixel;
}

Status ImageBase::setDimensions(unsigned int width, unsigned int height)
{
    width_ = width;
    height_ = height;
    // Only a missing georeference is filled in. One that exists stays as it is, even an implicit
    // one made for another height; setDefaultGeoCoord() derives it again.
    if (!geo_) {
        if (const Status status = replaceWith(geo_, implicitGeoCoord()))
            return status;
        geoImplicit_ = true;
    }
    MetadataAcc acc(metadata());
    // Both records are attempted before either status is looked at; the first failure is the one
    // returned.
    const Status first = acc.set_width(width);
    const Status second = acc.set_height(height);
    return first != kSuccess ? first : second;
}

Status ImageBase::setPixelProps(const BandPixel& pixel)
{
    if (const Status status = replaceWith(pixelProps_, pixel))
        return status;
    // The range must have the bands and type of the new pixel, so the former one is discarded
    // here.
    if (const Status status = setDefaultDynamicRange())
        return status;
    MetadataAcc acc(metadata());
    // Both calls run while the list is built, before the loop tests anything. A record that is not
    // supported is no error.
    for (const Status status : {acc.set_color_scheme(pixel.getColorSpace()), acc.set_data_type(pixel.getDataType())}) {
        if (status != kSuccess && status != kNotSupported)
            return status;
    }
    // The bit depth is only brought up to date where a record exists, never added: 16-bit samples
    // then give 16.
    if (metadata().has(kTagBitsPerSample)) {
        const Status status =
            acc.set_bits_per_sample(static_cast<unsigned short>(8 * ImageUtils::getNumBytes(pixel.getDataType())));
        if (status != kSuccess && status != kNotSupported)
            return status;
    }
    return kSuccess;
}

Status ImageBase::setBackgroundPixel(const BandPixel* pixel)
{
    background_.reset();
    if (!pixel)
        return kSuccess;
    if (const Status status = replaceWith(background_, *pixel))
        return status;
    return MetadataAcc(metadata()).setBackgroundValue(*pixel);
}

Status ImageBase::setNoDataPixel(const BandPixel* pixel)
{
    noData_.reset();
    if (!pixel)
        return kSuccess;
    if (const Status status = replaceWith(noData_, *pixel))
        return status;
    return MetadataAcc(metadata()).setNoDataValue(*pixel);
}

Status ImageBase::setPixelLookupTable(const PixelLookupTable* table)
{
    lut_.reset();
    if (!table)
        return kSuccess;
    if (const Status status = replaceWith(lut_, *table))
        return status;
    return MetadataAcc(metadata()).set_input_lut(*table);
}

Status ImageBase::setGeoCoord(const GeoCoord& geo)
{
    if (const Status status = replaceWith(geo_, geo))
        return status;
    // The flag tells a georeference that was set from one derived from the height.
    // setDefaultGeoCoord() sets it back and, unlike this method, writes no metadata.
    geoImplicit_ = false;
    return geo_->writeMetadata(metadata());
}

Status ImageBase::setDefaultGeoCoord()
{
    if (const Status status = replaceWith(geo_, implicitGeoCoord()))
        return status;
    geoImplicit_ = true;
    return kSuccess;
}

// Changes the fields only; updateDynamicRangeMetadata() must be called for the record to follow.
Status ImageBase::setDynamicRange(const BandPixel& min, const BandPixel& max)
{
    if (const Status status = replaceWith(dynamicMin_, min))
        return status;
    return replaceWith(dynamicMax_, max);
}

Status ImageBase::setDefaultDynamicRange()
{
    if (!pixelProps_)
        return kFailure;
    // The pixel properties are copied merely for their bands and type; the sample values are
    // overwritten just below.
    if (const Status status = setDynamicRange(*pixelProps_, *pixelProps_))
        return status;
    dynamicMin_->setSampleValuesToMin();
    dynamicMax_->setSampleValuesToMax();
    return kSuccess;
}

Status ImageBase::updateDynamicRangeMetadata()
{
    if (!dynamicMin_ || !dynamicMax_ || dynamicMin_->getNumBands() == 0 || dynamicMax_->getNumBands() == 0)
        return kUnsupportedDataType;
    double min = 0, max = 0;
    // The record holds one pair of numbers, so band 0 stands for all bands.
    if (!valueOf(dynamicMin_->getSample(0), getDataType(), min) ||
        !valueOf(dynamicMax_->getSample(0), getDataType(), max))
        return kUnsupportedDataType;
    return MetadataAcc(metadata()).set_dynamic_range(min, max);
}

Status ImageBase::setMagnification(double min, double max)
{
    minMag_ = min;
    maxMag_ = max;
    return kSuccess;
}

Status ImageBase::setName(const char* name)
{
    try {
        if (name)
            name_ = name;
        else
            name_.reset();
    } catch (const std::bad_alloc&) {
        name_.reset();
        return kOutOfMemory;
    }
    return kSuccess;
}

Status ImageBase::setAllProperties(const ImageBase& other)
{
    // Pixel properties, georeference and both range ends are required; without them nothing is
    // changed. A failure further down leaves the properties copied so far in place.
    if (!other.pixelProps_ || !other.geo_ || !other.dynamicMin_ || !other.dynamicMax_)
        return kFailure;
    Status status = setPixelProps(*other.pixelProps_);
    if (!status)
        status = setDimensions(other.width_, other.height_);
    if (!status)
        status = setBackgroundPixel(other.background_.get());
    if (!status)
        status = setNoDataPixel(other.noData_.get());
    if (!status)
        status = setPixelLookupTable(other.lut_.get());
    // Has to follow setPixelProps(), which would put the default range back.
    if (!status)
        status = setDynamicRange(*other.dynamicMin_, *other.dynamicMax_);
    if (!status)
        status = setMagnification(other.minMag_, other.maxMag_);
    if (!status)
        status = setGeoCoord(*other.geo_);
    if (status)
        return status;
    // setGeoCoord() has just cleared this flag, so it can be copied only now.
    geoImplicit_ = other.geoImplicit_;
    if (const Status named = setName(other.getName()))
        return named;
    // The setters above wrote records of their own. They are dropped so that the database ends up
    // with the records of `other`, including those that no field stands for.
    metadata().removeAll();
    metadata().add(other.metadata());
    selective_ = other.selective_;
    return kSuccess;
}

// Statuses of the single records are ignored, so one that cannot be written does not keep the rest
// from being tried.
Status ImageBase::setClassicalMetadata()
{
    MetadataAcc acc(metadata());
    acc.set_width(width_);
    acc.set_height(height_);
    if (pixelProps_) {
        acc.set_color_scheme(pixelProps_->getColorSpace());
        acc.set_data_type(pixelProps_->getDataType());
    }
    if (lut_)
        acc.set_input_lut(*lut_);
    updateDynamicRangeMetadata();
    if (background_)
        acc.setBackgroundValue(*background_);
    if (noData_)
        acc.setNoDataValue(*noData_);
    if (geo_)
        geo_->writeMetadata(metadata());
    double size = 0;
    // Input size and name are written only where no record can be read, so values that came with
    // the image survive.
    if (acc.get_input_file_size(size) != kSuccess)
        acc.set_input_file_size(static_cast<double>(getPhysicalFileSize()));
    const char* inputName = nullptr;
    if (acc.get_input_name(inputName) != kSuccess && name_)
        acc.set_input_name(name_->c_str());
    return kSuccess;
}

// Tries three sources in turn: the bit depth record, except for 32-bit floats; the dynamic range
// window; and last the width of the type, 16 for a 16-bit sample.
Status ImageBase::inferPrecisionFromMetadata(SampleType type, unsigned char& precision)
{
    precision = 0;
    MetadataAcc acc(metadata());
    if (type != kSampleFloat32 && metadata().has(kTagBitsPerSample)) {
        unsigned short bits = 0;
        if (const Status status = acc.get_bits_per_sample(bits))
            return status;
        precision = static_cast<unsigned char>(bits);
        return kSuccess;
    }
    // The level record only has to exist; its value is not used.
    if (metadata().has(kTagDynamicRangeWindow) && metadata().has(kTagDynamicRangeLevel)) {
        const MetadataRecord* record = nullptr;
        if (const Status status = metadata().get(kTagDynamicRangeWindow, record))
            return status;
        // Checked before the copy below, which takes the raw bytes of one double.
        if (!record->isScalar() || record->getDataType() != kMetadataFloat64)
            return kPrecisionRecordNotScalar;
        double window = 0;
        std::memcpy(&window, record->getScalarData(), sizeof window);
        const std::uint32_t w = static_cast<std::uint32_t>(Ovin::saturate<std::int64_t>(window));
        // The bits needed for the highest of w values counted from 0: a window of 256 gives 255
        // and 8 bits, 4096 gives 12, and 257 gives 9.
        precision = static_cast<unsigned char>(std::bit_width(w - 1u));
        return kSuccess;
    }
    precision = static_cast<unsigned char>(8 * ImageUtils::getNumBytes(type));
    return kSuccess;
}

unsigned char ImageBase::inferPrecisionFromMetadata2(SampleType type)
{
    // Differs from the function above in not falling back on the type's width: a 16-bit type
    // without these records gives 0 here, not 16. A failed lookup gives 0 as well, so 0 means that
    // the precision is unknown.
    if ((type == kSampleFloat32 || !metadata().has(kTagBitsPerSample)) &&
        !(metadata().has(kTagDynamicRangeWindow) && metadata().has(kTagDynamicRangeLevel)))
        return 0;
    unsigned char precision = 0;
    return inferPrecisionFromMetadata(type, precision) == kSuccess ? precision : 0;
}

} // namespace Sid
