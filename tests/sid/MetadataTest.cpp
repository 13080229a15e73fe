/*
 * Covers the metadata layer from storage to typed access. Records with a name, type and shape
 * enter a MetadataDatabase directly, through the setters of MetadataAcc, or from a big-endian byte
 * stream read by MetadataClassicalReader. Block builds such streams, sound or damaged, for the
 * reader. The tests tell apart the ways a value can be unusable: not found, wrong type, wrong
 * shape or not supported, each with its own status. The MetadataAcc tests carry one database
 * through many steps, so later checks depend on the records set before them.
 */
#include "sid/metadata/MetadataAcc.h"
#include "sid/metadata/MetadataReader.h"
#include "sid/support/IOStreamUtils.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Sid;

namespace {

// Builds classical metadata blocks, big-endian.
class Block {
public:
    // A block opens with its version and a second 16-bit word, zero here; records follow.
    explicit Block(std::uint16_t version = 1) { u16(version).u16(0); }
    Block& u16(std::uint16_t v) { return bytes({std::uint8_t(v >> 8), std::uint8_t(v)}); }
    Block& u32(std::uint32_t v)
    {
        return bytes({std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)});
    }
    // Names and texts end with a zero byte and carry no length.
    Block& text(const std::string& s)
    {
        data.insert(data.end(), s.begin(), s.end());
        data.push_back(0);
        return *this;
    }
    Block& bytes(std::initializer_list<std::uint8_t> b)
    {
        data.insert(data.end(), b);
        return *this;
    }
    // Writes the head of a record: a zero word, name, type code, value count, number of dimensions
    // and the dimensions. The caller appends the values. The count is the product of the
    // dimensions, so {2} gives 2 and an empty list gives 1, a single value; a test that wants
    // count and dimensions to disagree has to spell the record out by hand.
    Block& record(const std::string& key, std::uint32_t code, const std::vector<std::uint32_t>& dims)
    {
        std::uint32_t count = 1;
        for (auto d : dims)
            count *= d;
        u32(0).text(key).u32(code).u32(count).u32(static_cast<std::uint32_t>(dims.size()));
        for (auto d : dims)
            u32(d);
        return *this;
    }
    // Closes a block that has no IMAGE::EOM record, and leaves no record in the database.
    Block& end() { return u32(0).text(""); }

    std::vector<std::uint8_t> data;
};

std::unique_ptr<IOStreamInf> streamOf(const std::vector<std::uint8_t>& bytes)
{
    std::unique_ptr<IOStreamInf> stream(IOStreamUtils::openTempStream());
    stream->write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    stream->seek(0, kSeekFromStart);
    return stream;
}

Status readBlock(const std::vector<std::uint8_t>& bytes, MetadataDatabase& db)
{
    auto stream = streamOf(bytes);
    return MetadataClassicalReader(db, *stream).read();
}

} // namespace

