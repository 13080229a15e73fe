/*
 * Stores typed metadata values under names and keeps them in a database that can be searched by
 * name, by numeric tag or by position. A record copies its values on construction, as raw bytes
 * or, for text, as strings with a parallel array of pointers to them. The database owns its
 * records in one list and finds them through a name index pointing into that list, so both must
 * change together. Tags are a second spelling of names: each tag call translates through one table
 * and then follows the name path.
 */
#include "sid/metadata/Metadata.h"

#include "base/Checked.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace Sid {

namespace {

// One row of the translation between tags and names. Names are compared character by character, so
// the colon that ends some of them is part of the key.
struct TagName {
    int tag;
    const char* name;
};

constexpr TagName kTagNames[] = {
    {0, "(invalid)"},
    {2, "TEST::TestScalar"},
    {3, "TEST::TestVector"},
    {4, "TEST::TestArray"},
    {10, "IMAGE::SOM"},
    {11, "IMAGE::EOM"},
    {100, "IMAGE::INPUT_FORMAT"},
    {101, "IMAGE::CREATION_DATE"},
    {102, "IMAGE::INPUT_NAME"},
    {103, "IMAGE::NO_DATA_VALUE"},
    {104, "IMAGE::INPUT_LUT"},
    {105, "IMAGE::NO_DITHER"},
    {106, "IMAGE::INPUT_FILE_SIZE"},
    {107, "IMAGE::DYNAMIC_RANGE_WINDOW"},
    {108, "IMAGE::DYNAMIC_RANGE_LEVEL"},
    {109, "IMAGE::TARGET_COMPRESSION_RATIO"},
    {110, "IMAGE::COMPRESSION_WEIGHT"},
    {111, "IMAGE::COMPRESSION_KWEIGHT"},
    {112, "IMAGE::COMPRESSION_GAMMA"},
    {113, "IMAGE::WIDTH"},
    {114, "IMAGE::HEIGHT"},
    {115, "IMAGE::COMPRESSION_BLOCK_SIZE"},
    {116, "IMAGE::COLOR_SCHEME"},
    {117, "IMAGE::COMPRESSION_NLEV"},
    {118, "IMAGE::COMPRESSION_VERSION"},
    {119, "IMAGE::DEFAULT_DATA_VALUE"},
    {120, "IMAGE::TRANSPARENT_DATA_VALUE"},
    {124, "IMAGE::XY_ORIGIN"},
    {125, "IMAGE::Z_ORIGIN"},
    {126, "IMAGE::X_RESOLUTION"},
    {127, "IMAGE::Y_RESOLUTION"},
    {128, "IMAGE::Z_RESOLUTION"},
    {129, "IMAGE::X_ROTATION"},
    {130, "IMAGE::BITS_PER_SAMPLE"},
    {131, "IMAGE::HORIZONTAL_UNITS"},
    {132, "IMAGE::VERTICAL_UNITS"},
    {133, "IMAGE::DATA_TYPE"},
    {134, "IMAGE::Z_UNITS"},
    {135, "IMAGE::Y_ROTATION"},
    {137, "IMAGE::WKT"},
    {138, "IMAGE::ENCODING_APPLICATION"},
    {139, "IMAGE::ENCODER_VERSION"},
    {200, "GEO::PCSCitationGeoKey"},
    {201, "GEO::HORIZONTAL_DATUM"},
    {202, "GEO::ModelTypeGeoKey"},
    {203, "GEO::ProjectedCSTypeGeoKey"},
    {204, "GEO::HORIZONTAL_COORDSYSTEMZONE"},
    {300, "USGS::QUADCOMMENT:"},
    {301, "USGS::QUADRECT:"},
    {400, "IMG::CLASSNAME:"},
    {401, "IMG::HORIZONTAL_UNITS"},
    {402, "IMG::TIME_STAMP"},
    {403, "IMG::PROJECTION:NAME"},
    {404, "IMG::PROJECTION:TYPE"},
    {405, "IMG::PROJECTION:PARAMETERS"},
    {406, "IMG::SPHEROID:NAME"},
    {407, "IMG::BYTE_ORDER"},
    {408, "IMG::SPHEROID:SEMI_MAJOR_AXIS"},
    {409, "IMG::SPHEROID:SEMI_MINOR_AXIS"},
    {410, "IMG::SPHEROID:ECCENTRICITY_SQUARED"},
    {411, "IMG::SPHEROID:RADIUS"},
    {412, "IMG::STATISTICS:MEAN"},
    {413, "IMG::STATISTICS:MEDIAN"},
    {414, "IMG::STATISTICS:MODE"},
    {415, "IMG::STATISTICS:STDDEV"},
    {416, "IMG::PROJECTION:NUMBER"},
    {417, "IMG::PROJECTION:ZONE"},
    {500, "ICC::Profile"},
    {501, "PShop::ImageResources"},
    {600, "USER::COMPANY_NAME"},
    {601, "USER::COPYRIGHT"},
    {602, "USER::CREDIT"},
    {603, "USER::SUMMARY"},
    {604, "USER::KEYWORDS"},
    {605, "USER::COMMENTS"},
    {606, "USER::IMAGE_ID"},
    {607, "USER::IMAGING_DATE"},
    {608, "USER::IMAGING_TIME"},
    {609, "USER::SOURCE_DEVICE"},
    {610, "USER::SCAN_INFO"},
    {611, "USER::GEOGRAPHIC_LOCATION"},
    {700, "ASCII::COMMENT"},
    {800, "GDAL::COORDINATE_SYSTEM"},
    {900, "IMAGE::STATISTICS:MIN"},
    {901, "IMAGE::STATISTICS:MAX"},
    {902, "IMAGE::STATISTICS:MEAN"},
    {903, "IMAGE::STATISTICS:STANDARD_DEVIATION"},
    {10000, ""},
};

// Turns the null that `lookupName` gives for an unlisted tag into an exception, because the
// constructors using it have no status to return.
const char* nameOf(MetadataTag tag)
{
    const char* name = MetadataUtils::lookupName(tag);
    if (!name)
        throw UtilException(kFailure);
    return name;
}

} // namespace

