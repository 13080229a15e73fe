/*
 * Writes small TIFF files with libtiff, reads them back through the codec's classes and checks
 * that private tags, the no-data text and georeferences survive. Helpers build each file in a
 * temporary directory and close it before a reader opens it by path or as a stream. Private tags
 * are addressed by a generated name, which serves as the key for both the tag handler and a
 * frame's properties. The QRM cases append a small block directory to a finished file and let a
 * tag point at it, while the side-file case puts a world file next to the image.
 */
#include "formats/tiff/TiffPrivateTags.h"
#include "formats/tiff/TiffProperties.h"
#include "formats/tiff/TiffPropertySet.h"
#include "formats/tiff/TiffReadFileFrame.h"

#include "support/Files.h"
#include "support/MemoryStream.h"
#include "support/Rows.h"

#include <ovin/base/FileSpecifier.h>
#include <ovin/codec/FormatCodecCorrelation.h>
#include <ovin/codec/ReadImageFileFrameInterface.h>
#include <ovin/codec/ReadImageFileInterface.h>
#include <ovin/codec/RowIteratorInterface.h>
#include <ovin/codec/WriteImageFileFrameInterface.h>
#include <ovin/codec/WriteImageFileInterface.h>
#include <ovin/formats/tiff/TiffFormatCodec.h>
#include <ovin/pixel/DataBuffer.h>

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <bit>
#include <clocale>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// Has to be the tag that TiffVoidDataProperty writes, since storedText looks up the text by this
// number.
constexpr ttag_t kNoDataTag = 42113;

/// Registers the no-data tag as an uncounted text, as another library in the process may have done.
void registerUncounted(TIFF* tiff)
{
    // The two -1 are libtiff's variable counts, and the 0 before the name says that no count is
    // passed. TIFFSetField and TIFFGetField then take a single text pointer for this tag, where a
    // counted field takes a count and a pointer.
    static const TIFFFieldInfo kInfo[] = {
        {kNoDataTag, -1, -1, TIFF_ASCII, FIELD_CUSTOM, 1, 0, const_cast<char*>("NoData")}};
    ASSERT_EQ(TIFFMergeFieldInfo(tiff, kInfo, 1), 0);
}

/// Writes a one-sample float image whose no-data property holds `value`.
void writeFloatImage(const std::string& path, float value, bool uncounted)
{
    TIFF* out = TIFFOpen(path.c_str(), "w");
    ASSERT_TRUE(out);
    // Registration has to come before the property is written, so that the write meets the tag in
    // its uncounted form.
    if (uncounted)
        registerUncounted(out);
    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, 4);
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, 2);
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 32);
    TIFFSetField(out, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
    TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, 2);
    TiffVoidDataProperty property;
    ASSERT_TRUE(property.setDataType(Ovin::FormatCodecVoidDataProperty::kFloat));
    ASSERT_TRUE(property.setValue(value));
    // Sets the tag on the open directory, which reaches the file when TIFFClose writes it.
    EXPECT_TRUE(property.write(out));
    std::vector<float> row(4, 0.0f);
    for (std::uint32_t y = 0; y < 2; ++y)
        ASSERT_EQ(TIFFWriteScanline(out, row.data(), y, 0), 1);
    TIFFClose(out);
}

/// The raw text of the tag as stored in the file, read back as an anonymous counted field.
std::string storedText(const std::string& path)
{
    // No registration happens on this handle, so libtiff makes up a field for the unknown tag, and
    // such fields carry a count.
    TIFF* in = TIFFOpen(path.c_str(), "r");
    if (!in)
        return {};
    std::string text;
    std::uint32_t count = 0;
    const char* data = nullptr;
    const TIFFField* field = TIFFFindField(in, kNoDataTag, TIFF_ANY);
    // TIFFGetField is variadic and cannot check its arguments, so the count and pointer pair may
    // be passed only after the field is known to be counted. strnlen then drops the stored
    // terminator without reading past the count. A file without the tag gives an empty string.
    if (field && TIFFFieldPassCount(field) && TIFFGetField(in, kNoDataTag, &count, &data) && data)
        text.assign(data, strnlen(data, count));
    TIFFClose(in);
    return text;
}

