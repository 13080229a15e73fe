/*
 * Builds the list of properties that describes the handle's current TIFF directory, for a reader
 * of that directory or as the choices offered to a writer. createTiffIterator collects the tags
 * into one DirectoryFields, lays the frame's view over them, and derives the bit depth and the
 * kind of image. It then passes these to the append helpers, which fill a property on the stack
 * and add it to the list, or add nothing when the directory gives no grounds for it. The strings
 * and arrays libtiff hands out stay its own, so the directory must remain current throughout.
 * readTiffNoData shares the no-data text parser with the list.
 */
#include "formats/tiff/TiffPropertySet.h"

#include "formats/tiff/TiffDirectory.h"
#include "formats/tiff/TiffProperties.h"

#include <ovin/codec/FormatCodecImageProperties.h>
#include <ovin/pixel/ImagePixel.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>

using Ovin::FormatCodecDataOrganization;

namespace {

constexpr ttag_t kNoDataTag = 42113;
// In bytes: 0xA00000 is 10485760, or 10 MiB. A directory to be written whose raw size is above
// this may not be a single strip, save for the bitonal compressions that skip the test.
constexpr std::int64_t kLargeImage = 0xA00000;
// TIFF requires tile widths and lengths to be multiples of 16.
constexpr int kTileGranule = 16;

// The initial values stand when a tag is absent and libtiff supplies no default, so a failed
// lookup needs no handling of its own.
struct DirectoryFields {
    std::uint32_t height = 0;
    std::uint32_t width = 0;
    std::uint16_t samplesPerPixel = 1;
    std::uint16_t bitsPerSample = 1;
    std::uint16_t resolutionUnit = 0;
    std::uint16_t photometric = 0;
    std::uint16_t extraCount = 0;
    // Borrowed: points into libtiff's directory or into the layout's vector, so it must not be
    // freed or outlive either.
    std::uint16_t* extra = nullptr;
    std::uint16_t compression = COMPRESSION_NONE;
};

// Bitonal means 1-bit gray. A 1-bit palette directory counts as kColour and therefore gets no fill
// order.
enum Kind : int { kBitonal = 0, kGray = 1, kColour = 2 };

/// The no-data text of tag 42113, bounded by the tag's count; empty without one.
std::string noDataText(TIFF* tiff)
{
    // The arguments TIFFGetField expects for this tag depend on how the tag was registered on the
    // handle. The registration is therefore looked up first; a mismatched argument list would make
    // libtiff write through the wrong pointers.
    const TIFFField* field = TIFFFindField(tiff, kNoDataTag, TIFF_ANY);
    if (!field || TIFFFieldDataType(field) != TIFF_ASCII)
        return {};
    const char* text = nullptr;
    std::size_t count = 0;
    if (TIFFFieldPassCount(field)) {
        // A TIFF_VARIABLE2 field stores a 32-bit count through the first pointer, other counted
        // fields a 16-bit one, so the variable's width must match.
        if (TIFFFieldReadCount(field) == TIFF_VARIABLE2) {
            std::uint32_t n = 0;
            if (!TIFFGetField(tiff, kNoDataTag, &n, &text))
                return {};
            count = n;
        } else {
            std::uint16_t n = 0;
            if (!TIFFGetField(tiff, kNoDataTag, &n, &text))
                return {};
            count = n;
        }
    } else {
        if (!TIFFGetField(tiff, kNoDataTag, &text) || !text)
            return {};
        count = std::strlen(text);
    }
    if (!text)
        return {};
    // A counted text need not end in a null, so the search stops at the count. A count of 5 over
    // "-9999" gives all five characters, and a count of 6 that includes the null gives the same
    // text.
    const void* end = std::memchr(text, 0, count);
    return std::string(text, end ? std::size_t(static_cast<const char*>(end) - text) : count);
}

/// A decimal number at the start of `text` after white space, read without the locale.
bool parseNumber(const std::string& text, double& value)
{
    // std::from_chars accepts neither leading white space nor a plus sign, so both are stepped
    // over here. Text after the number is ignored: " +12.5 m" gives 12.5.
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r')))
        ++at;
    if (at < text.size() && text[at] == '+')
        ++at;
    // Empty text, text without a number and a number out of double's range all report an error and
    // so give false. "nan" and "inf" parse as numbers.
    const auto result = std::from_chars(text.data() + at, text.data() + text.size(), value);
    return result.ec == std::errc();
}

// Appends the no-data value in the type that suits the samples. Nothing is appended when the text
// holds no number, the value does not fit, or the sample format and depth have no matching type.
void appendNoData(TIFF* tiff, std::uint16_t bitsPerSample, TiffFormatCodecPropertySetIterator& list)
{
    // libtiff leaves the variable alone when the tag is absent, so such samples count as unsigned
    // integers.
    std::uint16_t format = SAMPLEFORMAT_UINT;
    TIFFGetField(tiff, TIFFTAG_SAMPLEFORMAT, &format);
    double number = 0;
    if (!parseNumber(noDataText(tiff), number))
        return;
    TiffVoidDataProperty property;
    const bool integer = format == SAMPLEFORMAT_INT || format == SAMPLEFORMAT_UINT;
    if (integer && (bitsPerSample == 8 || bitsPerSample == 16 || bitsPerSample == 32)) {
        // Every sample of 8 and 16 bits, signed or not, and of signed 32 bits is an int; a 16-bit signed sample
        // is a short, as it always was.
        const double rounded = std::nearbyint(number);
        // The range test must precede the casts, because converting an out-of-range double to int
        // is undefined. It also drops NaN and infinities. For unsigned 32-bit samples, 4294967295
        // exceeds INT_MAX and yields no property.
        if (!std::isfinite(rounded) || rounded < double(INT_MIN) || rounded > double(INT_MAX))
            return;
        if (format == SAMPLEFORMAT_INT && bitsPerSample == 16) {
            property.setDataType(Ovin::FormatCodecVoidDataProperty::kShort);
            // Keeps the low 16 bits and reads them as signed, so a value written as unsigned still
            // matches its sample: 65535 becomes -1 and 32768 becomes -32768, while -9999 stays as
            // it is.
            property.setValue(static_cast<short>(static_cast<std::int16_t>(
                static_cast<std::uint16_t>(static_cast<std::uint32_t>(static_cast<std::int32_t>(rounded)) & 0xFFFF))));
        } else {
            property.setDataType(Ovin::FormatCodecVoidDataProperty::kInt);
            property.setValue(static_cast<int>(rounded));
        }
    } else if (format == SAMPLEFORMAT_IEEEFP) {
        // A NaN, or an infinity, marks samples as any other value does.
        if (std::isfinite(number) && std::fabs(number) > 3.4028234663852886e38)
            return;
        // Finite values too large for a float have been turned away, so the narrowing is defined.
        // It applies to float samples of every depth, whereas readTiffNoData narrows for 32 bits
        // alone.
        property.setDataType(Ovin::FormatCodecVoidDataProperty::kFloat);
        property.setValue(static_cast<float>(number));
    } else {
        return;
    }
    list.appendProperty(&property);
}

/// 8-bit colour of a ColorMap entry, reduced as the frame reduces its palette.
Ovin::ImagePixel mapColour(const std::uint16_t* const map[3], int entry, bool eightBit)
{
    // ColorMap entries are 16 bits wide, so normally the high byte is the colour. Maps filled with
    // 8-bit values are used unshifted, as shifting would turn them all black.
    const int shift = eightBit ? 0 : 8;
    // Red goes in the lowest byte and an opaque alpha in the highest: 16-bit entries 0xFFFF,
    // 0x8000 and 0 give 0xFF0080FF.
    const std::uint32_t value = std::uint32_t((map[0][entry] >> shift) & 0xFF) |
                                (std::uint32_t((map[1][entry] >> shift) & 0xFF) << 8) |
                                (std::uint32_t((map[2][entry] >> shift) & 0xFF) << 16) | 0xFF000000u;
    Ovin::ImagePixel pixel(Ovin::DataModelAttributes::kPixelRgba);
    pixel.setValue32(value);
    return pixel;
}

// Reading reports the stored organization and its dimensions, then returns early. Writing picks a
// preferred organization, bars those that do not suit the data, and proposes strip and tile sizes.
void appendOrganization(TIFF* tiff, const DirectoryFields& d, int depth, int kind, bool writing,
                        TiffFormatCodecPropertySetIterator& list)
{
    using Org = FormatCodecDataOrganization::Organization;
    std::uint32_t tileWidth = 0, tileLength = 0, rowsPerStrip = 0;
    const bool tiled = TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth) != 0;
    if (tiled)
        TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileLength);
    // A strip as tall as the image counts as a single strip: with 100 rows, 99 rows per strip
    // means strips and 100 does not. The height test keeps the unsigned subtraction from wrapping
    // at zero.
    const bool strips = !tiled && TIFFGetField(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip) && rowsPerStrip >= 1 &&
                        d.height > 0 && rowsPerStrip <= d.height - 1;
    // 64 bits, since a large width times the depth can exceed 32.
    const std::int64_t rowBits = std::int64_t(depth) * d.width;
    // An untiled directory being written starts out as tiles from 256 rows of 256 bytes each. At
    // 24 bits that takes a width of 86, as 85 pixels give 255 whole bytes.
    Org organization = FormatCodecDataOrganization::kSingleStrip;
    if (tiled)
        organization = FormatCodecDataOrganization::kTiles;
    else if (strips)
        organization = FormatCodecDataOrganization::kStrips;
    else if (writing && d.height >= 256 && rowBits / 8 >= 256)
        organization = FormatCodecDataOrganization::kTiles;
    TiffDataOrganization property(organization, kTileGranule);
    if (!writing) {
        // Calls the base class explicitly, because the override makes square tiles and ignores the
        // height; a stored 256 by 128 tile would lose its shape. The clamps keep huge tag values
        // from turning negative as int.
        if (organization == FormatCodecDataOrganization::kTiles)
            property.FormatCodecDataOrganization::setTileDimensions(int(std::min<std::uint32_t>(tileWidth, INT_MAX)),
                                                                    int(std::min<std::uint32_t>(tileLength, INT_MAX)));
        else if (organization == FormatCodecDataOrganization::kStrips)
            property.setRowsPerStrip(int(std::min<std::uint32_t>(rowsPerStrip, INT_MAX)));
        list.appendProperty(&property);
        return;
    }
    // Each row is padded to whole bytes, so 100 pixels of 1 bit take 13 bytes.
    const std::int64_t rawSize = (rowBits + 7) / 8 * d.height;
    const bool unlimited =
        kind == kBitonal && (d.compression == COMPRESSION_CCITTFAX3 || d.compression == COMPRESSION_CCITTFAX4 ||
                             d.compression == COMPRESSION_LZW);
    if (!unlimited) {
        // The size is tested first so that libtiff is not asked for a huge buffer; the setup call
        // then shows whether one of this size can be had. Either failure bars the single strip and
        // moves the choice to strips, even where tiles were picked above.
        if (rawSize > kLargeImage || !TIFFWriteBufferSetup(tiff, nullptr, tmsize_t(rawSize))) {
            property.setOrganizationAllowance(FormatCodecDataOrganization::kSingleStrip, false);
            organization = FormatCodecDataOrganization::kStrips;
        }
    }
    std::int64_t rows = 1;
    if (rowBits > 8) {
        const std::int64_t rowBytes = rowBits / 8;
        // Aims at strips of about 8 KiB, or 100 KiB once a row alone exceeds 8 KiB. Rows of 3000
        // bytes give 2 per strip, rows of 10000 bytes give 10.
        rows = rowBytes > 8192 ? 102400 / rowBytes : 8192 / std::max<std::int64_t>(rowBytes, 1);
        // Rows above 102400 bytes give 0, which must be caught before the division. Images that
        // would make fewer than three full strips also fall back to one row: 200 rows at 81 per
        // strip gives 2.
        if (rows == 0 || std::int64_t(d.height) / rows < 3)
            rows = 1;
    }
    // These layouts are not offered tiles, and a choice of tiles made earlier becomes strips. The
    // JPEG rules below apply just to layouts that miss this test.
    if (depth == 16 || (depth == 32 && d.samplesPerPixel == 1) || (d.bitsPerSample >= 2 && d.bitsPerSample <= 7)) {
        property.setOrganizationAllowance(FormatCodecDataOrganization::kTiles, false);
        if (organization == FormatCodecDataOrganization::kTiles)
            organization = FormatCodecDataOrganization::kStrips;
    } else if (d.compression == COMPRESSION_JPEG) {
        if (d.height < 256)
            property.setOrganizationAllowance(FormatCodecDataOrganization::kStrips, false);
        // JPEG codes blocks of 8 rows, so a shorter strip is raised to 8.
        rows = std::max<std::int64_t>(rows, 8);
        organization = FormatCodecDataOrganization::kSingleStrip;
    }
    // setOrganization refuses barred organizations, so the allowances have to be settled before
    // this call.
    property.setOrganization(organization);
    property.setDefaultRowsPerStrip(int(rows));
    property.setRowsPerStrip(int(rows));
    int edge = 0;
    // Deeper pixels get smaller tiles, which keeps a tile between 32 KiB and 64 KiB at depths 1,
    // 8, 24 and 32: 512 by 512 at 1 bit is 32768 bytes. Depths not listed, such as 48, keep the
    // dimensions the property was built with.
    if (depth == 1)
        edge = 512;
    else if (depth == 4 || depth == 8)
        edge = 256;
    else if (depth == 24 || depth == 32)
        edge = 128;
    if (edge) {
        property.setDefaultTileDimensions(edge, edge);
        property.setTileDimensions(edge, edge);
    }
    list.appendProperty(&property);
}

