/*
 * Holds typed sample values, groups them into pixels with a colour space, and builds lookup tables
 * laid out like such a pixel. A sample stores its value as raw bytes sized by its data type, and
 * typed work on the limits goes through one dispatcher from the type code to a C++ type. A pixel
 * forwards to its samples, and a table uses its pixel base as the layout for entries kept band
 * after band. Size, sign and window conversions are static helpers without state. Failed
 * allocations in samples and pixels surface as `UtilException`.
 */
#include "sid/support/Pixel.h"

#include "sid/support/LevelMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace Sid {

namespace {

std::unique_ptr<std::uint8_t[]> newValue(unsigned int size)
{
    // The trailing `()` zeroes the bytes. At least one byte is allocated, so a type of size 0
    // still has a non-null address.
    std::unique_ptr<std::uint8_t[]> value(new (std::nothrow) std::uint8_t[size > 0 ? size : 1]());
    if (!value)
        throw UtilException(kOutOfMemory);
    return value;
}

// Calls `action` with a value of the C++ type of a data type that has a typed access.
template <class Action> bool withType(SampleType type, Action&& action)
{
    // The argument passed to `action` only carries the type; its value is not used. Types without
    // a case make no call, so the limit setters leave such samples unchanged.
    switch (type) {
    case kSampleUint8: action(std::uint8_t{}); return true;
    case kSampleSint8: action(std::int8_t{}); return true;
    case kSampleUint16: action(std::uint16_t{}); return true;
    case kSampleSint16: action(std::int16_t{}); return true;
    case kSampleUint32: action(std::uint32_t{}); return true;
    case kSampleSint32: action(std::int32_t{}); return true;
    case kSampleFloat32: action(float{}); return true;
    case kSampleFloat64: action(double{}); return true;
    case kSampleUint64: action(std::uint64_t{}); return true;
    case kSampleSint64: action(std::int64_t{}); return true;
    default: return false;
    }
}

template <class T> T lowest()
{
    if constexpr (std::is_floating_point_v<T>)
        return std::numeric_limits<T>::min();
    else
        return std::numeric_limits<T>::lowest();
}

struct Colouring {
    ColorSpace space;
    int bands;
    BandColor colors[4];
};

// The band colours, in order, that a new pixel gets for its colour space. Spaces without a row
// leave the pixel's samples as default-constructed.
constexpr Colouring kColourings[] = {
    {kColorSpaceRGB, 3, {kBandRed, kBandGreen, kBandBlue}},
    {kColorSpaceCMYK, 4, {kBandCyan, kBandMagenta, kBandYellow, kBandBlack}},
    {kColorSpaceGrayscale, 1, {kBandGray}},
    {kColorSpaceThreeUncolored, 3, {kBandUncolored, kBandUncolored, kBandUncolored}},
    {kColorSpaceFourUncolored, 4, {kBandUncolored, kBandUncolored, kBandUncolored, kBandUncolored}},
};

} // namespace

BandSample::BandSample() : BandSample(kBandUncolored, kSampleUint8, nullptr) {}

BandSample::BandSample(BandColor color, SampleType type, const void* value)
    : size_(ImageUtils::getNumBytes(type)), precision_(8 * size_), type_(type), color_(color)
{
    // Allocated in the body because `value_` is declared before `size_`: in the initialiser list
    // it would be built while `size_` was still unset. A null `value` leaves zeros.
    value_ = newValue(size_);
    if (value)
        std::memcpy(value_.get(), value, size_);
}

BandSample::BandSample(const BandSample& other)
    : size_(other.size_), precision_(other.precision_), type_(other.type_), color_(other.color_)
{
    value_ = newValue(size_);
    std::memcpy(value_.get(), other.value_.get(), size_);
}

BandSample::~BandSample() = default;

BandSample& BandSample::operator=(const BandSample& other)
{
    if (this != &other) {
        // The new block is obtained before any member changes, so a failed allocation leaves this
        // sample as it was.
        auto value = newValue(other.size_);
        std::memcpy(value.get(), other.value_.get(), other.size_);
        value_ = std::move(value);
        size_ = other.size_;
        precision_ = other.precision_;
        type_ = other.type_;
        color_ = other.color_;
    }
    return *this;
}

bool BandSample::operator==(const BandSample& other) const
{
    // The size is compared before the bytes, which keeps `memcmp` within both blocks. Values are
    // compared bit by bit: 0.0 and -0.0 differ, and identical NaNs are equal.
    return color_ == other.color_ && type_ == other.type_ && precision_ == other.precision_ && size_ == other.size_ &&
           std::memcmp(value_.get(), other.value_.get(), size_) == 0;
}