// Returns the first no-data value that the property iterator can deliver. The uncounted flag
// chooses how libtiff knows the tag while it reads the directory.
bool readNoData(const std::string& path, bool uncounted, float& value)
{
    TIFF* in = nullptr;
    if (uncounted) {
        // Register before the directory is read, so the tag comes in uncounted.
        in = TIFFOpen(path.c_str(), "rh");
        if (!in)
            return false;
        registerUncounted(in);
        // Now loads the first directory, with the registration in force.
        TIFFSetDirectory(in, 0);
    } else {
        in = TIFFOpen(path.c_str(), "r");
    }
    if (!in)
        return false;
    std::unique_ptr<TiffFormatCodecPropertySetIterator> list(createTiffIterator(in, true, false));
    bool found = false;
    // Ends at the first no-data property whose getValue succeeds; one that fails does not stop the
    // search.
    for (list->start(); !list->endOfList() && !found; list->step())
        if (auto* noData = dynamic_cast<TiffVoidDataProperty*>(list->openProperty()))
            found = noData->getValue(value);
    TIFFClose(in);
    return found;
}

TEST(TiffPrivateTags, NoDataRoundTripsCountedAndUncounted)
{
    // One value with the way its tag is known on each side, and a numeric locale to run under, or
    // null to keep the current one.
    struct Case {
        float value;
        bool uncountedWrite, uncountedRead;
        const char* numericLocale;
    };
    // The first four cases cover the four pairings of counted and uncounted. The last repeats the
    // first in a locale that writes a decimal comma. All the values are exact in a float, so the
    // comparison below can demand equality.
    const Case cases[] = {
        {-9999.5f, false, false, nullptr}, {-32768.0f, true, true, nullptr},       {0.25f, true, false, nullptr},
        {1.5e6f, false, true, nullptr},    {-9999.5f, false, false, "de_DE.utf8"},
    };
    Testing::TempDir dir;
    int index = 0;
    for (const Case& c : cases) {
        const std::string path = dir.file("nodata" + std::to_string(index++) + ".tif");
        // Copied into a string, because a later setlocale call may overwrite the text that this
        // one returns.
        std::string saved = std::setlocale(LC_NUMERIC, nullptr);
        // setlocale returns null and changes nothing when the locale is not installed, so the case
        // can be left here without restoring.
        if (c.numericLocale && !std::setlocale(LC_NUMERIC, c.numericLocale))
            continue;
        writeFloatImage(path, c.value, c.uncountedWrite);
        float value = 0;
        const bool found = readNoData(path, c.uncountedRead, value);
        // Restored ahead of the assertion, which would otherwise leave the test with the comma
        // locale still set for the whole process.
        std::setlocale(LC_NUMERIC, saved.c_str());
        ASSERT_TRUE(found) << path;
        EXPECT_EQ(value, c.value) << path;
        if (c.numericLocale) {
            // Formatting by this locale would store "-9999,5"; the file has to hold a point
            // whatever the locale.
            EXPECT_EQ(storedText(path).find(','), std::string::npos);
        }
    }
}

TEST(TiffPrivateTags, NoDataTextIsBoundedAndRequired)
{
    Testing::TempDir dir;
    TIFF* out = TIFFOpen(dir.file("refused.tif").c_str(), "w");
    ASSERT_TRUE(out);
    // Null, empty and overlong texts are refused, and a short one is still taken on the same
    // handle afterwards. The exact limit is not fixed here: 300 characters are too many and two
    // are fine.
    EXPECT_FALSE(writeTiffNoDataText(out, nullptr));
    EXPECT_FALSE(writeTiffNoDataText(out, ""));
    EXPECT_FALSE(writeTiffNoDataText(out, std::string(300, '9').c_str()));
    EXPECT_TRUE(writeTiffNoDataText(out, "-1"));
    TIFFClose(out);
}

// Builds the name under which a private tag is looked up, as getTag and a frame's getProperty take
// it.
Ovin::StringBuffer tagName(unsigned short tag)
{
    Ovin::StringBuffer name;
    TiffPrivateTagHandler::getPrivateTagName(tag, name);
    return name;
}

// Stops at the first zero byte or at the end of the buffer, so it works whether or not the byte
// count includes a terminator.
std::string textOf(const Ovin::StringBuffer& s)
{
    return std::string(reinterpret_cast<const char*>(s.data()),
                       strnlen(reinterpret_cast<const char*>(s.data()), std::size_t(s.numDataBytes())));
}