/// The density in the file's resolution unit (inches unless it names centimetres or none); 1 by 1 when writing,
/// none when a file holds no resolution.
void appendDensity(TIFF* tiff, const DirectoryFields& d, bool writing, TiffFormatCodecPropertySetIterator& list)
{
    Ovin::FormatCodecDensity::Units units = Ovin::FormatCodecDensity::Units(2);
    if (d.resolutionUnit == RESUNIT_NONE)
        units = Ovin::FormatCodecDensity::Units(0);
    else if (d.resolutionUnit == RESUNIT_CENTIMETER)
        units = Ovin::FormatCodecDensity::Units(1);
    TiffDensity density(1.0, 1.0, Ovin::FormatCodecDensity::Units(2));
    density.setUnits(units);
    float x = 0, y = 0;
    if (writing) {
        density.setValues(1.0, 1.0);
        list.appendProperty(&density);
    } else if (TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &x) && TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &y)) {
        density.setValues(x, y);
        list.appendProperty(&density);
    }
}

/// The transparency of colour directories of 24 bits or more: stored alpha when reading, always when writing.
void appendTransparency(const DirectoryFields& d, int depth, bool writing, TiffFormatCodecPropertySetIterator& list)
{
    if (depth < 24)
        return;
    bool transparent = writing;
    if (!writing) {
        // The depth leaves out extra samples, so 8-bit RGB with alpha arrives as 24 with one extra
        // sample. That sample must be declared as alpha; an unspecified one gives no transparency.
        if (depth == 24 && d.extraCount > 0 && d.extra)
            transparent = std::any_of(d.extra, d.extra + d.extraCount, [](std::uint16_t kind) {
                return kind == EXTRASAMPLE_UNASSALPHA || kind == EXTRASAMPLE_ASSOCALPHA;
            });
        else
            transparent = depth == 32 || (d.samplesPerPixel == 4 && d.photometric == PHOTOMETRIC_RGB);
    }
    if (transparent) {
        TiffTransparency transparency;
        list.appendProperty(&transparency);
    }
}

