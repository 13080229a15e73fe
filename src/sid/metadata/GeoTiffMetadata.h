#pragma once

#include "sid/metadata/IFD.h"
#include "sid/metadata/Metadata.h"
#include "sid/support/IOStream.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Sid {

/// The GeoTIFF keys of a directory, in ascending id order.
class GeoTIFFDirectory {
public:
    struct GeoKey {
        std::uint16_t id = 0;
        std::uint16_t type = 0; ///< IFD field type: 2 ASCII, 3 SHORT, 12 DOUBLE
        std::uint16_t count = 0;
        std::vector<std::uint8_t> values; ///< an ASCII key holds count bytes with its NUL
    };

    const GeoKey* getGeoKey(std::uint16_t index) const { return index < keys_.size() ? &keys_[index] : nullptr; }
    const GeoKey* findGeoKey(std::uint16_t id) const;
    std::uint16_t getNumKeys() const { return static_cast<std::uint16_t>(keys_.size()); }
    /// A key of the same id is replaced.
    Status addGeoKey(GeoKey key);
    /// 1 for a damaged key directory; keys read before stay.
    Status load(const IFD& ifd);
    Status save(IFD& ifd) const;

private:
    std::vector<GeoKey> keys_;
};

/// GeoTIFF georeferencing kept as metadata records ("GEOTIFF_NUM::" and "GEOTIFF_CHAR::" keys).
class GeoTIFFMetadata {
public:
    static bool hasGeoTIFFTags(const IFD& ifd);
    static bool hasGeoTIFFTags(const MetadataDatabase& db);
    static Status removeGeoTIFFTags(MetadataDatabase& db);
    /// The keys and the georeference they imply.
    static Status loadMetadata(const IFD& ifd, MetadataDatabase& db);
    static Status saveMetadata(const MetadataDatabase& db, IFD& ifd);
    /// The GeoTIFF keys that the records hold, added to `directory`; 1 for a record that cannot be a key.
    static Status getGeoKeys(const MetadataDatabase& db, GeoTIFFDirectory& directory);
    /// GeoTIFF keys give no WKT here: 1 whenever the GDAL environment is valid.
    static Status getWKT(const IFD& ifd, char*& wkt);
    static Status getWKT(const MetadataDatabase& db, char*& wkt);
    static Status putWKT(const char* wkt, IFD& ifd);
    static Status putWKT(const char* wkt, MetadataDatabase& db);
    /// A one-pixel little-endian TIFF with the GeoTIFF tags at the stream's position; nothing without them.
    static Status writeMSIBox(const MetadataDatabase& db, IOStreamInf& stream);
};

} // namespace Sid