TEST(TiffPrivateTags, NamesCarryFiveDigits)
{
    EXPECT_EQ(textOf(tagName(7)), "$TIFF_Private_Tag#00007");
    EXPECT_EQ(textOf(tagName(33535)), "$TIFF_Private_Tag#33535");
    struct Case {
        const char* name;
        unsigned short tag;
    };
    // Five digits are needed and five are read: 123456 gives 12345, while 123 and 12a45 give 0.
    // 65535 is the largest 16-bit tag, so 65536 gives 0 instead of wrapping. 0 also means no tag,
    // which is why the well-formed name ending in 00000 counts as none.
    const Case cases[] = {
        {"$TIFF_Private_Tag#00007", 7},      {"$TIFF_Private_Tag#00000", 0},     {"$TIFF_Private_Tag#123", 0},
        {"$TIFF_Private_Tag#123456", 12345}, {"$TIFF_Private_Tag#65535", 65535}, {"$TIFF_Private_Tag#65536", 0},
        {"$TIFF_Private_Tag#12a45", 0},      {"TIFF_Private_Tag#00007", 0},      {"", 0},
    };
    for (const Case& c : cases) {
        const Ovin::AsciiStringBuffer name(c.name);
        EXPECT_EQ(TiffPrivateTagHandler::tagId(name), c.tag) << c.name;
        EXPECT_EQ(TiffPrivateTagHandler::isPrivateTag(name), c.tag != 0) << c.name;
    }
    // The same bytes as a wide text are no private-tag name.
    Ovin::StringBuffer wide = tagName(7);
    // Only the declared encoding differs from the name built above, so a refusal can come from
    // nothing else.
    Ovin::StringBuffer other(wide.numDataBytes(), wide.data(), Ovin::StringBuffer::kWide);
    EXPECT_FALSE(TiffPrivateTagHandler::isPrivateTag(other));
}

/// Writes a small gray image; `before` sets tags on its directory.
template <class F> void writeGray(const std::string& path, F before, const char* mode = "w")
{
    TIFF* out = TIFFOpen(path.c_str(), mode);
    ASSERT_TRUE(out);
    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, 8);
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, 2);
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, 2);
    // Runs after the basic fields and before the first scanline, so what it sets goes into this
    // image's directory. An ASSERT inside it leaves the callback alone, and the image is still
    // written.
    before(out);
    std::vector<std::uint8_t> row(8, 0x40);
    for (std::uint32_t y = 0; y < 2; ++y)
        ASSERT_EQ(TIFFWriteScanline(out, row.data(), y, 0), 1);
    TIFFClose(out);
}

TEST(TiffPrivateTags, EveryTypeRoundTripsThroughTheFile)
{
    struct Case {
        unsigned short tag;
        TiffPrivateTag::TiffDataType type;
        std::vector<std::uint8_t> bytes; ///< the stored value, in the machine's order
    };
    // Appends the memory bytes of each argument in turn. The argument's type sets its width, hence
    // the casts in the table: on a little-endian machine std::uint16_t(1), std::uint16_t(65535)
    // becomes 01 00 FF FF.
    auto bytesOf = [](auto... values) {
        std::vector<std::uint8_t> out;
        (
            [&](auto v) {
                const auto* b = reinterpret_cast<const std::uint8_t*>(&v);
                out.insert(out.end(), b, b + sizeof v);
            }(values),
            ...);
        return out;
    };
    // One entry for each value type, under consecutive tag numbers. Rationals are held in memory
    // as floats, four bytes an item, and the ones chosen are exact fractions such as 13/4 for
    // 3.25, so they come back bit for bit.
    const std::vector<Case> cases = {
        {60001, TiffPrivateTag::kByte, {1, 2, 250}},
        {60002, TiffPrivateTag::kAscii, {'a', 'b', 'c', 0}},
        {60003, TiffPrivateTag::kShort,
         bytesOf(std::uint16_t(1), std::uint16_t(65535), std::uint16_t(7), std::uint16_t(9))},
        {60004, TiffPrivateTag::kLong, bytesOf(std::uint32_t(4000000000u))},
        {60005, TiffPrivateTag::kRational, bytesOf(0.5f, 3.25f, 100.0f)},
        {60006, TiffPrivateTag::kSByte, {0x80, 0x7F}},
        {60007, TiffPrivateTag::kUndefined, {0, 1, 2, 3, 4}},
        {60008, TiffPrivateTag::kSShort, bytesOf(std::int16_t(-300))},
        {60009, TiffPrivateTag::kSLong, bytesOf(std::int32_t(-70000), std::int32_t(5))},
        {60010, TiffPrivateTag::kSRational, bytesOf(-0.25f)},
        {60011, TiffPrivateTag::kFloat, bytesOf(1.5f, -2.0f)},
        {60012, TiffPrivateTag::kDouble, bytesOf(1.0 / 3.0)},
    };
    // Plain w writes in the machine's byte order and wb always in big-endian order. On a
    // little-endian machine the second pass therefore needs a byte swap each way, and the values
    // must still come back in machine order.
    for (const char* mode : {"w", "wb"}) {
        Testing::TempDir dir;
        const std::string path = dir.file("tags.tif");
        writeGray(
            path,
            [&](TIFF* out) {
                for (const Case& c : cases) {
                    TiffPrivateTag tag(c.tag, c.type);
                    // setValue takes a number of items, not bytes: the 12 bytes of three rationals
                    // divided by an item size of 4 give 3.
                    const auto count = std::uint32_t(c.bytes.size() / std::size_t(TiffPrivateTag::itemSize(c.type)));
                    ASSERT_TRUE(tag.setValue(c.bytes.data(), count));
                    EXPECT_EQ(tag.numDataBytes(), c.bytes.size());
                    EXPECT_TRUE(tag.write(out)) << c.tag;
                }
            },
            mode);
        for (const Case& c : cases) {
            // The handler is given only a path and a name, so it relies on the file that writeGray
            // has already closed.
            std::unique_ptr<TiffPrivateTag> read =
                TiffPrivateTagHandler().getTag(Ovin::AsciiStringBuffer(path.c_str()), tagName(c.tag));
            ASSERT_TRUE(read) << c.tag << " " << mode;
            EXPECT_EQ(read->dataType(), c.type);
            ASSERT_EQ(read->numDataBytes(), c.bytes.size()) << c.tag;
            // The spare bytes hold a marker, and the first of them shows whether the copy ran past
            // the value's own length.
            std::vector<std::uint8_t> value(c.bytes.size() + 4, 0xEE);
            ASSERT_TRUE(read->getValue(value.data(), std::uint32_t(c.bytes.size())));
            EXPECT_EQ(std::vector<std::uint8_t>(value.begin(), value.begin() + std::ptrdiff_t(c.bytes.size())), c.bytes)
                << c.tag << " " << mode;
            // Never more than the capacity.
            EXPECT_EQ(value[c.bytes.size()], 0xEE);
        }
        // A tag the directory does not hold, and a tag libtiff knows, are no private tags.
        EXPECT_FALSE(TiffPrivateTagHandler().getTag(Ovin::AsciiStringBuffer(path.c_str()), tagName(60013)));
        // Tag 256 is the image width. writeGray sets it, so it is in the directory and must still
        // not come back as a private tag.
        EXPECT_FALSE(TiffPrivateTagHandler().getTag(Ovin::AsciiStringBuffer(path.c_str()), tagName(256)));
    }
}

