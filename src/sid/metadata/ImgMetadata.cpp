/*
 * Builds coordinate system WKT from two families of metadata keys, and tests for or removes those
 * keys in a database. Both converters work in two steps: a database overload reads the keys
 * through `MetadataAcc`, then a second overload takes the plain values and asks the GDAL module
 * for the text. The IMG route gathers its values in one description struct, translating units,
 * zones and datum names through tables. The GDAL environment must be valid before a `GdalSection`
 * is opened, and the section must report success before the module is called.
 */
#include "sid/metadata/ImgMetadata.h"

#include "sid/metadata/GdalApi.h"
#include "sid/metadata/GeoMetadataUtils.h"
#include "sid/metadata/MetadataAcc.h"

#include <strings.h>

namespace Sid {

namespace {

struct Unit {
    const char* name;
    // Length of one unit in metres. Plain "feet" and "inches" are US survey units (1200 / 3937 =
    // 0.3048006 m to the foot), while yards and miles build on the international foot: 3 * 0.3048
    // = 0.9144.
    double metres;
};

// A statute mile is 5280 international feet.
constexpr Unit kUnits[] = {
    {"meters", 1.0},
    {"meter", 1.0},
    {"m", 1.0},
    {"centimeters", 0.01},
    {"centimeter", 0.01},
    {"cm", 0.01},
    {"millimeters", 0.001},
    {"millimeter", 0.001},
    {"mm", 0.001},
    {"kilometers", 1000.0},
    {"kilometer", 1000.0},
    {"km", 1000.0},
    {"us_survey_feet", 0.3048006096012192},
    {"us_survey_foot", 0.3048006096012192},
    {"feet", 0.3048006096012192},
    {"foot", 0.3048006096012192},
    {"ft", 0.3048006096012192},
    {"international_feet", 0.3048},
    {"international_foot", 0.3048},
    {"inches", 0.0254000508001},
    {"inch", 0.0254000508001},
    {"in", 0.0254000508001},
    {"yards", 0.9144},
    {"yard", 0.9144},
    {"yd", 0.9144},
    {"miles", 1609.344},
    {"mile", 1609.344},
    {"mi", 1609.344},
    {"modified_american_feet", 0.304812253},
    {"modified_american_foot", 0.304812253},
    {"clarke_feet", 0.3047972651},
    {"clarke_foot", 0.3047972651},
    {"indian_feet", 0.3047995142},
    {"indian_foot", 0.3047995142},
};

// Pairs a datum's short name with its WKT spelling. Names are matched whole, ignoring case, so
// "wgs 84" is translated but "WGS84" is passed on as it is.
struct DatumName {
    const char* name;
    const char* wkt;
};

constexpr DatumName kDatums[] = {
    {"NAD27", "North_American_Datum_1927"}, {"NAD83", "North_American_Datum_1983"}, {"WGS 84", "WGS_1984"}};

// {USGS zone, IMG zone}, searched in this order.
constexpr int kZones[][2] = {
    {101, 3101},  {102, 3126},  {201, 3151},  {202, 3176},  {203, 3201},  {301, 3226},  {302, 3251},  {401, 3276},
    {402, 3301},  {403, 3326},  {404, 3351},  {405, 3376},  {406, 3401},  {407, 3426},  {501, 3451},  {502, 3476},
    {503, 3501},  {600, 3526},  {700, 3551},  {901, 3601},  {902, 3626},  {903, 3576},  {1001, 3651}, {1002, 3676},
    {1101, 3701}, {1102, 3726}, {1103, 3751}, {1201, 3776}, {1202, 3801}, {1301, 3826}, {1302, 3851}, {1401, 3876},
    {1402, 3901}, {1501, 3926}, {1502, 3951}, {1601, 3976}, {1602, 4001}, {1701, 4026}, {1702, 4051}, {1703, 6426},
    {1801, 4076}, {1802, 4101}, {1900, 4126}, {2001, 4151}, {2002, 4176}, {2101, 4201}, {2102, 4226}, {2103, 4251},
    {2111, 6351}, {2112, 6376}, {2113, 6401}, {2201, 4276}, {2202, 4301}, {2203, 4326}, {2301, 4351}, {2302, 4376},
    {2401, 4401}, {2402, 4426}, {2403, 4451}, {2500, 0},    {2501, 4476}, {2502, 4501}, {2503, 4526}, {2600, 0},
    {2601, 4551}, {2602, 4576}, {2701, 4601}, {2702, 4626}, {2703, 4651}, {2800, 4676}, {2900, 4701}, {3001, 4726},
    {3002, 4751}, {3003, 4776}, {3101, 4801}, {3102, 4826}, {3103, 4851}, {3104, 4876}, {3200, 4901}, {3301, 4926},
    {3302, 4951}, {3401, 4976}, {3402, 5001}, {3501, 5026}, {3502, 5051}, {3601, 5076}, {3602, 5101}, {3701, 5126},
    {3702, 5151}, {3800, 5176}, {3900, 0},    {3901, 5201}, {3902, 5226}, {4001, 5251}, {4002, 5276}, {4100, 5301},
    {4201, 5326}, {4202, 5351}, {4203, 5376}, {4204, 5401}, {4205, 5426}, {4301, 5451}, {4302, 5476}, {4303, 5501},
    {4400, 5526}, {4501, 5551}, {4502, 5576}, {4601, 5601}, {4602, 5626}, {4701, 5651}, {4702, 5676}, {4801, 5701},
    {4802, 5726}, {4803, 5751}, {4901, 5776}, {4902, 5801}, {4903, 5826}, {4904, 5851}, {5001, 6101}, {5002, 6126},
    {5003, 6151}, {5004, 6176}, {5005, 6201}, {5006, 6226}, {5007, 6251}, {5008, 6276}, {5009, 6301}, {5010, 6326},
    {5101, 5876}, {5102, 5901}, {5103, 5926}, {5104, 5951}, {5105, 5976}, {5201, 6001}, {5200, 6026}, {5200, 6076},
    {5201, 6051}, {5202, 6051}, {5300, 0},    {5400, 0},
};

// The order matters: `hasIMGTags` tests the first two keys by name and loops over the rest from
// index 2, so a new projection or spheroid key belongs after them.
constexpr const char* kImgKeys[] = {
    "IMG::PROJECTION:NAME",
    "IMG::HORIZONTAL_UNITS",
    "IMG::PROJECTION:TYPE",
    "IMG::PROJECTION:NUMBER",
    "IMG::PROJECTION:ZONE",
    "IMG::PROJECTION:PARAMETERS",
    "IMG::SPHEROID:NAME",
    "IMG::SPHEROID:SEMI_MAJOR_AXIS",
    "IMG::SPHEROID:SEMI_MINOR_AXIS",
    "IMG::SPHEROID:ECCENTRICITY_SQUARED",
    "IMG::SPHEROID:RADIUS",
};

// Must stay the same set that `hasDOQTags` tests; otherwise a database could still report DOQ tags
// after their removal.
constexpr MetadataTag kDoqKeys[] = {kTagProjectedCSType, kTagHorizontalDatum, kTagHorizontalUnits};

// Takes an array of names or of tags, since `has` and `remove` are overloaded for both.
Status removeAll(MetadataDatabase& db, auto const& keys)
{
    Status first = kSuccess;
    for (const auto key : keys) {
        // Absent keys are skipped because `remove` would answer `kMetadataNotFound` for them, and
        // a partial set of keys is no failure here.
        if (db.has(key)) {
            const Status status = db.remove(key);
            // A failed removal does not end the loop: the other keys are still tried and the first
            // failure is reported.
            if (first == kSuccess)
                first = status;
        }
    }
    return first;
}

} // namespace

bool DOQMetadata::hasDOQTags(const MetadataDatabase& db)
{
    return db.has(kTagProjectedCSType) || db.has(kTagHorizontalDatum) || db.has(kTagHorizontalUnits);
}

Status DOQMetadata::removeDOQTags(MetadataDatabase& db)
{
    return removeAll(db, kDoqKeys);
}

Status DOQMetadata::getWKT(const MetadataDatabase& db, char*& wkt)
{
    wkt = nullptr;
    MetadataAcc acc(const_cast<MetadataDatabase&>(db));
    unsigned short pcs = 0, datum = 0, units = 0;
    // All three values must be readable, although the text is then looked up by the projected
    // system alone. One that cannot be read ends the conversion with its own status, `wkt` staying
    // null.
    if (const Status status = acc.get_pcs(pcs))
        return status;
    if (const Status status = acc.get_datum(datum))
        return status;
    if (const Status status = acc.get_units(units))
        return status;
    return getWKT(pcs, datum, units, wkt);
}

Status DOQMetadata::getWKT(unsigned short pcs, unsigned short, unsigned short, char*& wkt)
{
    wkt = nullptr;
    if (const Status status = GeoMetadataUtils::isGDALEnvValid())
        return status;
    // Held until the function returns, so it spans both the module call and the handover of its
    // text.
    GdalSection section;
    if (section.status())
        return section.status();
    char* text = nullptr;
    if (GeoMetadataUtils::api()->wktForEPSG(pcs, &text) != 0)
        return kNoWktForPcs;
    // Reached only when the module reported success, so a null result here is reported as lack of
    // memory and not as an unknown system.
    wkt = takeModuleText(text);
    return wkt ? kSuccess : kOutOfMemory;
}

bool IMGMetadata::hasIMGTags(const MetadataDatabase& db)
{
    // Either group is enough: both map info keys, or all nine projection and spheroid keys.
    if (db.has("IMG::PROJECTION:NAME") && db.has("IMG::HORIZONTAL_UNITS"))
        return true;
    for (std::size_t i = 2; i < std::size(kImgKeys); ++i) {
        if (!db.has(kImgKeys[i]))
            return false;
    }
    return true;
}

Status IMGMetadata::removeIMGTags(MetadataDatabase& db)
{
    return removeAll(db, kImgKeys);
}

double IMGMetadata::unitSize(const char* name)
{
    if (!name)
        return 1.0;
    for (const Unit& unit : kUnits) {
        if (strcasecmp(unit.name, name) == 0)
            return unit.metres;
    }
    // An unknown name counts as metres, just as a null name does.
    return 1.0;
}

int IMGMetadata::usgsZone(int imgZone)
{
    // A negative number is a USGS zone with its sign turned, so -3104 gives 3104 without a search.
    // Zones from the database are read as unsigned and do not come this way.
    if (imgZone < 0)
        return -imgZone;
    // The search runs from the IMG column back to the USGS column: 4876 gives 3104. The first
    // matching row wins, so the order of rows is part of the result.
    for (const auto& row : kZones) {
        if (row[1] == imgZone)
            return row[0];
    }
    return 0;
}

Status IMGMetadata::getWKT(const MetadataDatabase& db, char*& wkt)
{
    MetadataAcc acc(const_cast<MetadataDatabase&>(db));
    ImgMapInfo mapInfo;
    acc.get_string("IMG::PROJECTION:NAME", mapInfo.projectionName);
    acc.get_string("IMG::HORIZONTAL_UNITS", mapInfo.unitsName);
    // One of the two keys is enough here, unlike in `hasIMGTags`; the other member then has no
    // value from the database.
    const bool hasMapInfo = db.has("IMG::PROJECTION:NAME") || db.has("IMG::HORIZONTAL_UNITS");
    ImgProjection projection;
    const char* type = nullptr;
    // The type key decides whether there is a projection at all. Without it the remaining
    // projection and spheroid keys are not read, and the overload gets a null projection.
    const bool hasProjection = acc.get_string("IMG::PROJECTION:TYPE", type) == kSuccess;
    if (hasProjection) {
        // The comparison is exact and respects case: "Internal" gives 1, any other text gives 0.
        projection.type = type && std::string_view(type) == "Internal" ? 1 : 0;
        unsigned short number = 0, zone = 0;
        acc.get_uint16("IMG::PROJECTION:NUMBER", number);
        acc.get_uint16("IMG::PROJECTION:ZONE", zone);
        projection.number = number;
        projection.zone = zone;
        projection.name = mapInfo.projectionName;
        acc.get_double("IMG::PROJECTION:PARAMETERS", projection.parameters, projection.parameterCount);
        acc.get_string("IMG::SPHEROID:NAME", projection.spheroid.name);
        acc.get_double("IMG::SPHEROID:SEMI_MAJOR_AXIS", projection.spheroid.semiMajor);
        acc.get_double("IMG::SPHEROID:SEMI_MINOR_AXIS", projection.spheroid.semiMinor);
        acc.get_double("IMG::SPHEROID:ECCENTRICITY_SQUARED", projection.spheroid.eccentricitySquared);
        acc.get_double("IMG::SPHEROID:RADIUS", projection.spheroid.radius);
    }
    // The structs hold pointers, so the names and parameters must stay valid until this call
    // returns. The database keys carry no datum, hence the null.
    return getWKT(nullptr, hasProjection ? &projection : nullptr, hasMapInfo ? &mapInfo : nullptr, wkt);
}

Status IMGMetadata::getWKT(const ImgDatum* datum, const ImgProjection* projection, const ImgMapInfo* mapInfo,
                           char*& wkt)
{
    wkt = nullptr;
    if (const Status status = GeoMetadataUtils::isGDALEnvValid())
        return status;
    // Zeroed at the start, so a part the caller left out has its flag false and its fields zero.
    OvinSidImgDescription d{};
    d.hasMapInfo = mapInfo != nullptr;
    if (mapInfo) {
        d.mapProjectionName = mapInfo->projectionName;
        d.unitsName = mapInfo->unitsName;
        // The module gets the factor as well as the name: "ft" goes with 0.3048006096012192, and a
        // null name with 1.0.
        d.unitsSize = unitSize(mapInfo->unitsName);
    }
    d.hasProjection = projection != nullptr;
    if (projection) {
        d.projectionType = projection->type;
        d.projectionNumber = projection->number;
        d.projectionName = projection->name;
        d.zone = projection->zone;
        // Both numberings are passed on: IMG zone 3101 travels with USGS zone 101.
        d.usgsZone = usgsZone(projection->zone);
        d.parameters = projection->parameters;
        d.parameterCount = static_cast<int>(projection->parameterCount);
        d.spheroidName = projection->spheroid.name;
        d.semiMajor = projection->spheroid.semiMajor;
        d.semiMinor = projection->spheroid.semiMinor;
    }
    d.hasDatum = datum != nullptr;
    if (datum) {
        d.datumName = datum->name;
        // Replaces the name set above only on a match; the known names differ from each other, so
        // at most one row applies.
        for (const DatumName& known : kDatums) {
            if (datum->name && strcasecmp(known.name, datum->name) == 0)
                d.datumName = known.wkt;
        }
        d.datumType = datum->type;
        for (int i = 0; i < 7; ++i)
            d.datumParameters[i] = datum->parameters[i];
    }
    GdalSection section;
    if (section.status())
        return section.status();
    char* text = nullptr;
    if (GeoMetadataUtils::api()->wktForIMG(&d, &text) != 0)
        return kFailure;
    wkt = takeModuleText(text);
    return wkt ? kSuccess : kOutOfMemory;
}

} // namespace Sid
