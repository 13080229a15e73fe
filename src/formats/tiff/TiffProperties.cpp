/*
 * Holds the settings of a TIFF directory as property objects and copies them into the directory
 * through libtiff. Constructors fill in attributes and the resource ids of name and description;
 * those of set-like classes also append member properties in a fixed order, which getters and
 * write() later rely on by index. A write() turns the held value into tag calls and returns
 * whether they succeeded, or false when it has nothing it can write. The directory behind the
 * handle is what the writes share: TiffDataOrganization::write reads compression, width and length
 * back from it, so those tags must be set before it runs.
 */
#include "formats/tiff/TiffProperties.h"

#include <ovin/codec/OvinResourceFinder.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

using Ovin::StringBuffer;

namespace {

// The values that TIFF_SET_ATTRIBUTES copies into a property under construction. They are given as
// brace lists, so the order of the fields is part of every use.
struct Attributes {
    Ovin::PropertyIdentifier identifier;
    bool required;
    bool contextSensitive;
    int usage;
    int level;
};

// One compression scheme: its libtiff code and the resource id of its name. The description is the
// next id, so 14117 is described by 14118.
struct CompressionRow {
    std::uint16_t code;
    unsigned nameId;
};
// Indexed directly by TiffCompressionType::Compression, so rows must stay in the order of that
// enum, from kNone to kDeflate. A new scheme needs a row here, a case in fromCode and matching
// range checks.
constexpr CompressionRow kCompressions[] = {
    {COMPRESSION_NONE, 14107},      {COMPRESSION_CCITTRLE, 14109},  {COMPRESSION_CCITTRLE, 14111},
    {COMPRESSION_CCITTFAX3, 14113}, {COMPRESSION_CCITTFAX4, 14115}, {COMPRESSION_LZW, 14117},
    {COMPRESSION_PACKBITS, 14119},  {COMPRESSION_JPEG, 14123},      {COMPRESSION_ADOBE_DEFLATE, 14182},
};

// One text property: its id, the tag it is written to, its name and its default text. A tag of 0
// marks a text that is shown but has no tag to write; the description is the resource after
// nameId.
struct TextRow {
    TiffFormatCodec::TiffId id;
    ttag_t tag;
    unsigned nameId;
    unsigned defaultTextId;
};
constexpr TextRow kTexts[] = {
    {TiffFormatCodec::kTiffIdByteOrder, 0, 14171, 14174},
    {TiffFormatCodec::kTiffIdArtist, TIFFTAG_ARTIST, 14147, 14163},
    {TiffFormatCodec::kTiffIdCopyright, TIFFTAG_COPYRIGHT, 14149, 14164},
    {TiffFormatCodec::kTiffIdDateTime, TIFFTAG_DATETIME, 14161, 14170},
    {TiffFormatCodec::kTiffIdHostComputer, TIFFTAG_HOSTCOMPUTER, 14151, 14165},
    {TiffFormatCodec::kTiffIdDescription, TIFFTAG_IMAGEDESCRIPTION, 14153, 14166},
    {TiffFormatCodec::kTiffIdMake, TIFFTAG_MAKE, 14155, 14167},
    {TiffFormatCodec::kTiffIdModel, TIFFTAG_MODEL, 14157, 14168},
    {TiffFormatCodec::kTiffIdSoftware, TIFFTAG_SOFTWARE, 14159, 14169},
};

// Linear search by id. The result points into the constant table, so it stays valid; ids without a
// row give null, which callers must check.
const TextRow* textRow(TiffFormatCodec::TiffId id)
{
    for (const TextRow& row : kTexts)
        if (row.id == id)
            return &row;
    return nullptr;
}

StringBuffer resourceText(unsigned id)
{
    StringBuffer text;
    OvinResourceFinder::formatLoadString(id, text);
    return text;
}

// A text of one zero byte, so its data holds a terminator and its byte count is 1 rather than 0.
StringBuffer emptyText()
{
    const unsigned char nothing = 0;
    return StringBuffer(1, &nothing, StringBuffer::kEightBit);
}

/// A bounded, terminated copy of a text's bytes.
std::string textOf(const StringBuffer& text)
{
    const unsigned char* bytes = text.data();
    const int count = text.numDataBytes();
    if (!bytes || count <= 0)
        return {};
    // The data may or may not contain a terminator, so the search is limited to the byte count.
    // The bytes 'a', 'b', 0, 'c' give "ab"; without a zero, all four bytes would be kept.
    const void* end = std::memchr(bytes, 0, std::size_t(count));
    const std::size_t length = end ? std::size_t(static_cast<const unsigned char*>(end) - bytes) : std::size_t(count);
    return std::string(reinterpret_cast<const char*>(bytes), length);
}

} // namespace