TEST(MetadataDatabase, KeepsOrderAndUniqueNames)
{
    MetadataDatabase db;
    const unsigned int w = 512, h = 2;
    EXPECT_EQ(db.add(MetadataRecord(kTagWidth, kMetadataUint32, &w)), kSuccess);
    EXPECT_EQ(db.add(MetadataRecord("USER::COMMENTS", kMetadataUint32, &h)), kSuccess);
    EXPECT_EQ(db.add(MetadataRecord("IMAGE::AOI::10::X", kMetadataUint32, &h)), kSuccess);
    EXPECT_EQ(db.add(MetadataRecord("IMAGE::AOI::2::X", kMetadataUint32, &h)), kSuccess);
    EXPECT_EQ(db.add(MetadataRecord(kTagWidth, kMetadataUint32, &h)), kMetadataDuplicate);
    const MetadataRecord* record = nullptr;
    ASSERT_EQ(db.get(kTagWidth, record), kSuccess);
    EXPECT_EQ(*static_cast<const unsigned*>(record->getScalarData()), 512u);
    // The count is one past the last index; the lookup fails and clears the pointer.
    EXPECT_EQ(db.getDataByIndex(db.getIndexCount(), record), kMetadataNotFound);
    EXPECT_EQ(record, nullptr);

    EXPECT_EQ(db.remove("USER::COMMENTS"), kSuccess);
    EXPECT_EQ(db.remove("USER::COMMENTS"), kMetadataNotFound);
    // Removing a record moves the later ones down, so AOI 10 takes index 1.
    db.getDataByIndex(1, record);
    EXPECT_STREQ(record->getTagName(), "IMAGE::AOI::10::X");
    // Sorting compares names as text, not as numbers: 10 comes before 2 because the character 1 is
    // less than 2.
    db.sort();
    db.getDataByIndex(0, record);
    EXPECT_STREQ(record->getTagName(), "IMAGE::AOI::10::X");
    db.getDataByIndex(2, record);
    EXPECT_STREQ(record->getTagName(), "IMAGE::WIDTH");
    EXPECT_TRUE(db.has("IMAGE::WIDTH"));

    // Adding a whole database is all or nothing. A comes before the clashing width, yet must not
    // remain after the refusal.
    MetadataDatabase other;
    other.add(MetadataRecord("A", kMetadataUint32, &w));
    other.add(MetadataRecord(kTagWidth, kMetadataUint32, &w));
    EXPECT_EQ(db.add(other), kMetadataDuplicate);
    EXPECT_FALSE(db.has("A"));
    const MetadataDatabase copy(db);
    EXPECT_EQ(copy.getIndexCount(), db.getIndexCount());

    EXPECT_EQ(MetadataUtils::lookupTag("NOT::A_TAG"), kTagUnknown);
    EXPECT_EQ(MetadataUtils::lookupName(kTagUnknown), nullptr);
    EXPECT_EQ(MetadataUtils::lookupTag(""), kTagEnd);
    EXPECT_STREQ(MetadataUtils::lookupName(static_cast<MetadataTag>(300)), "USGS::QUADCOMMENT:");
}

TEST(MetadataRecord, HasShapes)
{
    const double values[6] = {1, 2, 3, 4, 5, 6};
    const unsigned int dims[] = {2, 3};
    const MetadataRecord array("X", kMetadataFloat64, values, 2, dims);
    EXPECT_FALSE(array.isScalar());
    EXPECT_FALSE(array.isVector());
    unsigned int count = 99;
    EXPECT_EQ(array.getVectorData(count), nullptr);
    EXPECT_EQ(count, 99u);
    EXPECT_EQ(array.getValueBytes(), 48u);
    const MetadataRecord scalar("Y", kMetadataFloat64, values);
    EXPECT_TRUE(scalar.isScalar() && scalar.isVector() && scalar.isArray());

    const char* texts[] = {"one", "three"};
    const MetadataRecord text("T", kMetadataAscii, texts, 2u);
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the copy is what is tested
    const MetadataRecord copy(text);
    EXPECT_STREQ(static_cast<const char* const*>(copy.getVectorData(count))[1], "three");
    // The first 2 is the name with its terminator, and the 4 and 6 at the end are the two texts
    // with theirs.
    EXPECT_EQ(copy.getApproximateSize(), 2 + 4 + 8 + 4 + 6u);

    // Dimensions whose product does not fit are refused, not wrapped.
    const unsigned int huge[] = {0x10000, 0x10000, 0x10000};
    // The product is 2^48, which would wrap to 0 in 32 bits.
    EXPECT_THROW(MetadataRecord("Z", kMetadataFloat64, nullptr, 3, huge), UtilException);
}

