/*
 * Carries tag values between libtiff and a typed run of bytes, and writes the no-data text.
 * Reading goes from a tag name through `tagId` to libtiff's field description, which decides how
 * `TIFFGetField` must be called, and `makeTag` builds the property from the result. `write` goes
 * the other way and asks the field for type, count and width before calling `TIFFSetField`. Both
 * libtiff calls are variadic, so the compiler cannot catch arguments that do not match the field;
 * the checks here have to.
 */
#include "formats/tiff/TiffPrivateTags.h"

#include "base/ByteOrder.h"
#include "formats/tiff/TiffHandle.h"

#include <tiffio.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr ttag_t kNoDataTag = 42113;
/// Longer no-data texts are refused: a number never needs them.
constexpr std::size_t kMaxNoDataText = 255;

constexpr unsigned kPrivateTagName = 14175;
constexpr std::size_t kPrefixLength = 18;
constexpr std::size_t kTagDigits = 5;
/// Counts of tags that this codec registers itself travel as 16 bits.
constexpr std::uint32_t kLargestRegisteredCount = 0xFFFF;

/// Item sizes of the TIFF field types 1 to 12, as this codec holds them.
constexpr std::array<int, 13> kItemSizes = {0, 1, 1, 2, 4, 4, 1, 1, 2, 4, 4, 4, 8};

// Rationals are held here as one float each, while libtiff may deal in doubles for them, so
// reading and writing both ask this before comparing widths.
bool isRational(int type)
{
    return type == TIFF_RATIONAL || type == TIFF_SRATIONAL;
}

/// The handle's field for the no-data tag, registered as a counted text where nothing in the process has
/// registered it yet.
const TIFFField* noDataField(TIFF* tiff)
{
    // A field registered earlier is used with whatever type and count convention it has, so the
    // caller has to check both.
    if (const TIFFField* field = TIFFFindField(tiff, kNoDataTag, TIFF_ANY))
        return field;
    static const TIFFFieldInfo kInfo[] = {
        {kNoDataTag, TIFF_VARIABLE2, TIFF_VARIABLE2, TIFF_ASCII, FIELD_CUSTOM, 1, 1, const_cast<char*>("NoData")}};
    // Zero is success here, unlike `TIFFSetField`, which returns 1 for it.
    if (TIFFMergeFieldInfo(tiff, kInfo, 1) != 0)
        return nullptr;
    return TIFFFindField(tiff, kNoDataTag, TIFF_ANY);
}

/// Whether the current directory holds `tag` as a custom field.
bool holdsCustomTag(TIFF* tiff, std::uint32_t tag)
{
    // This list holds only the custom tags present in the directory. Tags that libtiff keeps in
    // members of its own, such as the image width, are not in it.
    const int count = TIFFGetTagListCount(tiff);
    for (int i = 0; i < count; ++i)
        if (TIFFGetTagListEntry(tiff, i) == tag)
            return true;
    return false;
}

/// A property made from the values libtiff hands out: `elementSize` bytes an item, doubles for rationals of 8.
std::unique_ptr<TiffPrivateTag> makeTag(std::uint16_t tag, int type, std::uint32_t count, const void* values,
                                        int elementSize)
{
    // A null pointer is accepted only together with a count of zero.
    if (type < TIFF_BYTE || type > TIFF_DOUBLE || (count > 0 && !values))
        return nullptr;
    auto made = std::make_unique<TiffPrivateTag>(tag, TiffPrivateTag::TiffDataType(type));
    const int held = TiffPrivateTag::itemSize(TiffPrivateTag::TiffDataType(type));
    // Eight bytes an item means doubles. Each is rounded to a float, so three rationals arrive as
    // 24 bytes and are kept as 12.
    if (isRational(type) && elementSize == 8) {
        std::vector<float> narrowed(count);
        const auto* bytes = static_cast<const unsigned char*>(values);
        for (std::uint32_t i = 0; i < count; ++i) {
            narrowed[i] = static_cast<float>(Ovin::loadUnaligned<double>(bytes + std::size_t(i) * 8));
        }
        return made->setValue(narrowed.data(), count) ? std::move(made) : nullptr;
    }
    // Any other difference in width would make the copy step through the values at the wrong
    // distance, so it is refused.
    if (elementSize != held)
        return nullptr;
    return made->setValue(static_cast<const unsigned char*>(values), count) ? std::move(made) : nullptr;
}

} // namespace

