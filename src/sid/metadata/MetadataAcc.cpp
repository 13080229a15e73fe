/*
 * Reads and writes typed image metadata in a `MetadataDatabase`, from single numbers and strings
 * up to pixels, georeferencing and regions of interest (ROIs). A setter builds a new record before
 * the old one under that name is removed; the typed getters go through `lookUp`, which demands the
 * exact stored type, and then check the shape. Higher-level methods sit on these accessors and
 * translate in-memory enums to stored codes or texts. An ROI is a group of records whose names
 * share `IMAGE::AOI::` and a number, so the methods that write, read, crop and list ROIs must
 * agree on those names. Pointers from the getters lead into records the database owns, and setting
 * the same name again ends their life.
 */
#include "sid/metadata/MetadataAcc.h"

#include "base/NumberText.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

namespace Sid {

namespace {

// Maps a C++ element type to its record type at compile time. The set and get accessors for a type
// share this mapping, so what one writes the other accepts; a type without a specialization maps
// to `kMetadataInvalid`.
template <class T> constexpr MetadataDataType kTypeOf = kMetadataInvalid;
template <> constexpr MetadataDataType kTypeOf<double> = kMetadataFloat64;
template <> constexpr MetadataDataType kTypeOf<float> = kMetadataFloat32;
template <> constexpr MetadataDataType kTypeOf<long long> = kMetadataSint64;
template <> constexpr MetadataDataType kTypeOf<unsigned long long> = kMetadataUint64;
template <> constexpr MetadataDataType kTypeOf<int> = kMetadataSint32;
template <> constexpr MetadataDataType kTypeOf<unsigned int> = kMetadataUint32;
template <> constexpr MetadataDataType kTypeOf<short> = kMetadataSint16;
template <> constexpr MetadataDataType kTypeOf<unsigned short> = kMetadataUint16;
template <> constexpr MetadataDataType kTypeOf<signed char> = kMetadataSint8;
template <> constexpr MetadataDataType kTypeOf<unsigned char> = kMetadataUint8;

// Stores a value whether or not the name exists already. The new record is added after the old one
// is removed, so a replaced entry moves to the end of the database's order.
Status replace(MetadataDatabase& db, const char* name, MetadataDataType type, const void* values, unsigned int count)
{
    // `MetadataUtils::lookupName` gives null for a number outside its table, and a null pointer
    // must not reach the record's `std::string` name.
    if (!name)
        return kFailure;
    // The record copies `values` before anything is removed. This order lets a caller pass data
    // that points into the record being replaced, and a constructor that throws leaves the old
    // record in place.
    try {
        const MetadataRecord record(name, type, values, count);
        // The status is ignored on purpose of the flow: a name that is not there yet is the normal
        // case for a first set.
        db.remove(name);
        return db.add(record);
    } catch (const UtilException& e) {
        return e.getStatus();
    }
}

// Finds a record and insists on its type. Nothing is converted: a value stored as
// `kMetadataFloat32` and asked for as double gives `kMetadataWrongType`, even though it would fit.
Status lookUp(const MetadataDatabase& db, const char* name, MetadataDataType type, const MetadataRecord*& record)
{
    if (const Status status = db.get(name, record))
        return status;
    return record->getDataType() == type ? kSuccess : kMetadataWrongType;
}

// Pairs the number kept in the database with the in-memory enum value. The two numberings are
// independent, so neither may be cast to the other.
struct Code {
    std::uint32_t stored;
    int value;
};

// The stored numbers are part of the saved data: changing one makes existing records read back as
// another type. A new sample type needs a row here before `set_data_type` accepts it.
constexpr Code kDataTypeCodes[] = {{0, kSampleUint8},   {1, kSampleFloat32}, {2, kSampleUint16},  {10, kSampleSint8},
                                   {11, kSampleSint16}, {12, kSampleSint32}, {13, kSampleSint64}, {14, kSampleUint32},
                                   {15, kSampleUint64}, {16, kSampleFloat64}};
constexpr Code kColorCodes[] = {
    {0, kColorSpaceRGB}, {2, kColorSpaceCMYK}, {3, kColorSpaceGrayscale}, {10, kColorSpaceMultiband}};

// Searches in the writing direction, from enum value to stored code; `getCode` searches the other
// way. Null means the value has no stored form, which the setters report as `kNotSupported`.
template <std::size_t N> const Code* byValue(const Code (&codes)[N], int value)
{
    for (const Code& code : codes) {
        if (code.value == value)
            return &code;
    }
    return nullptr;
}

// The in-memory value of a stored code; 50003 for a code outside the table.
template <std::size_t N> Status getCode(const MetadataAcc& acc, MetadataTag tag, const Code (&codes)[N], int& value)
{
    // The code must be a single uint32, since the scalar accessor rejects other types and shapes.
    // `value` is written only when a row matches.
    unsigned int stored = 0;
    if (const Status status = acc.get_uint32(tag, stored))
        return status;
    for (const Code& code : codes) {
        if (code.stored == stored) {
            value = code.value;
            return kSuccess;
        }
    }
    return kNotSupported;
}

// Translates the sample type of a pixel to the type of its record; a sample type outside the list
// becomes `kMetadataInvalid`.
MetadataDataType recordTypeOf(SampleType type)
{
    switch (type) {
    case kSampleUint8: return kMetadataUint8;
    case kSampleSint8: return kMetadataSint8;
    case kSampleUint16: return kMetadataUint16;
    case kSampleSint16: return kMetadataSint16;
    case kSampleUint32: return kMetadataUint32;
    case kSampleSint32: return kMetadataSint32;
    case kSampleFloat32: return kMetadataFloat32;
    case kSampleFloat64: return kMetadataFloat64;
    case kSampleUint64: return kMetadataUint64;
    case kSampleSint64: return kMetadataSint64;
    default: return kMetadataInvalid;
    }
}

// Stores a pixel as a vector with one element per band. The samples are packed one after another
// in band order, because the record expects one contiguous array: three uint16 bands become 6
// bytes with a count of 3.
Status setPixel(MetadataDatabase& db, const char* name, const BandPixel& pixel)
{
    std::vector<std::uint8_t> values;
    for (unsigned short band = 0; band < pixel.getNumBands(); ++band) {
        const auto* bytes = static_cast<const std::uint8_t*>(pixel.getSampleValueAddr(band));
        values.insert(values.end(), bytes, bytes + pixel.getSample(band).getNumBytes());
    }
    return replace(db, name, recordTypeOf(pixel.getDataType()), values.data(), pixel.getNumBands());
}

// Fills the pixel's bands from a vector record. `kSuccess` does not prove that the pixel was
// filled: too few elements, or a sample type outside the list below, leaves it as it was.
Status getPixel(const MetadataDatabase& db, const char* name, BandPixel& pixel)
{
    const MetadataRecord* record = nullptr;
    if (const Status status = db.get(name, record))
        return status;
    unsigned int count = 0;
    const void* values = record->getVectorData(count);
    // Text is refused because its data is an array of pointers, not sample values.
    if (!values || record->getDataType() == kMetadataAscii)
        return kMetadataBadShape;
    const unsigned short bands = pixel.getNumBands();
    // Only a shortage matters here; elements beyond the pixel's band count are ignored.
    if (count < bands)
        return kSuccess;
    const SampleType type = pixel.getDataType();
    const bool typed = type == kSampleUint8 || type == kSampleSint8 || type == kSampleUint16 || type == kSampleSint16 ||
                       type == kSampleFloat32;
    if (!typed)
        return kSuccess;
    const std::size_t size = ImageUtils::getNumBytes(type);
    // Guards the reads below, which step by the pixel's sample size and not the record's. A
    // three-band uint16 pixel needs 6 bytes, so a record of three uint8 values, 3 bytes, is turned
    // away although its count matches.
    if (record->getValueBytes() < size * bands)
        return kMetadataBadShape;
    const auto* bytes = static_cast<const std::uint8_t*>(values);
    for (unsigned short band = 0; band < bands; ++band)
        pixel.setSampleValueAddr(band, bytes + band * size);
    return kSuccess;
}

// Builds the name of one part of an ROI: 2 and `METHOD` give `IMAGE::AOI::2::METHOD`.
// `get_roi_indices` parses the number back out of this form, so the two must change together.
std::string aoiKey(unsigned short n, const char* part)
{
    return Ovin::printed("IMAGE::AOI::%d::%s", n, part);
}

// Gives the stored text for a method. For a value outside the enum the result points into
// `buffer`, which must therefore outlive its use; 7 gives "unknown 7", which `get_roi` reads back
// as -1.
const char* methodText(MetadataAcc::ROIEncodingMethod method, std::string& buffer)
{
    switch (method) {
    case MetadataAcc::kWeight: return "weight";
    case MetadataAcc::kShiftInner: return "shift inner";
    case MetadataAcc::kShiftOuter: return "shift outer";
    }
    buffer = Ovin::printed("unknown %d", static_cast<int>(method));
    return buffer.c_str();
}

// Tells whether two records hold the same type, shape and values; names are not compared.
bool sameRecords(const MetadataRecord& a, const MetadataRecord& b)
{
    // The number of dimensions is compared before the dimensions themselves, so `std::equal`
    // cannot run past the end of the shorter list.
    if (a.getDataType() != b.getDataType() || a.getNumDims() != b.getNumDims() ||
        !std::equal(a.getDims(), a.getDims() + a.getNumDims(), b.getDims()))
        return false;
    // Invalid or unlisted types have no known element layout, so such records never count as
    // equal, not even to themselves.
    if (a.getDataType() == kMetadataInvalid || a.getDataType() > kMetadataAscii)
        return false;
    unsigned int dimsA = 0, dimsB = 0;
    const unsigned int *shapeA = nullptr, *shapeB = nullptr;
    const void* valuesA = a.getArrayData(dimsA, shapeA);
    const void* valuesB = b.getArrayData(dimsB, shapeB);
    // The data of a text record is an array of pointers. Comparing its bytes would compare
    // addresses, so the strings are compared one by one.
    if (a.getDataType() == kMetadataAscii) {
        const auto* textsA = static_cast<const char* const*>(valuesA);
        const auto* textsB = static_cast<const char* const*>(valuesB);
        for (std::size_t i = 0; i < a.getNumValues(); ++i) {
            if (std::strcmp(textsA[i], textsB[i]) != 0)
                return false;
        }
        return true;
    }
    // Numbers are compared bit by bit with no tolerance: 0.0 and -0.0 differ, while two NaNs with
    // the same bits are equal.
    return std::memcmp(valuesA, valuesB, a.getValueBytes()) == 0;
}

} // namespace

// NOLINTBEGIN(bugprone-macro-parentheses): T names a type, which cannot stand in parentheses
#define SID_METADATA_ACCESSORS(NAME, T)                                                                                \
    Status MetadataAcc::set_##NAME(const char* name, const T* values, unsigned int count)                              \
    {                                                                                                                  \
        return replace(db_, name, kTypeOf<T>, values, count);                                                          \
    }                                                                                                                  \
    Status MetadataAcc::get_##NAME(const char* name, const T*& values, unsigned int& count) const                      \
    {                                                                                                                  \
        const MetadataRecord* record = nullptr;                                                                        \
        if (const Status status = lookUp(db_, name, kTypeOf<T>, record))                                               \
            return status;                                                                                             \
        const void* data = record->getVectorData(count);                                                               \
        if (!data)                                                                                                     \
            return kMetadataBadShape;                                                                                  \
        values = static_cast<const T*>(data);                                                                          \
        return kSuccess;                                                                                               \
    }                                                                                                                  \
    Status MetadataAcc::get_##NAME(const char* name, T& value) const                                                   \
    {                                                                                                                  \
        const MetadataRecord* record = nullptr;                                                                        \
        if (const Status status = lookUp(db_, name, kTypeOf<T>, record))                                               \
            return status;                                                                                             \
        if (!record->isScalar())                                                                                       \
            return kMetadataBadShape;                                                                                  \
        std::memcpy(&value, record->getScalarData(), sizeof value);                                                    \
        return kSuccess;                                                                                               \
    }

// Each line defines three methods for one type: an array setter, a getter that hands out a pointer
// into the record, and a getter that copies out one value. The copying getter accepts only a
// single dimension of 1, so a vector of two gives `kMetadataBadShape` instead of its first
// element.
SID_METADATA_ACCESSORS(double, double)
SID_METADATA_ACCESSORS(float, float)
SID_METADATA_ACCESSORS(sint64, long long)
SID_METADATA_ACCESSORS(uint64, unsigned long long)
SID_METADATA_ACCESSORS(sint32, int)
SID_METADATA_ACCESSORS(uint32, unsigned int)
SID_METADATA_ACCESSORS(sint16, short)
SID_METADATA_ACCESSORS(uint16, unsigned short)
SID_METADATA_ACCESSORS(sint8, signed char)
SID_METADATA_ACCESSORS(uint8, unsigned char)
#undef SID_METADATA_ACCESSORS
// NOLINTEND(bugprone-macro-parentheses)

Status MetadataAcc::set_string(const char* name, const char* text)
{
    // A text record takes an array of `const char*`, so the address of the pointer is passed as an
    // array of one.
    return replace(db_, name, kMetadataAscii, &text, 1);
}

Status MetadataAcc::get_string(const char* name, const char*& text) const
{
    const MetadataRecord* record = nullptr;
    if (const Status status = lookUp(db_, name, kMetadataAscii, record))
        return status;
    if (!record->isScalar())
        return kMetadataBadShape;
    // Scalar data of a text record is the address of a string pointer, hence the extra
    // dereference. The string itself still belongs to the record.
    text = *static_cast<const char* const*>(record->getScalarData());
    return kSuccess;
}

Status MetadataAcc::get_compression_version(const int*& three) const
{
    const int* values = nullptr;
    unsigned int count = 0;
    if (const Status status = get_sint32(kTagCompressionVersion, values, count))
        return status;
    // Callers index three values without a count, so any other length is refused.
    if (count != 3)
        return kMetadataBadShape;
    three = values;
    return kSuccess;
}

Status MetadataAcc::set_xy_origin(double x, double y)
{
    const double xy[] = {x, y};
    // Both coordinates go into one record, so they are replaced together and cannot get out of
    // step.
    return set_double(kTagXYOrigin, xy, 2);
}

Status MetadataAcc::get_xy_origin(double& x, double& y) const
{
    const double* values = nullptr;
    unsigned int count = 0;
    if (const Status status = get_double(kTagXYOrigin, values, count))
        return status;
    // Longer vectors are accepted, and values after the second are ignored.
    if (count < 2)
        return kMetadataBadShape;
    x = values[0];
    y = values[1];
    return kSuccess;
}

// Stores the table's code, not the enum value: `kSampleFloat64` is written as 16. A type without a
// row writes nothing and leaves an earlier record alone.
Status MetadataAcc::set_data_type(SampleType type)
{
    const Code* code = byValue(kDataTypeCodes, type);
    return code ? set_uint32(kTagDataType, code->stored) : kNotSupported;
}

Status MetadataAcc::get_data_type(SampleType& type) const
{
    int value = 0;
    const Status status = getCode(*this, kTagDataType, kDataTypeCodes, value);
    // The caller's variable changes only on success, so a default put there beforehand survives a
    // missing record or an unknown code.
    if (status == kSuccess)
        type = static_cast<SampleType>(value);
    return status;
}

Status MetadataAcc::set_color_scheme(ColorSpace space)
{
    const Code* code = byValue(kColorCodes, space);
    return code ? set_uint32(kTagColorScheme, code->stored) : kNotSupported;
}

Status MetadataAcc::get_color_scheme(ColorSpace& space) const
{
    int value = 0;
    const Status status = getCode(*this, kTagColorScheme, kColorCodes, value);
    if (status == kSuccess)
        space = static_cast<ColorSpace>(value);
    return status;
}

// The range is kept as window and level, not as minimum and maximum. These are two records written
// in turn, so a failure on the second leaves the new window stored.
Status MetadataAcc::set_dynamic_range(double min, double max)
{
    double window = 0, level = 0;
    ImageUtils::convertMinMaxToWindowLevel(min, max, window, level);
    if (const Status status = set_double(kTagDynamicRangeWindow, window))
        return status;
    return set_double(kTagDynamicRangeLevel, level);
}

Status MetadataAcc::get_dynamic_range(double& min, double& max) const
{
    double window = 0, level = 0;
    if (const Status status = get_double(kTagDynamicRangeWindow, window))
        return status;
    // A missing window ends the call with `min` and `max` untouched, but a missing level does not:
    // 0 stands in for it and both outputs are computed. The failing status is still returned, so a
    // caller may use the range and know that the level was absent.
    const Status status = get_double(kTagDynamicRangeLevel, level);
    if (status != kSuccess)
        level = 0;
    ImageUtils::convertWindowLevelToMinMax(window, level, min, max);
    return status;
}

// The record depends on the sample type: uint8 pixels go to `kTagNoDataValue`, others to
// `kTagDefaultDataValue`.
Status MetadataAcc::setBackgroundValue(const BandPixel& pixel)
{
    const MetadataTag tag = pixel.getDataType() == kSampleUint8 ? kTagNoDataValue : kTagDefaultDataValue;
    return setPixel(db_, MetadataUtils::lookupName(tag), pixel);
}

// `kTagDefaultDataValue` wins whenever it is present, even for a uint8 pixel. The fallback to
// `kTagNoDataValue` is for uint8 only, matching the type that `setBackgroundValue` writes there.
Status MetadataAcc::getBackgroundValue(BandPixel& pixel) const
{
    MetadataTag tag = kTagDefaultDataValue;
    if (!db_.has(kTagDefaultDataValue) && pixel.getDataType() == kSampleUint8)
        tag = kTagNoDataValue;
    return getPixel(db_, MetadataUtils::lookupName(tag), pixel);
}

// Uses `kTagTransparentDataValue`; the similarly named `kTagNoDataValue` belongs to the background
// value above.
Status MetadataAcc::setNoDataValue(const BandPixel& pixel)
{
    return setPixel(db_, MetadataUtils::lookupName(kTagTransparentDataValue), pixel);
}

Status MetadataAcc::getNoDataValue(BandPixel& pixel) const
{
    return getPixel(db_, MetadataUtils::lookupName(kTagTransparentDataValue), pixel);
}

Status MetadataAcc::set_input_lut(const PixelLookupTable& table)
{
    // Only 8-bit tables of three bands can be stored, and a table without entries is refused
    // before its pointer is read.
    if (table.getDataType() != kSampleUint8 || table.getNumBands() != 3 || !table.getTableEntries())
        return kNotSupported;
    // The record is two-dimensional, bands first: a table of 256 entries has the shape 3 by 256.
    // `replace` handles one dimension only, so its build, remove and add steps are repeated here
    // in the same order.
    const unsigned int dims[] = {table.getNumBands(), table.getTableSize()};
    try {
        const MetadataRecord record(kTagInputLut, kMetadataUint8, table.getTableEntries(), 2, dims);
        db_.remove(kTagInputLut);
        return db_.add(record);
    } catch (const UtilException& e) {
        return e.getStatus();
    }
}

Status MetadataAcc::get_input_lut(PixelLookupTable&) const
{
    return kFailure;
}

// Writes five records in turn and stops at the first failure; those already written stay.
Status MetadataAcc::set_world_info(double x, double y, double xRes, double yRes, double xRot, double yRot)
{
    Status status = set_xy_origin(x, y);
    if (!status)
        status = set_x_res(xRes);
    if (!status)
        status = set_y_res(yRes);
    if (!status)
        status = set_x_rot(xRot);
    if (!status)
        status = set_y_rot(yRot);
    return status;
}

// Stops at the first missing or ill-formed record, so on failure the outputs before it are set and
// the later ones are not.
Status MetadataAcc::get_world_info(double& x, double& y, double& xRes, double& yRes, double& xRot, double& yRot) const
{
    Status status = get_xy_origin(x, y);
    if (!status)
        status = get_x_res(xRes);
    if (!status)
        status = get_y_res(yRes);
    if (!status)
        status = get_x_rot(xRot);
    if (!status)
        status = get_y_rot(yRot);
    return status;
}

// Checks whether two databases describe the same kind of georeferenced data. Origin, rotation and
// size are not among the keys, so images that lie in different places can still match.
Status MetadataAcc::compare_geo_tags(const MetadataDatabase& a, const MetadataDatabase& b)
{
    constexpr MetadataTag kKeys[] = {
        kTagXResolution, kTagYResolution,     kTagZResolution,   kTagHorizontalUnits, kTagVerticalUnits,
        kTagZUnits,      kTagDataType,        kTagBitsPerSample, kTagHorizontalDatum, kTagHorizontalCoordSystemZone,
        kTagModelType,   kTagProjectedCSType, kTagPCSCitation};
    for (const MetadataTag key : kKeys) {
        const MetadataRecord *ra = nullptr, *rb = nullptr;
        // Each key must be present on both sides; one that is absent from both counts as a
        // mismatch, not as agreement.
        if (a.get(key, ra) != kSuccess || b.get(key, rb) != kSuccess || !sameRecords(*ra, *rb))
            return kFailure;
    }
    return kSuccess;
}

Status MetadataAcc::set_roi(unsigned short n, const double* xs, const double* ys, unsigned int count, double mag,
                            ROIEncodingMethod method, double weight, const char* vectorOverlay, int vectorOverlayLayer,
                            const char* name, const char* comment, const char* url)
try {
    // Refused before anything is written. Later failures are not rolled back, so the parts stored
    // up to then remain.
    if (count == 0)
        return kFailure;
    if (const Status status = set_double(aoiKey(n, "REGION::X").c_str(), xs, count))
        return status;
    if (const Status status = set_double(aoiKey(n, "REGION::Y").c_str(), ys, count))
        return status;
    std::string buffer;
    if (const Status status = set_string(aoiKey(n, "METHOD").c_str(), methodText(method, buffer)))
        return status;
    if (const Status status = set_double(aoiKey(n, "MAGNIFICATION").c_str(), mag))
        return status;
    // The weight is written for `kWeight` only. Switching an ROI to another method leaves an old
    // `WEIGHT` record behind, which `get_roi` then does not read.
    if (method == kWeight) {
        if (const Status status = set_double(aoiKey(n, "WEIGHT").c_str(), weight))
            return status;
    }
    if (vectorOverlay) {
        if (const Status status = set_string(aoiKey(n, "REGION::VECTOROVERLAY").c_str(), vectorOverlay))
            return status;
        // -1 stands for no layer, and an existing layer record is then left as it is.
        if (vectorOverlayLayer != -1) {
            const auto key = aoiKey(n, "REGION::VECTOROVERLAY_LAYER");
            if (const Status status = set_sint32(key.c_str(), vectorOverlayLayer))
                return status;
        }
    }
    const struct {
        const char* part;
        const char* text;
    } texts[] = {{"NAME", name}, {"COMMENT", comment}, {"URL", url}};
    // Null and empty differ: null keeps the stored text, an empty string deletes its record.
    // `crop_roi` relies on the first case to change the outline without losing name, comment or
    // URL.
    for (const auto& item : texts) {
        if (!item.text)
            continue;
        const auto key = aoiKey(n, item.part);
        if (item.text[0] == '\0') {
            db_.remove(key.c_str());
        } else if (const Status status = set_string(key.c_str(), item.text)) {
            return status;
        }
    }
    return kSuccess;
} catch (const std::bad_alloc&) {
    return kOutOfMemory;
}

Status MetadataAcc::set_roi(unsigned short n, const Scene& scene, ROIEncodingMethod method, double weight,
                            const char* vectorOverlay, int vectorOverlayLayer, const char* name, const char* comment,
                            const char* url)
{
    // Turns a rectangle into four corners, row by row and not around the outline: x 10, y 20,
    // width 30, height 40 give xs 10, 40, 10, 40 and ys 20, 20, 60, 60. The `Scene` form of
    // `get_roi` recognizes a rectangle by exactly this order.
    const double x = scene.getX(), y = scene.getY(), w = scene.getWidth(), h = scene.getHeight();
    const double xs[] = {x, x + w, x, x + w};
    const double ys[] = {y, y, y + h, y + h};
    return set_roi(n, xs, ys, 4, scene.getMag(), method, weight, vectorOverlay, vectorOverlayLayer, name, comment, url);
}

Status MetadataAcc::get_roi(unsigned short n, const double*& xs, const double*& ys, unsigned int& count, double& mag,
                            ROIEncodingMethod& method, double& weight, const char** vectorOverlay,
                            int& vectorOverlayLayer, const char** name, const char** comment, const char** url) const
try {
    unsigned int countX = 0, countY = 0;
    if (const Status status = get_double(aoiKey(n, "REGION::X").c_str(), xs, countX))
        return status;
    if (const Status status = get_double(aoiKey(n, "REGION::Y").c_str(), ys, countY))
        return status;
    // The two arrays are separate records and share one count on return, so unequal lengths cannot
    // be handed out.
    if (countX != countY)
        return kMetadataBadShape;
    count = countX;
    const char* text = nullptr;
    if (const Status status = get_string(aoiKey(n, "METHOD").c_str(), text))
        return status;
    const std::string methodName = text;
    // A text that is none of the three does not fail the call; it gives -1, which callers must
    // expect in `method`.
    method = methodName == "shift inner"   ? kShiftInner
             : methodName == "shift outer" ? kShiftOuter
             : methodName == "weight"      ? kWeight
                                           : static_cast<ROIEncodingMethod>(-1);
    mag = 1.0;
    // The magnification is required: without its record the call fails, with `mag` left at 1.0.
    if (const Status status = get_double(aoiKey(n, "MAGNIFICATION").c_str(), mag))
        return status;
    weight = 0.0;
    if (method == kWeight) {
        if (const Status status = get_double(aoiKey(n, "WEIGHT").c_str(), weight))
            return status;
    }
    if (vectorOverlay) {
        const Status status = get_string(aoiKey(n, "REGION::VECTOROVERLAY").c_str(), *vectorOverlay);
        // The overlay is optional. When it is absent the caller's pointer is not written, so it
        // should be initialized before the call; a wrong type or shape is still an error.
        if (status != kSuccess && status != kMetadataNotFound)
            return status;
        // `vectorOverlayLayer` is also an input: -1 on entry means that the layer is not wanted.
        // Any other value is reset to -1 first, so an absent record reads as no layer.
        if (vectorOverlayLayer != -1) {
            vectorOverlayLayer = -1;
            const auto key = aoiKey(n, "REGION::VECTOROVERLAY_LAYER");
            const Status layer = get_sint32(key.c_str(), vectorOverlayLayer);
            if (layer != kSuccess && layer != kMetadataNotFound)
                return layer;
        }
    }
    const struct {
        const char* part;
        const char** text;
    } texts[] = {{"NAME", name}, {"COMMENT", comment}, {"URL", url}};
    for (const auto& item : texts) {
        // The status is dropped because these texts are optional. A pointer whose record is
        // missing keeps the value the caller gave it.
        if (item.text)
            get_string(aoiKey(n, item.part).c_str(), *item.text);
    }
    return kSuccess;
} catch (const std::bad_alloc&) {
    return kOutOfMemory;
}

Status MetadataAcc::get_roi(unsigned short n, Scene& scene, ROIEncodingMethod& method, double& weight,
                            const char** vectorOverlay, int& vectorOverlayLayer, const char** name,
                            const char** comment, const char** url) const
{
    const double *xs = nullptr, *ys = nullptr;
    unsigned int count = 0;
    double mag = 1.0;
    if (const Status status =
            get_roi(n, xs, ys, count, mag, method, weight, vectorOverlay, vectorOverlayLayer, name, comment, url))
        return status;
    // Tests for the corner order that `set_roi` writes for a scene. With xs 10, 40, 10, 40 and ys
    // 20, 20, 60, 60 the width is 40 - 10 = 30 and the height 60 - 20 = 40.
    if (count == 4 && xs[0] == xs[2] && xs[1] == xs[3] && ys[0] == ys[1] && ys[2] == ys[3]) {
        scene = Scene(xs[0], ys[0], xs[1] - xs[0], ys[2] - ys[0], mag);
        return kSuccess;
    }
    // `std::minmax_element` on an empty range returns its end, which must not be dereferenced.
    if (count == 0)
        return kMetadataBadShape;
    // Other outlines are reduced to their bounding box. This includes the same rectangle listed
    // around its edge, xs 10, 40, 40, 10, because its first and third x differ.
    const auto [minX, maxX] = std::minmax_element(xs, xs + count);
    const auto [minY, maxY] = std::minmax_element(ys, ys + count);
    scene = Scene(*minX, *minY, *maxX - *minX, *maxY - *minY, mag);
    // This status is not zero although `scene`, the method and the weight are filled, so callers
    // that can use a bounding box must test for it by name.
    return kRegionIsPolygon;
}

Status MetadataAcc::add_roi(unsigned short& n, const Scene& scene, ROIEncodingMethod method, double weight,
                            const char* vectorOverlay, int vectorOverlayLayer, const char* name, const char* comment,
                            const char* url)
{
    // Takes the first index whose ROI cannot be read, so gaps are filled: with 0, 1 and 3 in use
    // the new one becomes 2. The last index tried is 65534.
    unsigned int index = 0;
    for (; index < 65535; ++index) {
        Scene existing;
        ROIEncodingMethod existingMethod;
        double existingWeight = 0;
        int layer = -1;
        const Status status = get_roi(static_cast<unsigned short>(index), existing, existingMethod, existingWeight,
                                      nullptr, layer, nullptr, nullptr, nullptr);
        // A polygon occupies its index as much as a rectangle does.
        if (status != kSuccess && status != kRegionIsPolygon)
            break;
    }
    if (index >= 65535)
        return kFailure;
    // `n` is set before the records are written, so it holds the chosen index even when storing
    // fails.
    n = static_cast<unsigned short>(index);
    return set_roi(n, scene, method, weight, vectorOverlay, vectorOverlayLayer, name, comment, url);
}

// Moves ROIs into the coordinates of a cropped image whose origin is the scene's upper left
// corner. An ROI wholly outside is not removed; its points collapse onto the nearest edge.
Status MetadataAcc::crop_roi(const Scene& scene)
try {
    const double x0 = scene.getUpperLeftX(), y0 = scene.getUpperLeftY();
    const double x1 = scene.getLowerRightX(), y1 = scene.getLowerRightY();
    // Clamps a coordinate to the range and makes it relative to `lo`. For 100 to 300, 50 becomes
    // 0, 150 becomes 50 and 350 becomes 200.
    const auto moved = [](double v, double lo, double hi) { return v < lo ? 0 : v > hi ? hi - lo : v - lo; };
    for (unsigned int index = 0; index < 65535; ++index) {
        const auto n = static_cast<unsigned short>(index);
        const double *xs = nullptr, *ys = nullptr;
        unsigned int count = 0;
        double mag = 1, weight = 0;
        ROIEncodingMethod method;
        int layer = -1;
        // The walk ends at the first index that cannot be read, so it counts on indices that run
        // from 0 without gaps, as `add_roi` hands them out.
        if (get_roi(n, xs, ys, count, mag, method, weight, nullptr, layer, nullptr, nullptr, nullptr) != kSuccess)
            break;
        // The results need arrays of their own: `xs` and `ys` point into the very records that
        // `set_roi` replaces below.
        std::vector<double> newX(count), newY(count);
        for (unsigned int i = 0; i < count; ++i) {
            newX[i] = moved(xs[i], x0, x1);
            newY[i] = moved(ys[i], y0, y1);
        }
        // ROIs that do not change are not written again, which also keeps their records at their
        // place in the database.
        if (std::memcmp(newX.data(), xs, count * sizeof(double)) != 0 ||
            std::memcmp(newY.data(), ys, count * sizeof(double)) != 0) {
            if (const Status status = set_roi(n, newX.data(), newY.data(), count, mag, method, weight, nullptr, -1,
                                              nullptr, nullptr, nullptr))
                return status;
        }
    }
    return kSuccess;
} catch (const std::bad_alloc&) {
    return kOutOfMemory;
}

// Lists each ROI number once, in the order its first record appears in the database, which need
// not be ascending. On success the caller owns the array and frees it with `delete[]`; without
// ROIs it is null with a count of 0.
Status MetadataAcc::get_roi_indices(unsigned short*& indices, unsigned int& count) const
{
    indices = nullptr;
    count = 0;
    std::vector<unsigned short> found;
    std::vector<bool> seen(65536, false);
    for (unsigned int i = 0; i < db_.getIndexCount(); ++i) {
        const MetadataRecord* record = nullptr;
        db_.getDataByIndex(i, record);
        const char* name = record->getTagName();
        // 12 is the length of `IMAGE::AOI::`, the prefix that `aoiKey` writes; the number starts
        // right after it.
        if (std::strncmp(name, "IMAGE::AOI::", 12) != 0)
            continue;
        std::string_view rest(name + 12);
        const std::int64_t number = Ovin::takeInteger(rest).value_or(0);
        // An ROI has several records, so its number comes up repeatedly and `seen` lets only the
        // first through. The range test must come before the subscript, since `seen` covers just 0
        // to 65535.
        if (number < 0 || number > 65535 || seen[number])
            continue;
        seen[number] = true;
        found.push_back(static_cast<unsigned short>(number));
    }
    if (found.empty())
        return kSuccess;
    indices = new (std::nothrow) unsigned short[found.size()];
    if (!indices)
        return kIndexListNoMemory;
    std::copy(found.begin(), found.end(), indices);
    count = static_cast<unsigned int>(found.size());
    return kSuccess;
}

} // namespace Sid
