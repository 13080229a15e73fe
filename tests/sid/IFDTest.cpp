/*
 * Checks that IFD writes and reads TIFF directories in both byte orders and turns down damaged
 * ones with a status. Entries hold their values in the machine's own order, and the order of the
 * file is chosen when writing. The round trip goes both ways through libtiff: it opens a file made
 * here, and a file it made is read here. Two helpers move whole streams to and from byte lists, so
 * that a test can compare, cut or forge a file.
 */
#include "sid/metadata/IFD.h"
#include "sid/metadata/Metadata.h"
#include "sid/support/IOStreamUtils.h"

#include "support/Files.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace Sid;
using Testing::Bytes;

namespace {

// Finds the length first and then reads from the start, so the result does not depend on where the
// caller left the stream. The position ends up behind the last byte.
Bytes contentsOf(IOStreamInf& stream)
{
    const std::int64_t end = IOStreamUtils::getEndPos(stream);
    stream.seek(0, kSeekFromStart);
    Bytes bytes(static_cast<std::size_t>(end));
    stream.read(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    return bytes;
}

std::unique_ptr<IOStreamInf> streamOf(const Bytes& bytes)
{
    std::unique_ptr<IOStreamInf> stream(IOStreamUtils::openTempStream());
    stream->write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    stream->seek(0, kSeekFromStart);
    return stream;
}

// With its terminator this takes 37 bytes. A TIFF entry holds at most four bytes of values itself,
// so this text is stored elsewhere in the file and reached by an offset.
const std::string kDescription = "a description longer than four bytes";

} // namespace

TEST(IFD, WritesEntriesInBothOrders)
{
    const std::uint16_t values[] = {1, 2};
    const IFD::Entry entry(7, IFD::kShort, 2, values);
    for (bool big : {false, true}) {
        std::unique_ptr<IOStreamInf> stream(IOStreamUtils::openTempStream());
        ASSERT_EQ(entry.writeEntry(*stream, big), kSuccess);
        // An entry is 12 bytes: tag, type, 32-bit count and a four-byte value field. Two shorts
        // fill that field exactly, and each is swapped by itself, giving 0, 1, 0, 2; the field is
        // not swapped as one 32-bit number.
        const Bytes expected =
            big ? Bytes{0, 7, 0, 3, 0, 0, 0, 2, 0, 1, 0, 2} : Bytes{7, 0, 3, 0, 2, 0, 0, 0, 1, 0, 2, 0};
        EXPECT_EQ(contentsOf(*stream), expected) << big;
    }
    EXPECT_EQ(IFD::typeBytes(5), 8u);
    EXPECT_EQ(IFD::typeBytes(13), 0u);
    // A type without a size is refused in either order, with nothing written.
    for (bool big : {false, true}) {
        std::unique_ptr<IOStreamInf> stream(IOStreamUtils::openTempStream());
        EXPECT_EQ(IFD::Entry(7, 13, 3, nullptr).writeEntry(*stream, big), kFailure) << big;
        EXPECT_EQ(IOStreamUtils::getEndPos(*stream), 0) << big;
    }

    // Entries are kept in ascending order of tag whatever the order of adding, and a second entry
    // with tag 2 replaces the first, so the count stays 3.
    IFD ifd;
    for (std::uint16_t tag : {3, 1, 2})
        ifd.addEntry(new IFD::Entry(tag, IFD::kByte, 1, nullptr));
    ifd.addEntry(new IFD::Entry(2, IFD::kLong, 1, nullptr));
    EXPECT_EQ(ifd.getNumEntries(), 3);
    EXPECT_EQ(ifd.getEntry(0)->tag, 1);
    EXPECT_EQ(ifd.findEntry(2)->type, IFD::kLong);
    EXPECT_EQ(ifd.getEntry(3), nullptr);

    IFD empty;
    std::unique_ptr<IOStreamInf> stream(IOStreamUtils::openTempStream());
    // An empty directory is the 8-byte header, which points to offset 8, then a 16-bit count of 0
    // and a 32-bit 0 for no next directory: 14 bytes.
    ASSERT_EQ(empty.writeFirstIFD(*stream, false), kSuccess);
    EXPECT_EQ(contentsOf(*stream), (Bytes{'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(IFD, RoundTripsThroughTheTiffLibrary)
{
    Testing::TempDir dir;
    TIFFSetWarningHandler(nullptr);
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        IFD ifd;
        const std::uint16_t one = 1;
        const std::uint32_t length = 3, rational[] = {300, 2};
        const std::uint8_t pixels[3] = {};
        ifd.addEntry(new IFD::Entry(256, IFD::kShort, 1, &one));
        ifd.addEntry(new IFD::Entry(257, IFD::kLong, 1, &length));
        ifd.addEntry(new IFD::Entry(258, IFD::kShort, 1, std::initializer_list<std::uint16_t>{8}.begin()));
        ifd.addEntry(new IFD::Entry(259, IFD::kShort, 1, &one));
        ifd.addEntry(new IFD::Entry(262, IFD::kShort, 1, &one));
        ifd.addEntry(new IFD::Entry(270, IFD::kAscii, kDescription.size() + 1, kDescription.c_str()));
        // The strip offset is not known before the directory has been written, so the entry starts
        // as a placeholder.
        ifd.addEntry(new IFD::Entry(273, IFD::kLong, 1, nullptr));
        ifd.addEntry(new IFD::Entry(278, IFD::kLong, 1, &length));
        ifd.addEntry(new IFD::Entry(279, IFD::kLong, 1, &length));
        ifd.addEntry(new IFD::Entry(282, IFD::kRational, 1, rational));
        // Three letters and the terminator fill the four-byte value field, so this text stays
        // inside the entry, unlike the description.
        ifd.addEntry(new IFD::Entry(285, IFD::kAscii, 4, "abc"));
        std::unique_ptr<IOStreamInf> stream(IOStreamUtils::openTempStream());
        ASSERT_EQ(ifd.writeFirstIFD(*stream, big), kSuccess);
        // After the first write the position is where the pixels go. The offset is then patched
        // into the entry and the directory written again over the first; its size has not changed,
        // so the pixels behind it survive.
        const std::uint32_t pixelsAt = static_cast<std::uint32_t>(stream->tell());
        stream->write(pixels, 3);
        std::memcpy(ifd.findEntry(273)->values(), &pixelsAt, 4);
        stream->seek(0, kSeekFromStart);
        ASSERT_EQ(ifd.writeFirstIFD(*stream, big), kSuccess);
        const std::string path = dir.file(big ? "big.tif" : "little.tif");
        Testing::writeBytes(path, contentsOf(*stream));

        TIFF* tiff = TIFFOpen(path.c_str(), "r");
        ASSERT_TRUE(tiff);
        std::uint32_t width = 0, height = 0;
        char* description = nullptr;
        char* page = nullptr;
        float resolution = 0;
        EXPECT_EQ(TIFFIsBigEndian(tiff) != 0, big);
        EXPECT_TRUE(TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width));
        EXPECT_TRUE(TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height));
        EXPECT_TRUE(TIFFGetField(tiff, TIFFTAG_IMAGEDESCRIPTION, &description));
        EXPECT_TRUE(TIFFGetField(tiff, TIFFTAG_PAGENAME, &page));
        EXPECT_TRUE(TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &resolution));
        EXPECT_EQ(width, 1u);
        EXPECT_EQ(height, 3u);
        EXPECT_STREQ(description, kDescription.c_str());
        EXPECT_STREQ(page, "abc");
        EXPECT_EQ(resolution, 150.0f);
        TIFFClose(tiff);

        // And the library's own file read back.
        const std::string theirs = dir.file(big ? "theirs-big.tif" : "theirs-little.tif");
        // The mode letters b and l force the byte order of the file, whatever the machine's own.
        TIFF* out = TIFFOpen(theirs.c_str(), big ? "wb" : "wl");
        ASSERT_TRUE(out);
        TIFFSetField(out, TIFFTAG_IMAGEWIDTH, 5u);
        TIFFSetField(out, TIFFTAG_IMAGELENGTH, 2u);
        TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 16);
        TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(out, TIFFTAG_IMAGEDESCRIPTION, kDescription.c_str());
        TIFFSetField(out, TIFFTAG_XRESOLUTION, 72.5f);
        std::uint16_t row[5] = {1, 2, 3, 4, 5};
        TIFFWriteScanline(out, row, 0, 0);
        TIFFWriteScanline(out, row, 1, 0);
        TIFFClose(out);

        IFD back;
        auto file = streamOf(Testing::readBytes(theirs));
        ASSERT_EQ(back.readFirstIFD(*file), kSuccess);
        ASSERT_TRUE(back.findEntry(256));
        const IFD::Entry* widthEntry = back.findEntry(256);
        std::uint32_t readWidth = 0;
        // TIFF allows either type for the width, so the entry's type decides how its value is
        // read.
        if (widthEntry->type == IFD::kShort)
            readWidth = *static_cast<const std::uint16_t*>(widthEntry->values());
        else
            readWidth = *static_cast<const std::uint32_t*>(widthEntry->values());
        EXPECT_EQ(readWidth, 5u);
        EXPECT_EQ(*static_cast<const std::uint16_t*>(back.findEntry(258)->values()), 16);
        EXPECT_STREQ(static_cast<const char*>(back.findEntry(270)->values()), kDescription.c_str());
        const auto* xres = static_cast<const std::uint32_t*>(back.findEntry(282)->values());
        // A rational is kept as numerator and denominator; comparing the quotient leaves the
        // library free to choose its pair, such as 145 / 2.
        EXPECT_EQ(static_cast<double>(xres[0]) / xres[1], 72.5);
    }
}

