// The coordinate-system module: everything that calls GDAL. Built as a shared object of its own.

#include "sid/metadata/GdalApi.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_string.h>
#include <ogr_spatialref.h>
#include <ogr_srs_api.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The numbers leave this module as plain ints, and GeoMetadataUtils casts most results straight to
// Status, so they have to agree with the codes used there.
constexpr int kSrsNotConvertible = 51304;
constexpr int kNoWktForPcs = 51305;
constexpr int kWktInvalid = 51312;
// IMG projection parameters hold angles in radians while the OSR setters take degrees;
// setProjection multiplies each angle by this factor, never the distances or scale factors.
constexpr double kDegreesPerRadian = 57.29577951308232;

// Copies into malloc memory, because release() hands texts back with free(). GDAL's own strings
// need CPLFree and so must not leave the module directly. Gives null for null text or when memory
// runs out.
char* copyOf(const char* text)
{
    if (!text)
        return nullptr;
    const std::size_t length = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(length));
    if (copy)
        std::memcpy(copy, text, length);
    return copy;
}

// Exports a reference as WKT into a text the caller releases.
bool exported(OGRSpatialReferenceH reference, char** wkt)
{
    char* text = nullptr;
    if (OSRExportToWkt(reference, &text) != OGRERR_NONE || !text) {
        // CPLFree accepts null, so this covers both a failed export and one that produced no text.
        CPLFree(text);
        return false;
    }
    *wkt = copyOf(text);
    CPLFree(text);
    return *wkt != nullptr;
}

// Owns one OSR handle for a scope. Null text creates an empty reference to be filled later; text
// that GDAL cannot parse leaves `handle` null, so users test it before calling OSR functions.
struct Reference {
    explicit Reference(const char* wkt = nullptr) : handle(OSRNewSpatialReference(wkt)) {}
    ~Reference()
    {
        if (handle)
            OSRDestroySpatialReference(handle);
    }
    Reference(const Reference&) = delete;
    Reference& operator=(const Reference&) = delete;
    OGRSpatialReferenceH handle;
};

const char* getConfigOption(const char* key)
{
    return CPLGetConfigOption(key, nullptr);
}

int convertSRSToWKT(const char* srs, char** wkt)
{
    *wkt = nullptr;
    if (!srs)
        return kSrsNotConvertible;
    OGRSpatialReference reference;
    // The limitations argument is what keeps user text from opening files or URLs;
    // SetFromUserInput would otherwise accept both.
    if (reference.SetFromUserInput(srs, OGRSpatialReference::SET_FROM_USER_INPUT_LIMITATIONS_get()) != OGRERR_NONE ||
        reference.Validate() != OGRERR_NONE)
        return kSrsNotConvertible;
    return exported(OGRSpatialReference::ToHandle(&reference), wkt) ? 0 : kSrsNotConvertible;
}

int validateWKT(const char* wkt)
{
    if (!wkt)
        return kWktInvalid;
    Reference reference(wkt);
    return reference.handle && OSRValidate(reference.handle) == OGRERR_NONE ? 0 : kWktInvalid;
}

// GDAL calls this once per message; the string pushed together with the handler arrives as user
// data. Messages are joined by single newlines, with none at the end.
void CPL_STDCALL collect(CPLErr, CPLErrorNum, const char* message)
{
    auto* messages = static_cast<std::string*>(CPLGetErrorHandlerUserData());
    if (!messages || !message)
        return;
    if (!messages->empty())
        *messages += '\n';
    *messages += message;
}

// Pushes a private error handler and turns debugging on, builds and validates the reference purely
// for the messages this causes, then restores both settings. It returns 0 even for invalid text,
// and `messages` stays null when nothing was reported.
int debugWKT(const char* wkt, char** messages)
{
    *messages = nullptr;
    std::string collected;
    CPLPushErrorHandlerEx(collect, &collected);
    const char* previous = CPLGetThreadLocalConfigOption("CPL_DEBUG", nullptr);
    // Copied because the pointer refers to GDAL's stored option value, which the next call
    // replaces.
    const std::string kept = previous ? previous : "";
    CPLSetThreadLocalConfigOption("CPL_DEBUG", "ON");
    {
        // The inner scope destroys the reference while the handler is still installed, so nothing
        // it reports can escape the collection.
        Reference reference(wkt);
        if (reference.handle)
            OSRValidate(reference.handle);
    }
    // Null removes the thread's setting, which differs from setting an empty value: without one,
    // the global option or the environment applies again.
    CPLSetThreadLocalConfigOption("CPL_DEBUG", previous ? kept.c_str() : nullptr);
    CPLPopErrorHandler();
    if (!collected.empty())
        *messages = copyOf(collected.c_str());
    return 0;
}

