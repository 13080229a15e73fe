#pragma once

#include "sid/support/Status.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Sid {

/// Types of metadata values; 11 is text, each element an owned NUL-terminated string.
enum MetadataDataType : int {
    kMetadataInvalid = 0,
    kMetadataUint8 = 1,
    kMetadataSint8 = 2,
    kMetadataUint16 = 3,
    kMetadataSint16 = 4,
    kMetadataUint32 = 5,
    kMetadataSint32 = 6,
    kMetadataUint64 = 7,
    kMetadataSint64 = 8,
    kMetadataFloat32 = 9,
    kMetadataFloat64 = 10,
    kMetadataAscii = 11,
};

/// Numbers of the library's own keys; the table of names is `MetadataUtils::lookupName`.
enum MetadataTag : int {
    kTagInvalid = 0,
    kTagUnknown = 1,
    kTagImageSOM = 10,
    kTagImageEOM = 11,
    kTagInputFormat = 100,
    kTagCreationDate = 101,
    kTagInputName = 102,
    kTagNoDataValue = 103,
    kTagInputLut = 104,
    kTagNoDither = 105,
    kTagInputFileSize = 106,
    kTagDynamicRangeWindow = 107,
    kTagDynamicRangeLevel = 108,
    kTagTargetCompressionRatio = 109,
    kTagCompressionWeight = 110,
    kTagCompressionKWeight = 111,
    kTagCompressionGamma = 112,
    kTagWidth = 113,
    kTagHeight = 114,
    kTagCompressionBlockSize = 115,
    kTagColorScheme = 116,
    kTagCompressionNlev = 117,
    kTagCompressionVersion = 118,
    kTagDefaultDataValue = 119,
    kTagTransparentDataValue = 120,
    kTagXYOrigin = 124,
    kTagXResolution = 126,
    kTagYResolution = 127,
    kTagZResolution = 128,
    kTagXRotation = 129,
    kTagBitsPerSample = 130,
    kTagHorizontalUnits = 131,
    kTagVerticalUnits = 132,
    kTagDataType = 133,
    kTagZUnits = 134,
    kTagYRotation = 135,
    kTagWKT = 137,
    kTagPCSCitation = 200,
    kTagHorizontalDatum = 201,
    kTagModelType = 202,
    kTagProjectedCSType = 203,
    kTagHorizontalCoordSystemZone = 204,
    kTagComment = 700,
    kTagEnd = 10000,
};

/// One named, typed value: an element, a list or an array of any number of dimensions.
class MetadataRecord {
public:
    /// `values` holds the elements; for text, an array of `const char*`. Throws `UtilException` 8 when
    /// memory is not available or the size does not fit.
    MetadataRecord(const char* name, MetadataDataType type, const void* values, unsigned int numDims,
                   const unsigned int* dims);
    MetadataRecord(const char* name, MetadataDataType type, const void* values, unsigned int count);
    MetadataRecord(const char* name, MetadataDataType type, const void* value);
    MetadataRecord(MetadataTag tag, MetadataDataType type, const void* values, unsigned int numDims,
                   const unsigned int* dims);
    MetadataRecord(MetadataTag tag, MetadataDataType type, const void* values, unsigned int count);
    MetadataRecord(MetadataTag tag, MetadataDataType type, const void* value);
    MetadataRecord(const MetadataRecord& other);
    MetadataRecord& operator=(const MetadataRecord&) = delete;
    ~MetadataRecord();

    MetadataTag getTag() const;
    const char* getTagName() const { return name_.c_str(); }
    MetadataDataType getDataType() const { return type_; }
    unsigned int getNumDims() const { return static_cast<unsigned int>(dims_.size()); }
    const unsigned int* getDims() const { return dims_.data(); }
    /// Elements: the product of the dimensions, 1 without dimensions.
    std::size_t getNumValues() const { return count_; }
    /// Bytes of the values; 0 for an invalid type.
    std::size_t getValueBytes() const;

    bool isScalar() const { return dims_.size() == 1 && dims_[0] == 1; }
    bool isVector() const { return dims_.size() == 1; }
    bool isArray() const { return true; }
    const void* getScalarData() const { return isScalar() ? data() : nullptr; }
    const void* getVectorData(unsigned int& count) const;
    const void* getArrayData(unsigned int& numDims, const unsigned int*& dims) const;
    std::size_t getApproximateSize() const;

    static std::size_t elementSize(MetadataDataType type);

private:
    void init(const void* values, unsigned int numDims, const unsigned int* dims);
    const void* data() const;

    std::string name_;
    MetadataDataType type_;
    std::vector<unsigned int> dims_;
    std::size_t count_ = 0;
    std::vector<std::uint8_t> bytes_;
    std::vector<std::string> texts_;
    std::vector<const char*> textPointers_;
};

/// Records by unique name, in the order they were added; look-ups by name are indexed.
class MetadataDatabase {
public:
    MetadataDatabase() = default;
    MetadataDatabase(const MetadataDatabase& other);
    MetadataDatabase& operator=(const MetadataDatabase&) = delete;
    virtual ~MetadataDatabase();

    bool has(const char* name) const;
    bool has(MetadataTag tag) const;
    /// 50503 without such a record; the record stays the database's.
    Status get(const char* name, const MetadataRecord*& record) const;
    Status get(MetadataTag tag, const MetadataRecord*& record) const;
    unsigned int getIndexCount() const { return static_cast<unsigned int>(records_.size()); }
    Status getDataByIndex(unsigned int index, const MetadataRecord*& record) const;
    /// 50504 when the name is taken; 8 without memory.
    Status add(const MetadataRecord& record);
    /// All or nothing: 50504 when any name is taken.
    Status add(const MetadataDatabase& other);
    Status remove(const char* name);
    Status remove(MetadataTag tag);
    void removeAll();
    /// Orders the records by name, bytewise.
    void sort();
    std::size_t getApproximateSize() const;

private:
    void reindex();

    std::vector<std::unique_ptr<MetadataRecord>> records_;
    std::unordered_map<std::string_view, MetadataRecord*> byName_;
};

class MetadataUtils {
public:
    /// 1 for a name outside the table; "" gives 10000.
    static MetadataTag lookupTag(const char* name);
    /// Null for a number outside the table.
    static const char* lookupName(MetadataTag tag);
    static const char* name(MetadataDataType type);
};

} // namespace Sid