TEST(MetadataReader, ReadsRecords)
{
    // The type codes used here are 2 for unsigned 16-bit, 3 for unsigned 32-bit, 5 for text, 7 for
    // double and 9 for signed 16-bit values.
    Block block;
    block.record("A", 2, {2}).u16(0x0102).u16(0xFFFF);
    block.record("IMAGE::SOM", 3, {1}).u32(1);
    block.record(std::string(600, 'k'), 5, {2}).text("short").text(std::string(700, 't'));
    // A second record named A replaces the first, unlike add on the database. Its bytes FFFE are
    // -2 as a signed 16-bit value.
    block.record("A", 9, {1}).u16(0xFFFE);
    block.record("F", 7, {}).bytes({0x40, 0x09, 0x21, 0xFB, 0x54, 0x44, 0x2D, 0x18});
    block.record("IMAGE::EOM", 1, {1}).bytes({1});
    // This byte lies behind the end record. The reader must leave it unread, so the final position
    // is one short of the size.
    block.bytes({0xEE});
    auto stream = streamOf(block.data);
    MetadataDatabase db;
    ASSERT_EQ(MetadataClassicalReader(db, *stream).read(), kSuccess);
    EXPECT_EQ(stream->tell(), static_cast<std::int64_t>(block.data.size() - 1));
    // A, the long name and F remain; the start and end records are markers and are not stored.
    EXPECT_EQ(db.getIndexCount(), 3u);
    EXPECT_FALSE(db.has("IMAGE::SOM"));
    MetadataAcc acc(db);
    short a = 0;
    EXPECT_EQ(acc.get_sint16("A", a), kSuccess);
    EXPECT_EQ(a, -2);
    const char* texts = nullptr;
    EXPECT_EQ(acc.get_string(std::string(600, 'k').c_str(), texts), kMetadataBadShape);
    const MetadataRecord* record = nullptr;
    ASSERT_EQ(db.get(std::string(600, 'k').c_str(), record), kSuccess);
    unsigned int count = 0;
    EXPECT_EQ(std::string(static_cast<const char* const*>(record->getVectorData(count))[1]), std::string(700, 't'));
    ASSERT_EQ(db.get("F", record), kSuccess);
    EXPECT_EQ(record->getNumDims(), 0u);
    unsigned int numDims = 9;
    const unsigned int* dims = nullptr;
    EXPECT_EQ(*static_cast<const double*>(record->getArrayData(numDims, dims)), 3.141592653589793);
    EXPECT_EQ(numDims, 0u);
}

TEST(MetadataReader, RefusesDamagedBlocks)
{
    MetadataDatabase db;
    // Version 2 is refused, while 1 and 0xFFFF are accepted.
    EXPECT_EQ(readBlock(Block(2).end().data, db), kMetadataBadBlock);
    EXPECT_EQ(readBlock(Block(0xFFFF).end().data, db), kSuccess);
    EXPECT_EQ(readBlock(Block().end().data, db), kSuccess);
    EXPECT_EQ(db.getIndexCount(), 0u);
    Block tooManyDims;
    tooManyDims.u32(0).text("D").u32(1).u32(1).u32(11);
    EXPECT_EQ(readBlock(tooManyDims.data, db), kMetadataBadBlock);
    Block badType;
    // Four value bytes follow, so the refusal comes from type code 4 and not from missing data.
    badType.record("B", 4, {1}).u32(0).end();
    EXPECT_EQ(readBlock(badType.data, db), kMetadataBadBlock);
    Block disagreeing;
    // The count says 5 but the dimension says 2. Five bytes follow, enough for either reading.
    disagreeing.u32(0).text("C").u32(1).u32(5).u32(1).u32(2).bytes({1, 2, 3, 4, 5}).end();
    EXPECT_EQ(readBlock(disagreeing.data, db), kMetadataBadBlock);
    // A huge count with nothing behind it fails at the first missing value, without allocating for it.
    Block huge;
    huge.u32(0).text("H").u32(7).u32(0xFFFFFFFF).u32(1).u32(0xFFFFFFFF);
    EXPECT_EQ(readBlock(huge.data, db), kMetadataBadBlock);

    Block whole;
    whole.record("A", 2, {2}).u16(1).u16(2).record("T", 5, {1}).text("text").record("IMAGE::EOM", 1, {1}).bytes({0});
    // Each proper prefix must fail, from the empty stream to the block lacking its last byte. A
    // fresh database per cut keeps records from an earlier cut out of the result.
    for (std::size_t length = 0; length < whole.data.size(); ++length) {
        MetadataDatabase partial;
        const std::vector<std::uint8_t> cut(whole.data.begin(), whole.data.begin() + length);
        EXPECT_EQ(readBlock(cut, partial), kMetadataBadBlock) << length;
    }
}

