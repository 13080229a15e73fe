/*
 * Recognizes the file signature and version, and moves colour tables, dynamic range, default
 * pixels and geographic coordinates between an image's metadata and the objects that use them.
 * Absent optional metadata counts as success, so callers must look at the output pointer or found
 * flag as well as the status. Pixels and tables handed out through pointer references belong to
 * the caller. Exceptions from building these objects are turned into status codes.
 */
#include "sid/stage/SidImageReaderBase.h"

#include "sid/metadata/GeoTiffMetadata.h"
#include "sid/metadata/ImgMetadata.h"
#include "sid/metadata/MetadataAcc.h"
#include "sid/support/IOStreamUtils.h"

#include <array>
#include <cstring>
#include <memory>
#include <new>

namespace Sid {

namespace {

constexpr std::array<std::uint8_t, 4> kSignature = {'m', 's', 'i', 'd'};

struct LutType {
    MetadataDataType stored;
    SampleType sample;
};
// The stored types a colour table may have; setupClutFromMetadata refuses any other.
constexpr LutType kLutTypes[] = {
    {kMetadataUint8, kSampleUint8},
    {kMetadataUint16, kSampleUint16},
    {kMetadataFloat32, kSampleFloat32},
};

// The default case reads floats, so type must be one listed in kLutTypes. The index counts
// elements, not bytes.
void setSample(BandPixel& pixel, unsigned short band, MetadataDataType type, const void* values, std::size_t index)
{
    switch (type) {
    case kMetadataUint8: pixel.setSampleValueUint8(band, static_cast<const std::uint8_t*>(values)[index]); break;
    case kMetadataUint16: pixel.setSampleValueUint16(band, static_cast<const std::uint16_t*>(values)[index]); break;
    default: pixel.setSampleValueFloat32(band, static_cast<const float*>(values)[index]); break;
    }
}

} // namespace

Status SidImageReaderBase::initialize()
{
    return ImageStage::initialize();
}

// Reads eight bytes, compares the first four with the signature and takes the version from the
// fifth; 1 and 2 are both reported as 2. On success the stream is back at its start for the next
// reader, but after a failure its position is not restored.
Status SidImageReaderBase::getSidVersion(IOStreamInf& stream, unsigned char& version)
{
    version = 0;
    std::array<std::uint8_t, 8> bytes{};
    if (stream.read(bytes.data(), 8) < 8) {
        // A file that is merely too short has no stream error and is reported as not being of this
        // format.
        const Status status = stream.getLastError();
        return status != kSuccess ? status : kSidNotSidFile;
    }
    if (std::memcmp(bytes.data(), kSignature.data(), kSignature.size()) != 0)
        return kSidNotSidFile;
    switch (bytes[4]) {
    case 1:
    case 2: version = 2; break;
    case 3: version = 3; break;
    default: return kSidNotSidFile;
    }
    return stream.seek(0, kSeekFromStart);
}

// A file that cannot be opened gives the same status as one with the wrong signature. Once opened,
// the stream is closed whatever the check returns.
Status SidImageReaderBase::getSidVersion(const FileSpec& file, unsigned char& version)
{
    version = 0;
    IOStreamInf* stream = IOStreamUtils::openFile64StreamR(file);
    if (stream == nullptr)
        return kSidNotSidFile;
    const Status status = getSidVersion(*stream, version);
    IOStreamUtils::closeStream(stream);
    return status;
}

// Leaves lut null and returns success when the tag is absent. Otherwise the record must be a
// two-dimensional array of 1 or 3 bands by a number of entries.
Status SidImageReaderBase::setupClutFromMetadata(const MetadataDatabase& db, PixelLookupTable*& lut)
{
    lut = nullptr;
    if (!db.has(kTagInputLut))
        return kSuccess;
    const MetadataRecord* record = nullptr;
    if (const Status status = db.get(kTagInputLut, record))
        return status;
    if (!record->isArray())
        return kSidBadMetadata;
    const LutType* type = nullptr;
    for (const LutType& candidate : kLutTypes)
        if (candidate.stored == record->getDataType())
            type = &candidate;
    unsigned int numDims = 0;
    const unsigned int* dims = nullptr;
    const void* values = record->getArrayData(numDims, dims);
    if (type == nullptr || numDims != 2 || (dims[0] != 1 && dims[0] != 3) || values == nullptr)
        return kSidUnsupportedDataType;
    const auto bands = static_cast<unsigned short>(dims[0]);
    const unsigned int entries = dims[1];
    try {
        BandPixel pixel(kColorSpaceRGB, bands, type->sample, nullptr);
        // Held by a unique_ptr until it is complete, so an exception while filling frees the table
        // and lut stays null.
        auto table = std::make_unique<PixelLookupTable>(pixel, entries);
        for (unsigned int i = 0; i < entries; ++i) {
            // The values are stored band by band: with 256 entries, entry 5 of band 2 is element 2
            // * 256 + 5 = 517. The same pixel object is refilled for each entry.
            for (unsigned short b = 0; b < bands; ++b)
                setSample(pixel, b, type->stored, values, std::size_t{b} * entries + i);
            table->setTableEntry(i, pixel);
        }
        lut = table.release();
    } catch (const UtilException& e) {
        return e.getStatus();
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
    return kSuccess;
}

// Both tags must be present for a range to be found. Working on copies keeps min and max unchanged
// unless the read succeeds.
Status SidImageReaderBase::setupDynamicRangeFromMetadata(bool& found, double& min, double& max)
{
    found = false;
    const MetadataDatabase& db = getMetadata();
    if (!db.has(kTagDynamicRangeWindow) || !db.has(kTagDynamicRangeLevel))
        return kSuccess;
    double lo = min;
    double hi = max;
    if (const Status status = MetadataAcc(getMetadataRef()).get_dynamic_range(lo, hi))
        return status;
    min = lo;
    max = hi;
    found = true;
    return kSuccess;
}

// Either pointer may be null on success, meaning that value is not in the metadata. On failure
// both are null, so the caller has nothing to free.
Status SidImageReaderBase::setupDefaultPixelFromMetadata(MetadataDatabase& db, const BandPixel& props,
                                                         BandPixel*& background, BandPixel*& noData)
{
    background = nullptr;
    noData = nullptr;
    try {
        MetadataAcc acc(db);
        // Shared by both getters, which are passed as member pointers. The output is set only on
        // success, and kMetadataNotFound is turned into success.
        auto fetch = [&](auto getter, BandPixel*& out) -> Status {
            auto pixel = std::make_unique<BandPixel>(props);
            pixel->setSampleValuesToMin();
            const Status status = (acc.*getter)(*pixel);
            if (status == kSuccess)
                out = pixel.release();
            return status == kMetadataNotFound ? kSuccess : status;
        };
        if (const Status status = fetch(&MetadataAcc::getBackgroundValue, background))
            return status;
        if (const Status status = fetch(&MetadataAcc::getNoDataValue, noData)) {
            // The background may already have been handed over by the first fetch, so it is taken
            // back here and in the handlers below; deleting null does nothing.
            delete background;
            background = nullptr;
            return status;
        }
    } catch (const UtilException& e) {
        delete background;
        background = nullptr;
        return e.getStatus();
    } catch (const std::bad_alloc&) {
        delete background;
        background = nullptr;
        return kOutOfMemory;
    }
    return kSuccess;
}

// Starts from the coordinates the image already has, if any, and lets the metadata update that
// copy. When nothing is found or reading fails, the image keeps what it had.
Status SidImageReaderBase::updateGeoCoordFromMetadata()
{
    try {
        GeoCoord geo = hasGeoCoord() ? getGeoCoord() : GeoCoord();
        bool found = false;
        if (const Status status = geo.readMetadata(getMetadata(), found))
            return status;
        if (!found)
            return kSuccess;
        // Only when no WKT is present are the other tag families tried, in the order GeoTIFF, DOQ,
        // IMG. The first to produce a string wins; success is judged by the pointer, not by the
        // returned status.
        if (geo.getWKT() == nullptr) {
            const MetadataDatabase& db = getMetadata();
            char* wkt = nullptr;
            if (GeoTIFFMetadata::hasGeoTIFFTags(db))
                GeoTIFFMetadata::getWKT(db, wkt);
            if (wkt == nullptr && DOQMetadata::hasDOQTags(db))
                DOQMetadata::getWKT(db, wkt);
            if (wkt == nullptr && IMGMetadata::hasIMGTags(db))
                IMGMetadata::getWKT(db, wkt);
            if (wkt != nullptr) {
                // The string is an array this method must release; the holder does so even if
                // setWKT throws.
                const std::unique_ptr<char[]> owned(wkt);
                geo.setWKT(owned.get());
            }
        }
        return setGeoCoord(geo);
    } catch (const UtilException& e) {
        return e.getStatus();
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
}

// The reverse of updateGeoCoordFromMetadata: writes the image's coordinates into its metadata.
// Without coordinates it changes nothing and succeeds.
Status SidImageReaderBase::updateGeoMetadata()
{
    return hasGeoCoord() ? getGeoCoord().writeMetadata(getMetadataRef()) : kSuccess;
}

} // namespace Sid
