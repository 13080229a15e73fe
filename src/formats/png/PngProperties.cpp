/*
 * Carries ancillary PNG data between libpng structures and property objects that a caller can
 * read, change and hand back. A default constructor sets range, texts and starting value; the
 * constructor taking libpng pointers delegates to it and then overlays what the chunk holds, so a
 * missing chunk leaves the defaults. The write methods go the other way and skip values that the
 * chunk cannot express. Several of them ask the info structure for colour type, bit depth or
 * palette, so the header and palette have to be set before they run. Small integer, double, enum
 * and void properties serve as members of the scale and page offset sets.
 */
#include <ovin/formats/png/PngFormatCodec.h>

#include "formats/png/PngLibrary.h"
#include "formats/png/PngTexts.h"

#include <ovin/pixel/ImagePixel.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

using Ovin::FormatCodecPropertyInterface;
using Ovin::StringBuffer;

namespace {

// This is 1/2.2 rounded to five places, the usual encoding gamma for a display gamma of 2.2.
constexpr double kDefaultGamma = 0.45455;
constexpr std::array<int, 5> kLevels = {0, 1, 3, 6, 9};
// Runs parallel to kLevels, so both arrays must change together. The ids step by two because id +
// 1 is passed as the description text.
constexpr std::array<unsigned, 5> kLevelNames = {11175, 11177, 11179, 11181, 11183};

// Density values are held within a PNG's unsigned 32-bit field.
png_uint_32 chunkValue(double v)
{
    // nearbyint follows the current rounding mode, by default half to even: 2834.64 gives 2835 and
    // 0.5 gives 0.
    const double rounded = std::nearbyint(v);
    // Written as a negated comparison so that NaN, which fails any comparison, also ends up as 0.
    // Callers take 0 to mean that there is nothing to write.
    if (!(rounded >= 1.0))
        return 0;
    // PNG limits its unsigned four-byte integers to 2^31 - 1, so larger values are capped there
    // before the cast, which would be undefined for a double beyond the target type.
    return rounded > 2147483647.0 ? 2147483647u : png_uint_32(rounded);
}

// The position in this array is the intent number stored in the sRGB chunk, so the order is part
// of the file format and must not change.
constexpr std::array<unsigned, 4> kIntentNames = {11159, 11161, 11163, 11165};

// One rendering intent among the choices of the sRGB property; it holds no value of its own.
class PngIntentChoice : public Ovin::CopyCloned<PngIntentChoice, FormatCodecPropertyInterface> {
public:
    explicit PngIntentChoice(unsigned nameId)
    {
        dataType_ = kDataNone;
        usage_ = kUsageReadWrite;
        setTexts(nameId, nameId + 1);
    }
};

} // namespace

PngCustomProperty::~PngCustomProperty() = default;

PngGamma::PngGamma() : CopyCloned(1e-6, 1e6, kDefaultGamma), PngCustomProperty(PngFormatCodec::kPngGamma)
{
    usage_ = kUsageReadWrite;
    setTexts(Png::kPngNames[PngFormatCodec::kPngGamma], Png::kPngNames[PngFormatCodec::kPngGamma] + 1);
}

// Delegation sets range and default first, so a file without a gAMA chunk still yields the default
// gamma.
PngGamma::PngGamma(png_struct_def* png, png_info_def* info) : PngGamma()
{
    double gamma = 0;
    if (png_get_gAMA(png, info, &gamma) != 0)
        setValue(gamma);
}

void PngGamma::write(png_struct_def* png, png_info_def* info) const
{
    double gamma = 0;
    getValue(gamma);
    png_set_gAMA(png, info, gamma);
}

// Builds one choice for each rendering intent, in the order of kIntentNames, so that the selected
// index can be passed to libpng as the intent without translation.
PngSRGB::PngSRGB() : CopyCloned(int(kIntentNames.size())), PngCustomProperty(PngFormatCodec::kPngSRGB)
{
    usage_ = kUsageReadWrite;
    setTexts(Png::kPngNames[PngFormatCodec::kPngSRGB], Png::kPngNames[PngFormatCodec::kPngSRGB] + 1);
    for (unsigned name : kIntentNames) {
        PngIntentChoice choice(name);
        appendProperty(&choice);
    }
    defaultIndex_ = 0;
    // The qualified name states which override runs: during construction a virtual call would not
    // reach a class derived from this one anyway.
    PngSRGB::setSelectedIndex(0);
}

