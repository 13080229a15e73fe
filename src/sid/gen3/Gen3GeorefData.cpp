/*
 * Loads, stores and copies a georeference record. The stream form is one flag byte followed by the
 * parts whose bits are set, in the order corners and resolutions, z number, no-data pixel,
 * background pixel, with multi-byte values big-endian. The reading and writing members walk that
 * same order, so a change to one must be matched in the other. Pixels go through a pair of
 * file-local helpers, and the object owns its pixels, so copies and setters duplicate them rather
 * than share them.
 */
#include "sid/gen3/Gen3GeorefData.h"

#include "base/ByteOrder.h"
#include "sid/gen3/Gen3Status.h"

#include <new>
#include <vector>

namespace Sid {

namespace {

// Null in gives null out, so an absent pixel stays absent. An allocation failure escapes as an
// exception, which each caller turns into its own error form.
std::unique_ptr<BandPixel> copyOf(const BandPixel* pixel)
{
    return pixel ? std::make_unique<BandPixel>(*pixel) : nullptr;
}

// Stored data type codes with their sample type and width.
struct PixelCode {
    std::uint8_t code;
    SampleType type;
    std::uint8_t width;
};
// The width is the number of stored bytes per band and must agree with the load chosen for the
// type in readPixel.
constexpr PixelCode kPixelCodes[] = {
    {5, kSampleUint8, 1}, {6, kSampleSint8, 1}, {7, kSampleUint16, 2}, {8, kSampleSint16, 2}};

// Reads a 16-bit band count, a type code and one sample per band. The old pixel is dropped first,
// so any failure leaves none. A code outside the table also yields no pixel but counts as success,
// with nothing read beyond the three head bytes.
Status readPixel(IOStreamInf& stream, ColorSpace colorSpace, std::unique_ptr<BandPixel>& pixel)
{
    pixel.reset();
    std::uint8_t head[3];
    if (stream.read(head, 2) != 2 || stream.read(head + 2, 1) != 1)
        return kGen3ShortRead;
    const std::uint16_t bands = Ovin::loadBigEndian<std::uint16_t>(head);
    const PixelCode* code = nullptr;
    for (const PixelCode& c : kPixelCodes)
        if (c.code == head[2])
            code = &c;
    if (!code)
        return kSuccess;
    std::vector<std::uint8_t> bytes;
    try {
        // Three bands of code 7 need 3 * 2 = 6 bytes. The largest case, 65535 * 2 = 131070, still
        // fits the 32-bit size used for the read.
        bytes.resize(std::size_t{bands} * code->width);
    } catch (const std::bad_alloc&) {
        return kGen3NoMemory;
    }
    const auto size = static_cast<std::uint32_t>(bytes.size());
    // A count of 0 bands skips the read and the loop below, giving a pixel without samples.
    if (size > 0 && stream.read(bytes.data(), size) != size)
        return kGen3ShortRead;
    try {
        pixel = std::make_unique<BandPixel>(colorSpace, bands, code->type, nullptr);
    } catch (...) {
        return kGen3NoMemory;
    }
    for (std::uint16_t b = 0; b < bands; ++b) {
        const std::uint8_t* v = &bytes[std::size_t{b} * code->width];
        switch (code->type) {
        case kSampleUint8: pixel->setSampleValueUint8(b, v[0]); break;
        case kSampleSint8: pixel->setSampleValueSint8(b, static_cast<std::int8_t>(v[0])); break;
        case kSampleUint16: pixel->setSampleValueUint16(b, Ovin::loadBigEndian<std::uint16_t>(v)); break;
        // Only kSampleSint16 gets here, since the type comes from the table.
        default: pixel->setSampleValueSint16(b, Ovin::loadBigEndian<std::int16_t>(v)); break;
        }
    }
    return kSuccess;
}

// Builds the whole pixel in memory and writes it in one call, in the layout readPixel expects: two
// bytes of band count, one of type, then the samples.
Status writePixel(IOStreamInf& stream, const BandPixel& pixel)
{
    const Gen3DataType type = Gen3Type::toGen3(pixel.getDataType());
    std::vector<std::uint8_t> bytes(3);
    Ovin::storeBigEndian(bytes.data(), pixel.getNumBands());
    bytes[2] = static_cast<std::uint8_t>(type);
    for (std::uint16_t b = 0; b < pixel.getNumBands(); ++b) {
        std::uint8_t v[2];
        switch (type) {
        case kGen3DataUint8: bytes.push_back(pixel.getSampleValueUint8(b)); break;
        case kGen3DataSint8: bytes.push_back(static_cast<std::uint8_t>(pixel.getSampleValueSint8(b))); break;
        case kGen3DataUint16:
            Ovin::storeBigEndian(v, pixel.getSampleValueUint16(b));
            bytes.insert(bytes.end(), v, v + 2);
            break;
        case kGen3DataSint16:
            Ovin::storeBigEndian(v, pixel.getSampleValueSint16(b));
            bytes.insert(bytes.end(), v, v + 2);
            break;
        // Other types add no samples, so only the three-byte head is written; readPixel likewise
        // stops after the head for a code it does not list.
        default: break;
        }
    }
    const auto size = static_cast<std::uint32_t>(bytes.size());
    return stream.write(bytes.data(), size) == size ? kSuccess : kGen3ShortWrite;
}

} // namespace

Gen3GeorefData::Gen3GeorefData(const Gen3GeorefData& other)
{
    *this = other;
}

// The copy constructor relies on this too: its members already hold their defaults when the
// assignment runs.
Gen3GeorefData& Gen3GeorefData::operator=(const Gen3GeorefData& other)
{
    if (this == &other)
        return *this;
    try {
        noData_ = copyOf(other.noData_.get());
        background_ = copyOf(other.background_.get());
    } catch (const std::bad_alloc&) {
        // An operator cannot return a status, so lack of memory is reported by exception here,
        // unlike in the setters.
        throw UtilException(kOutOfMemory);
    }
    hasGeo_ = other.hasGeo_;
    std::copy(std::begin(other.geo_), std::end(other.geo_), geo_);
    hasZ_ = other.hasZ_;
    z_ = other.z_;
    return *this;
}

void Gen3GeorefData::setGeoData(double xUL, double yUL, double xLR, double yLR, double xRes, double yRes)
{
    // The array order is also the order of the six values in the stream, so the indices here, in
    // getGeoData and in the header's getters must stay as they are.
    geo_[0] = xUL;
    geo_[1] = yUL;
    geo_[2] = xLR;
    geo_[3] = yLR;
    geo_[4] = xRes;
    geo_[5] = yRes;
    hasGeo_ = true;
}

// Gives zeros when nothing was set or read; hasGeoData tells that case from real zeros.
void Gen3GeorefData::getGeoData(double& xUL, double& yUL, double& xLR, double& yLR, double& xRes, double& yRes) const
{
    xUL = geo_[0];
    yUL = geo_[1];
    xLR = geo_[2];
    yLR = geo_[3];
    xRes = geo_[4];
    yRes = geo_[5];
}

// The caller keeps its pixel; null removes the stored one.
Status Gen3GeorefData::setNoDataPixel(const BandPixel* pixel)
{
    try {
        noData_ = copyOf(pixel);
    } catch (...) {
        return kGen3NoMemory;
    }
    return kSuccess;
}

Status Gen3GeorefData::setBackgroundPixel(const BandPixel* pixel)
{
    try {
        background_ = copyOf(pixel);
    } catch (...) {
        return kGen3NoMemory;
    }
    return kSuccess;
}

// Stops at the first failure with that status, and fields handled before it have already been
// replaced.
Status Gen3GeorefData::read(IOStreamInf& stream, Gen3ColorSpace colorSpace)
{
    std::uint8_t flags = 0;
    if (stream.read(&flags, 1) != 1)
        return kGen3ShortRead;
    hasGeo_ = (flags & 1) != 0;
    hasZ_ = (flags & 2) != 0;
    // Only the low four bits have a meaning. A byte of 0x13 is refused although its bits 1 and 2
    // are known, because the size of an unknown part could not be told.
    if (flags >= 16)
        return kGen3BadGeoref;
    if (hasGeo_)
        for (double& value : geo_) {
            std::uint8_t bytes[8];
            if (stream.read(bytes, 8) != 8)
                return kGen3ShortRead;
            value = Ovin::loadBigEndian<double>(bytes);
        }
    if (hasZ_) {
        std::uint8_t bytes[4];
        if (stream.read(bytes, 4) != 4)
            return kGen3ShortRead;
        z_ = Ovin::loadBigEndian<std::uint32_t>(bytes);
    }
    // The stored pixels carry no colour space of their own, so both take the one the caller
    // passes.
    const ColorSpace space = Gen3Type::toSDK(colorSpace);
    if (flags & 4)
        if (const Status status = readPixel(stream, space, noData_))
            return status;
    if (flags & 8)
        if (const Status status = readPixel(stream, space, background_))
            return status;
    return kSuccess;
}

Status Gen3GeorefData::write(IOStreamInf& stream) const
{
    // Flags come from what is present now. With corners and a z number only, the byte is 1 | 2 = 3
    // and the record takes 1 + 48 + 4 = 53 bytes.
    const auto flags =
        static_cast<std::uint8_t>((hasGeo_ ? 1 : 0) | (hasZ_ ? 2 : 0) | (noData_ ? 4 : 0) | (background_ ? 8 : 0));
    if (stream.write(&flags, 1) != 1)
        return kGen3ShortWrite;
    if (hasGeo_)
        for (const double value : geo_) {
            std::uint8_t bytes[8];
            Ovin::storeBigEndian(bytes, value);
            if (stream.write(bytes, 8) != 8)
                return kGen3ShortWrite;
        }
    if (hasZ_) {
        std::uint8_t bytes[4];
        Ovin::storeBigEndian(bytes, z_);
        if (stream.write(bytes, 4) != 4)
            return kGen3ShortWrite;
    }
    // No-data goes before background, matching the order in which bits 4 and 8 are read.
    if (noData_)
        if (const Status status = writePixel(stream, *noData_))
            return status;
    if (background_)
        if (const Status status = writePixel(stream, *background_))
            return status;
    return kSuccess;
}

} // namespace Sid