TEST(TiffPrivateTags, ATagLibtiffKnowsIsWrittenInItsOwnForm)
{
    // An uncounted text registered by someone else, and a tag whose type does not match the registration.
    Testing::TempDir dir;
    const std::string path = dir.file("known.tif");
    writeGray(path, [](TIFF* out) {
        // Registered on this handle before the tag is written, so the write has to follow the
        // one-pointer form instead of passing a count.
        registerUncounted(out);
        TiffPrivateTag text(kNoDataTag, TiffPrivateTag::kAscii);
        const char value[] = "-9999";
        // sizeof counts the terminator too, so six bytes are stored for five characters.
        ASSERT_TRUE(text.setValue(value, sizeof value));
        EXPECT_TRUE(text.write(out));
        TiffPrivateTag mistyped(kNoDataTag, TiffPrivateTag::kShort);
        const std::uint16_t number = 3;
        ASSERT_TRUE(mistyped.setValue(&number, 1));
        // The tag is registered as text, so a short must be refused, and the text set before it
        // has to remain; the check on the stored text below depends on that.
        EXPECT_FALSE(mistyped.write(out));
    });
    EXPECT_EQ(storedText(path), "-9999");
    // Nothing is written without a value.
    TIFF* out = TIFFOpen(dir.file("empty.tif").c_str(), "w");
    EXPECT_FALSE(TiffPrivateTag(60100, TiffPrivateTag::kShort).write(out));
    TIFFClose(out);
}

// The georeferencing block behind tag 33535.

struct QrmEntry {
    // One entry of the block directory that writeQrm appends. The readers in these tests take
    // parameters from ids 14 and 18 and pass over others.
    std::uint16_t id;
    int block; ///< index into the blocks, or -1 for an offset past the end of the file
};

// Writes the bytes in the file's order whatever the machine's own: 0x1234 becomes 12 34 in
// big-endian order and 34 12 in little-endian.
void putShort(std::vector<std::uint8_t>& out, std::uint16_t v, bool big)
{
    out.push_back(std::uint8_t(big ? v >> 8 : v));
    out.push_back(std::uint8_t(big ? v : v >> 8));
}

void putLong(std::vector<std::uint8_t>& out, std::uint32_t v, bool big)
{
    // The shift runs 24, 16, 8, 0 for big-endian order and 0, 8, 16, 24 for little-endian.
    for (int i = 0; i < 4; ++i)
        out.push_back(std::uint8_t(v >> (big ? 24 - 8 * i : 8 * i)));
}