/// The photometric interpretation of gray directories, and the two colours of a 1-bit palette.
void appendColours(TIFF* tiff, const DirectoryFields& d, bool gray, TiffFormatCodecPropertySetIterator& list)
{
    if (gray) {
        TiffPhotometricInterpretation photometric(d.photometric == PHOTOMETRIC_MINISBLACK
                                                      ? TiffPhotometricInterpretation::kMinIsBlack
                                                      : TiffPhotometricInterpretation::kMinIsWhite);
        list.appendProperty(&photometric);
    } else if (d.photometric == PHOTOMETRIC_PALETTE && d.bitsPerSample == 1) {
        std::uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
        // A palette that createTiffIterator has recast as RGB does not get here, so these two
        // colours belong to frames that are not read as RGB.
        if (TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue) && red && green && blue) {
            const std::uint16_t* const map[3] = {red, green, blue};
            // The scale is judged from all six values together. Judged one by one, a dark 16-bit
            // value such as 0x0080 would pass for 8-bit and come out as mid-tone.
            const bool eightBit = std::max({red[0], red[1], green[0], green[1], blue[0], blue[1]}) <= 255;
            Ovin::FormatCodecColorProperty background{Ovin::FormatCodecColorProperty::ColorType(2)};
            background.setColor(mapColour(map, 0, eightBit), Ovin::FormatCodecColorProperty::ColorType(2));
            Ovin::FormatCodecColorProperty foreground{Ovin::FormatCodecColorProperty::ColorType(1)};
            foreground.setColor(mapColour(map, 1, eightBit), Ovin::FormatCodecColorProperty::ColorType(1));
            list.appendProperty(&background);
            list.appendProperty(&foreground);
        }
    }
}

