/*
 * Gives typed reads and writes of metadata records, addressed either by name or by tag, on a
 * database that lives elsewhere. One macro stamps out the same overloads for ten value types; the
 * tag forms look up the tag's name and end in the by-name forms, which do the work. The accessors
 * with their own names, such as set_width, tie one tag to one value type and pass through the same
 * path. The object's one field is the reference to the database, so whatever one accessor stores
 * is there for the next, and each result comes as a status beside the output arguments.
 */
#pragma once

#include "sid/metadata/Metadata.h"
#include "sid/support/Pixel.h"
#include "sid/support/Scene.h"

#include <cstdint>

namespace Sid {

/// Typed access to a database it does not own. Setters replace a record of the same name; getters return
/// 50503 for a missing record, 50021 for another type and 50507 for another shape (a list where one value
/// was asked for, or lists shorter than needed).
class MetadataAcc {
public:
    // The numbers are spelled out, so a new or moved name must not shift the value of an existing
    // one.
    enum ROIEncodingMethod : int { kWeight = 0, kShiftInner = 1, kShiftOuter = 2 };

    // Needs a database that can be changed even when the caller means to read, since the setters
    // and getters share one reference. Nothing is checked or read here.
    explicit MetadataAcc(MetadataDatabase& database) : db_(database) {}

// NOLINTBEGIN(bugprone-macro-parentheses): T names a type, which cannot stand in parentheses
#define SID_METADATA_ACCESSORS(NAME, T)                                                                                \
    Status set_##NAME(const char* name, const T* values, unsigned int count);                                          \
    Status set_##NAME(const char* name, T value)                                                                       \
    {                                                                                                                  \
        return set_##NAME(name, &value, 1);                                                                            \
    }                                                                                                                  \
    Status set_##NAME(MetadataTag tag, const T* values, unsigned int count)                                            \
    {                                                                                                                  \
        return set_##NAME(MetadataUtils::lookupName(tag), values, count);                                              \
    }                                                                                                                  \
    Status set_##NAME(MetadataTag tag, T value)                                                                        \
    {                                                                                                                  \
        return set_##NAME(tag, &value, 1);                                                                             \
    }                                                                                                                  \
    Status get_##NAME(const char* name, const T*& values, unsigned int& count) const;                                  \
    Status get_##NAME(const char* name, T& value) const;                                                               \
    Status get_##NAME(MetadataTag tag, const T*& values, unsigned int& count) const                                    \
    {                                                                                                                  \
        return get_##NAME(MetadataUtils::lookupName(tag), values, count);                                              \
    }                                                                                                                  \
    Status get_##NAME(MetadataTag tag, T& value) const                                                                 \
    {                                                                                                                  \
        return get_##NAME(MetadataUtils::lookupName(tag), value);                                                      \
    }

    // Each line below declares eight overloads, five with bodies in the macro. The by-name list
    // setter, list getter and one-value getter have none, so a further type also needs those three
    // definitions. The getters take references, so the caller's variable must have exactly the
    // listed type: where std::int64_t is long, such a variable does not bind to the long long of
    // get_sint64.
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

    Status set_string(const char* name, const char* text);
    // Text has its own pair outside the macro because it travels as a NUL-terminated pointer
    // without a count.
    Status set_string(MetadataTag tag, const char* text)
    {
        // The tag form adds nothing but the name lookup, so a text written by tag can be read back
        // by name and the other way round.
        return set_string(MetadataUtils::lookupName(tag), text);
    }
    /// The text stays the database's.
    Status get_string(const char* name, const char*& text) const;
    // The pointer is handed out by reference and points into storage that is not the caller's:
    // don't free it, and copy the text if it must outlive the record.
    Status get_string(MetadataTag tag, const char*& text) const
    {
        return get_string(MetadataUtils::lookupName(tag), text);
    }