TEST(MetadataAcc, TypesAndTranslatesValues)
{
    MetadataDatabase db;
    MetadataAcc acc(db);
    unsigned int width = 0;
    EXPECT_EQ(acc.set_width(512), kSuccess);
    EXPECT_EQ(acc.get_width(width), kSuccess);
    EXPECT_EQ(width, 512u);
    EXPECT_EQ(acc.get_height(width), kMetadataNotFound);
    unsigned short wrong = 0;
    // The width is stored as unsigned 32-bit; a getter for another type refuses it and does not
    // convert, even where the value would fit.
    EXPECT_EQ(acc.get_uint16(kTagWidth, wrong), kMetadataWrongType);

    SampleType type = kSampleNone;
    EXPECT_EQ(acc.set_data_type(kSampleFloat32), kSuccess);
    EXPECT_EQ(acc.get_data_type(type), kSuccess);
    EXPECT_EQ(type, kSampleFloat32);
    // A setter replaces an existing record, which add would refuse. Code 3 goes in as a plain
    // number, but the typed getter has no sample type for it.
    EXPECT_EQ(acc.set_uint32(kTagDataType, 3u), kSuccess);
    EXPECT_EQ(acc.get_data_type(type), kNotSupported);
    EXPECT_EQ(acc.set_data_type(kSampleOpaque64), kNotSupported);
    ColorSpace space = kColorSpaceNone;
    EXPECT_EQ(acc.set_color_scheme(kColorSpaceGrayscale), kSuccess);
    EXPECT_EQ(acc.get_color_scheme(space), kSuccess);
    EXPECT_EQ(space, kColorSpaceGrayscale);
    EXPECT_EQ(acc.set_color_scheme(kColorSpaceFourBand), kNotSupported);

    double min = 0, max = 0;
    EXPECT_EQ(acc.set_dynamic_range(0, 255), kSuccess);
    EXPECT_EQ(acc.get_dynamic_range(min, max), kSuccess);
    EXPECT_EQ(min, 0);
    EXPECT_EQ(max, 255);

    // Scalar getters refuse lists; the origin needs two values.
    const double list[] = {1, 2, 3};
    EXPECT_EQ(acc.set_double(kTagXResolution, list, 3), kSuccess);
    double res = 0;
    EXPECT_EQ(acc.get_x_res(res), kMetadataBadShape);
    EXPECT_EQ(acc.set_double(kTagXYOrigin, list, 1), kSuccess);
    double x = 0, y = 0;
    EXPECT_EQ(acc.get_xy_origin(x, y), kMetadataBadShape);
    const int two[] = {1, 2};
    EXPECT_EQ(acc.set_sint32(kTagCompressionVersion, two, 2), kSuccess);
    const int* version = nullptr;
    EXPECT_EQ(acc.get_compression_version(version), kMetadataBadShape);
    // One by two holds just two values, but with two dimensions it is no list, so the list getter
    // refuses it.
    const unsigned int dims[] = {1, 2};
    db.add(MetadataRecord("M", kMetadataFloat64, list, 2, dims));
    const double* values = nullptr;
    unsigned int count = 0;
    EXPECT_EQ(acc.get_double("M", values, count), kMetadataBadShape);
}