// Compares type, then size, then bytes, so memcmp runs only on two buffers of equal, positive
// size. A terminator counts as data: "a" held in one byte differs from "a" held in two.
bool isSameTiffString(const StringBuffer& a, const StringBuffer& b)
{
    return a.type() == b.type() && a.numDataBytes() == b.numDataBytes() &&
           (a.numDataBytes() <= 0 || std::memcmp(a.data(), b.data(), std::size_t(a.numDataBytes())) == 0);
}

// Assigns the inherited attribute fields of the property whose constructor uses it. The argument
// is expanded five times, so it must have no side effects, and a brace list needs its own
// parentheses because its commas would otherwise split it into several macro arguments. The
// do-while makes it act as one statement.
#define TIFF_SET_ATTRIBUTES(a)                                                                                         \
    do {                                                                                                               \
        identifier_ = (a).identifier;                                                                                  \
        required_ = (a).required;                                                                                      \
        contextSensitive_ = (a).contextSensitive;                                                                      \
        usage_ = (a).usage;                                                                                            \
        level_ = (a).level;                                                                                            \
    } while (false)

TiffCompressionType::TiffCompressionType(Compression type) : type_(type)
{
    TIFF_SET_ATTRIBUTES((Attributes{Ovin::kPropertyCodecSpecific, false, false, kUsageRead, 1}));
    dataType_ = kDataRaw;
    // A type outside the enum takes the texts of the first row, in step with codeOf, which gives
    // COMPRESSION_NONE for it.
    const unsigned id = type >= kNone && type <= kDeflate ? kCompressions[type].nameId : kCompressions[0].nameId;
    setTexts(id, id + 1);
}

std::uint16_t TiffCompressionType::codeOf(Compression type)
{
    return type >= kNone && type <= kDeflate ? kCompressions[type].code : std::uint16_t(COMPRESSION_NONE);
}

// Turns a code found in a file into the enum. Both deflate codes become kDeflate, which codeOf
// turns back into COMPRESSION_ADOBE_DEFLATE only. Unknown codes become kNone, so the result alone
// does not tell them from uncompressed data.
TiffCompressionType::Compression TiffCompressionType::fromCode(unsigned code)
{
    switch (code) {
    case COMPRESSION_CCITTRLE: return kCcittRle;
    case COMPRESSION_CCITTRLEW: return kCcittRleWord;
    case COMPRESSION_CCITTFAX3: return kCcittFax3;
    case COMPRESSION_CCITTFAX4: return kCcittFax4;
    case COMPRESSION_LZW: return kLzw;
    case COMPRESSION_PACKBITS: return kPackBits;
    case COMPRESSION_JPEG: return kJpeg;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE: return kDeflate;
    default: return kNone;
    }
}