    // The setter and getter of a pair must keep the same value type. If this one stored a uint16
    // record, get_width would still ask for uint32 and return 50021.
    Status set_width(unsigned int v)
    {
        return set_uint32(kTagWidth, v);
    }
    // A missing width is reported as 50503 and not as a width of 0, so check the status before
    // using v.
    Status get_width(unsigned int& v) const
    {
        return get_uint32(kTagWidth, v);
    }
    // Width and height are separate records, so setting one leaves the other as it was; a caller
    // that changes the image size has to set both and check both statuses.
    Status set_height(unsigned int v)
    {
        return set_uint32(kTagHeight, v);
    }
    Status get_height(unsigned int& v) const
    {
        return get_uint32(kTagHeight, v);
    }
    // The value is passed on as it comes, with no check here of its range or of its fit with the
    // other compression records.
    Status set_compression_block_size(unsigned int v)
    {
        return set_uint32(kTagCompressionBlockSize, v);
    }
    Status get_compression_block_size(unsigned int& v) const
    {
        return get_uint32(kTagCompressionBlockSize, v);
    }
    Status set_compression_nlev(unsigned int v)
    {
        return set_uint32(kTagCompressionNlev, v);
    }
    Status get_compression_nlev(unsigned int& v) const
    {
        return get_uint32(kTagCompressionNlev, v);
    }
    // Stored in 16 bits, unlike the 32-bit sizes above, so reading this tag through get_uint32
    // gives 50021.
    Status set_bits_per_sample(unsigned short v)
    {
        return set_uint16(kTagBitsPerSample, v);
    }
    Status get_bits_per_sample(unsigned short& v) const
    {
        return get_uint16(kTagBitsPerSample, v);
    }
    // An int argument is narrowed before the body runs: 70000 arrives as 70000 - 65536 = 4464 and
    // is stored without an error. Check the range at the caller.
    Status set_units(unsigned short v)
    {
        return set_uint16(kTagHorizontalUnits, v);
    }
    Status get_units(unsigned short& v) const
    {
        return get_uint16(kTagHorizontalUnits, v);
    }
    // Takes the bare numeric code; whether it is a known one, or fits the stored units and
    // projection, is not looked at here.
    Status set_datum(unsigned short v)
    {
        return set_uint16(kTagHorizontalDatum, v);
    }
    Status get_datum(unsigned short& v) const
    {
        return get_uint16(kTagHorizontalDatum, v);
    }
    // A code above 65535 cannot be represented in this argument and would wrap as it does for
    // set_units.
    Status set_pcs(unsigned short v)
    {
        return set_uint16(kTagProjectedCSType, v);
    }
    Status get_pcs(unsigned short& v) const
    {
        return get_uint16(kTagProjectedCSType, v);
    }
    // Takes no argument because the tag has the negative sense: a stored 0 says that dithering is
    // not switched off.
    Status set_dither()
    {
        return set_uint8(kTagNoDither, static_cast<unsigned char>(0));
    }
    // Returns the raw record, so the sense is the reverse of the method's name: after set_dither()
    // v is 0, not 1. With no record the status is 50503.
    Status get_dither(unsigned char& v) const
    {
        return get_uint8(kTagNoDither, v);
    }
    // The pointer must lead to at least three ints, since the count is fixed at 3 and cannot be
    // checked against the caller's array.
    Status set_compression_version(const int* three)
    {
        return set_sint32(kTagCompressionVersion, three, 3);
    }
    /// 50507 unless the record holds exactly three values.
    Status get_compression_version(const int*& three) const;
    // A double argument is rounded to float on the way in, so 0.1 comes back as about
    // 0.1000000015. Compare the read value with a tolerance or against 0.1f.
    Status set_target_compression_ratio(float v)
    {
        return set_float(kTagTargetCompressionRatio, v);
    }
    Status get_target_compression_ratio(float& v) const
    {
        return get_float(kTagTargetCompressionRatio, v);
    }
    Status set_compression_weight(float v)
    {
        return set_float(kTagCompressionWeight, v);
    }
    Status get_compression_weight(float& v) const
    {
        return get_float(kTagCompressionWeight, v);
    }
    // Kept under its own tag apart from the plain weight above; setting either one leaves the
    // other record unchanged.
    Status set_compression_kweight(float v)
    {
        return set_float(kTagCompressionKWeight, v);
    }
    Status get_compression_kweight(float& v) const
    {
        return get_float(kTagCompressionKWeight, v);
    }
    Status set_compression_gamma(float v)
    {
        return set_float(kTagCompressionGamma, v);
    }
    Status get_compression_gamma(float& v) const
    {
        return get_float(kTagCompressionGamma, v);
    }
    // The text is taken as given: its date format is not checked or converted here.
    Status set_creation_date(const char* v)
    {
        return set_string(kTagCreationDate, v);
    }
    // v is a reference to the caller's pointer, so it is redirected and no buffer has to be
    // supplied.
    Status get_creation_date(const char*& v) const
    {
        return get_string(kTagCreationDate, v);
    }
    Status set_input_name(const char* v)
    {
        return set_string(kTagInputName, v);
    }
    Status get_input_name(const char*& v) const
    {
        return get_string(kTagInputName, v);
    }
    Status set_input_format(const char* v)
    {
        return set_string(kTagInputFormat, v);
    }
    Status get_input_format(const char*& v) const
    {
        return get_string(kTagInputFormat, v);
    }
    Status set_comment(const char* v)
    {
        return set_string(kTagComment, v);
    }
    Status get_comment(const char*& v) const
    {
        return get_string(kTagComment, v);
    }
    // Held as a double, which represents whole byte counts exactly up to 2^53; a larger integer
    // size may be rounded to a neighbouring value.
    Status set_input_file_size(double v)
    {
        return set_double(kTagInputFileSize, v);
    }
    Status get_input_file_size(double& v) const
    {
        return get_double(kTagInputFileSize, v);
    }
    // Each axis has a record of its own. A database can hold x and y but no z, in which case
    // get_z_res returns 50503 while the other two succeed.
    Status set_x_res(double v)
    {
        return set_double(kTagXResolution, v);
    }
    Status get_x_res(double& v) const
    {
        return get_double(kTagXResolution, v);
    }
    Status set_y_res(double v)
    {
        return set_double(kTagYResolution, v);
    }
    Status get_y_res(double& v) const
    {
        return get_double(kTagYResolution, v);
    }
    Status set_z_res(double v)
    {
        return set_double(kTagZResolution, v);
    }
    Status get_z_res(double& v) const
    {
        return get_double(kTagZResolution, v);
    }
    // Rotation is stored apart from resolution, so a change of one does not adjust the other.
    Status set_x_rot(double v)
    {
        return set_double(kTagXRotation, v);
    }
    Status get_x_rot(double& v) const
    {
        return get_double(kTagXRotation, v);
    }
    Status set_y_rot(double v)
    {
        return set_double(kTagYRotation, v);
    }
    Status get_y_rot(double& v) const
    {
        return get_double(kTagYRotation, v);
    }
    Status set_xy_origin(double x, double y);
    Status get_xy_origin(double& x, double& y) const;