/// A block of `bytes` bytes whose image parameters start at `at`: doubles in little-endian order.
std::vector<std::uint8_t> qrmBlock(std::size_t bytes, std::size_t at, const double (&values)[4])
{
    // The filler is not zero, so parameters read from a wrong place come out as wrong numbers and
    // not as plausible zeros. The block must have room for 32 bytes from `at` on.
    std::vector<std::uint8_t> block(bytes, 0x5A);
    for (int i = 0; i < 4; ++i) {
        // Taking the bits as an integer and shifting out the low byte first gives little-endian
        // doubles on any machine. The file's own byte order does not enter, so the blocks are the
        // same in a big-endian file.
        const auto bits = std::bit_cast<std::uint64_t>(values[i]);
        for (int b = 0; b < 8; ++b)
            block[at + std::size_t(8 * i + b)] = std::uint8_t(bits >> (8 * b));
    }
    return block;
}

/// A gray image whose tag 33535 (`tagType`, `tagCount` items) points at a block directory appended to the file.
std::string writeQrm(const Testing::TempDir& dir, const std::string& name, const std::vector<QrmEntry>& entries,
                     const std::vector<std::vector<std::uint8_t>>& blocks, bool big, bool zeroOffset = false,
                     TIFFDataType tagType = TIFF_LONG, int tagCount = 1)
{
    std::string path = dir.file(name);
    // The byte order is named in both cases, so the file follows `big` and not the machine, and
    // the directory appended below can match it.
    const char* mode = big ? "wb" : "wl";
    auto write = [&](std::uint32_t offset) {
        writeGray(
            path,
            [&](TIFF* out) {
                // Registers the tag as counted and of the type asked for, so that it can also be
                // stored in a form the reader has to refuse.
                const TIFFFieldInfo info = {33535, TIFF_VARIABLE,           TIFF_VARIABLE, tagType, FIELD_CUSTOM, 1,
                                            1,     const_cast<char*>("Qrm")};
                ASSERT_EQ(TIFFMergeFieldInfo(out, &info, 1), 0);
                if (tagType == TIFF_LONG) {
                    // Both items hold the same usable offset, so with a count of 2 the count is
                    // the only thing wrong.
                    const std::uint32_t values[2] = {offset, offset};
                    TIFFSetField(out, 33535, tagCount, values);
                } else {
                    // The file is only a few pixels large, so its size fits into 16 bits. The
                    // offset stays right and only the type is wrong.
                    const std::uint16_t values[2] = {std::uint16_t(offset), 0};
                    TIFFSetField(out, 33535, tagCount, values);
                }
            },
            mode);
    };
    // libtiff writes the same bytes for any offset, so the first pass gives the block's place.
    write(1);
    // The directory will be appended, so the present file size is its offset. The second pass
    // rewrites the file with that offset in the tag, or with 0 when the case asks for it.
    const auto start = std::uint32_t(std::filesystem::file_size(path));
    write(zeroOffset ? 0 : start);
    std::vector<std::uint8_t> tail;
    putShort(tail, std::uint16_t(entries.size()), big);
    // The directory is a two-byte entry count followed by 12 bytes an entry, and the blocks come
    // straight after. With two entries the first block lies at start + 26, and behind a first
    // block of 264 bytes the second lies at start + 290.
    std::uint32_t blockAt = start + 2 + std::uint32_t(entries.size() * 12);
    std::vector<std::uint32_t> offsets;
    for (const auto& block : blocks) {
        offsets.push_back(blockAt);
        blockAt += std::uint32_t(block.size());
    }
    // An entry is id, a short 1, a long 1 and the block's offset: 2 + 2 + 4 + 4 = 12 bytes, the
    // size counted on above. A block index of -1 gets an offset far past the end of this small
    // file.
    for (const QrmEntry& e : entries) {
        putShort(tail, e.id, big);
        putShort(tail, 1, big);
        putLong(tail, 1, big);
        putLong(tail, e.block < 0 ? 0x7FFFFFF0u : offsets[std::size_t(e.block)], big);
    }
    for (const auto& block : blocks)
        tail.insert(tail.end(), block.begin(), block.end());
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // the path is returned. Append mode keeps the image in front of them.
    std::ofstream(path, std::ios::binary | std::ios::app)
        .write(reinterpret_cast<const char*>(tail.data()), std::streamsize(tail.size()));
    return path;
}

using Testing::pathSpec;

