/*
 * Tests what the reader base class does without decoding any pixels: telling the file generation
 * from the first bytes, and turning metadata records into a lookup table, default pixels, a
 * dynamic range and a georeference. Signatures are fed through a memory stream, and a stub reader
 * supplies the object for the members that need one. Several outputs start with odd values, so
 * that a call which must overwrite or leave them alone can be told apart.
 */
#include "sid/metadata/MetadataAcc.h"
#include "sid/stage/SidImageReaderBase.h"
#include "sid/support/IOStreamUtils.h"
#include "sid/support/MemoryStreams.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Sid;

namespace {

std::unique_ptr<IOStreamInf> memoryStream(const std::string& bytes)
{
    auto stream = std::make_unique<IODynamicMemStream>();
    // EXPECT is used because the ASSERT macros return without a value and do not compile in a
    // function that returns one.
    EXPECT_EQ(stream->initialize(4096, 1.6f), kSuccess);
    EXPECT_EQ(stream->open(), kSuccess);
    stream->write(reinterpret_cast<const std::uint8_t*>(bytes.data()), static_cast<std::uint32_t>(bytes.size()));
    // The write leaves the position after the last byte, and the signature has to be read from the
    // start.
    stream->seek(0, kSeekFromStart);
    return stream;
}

// The smallest concrete reader: it fills in the pure virtual functions with fixed answers, and its
// decode steps do nothing but succeed.
class Reader final : public SidImageReaderBase {
public:
    Reader() : SidImageReaderBase(kSidMemoryDefault, kSidStreamOpenPerUse, false) {}
    std::int64_t getPhysicalFileSize() const override { return 0; }
    unsigned char getNumLevels() const override { return 0; }
    void getVersion(unsigned char& major, unsigned char& minor, unsigned char& revision, char& letter) const override
    {
        major = minor = revision = 0;
        letter = 0;
    }

protected:
    Status decodeStrip(SceneBuffer&, const Scene&) override { return kSuccess; }
    Status decodeBegin(const Scene&) override { return kSuccess; }
    Status decodeEnd() override { return kSuccess; }
};

} // namespace

TEST(SidReaderBase, TellsTheGenerationFromTheSignature)
{
    struct Case {
        std::string bytes;
        Status status;
        unsigned char version;
    };
    // The lengths are spelled out because the bytes contain zeros; a string built from the bare
    // literal would end at the first one. The byte after "msid" decides: 1 and 2 mean generation
    // 2, 3 means generation 3, and 0 or 4 is refused, as are capitals.
    const Case cases[] = {
        {std::string("msid\x01\x00\x01\x00", 8), kSuccess, 2},
        {std::string("msid\x02\x01\x00\x00", 8), kSuccess, 2},
        {std::string("msid\x03\x00\x00\x41rest", 12), kSuccess, 3},
        {std::string("msid\x04\x00\x00\x00", 8), kSidNotSidFile, 0},
        {std::string("msid\x00\x00\x00\x00", 8), kSidNotSidFile, 0},
        {std::string("MSID\x03\x00\x00\x00", 8), kSidNotSidFile, 0},
        {std::string("msid\x03", 5), kSidNotSidFile, 0},
        {std::string(), kSidNotSidFile, 0},
    };
    for (const Case& c : cases) {
        auto stream = memoryStream(c.bytes);
        // Starting from 99 shows that a refused stream also sets the version, to 0.
        unsigned char version = 99;
        const Status status = SidImageReaderBase::getSidVersion(*stream, version);
        // With fewer than 8 bytes any failure is accepted, so the status listed in the table is
        // not compared for those cases.
        if (c.bytes.size() < 8) {
            EXPECT_NE(status, kSuccess) << c.bytes;
        } else {
            EXPECT_EQ(status, c.status) << c.bytes;
        }
        EXPECT_EQ(version, c.version) << c.bytes;
        if (status == kSuccess) {
            // After a success the stream must be back at its start, ready for a caller that parses
            // the file from byte 0. After a failure the position is not checked.
            EXPECT_EQ(stream->tell(), 0);
        }
    }
}

TEST(SidReaderBase, AFileThatCannotBeOpenedIsNoSidFile)
{
    unsigned char version = 7;
    // A failed open is reported as kSidNotSidFile, not as a file error, and the version is still
    // reset.
    EXPECT_EQ(SidImageReaderBase::getSidVersion(FileSpec("/nonexistent/dir/file.sid"), version), kSidNotSidFile);
    EXPECT_EQ(version, 0);
}

TEST(SidReaderBase, BuildsTheLookupTableBandAfterBand)
{
    MetadataDatabase db;
    // A marker that is never dereferenced. Without a lookup table record the call must succeed and
    // replace it with null.
    PixelLookupTable* lut = reinterpret_cast<PixelLookupTable*>(1);
    ASSERT_EQ(SidImageReaderBase::setupClutFromMetadata(db, lut), kSuccess);
    EXPECT_EQ(lut, nullptr);

    std::vector<std::uint8_t> values(3 * 256);
    // 7 * 256 is a multiple of 256, so i * 7 alone would repeat the same values in each band.
    // Adding i / 256 sets the bands apart: entry 5 is 35, 36 and 37 in bands 0, 1 and 2.
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
    // The band count comes first, then the entries per band.
    const unsigned int dims[] = {3, 256};
    ASSERT_EQ(db.add(MetadataRecord(kTagInputLut, kMetadataUint8, values.data(), 2, dims)), kSuccess);
    ASSERT_EQ(SidImageReaderBase::setupClutFromMetadata(db, lut), kSuccess);
    ASSERT_NE(lut, nullptr);
    // The caller owns the returned table, and likewise the pixel that getTableEntry() returns.
    const std::unique_ptr<PixelLookupTable> owned(lut);
    EXPECT_EQ(lut->getTableSize(), 256u);
    EXPECT_EQ(lut->getNumBands(), 3);
    const std::unique_ptr<BandPixel> entry(lut->getTableEntry(5));
    EXPECT_EQ(entry->getSampleValueUint8(0), values[5]);
    // Bands follow one another in the record, so entry 5 of band 1 lies at 256 + 5 = 261 and that
    // of band 2 at 512 + 5 = 517.
    EXPECT_EQ(entry->getSampleValueUint8(1), values[261]);
    EXPECT_EQ(entry->getSampleValueUint8(2), values[517]);
}