PngSRGB::PngSRGB(png_struct_def* png, png_info_def* info) : PngSRGB()
{
    int intent = 0;
    if (png_get_sRGB(png, info, &intent) != 0)
        setSelectedIndex(intent);
}

// Drops an index outside 0 to 3 without an error and keeps the selection as it was. A file with
// intent 7 therefore ends up with index 0, chosen by the delegated constructor.
void PngSRGB::setSelectedIndex(int index)
{
    if (index >= 0 && index < int(kIntentNames.size()))
        FormatCodecExclusivePropertySetInterface::setSelectedIndex(index);
}

void PngSRGB::write(png_struct_def* png, png_info_def* info) const
{
    const int intent = getSelectedIndex();
    // This libpng call sets gAMA and cHRM to the values matching sRGB along with the sRGB chunk.
    // It therefore replaces a gamma set earlier on the same info structure, and a later
    // PngGamma::write replaces its gamma in turn.
    if (intent >= 0 && intent < int(kIntentNames.size()))
        png_set_sRGB_gAMA_and_cHRM(png, info, intent);
}

PngInterlacing::PngInterlacing() : CopyCloned(false), PngCustomProperty(PngFormatCodec::kPngInterlacing)
{
    usage_ = kUsageReadWrite;
    setTexts(Png::kPngNames[PngFormatCodec::kPngInterlacing], Png::kPngNames[PngFormatCodec::kPngInterlacing] + 1);
}

PngInterlacing::PngInterlacing(png_struct_def* png, png_info_def* info) : PngInterlacing()
{
    // Any type other than Adam7 counts as not interlaced, which makes the property a plain yes or
    // no.
    setValue(png_get_interlace_type(png, info) == PNG_INTERLACE_ADAM7);
}

// The interlace method goes into the header, which the writer sets from this property's value.
void PngInterlacing::write(png_struct_def*, png_info_def*) const {}

// An invalid keyword falls back to the title in both places, the property id and keyword_, so the
// two agree. It also means that getString(keyword_) cannot return null later, which write relies
// on when it builds a std::string from it.
PngText::PngText(const StringBuffer& text, int maximumBytes, Keyword keyword)
    : CopyCloned(text, maximumBytes),
      PngCustomProperty(getString(keyword) ? Png::kKeywordIds[std::size_t(keyword)] : PngFormatCodec::kPngTextTitle),
      keyword_(getString(keyword) ? keyword : kTitle)
{
    usage_ = kUsageReadWrite;
    // pngId() is usable here because the PngCustomProperty base has been constructed before the
    // body runs.
    setTexts(Png::kPngNames[pngId()], Png::kPngNames[pngId()] + 1);
}

// Returns null for a keyword outside the table, which the constructor uses as its validity test.
const char* PngText::getString(Keyword keyword)
{
    return keyword >= 0 && keyword < int(Png::kKeywords.size()) ? Png::kKeywords[std::size_t(keyword)] : nullptr;
}

void PngText::write(png_struct_def* png, png_info_def* info) const
{
    StringBuffer value;
    getValue(value);
    // A PNG tEXt or zTXt chunk holds single-byte text, so a value of another string type is left
    // out rather than converted.
    if (value.type() != StringBuffer::kEightBit && value.type() != StringBuffer::kEightBitOther)
        return;
    // libpng reads terminated texts: pass terminated copies, cut at the first zero byte.
    const auto* bytes = reinterpret_cast<const char*>(value.data());
    // The byte count is raised to at least 0 before the cast, since a negative int would turn into
    // a huge size_t and let strnlen run past the buffer. The bytes "ab\0cd" with a count of 5 give
    // the text "ab".
    std::string text =
        bytes ? std::string(bytes, strnlen(bytes, std::size_t(std::max(0, value.numDataBytes())))) : std::string();
    // png_text takes pointers to non-const char, which the local strings can supply. They only
    // need to live until png_set_text returns, because libpng makes its own copy of key and text.
    std::string key = getString(keyword_);
    png_text chunk{};
    chunk.compression = PNG_TEXT_COMPRESSION_zTXt;
    chunk.key = key.data();
    chunk.text = text.data();
    chunk.text_length = text.size();
    png_set_text(png, info, &chunk, 1);
}

// Starts as 1 by 1 without units, which describes square pixels of unknown size.
PngDensity::PngDensity() : CopyCloned(1.0, 1.0, kUnitsNone)
{
    usage_ = kUsageReadWrite;
    setTexts(Png::kDensityName, Png::kDensityName + 1);
}