// Builds the list of schemes offered for a pixel format and selects the current one. The unnamed
// flag has no effect. An 8-bit palette image with LZW allowed gets none, LZW, PackBits and
// deflate, so a current type of kDeflate selects index 3.
TiffCompression::TiffCompression(int bits, unsigned short photometric, unsigned short samplesPerPixel,
                                 TiffCompressionType::Compression current, bool, bool lzwAllowed)
    : TiffProperty(TiffFormatCodec::kTiffIdCompression)
{
    TIFF_SET_ATTRIBUTES((Attributes{Ovin::kPropertyCompression, true, false, kUsageReadWrite, 1}));
    setTexts(14105, 14106);
    using C = TiffCompressionType;
    // Appends first and selects afterwards, because the index of the new member is known only once
    // it is in the list. A current type that is never added leaves the selection untouched.
    auto add = [&](C::Compression type) {
        TiffCompressionType member(type);
        appendProperty(&member);
        if (type == current)
            setSelectedIndex(getNumProperties() - 1);
    };
    add(C::kNone);
    if (lzwAllowed)
        add(C::kLzw);
    // The CCITT schemes code two-level images, so they are offered at one bit per pixel only.
    if (bits == 1) {
        for (C::Compression type :
             {C::kCcittFax4, C::kCcittFax3, C::kCcittRle, C::kCcittRleWord, C::kPackBits, C::kDeflate})
            add(type);
    } else if (bits <= 8) {
        // JPEG is left out for palette images: its lossy changes to index values would turn into
        // unrelated colours.
        if (photometric != PHOTOMETRIC_PALETTE)
            add(C::kJpeg);
        add(C::kPackBits);
        add(C::kDeflate);
    } else if (bits <= 24) {
        if (photometric == PHOTOMETRIC_RGB)
            add(C::kJpeg);
        if (samplesPerPixel > 1)
            add(C::kPackBits);
        add(C::kDeflate);
    } else {
        if (samplesPerPixel > 1)
            add(C::kPackBits);
        add(C::kDeflate);
    }
}

// Gives kNone when the member is null or of another class, so kNone does not prove that the index
// names an uncompressed entry.
TiffCompressionType::Compression TiffCompression::getCompressionType(int index) const
{
    auto* member = dynamic_cast<const TiffCompressionType*>(getProperty(index));
    return member ? member->type() : TiffCompressionType::kNone;
}

// Selects a scheme only if the constructor offered it; otherwise returns false and keeps the
// earlier selection.
bool TiffCompression::selectCompression(TiffCompressionType::Compression type)
{
    for (int i = 0; i < getNumProperties(); ++i) {
        auto* member = dynamic_cast<const TiffCompressionType*>(getProperty(i));
        if (member && member->type() == type) {
            setSelectedIndex(i);
            return true;
        }
    }
    return false;
}

bool TiffCompression::write(TIFF* tiff) const
{
    auto* member = dynamic_cast<const TiffCompressionType*>(getProperty(getSelectedIndex()));
    if (!member)
        return false;
    return TIFFSetField(tiff, TIFFTAG_COMPRESSION, TiffCompressionType::codeOf(member->type())) == 1;
}

TiffDataOrganization::TiffDataOrganization(Organization organization, int tileGranule)
    : CopyCloned(organization), TiffProperty(TiffFormatCodec::kTiffIdStandard), granule_(tileGranule)
{
    TIFF_SET_ATTRIBUTES((Attributes{Ovin::kPropertyDataOrganization, true, false, kUsageReadWrite, 1}));
    setTexts(14125, 14126);
}

bool TiffDataOrganization::setOrganization(Organization organization)
{
    // The range check comes before the lookup because the value is used as an index into allowed_.
    if (organization < kSingleStrip || organization > kStrips || !allowed_[organization])
        return false;
    return FormatCodecDataOrganization::setOrganization(organization);
}

// Tiles are square here: the height argument is ignored and the width is used for both sides. The
// width must be a multiple of the granule, and a granule of 1 or less refuses every size. With a
// granule of 16, a width of 40 is refused and 48 gives 48 x 48.
bool TiffDataOrganization::setTileDimensions(int width, int)
{
    if (width < 1 || granule_ == 1 || granule_ < 1 || width % granule_ != 0)
        return false;
    return FormatCodecDataOrganization::setTileDimensions(width, width);
}

void TiffDataOrganization::setOrganizationAllowance(Organization organization, bool allowed)
{
    if (organization >= kSingleStrip && organization <= kStrips)
        allowed_[organization] = allowed;
}