/// The text tags: each one the file holds when reading, all of them empty when writing.
void appendTexts(TIFF* tiff, bool writing, TiffFormatCodecPropertySetIterator& list)
{
    static constexpr struct {
        ttag_t tag;
        TiffFormatCodec::TiffId id;
    } kTexts[] = {
        {TIFFTAG_ARTIST, TiffFormatCodec::kTiffIdArtist},
        {TIFFTAG_COPYRIGHT, TiffFormatCodec::kTiffIdCopyright},
        {TIFFTAG_HOSTCOMPUTER, TiffFormatCodec::kTiffIdHostComputer},
        {TIFFTAG_IMAGEDESCRIPTION, TiffFormatCodec::kTiffIdDescription},
        {TIFFTAG_MAKE, TiffFormatCodec::kTiffIdMake},
        {TIFFTAG_MODEL, TiffFormatCodec::kTiffIdModel},
        {TIFFTAG_SOFTWARE, TiffFormatCodec::kTiffIdSoftware},
        {TIFFTAG_DATETIME, TiffFormatCodec::kTiffIdDateTime},
    };
    for (const auto& entry : kTexts) {
        if (writing) {
            // An empty text is passed and not null, since null would make TiffText take the
            // default text of the identity.
            const Ovin::AsciiStringBuffer empty("");
            TiffText text(entry.id, &empty);
            list.appendProperty(&text);
            continue;
        }
        char* value = nullptr;
        if (TIFFGetField(tiff, entry.tag, &value) && value) {
            const Ovin::AsciiStringBuffer stored(value);
            TiffText text(entry.id, &stored);
            list.appendProperty(&text);
        }
    }
}