TEST(MetadataAcc, StoresPixels)
{
    MetadataDatabase db;
    MetadataAcc acc(db);
    BandPixel gray(kColorSpaceRGB, 3, kSampleUint8, nullptr);
    const std::uint8_t rgb[] = {1, 2, 3};
    gray.setSampleValuesUint8(rgb);
    // The background value is stored under kTagNoDataValue, whereas getNoDataValue below reads
    // kTagTransparentDataValue. The two are separate records despite the names.
    EXPECT_EQ(acc.setBackgroundValue(gray), kSuccess);
    EXPECT_TRUE(db.has(kTagNoDataValue));
    BandPixel back(kColorSpaceRGB, 3, kSampleUint8, nullptr);
    EXPECT_EQ(acc.getBackgroundValue(back), kSuccess);
    EXPECT_EQ(back, gray);
    // The stored samples are 8-bit; asking with a 16-bit pixel answers that there is no value, not
    // that the type is wrong.
    BandPixel wide(kColorSpaceRGB, 3, kSampleUint16, nullptr);
    EXPECT_EQ(acc.getBackgroundValue(wide), kMetadataNotFound);

    // Too few values leave the pixel; too few bytes or text are refused rather than read past.
    const std::uint8_t twoValues[] = {9, 9};
    acc.set_uint8(kTagTransparentDataValue, twoValues, 2);
    EXPECT_EQ(acc.getNoDataValue(back), kSuccess);
    EXPECT_EQ(back, gray);
    const std::uint8_t threeValues[] = {9, 9, 9};
    acc.set_uint8(kTagTransparentDataValue, threeValues, 3);
    // Three 16-bit samples take 6 bytes and the record has 3.
    EXPECT_EQ(acc.getNoDataValue(wide), kMetadataBadShape);
    acc.set_string(kTagTransparentDataValue, "text");
    EXPECT_EQ(acc.getNoDataValue(back), kMetadataBadShape);
    BandPixel one(kColorSpaceGrayscale, 1, kSampleUint8, nullptr);
    EXPECT_EQ(acc.getNoDataValue(one), kMetadataBadShape);

    PixelLookupTable table(BandPixel(kColorSpaceRGB, 3, kSampleUint8, nullptr), 4);
    EXPECT_EQ(acc.set_input_lut(table), kSuccess);
    const MetadataRecord* lut = nullptr;
    ASSERT_EQ(db.get(kTagInputLut, lut), kSuccess);
    EXPECT_EQ(lut->getNumDims(), 2u);
    EXPECT_EQ(lut->getDims()[1], 4u);
    // The getter answers kFailure even for the table just stored.
    EXPECT_EQ(acc.get_input_lut(table), kFailure);
    EXPECT_EQ(acc.set_input_lut(PixelLookupTable(wide, 4)), kNotSupported);
}