bool TiffDataOrganization::isOrganizationAllowed(Organization organization) const
{
    return organization >= kSingleStrip && organization <= kStrips && allowed_[organization];
}

// Writes tile sizes or rows per strip, based on what the directory already holds. If the length is
// not yet set it counts as 0, and any strip height then ends up as 1 row.
bool TiffDataOrganization::write(TIFF* tiff) const
{
    std::uint16_t compression = COMPRESSION_NONE;
    std::uint32_t length = 0;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_IMAGELENGTH, &length);
    switch (getOrganization()) {
    case kTiles: {
        int width = 0, height = 0;
        if (!getTileDimensions(width, height) || width < 1 || height < 1)
            return false;
        // Tiles are written in multiples of 16 pixels, as readers require, and no larger than the image needs:
        // the tiles of any file read, from 1 x 1 to larger than its image, can be written.
        std::uint32_t imageWidth = 0;
        TIFFGetFieldDefaulted(tiff, TIFFTAG_IMAGEWIDTH, &imageWidth);
        // Rounds a tile side up to a multiple of 16, capped at the image side rounded up the same
        // way. For an image 100 pixels wide the cap is 112: a side of 1 becomes 16, 40 becomes 48,
        // and 500 becomes 112. An unset image size counts as 1 pixel. The 64-bit sums keep the
        // rounding from overflowing.
        auto granular = [](std::uint64_t pixels, std::uint32_t image) {
            const std::uint64_t most = (std::uint64_t(std::max<std::uint32_t>(image, 1)) + 15) / 16 * 16;
            return std::uint32_t(std::min((pixels + 15) / 16 * 16, most));
        };
        return TIFFSetField(tiff, TIFFTAG_TILEWIDTH, granular(std::uint64_t(width), imageWidth)) == 1 &&
               TIFFSetField(tiff, TIFFTAG_TILELENGTH, granular(std::uint64_t(height), length)) == 1;
    }
    case kStrips: {
        int rows = 0;
        getRowsPerStrip(rows);
        std::uint32_t value = rows >= 1 ? std::uint32_t(rows) : 0;
        // A strip never needs more rows than the image has, so larger values shrink to the image
        // length.
        if (value >= length)
            value = length;
        else if (value == 0 && getRowsPerStrip(rows) && rows >= 1)
            value = std::uint32_t(rows);
        // JPEG strips hold whole blocks of eight rows.
        if (compression == COMPRESSION_JPEG && value < length)
            value = (value + 7) / 8 * 8;
        // libtiff divides by the rows per strip, so 0 is never written.
        return TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, std::max<std::uint32_t>(value, 1)) == 1;
    }
    // Any other organization becomes one strip that holds all rows.
    default: return TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, length) == 1;
    }
}

TiffDensity::TiffDensity(const double& x, const double& y, Units units)
    : CopyCloned(x, y, units), TiffProperty(TiffFormatCodec::kTiffIdStandard)
{
    TIFF_SET_ATTRIBUTES((Attributes{Ovin::kPropertyDensity, true, false, kUsageReadWrite, 1}));
    setTexts(14127, 14128);
}

// Writes both resolutions and then the unit, stopping at the first tag that fails, so a false
// result can leave some of them set.
bool TiffDensity::write(TIFF* tiff) const
{
    double x = 0, y = 0;
    getValues(x, y);
    Units units = kUnitsNone;
    getUnits(units);
    // Unit 2 is written as inch and unit 1 as centimetre; any other unit is written as none, which
    // leaves the two numbers as a bare aspect ratio.
    const std::uint16_t unit = units == 2 ? RESUNIT_INCH : units == 1 ? RESUNIT_CENTIMETER : RESUNIT_NONE;
    return TIFFSetField(tiff, TIFFTAG_XRESOLUTION, float(x)) == 1 &&
           TIFFSetField(tiff, TIFFTAG_YRESOLUTION, float(y)) == 1 &&
           TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, unit) == 1;
}