/// The frame's QRM correlation, through its own call and through its property set; both must agree.
std::unique_ptr<Ovin::FormatCodecCorrelation> qrmOf(const std::string& path)
{
    TiffFormatCodec codec(1);
    const auto spec = pathSpec(path);
    std::unique_ptr<Ovin::ReadImageFileInterface> file(codec.openImage(&spec));
    std::unique_ptr<Ovin::ReadImageFileFrameInterface> frame(file->getFrame(0));
    auto* tiffFrame = dynamic_cast<TiffReadFileFrame*>(frame.get());
    if (!tiffFrame)
        return nullptr;
    // The caller owns this object, while the one found in the property set is only looked at.
    std::unique_ptr<TiffQrmCorrelation> direct(tiffFrame->getQrmCorrelation());
    std::unique_ptr<Ovin::FormatCodecPropertySetIterator> set(frame->newPropertySetIterator());
    // The pointer belongs to the set's iterator, so it is used only while `set` lives. What is
    // compared is whether each way finds a correlation, not the values in them.
    const TiffQrmCorrelation* listed = nullptr;
    for (set->start(); !set->endOfList(); set->step())
        if (auto* q = dynamic_cast<const TiffQrmCorrelation*>(set->openProperty()))
            listed = q;
    EXPECT_EQ(direct != nullptr, listed != nullptr) << path;
    return std::unique_ptr<Ovin::FormatCodecCorrelation>(direct.release());
}

TEST(TiffQrm, TheFirstReadableParameterBlockGivesTheGeoreference)
{
    // The order is x, y, scale and pixels per unit, as the checks below read them. A
    // pixels-per-unit of 0 has no reciprocal, which makes the third array unusable.
    const double first[4] = {1000.5, 2000.25, 2.0, 4.0};
    const double second[4] = {-5.0, 7.0, 1.0, 0.5};
    const double noResolution[4] = {1.0, 2.0, 1.0, 0.0};
    struct Case {
        const char* name;
        std::vector<QrmEntry> entries;
        int blocksKind; ///< 0: header(first) and parms(second); 1: parms(noResolution), parms(second)
        const double* expected;
    };
    // Entries are tried in directory order and the first usable one wins. In "header first wins",
    // id 14 gives the block whose parameters start at byte 8, so x is 1000.5 and the resolution 1
    // / 4 = 0.25, and id 18 is not used. An unreadable offset or a zero pixels-per-unit moves the
    // search on to the next entry.
    const Case cases[] = {
        {"other then parms", {{7, 0}, {18, 1}}, 0, second},
        {"header", {{14, 0}}, 0, first},
        {"header first wins", {{14, 0}, {18, 1}}, 0, first},
        {"only other ids", {{7, 0}, {9, 1}}, 0, nullptr},
        {"none", {}, 0, nullptr},
        {"block past the end, then parms", {{14, -1}, {18, 1}}, 0, second},
        {"no pixels per unit", {{18, 0}}, 1, nullptr},
        {"unusable, then usable", {{18, 0}, {18, 1}}, 1, second},
    };
    for (bool big : {false, true}) {
        for (const Case& c : cases) {
            Testing::TempDir dir;
            std::vector<std::vector<std::uint8_t>> blocks;
            // The two kinds of block differ in where the parameters start: at byte 8 in the header
            // block of id 14, at byte 0 in the block of id 18.
            if (c.blocksKind == 0)
                blocks = {qrmBlock(264, 8, first), qrmBlock(256, 0, second)};
            else
                blocks = {qrmBlock(256, 0, noResolution), qrmBlock(256, 0, second)};
            const std::string path = writeQrm(dir, "qrm.tif", c.entries, blocks, big);
            std::unique_ptr<Ovin::FormatCodecCorrelation> qrm = qrmOf(path);
            // Stops the test on a mismatch either way, so below this line a null correlation means
            // that none was expected.
            ASSERT_EQ(qrm != nullptr, c.expected != nullptr) << c.name << (big ? " big" : " little");
            if (!qrm)
                continue;
            EXPECT_TRUE(qrm->isValid());
            Ovin::Point3d at;
            Ovin::Vector2d scale, resolution;
            Ovin::FormatCodecCorrelation::Units units;
            qrm->getInsertionPoint(at);
            qrm->getScale(scale);
            qrm->getResolution(resolution);
            qrm->getResolutionUnits(units);
            EXPECT_EQ(at.x, c.expected[0]) << c.name;
            EXPECT_EQ(at.y, c.expected[1]) << c.name;
            // The block holds a single scale and a single pixels-per-unit, and both axes must
            // receive it. For the second array the resolution is 1 / 0.5 = 2.
            EXPECT_EQ(scale.x, c.expected[2]);
            EXPECT_EQ(scale.y, c.expected[2]);
            EXPECT_EQ(resolution.x, 1.0 / c.expected[3]);
            EXPECT_EQ(resolution.y, 1.0 / c.expected[3]);
            EXPECT_EQ(int(units), 6);
        }
    }
}