// The try block also covers the member initialisers, so running out of memory while copying the
// name is reported in the same way as in `init`.
MetadataRecord::MetadataRecord(const char* name, MetadataDataType type, const void* values, unsigned int numDims,
                               const unsigned int* dims)
try : name_(name ? name : ""), type_(type) {
    init(values, numDims, dims);
} catch (const std::bad_alloc&) {
    throw UtilException(kOutOfMemory);
}

// A vector is an array of one dimension. The address of the parameter is good enough, since `init`
// copies the dimensions before this constructor ends.
MetadataRecord::MetadataRecord(const char* name, MetadataDataType type, const void* values, unsigned int count)
    : MetadataRecord(name, type, values, 1, &count)
{}

// `value` points to the value itself; for text that means a pointer to a `const char*`, not to the
// characters.
MetadataRecord::MetadataRecord(const char* name, MetadataDataType type, const void* value)
    : MetadataRecord(name, type, value, 1u)
{}

// The tag is kept only as its name. An unlisted tag throws `kFailure` before any member is built.
MetadataRecord::MetadataRecord(MetadataTag tag, MetadataDataType type, const void* values, unsigned int numDims,
                               const unsigned int* dims)
    : MetadataRecord(nameOf(tag), type, values, numDims, dims)
{}

MetadataRecord::MetadataRecord(MetadataTag tag, MetadataDataType type, const void* values, unsigned int count)
    : MetadataRecord(nameOf(tag), type, values, count)
{}

MetadataRecord::MetadataRecord(MetadataTag tag, MetadataDataType type, const void* value)
    : MetadataRecord(nameOf(tag), type, value)
{}

MetadataRecord::MetadataRecord(const MetadataRecord& other)
try : name_(other.name_), type_(other.type_), dims_(other.dims_), count_(other.count_), bytes_(other.bytes_),
    texts_(other.texts_) {
    // The pointers cannot be copied from `other`, as they would lead into its strings and dangle
    // once it is destroyed.
    for (const std::string& text : texts_)
        textPointers_.push_back(text.c_str());
} catch (const std::bad_alloc&) {
    throw UtilException(kOutOfMemory);
}

MetadataRecord::~MetadataRecord() = default;