TiffAssociation::TiffAssociation(AssociationType type)
    : CopyCloned(type, 0), TiffProperty(TiffFormatCodec::kTiffIdStandard)
{
    TIFF_SET_ATTRIBUTES((Attributes{Ovin::kPropertyAssociation, false, true, kUsageReadWrite, 1}));
    setTexts(14129, 14130);
}

// Only association type 0 has a counterpart here, the reduced-image flag; other types leave the
// directory unchanged and return false.
bool TiffAssociation::write(TIFF* tiff) const
{
    if (getType() != 0)
        return false;
    // TIFFSetField is variadic, so nothing converts the argument to the type of the tag. The cast
    // supplies the 32-bit value that this tag takes.
    return TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, std::uint32_t(FILETYPE_REDUCEDIMAGE)) == 1;
}

TiffTransparency::TiffTransparency() : CopyCloned(kAlphaChannel), TiffProperty(TiffFormatCodec::kTiffIdStandard)
{
    TIFF_SET_ATTRIBUTES((Attributes{Ovin::kPropertyTransparency, false, true, kUsageReadWrite, 1}));
    setTexts(14131, 14132);
}

// Transparency is expressed by the sample count alone: four samples per pixel, the fourth being
// the alpha channel.
bool TiffTransparency::write(TIFF* tiff) const
{
    return TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(4)) == 1;
}

// A member without a value of its own. It serves as a named choice in the lists of
// TiffPhotometricInterpretation and TiffFillOrder, where its position carries the meaning.
TiffVoidProperty::TiffVoidProperty(int nameId, int descriptionId)
{
    TIFF_SET_ATTRIBUTES((Attributes{Ovin::kPropertyCodecSpecific, false, false, kUsageRead, 1}));
    dataType_ = kDataNone;
    setTexts(unsigned(nameId), unsigned(descriptionId));
}

TiffPhotometricInterpretation::TiffPhotometricInterpretation(Interpretation interpretation)
    : TiffProperty(TiffFormatCodec::kTiffIdPhotometric)
{
    TIFF_SET_ATTRIBUTES((Attributes{Ovin::kPropertyCodecSpecific, false, false, kUsageReadWrite, 1}));
    setTexts(14133, 14134);
    // The order of the two members matters: index 0 is min-is-white and index 1 is min-is-black,
    // the same numbers as the tag values, so write() can use the index directly.
    const TiffVoidProperty white(14135, 14136), black(14137, 14138);
    appendProperty(const_cast<TiffVoidProperty*>(&white));
    appendProperty(const_cast<TiffVoidProperty*>(&black));
    setSelectedIndex(interpretation == kMinIsBlack ? 1 : 0);
}

bool TiffPhotometricInterpretation::write(TIFF* tiff) const
{
    return TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, std::uint16_t(getSelectedIndex() != 0 ? 1 : 0)) == 1;
}

TiffFillOrder::TiffFillOrder(Order order) : TiffProperty(TiffFormatCodec::kTiffIdFillOrder), order_(order)
{
    TIFF_SET_ATTRIBUTES((Attributes{Ovin::kPropertyCodecSpecific, false, true, kUsageReadWrite, 1}));
    setTexts(14139, 14140);
    const TiffVoidProperty msb(14141, 14142), lsb(14143, 14144);
    appendProperty(const_cast<TiffVoidProperty*>(&msb));
    appendProperty(const_cast<TiffVoidProperty*>(&lsb));
    setSelectedIndex(0);
}

bool TiffFillOrder::write(TIFF* tiff) const
{
    // The tag counts from 1, so index 0, most significant bit first, is written as 1 and index 1
    // as 2.
    return TIFFSetField(tiff, TIFFTAG_FILLORDER, std::uint16_t(getSelectedIndex() + 1)) == 1;
}

TiffGrayResponseCurve::TiffGrayResponseCurve() : TiffProperty(TiffFormatCodec::kTiffIdGrayResponse)
{
    TIFF_SET_ATTRIBUTES((Attributes{Ovin::kPropertyCodecSpecific, false, true, kUsageReadWrite, 1}));
    dataType_ = kDataRaw;
    setTexts(14145, 14146);
}