TEST(TiffQrm, TheTagMustBeOneNonZeroLong)
{
    const double values[4] = {1.0, 2.0, 3.0, 4.0};
    const std::vector<std::vector<std::uint8_t>> blocks = {qrmBlock(256, 0, values)};
    Testing::TempDir dir;
    // The accepted file comes first as the baseline. The three after it differ from it in one
    // respect each: a zero offset, two items, or a short.
    EXPECT_TRUE(qrmOf(writeQrm(dir, "good.tif", {{18, 0}}, blocks, false)));
    EXPECT_FALSE(qrmOf(writeQrm(dir, "zero.tif", {{18, 0}}, blocks, false, true)));
    EXPECT_FALSE(qrmOf(writeQrm(dir, "two.tif", {{18, 0}}, blocks, false, false, TIFF_LONG, 2)));
    EXPECT_FALSE(qrmOf(writeQrm(dir, "short.tif", {{18, 0}}, blocks, false, false, TIFF_SHORT, 1)));
}

TEST(TiffQrm, StreamFramesFindNoPrivateTags)
{
    const double values[4] = {1.0, 2.0, 3.0, 4.0};
    Testing::TempDir dir;
    const std::string path = writeQrm(dir, "qrm.tif", {{18, 0}}, {qrmBlock(256, 0, values)}, false);
    TiffFormatCodec codec(1);
    // The stream holds the same bytes as the file, tag included, so finding nothing depends on how
    // the image was opened and not on its content.
    Testing::MemoryStream stream(Testing::readBytes(path));
    std::unique_ptr<Ovin::ReadImageFileInterface> file(codec.openImage(&stream));
    std::unique_ptr<Ovin::ReadImageFileFrameInterface> frame(file->getFrame(0));
    ASSERT_TRUE(frame);
    EXPECT_FALSE(frame->getProperty(tagName(33535)));
    // The cast to a reference throws if the frame is of another type, so a wrong frame cannot pass
    // as one without a correlation.
    EXPECT_FALSE(dynamic_cast<TiffReadFileFrame&>(*frame).getQrmCorrelation());
    // The file frame finds the tag by name.
    const auto spec = pathSpec(path);
    std::unique_ptr<Ovin::ReadImageFileInterface> opened(codec.openImage(&spec));
    std::unique_ptr<Ovin::ReadImageFileFrameInterface> fileFrame(opened->getFrame(0));
    std::unique_ptr<Ovin::FormatCodecPropertyInterface> tag(fileFrame->getProperty(tagName(33535)));
    ASSERT_TRUE(dynamic_cast<TiffPrivateTag*>(tag.get()));
}

// Side files give each frame the georeference of its own size.
TEST(TiffSideFiles, EachFrameReadsTheWorldFileForItsSize)
{
    Testing::TempDir dir;
    const std::string path = dir.file("pages.tif");
    TIFF* out = TIFFOpen(path.c_str(), "w");
    ASSERT_TRUE(out);
    // Two pages of different height share one world file, so a georeference worked out from the
    // wrong page's rows would show in y.
    for (std::uint32_t height : {2u, 5u}) {
        TIFFSetField(out, TIFFTAG_IMAGEWIDTH, 8);
        TIFFSetField(out, TIFFTAG_IMAGELENGTH, height);
        TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, height);
        std::vector<std::uint8_t> row(8, 0x40);
        for (std::uint32_t y = 0; y < height; ++y)
            ASSERT_EQ(TIFFWriteScanline(out, row.data(), y, 0), 1);
        // Ends the page and starts an empty directory, which is why the loop sets all the fields
        // anew for the second page.
        ASSERT_TRUE(TIFFWriteDirectory(out));
    }
    TIFFClose(out);
    // Pixel centres from (100.5, 200.5), one unit a pixel: the lower-left corner lies at y = 201 - rows.
    Testing::writeText(dir.file("pages.tfw"), "1.0\n0.0\n0.0\n-1.0\n100.5\n200.5\n");

    TiffFormatCodec codec(1);
    const auto spec = pathSpec(path);
    std::unique_ptr<Ovin::ReadImageFileInterface> file(codec.openImage(&spec));
    // Also shows that closing after the last TIFFWriteDirectory added no third, empty page.
    ASSERT_EQ(file->numFrames(), 2);
    std::unique_ptr<Ovin::ReadImageFileFrameInterface> first(file->getFrame(0));
    std::unique_ptr<Ovin::ReadImageFileFrameInterface> second(file->getFrame(1));
    for (auto [frame, rows] : {std::pair{first.get(), 2}, std::pair{second.get(), 5}}) {
        std::unique_ptr<Ovin::FormatCodecPropertyInterface> property(frame->getProperty(Ovin::kPropertyCorrelation));
        auto* world = dynamic_cast<Ovin::FormatCodecCorrelation*>(property.get());
        ASSERT_TRUE(world && world->isValid()) << rows;
        Ovin::Point3d at;
        world->getInsertionPoint(at);
        // The world file places the centre of the top-left pixel, so the corner lies half a pixel
        // away: x = 100.5 - 0.5 = 100, and the top edge is y = 200.5 + 0.5 = 201. Two rows down
        // gives 199 and five rows gives 196.
        EXPECT_DOUBLE_EQ(at.x, 100.0);
        EXPECT_DOUBLE_EQ(at.y, 201.0 - rows);
    }
    // A stream has no side files.
    Testing::MemoryStream stream(Testing::readBytes(path));
    // Same bytes without a path, so there is no name from which to find the world file next to the
    // image.
    std::unique_ptr<Ovin::ReadImageFileInterface> streamed(codec.openImage(&stream));
    std::unique_ptr<Ovin::ReadImageFileFrameInterface> frame(streamed->getFrame(0));
    EXPECT_FALSE(std::unique_ptr<Ovin::FormatCodecPropertyInterface>(frame->getProperty(Ovin::kPropertyCorrelation)));
}