void BandSample::setValueAddr(const void* value)
{
    // The source must hold at least `getNumBytes()` bytes; type, colour and precision stay.
    std::memcpy(value_.get(), value, size_);
}

Status BandSample::checkImpedance(const BandSample& other) const
{
    // The type is tested first, so a sample that differs in both type and colour reports the type.
    // Precision and value play no part.
    if (type_ != other.type_)
        return kDataTypeMismatch;
    return color_ != other.color_ ? kColorMismatch : kSuccess;
}

void BandSample::setValueToMin()
{
    withType(type_, [&]<class T>(T) { set(lowest<T>()); });
}

void BandSample::setValueToMax()
{
    withType(type_, [&]<class T>(T) { set(std::numeric_limits<T>::max()); });
}

void BandSample::setValueToMin(const BandSample& other)
{
    withType(type_, [&]<class T>(T) {
        // The negated comparison also takes `other`'s value when the two are equal or either is
        // NaN. With 5 here and 3 there, 5 < 3 is false and 3 is stored; with 3 here and 5 there
        // nothing changes.
        if (!(get<T>() < other.get<T>()))
            set(other.get<T>());
    });
}

void BandSample::setValueToMax(const BandSample& other)
{
    withType(type_, [&]<class T>(T) {
        if (!(get<T>() > other.get<T>()))
            set(other.get<T>());
    });
}

BandPixel::BandPixel(ColorSpace colorSpace, unsigned short numBands, SampleType type, const BandSample* samples)
    : colorSpace_(colorSpace)
{
    try {
        // Given samples bring their own types and colours, so `type` is ignored. The array must
        // hold `numBands` samples.
        if (samples) {
            samples_.assign(samples, samples + numBands);
            return;
        }
        // These are default samples: uncoloured, 8 bits, value 0. Bands that get no colouring
        // below stay like this, whatever `type` says.
        samples_.resize(numBands);
        if (colorSpace == kColorSpaceMultiband) {
            for (BandSample& sample : samples_)
                sample = BandSample(kBandUncolored, type, nullptr);
            return;
        }
        for (const Colouring& colouring : kColourings) {
            if (colouring.space == colorSpace) {
                // Both bounds matter: RGB with 2 bands gets red and green, while RGB with 5 bands
                // colours the first 3 and leaves the others as default samples.
                for (int band = 0; band < std::min<int>(colouring.bands, numBands); ++band)
                    samples_[band] = BandSample(colouring.colors[band], type, nullptr);
            }
        }
    } catch (const std::bad_alloc&) {
        throw UtilException(kOutOfMemory);
    }
}

BandPixel::BandPixel(const BandSample* samples, unsigned short numBands, ColorSpace colorSpace)
    : BandPixel(colorSpace, numBands, kSampleUint8, samples)
{}

BandPixel::BandPixel(const BandPixel& other) : colorSpace_(other.colorSpace_)
{
    try {
        samples_ = other.samples_;
    } catch (const std::bad_alloc&) {
        throw UtilException(kOutOfMemory);
    }
}

BandPixel::~BandPixel() = default;

BandPixel& BandPixel::operator=(const BandPixel& other)
{
    if (this != &other) {
        try {
            samples_ = other.samples_;
        } catch (const std::bad_alloc&) {
            throw UtilException(kOutOfMemory);
        }
        // Set after the samples, so a failed copy does not leave a new colour space beside old
        // samples.
        colorSpace_ = other.colorSpace_;
    }
    return *this;
}

bool BandPixel::operator==(const BandPixel& other) const
{
    return colorSpace_ == other.colorSpace_ && samples_ == other.samples_;
}

SampleType BandPixel::getDataType() const
{
    if (samples_.empty())
        return kSampleNone;
    const SampleType type = samples_[0].getDataType();
    for (const BandSample& sample : samples_) {
        // Bands of mixed types yield the same answer as no bands, so a pixel with mixed types gets
        // no lookup table.
        if (sample.getDataType() != type)
            return kSampleNone;
    }
    return type;
}

unsigned int BandPixel::getNumBytes() const
{
    unsigned int bytes = 0;
    for (const BandSample& sample : samples_)
        bytes += sample.getNumBytes();
    return bytes;
}