// Scales each stored level by the divisor, so a level of 512 with a divisor of 1000 gives 0.512.
// The buffer must have room for as many floats as levels were set. A null buffer or a divisor of 0
// leaves it untouched.
void TiffGrayResponseCurve::getResponseLevels(float* levels) const
{
    if (!levels || divisor_ == 0)
        return;
    for (std::size_t i = 0; i < levels_.size(); ++i)
        levels[i] = float(levels_[i]) / float(divisor_);
}

void TiffGrayResponseCurve::setResponseLevels(int count, const unsigned short* levels, int divisor)
{
    // A null pointer or a count below 1 becomes an empty range, which clears the earlier levels.
    levels_.assign(levels && count > 0 ? levels : nullptr, levels && count > 0 ? levels + count : nullptr);
    divisor_ = divisor;
}

bool TiffGrayResponseCurve::write(TIFF*) const
{
    // The curve is not written through this class; the handle is left alone and the result is
    // false.
    return false;
}

// Starts from the given text, or from the default text of the id when the pointer is null. An id
// without a row in kTexts keeps the empty text and gets no name. The byte order is marked
// read-only.
TiffText::TiffText(TiffFormatCodec::TiffId id, const StringBuffer* text)
    : CopyCloned(emptyText(), 4096), TiffProperty(id)
{
    const TextRow* row = textRow(id);
    TIFF_SET_ATTRIBUTES((Attributes{Ovin::kPropertyCodecSpecific, false, false,
                                    id == TiffFormatCodec::kTiffIdByteOrder ? kUsageRead : kUsageReadWrite, 1}));
    if (!row)
        return;
    setTexts(row->nameId, row->nameId + 1);
    // The base method is named explicitly, so the type check of TiffText::setValue does not apply
    // to this first value.
    FormatCodecStringProperty::setValue(text ? *text : resourceText(row->defaultTextId));
}

// Accepts 8-bit text only, because write() treats the bytes as a char string; a refused value
// leaves the old one in place.
bool TiffText::setValue(const StringBuffer& value)
{
    if (value.type() != StringBuffer::kEightBit)
        return false;
    return FormatCodecStringProperty::setValue(value);
}

bool TiffText::write(TIFF* tiff) const
{
    const TextRow* row = textRow(getTiffId());
    if (!row || row->tag == 0)
        return false;
    // The value goes through textOf because libtiff expects a terminated string, which the stored
    // bytes need not be. The local string has to live only until the call returns, as libtiff
    // keeps its own copy.
    StringBuffer value;
    getValue(value);
    const std::string text = textOf(value);
    return TIFFSetField(tiff, row->tag, text.c_str()) == 1;
}

TiffIntProperty::TiffIntProperty(unsigned nameId, unsigned descriptionId, int minimum, int maximum, int defaultValue)
    : CopyCloned(minimum, maximum, defaultValue)
{
    setTexts(nameId, descriptionId);
}

TiffStringProperty::TiffStringProperty(unsigned nameId, unsigned descriptionId) : CopyCloned(emptyText(), 1024)
{
    setTexts(nameId, descriptionId);
}

// The range runs from 0 to the largest finite double, with a default of 0.
TiffDoubleProperty::TiffDoubleProperty(unsigned nameId, unsigned descriptionId)
    : CopyCloned(0.0, 1.7976931348623157e308, 0.0)
{
    setTexts(nameId, descriptionId);
}

// Member 0 is the minimum and member 1 the maximum, an order that getRange and setRange depend on.
// Both have a default of 0, but the maximum starts with the value 255, so a new range is 0 to 255.
TiffSampleRange::TiffSampleRange() : TiffProperty(TiffFormatCodec::kTiffIdSampleRange)
{
    TIFF_SET_ATTRIBUTES((Attributes{Ovin::kPropertyCodecSpecific, false, false, kUsageReadWrite, 1}));
    setTexts(14180, 14181);
    TiffIntProperty minimum(14194, 14195, 0, 65535, 0);
    TiffIntProperty maximum(14196, 14197, 0, 65535, 0);
    maximum.setValue(255);
    appendProperty(&minimum);
    appendProperty(&maximum);
}