TEST(IFD, RefusesDamagedDirectories)
{
    IFD ifd;
    // This header has a byte-order mark that is neither II nor MM; the next one has 43 where 42
    // belongs.
    EXPECT_EQ(ifd.readFirstIFD(*streamOf(Bytes{'I', 'M', 42, 0, 8, 0, 0, 0})), kFailure);
    EXPECT_EQ(ifd.readFirstIFD(*streamOf(Bytes{'I', 'I', 43, 0, 8, 0, 0, 0})), kFailure);
    // An entry claiming 2^32 - 1 doubles beyond a 30-byte stream fails without allocating them.
    const Bytes huge = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 1, 1, 12, 0, 0xFF, 0xFF, 0xFF, 0xFF, 8, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(ifd.readFirstIFD(*streamOf(huge)), kTiffShortRead);
    // Truncated anywhere: a status, never a read past the end.
    IFD full;
    full.addEntry(new IFD::Entry(270, IFD::kAscii, kDescription.size() + 1, kDescription.c_str()));
    full.addEntry(new IFD::Entry(256, IFD::kShort, 1, nullptr));
    std::unique_ptr<IOStreamInf> stream(IOStreamUtils::openTempStream());
    ASSERT_EQ(full.writeFirstIFD(*stream, true), kSuccess);
    const Bytes whole = contentsOf(*stream);
    // At least five bytes are missing from each cut. Adding on the left avoids a subtraction from
    // the unsigned size, which would wrap for a very short file.
    for (std::size_t length = 0; length + 4 < whole.size(); ++length) {
        IFD partial;
        EXPECT_NE(partial.readFirstIFD(*streamOf(Bytes(whole.begin(), whole.begin() + length))), kSuccess) << length;
    }
    IFD complete;
    EXPECT_EQ(complete.readFirstIFD(*streamOf(whole)), kSuccess);
    EXPECT_EQ(complete.getNumEntries(), 2);

    IFD::Entry entry(1, IFD::kDouble, 2, nullptr);
    // 0x20000000 doubles take 2^32 bytes, one more than a 32-bit byte count can state. The entry
    // stays usable: grow(4) then sets the count to 4 in total, 32 bytes, and does not add 4 to the
    // 2 already there.
    EXPECT_EQ(entry.grow(0x20000000), kOutOfMemory);
    EXPECT_EQ(entry.grow(4), kSuccess);
    EXPECT_EQ(entry.byteCount(), 32u);
}

// Plain TIFF tags are not carried as metadata: neither direction changes anything, and both answer 1.
TEST(TIFFMetadata, IsNotSupported)
{
    // Both sides hold something that could be converted, so the unchanged counts below show that
    // nothing was.
    IFD ifd;
    const std::uint16_t width = 640;
    ifd.addEntry(new IFD::Entry(256, IFD::kShort, 1, &width));
    MetadataDatabase db;
    const std::int32_t value = 7;
    ASSERT_EQ(db.add(MetadataRecord("IMAGE::WIDTH", kMetadataSint32, &value)), kSuccess);
    EXPECT_EQ(TIFFMetadata::loadMetadata(ifd, db), kFailure);
    EXPECT_EQ(TIFFMetadata::saveMetadata(db, ifd), kFailure);
    EXPECT_EQ(db.getIndexCount(), 1u);
    ASSERT_EQ(ifd.getNumEntries(), 1);
    EXPECT_EQ(ifd.getEntry(0)->tag, 256);
}