void MetadataRecord::init(const void* values, unsigned int numDims, const unsigned int* dims)
{
    dims_.assign(dims, dims + numDims);
    // Starting from 1 makes a record without dimensions hold one value. Dimensions 2 and 3 give 6,
    // and a zero dimension gives an empty record.
    std::size_t count = 1;
    for (unsigned int dim : dims_) {
        // The product is checked at each step, because a wrapped count would allocate too little
        // for what the dimensions promise.
        const auto product = Ovin::checkedProduct<std::size_t>(count, dim);
        if (!product)
            throw UtilException(kOutOfMemory);
        count = *product;
    }
    count_ = count;
    if (type_ == kMetadataAscii) {
        const auto* texts = static_cast<const char* const*>(values);
        texts_.reserve(count);
        // Null strings, or a null array, become empty strings, so readers never meet a null
        // pointer among the texts.
        for (std::size_t i = 0; i < count; ++i)
            texts_.emplace_back(texts && texts[i] ? texts[i] : "");
        // Pointers are taken once all strings are in place: a short string may keep its characters
        // inside the object, and moving it would change their address.
        for (const std::string& text : texts_)
            textPointers_.push_back(text.c_str());
        return;
    }
    const auto bytes = Ovin::checkedProduct<std::size_t>(count, elementSize(type_));
    // Refuses a size that overflows or exceeds 2^40 bytes before trying to allocate it.
    if (!bytes || *bytes > (std::uint64_t{1} << 40))
        throw UtilException(kOutOfMemory);
    // Without `values` the record keeps these zeros. Seven FLOAT64 values take 7 * 8 = 56 bytes.
    bytes_.assign(*bytes, 0);
    if (values && *bytes > 0)
        std::memcpy(bytes_.data(), values, *bytes);
}

std::size_t MetadataRecord::elementSize(MetadataDataType type)
{
    // Indexed by the type's number, so the order must match both the enum and the names in
    // `MetadataUtils::name`. Text counts as one pointer per value.
    constexpr std::size_t kSizes[] = {0, 1, 1, 2, 2, 4, 4, 8, 8, 4, 8, sizeof(const char*)};
    return type >= 0 && type <= kMetadataAscii ? kSizes[type] : 0;
}

MetadataTag MetadataRecord::getTag() const
{
    // Searched anew on each call; a record created by name therefore still has a tag if the table
    // lists that name.
    return MetadataUtils::lookupTag(name_.c_str());
}

std::size_t MetadataRecord::getValueBytes() const
{
    // For text this is the size of the pointer array that `data` returns, not of the characters:
    // three strings give 24 bytes with 8-byte pointers.
    return count_ * elementSize(type_);
}

const void* MetadataRecord::data() const
{
    if (type_ == kMetadataAscii)
        return textPointers_.data();
    return bytes_.data();
}

const void* MetadataRecord::getVectorData(unsigned int& count) const
{
    // Tested before `dims_[0]` is read; `count` is left untouched when the record is not a vector.
    if (!isVector())
        return nullptr;
    count = dims_[0];
    return data();
}

const void* MetadataRecord::getArrayData(unsigned int& numDims, const unsigned int*& dims) const
{
    numDims = getNumDims();
    // Points into the record, like the data, so both are valid only as long as the record lives.
    dims = dims_.data();
    return data();
}

std::size_t MetadataRecord::getApproximateSize() const
{
    // Name with terminator, 4 bytes per dimension and a flat 8. "IMAGE::WIDTH" holding one UINT32
    // in one dimension comes to 12 + 1 + 4 + 8 + 4 = 29.
    std::size_t size = name_.size() + 1 + 4 * dims_.size() + 8;
    if (type_ == kMetadataAscii) {
        for (const std::string& text : texts_)
            size += text.size() + 1;
    } else {
        size += bytes_.size();
    }
    return size;
}

MetadataDatabase::MetadataDatabase(const MetadataDatabase& other)
{
    // Copies record by record, so that the index of the new database points to its own records.
    add(other);
}

MetadataDatabase::~MetadataDatabase()
{
    removeAll();
}

void MetadataDatabase::reindex()
{
    // Emptied first so that no entry is left for a record the list no longer holds.
    byName_.clear();
    for (const auto& record : records_)
        byName_.emplace(record->getTagName(), record.get());
}

bool MetadataDatabase::has(const char* name) const
{
    return name && byName_.contains(name);
}

bool MetadataDatabase::has(MetadataTag tag) const
{
    // An unlisted tag becomes a null name, which the name overload answers with false; `get` and
    // `remove` rely on the same rule.
    return has(MetadataUtils::lookupName(tag));
}

