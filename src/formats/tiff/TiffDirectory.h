#pragma once

#include <ovin/pixel/DataModelAttributes.h>

#include <tiffio.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

/// The tags of one directory that decide how it is read, copied out of libtiff in one pass, so that nothing
/// points into libtiff's directory (which the next directory change frees).
struct TiffDirectoryInfo {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t samplesPerPixel = 1;
    std::uint16_t bitsPerSample = 1;
    std::uint16_t photometric = 0;
    std::uint16_t sampleFormat = SAMPLEFORMAT_UINT; ///< void counts as unsigned
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    std::uint16_t compression = COMPRESSION_NONE;
    std::uint16_t fillOrder = FILLORDER_MSB2LSB;
    std::uint16_t orientation = ORIENTATION_TOPLEFT;
    std::vector<std::uint16_t> extraSamples; ///< kinds of the extra samples
    bool tiled = false;
    std::uint32_t tileWidth = 0;
    std::uint32_t tileLength = 0;
    std::uint32_t rowsPerStrip = 0; ///< never more than the height
    std::uint32_t subfileType = 0;
    bool hasOldSubfileType = false;
    std::uint16_t oldSubfileType = 0;
    bool hasMaxSampleValue = false;
    std::uint16_t maxSampleValue = 0;
    std::uint32_t t4Options = 0;
    bool hasDescription = false;
    std::string description;
    bool hasSoftware = false;
    std::string software;
    std::vector<std::uint16_t> red, green, blue; ///< ColorMap, 2^bits entries each, or empty
    /// Values of the ColorMap entry as stored when libtiff refused it for their count (it needs three a colour),
    /// 0 when the directory has none; -1 when libtiff took it or none is needed.
    std::int64_t refusedColourMapValues = -1;
    /// The directory has no PhotometricInterpretation: `photometric` is what libtiff and GDAL read it as, min-is-black
    /// for one sample and RGB for three or four of eight bits.
    bool photometricMissing = false;
    std::uint16_t inkSet = INKSET_CMYK;
    std::uint16_t ycbcrSubsampling[2] = {2, 2};
    /// The start-of-frame marker and sample precision of JPEG data, from the first strip or tile; 0 when unknown.
    std::uint8_t jpegProcess = 0;
    std::uint8_t jpegPrecision = 0;

    /// Reads the handle's current directory.
    static TiffDirectoryInfo read(TIFF* tiff);

    int extraCount() const { return int(extraSamples.size()); }
    int colourSamples() const { return int(samplesPerPixel) - extraCount(); }
    bool minIsWhite() const { return photometric == PHOTOMETRIC_MINISWHITE; }
    bool gray() const { return photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK; }
    /// Bytes of one stored row of one plane (all samples when contiguous), 0 when it does not fit an int.
    std::int64_t storedRowBytes() const;
    /// Bytes of the largest decoded strip, 0 for tiles.
    std::int64_t stripBytes() const;
};

/// How many frames the directory gives (0 when it cannot be read). `rejectFile` is set for layouts that mark
/// the whole file as not ours.
int screenTiffDirectory(const TiffDirectoryInfo& info, bool allowReducedResolution, bool lzwEnabled, bool& rejectFile);

/// The most bytes that one stored byte of a strip or tile decodes to under `compression`; 0 for compressions
/// whose data is not held against such a bound.
std::uint64_t tiffExpansion(std::uint16_t compression);

/// Whether the current directory is whole: every value it names lies within the file, its strip or tile
/// offsets and byte counts hold an entry for each strip or tile, and each strip or tile that holds bytes can
/// decode to the size the directory declares for it. libtiff drops a value past the end with a warning and fills
/// a short strile array with empty entries, so a file cut short or with a size edited would otherwise read as
/// pixels it does not hold, or ask for memory that no data of its could fill. `damage`, when given, gets what is
/// damaged: "strip 3 of 4800 bytes at offset 96000 runs past the end of the file, at 100000 bytes".
bool tiffDirectoryIsWhole(TIFF* tiff, std::string* damage = nullptr);

/// Where the header of the file at `path` places the first directory, read bytewise; nothing when the file does
/// not start with a classic or BigTIFF header.
std::optional<std::uint64_t> tiffFirstDirectoryOffset(const char* path);

/// The width and height that the first directory of the file at `path` gives, read bytewise, when it gives both;
/// for naming the size of a directory that libtiff refuses.
std::optional<std::pair<std::uint64_t, std::uint64_t>> tiffFirstDirectorySize(const char* path);

/// Why no codec reads a directory that screening lets through none of, named from its tags: "a 16-bit RGB TIFF
/// (separate planes, LZW) that no codec reads". JPEG data of a process that libjpeg does not decode is named
/// after that: "an 8-bit gray TIFF (JPEG) that no codec reads: its JPEG data is lossless".
std::string tiffUnreadLayout(const TiffDirectoryInfo& info);

/// What is wrong with a directory that screening lets through but that cannot be read as it stands, such as a
/// colour map of the wrong count; empty when nothing is.
std::string tiffDirectoryDamage(const TiffDirectoryInfo& info);

/// Extra-sample kind of a sample that is not read: the fourth of four samples without PhotometricInterpretation or
/// ExtraSamples.
constexpr std::uint16_t kDroppedSample = 0xFFFF;

/// How one frame of a directory is seen and read.
struct TiffFrameLayout {
    TiffDirectoryInfo info;
    int plane = 0;
    Ovin::DataModelAttributes::DataModelType model = Ovin::DataModelAttributes::kModelData;
    Ovin::DataModelAttributes::BitsPerPixel bitsPerPixel = Ovin::DataModelAttributes::kBits8;
    Ovin::DataModelAttributes::DataType dataType = Ovin::DataModelAttributes::kDataUnsigned;
    int bitsUsed = 8;
    int paletteEntries = 0;
    bool paletteIsEightBit = false; ///< every ColorMap value is at most 255
    /// Decoded through libtiff's RGBA image (separated and non-JPEG YCbCr data).
    bool rgbaImage = false;
    /// JPEG YCbCr data that libtiff turns into RGB while decoding.
    bool jpegColour = false;
    /// Index of the sample that holds alpha, or -1.
    int alphaSample = -1;
    /// The alpha is associated: colours are stored multiplied by it, and delivered divided by it.
    bool associatedAlpha = false;
    /// One gray sample and an alpha, delivered as RGBA.
    bool grayAlpha = false;
    /// Indices of more than eight bits, delivered as the RGB of their ColorMap entries.
    bool colourMapped = false;
    bool largeStrips = false;
    /// Bits of the frame's rows are complemented: bitonal min-is-black, and gray min-is-white.
    bool invert = false;

    static TiffFrameLayout make(const TiffDirectoryInfo& info, int plane);
    /// Bytes of one delivered row of `columns` pixels.
    int rowBytes(int columns) const;
    /// Samples of one stored pixel in the buffer a row comes in: all of them when contiguous, else one.
    int storedSamples() const
    {
        return info.planar == PLANARCONFIG_CONTIG && !rgbaImage ? (jpegColour ? 3 : info.samplesPerPixel) : 1;
    }
};