PngDensity::PngDensity(png_struct_def* png, png_info_def* info) : PngDensity()
{
    png_uint_32 x = 0, y = 0;
    int unit = 0;
    if (png_get_pHYs(png, info, &x, &y, &unit) == 0)
        return;
    if (unit == PNG_RESOLUTION_METER) {
        // PNG stores pixels per metre, while units 1 here count per centimetre: 2835 in the chunk
        // becomes 28.35. write multiplies by 100 to get back to 2835.
        setValues(x / 100.0, y / 100.0);
        setUnits(Units(1));
    } else {
        // Without a unit the two numbers give only the pixel aspect ratio, so they are kept as
        // they stand.
        setValues(double(x), double(y));
        setUnits(kUnitsNone);
    }
}

void PngDensity::write(png_struct_def* png, png_info_def* info) const
{
    double x = 0, y = 0;
    Units units;
    getValues(x, y);
    getUnits(units);
    // The negated comparisons also reject NaN, and isfinite rejects infinity, so the arithmetic
    // below works on positive finite numbers.
    if (!(x > 0) || !(y > 0) || !std::isfinite(x) || !std::isfinite(y))
        return;
    int unit = PNG_RESOLUTION_METER;
    // Units 2 count per inch, and a metre has about 39.37 inches: 72 becomes 2834.64, which
    // chunkValue rounds to 2835.
    if (units == 2) {
        x *= 39.37;
        y *= 39.37;
    } else if (units == 1) {
        x *= 100;
        y *= 100;
    } else {
        // Aspect only: scale each up to at least 1000 so that the ratio survives rounding.
        unit = PNG_RESOLUTION_UNKNOWN;
        for (int i = 0; i < 12 && x < 1000; ++i)
            x *= 10;
        for (int i = 0; i < 12 && y < 1000; ++i)
            y *= 10;
    }
    const png_uint_32 px = chunkValue(x), py = chunkValue(y);
    // A density that rounds to 0 on either axis suppresses the whole chunk. With units 1, a value
    // of 0.001 gives 0.1 per metre, hence 0, and nothing is written.
    if (px && py)
        png_set_pHYs(png, info, px, py, unit);
}

namespace {

// Picks the form in which transparency can be stored for a PNG colour type: a table for gray or
// palette images, key colours for RGB. The types that carry alpha in their pixels fall to the
// default.
Ovin::FormatCodecTransparency::Model modelFor(int colorType)
{
    switch (colorType) {
    case PNG_COLOR_TYPE_GRAY: return Ovin::FormatCodecTransparency::kGrayAlphas;
    case PNG_COLOR_TYPE_PALETTE: return Ovin::FormatCodecTransparency::kPaletteAlphas;
    case PNG_COLOR_TYPE_RGB: return Ovin::FormatCodecTransparency::kKeyColors;
    default: return Ovin::FormatCodecTransparency::kAlphaChannel;
    }
}

} // namespace

PngTransparency::PngTransparency(int pngColorType) : CopyCloned(modelFor(pngColorType))
{
    usage_ = kUsageReadWrite;
    setTexts(Png::kTransparencyName, Png::kTransparencyName + 1);
}

// Without a tRNS chunk the RGBA type is passed in, which makes modelFor choose the alpha channel
// model. The early return then leaves the object without a table or key.
PngTransparency::PngTransparency(png_struct_def* png, png_info_def* info)
    : PngTransparency(png_get_valid(png, info, PNG_INFO_tRNS) ? png_get_color_type(png, info) : PNG_COLOR_TYPE_RGBA)
{
    if (!png_get_valid(png, info, PNG_INFO_tRNS))
        return;
    png_bytep alphas = nullptr;
    int count = 0;
    png_color_16p key = nullptr;
    png_get_tRNS(png, info, &alphas, &count, &key);
    const int depth = png_get_bit_depth(png, info);
    unsigned char table[256];
    // Starts with every entry opaque. A tRNS chunk may list fewer alphas than the palette has
    // entries, and PNG treats the rest as opaque: three alphas for sixteen entries leave 3 to 15
    // at 255.
    std::memset(table, 0xFF, sizeof table);
    switch (png_get_color_type(png, info)) {
    case PNG_COLOR_TYPE_PALETTE:
        for (int i = 0; alphas && i < count && i < 256; ++i)
            table[i] = alphas[i];
        setPaletteAlphas(table);
        break;
    case PNG_COLOR_TYPE_GRAY:
        if (key) {
            // The level as the reader delivers it: widened to 8 bits, or its high byte from 16.
            unsigned level = key->gray;
            // A 4-bit key of 5 is multiplied by 255 / 15 = 17 and becomes 85; a 16-bit key of
            // 0x1234 becomes 0x12.
            if (depth == 16)
                level >>= 8;
            else if (depth > 1 && depth < 8)
                level = level * (255u / ((1u << depth) - 1u));
            if (level < 256)
                table[level] = 0;
        }
        setGrayAlphas(table);
        break;
    case PNG_COLOR_TYPE_RGB:
        if (key) {
            // Key colours are held as 8-bit samples, so a 16-bit key keeps only the high byte of
            // each channel.
            const int shift = depth == 16 ? 8 : 0;
            const unsigned char rgb[3] = {static_cast<unsigned char>(key->red >> shift),
                                          static_cast<unsigned char>(key->green >> shift),
                                          static_cast<unsigned char>(key->blue >> shift)};
            setKeyColors(1, rgb);
        }
        break;
    default: break;
    }
}