void appendSampleRange(TIFF* tiff, TiffFormatCodecPropertySetIterator& list)
{
    std::uint16_t minimum = 0, maximum = 0;
    // Asks for stored values without libtiff's defaults, so a directory lacking either tag gets no
    // range. This runs for writing too.
    if (TIFFGetField(tiff, TIFFTAG_MINSAMPLEVALUE, &minimum) && TIFFGetField(tiff, TIFFTAG_MAXSAMPLEVALUE, &maximum)) {
        TiffSampleRange range;
        range.setRange(minimum, maximum);
        list.appendProperty(&range);
    }
}

void appendSampleFormat(TIFF* tiff, TiffFormatCodecPropertySetIterator& list)
{
    std::uint16_t format = SAMPLEFORMAT_UINT;
    TIFFGetField(tiff, TIFFTAG_SAMPLEFORMAT, &format);
    int value = -1;
    // Untyped samples are reported as unsigned. Formats outside these four, such as the complex
    // ones, leave -1 and add no property.
    if (format == SAMPLEFORMAT_UINT || format == SAMPLEFORMAT_VOID)
        value = 0;
    else if (format == SAMPLEFORMAT_INT)
        value = 1;
    else if (format == SAMPLEFORMAT_IEEEFP)
        value = 2;
    if (value >= 0) {
        TiffSampleFormatProperty property{Ovin::FormatCodecSampleFormatProperty::SampleFormat(value)};
        list.appendProperty(&property);
    }
}