unsigned int BandPixel::getMaxBytesPerSample() const
{
    unsigned int bytes = 0;
    for (const BandSample& sample : samples_)
        bytes = std::max(bytes, sample.getNumBytes());
    return bytes;
}

Status BandPixel::checkImpedance(const BandPixel& other) const
{
    // Two pixels with mixed band types both report `kSampleNone` here and so pass this test, even
    // if their bands differ.
    if (getDataType() != other.getDataType())
        return kDataTypeMismatch;
    if (colorSpace_ != other.colorSpace_)
        return kColorMismatch;
    return samples_.size() != other.samples_.size() ? kBandCountMismatch : kSuccess;
}

// Like the setters that follow, this writes without converting: in a 16-bit sample only the first
// byte in memory changes and the second keeps its old value. Callers pick the setter that matches
// `getDataType()`.
void BandPixel::setSampleValuesUint8(std::uint8_t v)
{
    for (BandSample& sample : samples_)
        sample.setValueUint8(v);
}

void BandPixel::setSampleValuesSint8(std::int8_t v)
{
    for (BandSample& sample : samples_)
        sample.setValueSint8(v);
}

void BandPixel::setSampleValuesUint16(std::uint16_t v)
{
    for (BandSample& sample : samples_)
        sample.setValueUint16(v);
}

void BandPixel::setSampleValuesSint16(std::int16_t v)
{
    for (BandSample& sample : samples_)
        sample.setValueSint16(v);
}

void BandPixel::setSampleValuesFloat32(float v)
{
    for (BandSample& sample : samples_)
        sample.setValueFloat32(v);
}

// The array forms take one value per band, so `v` must hold at least `getNumBands()` elements.
void BandPixel::setSampleValuesUint8(const std::uint8_t* v)
{
    for (std::size_t i = 0; i < samples_.size(); ++i)
        samples_[i].setValueUint8(v[i]);
}

void BandPixel::setSampleValuesSint8(const std::int8_t* v)
{
    for (std::size_t i = 0; i < samples_.size(); ++i)
        samples_[i].setValueSint8(v[i]);
}

void BandPixel::setSampleValuesUint16(const std::uint16_t* v)
{
    for (std::size_t i = 0; i < samples_.size(); ++i)
        samples_[i].setValueUint16(v[i]);
}

void BandPixel::setSampleValuesSint16(const std::int16_t* v)
{
    for (std::size_t i = 0; i < samples_.size(); ++i)
        samples_[i].setValueSint16(v[i]);
}

void BandPixel::setSampleValuesFloat32(const float* v)
{
    for (std::size_t i = 0; i < samples_.size(); ++i)
        samples_[i].setValueFloat32(v[i]);
}

void BandPixel::setSampleValuesToMin()
{
    for (BandSample& sample : samples_)
        sample.setValueToMin();
}

void BandPixel::setSampleValuesToMax()
{
    for (BandSample& sample : samples_)
        sample.setValueToMax();
}

namespace {

// The types listed here are at most 4 bytes wide, and `setTableEntry()` relies on that for its
// local buffer. Admitting a wider type means enlarging that buffer too.
bool hasTable(SampleType type)
{
    return type == kSampleUint8 || type == kSampleSint8 || type == kSampleUint16 || type == kSampleSint16 ||
           type == kSampleFloat32;
}

} // namespace

PixelLookupTable::PixelLookupTable(const BandPixel& layout, unsigned int size) : BandPixel(layout), size_(size)
{
    if (hasTable(getDataType())) {
        try {
            // The cast makes the product use `std::size_t`. Three bands of 256 entries of 16 bits
            // take 3 * 256 * 2 = 1536 bytes, all zero at first.
            table_.assign(std::size_t{getNumBands()} * size * ImageUtils::getNumBytes(getDataType()), 0);
        } catch (const std::bad_alloc&) {
            throw UtilException(kOutOfMemory);
        }
    }
}

PixelLookupTable::PixelLookupTable(const PixelLookupTable& other)
    : BandPixel(other), size_(other.size_), table_(other.table_)
{}

void PixelLookupTable::setTableEntries(const void* values)
{
    if (!table_.empty())
        std::memcpy(table_.data(), values, table_.size());
}