    /// 50003 for a type or colour space that has no stored code.
    Status set_data_type(SampleType type);
    Status get_data_type(SampleType& type) const;
    Status set_color_scheme(ColorSpace space);
    Status get_color_scheme(ColorSpace& space) const;
    Status set_dynamic_range(double min, double max);
    Status get_dynamic_range(double& min, double& max) const;

    Status setBackgroundValue(const BandPixel& pixel);
    Status getBackgroundValue(BandPixel& pixel) const;
    Status setNoDataValue(const BandPixel& pixel);
    Status getNoDataValue(BandPixel& pixel) const;
    /// 50003 unless three bands of unsigned 8-bit entries.
    Status set_input_lut(const PixelLookupTable& table);
    /// Not available: always 1.
    Status get_input_lut(PixelLookupTable& table) const;

    // Six arguments of one type in a row: a swapped pair compiles without a warning. The order is
    // origin, resolution, rotation, x before y each time, and get_world_info uses the same order.
    Status set_world_info(double x, double y, double xRes, double yRes, double xRot, double yRot);
    Status get_world_info(double& x, double& y, double& xRes, double& yRes, double& xRot, double& yRot) const;
    /// 0 when the georeference keys of both agree, else 1.
    static Status compare_geo_tags(const MetadataDatabase& a, const MetadataDatabase& b);

    // The index n tells the areas apart. xs and ys are parallel lists that share the one count, so
    // point i is (xs[i], ys[i]).
    Status set_roi(unsigned short n, const double* xs, const double* ys, unsigned int count, double mag,
                   ROIEncodingMethod method, double weight, const char* vectorOverlay, int vectorOverlayLayer,
                   const char* name, const char* comment, const char* url);
    // Takes no separate magnification, because a Scene carries its own along with its rectangle.
    Status set_roi(unsigned short n, const Scene& scene, ROIEncodingMethod method, double weight,
                   const char* vectorOverlay, int vectorOverlayLayer, const char* name, const char* comment,
                   const char* url);
    // The general form, which hands back the outline as point lists; the Scene form below can
    // describe a rectangle but not other outlines.
    Status get_roi(unsigned short n, const double*& xs, const double*& ys, unsigned int& count, double& mag,
                   ROIEncodingMethod& method, double& weight, const char** vectorOverlay, int& vectorOverlayLayer,
                   const char** name, const char** comment, const char** url) const;
    /// 50112 with the bounding box for anything but an axis-aligned four-point rectangle.
    Status get_roi(unsigned short n, Scene& scene, ROIEncodingMethod& method, double& weight,
                   const char** vectorOverlay, int& vectorOverlayLayer, const char** name, const char** comment,
                   const char** url) const;
    /// Stores the scene at the first index that holds no area of interest.
    Status add_roi(unsigned short& n, const Scene& scene, ROIEncodingMethod method, double weight,
                   const char* vectorOverlay, int vectorOverlayLayer, const char* name, const char* comment,
                   const char* url);
    Status crop_roi(const Scene& scene);
    /// The distinct indexes in order of first appearance; the caller frees the list with array delete.
    Status get_roi_indices(unsigned short*& indices, unsigned int& count) const;

private:
    // A reference, so the database must outlive this object. Copies of the accessor work on the
    // same database, and one accessor cannot be assigned to another.
    MetadataDatabase& db_;
};

} // namespace Sid