void TiffSampleRange::getRange(unsigned short& minimum, unsigned short& maximum) const
{
    auto* low = dynamic_cast<const Ovin::FormatCodecIntProperty*>(getProperty(0));
    auto* high = dynamic_cast<const Ovin::FormatCodecIntProperty*>(getProperty(1));
    // The cast loses nothing, since both members are limited to 0 to 65535. A missing member reads
    // as 0.
    minimum = low ? static_cast<unsigned short>(low->getValue()) : 0;
    maximum = high ? static_cast<unsigned short>(high->getValue()) : 0;
}

void TiffSampleRange::setRange(unsigned short minimum, unsigned short maximum)
{
    if (auto* low = dynamic_cast<Ovin::FormatCodecIntProperty*>(getProperty(0)))
        low->setValue(minimum);
    if (auto* high = dynamic_cast<Ovin::FormatCodecIntProperty*>(getProperty(1)))
        high->setValue(maximum);
}

bool TiffSampleRange::write(TIFF* tiff) const
{
    unsigned short minimum = 0, maximum = 0;
    getRange(minimum, maximum);
    return TIFFSetField(tiff, TIFFTAG_MINSAMPLEVALUE, minimum) == 1 &&
           TIFFSetField(tiff, TIFFTAG_MAXSAMPLEVALUE, maximum) == 1;
}

// Collects the page details as six members. Null pointers leave their member at its default, which
// the getters report as not present.
TiffPageInformation::TiffPageInformation(const StringBuffer* documentName, const StringBuffer* pageName, int pageNumber,
                                         int numberOfPages, const double* x, const double* y)
    : TiffProperty(TiffFormatCodec::kTiffIdPageInfo)
{
    TIFF_SET_ATTRIBUTES((Attributes{Ovin::kPropertyCodecSpecific, false, false, kUsageRead, 1}));
    setTexts(14204, 14205);
    TiffStringProperty document(14206, 14207), page(14208, 14209);
    if (documentName)
        document.setValue(*documentName);
    if (pageName)
        page.setValue(*pageName);
    TiffIntProperty number(14210, 14211, 0, 32767, 0), count(14217, 14218, 0, 32767, 0);
    number.setValue(pageNumber);
    count.setValue(numberOfPages);
    TiffDoubleProperty px(14212, 14213), py(14214, 14215);
    if (x)
        px.setValue(*x);
    if (y)
        py.setValue(*y);
    // The getters find members by position: 0 document name, 1 page name, 2 page number, 3 page
    // count, 4 and 5 the x and y position. Inserting or reordering a member means changing those
    // indexes as well.
    appendProperty(&document);
    appendProperty(&page);
    appendProperty(&number);
    appendProperty(&count);
    appendProperty(&px);
    appendProperty(&py);
}

namespace {

/// The text of a string member of a set; false when the member is missing or holds its default.
bool memberText(const Ovin::FormatCodecPropertyInterface* property, StringBuffer& text)
{
    auto* member = dynamic_cast<const Ovin::FormatCodecStringProperty*>(property);
    if (!member)
        return false;
    StringBuffer fallback;
    // The text is filled in before the comparison, so a caller may receive the default text
    // together with a false result.
    member->getValue(text);
    member->getDefaultValue(fallback);
    return text != fallback;
}

} // namespace

bool TiffPageInformation::getDocumentName(StringBuffer& name) const
{
    return memberText(getProperty(0), name);
}

bool TiffPageInformation::getPageName(StringBuffer& name) const
{
    return memberText(getProperty(1), name);
}

// The default of 0 stands for no page number: 3 gives true, while 0 gives false with the number
// set to 0.
bool TiffPageInformation::getPageNumber(int& number) const
{
    auto* member = dynamic_cast<const Ovin::FormatCodecIntProperty*>(getProperty(2));
    if (!member)
        return false;
    int fallback = 0;
    number = member->getValue();
    member->getDefaultValue(fallback);
    return number != fallback;
}

