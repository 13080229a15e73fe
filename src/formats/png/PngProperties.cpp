#include <ovin/formats/png/PngFormatCodec.h>

#include "formats/png/PngLibrary.h"
#include "formats/png/PngTexts.h"

#include <cmath>
#include <cstring>
#include <string>

using Ovin::FormatCodecPropertyInterface;
using Ovin::StringBuffer;

namespace {

constexpr double kDefaultGamma = 0.45455;
constexpr std::array<int, 5> kLevels = {0, 1, 3, 6, 9};
constexpr std::array<unsigned, 5> kLevelNames = {11175, 11177, 11179, 11181, 11183};

// Density values are held within a PNG's unsigned 32-bit field.
png_uint_32 chunkValue(double v)
{
    const double rounded = std::nearbyint(v);
    if (!(rounded >= 1.0))
        return 0;
    return rounded > 2147483647.0 ? 2147483647u : png_uint_32(rounded);
}

constexpr std::array<unsigned, 4> kIntentNames = {11159, 11161, 11163, 11165};

// One rendering intent among the choices of the sRGB property; it holds no value of its own.
class PngIntentChoice : public FormatCodecPropertyInterface {
public:
    explicit PngIntentChoice(unsigned nameId)
    {
        dataType_ = kDataNone;
        usage_ = kUsageReadWrite;
        setTexts(nameId, nameId + 1);
    }
    FormatCodecPropertyInterface* clone() const override { return new PngIntentChoice(*this); }
};

} // namespace

PngCustomProperty::~PngCustomProperty() = default;

PngGamma::PngGamma() : FormatCodecDoubleProperty(1e-6, 1e6, kDefaultGamma), PngCustomProperty(PngFormatCodec::kPngGamma)
{
    usage_ = kUsageReadWrite;
    setTexts(Png::kPngNames[PngFormatCodec::kPngGamma], Png::kPngNames[PngFormatCodec::kPngGamma] + 1);
}

PngGamma::PngGamma(png_struct_def* png, png_info_def* info) : PngGamma()
{
    double gamma = 0;
    if (png_get_gAMA(png, info, &gamma) != 0)
        setValue(gamma);
}

FormatCodecPropertyInterface* PngGamma::clone() const
{
    return new PngGamma(*this);
}

void PngGamma::write(png_struct_def* png, png_info_def* info) const
{
    double gamma = 0;
    getValue(gamma);
    png_set_gAMA(png, info, gamma);
}

PngSRGB::PngSRGB()
    : FormatCodecExclusivePropertySetInterface(int(kIntentNames.size())), PngCustomProperty(PngFormatCodec::kPngSRGB)
{
    usage_ = kUsageReadWrite;
    setTexts(Png::kPngNames[PngFormatCodec::kPngSRGB], Png::kPngNames[PngFormatCodec::kPngSRGB] + 1);
    for (unsigned name : kIntentNames) {
        PngIntentChoice choice(name);
        appendProperty(&choice);
    }
    defaultIndex_ = 0;
    PngSRGB::setSelectedIndex(0);
}

PngSRGB::PngSRGB(png_struct_def* png, png_info_def* info) : PngSRGB()
{
    int intent = 0;
    if (png_get_sRGB(png, info, &intent) != 0)
        setSelectedIndex(intent);
}

FormatCodecPropertyInterface* PngSRGB::clone() const
{
    return new PngSRGB(*this);
}

void PngSRGB::setSelectedIndex(int index)
{
    if (index >= 0 && index < int(kIntentNames.size()))
        FormatCodecExclusivePropertySetInterface::setSelectedIndex(index);
}

void PngSRGB::write(png_struct_def* png, png_info_def* info) const
{
    const int intent = getSelectedIndex();
    if (intent >= 0 && intent < int(kIntentNames.size()))
        png_set_sRGB_gAMA_and_cHRM(png, info, intent);
}

PngInterlacing::PngInterlacing() : FormatCodecBooleanProperty(false), PngCustomProperty(PngFormatCodec::kPngInterlacing)
{
    usage_ = kUsageReadWrite;
    setTexts(Png::kPngNames[PngFormatCodec::kPngInterlacing], Png::kPngNames[PngFormatCodec::kPngInterlacing] + 1);
}

PngInterlacing::PngInterlacing(png_struct_def* png, png_info_def* info) : PngInterlacing()
{
    setValue(png_get_interlace_type(png, info) == PNG_INTERLACE_ADAM7);
}

FormatCodecPropertyInterface* PngInterlacing::clone() const
{
    return new PngInterlacing(*this);
}