// Sets the text in the handle's current directory; it reaches the file when libtiff writes that
// directory. False for null, empty or overlong text, or when the tag is registered with a type
// other than text.
bool writeTiffNoDataText(TIFF* tiff, const char* text)
{
    if (!tiff || !text)
        return false;
    // Looking one byte past the limit tells a text of 255 characters, which passes, from a longer
    // one, which gives 256, without scanning further.
    const std::size_t length = strnlen(text, kMaxNoDataText + 1);
    if (length == 0 || length > kMaxNoDataText)
        return false;
    const TIFFField* field = noDataField(tiff);
    if (!field || TIFFFieldDataType(field) != TIFF_ASCII)
        return false;
    // A field without a count takes the text pointer as its first value; a count passed there
    // would be read as the pointer.
    if (!TIFFFieldPassCount(field))
        return TIFFSetField(tiff, kNoDataTag, text) == 1;
    // Counted texts carry their terminator; libtiff takes the count as 32 bits for text fields.
    const auto count = static_cast<std::uint32_t>(length + 1);
    // For "-9999" the length is 5 and the count passed is 6.
    return TIFFSetField(tiff, kNoDataTag, count, text) == 1;
}

TiffPrivateTag::TiffPrivateTag(unsigned short tag, TiffDataType type)
    : TiffProperty(TiffFormatCodec::kTiffIdPrivateTag), tag_(tag), type_(type)
{
    identifier_ = Ovin::kPropertyCodecSpecific;
    dataType_ = kDataRaw;
    usage_ = kUsageReadWrite;
    level_ = 1;
    setTexts(kPrivateTagName, kPrivateTagName + 1);
}

// Zero for a type outside 1 to 12, so that nothing indexes past the table.
int TiffPrivateTag::itemSize(TiffDataType type)
{
    return type >= kByte && type <= kDouble ? kItemSizes[std::size_t(type)] : 0;
}

// Multiplied in 64 bits: 600 million doubles take 4.8 billion bytes, more than 32 bits can hold.
std::uint64_t TiffPrivateTag::numDataBytes() const
{
    return std::uint64_t(count_) * std::uint64_t(itemSize(type_));
}