/// The page information the file holds and the association of the directory; a writer offers the association
/// alone.
void appendPageAndAssociation(TIFF* tiff, bool writing, TiffFormatCodecPropertySetIterator& list)
{
    if (writing) {
        TiffAssociation association(Ovin::FormatCodecAssociation::AssociationType(3));
        list.appendProperty(&association);
        return;
    }
    char* document = nullptr;
    char* page = nullptr;
    std::uint16_t number = 0, count = 0;
    const bool hasDocument = TIFFGetField(tiff, TIFFTAG_DOCUMENTNAME, &document) && document;
    const bool hasPage = TIFFGetField(tiff, TIFFTAG_PAGENAME, &page) && page;
    const bool hasNumber = TIFFGetField(tiff, TIFFTAG_PAGENUMBER, &number, &count) != 0;
    // A position by itself does not count as page information; it is read once a name or number is
    // present, and a missing coordinate stays 0.
    const bool pageInformation = hasDocument || hasPage || hasNumber;
    if (pageInformation) {
        // libtiff returns these rationals as float, so they must be read into floats and widened
        // afterwards.
        float fx = 0, fy = 0;
        TIFFGetField(tiff, TIFFTAG_XPOSITION, &fx);
        TIFFGetField(tiff, TIFFTAG_YPOSITION, &fy);
        const double x = fx, y = fy;
        const Ovin::AsciiStringBuffer documentName(hasDocument ? document : "");
        const Ovin::AsciiStringBuffer pageName(hasPage ? page : "");
        // -1 marks an absent page number or count, because 0 is a value the tag can hold.
        TiffPageInformation information(&documentName, &pageName, hasNumber ? number : -1, hasNumber ? count : -1, &x,
                                        &y);
        list.appendProperty(&information);
    }
    std::uint32_t subfile = 0;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SUBFILETYPE, &subfile);
    int association = -1;
    // The first flag that matches decides: reduced image, then page, then mask. A subfile type of
    // 3, reduced image and page together, gives 0. With no flag set, page information makes the
    // directory a page, and without that no association is added.
    if (subfile & FILETYPE_REDUCEDIMAGE)
        association = 0;
    else if (subfile & FILETYPE_PAGE)
        association = 1;
    else if (subfile & FILETYPE_MASK)
        association = 2;
    else if (pageInformation)
        association = 1;
    if (association >= 0) {
        TiffAssociation property{Ovin::FormatCodecAssociation::AssociationType(association)};
        list.appendProperty(&property);
    }
}

} // namespace

