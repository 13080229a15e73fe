/*
 * Implements the structured properties that describe an image: colour, resolution, tile or strip
 * layout, transparency and labels for frames and bands. Constructors stamp the inherited fields by
 * which a property is recognised, then setters change the current value while any defaults are
 * kept separately. Transparency is the most involved: one byte buffer serves key colours or an
 * alpha table, and the model given at construction decides which calls succeed.
 */
#include <ovin/codec/FormatCodecImageProperties.h>

#include <cstring>

namespace Ovin {

namespace {

// setAlphas reads exactly this many bytes, so a caller's table must be at least this long even for
// a palette with fewer colours.
constexpr int kAlphaEntries = 256;

} // namespace

FormatCodecColorProperty::FormatCodecColorProperty(ColorType type) : type_(type)
{
    identifier_ = kPropertyColor;
    dataType_ = kDataStructured;
    level_ = 1;
}

bool FormatCodecColorProperty::setColor(ImagePixel color, ColorType type)
{
    color_ = color;
    type_ = type;
    return true;
}

FormatCodecAssociation::FormatCodecAssociation(AssociationType type, int frameIndex)
    : type_(type), frameIndex_(frameIndex)
{
    identifier_ = kPropertyAssociation;
    dataType_ = kDataStructured;
    level_ = 1;
}

FormatCodecMultispectralBandName::FormatCodecMultispectralBandName(int bandIndex, const FileSpecifier& file,
                                                                   const StringBuffer& bandName)
    : bandIndex_(bandIndex), file_(file), bandName_(bandName)
{
    identifier_ = kPropertyMultispectralBandName;
    dataType_ = kDataStructured;
    level_ = 1;
}

FormatCodecMultispectralBucket::FormatCodecMultispectralBucket(int bucketNumber, int numberOfBuckets,
                                                               const StringBuffer& name)
    : bucketNumber_(bucketNumber), numberOfBuckets_(numberOfBuckets), name_(name)
{
    identifier_ = kPropertyMultispectralBucket;
    dataType_ = kDataStructured;
    level_ = 2;
}

FormatCodecThumbnailInfo::FormatCodecThumbnailInfo()
{
    usage_ = kUsageReadWrite;
    level_ = 1;
}

void FormatCodecThumbnailInfo::getThumbnailSizes(const Size&, const Size&, const Size&) const {}

// Defaults and current values start equal but are stored apart, so getDefaultValue still gives the
// constructed pair after setValues.
FormatCodecDensity::FormatCodecDensity(const double& defaultX, const double& defaultY, Units defaultUnits)
    : defaultX_(defaultX),
      defaultY_(defaultY),
      x_(defaultX),
      y_(defaultY),
      defaultUnits_(defaultUnits),
      units_(defaultUnits)
{
    identifier_ = kPropertyDensity;
    dataType_ = kDataStructured;
    level_ = 1;
}

void FormatCodecDensity::getDefaultValue(double& x, double& y) const
{
    x = defaultX_;
    y = defaultY_;
}

bool FormatCodecDensity::setValues(double x, double y)
{
    x_ = x;
    y_ = y;
    return true;
}

void FormatCodecDensity::getValues(double& x, double& y) const
{
    x = x_;
    y = y_;
}

bool FormatCodecDensity::setUnits(Units units)
{
    units_ = units;
    return true;
}

FormatCodecDataOrganization::FormatCodecDataOrganization(Organization organization)
    : defaultOrganization_(organization), organization_(organization)
{
    identifier_ = kPropertyDataOrganization;
    dataType_ = kDataStructured;
    level_ = 1;
}

bool FormatCodecDataOrganization::setOrganization(Organization organization)
{
    organization_ = organization;
    return true;
}

// Each side falls back on its own: a stored size below 1 counts as not set and gives way to the
// default. The result is true even when only defaults are reported.
bool FormatCodecDataOrganization::getTileDimensions(int& width, int& height) const
{
    width = tileWidth_ >= 1 ? tileWidth_ : defaultTileWidth_;
    height = tileHeight_ >= 1 ? tileHeight_ : defaultTileHeight_;
    return true;
}

bool FormatCodecDataOrganization::setTileDimensions(int width, int height)
{
    // Both sides are checked before either is stored, so 256 by 0 is refused and the earlier pair
    // stays whole.
    if (width < 1 || height < 1)
        return false;
    tileWidth_ = width;
    tileHeight_ = height;
    return true;
}

bool FormatCodecDataOrganization::getRowsPerStrip(int& rows) const
{
    rows = rowsPerStrip_ >= 1 ? rowsPerStrip_ : defaultRowsPerStrip_;
    return true;
}

bool FormatCodecDataOrganization::setRowsPerStrip(int rows)
{
    if (rows < 1)
        return false;
    rowsPerStrip_ = rows;
    return true;
}

// Replaces only the fallback pair; dimensions already chosen through setTileDimensions still win.
// A side below 1 leaves both defaults unchanged, and the caller gets no signal.
void FormatCodecDataOrganization::setDefaultTileDimensions(int width, int height)
{
    if (width < 1 || height < 1)
        return;
    defaultTileWidth_ = width;
    defaultTileHeight_ = height;
}

void FormatCodecDataOrganization::setDefaultRowsPerStrip(int rows)
{
    if (rows > 0)
        defaultRowsPerStrip_ = rows;
}

FormatCodecTransparency::FormatCodecTransparency(Model model) : model_(model)
{
    identifier_ = kPropertyTransparency;
    dataType_ = kDataStructured;
    level_ = 1;
}

// Common path of the setKeyColors overloads. Keys are packed without padding and replace any
// earlier ones, whatever their width: two RGB keys at 3 bytes each give 2 entries, 24 bits per key
// and 6 bytes. `colors` must hold count times bytesEach bytes.
bool FormatCodecTransparency::setKeys(int count, const void* colors, int bytesEach)
{
    if (model_ != kKeyColors)
        return false;
    // A count without colours to copy keeps no colours rather than reading from nowhere.
    if (count < 0 || (count > 0 && !colors))
        count = 0;
    entries_ = count;
    // Remembers the key width, which the getters compare with their own so that keys are never
    // read back at another size.
    bitsPerKey_ = bytesEach * 8;
    bytes_.assign(static_cast<const std::uint8_t*>(colors),
                  static_cast<const std::uint8_t*>(colors) + std::size_t(count) * std::size_t(bytesEach));
    return true;
}

// Copies the keys out only at the width they were stored with; 16-bit keys can't be fetched as
// 32-bit ones. The caller's array needs room for all entries, since no length is passed. With no
// keys stored it returns false.
bool FormatCodecTransparency::getKeys(void* colors, int bits) const
{
    if (model_ != kKeyColors || entries_ < 1 || bitsPerKey_ != bits || !colors)
        return false;
    std::memcpy(colors, bytes_.data(), bytes_.size()); // at least one entry here
    return true;
}

bool FormatCodecTransparency::getKeyColors(unsigned char* colors) const
{
    return getKeys(colors, 24);
}

// Unlike the other overloads, this one succeeds with no keys stored and then writes nothing, so a
// null pointer is accepted in that case. Key 1 is built from bytes 3, 4 and 5, with 0 as the
// fourth component.
bool FormatCodecTransparency::getKeyColors(RgbColor* colors) const
{
    if (model_ != kKeyColors || bitsPerKey_ != 24 || (entries_ > 0 && !colors))
        return false;
    for (int i = 0; i < entries_; ++i)
        colors[i] = RgbColor(bytes_[3 * i], bytes_[3 * i + 1], bytes_[3 * i + 2], 0);
    return true;
}

bool FormatCodecTransparency::getKeyColors(unsigned short* colors) const
{
    return getKeys(colors, 16);
}

bool FormatCodecTransparency::getKeyColors(unsigned int* colors) const
{
    return getKeys(colors, 32);
}

bool FormatCodecTransparency::getKeyColors(unsigned long long* colors) const
{
    return getKeys(colors, 64);
}

bool FormatCodecTransparency::setKeyColors(int count, const unsigned char* colors)
{
    return setKeys(count, colors, 3);
}

bool FormatCodecTransparency::setKeyColors(int count, const unsigned short* colors)
{
    return setKeys(count, colors, 2);
}

bool FormatCodecTransparency::setKeyColors(int count, const unsigned int* colors)
{
    return setKeys(count, colors, 4);
}

bool FormatCodecTransparency::setKeyColors(int count, const unsigned long long* colors)
{
    return setKeys(count, colors, 8);
}

// The model must be the one given at construction, so gray alphas can't be put into a palette
// property. The table is copied, and the caller may free its own afterwards.
bool FormatCodecTransparency::setAlphas(Model model, const unsigned char* alphas)
{
    if (model_ != model || !alphas)
        return false;
    bytes_.assign(alphas, alphas + kAlphaEntries);
    entries_ = kAlphaEntries;
    return true;
}

// Succeeds for the right model even before a table was set; `alphas` is then left as it was, so
// callers should fill it beforehand. Otherwise 256 bytes are written.
bool FormatCodecTransparency::getAlphas(Model model, unsigned char* alphas) const
{
    if (model_ != model || !alphas)
        return false;
    if (!bytes_.empty())
        std::memcpy(alphas, bytes_.data(), bytes_.size());
    return true;
}

bool FormatCodecTransparency::getPaletteAlphas(unsigned char* alphas) const
{
    return getAlphas(kPaletteAlphas, alphas);
}

bool FormatCodecTransparency::setPaletteAlphas(unsigned char* alphas)
{
    return setAlphas(kPaletteAlphas, alphas);
}

bool FormatCodecTransparency::getGrayAlphas(unsigned char* alphas) const
{
    return getAlphas(kGrayAlphas, alphas);
}

bool FormatCodecTransparency::setGrayAlphas(unsigned char* alphas)
{
    return setAlphas(kGrayAlphas, alphas);
}

} // namespace Ovin