TEST(SidReaderBase, RefusesLookupTablesOfOtherShapesOrTypes)
{
    const std::uint8_t bytes[8] = {};
    const std::int32_t ints[4] = {};
    // The products of the dimensions, 8, 8 and 4, stay within the arrays above, so storing a
    // record reads no further than their ends.
    const unsigned int twoBands[] = {2, 4};
    const unsigned int threeDims[] = {1, 2, 4};
    const unsigned int flat[] = {4};
    struct Case {
        MetadataDataType type;
        const void* values;
        unsigned int numDims;
        const unsigned int* dims;
    } cases[] = {
        {kMetadataUint8, bytes, 2, twoBands},
        {kMetadataUint8, bytes, 3, threeDims},
        {kMetadataUint8, bytes, 1, flat},
        {kMetadataSint32, ints, 1, flat},
    };
    for (const Case& c : cases) {
        MetadataDatabase db;
        // The database itself accepts these records; the refusal has to come from the lookup table
        // setup.
        ASSERT_EQ(db.add(MetadataRecord(kTagInputLut, c.type, c.values, c.numDims, c.dims)), kSuccess);
        PixelLookupTable* lut = nullptr;
        EXPECT_EQ(SidImageReaderBase::setupClutFromMetadata(db, lut), kSidUnsupportedDataType);
        EXPECT_EQ(lut, nullptr);
    }
}

TEST(SidReaderBase, TakesBackgroundNoDataAndDynamicRangeFromMetadata)
{
    Reader reader;
    ASSERT_EQ(reader.initialize(), kSuccess);
    const BandPixel gray(kColorSpaceGrayscale, 1, kSampleUint16, nullptr);
    BandPixel* background = nullptr;
    BandPixel* noData = nullptr;
    ASSERT_EQ(SidImageReaderBase::setupDefaultPixelFromMetadata(reader.getMetadataRef(), gray, background, noData),
              kSuccess);
    EXPECT_EQ(background, nullptr);
    EXPECT_EQ(noData, nullptr);
    // With no record, found must turn false while min and max keep their 3 and 4.
    bool found = true;
    double min = 3, max = 4;
    ASSERT_EQ(reader.setupDynamicRangeFromMetadata(found, min, max), kSuccess);
    EXPECT_FALSE(found);
    EXPECT_EQ(min, 3);
    EXPECT_EQ(max, 4);

    // The accessor works on a reference to the reader's own database, so the values set here are
    // seen by the calls below.
    MetadataAcc acc(reader.getMetadataRef());
    BandPixel value(gray);
    value.setSampleValueUint16(0, 1234);
    ASSERT_EQ(acc.setNoDataValue(value), kSuccess);
    ASSERT_EQ(acc.set_dynamic_range(10, 1000), kSuccess);
    ASSERT_EQ(SidImageReaderBase::setupDefaultPixelFromMetadata(reader.getMetadataRef(), gray, background, noData),
              kSuccess);
    // The new pixel belongs to the caller. A no-data record alone must not produce a background
    // pixel as well.
    const std::unique_ptr<BandPixel> ownedNoData(noData);
    EXPECT_EQ(background, nullptr);
    ASSERT_NE(noData, nullptr);
    EXPECT_EQ(noData->getSampleValueUint16(0), 1234);
    ASSERT_EQ(reader.setupDynamicRangeFromMetadata(found, min, max), kSuccess);
    EXPECT_TRUE(found);
    EXPECT_DOUBLE_EQ(min, 10);
    EXPECT_DOUBLE_EQ(max, 1000);
}

TEST(SidReaderBase, GeoreferenceRoundTripsThroughMetadata)
{
    Reader reader;
    ASSERT_EQ(reader.initialize(), kSuccess);
    ASSERT_EQ(reader.setDimensions(10, 10), kSuccess);
    // Metadata without a georeference is no error, and the default one stays marked as implicit.
    ASSERT_EQ(reader.updateGeoCoordFromMetadata(), kSuccess);
    EXPECT_TRUE(reader.isGeoCoordImplicit());

    ASSERT_EQ(reader.setGeoCoord(GeoCoord(500, 900, 2, -2, 0, 0, nullptr)), kSuccess);
    ASSERT_EQ(reader.updateGeoMetadata(), kSuccess);
    // A second reader starts without the georeference, so the values checked below can only have
    // come through the copied metadata.
    Reader other;
    ASSERT_EQ(other.initialize(), kSuccess);
    ASSERT_EQ(other.getMetadataRef().add(reader.getMetadata()), kSuccess);
    ASSERT_EQ(other.updateGeoCoordFromMetadata(), kSuccess);
    EXPECT_FALSE(other.isGeoCoordImplicit());
    EXPECT_DOUBLE_EQ(other.getGeoCoord().getX(), 500);
    EXPECT_DOUBLE_EQ(other.getGeoCoord().getY(), 900);
    EXPECT_DOUBLE_EQ(other.getGeoCoord().getXRes(), 2);
    EXPECT_DOUBLE_EQ(other.getGeoCoord().getYRes(), -2);
}
