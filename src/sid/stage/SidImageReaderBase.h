#pragma once

#include "sid/metadata/Metadata.h"
#include "sid/stage/ImageStage.h"
#include "sid/support/FileSpec.h"
#include "sid/support/IOStream.h"
#include "sid/support/Pixel.h"

namespace Sid {

inline constexpr Status kSidUnsupportedColorSpace = 50601;
inline constexpr Status kSidUnsupportedDataType = 50602;
inline constexpr Status kSidInternalError = 50603;
inline constexpr Status kSidBadMetadata = 50605;
inline constexpr Status kSidNotSidFile = 50607;
inline constexpr Status kSidUnknownImageKind = 50612;
inline constexpr Status kSidCannotOpenFile = 50613;

/// How much a reader may keep in memory: 1 the reader's default, 2 partial, 3 and 4 full (4 also keeps
/// every generation-2 block it loads).
enum SidMemoryUsage : int {
    kSidMemoryDefault = 1,
    kSidMemoryPartial = 2,
    kSidMemoryFull = 3,
    kSidMemoryCacheAll = 4,
};

/// 2 keeps the file stream open for the reader's life; any other value opens it around each use.
enum SidStreamUsage : int {
    kSidStreamDefault = 1,
    kSidStreamKeepOpen = 2,
    kSidStreamOpenPerUse = 3,
};

/// The common base of the SID readers of both generations: the memory and stream usage they were made
/// with, the file signature, and the image properties that standard metadata records give.
class SidImageReaderBase : public GeoImageReader {
public:
    SidImageReaderBase(SidMemoryUsage memoryUsage, SidStreamUsage streamUsage, bool useWorldFile)
        : GeoImageReader(useWorldFile), memoryUsage_(memoryUsage), streamUsage_(streamUsage)
    {}

    Status initialize() override;
    /// Resolution levels below full resolution that the file holds.
    virtual unsigned char getNumLevels() const = 0;
    virtual void getVersion(unsigned char& major, unsigned char& minor, unsigned char& revision,
                            char& letter) const = 0;

    SidMemoryUsage getMemoryUsage() const { return memoryUsage_; }
    SidStreamUsage getStreamUsage() const { return streamUsage_; }

    /// The generation (2 or 3) from the first 8 bytes of the stream, which is left at offset 0. 50607
    /// for anything but a SID signature; a short read gives the stream's error, or 50607 without one.
    static Status getSidVersion(IOStreamInf& stream, unsigned char& version);
    /// The same for a file, opened and closed here; 50607 when it cannot be opened.
    static Status getSidVersion(const FileSpec& file, unsigned char& version);

    /// The lookup table that an `IMAGE::INPUT_LUT` record holds (band after band), owned by the
    /// caller; null without such a record.
    static Status setupClutFromMetadata(const MetadataDatabase& db, PixelLookupTable*& lut);
    /// From the window and level records when both exist; otherwise `found` is false and the values stay.
    Status setupDynamicRangeFromMetadata(bool& found, double& min, double& max);
    /// Pixels of `props` with the stored background and no-data values, owned by the caller; null for a
    /// missing record.
    static Status setupDefaultPixelFromMetadata(MetadataDatabase& db, const BandPixel& props, BandPixel*& background,
                                                BandPixel*& noData);
    /// Reads the georeference records into the image's georeference, taking a missing coordinate-system
    /// text from the GeoTIFF, DOQ or IMG records.
    Status updateGeoCoordFromMetadata();
    /// Writes the image's georeference into its metadata.
    Status updateGeoMetadata();

private:
    SidMemoryUsage memoryUsage_;
    SidStreamUsage streamUsage_;
};

} // namespace Sid