TEST(MetadataAcc, KeepsAreasOfInterest)
{
    MetadataDatabase db;
    MetadataAcc acc(db);
    const Scene scene(10, 20, 30, 40, 0.5);
    // With kShiftOuter the weight of 0.7 is not stored, and reading the area back gives 0.0 in
    // place of the 5 set beforehand.
    EXPECT_EQ(acc.set_roi(0, scene, MetadataAcc::kShiftOuter, 0.7, nullptr, -1, "name", nullptr, nullptr), kSuccess);
    EXPECT_FALSE(db.has("IMAGE::AOI::0::WEIGHT"));
    Scene back;
    MetadataAcc::ROIEncodingMethod method;
    double weight = 5;
    int layer = -1;
    const char* name = nullptr;
    EXPECT_EQ(acc.get_roi(0, back, method, weight, nullptr, layer, &name, nullptr, nullptr), kSuccess);
    EXPECT_EQ(back, scene);
    EXPECT_EQ(method, MetadataAcc::kShiftOuter);
    EXPECT_EQ(weight, 0.0);
    EXPECT_STREQ(name, "name");
    EXPECT_EQ(acc.set_roi(0, scene, MetadataAcc::kWeight, 0.7, nullptr, -1, "", nullptr, nullptr), kSuccess);
    EXPECT_FALSE(db.has("IMAGE::AOI::0::NAME"));

    const double xs[] = {0, 5, 9, 5, 0}, ys[] = {0, -2, 4, 9, 5};
    EXPECT_EQ(acc.set_roi(1, xs, ys, 5, 1, MetadataAcc::kWeight, 1, "overlay", 3, nullptr, nullptr, nullptr), kSuccess);
    // kRegionIsPolygon is a status that comes with a result: the scene receives the box around the
    // points, x 0 to 9 and y -2 to 9, hence width 9 and height 11.
    EXPECT_EQ(acc.get_roi(1, back, method, weight, nullptr, layer, nullptr, nullptr, nullptr), kRegionIsPolygon);
    EXPECT_EQ(back, Scene(0, -2, 9, 11, 1));
    EXPECT_EQ(acc.set_roi(2, xs, ys, 0, 1, MetadataAcc::kWeight, 1, nullptr, -1, nullptr, nullptr, nullptr), kFailure);

    // The polygon at 1 keeps its index.
    unsigned short n = 0;
    EXPECT_EQ(acc.add_roi(n, scene, MetadataAcc::kWeight, 1, nullptr, -1, nullptr, nullptr, nullptr), kSuccess);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(acc.get_roi(1, back, method, weight, nullptr, layer, nullptr, nullptr, nullptr), kRegionIsPolygon);

    // Lists of X and Y that disagree are refused.
    acc.set_double("IMAGE::AOI::1::REGION::Y", ys, 4);
    EXPECT_EQ(acc.get_roi(1, back, method, weight, nullptr, layer, nullptr, nullptr, nullptr), kMetadataBadShape);

    // Areas move with the crop: the rectangle covers y 20 to 60, and taking off the crop's top of
    // 10 leaves 10 to 50.
    EXPECT_EQ(acc.crop_roi(Scene(0, 10, 100, 100, 1)), kSuccess);
    const double* cropped = nullptr;
    unsigned int count = 0;
    ASSERT_EQ(acc.get_double("IMAGE::AOI::0::REGION::Y", cropped, count), kSuccess);
    EXPECT_EQ(cropped[0], 10);
    EXPECT_EQ(cropped[2], 50);

    // get_roi_indices hands over an allocated array, which the caller releases with delete[].
    unsigned short* indices = nullptr;
    EXPECT_EQ(acc.get_roi_indices(indices, count), kSuccess);
    ASSERT_EQ(count, 3u); // rewriting moved the keys of 0 to the end
    EXPECT_EQ(indices[0], 1);
    EXPECT_EQ(indices[1], 2);
    EXPECT_EQ(indices[2], 0);
    delete[] indices;

    // Repeated indices are listed once, in the order of first appearance. 99999999 does not fit an
    // unsigned short and -4 is negative, so neither counts as an area.
    MetadataDatabase odd;
    const double one = 1;
    for (const char* key :
         {"IMAGE::AOI::3::X", "IMAGE::AOI::1::X", "IMAGE::AOI::3::Y", "IMAGE::AOI::99999999::X", "IMAGE::AOI::-4::X"})
        odd.add(MetadataRecord(key, kMetadataFloat64, &one));
    EXPECT_EQ(MetadataAcc(odd).get_roi_indices(indices, count), kSuccess);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(indices[0], 3);
    EXPECT_EQ(indices[1], 1);
    delete[] indices;
}

TEST(MetadataAcc, ComparesGeoKeys)
{
    MetadataDatabase a, b;
    // Two databases without any keys do not count as equal; the comparison needs values to agree
    // on.
    EXPECT_EQ(MetadataAcc::compare_geo_tags(a, b), kFailure);
    for (MetadataDatabase* db : {&a, &b}) {
        MetadataAcc acc(*db);
        acc.set_x_res(1);
        acc.set_y_res(2);
        acc.set_z_res(3);
        acc.set_units(1);
        acc.set_uint16(kTagVerticalUnits, static_cast<unsigned short>(1));
        acc.set_uint16(kTagZUnits, static_cast<unsigned short>(1));
        acc.set_data_type(kSampleUint8);
        acc.set_bits_per_sample(8);
        acc.set_datum(4);
        acc.set_uint16(kTagHorizontalCoordSystemZone, static_cast<unsigned short>(17));
        acc.set_uint16(kTagModelType, static_cast<unsigned short>(1));
        acc.set_pcs(26917);
        acc.set_string(kTagPCSCitation, "UTM 17");
    }
    EXPECT_EQ(MetadataAcc::compare_geo_tags(a, b), kSuccess);
    MetadataAcc(b).set_string(kTagPCSCitation, "UTM 18");
    EXPECT_EQ(MetadataAcc::compare_geo_tags(a, b), kFailure);
}