// Gives the no-data value as a double, or false when the tag is absent or does not start with a
// number.
bool readTiffNoData(TIFF* tiff, double& value)
{
    if (!parseNumber(noDataText(tiff), value))
        return false;
    // Float samples are compared with the value as a float holds it.
    std::uint16_t format = SAMPLEFORMAT_UINT, bits = 1;
    TIFFGetField(tiff, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    // Text such as 0.1 has no exact float, so the double would never equal a 32-bit sample unless
    // narrowed the same way. NaN fails the comparison and passes through unchanged, as do
    // infinities and finite values beyond float's range.
    if (format == SAMPLEFORMAT_IEEEFP && bits == 32 && std::fabs(value) <= 3.4028234663852886e38)
        value = static_cast<float>(value);
    return true;
}

// The caller owns the returned list. `layout` may be null: a reader then derives one from the
// directory, while a writer works from the raw tags.
TiffFormatCodecPropertySetIterator* createTiffIterator(TIFF* tiff, bool lzwAllowed, bool writing,
                                                       const TiffFrameLayout* layout)
{
    auto list = std::make_unique<TiffFormatCodecPropertySetIterator>();
    DirectoryFields d;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_IMAGELENGTH, &d.height);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_IMAGEWIDTH, &d.width);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &d.samplesPerPixel);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &d.bitsPerSample);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &d.resolutionUnit);
    // A missing photometric tag is taken as 0, which is min-is-white, and so as gray.
    if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &d.photometric))
        d.photometric = 0;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &d.extraCount, &d.extra);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &d.compression);
    // Declared at this level because `layout` and d.extra may point into it until the last helper
    // has run.
    TiffFrameLayout own;
    if (!writing && !layout) {
        own = TiffFrameLayout::make(TiffDirectoryInfo::read(tiff), 0);
        layout = &own;
    }
    if (layout) {
        // The frame's view of the directory: a colour frame is described as colour, of the samples it reads.
        d.photometric = layout->info.photometric;
        d.extraCount = std::uint16_t(layout->info.extraCount());
        // The cast merely fits the field's type; the helpers read these values and do not change
        // them.
        d.extra = d.extraCount ? const_cast<std::uint16_t*>(layout->info.extraSamples.data()) : nullptr;
        if (layout->model == Ovin::DataModelAttributes::kModelRgb &&
            (layout->info.gray() || layout->info.photometric == PHOTOMETRIC_PALETTE))
            d.photometric = PHOTOMETRIC_RGB;
    }
    const bool gray = d.photometric == PHOTOMETRIC_MINISWHITE || d.photometric == PHOTOMETRIC_MINISBLACK;
    // Colour depth counts the samples that are not extra: 8 bits with 4 samples and 1 extra gives
    // 24. The lower bound keeps the depth from going negative when a file lists more extra samples
    // than samples.
    int depth = gray ? d.bitsPerSample : d.bitsPerSample * std::max(int(d.samplesPerPixel) - d.extraCount, 0);
    // A frame read as RGB goes by the bits it uses, since a palette or gray directory's own depth
    // would describe the stored indices or levels.
    if (layout && layout->model == Ovin::DataModelAttributes::kModelRgb)
        depth = layout->bitsUsed;
    const int kind = gray ? (d.bitsPerSample == 1 ? kBitonal : kGray) : kColour;

    appendDensity(tiff, d, writing, *list);
    appendTransparency(d, depth, writing, *list);
    appendColours(tiff, d, gray, *list);
    TiffCompression compression(depth, d.photometric, d.samplesPerPixel, TiffCompressionType::fromCode(d.compression),
                                writing, lzwAllowed);
    list->appendProperty(&compression);
    appendOrganization(tiff, d, depth, kind, writing, *list);
    if (kind == kBitonal) {
        // Offered as most significant bit first in both modes; the directory's own fill order tag
        // is not consulted.
        TiffFillOrder order(TiffFillOrder::kMsbFirst);
        list->appendProperty(&order);
    }
    appendTexts(tiff, writing, *list);
    // The library in use keeps no gray response curve, so reading finds none.
    if (kind == kGray && writing) {
        TiffGrayResponseCurve curve;
        list->appendProperty(&curve);
    }
    appendSampleRange(tiff, *list);
    appendSampleFormat(tiff, *list);
    if (writing) {
        // A writer is offered the property with no value set, while a reader gets one when the
        // stored text yields a usable value.
        TiffVoidDataProperty property;
        list->appendProperty(&property);
    } else {
        appendNoData(tiff, d.bitsPerSample, *list);
    }
    appendPageAndAssociation(tiff, writing, *list);
    return list.release();
}
