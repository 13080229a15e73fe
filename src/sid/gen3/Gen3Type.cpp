/*
 * Answers questions about sample types and colour spaces from two constant tables. Sample types
 * are looked up by using the code as an index, colour spaces by searching for the code. An unknown
 * code gives a null row, which the public functions turn into 0, false or a "none" value, so
 * callers such as the image reader test for those instead of catching errors.
 */
#include "sid/gen3/Gen3Type.h"

namespace Sid {

namespace {

// `bits` is the storage width and `precision` the number of value bits without the sign, so a
// signed 16-bit type has 16 and 15.
struct DataTypeRow {
    std::uint8_t bits;
    std::uint8_t precision;
    bool isSigned;
    SampleType sdk;
};

// The position of a row is its Gen3DataType value, so rows may not be reordered or removed. Types
// without an image equivalent carry kSampleNone, among them the 24-bit type, which is stored in 32
// bits.
constexpr DataTypeRow kDataTypes[] = {
    {0, 0, false, kSampleNone},     {8, 0, false, kSampleNone},     {16, 0, false, kSampleNone},
    {24, 0, false, kSampleNone},    {32, 0, false, kSampleNone},    {8, 8, false, kSampleUint8},
    {8, 7, true, kSampleSint8},     {16, 16, false, kSampleUint16}, {16, 15, true, kSampleSint16},
    {32, 32, false, kSampleUint32}, {32, 31, true, kSampleSint32},  {64, 64, false, kSampleNone},
    {64, 63, true, kSampleNone},    {32, 24, false, kSampleNone},   {64, 48, false, kSampleNone},
};

// Codes can be out of range, so both ends are checked: -1 and 15 give null, 14 gives the last row.
const DataTypeRow* row(Gen3DataType type)
{
    return type >= 0 && type < static_cast<int>(std::size(kDataTypes)) ? &kDataTypes[type] : nullptr;
}

struct ColorRow {
    Gen3ColorSpace gen3;
    std::uint16_t bands;
    ColorSpace sdk;
};

// A band count of 0 means the space does not fix one. The codes have gaps, so this table is
// searched and its order is free.
constexpr ColorRow kColors[] = {
    {kGen3ColorGray, 1, kColorSpaceGrayscale},      {kGen3ColorFourBand, 4, kColorSpaceNone},
    {kGen3ColorMultiband, 0, kColorSpaceMultiband}, {kGen3ColorYIQ, 3, kColorSpaceNone},
    {kGen3ColorYIQK, 4, kColorSpaceNone},           {kGen3ColorRGB, 3, kColorSpaceRGB},
    {kGen3ColorCMYK, 4, kColorSpaceCMYK},           {kGen3ColorRGBK, 4, kColorSpaceNone},
};

const ColorRow* row(Gen3ColorSpace space)
{
    for (const ColorRow& r : kColors)
        if (r.gen3 == space)
            return &r;
    return nullptr;
}

} // namespace

std::uint8_t Gen3Type::getNumBits(Gen3DataType type)
{
    const DataTypeRow* r = row(type);
    return r ? r->bits : 0;
}

std::uint8_t Gen3Type::getNumBitsPrecision(Gen3DataType type)
{
    const DataTypeRow* r = row(type);
    return r ? r->precision : 0;
}

bool Gen3Type::isSigned(Gen3DataType type)
{
    const DataTypeRow* r = row(type);
    return r && r->isSigned;
}

SampleType Gen3Type::toSDK(Gen3DataType type)
{
    const DataTypeRow* r = row(type);
    return r ? r->sdk : kSampleNone;
}

// Walks the table backwards from image type to code. kSampleNone is kept from matching the rows
// that have no equivalent.
Gen3DataType Gen3Type::toGen3(SampleType type)
{
    for (int i = 0; i < static_cast<int>(std::size(kDataTypes)); ++i)
        if (type != kSampleNone && kDataTypes[i].sdk == type)
            return static_cast<Gen3DataType>(i);
    return kGen3DataNone;
}

// Matches value bits exactly, not storage bits: 16 gives the unsigned 16-bit type, 15 the signed
// one, 24 the 24-bit one, and 12 gives none.
Gen3DataType Gen3Type::getDataTypeFromBitsPrecision(std::uint8_t bits)
{
    for (int i = kGen3DataUint8; i < static_cast<int>(std::size(kDataTypes)); ++i)
        if (kDataTypes[i].precision == bits)
            return static_cast<Gen3DataType>(i);
    return kGen3DataNone;
}

// Returns 0 both for multiband and for an unknown code, so 0 alone does not tell them apart.
std::uint16_t Gen3Type::getNumBands(Gen3ColorSpace space)
{
    const ColorRow* r = row(space);
    return r ? r->bands : 0;
}

ColorSpace Gen3Type::toSDK(Gen3ColorSpace space)
{
    const ColorRow* r = row(space);
    return r ? r->sdk : kColorSpaceNone;
}

// The inverse of toSDK for the four spaces that have an equivalent; a new pair must be added here
// and in kColors.
Gen3ColorSpace Gen3Type::toGen3(ColorSpace space)
{
    switch (space) {
    case kColorSpaceRGB: return kGen3ColorRGB;
    case kColorSpaceCMYK: return kGen3ColorCMYK;
    case kColorSpaceGrayscale: return kGen3ColorGray;
    case kColorSpaceMultiband: return kGen3ColorMultiband;
    default: return kGen3ColorNone;
    }
}

} // namespace Sid