// Text that cannot be parsed on either side counts as unequal, so even two identical unparsable
// texts give 0.
int wktsAreEqual(const char* a, const char* b)
{
    Reference first(a), second(b);
    return first.handle && second.handle && OSRIsSame(first.handle, second.handle) != 0;
}

// Reads the authority of the node named by `keyword`, then checks the claim. A WKT labelled EPSG
// 4326 yields 4326 only if the definition GDAL builds from that code is the same system; otherwise
// the result is 0 with `epsg` left at -1.
int getEPSGForWKT(const char* wkt, const char* keyword, int* epsg)
{
    *epsg = -1;
    Reference reference(wkt);
    if (!reference.handle)
        return kWktInvalid;
    const char* authority = OSRGetAuthorityName(reference.handle, keyword);
    const char* code = OSRGetAuthorityCode(reference.handle, keyword);
    if (authority && code && EQUAL(authority, "EPSG")) {
        const int number = std::atoi(code);
        Reference byCode;
        if (byCode.handle && OSRImportFromEPSG(byCode.handle, number) == OGRERR_NONE &&
            OSRIsSame(reference.handle, byCode.handle))
            *epsg = number;
    }
    return 0;
}

int wktForEPSG(int code, char** wkt)
{
    *wkt = nullptr;
    Reference reference;
    if (!reference.handle || OSRImportFromEPSG(reference.handle, code) != OGRERR_NONE ||
        OSRValidate(reference.handle) != OGRERR_NONE)
        return kNoWktForPcs;
    return exported(reference.handle, wkt) ? 0 : kNoWktForPcs;
}

// Parameters beyond the supplied count read as 0, so a short list is accepted and setProjection
// needs no length checks.
double parameter(const OvinSidImgDescription& d, int i)
{
    return d.parameters && i < d.parameterCount ? d.parameters[i] : 0.0;
}

// Sets the projection of a numbered IMG system; false when GDAL refuses it.
bool setProjection(OGRSpatialReferenceH h, const OvinSidImgDescription& d)
{
    // IMG keeps the central longitude in parameter 4 and the latitude in 5, whereas the OSR
    // setters want latitude first; hence p(5) before p(4) below. Parameters 6 and 7 are false
    // easting and northing and pass through unscaled.
    const auto p = [&](int i) { return parameter(d, i); };
    const double D = kDegreesPerRadian;
    OGRErr e = OGRERR_NONE;
    switch (d.projectionNumber) {
    case 0: break;
    // The sign of parameter 3 selects the hemisphere: zero or more is north, so a missing
    // parameter also means north.
    case 1: e = OSRSetUTM(h, d.zone, p(3) >= 0); break;
    case 2: {
        char* name = nullptr;
        // Reads back the units that wktForIMG has already set, which is why it sets them before
        // calling this function.
        const double size = OSRGetLinearUnits(h, &name);
        const std::string units = name ? name : "Meter"; // the setter below invalidates the name
        // The semi-major axis tells the datums apart: 6378137 selects NAD83, while Clarke 1866
        // with 6378206.4 is 69.4 m away and selects NAD27.
        e = OSRSetStatePlaneWithUnits(h, d.usgsZone, std::fabs(d.semiMajor - 6378137.0) < 1.0, units.c_str(), size);
        break;
    }
    case 3: e = OSRSetACEA(h, p(2) * D, p(3) * D, p(5) * D, p(4) * D, p(6), p(7)); break;
    case 4: e = OSRSetLCC(h, p(2) * D, p(3) * D, p(5) * D, p(4) * D, p(6), p(7)); break;
    case 5: e = OSRSetMercator(h, p(5) * D, p(4) * D, 1.0, p(6), p(7)); break;
    case 6: e = OSRSetPS(h, p(5) * D, p(4) * D, 1.0, p(6), p(7)); break;
    case 7: e = OSRSetPolyconic(h, p(5) * D, p(4) * D, p(6), p(7)); break;
    // Parameter 8 tells whether there are two standard parallels. When it is 0, the first is
    // passed twice, which describes the single-parallel form.
    case 8: e = OSRSetEC(h, p(2) * D, (p(8) == 0 ? p(2) : p(3)) * D, p(5) * D, p(4) * D, p(6), p(7)); break;
    case 9: e = OSRSetTM(h, p(5) * D, p(4) * D, p(2), p(6), p(7)); break;
    case 10: e = OSRSetStereographic(h, p(5) * D, p(4) * D, 1.0, p(6), p(7)); break;
    case 11: e = OSRSetLAEA(h, p(5) * D, p(4) * D, p(6), p(7)); break;
    case 12: e = OSRSetAE(h, p(5) * D, p(4) * D, p(6), p(7)); break;
    case 13: e = OSRSetGnomonic(h, p(5) * D, p(4) * D, p(6), p(7)); break;
    case 14: e = OSRSetOrthographic(h, p(5) * D, p(4) * D, p(6), p(7)); break;
    case 16: e = OSRSetSinusoidal(h, p(4) * D, p(6), p(7)); break;
    case 17: e = OSRSetEquirectangular(h, p(5) * D, p(4) * D, p(6), p(7)); break;
    case 18: e = OSRSetMC(h, 0.0, p(4) * D, p(6), p(7)); break;
    case 19: e = OSRSetVDG(h, p(4) * D, p(6), p(7)); break;
    case 20:
        if (p(12) > 0)
            e = OSRSetHOM(h, p(5) * D, p(4) * D, p(3) * D, 0.0, p(2), p(6), p(7));
        break;
    default: break; // 15 and unknown numbers were made local already
    }
    return e == OGRERR_NONE;
}

