/*
 * Reads the georeference behind a private tag straight from the file, through libtiff's seek and
 * read procedures. The tag's value is the offset of a small directory; readTiffQrmCorrelation
 * walks its entries, loads the raster header or image parameters that an entry points to and
 * builds a correlation from them. Both constructors end in initializeFromIP, which decodes the
 * numbers and decides validity, and the first valid correlation is the result.
 */
#include "formats/tiff/TiffQrmCorrelation.h"

#include "base/ByteOrder.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {

constexpr unsigned kQrmName = 14199;
constexpr std::uint16_t kQrmRasterHeader = 14;
constexpr std::uint16_t kQrmImageParameters = 18;
constexpr std::size_t kQrmEntryBytes = 12;
constexpr auto kQrmUnits = Ovin::FormatCodecCorrelation::Units(6);

} // namespace

TiffQrmCorrelation::TiffQrmCorrelation(const raster_header_8& header)
{
    initializeFromIP(header.bytes + raster_header_8::kParametersAt);
}

TiffQrmCorrelation::TiffQrmCorrelation(const image_parms_8& parameters)
{
    initializeFromIP(parameters.bytes);
}

void TiffQrmCorrelation::initializeFromIP(const unsigned char* parameters)
{
    // Insertion x and y, scale and pixels per unit: little-endian doubles whatever the file's byte order.
    const double x = Ovin::loadLittleEndian<double>(parameters);
    const double y = Ovin::loadLittleEndian<double>(parameters + 8);
    const double scale = Ovin::loadLittleEndian<double>(parameters + 16);
    const double pixelsPerUnit = Ovin::loadLittleEndian<double>(parameters + 24);
    resolutionUnits_ = kQrmUnits;
    insertionPoint_ = Ovin::Point3d(x, y, 0.0);
    scale_ = Ovin::Vector2d(scale, scale);
    // Without pixels per unit the block gives no resolution, and so no georeference.
    const double resolution = 1.0 / pixelsPerUnit;
    resolution_ = Ovin::Vector2d(resolution, resolution);
    // Zero pixels per unit make the resolution infinite and infinite ones make it zero; both leave
    // the block invalid. 300 pixels per unit give about 0.00333.
    valid_ = std::isfinite(x) && std::isfinite(y) && std::isfinite(scale) && pixelsPerUnit != 0 &&
             std::isfinite(resolution) && resolution != 0;
    usage_ = kUsageRead;
    setTexts(kQrmName, kQrmName + 1);
}

std::unique_ptr<TiffQrmCorrelation> readTiffQrmCorrelation(TIFF* tiff, const TiffPrivateTag& tag)
{
    if (!tiff || tag.dataType() != TiffPrivateTag::kLong || tag.numItems() != 1)
        return nullptr;
    // libtiff hands the offset out in the machine's order already.
    std::uint32_t directory = 0;
    if (!tag.getValue(&directory, 1) || directory == 0)
        return nullptr;
    TIFFSeekProc seek = TIFFGetSeekProc(tiff);
    TIFFReadWriteProc read = TIFFGetReadProc(tiff);
    thandle_t client = TIFFClientdata(tiff);
    if (!seek || !read)
        return nullptr;
    // True only when the seek lands exactly on the offset and the full count arrives, so a short
    // read is a failure. The file position stays where the read left it.
    const auto readAt = [&](std::uint64_t at, unsigned char* out, std::size_t bytes) {
        return seek(client, toff_t(at), SEEK_SET) == toff_t(at) &&
               read(client, out, tmsize_t(bytes)) == tmsize_t(bytes);
    };
    // The count and the entries follow the file's byte order, unlike the parameters they lead to.
    const auto order = TIFFIsBigEndian(tiff) != 0 ? std::endian::big : std::endian::little;
    unsigned char countBytes[2];
    if (!readAt(directory, countBytes, sizeof countBytes))
        return nullptr;
    const std::uint16_t entries = Ovin::loadField<std::uint16_t>(countBytes, order);
    for (std::uint32_t i = 0; i < entries; ++i) {
        unsigned char entry[kQrmEntryBytes];
        // With the directory at 1000, entry 3 is at 1000 + 2 + 36 = 1038. The sum has 64 bits, so
        // an offset near 4 GiB does not wrap.
        if (!readAt(std::uint64_t(directory) + 2 + std::uint64_t(i) * kQrmEntryBytes, entry, sizeof entry))
            break;
        const std::uint16_t id = Ovin::loadField<std::uint16_t>(entry, order);
        const std::uint32_t at = Ovin::loadField<std::uint32_t>(entry + 8, order);
        std::unique_ptr<TiffQrmCorrelation> correlation;
        if (id == kQrmRasterHeader) {
            raster_header_8 header;
            if (readAt(at, header.bytes, sizeof header.bytes))
                correlation = std::make_unique<TiffQrmCorrelation>(header);
        } else if (id == kQrmImageParameters) {
            image_parms_8 parameters;
            if (readAt(at, parameters.bytes, sizeof parameters.bytes))
                correlation = std::make_unique<TiffQrmCorrelation>(parameters);
        }
        // A block that is unreadable or invalid only skips its entry, while an unreadable entry
        // ends the search.
        if (correlation && correlation->isValid())
            return correlation;
    }
    return nullptr;
}