/// Rows of one repeated byte.
class FlatRows final : public Ovin::RowIteratorInterface {
public:
    FlatRows(int width, int height) : width_(width), height_(height) {}
    // Equals the column count, as a pixel here is one 8-bit gray sample.
    int rowBytes() const override { return width_; }
    // Fills width_ bytes, so the caller's buffer must hold at least rowBytes().
    void getRow(Ovin::DataBuffer* row) override { std::memset(row->dataPtr(), 7, std::size_t(width_)); }
    // Keeps no position and never reports an end; whoever reads the rows must stop after
    // numRows().
    bool incrementRowPointer() override { return true; }
    int numRows() const override { return height_; }
    int numColumns() const override { return width_; }
    void beginReadingRows() override {}
    void doneReadingRows() override {}

private:
    int width_, height_;
};

// A private tag read from one file is written into another through the codec's writer.
TEST(TiffPrivateTags, ATagCopiedThroughTheWriterReadsBack)
{
    Testing::TempDir dir;
    const std::string source = dir.file("source.tif");
    const std::uint16_t values[4] = {1, 2, 3, 65535};
    // The source is written with libtiff and the tag class directly, so the codec's writer is used
    // only for the copy.
    writeGray(source, [&](TIFF* out) {
        TiffPrivateTag tag(60200, TiffPrivateTag::kShort);
        ASSERT_TRUE(tag.setValue(values, 4));
        ASSERT_TRUE(tag.write(out));
    });
    TiffFormatCodec codec(1);
    const auto spec = pathSpec(source);
    std::unique_ptr<Ovin::ReadImageFileInterface> file(codec.openImage(&spec));
    std::unique_ptr<Ovin::ReadImageFileFrameInterface> frame(file->getFrame(0));
    std::unique_ptr<Ovin::FormatCodecPropertyInterface> tag(frame->getProperty(tagName(60200)));
    ASSERT_TRUE(dynamic_cast<TiffPrivateTag*>(tag.get()));

    const std::string copy = dir.file("copy.tif");
    {
        // The scope destroys the frame and the writer before the copy is opened again below.
        std::unique_ptr<Ovin::WriteImageFileInterface> writer(codec.writeImage());
        ASSERT_TRUE(writer->setFileName(pathSpec(copy)));
        std::unique_ptr<Ovin::WriteImageFileFrameInterface> out(writer->newWriteImageFileFrameInterface());
        out->setDataModel(Ovin::DataModelAttributes::kModelGray);
        // Two rows of eight columns, the opposite order of the FlatRows arguments further down;
        // the two must describe the same image.
        out->setDimensions(2, 8);
        out->setBitsPerPixel(8);
        out->setBitsUsedPerPixel(8);
        // Hands over the property object as it was read from the source frame. The tag stays owned
        // by this test and outlives the writer.
        ASSERT_TRUE(out->setProperty(tag.get()));
        FlatRows rows(8, 2);
        ASSERT_TRUE(writer->writeImageFileFrame(out.get(), &rows));
    }
    // Reads the copy by path through the handler, not through the writer's objects, so the tag
    // must really be in the file with its type, count and values.
    std::unique_ptr<TiffPrivateTag> back =
        TiffPrivateTagHandler().getTag(Ovin::AsciiStringBuffer(copy.c_str()), tagName(60200));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->dataType(), TiffPrivateTag::kShort);
    ASSERT_EQ(back->numItems(), 4u);
    std::uint16_t read[4] = {};
    ASSERT_TRUE(back->getValue(read, 4));
    EXPECT_TRUE(std::equal(read, read + 4, values));
}

} // namespace