bool TiffPageInformation::getPosition(double& x, double& y) const
{
    auto* px = dynamic_cast<const Ovin::FormatCodecDoubleProperty*>(getProperty(4));
    auto* py = dynamic_cast<const Ovin::FormatCodecDoubleProperty*>(getProperty(5));
    if (!px || !py)
        return false;
    double dx = 0, dy = 0;
    px->getValue(x);
    py->getValue(y);
    px->getDefaultValue(dx);
    py->getDefaultValue(dy);
    // One coordinate off its default is enough, so x 0 with y 2.5 is a position, while 0 and 0
    // counts as none.
    return x != dx || y != dy;
}

bool TiffPageInformation::write(TIFF*) const
{
    // Page details are not written through this class; the handle is left alone and the result is
    // false.
    return false;
}

TiffSampleFormatProperty::TiffSampleFormatProperty(SampleFormat format) : CopyCloned(format)
{
    usage_ = kUsageReadWrite;
    setTexts(14201, 14202);
}

bool TiffSampleFormatProperty::write(TIFF* tiff) const
{
    const SampleFormat value = getValue();
    // A format other than the three numeric ones is written as void, meaning untyped data.
    const std::uint16_t code = value == kUnsignedInteger ? SAMPLEFORMAT_UINT
                               : value == kSignedInteger ? SAMPLEFORMAT_INT
                               : value == kFloatingPoint ? SAMPLEFORMAT_IEEEFP
                                                         : SAMPLEFORMAT_VOID;
    return TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, code) == 1;
}

TiffVoidDataProperty::TiffVoidDataProperty()
{
    usage_ = kUsageReadWrite;
    level_ = 1;
    setTexts(14219, 14220);
}

// Narrows the base class to short, int and float; any other type is refused and the current one
// stays.
bool TiffVoidDataProperty::setDataType(DataType type)
{
    if (type != kShort && type != kInt && type != kFloat)
        return false;
    return FormatCodecVoidDataProperty::setDataType(type);
}

// Reads the value through a variable of the stored type and widens it to double, which is exact
// for short, float and 32-bit int. The result tells whether a value was found; the output must not
// be used when it is false, and for an unhandled type it is not assigned at all.
bool TiffVoidDataProperty::value(double& value) const
{
    bool found = false;
    switch (dataType()) {
    case kShort: {
        short v = 0;
        found = getValue(v);
        value = v;
        break;
    }
    case kInt: {
        int v = 0;
        found = getValue(v);
        value = v;
        break;
    }
    case kFloat: {
        float v = 0;
        found = getValue(v);
        value = v;
        break;
    }
    case kDouble: found = getValue(value); break;
    default: break;
    }
    return found;
}

bool TiffVoidDataProperty::hasValue() const
{
    double v = 0;
    return value(v);
}

bool TiffVoidDataProperty::write(TIFF* tiff) const
{
    double value = 0;
    // The local variable hides the method of the same name, hence the call through this. Without a
    // value nothing is written.
    return this->value(value) && writeTiffNoData(tiff, value);
}

bool writeTiffNoData(TIFF* tiff, double value)
{
    // Formatted without the locale, so that a comma never stands for the decimal point: a whole number with six
    // decimals, any other value in the fewest digits that read back as it.
    char text[64];
    // The limit of 1e15 keeps the fixed form short: sign, 15 digits, point and six decimals make
    // 23 characters, well within the buffer. So -32768 becomes "-32768.000000", 0.1 stays "0.1"
    // and 1e20 becomes "1e+20".
    const bool whole = std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15;
    // One byte is held back from to_chars, which adds no terminator of its own; the zero is placed
    // at result.ptr afterwards.
    const auto result = whole ? std::to_chars(text, text + sizeof text - 1, value, std::chars_format::fixed, 6)
                              : std::to_chars(text, text + sizeof text - 1, value);
    if (result.ec != std::errc())
        return false;
    *result.ptr = '\0';
    return writeTiffNoDataText(tiff, text);
}