// Builds the reference in a fixed order: name and kind, linear units, projection, then the
// geographic base. Returns 1 as soon as a needed piece is missing or refused, leaving `wkt` null.
int wktForIMG(const OvinSidImgDescription* description, char** wkt)
{
    *wkt = nullptr;
    const OvinSidImgDescription& d = *description;
    Reference reference;
    OGRSpatialReferenceH h = reference.handle;
    if (!h)
        return 1;
    const int number = d.projectionNumber;
    // Systems that can only be carried by name become local: no projection record, type 1, number
    // 15, or a number outside 0 to 20.
    const bool local = !d.hasProjection || d.projectionType == 1 || number == 15 || number > 20 || number < 0;
    if (!d.hasProjection) {
        if (!d.hasMapInfo || !d.mapProjectionName)
            return 1;
        OSRSetLocalCS(h, d.mapProjectionName);
    } else if (local) {
        if (!d.projectionName)
            return 1;
        OSRSetLocalCS(h, d.projectionName);
    } else if (number != 0) {
        // Number 0 gets no projected system here. It therefore skips the units step too and ends
        // as a purely geographic reference.
        OSRSetProjCS(h, d.projectionName ? d.projectionName : "unnamed");
    }
    if (OSRIsProjected(h) || OSRIsLocal(h)) {
        if (!d.hasMapInfo)
            OSRSetLinearUnits(h, "Meter", 1.0);
        else if (d.unitsName)
            OSRSetLinearUnits(h, d.unitsName, d.unitsSize);
        else
            return 1;
    }
    if (!d.hasProjection) {
        if (!OSRIsLocal(h))
            return 1;
    } else if (!local) {
        // Zero axes count as missing and get defaults, which give an inverse flattening of 1 / (1
        // - 6356752.3 / 6378137), about 298.257.
        const double a = d.semiMajor != 0 ? d.semiMajor : 6378137.0;
        const double b = d.semiMinor != 0 ? d.semiMinor : 6356752.3;
        // A sphere has no flattening, which the WKT writes as 0.
        const double inverseFlattening = a == b ? 0.0 : 1 / (1 - b / a);
        const char* ellipsoid = d.spheroidName ? d.spheroidName : "unnamed";
        // Without a named datum, the ellipsoid's name serves for both the geographic system and
        // the datum.
        const char* datum = d.hasDatum && d.datumName ? d.datumName : ellipsoid;
        if (!setProjection(h, d))
            return 1;
        // The state plane setter brings its own geographic system, which this call would
        // overwrite.
        if (number != 2) {
            OSRSetGeogCS(h, datum, datum, ellipsoid, a, inverseFlattening, nullptr, 0.0, nullptr, 0.0);
            // The shift attaches to the datum node that OSRSetGeogCS has just created, so it has
            // to come second.
            if (d.hasDatum && d.datumType == 0) {
                const double* t = d.datumParameters;
                OSRSetTOWGS84(h, t[0], t[1], t[2], t[3], t[4], t[5], t[6]);
            }
        }
    }
    return exported(h, wkt) ? 0 : 1;
}

// Counterpart of the malloc in copyOf. Freeing inside the module keeps both ends on the same
// allocator.
void release(void* text)
{
    std::free(text);
}

// Filled by position, so the order must follow the fields of OvinSidGdalApi exactly.
const OvinSidGdalApi kApi = {kOvinSidGdalApiVersion, getConfigOption, convertSRSToWKT, validateWKT, debugWKT,
                             wktsAreEqual,           getEPSGForWKT,   wktForEPSG,      wktForIMG,   release};

} // namespace

// The loader finds this by its plain name through dlsym, so it needs C linkage and default
// visibility.
extern "C" __attribute__((visibility("default"))) const OvinSidGdalApi* ovinSidGdalApi()
{
    return &kApi;
}