// Copies `count` items of this tag's type, so `values` must hold `count` times `itemSize` bytes.
// An empty value may come with a null pointer and is still valid.
bool TiffPrivateTag::store(const void* values, std::uint32_t count)
{
    const std::uint64_t bytes = std::uint64_t(count) * std::uint64_t(itemSize(type_));
    if (bytes > 0 && !values)
        return false;
    try {
        bytes_.assign(static_cast<const unsigned char*>(values), static_cast<const unsigned char*>(values) + bytes);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Count and validity change only once the copy has succeeded, so running out of memory never
    // marks a new value as held.
    count_ = count;
    valid_ = true;
    return true;
}

// Copies as much as fits and returns true even when that is only a part. With 12 bytes held, a
// capacity of 2 items of 4 bytes receives the first 8; with more room than data, the rest of `out`
// stays untouched.
bool TiffPrivateTag::load(void* out, std::size_t elementSize, std::uint32_t capacity) const
{
    if (!out || !valid_)
        return false;
    const std::uint64_t room = std::uint64_t(capacity) * elementSize;
    const std::size_t bytes = std::size_t(std::min<std::uint64_t>(room, bytes_.size()));
    if (bytes > 0)
        std::memcpy(out, bytes_.data(), bytes);
    return true;
}

// Sets the value on the handle's current directory, in the form that the tag's registered field
// expects: counted, by pointer, or as a single promoted value. False when there is no valid value
// or when type, width or count do not fit the field.
bool TiffPrivateTag::write(TIFF* tiff) const
{
    if (!tiff || !valid_)
        return false;
    const bool ascii = type_ == kAscii;
    const int type = type_ >= kByte && type_ <= kDouble ? int(type_) : TIFF_UNDEFINED;
    // An existing registration is used as it is. Only an unknown tag is registered here, with this
    // value's type.
    const TIFFField* field = TIFFFindField(tiff, tag_, TIFF_ANY);
    if (!field) {
        // libtiff keeps the name pointer: a literal lives as long as the handle.
        const TIFFFieldInfo info = {tag_,
                                    TIFF_VARIABLE,
                                    TIFF_VARIABLE,
                                    TIFFDataType(type),
                                    FIELD_CUSTOM,
                                    1,
                                    static_cast<unsigned char>(ascii ? 0 : 1),
                                    const_cast<char*>("PrivateTag")};
        if (TIFFMergeFieldInfo(tiff, &info, 1) != 0)
            return false;
        field = TIFFFindField(tiff, tag_, TIFF_ANY);
    }
    if (!field || int(TIFFFieldDataType(field)) != type)
        return false;
    if (ascii) {
        // A terminated copy, cut at the first zero byte.
        const auto* text = reinterpret_cast<const char*>(bytes_.data());
        // Held bytes "ab", zero, "cd" become "ab", and the count below is 3 with the terminator.
        const std::string terminated(text, strnlen(text, bytes_.size()));
        if (!TIFFFieldPassCount(field))
            return TIFFSetField(tiff, tag_, terminated.c_str()) == 1;
        const std::uint32_t count = std::uint32_t(terminated.size() + 1);
        // Only `TIFF_VARIABLE2` fields carry 32-bit counts. A count of 65536 read back through 16
        // bits would come out as 0.
        if (TIFFFieldWriteCount(field) != TIFF_VARIABLE2 && count > kLargestRegisteredCount)
            return false;
        return TIFFSetField(tiff, tag_, count, terminated.c_str()) == 1;
    }
    // The values in the width libtiff stores them: rationals may be doubles.
    const int stored = TIFFFieldSetGetSize(field);
    std::vector<double> widened;
    const void* values = bytes_.data();
    // Here the held floats are widened into an array that has to live until `TIFFSetField` has
    // copied it, hence its place outside this block.
    if (isRational(type) && stored == 8) {
        widened.resize(count_);
        for (std::uint32_t i = 0; i < count_; ++i) {
            widened[i] = Ovin::loadUnaligned<float>(bytes_.data() + std::size_t(i) * 4);
        }
        values = widened.data();
    } else if (stored != itemSize(type_)) {
        return false;
    }
    if (TIFFFieldPassCount(field)) {
        if (TIFFFieldWriteCount(field) != TIFF_VARIABLE2 && count_ > kLargestRegisteredCount)
            return false;
        return TIFFSetField(tiff, tag_, count_, values) == 1;
    }
    // Without a count argument libtiff takes the number of items from the field, so the count held
    // must match it: a field of 3 needs exactly 3 values, as fewer would be read past their end.
    // Variable and per-sample fields are accepted here with one value only.
    const int expected = TIFFFieldWriteCount(field);
    if (expected == TIFF_VARIABLE || expected == TIFF_VARIABLE2 || expected == TIFF_SPP || expected > 1) {
        if (count_ != std::uint32_t(expected > 1 ? expected : 1))
            return false;
        return TIFFSetField(tiff, tag_, values) == 1;
    }
    if (count_ != 1)
        return false;
    // One value, passed as the variadic call promotes it.
    const unsigned char* b = bytes_.data();
    // Variadic arguments narrower than int travel as int, and floats as double. The signed cases
    // go through their own type first so that the sign survives: the byte 0xFF becomes -1 for
    // `TIFF_SBYTE` but 255 for `TIFF_BYTE`.
    switch (type) {
    case TIFF_BYTE:
    case TIFF_UNDEFINED: return TIFFSetField(tiff, tag_, int(b[0])) == 1;
    case TIFF_SBYTE: return TIFFSetField(tiff, tag_, int(static_cast<std::int8_t>(b[0]))) == 1;
    case TIFF_SHORT: return TIFFSetField(tiff, tag_, int(Ovin::loadUnaligned<std::uint16_t>(b))) == 1;
    case TIFF_SSHORT: return TIFFSetField(tiff, tag_, int(Ovin::loadUnaligned<std::int16_t>(b))) == 1;
    case TIFF_LONG: return TIFFSetField(tiff, tag_, Ovin::loadUnaligned<std::uint32_t>(b)) == 1;
    case TIFF_SLONG: return TIFFSetField(tiff, tag_, Ovin::loadUnaligned<std::int32_t>(b)) == 1;
    case TIFF_DOUBLE: return TIFFSetField(tiff, tag_, Ovin::loadUnaligned<double>(b)) == 1;
    // Floats and both rational types end here. They are read from the held floats, not from
    // `widened`.
    default: return TIFFSetField(tiff, tag_, double(Ovin::loadUnaligned<float>(b))) == 1;
    }
}

void TiffPrivateTagHandler::getPrivateTagName(unsigned short tag, Ovin::StringBuffer& name)
{
    // A longer result would be cut to 31 characters and a terminator.
    char text[32];
    std::snprintf(text, sizeof text, mscszPrefixFormat, int(tag));
    name = Ovin::AsciiStringBuffer(text);
}

bool TiffPrivateTagHandler::isPrivateTag(const Ovin::StringBuffer& name)
{
    return tagId(name) != 0;
}

// The tag number in an eight-bit name made of the prefix and five digits, or 0 for anything else.
// Zero can stand for failure because it is never accepted as a tag.
unsigned short TiffPrivateTagHandler::tagId(const Ovin::StringBuffer& name)
{
    if (name.type() != Ovin::StringBuffer::kEightBit || !name.data() || name.numDataBytes() <= 0)
        return 0;
    const auto* bytes = reinterpret_cast<const char*>(name.data());
    // The name may or may not be terminated within its bytes; either way nothing behind a zero
    // byte counts.
    const std::size_t length = strnlen(bytes, std::size_t(name.numDataBytes()));
    if (length < kPrefixLength + kTagDigits || std::memcmp(bytes, mscszPrefix, kPrefixLength) != 0)
        return 0;
    unsigned value = 0;
    for (std::size_t i = 0; i < kTagDigits; ++i) {
        const char c = bytes[kPrefixLength + i];
        if (c < '0' || c > '9')
            return 0;
        value = value * 10 + unsigned(c - '0');
    }
    // Five digits reach 99999, so "65000" gives 65000 while "70000" and "00000" give 0.
    return value >= 1 && value <= 0xFFFF ? static_cast<unsigned short>(value) : 0;
}

// Opens the file for this call only and reads from its first directory, where a newly opened
// handle stands. Null when the name is no private tag or the file cannot be opened.
std::unique_ptr<TiffPrivateTag> TiffPrivateTagHandler::getTag(const Ovin::StringBuffer& fileName,
                                                              const Ovin::StringBuffer& name) const
{
    if (!isPrivateTag(name) || !fileName.data() || fileName.numDataBytes() <= 0)
        return nullptr;
    const auto* bytes = reinterpret_cast<const char*>(fileName.data());
    const std::string path(bytes, strnlen(bytes, std::size_t(fileName.numDataBytes())));
    auto handle = TiffHandle::openFile(path.c_str());
    if (!handle)
        return nullptr;
    return getTag(handle->get(), name);
}

// Reads from the directory that the handle currently stands on, without changing it.
std::unique_ptr<TiffPrivateTag> TiffPrivateTagHandler::getTag(TIFF* tiff, const Ovin::StringBuffer& name) const
{
    const unsigned short tag = tagId(name);
    // A registered field says only that libtiff knows the tag, not that this directory has it, so
    // presence is checked separately.
    if (!tiff || tag == 0 || !holdsCustomTag(tiff, tag))
        return nullptr;
    const TIFFField* field = TIFFFindField(tiff, tag, TIFF_ANY);
    if (!field)
        return nullptr;
    const int type = int(TIFFFieldDataType(field));
    const int elementSize = TIFFFieldSetGetSize(field);
    // Room for whatever width libtiff writes a count or a value in.
    std::uint64_t scalar = 0;
    std::uint32_t count32 = 0;
    void* values = nullptr;
    // The field dictates the width of the count that libtiff writes through the pointer, so the
    // variable must match it. A field reporting any width but 2 or 4 bytes is refused.
    if (TIFFFieldPassCount(field)) {
        const int countSize = TIFFFieldSetGetCountSize(field);
        if (countSize == 4) {
            if (TIFFGetField(tiff, tag, &count32, &values) != 1)
                return nullptr;
        } else if (countSize == 2) {
            auto* count16 = reinterpret_cast<std::uint16_t*>(&count32);
            if (TIFFGetField(tiff, tag, count16, &values) != 1)
                return nullptr;
            count32 = *count16;
        } else {
            return nullptr;
        }
        return makeTag(tag, type, count32, values, elementSize);
    }
    if (type == TIFF_ASCII) {
        const char* text = nullptr;
        if (TIFFGetField(tiff, tag, &text) != 1 || !text)
            return nullptr;
        // Uncounted text comes without a length. The terminator is counted as in counted text, so
        // "abc" gives 4.
        const std::size_t length = std::strlen(text) + 1;
        if (length > 0xFFFFFFFFu)
            return nullptr;
        return makeTag(tag, type, std::uint32_t(length), text, 1);
    }
    // Above 1, libtiff hands out a pointer to its own array of that fixed length. At exactly 1 it
    // writes the value itself into the variable given.
    const int readCount = TIFFFieldReadCount(field);
    if (readCount > 1) {
        if (TIFFGetField(tiff, tag, &values) != 1)
            return nullptr;
        return makeTag(tag, type, std::uint32_t(readCount), values, elementSize);
    }
    // Variable and per-sample counts are negative constants and end here, as do values that would
    // overrun the eight bytes of `scalar`.
    if (readCount != 1 || elementSize <= 0 || elementSize > int(sizeof scalar))
        return nullptr;
    if (TIFFGetField(tiff, tag, &scalar) != 1)
        return nullptr;
    // libtiff wrote from the first byte of `scalar`, so reading `elementSize` bytes from there is
    // right in either byte order.
    return makeTag(tag, type, 1, &scalar, elementSize);
}