// Writes only when the transparency model suits the colour type already set in the info structure.
// A mismatch, such as a palette table for an RGB image, leaves the file without a tRNS chunk.
void PngTransparency::write(png_struct_def* png, png_info_def* info, int paletteEntries) const
{
    const int colorType = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    unsigned char table[256];
    if (colorType == PNG_COLOR_TYPE_PALETTE && getTransparencyModel() == kPaletteAlphas) {
        // The table has 256 alphas, but PNG forbids more tRNS entries than palette entries, so the
        // count is cut to the size of the palette being written.
        if (getPaletteAlphas(table) && paletteEntries > 0)
            png_set_tRNS(png, info, table, std::min(paletteEntries, 256), nullptr);
    } else if (colorType == PNG_COLOR_TYPE_GRAY && getTransparencyModel() == kGrayAlphas) {
        if (!getGrayAlphas(table))
            return;
        // The key is the lowest transparent level that the bit depth can hold.
        const int levels = 1 << std::min(depth, 8);
        for (int level = 0; level < levels; ++level) {
            if (table[level] == 0) {
                png_color_16 key{};
                key.gray = png_uint_16(level);
                png_set_tRNS(png, info, nullptr, 0, &key);
                return;
            }
        }
    } else if (colorType == PNG_COLOR_TYPE_RGB && getTransparencyModel() == kKeyColors && numKeyColors() > 0) {
        std::unique_ptr<unsigned char[]> keys(new unsigned char[std::size_t(numKeyColors()) * 3]);
        if (!getKeyColors(keys.get()))
            return;
        // A tRNS chunk has room for one key colour, so just the first of the set is stored.
        png_color_16 key{};
        key.red = keys[0];
        key.green = keys[1];
        key.blue = keys[2];
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
}

PngCompressionType::PngCompressionType(int level) : level_(level)
{
    // An unlisted level borrows the texts of level 6 but keeps its own number in level_. Level 5,
    // for example, is shown under the name of level 6 and still reports 5 from level().
    std::size_t index = 3; // level 6
    for (std::size_t i = 0; i < kLevels.size(); ++i)
        if (kLevels[i] == level)
            index = i;
    dataType_ = kDataNone;
    usage_ = kUsageWrite;
    setTexts(kLevelNames[index], kLevelNames[index] + 1);
}

PngCompression::PngCompression(int level) : CopyCloned(int(kLevels.size()))
{
    identifier_ = Ovin::kPropertyCompression;
    usage_ = kUsageWrite;
    setTexts(Png::kCompressionName, Png::kCompressionName + 1);
    for (int each : kLevels) {
        PngCompressionType choice(each);
        appendProperty(&choice);
    }
    // Index 3 is level 6 in kLevels, and the constant has to move with that array.
    defaultIndex_ = 3;
    selectCompression(level);
}

// Searches by level, not by index: level 9 selects index 4. For a level that no choice has, such
// as 5, it returns false and leaves the selection alone.
bool PngCompression::selectCompression(int level)
{
    for (int i = 0; i < getNumProperties(); ++i) {
        auto* choice = dynamic_cast<PngCompressionType*>(getProperty(i));
        if (choice && choice->level() == level) {
            setSelectedIndex(i);
            return true;
        }
    }
    return false;
}

int PngCompression::getCompressionType(int index) const
{
    auto* choice = dynamic_cast<PngCompressionType*>(getProperty(index));
    // Falls back to level 6 when the index leads to no compression choice, so write has a usable
    // level to pass on.
    return choice ? choice->level() : 6;
}

void PngCompression::write(png_struct_def* png, png_info_def*) const
{
    // The level is a setting of the compressor in the png structure and not a chunk, which is why
    // the info pointer goes unused.
    png_set_compression_level(png, getCompressionType(getSelectedIndex()));
}

PngIntegerProperty::PngIntegerProperty(int minimum, int maximum, int defaultValue)
    : CopyCloned(minimum, maximum, defaultValue)
{
    usage_ = kUsageReadWrite;
}

PngDoubleProperty::PngDoubleProperty(double minimum, double maximum, double defaultValue)
    : CopyCloned(minimum, maximum, defaultValue)
{
    usage_ = kUsageReadWrite;
}

PngStringProperty::PngStringProperty(const StringBuffer& defaultValue, int maximumBytes)
    : CopyCloned(defaultValue, maximumBytes)
{
    usage_ = kUsageReadWrite;
}

// Holds no data, only texts. PngEnumProperty uses it as the label of one of its entries.
PngVoidProperty::PngVoidProperty(unsigned nameId, unsigned descriptionId)
{
    dataType_ = kDataNone;
    usage_ = kUsageRead;
    setTexts(nameId, descriptionId);
}

PngEnumProperty::PngEnumProperty(int entries, unsigned nameId, unsigned descriptionId) : CopyCloned(entries)
{
    usage_ = kUsageReadWrite;
    setTexts(nameId, descriptionId);
}

// Fills one slot of a set whose size was fixed by the constructor. unitsChoice shows the expected
// use: create with a count, then supply texts for each index from 0 up.
void PngEnumProperty::createEntry(int index, unsigned nameId, unsigned descriptionId)
{
    PngVoidProperty entry(nameId, descriptionId);
    setProperty(index, &entry);
}

namespace {

// Members of the scale and page-offset sets, by index.
constexpr int kFirst = 0;
// These indices mirror the order of the appendProperty calls in the PngScale and PngPageOffset
// constructors. If the order changed, the dynamic_casts that fetch members by index would yield
// null or the wrong axis.
constexpr int kSecond = 1;
constexpr int kUnits = 2;

constexpr unsigned kScaleWidthName = 11113;
constexpr unsigned kScaleHeightName = 11115;
constexpr unsigned kScaleUnitsName = 11121;
// The position is the unit number of the sCAL chunk: 0 for unknown, 1 for metre, 2 for radian.
// PngScale passes the index to libpng unchanged.
constexpr std::array<unsigned, 3> kScaleUnitNames = {11171, 11117, 11119};
constexpr unsigned kOffsetXName = 11125;
constexpr unsigned kOffsetYName = 11127;
constexpr unsigned kOffsetUnitsName = 11129;
// Index 0 stands for pixels and index 1 for micrometres, as PngPageOffset reads and writes them.
constexpr std::array<unsigned, 2> kOffsetUnitNames = {11131, 11133};
constexpr double kLargestDouble = 1.7976931348623157e308;
// The lower bound lies above zero because sCAL requires positive sizes.
constexpr double kSmallestScale = 1e-6;
// Page offsets are signed 32-bit numbers in the chunk.
constexpr int kLargestOffset = 2147483647;

PngEnumProperty unitsChoice(unsigned name, const unsigned* entries, int count)
{
    PngEnumProperty units(count, name, name + 1);
    for (int i = 0; i < count; ++i)
        units.createEntry(i, entries[i], entries[i] + 1);
    return units;
}

// Shared by both sets since their units sit at the same index. If that member is not an enum
// property, the answer is unit 0.
template <class Set> int selectedUnit(const Set& set)
{
    auto* units = dynamic_cast<PngEnumProperty*>(set.getProperty(kUnits));
    return units ? units->getSelectedIndex() : 0;
}

/// A gray level of `depth` bits as the 8-bit level the reader delivers.
unsigned toEightBits(unsigned level, int depth)
{
    if (depth == 16)
        return level >> 8;
    // Scales the full range of the depth onto 0 to 255: level 5 of 4 bits gives 5 * 255 / 15 = 85.
    // The level is capped first, so a stray 20 in a 4-bit file counts as 15 and gives 255.
    if (depth < 8 && depth > 0)
        return std::min(level, (1u << depth) - 1u) * 255u / ((1u << depth) - 1u);
    return std::min(level, 255u);
}

/// An 8-bit level in `depth` bits, nearest first.
png_uint_16 fromEightBits(unsigned level, int depth)
{
    // Multiplying by 257 repeats the byte, so 255 becomes 65535, and taking the high byte in
    // toEightBits restores the original level.
    if (depth == 16)
        return png_uint_16(level * 257u);
    // Adding 127 before the division rounds to the nearest level. For 85 at 4 bits this is (1275 +
    // 127) / 255 = 5, the inverse of toEightBits; 200 at 2 bits gives 727 / 255 = 2.
    if (depth < 8 && depth > 0)
        return png_uint_16((level * ((1u << depth) - 1u) + 127u) / 255u);
    return png_uint_16(level);
}

} // namespace

PngScale::PngScale() : CopyCloned(3), PngCustomProperty(PngFormatCodec::kPngScale)
{
    usage_ = kUsageReadWrite;
    setTexts(Png::kPngNames[PngFormatCodec::kPngScale], Png::kPngNames[PngFormatCodec::kPngScale] + 1);
    PngDoubleProperty width(kSmallestScale, kLargestDouble, 1.0);
    width.setStrings(kScaleWidthName, kScaleWidthName + 1);
    PngDoubleProperty height(kSmallestScale, kLargestDouble, 1.0);
    height.setStrings(kScaleHeightName, kScaleHeightName + 1);
    PngEnumProperty units = unitsChoice(kScaleUnitsName, kScaleUnitNames.data(), int(kScaleUnitNames.size()));
    appendProperty(&width);
    appendProperty(&height);
    appendProperty(&units);
}

PngScale::PngScale(png_struct_def* png, png_info_def* info) : PngScale()
{
    int unit = 0;
    double width = 0, height = 0;
    if (png_get_sCAL(png, info, &unit, &width, &height) != 0)
        setScale(width, height, unit);
}

// Changes all three members or none. Unit and member types are checked before anything is touched,
// and if the height is refused the width already stored is put back. The constructor that reads
// sCAL ignores the result, so refused values leave 1 by 1.
bool PngScale::setScale(double width, double height, int unit)
{
    auto* w = dynamic_cast<PngDoubleProperty*>(getProperty(kFirst));
    auto* h = dynamic_cast<PngDoubleProperty*>(getProperty(kSecond));
    auto* units = dynamic_cast<PngEnumProperty*>(getProperty(kUnits));
    double oldWidth = 0;
    if (!w || !h || !units || unit < 0 || unit >= int(kScaleUnitNames.size()))
        return false;
    w->getValue(oldWidth);
    if (!w->setValue(width))
        return false;
    if (!h->setValue(height)) {
        w->setValue(oldWidth);
        return false;
    }
    units->setSelectedIndex(unit);
    return true;
}

void PngScale::getScale(double& width, double& height, int& unit) const
{
    // Serves as the result for a member that is not a double property.
    width = height = 1.0;
    if (auto* w = dynamic_cast<PngDoubleProperty*>(getProperty(kFirst)))
        w->getValue(width);
    if (auto* h = dynamic_cast<PngDoubleProperty*>(getProperty(kSecond)))
        h->getValue(height);
    unit = selectedUnit(*this);
}

void PngScale::write(png_struct_def* png, png_info_def* info) const
{
    double width = 0, height = 0;
    int unit = 0;
    getScale(width, height, unit);
    // PNG knows metres and radians only; an unknown unit has no chunk.
    if ((unit == PNG_SCALE_METER || unit == PNG_SCALE_RADIAN) && width > 0 && height > 0 && std::isfinite(width) &&
        std::isfinite(height))
        png_set_sCAL(png, info, unit, width, height);
}

PngPageOffset::PngPageOffset() : CopyCloned(3), PngCustomProperty(PngFormatCodec::kPngPageOffset)
{
    usage_ = kUsageReadWrite;
    setTexts(Png::kPngNames[PngFormatCodec::kPngPageOffset], Png::kPngNames[PngFormatCodec::kPngPageOffset] + 1);
    // The range is symmetric: PNG excludes -2^31 from its signed integers, so the lowest offset is
    // -2147483647.
    PngIntegerProperty x(-kLargestOffset, kLargestOffset, 0);
    x.setStrings(kOffsetXName, kOffsetXName + 1);
    PngIntegerProperty y(-kLargestOffset, kLargestOffset, 0);
    y.setStrings(kOffsetYName, kOffsetYName + 1);
    PngEnumProperty units = unitsChoice(kOffsetUnitsName, kOffsetUnitNames.data(), int(kOffsetUnitNames.size()));
    appendProperty(&x);
    appendProperty(&y);
    appendProperty(&units);
}

PngPageOffset::PngPageOffset(png_struct_def* png, png_info_def* info) : PngPageOffset()
{
    png_int_32 x = 0, y = 0;
    int unit = 0;
    // The one value below the range, -2147483648, is raised by one here, since setOffset would
    // otherwise refuse it and lose both offsets. A unit other than micrometre is read as pixels.
    if (png_get_oFFs(png, info, &x, &y, &unit) != 0)
        setOffset(std::max<png_int_32>(x, -kLargestOffset), std::max<png_int_32>(y, -kLargestOffset),
                  unit == PNG_OFFSET_MICROMETER ? 1 : 0);
}

bool PngPageOffset::setOffset(int x, int y, int unit)
{
    auto* px = dynamic_cast<PngIntegerProperty*>(getProperty(kFirst));
    auto* py = dynamic_cast<PngIntegerProperty*>(getProperty(kSecond));
    auto* units = dynamic_cast<PngEnumProperty*>(getProperty(kUnits));
    // Only the lower bound is tested, because a 32-bit int cannot exceed kLargestOffset. After
    // this check both values lie in the members' range, so the setValue results are not examined.
    if (!px || !py || !units || unit < 0 || unit >= int(kOffsetUnitNames.size()) || x < -kLargestOffset ||
        y < -kLargestOffset)
        return false;
    px->setValue(x);
    py->setValue(y);
    units->setSelectedIndex(unit);
    return true;
}

void PngPageOffset::getOffset(int& x, int& y, int& unit) const
{
    auto* px = dynamic_cast<PngIntegerProperty*>(getProperty(kFirst));
    auto* py = dynamic_cast<PngIntegerProperty*>(getProperty(kSecond));
    x = px ? px->getValue() : 0;
    y = py ? py->getValue() : 0;
    unit = selectedUnit(*this);
}

void PngPageOffset::write(png_struct_def* png, png_info_def* info) const
{
    int x = 0, y = 0, unit = 0;
    getOffset(x, y, unit);
    png_set_oFFs(png, info, x, y, unit == 1 ? PNG_OFFSET_MICROMETER : PNG_OFFSET_PIXEL);
}

PngHistogram::PngHistogram() : PngCustomProperty(PngFormatCodec::kPngHistogram)
{
    dataType_ = kDataRaw;
    level_ = 1;
    usage_ = kUsageReadWrite;
    contextSensitive_ = true;
    setTexts(Png::kPngNames[PngFormatCodec::kPngHistogram], Png::kPngNames[PngFormatCodec::kPngHistogram] + 1);
}

PngHistogram::PngHistogram(png_struct_def* png, png_info_def* info) : PngHistogram()
{
    png_uint_16p values = nullptr;
    png_colorp palette = nullptr;
    int entries = 0;
    // libpng's table has one count for each palette entry.
    if (png_get_hIST(png, info, &values) != 0 && png_get_PLTE(png, info, &palette, &entries) != 0)
        setHistogram(std::min(entries, kMaximumEntries), values);
}

// Replaces the stored counts. A null pointer is accepted only with count 0, which empties the
// histogram; a count above kMaximumEntries is cut to fit the fixed array.
bool PngHistogram::setHistogram(int count, const unsigned short* values)
{
    if (count < 0 || (count > 0 && !values))
        return false;
    count_ = unsigned(std::min(count, kMaximumEntries));
    std::copy_n(values, count_, values_);
    return true;
}

// Copies no more than count_ values. If the caller asks for more, the rest of the array stays as
// it was.
void PngHistogram::getHistogram(int count, unsigned short* values) const
{
    if (values && count > 0)
        std::copy_n(values_, std::min(unsigned(count), count_), values);
}

void PngHistogram::write(png_struct_def* png, png_info_def* info) const
{
    png_colorp palette = nullptr;
    int entries = 0;
    // A hIST chunk is only valid beside a palette, so the palette must already be in the info
    // structure.
    if (count_ == 0 || png_get_PLTE(png, info, &palette, &entries) == 0 || entries <= 0)
        return;
    // libpng reads as many counts as the palette has entries.
    png_uint_16 table[kMaximumEntries] = {};
    // Both limits matter: count_ keeps the copy inside the arrays, and entries drops counts for
    // colours that the palette lacks. With 10 counts and 16 entries, the last 6 go out as 0.
    std::copy_n(values_, std::min(count_, unsigned(entries)), table);
    png_set_hIST(png, info, table);
}

PngGraySignificantBits::PngGraySignificantBits()
    : CopyCloned(0, 16, 8), PngCustomProperty(PngFormatCodec::kPngGraySignificantBits)
{
    usage_ = kUsageReadWrite;
    contextSensitive_ = true;
    setTexts(Png::kPngNames[PngFormatCodec::kPngGraySignificantBits],
             Png::kPngNames[PngFormatCodec::kPngGraySignificantBits] + 1);
}

PngGraySignificantBits::PngGraySignificantBits(png_struct_def* png, png_info_def* info) : PngGraySignificantBits()
{
    png_color_8p bits = nullptr;
    const int depth = png_get_bit_depth(png, info);
    if (png_get_sBIT(png, info, &bits) != 0 && bits)
        setValue(bits->gray);
    else
        setValue(depth < 8 ? depth : 0);
}

void PngGraySignificantBits::write(png_struct_def* png, png_info_def* info) const
{
    // PNG does not allow more significant bits than the sample depth: 12 can be stored at depth 16
    // but not at depth 8.
    const int value = getValue();
    if (value < 1 || value == 2 || value == 4 || value > png_get_bit_depth(png, info))
        return;
    png_color_8 bits{};
    bits.gray = png_byte(value);
    png_set_sBIT(png, info, &bits);
}

PngBackground::PngBackground() : CopyCloned(ColorType(2))
{
    usage_ = kUsageReadWrite;
    contextSensitive_ = true;
    setTexts(Png::kBackgroundName, Png::kBackgroundName + 1);
}

// Picks the pixel kind from the colour type: bitonal for 1-bit gray, gray for other gray types, a
// palette index, or RGBA. Gray and colour samples are brought to 8 bits by toEightBits. Without a
// bKGD chunk the default colour remains.
PngBackground::PngBackground(png_struct_def* png, png_info_def* info) : PngBackground()
{
    png_color_16p background = nullptr;
    if (png_get_bKGD(png, info, &background) == 0 || !background)
        return;
    const int depth = png_get_bit_depth(png, info);
    switch (png_get_color_type(png, info)) {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        if (depth == 1)
            setColor(Ovin::ImagePixel::bitonal(background->gray != 0), getType());
        else
            setColor(Ovin::ImagePixel::gray(std::uint8_t(toEightBits(background->gray, depth))), getType());
        break;
    case PNG_COLOR_TYPE_PALETTE: setColor(Ovin::ImagePixel::palette(background->index), getType()); break;
    default:
        setColor(Ovin::ImagePixel::rgba(std::uint8_t(toEightBits(background->red, depth)),
                                        std::uint8_t(toEightBits(background->green, depth)),
                                        std::uint8_t(toEightBits(background->blue, depth))),
                 getType());
        break;
    }
}

// The pixel type must suit the colour type of the file being written, or no chunk is set; a gray
// pixel, for instance, is not converted for an RGB image. Samples are spread to the file's bit
// depth by fromEightBits.
void PngBackground::write(png_struct_def* png, png_info_def* info) const
{
    const Ovin::ImagePixel pixel = getColor();
    const int depth = png_get_bit_depth(png, info);
    png_color_16 background{};
    switch (png_get_color_type(png, info)) {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        // A bitonal pixel is treated as gray 0 or 255 first, so it fits any depth: a set pixel
        // becomes 1 at 1 bit and 65535 at 16 bits.
        if (pixel.type() == Ovin::DataModelAttributes::kPixelBitonal)
            background.gray = fromEightBits(pixel.value1() ? 255 : 0, depth);
        else if (pixel.type() == Ovin::DataModelAttributes::kPixelGray)
            background.gray = fromEightBits(pixel.value8(), depth);
        else
            return;
        break;
    case PNG_COLOR_TYPE_PALETTE: {
        png_colorp palette = nullptr;
        int entries = 0;
        // The index has to name an existing entry. With 16 entries 15 is stored and 16 is not, and
        // a palette not yet set also means no chunk.
        if (pixel.type() != Ovin::DataModelAttributes::kPixelPalette ||
            png_get_PLTE(png, info, &palette, &entries) == 0 || pixel.value8() >= entries)
            return;
        background.index = pixel.value8();
        break;
    }
    default:
        if (pixel.type() != Ovin::DataModelAttributes::kPixelRgba)
            return;
        background.red = fromEightBits(pixel.red(), depth);
        background.green = fromEightBits(pixel.green(), depth);
        background.blue = fromEightBits(pixel.blue(), depth);
        break;
    }
    png_set_bKGD(png, info, &background);
}