void PixelLookupTable::setTableEntry(unsigned int index, const BandPixel& value)
{
    if (table_.empty() || index >= size_)
        return;
    const unsigned int bytes = ImageUtils::getNumBytes(getDataType());
    // With fewer bands in `value`, the table's remaining bands keep their entries; extra bands are
    // ignored.
    const unsigned short bands = std::min(getNumBands(), value.getNumBands());
    for (unsigned short band = 0; band < bands; ++band) {
        std::uint8_t entry[4] = {};
        // Bytes are copied without conversion. A narrower sample is filled up with zero bytes, and
        // a wider one gives just its first bytes.
        std::memcpy(entry, value.getSampleValueAddr(band), std::min(bytes, value.getSample(band).getNumBytes()));
        // With 256 entries of 16 bits, entry 10 of band 1 lies at (1 * 256 + 10) * 2 = 532.
        std::memcpy(table_.data() + (std::size_t{band} * size_ + index) * bytes, entry, bytes);
    }
}

BandPixel* PixelLookupTable::getTableEntry(unsigned int index) const
{
    // The cast copies just the pixel part, which gives the result the layout's types and colours.
    auto* pixel = new (std::nothrow) BandPixel(static_cast<const BandPixel&>(*this));
    if (!pixel)
        throw UtilException(kOutOfMemory);
    // Without a table, or with an index out of range, the caller gets the layout pixel with its
    // own values, not null.
    if (table_.empty() || index >= size_)
        return pixel;
    const unsigned int bytes = ImageUtils::getNumBytes(getDataType());
    for (unsigned short band = 0; band < getNumBands(); ++band)
        pixel->setSampleValueAddr(band, table_.data() + (std::size_t{band} * size_ + index) * bytes);
    return pixel;
}

std::uint8_t ImageUtils::getNumBytes(SampleType type)
{
    // Indexed by the `SampleType` value, so the order must follow the enum. A new type needs an
    // entry here and a higher bound in the next line.
    constexpr std::uint8_t kBytes[] = {0, 1, 1, 2, 2, 4, 4, 4, 8, 8, 8, 8, 16};
    return type >= 0 && type <= 12 ? kBytes[type] : 0;
}

bool ImageUtils::isSigned(SampleType type)
{
    switch (type) {
    case kSampleSint8:
    case kSampleSint16:
    case kSampleSint32:
    case kSampleFloat32:
    case kSampleFloat64:
    case kSampleSint64:
    // The opaque types count as signed here although `isIntegral()` rejects them.
    case kSampleOpaque64:
    case kSampleOpaque128: return true;
    default: return false;
    }
}

bool ImageUtils::isIntegral(SampleType type)
{
    // The range test relies on the enum keeping the 8- to 32-bit integer types next to each other.
    return (type >= kSampleUint8 && type <= kSampleSint32) || type == kSampleUint64 || type == kSampleSint64;
}

int ImageUtils::getSamplesPerPixel(ColorSpace colorSpace)
{
    switch (colorSpace) {
    case kColorSpaceRGB:
    case kColorSpaceThreeUncolored: return 3;
    case kColorSpaceFourBand:
    case kColorSpaceCMYK:
    case kColorSpaceFourUncolored: return 4;
    case kColorSpaceGrayscale: return 1;
    // Covers the multiband space too, whose band count is not fixed by the colour space; 0
    // therefore means unknown rather than empty.
    default: return 0;
    }
}

void ImageUtils::convertWindowLevelToMinMax(double window, double level, double& min, double& max)
{
    // Both ends belong to the window, hence the 1 here and below. Window 256 at level 127.5 gives
    // min (255 - 256 + 1) / 2 = 0 and max 256 + 0 - 1 = 255. `max` is computed from `min`, so the
    // order matters.
    min = (2 * level - window + 1) * 0.5;
    max = window + min - 1;
}

void ImageUtils::convertMinMaxToWindowLevel(double min, double max, double& window, double& level)
{
    // The inverse of the conversion above: 0 and 255 give window 256 and level 127.5.
    window = max - min + 1;
    level = (min + max) * 0.5;
}

int ImageUtils::magToLevel(double mag)
{
    return LevelMath::magToLevel(mag);
}

double ImageUtils::levelToMag(int level)
{
    return LevelMath::levelToMag(level);
}

void ImageUtils::getVersionInfo(unsigned& major, unsigned& minor, unsigned& revision, unsigned& build,
                                const char*& branch)
{
    // The same numbers and branch appear in `getVersionString()`, so both must change together.
    // `branch` points to a string literal that the caller must not free.
    major = 6;
    minor = 0;
    revision = 7;
    build = 1407;
    branch = "ovin";
}

const char* ImageUtils::getVersionString()
{
    return "SDK Version 6.0.7.1407.ovin";
}

} // namespace Sid