// The interlace method goes into the header, which the writer sets from this property's value.
void PngInterlacing::write(png_struct_def*, png_info_def*) const {}

PngText::PngText(const StringBuffer& text, int maximumBytes, Keyword keyword)
    : FormatCodecStringProperty(text, maximumBytes),
      PngCustomProperty(getString(keyword) ? Png::kKeywordIds[std::size_t(keyword)] : PngFormatCodec::kPngTextTitle),
      keyword_(getString(keyword) ? keyword : kTitle)
{
    usage_ = kUsageReadWrite;
    setTexts(Png::kPngNames[pngId()], Png::kPngNames[pngId()] + 1);
}

FormatCodecPropertyInterface* PngText::clone() const
{
    return new PngText(*this);
}

const char* PngText::getString(Keyword keyword)
{
    return keyword >= 0 && keyword < int(Png::kKeywords.size()) ? Png::kKeywords[std::size_t(keyword)] : nullptr;
}

void PngText::write(png_struct_def* png, png_info_def* info) const
{
    StringBuffer value;
    getValue(value);
    if (value.type() != StringBuffer::kEightBit && value.type() != StringBuffer::kEightBitOther)
        return;
    // libpng reads terminated texts: pass terminated copies, cut at the first zero byte.
    const auto* bytes = reinterpret_cast<const char*>(value.data());
    std::string text =
        bytes ? std::string(bytes, strnlen(bytes, std::size_t(std::max(0, value.numDataBytes())))) : std::string();
    std::string key = getString(keyword_);
    png_text chunk{};
    chunk.compression = PNG_TEXT_COMPRESSION_zTXt;
    chunk.key = key.data();
    chunk.text = text.data();
    chunk.text_length = text.size();
    png_set_text(png, info, &chunk, 1);
}

PngDensity::PngDensity() : FormatCodecDensity(1.0, 1.0, kUnitsNone)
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
        setValues(x / 100.0, y / 100.0);
        setUnits(Units(1));
    } else {
        setValues(double(x), double(y));
        setUnits(kUnitsNone);
    }
}

FormatCodecPropertyInterface* PngDensity::clone() const
{
    return new PngDensity(*this);
}

void PngDensity::write(png_struct_def* png, png_info_def* info) const
{
    double x = 0, y = 0;
    Units units;
    getValues(x, y);
    getUnits(units);
    if (!(x > 0) || !(y > 0) || !std::isfinite(x) || !std::isfinite(y))
        return;
    int unit = PNG_RESOLUTION_METER;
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
    if (px && py)
        png_set_pHYs(png, info, px, py, unit);
}

namespace {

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

PngTransparency::PngTransparency(int pngColorType) : FormatCodecTransparency(modelFor(pngColorType))
{
    usage_ = kUsageReadWrite;
    setTexts(Png::kTransparencyName, Png::kTransparencyName + 1);
}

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

FormatCodecPropertyInterface* PngTransparency::clone() const
{
    return new PngTransparency(*this);
}

void PngTransparency::write(png_struct_def* png, png_info_def* info, int paletteEntries) const
{
    const int colorType = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    unsigned char table[256];
    if (colorType == PNG_COLOR_TYPE_PALETTE && getTransparencyModel() == kPaletteAlphas) {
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
        png_color_16 key{};
        key.red = keys[0];
        key.green = keys[1];
        key.blue = keys[2];
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
}

PngCompressionType::PngCompressionType(int level) : level_(level)
{
    std::size_t index = 3; // level 6
    for (std::size_t i = 0; i < kLevels.size(); ++i)
        if (kLevels[i] == level)
            index = i;
    dataType_ = kDataNone;
    usage_ = kUsageWrite;
    setTexts(kLevelNames[index], kLevelNames[index] + 1);
}

FormatCodecPropertyInterface* PngCompressionType::clone() const
{
    return new PngCompressionType(*this);
}

PngCompression::PngCompression(int level) : FormatCodecExclusivePropertySetInterface(int(kLevels.size()))
{
    identifier_ = Ovin::kPropertyCompression;
    usage_ = kUsageWrite;
    setTexts(Png::kCompressionName, Png::kCompressionName + 1);
    for (int each : kLevels) {
        PngCompressionType choice(each);
        appendProperty(&choice);
    }
    defaultIndex_ = 3;
    selectCompression(level);
}

FormatCodecPropertyInterface* PngCompression::clone() const
{
    return new PngCompression(*this);
}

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
    return choice ? choice->level() : 6;
}

void PngCompression::write(png_struct_def* png, png_info_def*) const
{
    png_set_compression_level(png, getCompressionType(getSelectedIndex()));
}