Status MetadataDatabase::get(const char* name, const MetadataRecord*& record) const
{
    record = nullptr;
    if (!name)
        return kMetadataNotFound;
    const auto found = byName_.find(name);
    if (found == byName_.end())
        return kMetadataNotFound;
    // Lends the database's own record: the pointer ends with the record's removal or with the
    // database.
    record = found->second;
    return kSuccess;
}

Status MetadataDatabase::get(MetadataTag tag, const MetadataRecord*& record) const
{
    return get(MetadataUtils::lookupName(tag), record);
}

Status MetadataDatabase::getDataByIndex(unsigned int index, const MetadataRecord*& record) const
{
    record = nullptr;
    if (index >= records_.size())
        return kMetadataNotFound;
    record = records_[index].get();
    return kSuccess;
}

Status MetadataDatabase::add(const MetadataRecord& record)
{
    // Names are unique, and an existing record is never overwritten; to replace a value, remove
    // the old record first.
    if (has(record.getTagName()))
        return kMetadataDuplicate;
    try {
        auto copy = std::make_unique<MetadataRecord>(record);
        records_.push_back(std::move(copy));
        byName_.emplace(records_.back()->getTagName(), records_.back().get());
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    } catch (const UtilException& e) {
        return e.getStatus();
    }
    return kSuccess;
}

Status MetadataDatabase::add(const MetadataDatabase& other)
{
    // Checks every name before adding anything, so a name already present leaves this database
    // unchanged. Adding a database that has records to itself ends here as a duplicate.
    for (unsigned int i = 0; i < other.getIndexCount(); ++i) {
        const MetadataRecord* record = nullptr;
        if (const Status status = other.getDataByIndex(i, record))
            return status;
        if (!record)
            return kMetadataMissingRecord;
        if (has(record->getTagName()))
            return kMetadataDuplicate;
    }
    // A failure in this second pass, such as lack of memory, leaves the records added so far in
    // place.
    for (unsigned int i = 0; i < other.getIndexCount(); ++i) {
        if (const Status status = add(*other.records_[i]))
            return status;
    }
    return kSuccess;
}

Status MetadataDatabase::remove(const char* name)
{
    if (!has(name))
        return kMetadataNotFound;
    const auto found = byName_.find(name);
    // Remembered before the index entry goes, since the list is searched by address and not by
    // name.
    MetadataRecord* target = found->second;
    byName_.erase(found);
    records_.erase(std::find_if(records_.begin(), records_.end(), [&](const auto& r) { return r.get() == target; }));
    return kSuccess;
}

Status MetadataDatabase::remove(MetadataTag tag)
{
    return remove(MetadataUtils::lookupName(tag));
}

void MetadataDatabase::removeAll()
{
    // The index goes first, as its pointers would otherwise outlive the records; these are then
    // destroyed from last to first.
    byName_.clear();
    while (!records_.empty())
        records_.pop_back();
}

void MetadataDatabase::sort()
{
    // Moves only the owning pointers. The records stay at their addresses, so the index remains
    // valid, but positions used with `getDataByIndex` change. The order is by byte value, with
    // capitals before small letters.
    std::sort(records_.begin(), records_.end(),
              [](const auto& a, const auto& b) { return std::strcmp(a->getTagName(), b->getTagName()) < 0; });
}

std::size_t MetadataDatabase::getApproximateSize() const
{
    std::size_t size = 0;
    for (const auto& record : records_)
        size += record->getApproximateSize();
    return size;
}

MetadataTag MetadataUtils::lookupTag(const char* name)
{
    if (!name)
        return kTagUnknown;
    // A linear search that respects case; the first matching row decides.
    for (const TagName& row : kTagNames) {
        if (std::strcmp(row.name, name) == 0)
            return static_cast<MetadataTag>(row.tag);
    }
    return kTagUnknown;
}

const char* MetadataUtils::lookupName(MetadataTag tag)
{
    for (const TagName& row : kTagNames) {
        if (row.tag == tag)
            return row.name;
    }
    // Null marks a tag without a row, and callers must expect it.
    return nullptr;
}

const char* MetadataUtils::name(MetadataDataType type)
{
    constexpr const char* kNames[] = {nullptr,  "UINT8",  "SINT8",  "UINT16",  "SINT16",  "UINT32",
                                      "SINT32", "UINT64", "SINT64", "FLOAT32", "FLOAT64", "ASCII"};
    // Zero is excluded because its slot holds no name; numbers outside the table also give null.
    return type > 0 && type <= kMetadataAscii ? kNames[type] : nullptr;
}

} // namespace Sid
