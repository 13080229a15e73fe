/*
 * Translates between EPSG codes and the datums, systems, zones and hemispheres they stand for, and
 * builds readable descriptions of coordinate systems. The lookups are linear searches by
 * `firstRow` over three constant maps, each closed by a row of "none" values that serves as the
 * answer when nothing matches. State plane zones take two steps: the zone enum is turned into a
 * USGS number through `zoneMap_`, and that number is the zone searched for in `horizontalMap_`.
 * Descriptions join a datum text with a second text, taken from resources or, for geographic
 * systems, from a small table compiled in here.
 */
#include <ovin/base/StringBuffer.h>
#include <ovin/codec/FormatString.h>
#include <ovin/codec/OvinResourceFinder.h>
#include <ovin/georef/CorrelationCSInfo.h>

#include <array>
#include <cstring>
#include <iterator>
#include <span>

using Ovin::StringBuffer;

namespace {

// These ids are shared with the resource texts. The datum and zone name ids are bases to which an
// enum offset is added, so the texts behind them must stay consecutive: zone 1 is 15400 and zone
// 138 is 15537.
constexpr unsigned kUnknownDatumText = 15110;
constexpr unsigned kFirstDatumText = 15111;
constexpr unsigned kGeographicText = 15300;
constexpr unsigned kUnknownSystemText = 15301;
constexpr unsigned kZoneNumberPattern = 15302;
constexpr unsigned kUtmPattern = 15303;
constexpr unsigned kUtmNorthPattern = 15304;
constexpr unsigned kUtmSouthPattern = 15305;
constexpr unsigned kStatePlanePattern = 15306;
constexpr unsigned kFirstZoneNameText = 15400;

struct EmbeddedText {
    unsigned id;
    const char* text;
};

// The datum ids must agree with what `datumResIDLookup` computes, as `getDescGeo` looks its datum
// up here by that id.
constexpr std::array kEmbeddedTexts{
    EmbeddedText{15111, "NAD27"},
    EmbeddedText{15112, "NAD83"},
    EmbeddedText{15113, "WGS72"},
    EmbeddedText{15114, "WGS84"},
    EmbeddedText{15115, "Old Hawaii"},
    EmbeddedText{15116, "Puerto Rico"},
    EmbeddedText{kGeographicText, "Geographic (latitude && longitude)"},
};
// Kept out of the table because it is also the text given for an id that the table lacks.
constexpr const char* kUnknownDatumName = "Unknown Datum";

void setText(StringBuffer& out, const char* text)
{
    // The length counts the terminating zero, so "NAD27" is stored as 6 bytes.
    out.set(int(std::strlen(text)) + 1, reinterpret_cast<const unsigned char*>(text), StringBuffer::kEightBit);
}

StringBuffer resourceText(unsigned id)
{
    // A failed load is not reported from here. `joinWithDatum` therefore tests the datum's text
    // with `hasText`, while the second text is joined untested.
    StringBuffer text;
    OvinResourceFinder::formatLoadString(id, text);
    return text;
}

bool hasText(const StringBuffer& text)
{
    // An empty string can still hold its terminator as a data byte, so the count alone does not
    // tell; the first byte is looked at too, after the null and length tests that make reading it
    // possible.
    return text.data() != nullptr && text.numDataBytes() > 0 && text.data()[0] != 0;
}

/// The resource pattern with the zone number as its variable 1.
StringBuffer zonePattern(unsigned id, int zone)
{
    StringBuffer text = resourceText(id);
    Ovin::FormatString format;
    // When the format is refused, `getString` is not reached and the caller gets the pattern
    // without a number put in.
    if (format.setFormat(text) && format.substituteVariable(1, zone))
        format.getString(text);
    return text;
}

void joinWithDatum(StringBuffer& out, CorrelationCSInfo::ReferenceDatum datum, const StringBuffer& second)
{
    // Without a datum text nothing is written, and `out` keeps whatever it held before the call.
    const StringBuffer datumText = resourceText(CorrelationCSInfo::datumResIDLookup(datum));
    if (hasText(datumText))
        CorrelationCSInfo::joinStrings(datumText, second, out);
}

/// The first row of a map (its last row included) that `matches` accepts, or its last row.
template <class Row, std::size_t N, class Match> const Row& firstRow(std::span<const Row, N> rows, Match matches)
{
    // The last row is left out of the test because it is the answer for "not found". A map must
    // therefore never be empty, or `size() - 1` would wrap round.
    for (const Row& row : rows.first(rows.size() - 1))
        if (matches(row))
            return row;
    // The result refers into the map itself, so the map must outlive it; the maps searched here
    // are static.
    return rows.back();
}

} // namespace

// New rows belong before the closing one, which must stay last. Where several rows fit a search,
// the earliest wins, so the order of the included rows matters. The closing row's values are what
// the lookups hand out for an unknown code.
const CorrelationCSInfo::HorizontalEPSGRow CorrelationCSInfo::horizontalMap_[] = {
#include "georef/HorizontalEPSGRows.inc"
    {-1, kUnknownDatum, kNoSystem, -1, kEitherHemisphere},
};

// Pairs USGS zone numbers with the zone enum, whose values run from 1 to 138 in table order. The
// numbers are not sorted (5001 follows 102, and 2500 follows 2503), so a binary search by number
// would not work. The enum value also selects the zone's name text, so renumbering a zone changes
// its name.
const CorrelationCSInfo::StatePlaneZoneRow CorrelationCSInfo::zoneMap_[] = {
    {101, StatePlaneZone(1)},
    {102, StatePlaneZone(2)},
    {5001, StatePlaneZone(3)},
    {5002, StatePlaneZone(4)},
    {5003, StatePlaneZone(5)},
    {5004, StatePlaneZone(6)},
    {5005, StatePlaneZone(7)},
    {5006, StatePlaneZone(8)},
    {5007, StatePlaneZone(9)},
    {5008, StatePlaneZone(10)},
    {5009, StatePlaneZone(11)},
    {5010, StatePlaneZone(12)},
    {201, StatePlaneZone(13)},
    {202, StatePlaneZone(14)},
    {203, StatePlaneZone(15)},
    {301, StatePlaneZone(16)},
    {302, StatePlaneZone(17)},
    {401, StatePlaneZone(18)},
    {402, StatePlaneZone(19)},
    {403, StatePlaneZone(20)},
    {404, StatePlaneZone(21)},
    {405, StatePlaneZone(22)},
    {406, StatePlaneZone(23)},
    {407, StatePlaneZone(24)},
    {501, StatePlaneZone(25)},
    {502, StatePlaneZone(26)},
    {503, StatePlaneZone(27)},
    {600, StatePlaneZone(28)},
    {700, StatePlaneZone(29)},
    {901, StatePlaneZone(30)},
    {902, StatePlaneZone(31)},
    {903, StatePlaneZone(32)},
    {1001, StatePlaneZone(33)},
    {1002, StatePlaneZone(34)},
    {5101, StatePlaneZone(35)},
    {5102, StatePlaneZone(36)},
    {5103, StatePlaneZone(37)},
    {5104, StatePlaneZone(38)},
    {5105, StatePlaneZone(39)},
    {1101, StatePlaneZone(40)},
    {1102, StatePlaneZone(41)},
    {1103, StatePlaneZone(42)},
    {1201, StatePlaneZone(43)},
    {1202, StatePlaneZone(44)},
    {1301, StatePlaneZone(45)},
    {1302, StatePlaneZone(46)},
    {1401, StatePlaneZone(47)},
    {1402, StatePlaneZone(48)},
    {1501, StatePlaneZone(49)},
    {1502, StatePlaneZone(50)},
    {1601, StatePlaneZone(51)},
    {1602, StatePlaneZone(52)},
    {1701, StatePlaneZone(53)},
    {1702, StatePlaneZone(54)},
    {1703, StatePlaneZone(55)},
    {1801, StatePlaneZone(56)},
    {1802, StatePlaneZone(57)},
    {1900, StatePlaneZone(58)},
    {2001, StatePlaneZone(59)},
    {2002, StatePlaneZone(60)},
    {2101, StatePlaneZone(61)},
    {2102, StatePlaneZone(62)},
    {2103, StatePlaneZone(63)},
    {2111, StatePlaneZone(64)},
    {2112, StatePlaneZone(65)},
    {2113, StatePlaneZone(66)},
    {2201, StatePlaneZone(67)},
    {2202, StatePlaneZone(68)},
    {2203, StatePlaneZone(69)},
    {2301, StatePlaneZone(70)},
    {2302, StatePlaneZone(71)},
    {2401, StatePlaneZone(72)},
    {2402, StatePlaneZone(73)},
    {2403, StatePlaneZone(74)},
    {2501, StatePlaneZone(75)},
    {2502, StatePlaneZone(76)},
    {2503, StatePlaneZone(77)},
    {2500, StatePlaneZone(78)},
    {2601, StatePlaneZone(79)},
    {2602, StatePlaneZone(80)},
    {2600, StatePlaneZone(81)},
    {2701, StatePlaneZone(82)},
    {2702, StatePlaneZone(83)},
    {2703, StatePlaneZone(84)},
    {2800, StatePlaneZone(85)},
    {2900, StatePlaneZone(86)},
    {3001, StatePlaneZone(87)},
    {3002, StatePlaneZone(88)},
    {3003, StatePlaneZone(89)},
    {3101, StatePlaneZone(90)},
    {3102, StatePlaneZone(91)},
    {3103, StatePlaneZone(92)},
    {3104, StatePlaneZone(93)},
    {3200, StatePlaneZone(94)},
    {3301, StatePlaneZone(95)},
    {3302, StatePlaneZone(96)},
    {3401, StatePlaneZone(97)},
    {3402, StatePlaneZone(98)},
    {3501, StatePlaneZone(99)},
    {3502, StatePlaneZone(100)},
    {3601, StatePlaneZone(101)},
    {3602, StatePlaneZone(102)},
    {3701, StatePlaneZone(103)},
    {3702, StatePlaneZone(104)},
    {3800, StatePlaneZone(105)},
    {3901, StatePlaneZone(106)},
    {3902, StatePlaneZone(107)},
    {3900, StatePlaneZone(108)},
    {4001, StatePlaneZone(109)},
    {4002, StatePlaneZone(110)},
    {4100, StatePlaneZone(111)},
    {4201, StatePlaneZone(112)},
    {4202, StatePlaneZone(113)},
    {4203, StatePlaneZone(114)},
    {4204, StatePlaneZone(115)},
    {4205, StatePlaneZone(116)},
    {4301, StatePlaneZone(117)},
    {4302, StatePlaneZone(118)},
    {4303, StatePlaneZone(119)},
    {4400, StatePlaneZone(120)},
    {4501, StatePlaneZone(121)},
    {4502, StatePlaneZone(122)},
    {4601, StatePlaneZone(123)},
    {4602, StatePlaneZone(124)},
    {4701, StatePlaneZone(125)},
    {4702, StatePlaneZone(126)},
    {4801, StatePlaneZone(127)},
    {4802, StatePlaneZone(128)},
    {4803, StatePlaneZone(129)},
    {4901, StatePlaneZone(130)},
    {4902, StatePlaneZone(131)},
    {4903, StatePlaneZone(132)},
    {4904, StatePlaneZone(133)},
    {5201, StatePlaneZone(134)},
    {5202, StatePlaneZone(135)},
    {5200, StatePlaneZone(136)},
    {5300, StatePlaneZone(137)},
    {5400, StatePlaneZone(138)},
    {-1, kNoZone},
};

// The first column holds EPSG codes. 5102 and 5103 also occur in `zoneMap_`, but there they are
// USGS zone numbers, so the two maps must not be searched for each other's values.
const CorrelationCSInfo::VerticalEPSGRow CorrelationCSInfo::verticalMap_[] = {
    {5100, kMeanSeaLevel}, {5102, kNGVD29}, {5103, kNAVD88}, {5773, kEGM96}, {-1, kNoVerticalDatum},
};

namespace {

using Info = CorrelationCSInfo;

std::span<const Info::HorizontalEPSGRow> horizontalRows()
{
    // The count includes the closing row, which `firstRow` needs at the end of the span.
    int rows = 0;
    const auto* map = Info::getHorizontalEPSGMap(rows);
    return {map, std::size_t(rows)};
}

const Info::HorizontalEPSGRow& rowOfCode(int epsg)
{
    // An unknown code, -1 among them, yields the closing row rather than a failure, so callers
    // recognise it by its unknown datum, missing system or zone of -1.
    return firstRow(horizontalRows(), [epsg](const auto& row) { return row.epsg == epsg; });
}

bool hemisphereMatches(Info::UTM_Hemisphere wanted, Info::UTM_Hemisphere row)
{
    // The wildcard works on the wanted side only: a row marked `kEitherHemisphere` does not match
    // a search for north or south.
    return wanted == Info::kEitherHemisphere || wanted == row;
}

} // namespace

void CorrelationCSInfo::getDescUnknown(StringBuffer& out, ReferenceDatum datum)
{
    // Gives the datum followed by the text for an unknown system.
    joinWithDatum(out, datum, resourceText(kUnknownSystemText));
}

void CorrelationCSInfo::getDescGeo(StringBuffer& out, ReferenceDatum datum)
{
    StringBuffer datumText;
    // An unknown datum does not stop here: its id 15110 is missing from the table, yet
    // `getEmbeddedString` accepts it and supplies "Unknown Datum".
    if (!getEmbeddedString(datumResIDLookup(datum), datumText))
        return;
    StringBuffer geographic;
    getEmbeddedString(kGeographicText, geographic);
    // For NAD27 the result is "NAD27 Geographic (latitude && longitude)".
    joinStrings(datumText, geographic, out);
}

void CorrelationCSInfo::getDescZoneNum(StringBuffer& out, ReferenceDatum datum, ReferenceSystem system, int zone)
{
    // Systems other than UTM and state plane get the neutral zone number pattern. For state plane
    // the number itself is shown; `getDescStatePlane` gives the zone's name instead.
    const unsigned pattern = system == kUTM          ? kUtmPattern
                             : system == kStatePlane ? kStatePlanePattern
                                                     : kZoneNumberPattern;
    joinWithDatum(out, datum, zonePattern(pattern, zone));
}

void CorrelationCSInfo::getDescUTM_NS(StringBuffer& out, ReferenceDatum datum, int zone, UTM_Hemisphere hemisphere)
{
    // Without a definite hemisphere the text is the same as `getDescZoneNum` gives for UTM.
    const unsigned pattern = hemisphere == kNorth   ? kUtmNorthPattern
                             : hemisphere == kSouth ? kUtmSouthPattern
                                                    : kUtmPattern;
    joinWithDatum(out, datum, zonePattern(pattern, zone));
}

void CorrelationCSInfo::getDescStatePlane(StringBuffer& out, ReferenceDatum datum, StatePlaneZone zone)
{
    // A zone outside the enum's range is described with the unknown system text, through the
    // fallback of `statePlaneResIDLookup`.
    joinWithDatum(out, datum, resourceText(statePlaneResIDLookup(zone)));
}

unsigned CorrelationCSInfo::datumResIDLookup(ReferenceDatum datum)
{
    // The offset works only while the enum lists these datums consecutively and in the order of
    // their texts; `kNAD27` itself gives 15111.
    if (datum >= kNAD27 && datum <= kPuertoRico)
        return kFirstDatumText + unsigned(datum - kNAD27);
    return kUnknownDatumText;
}

unsigned CorrelationCSInfo::statePlaneResIDLookup(StatePlaneZone zone)
{
    // Zones count from 1 and text ids from the base, hence the subtraction: zone 3 gives 15402.
    if (zone >= 1 && zone <= kLastZone)
        return kFirstZoneNameText + unsigned(zone - 1);
    return kUnknownSystemText;
}

void CorrelationCSInfo::joinStrings(const StringBuffer& a, const StringBuffer& b, StringBuffer& out)
{
    // The space between the two inserts is the only separator. If a step fails, `out` is left
    // alone.
    Ovin::AsciiStringBuffer pattern("%1!s! %2!s!");
    Ovin::FormatString format;
    if (format.setFormat(pattern) && format.substituteVariable(1, a) && format.substituteVariable(2, b))
        format.getString(out);
}

bool CorrelationCSInfo::getGeographicEPSG(ReferenceDatum datum, int& epsg)
{
    // The closing row's code is -1, so `epsg` is overwritten with -1 when the datum has no
    // geographic row.
    epsg = firstRow(horizontalRows(), [&](const auto& row) {
               return row.datum == datum && row.system == kGeographic;
           }).epsg;
    return epsg != -1;
}

bool CorrelationCSInfo::getHorizontalEPSG(ReferenceDatum datum, ReferenceSystem system, int zone,
                                          UTM_Hemisphere hemisphere, int& epsg)
{
    epsg = firstRow(horizontalRows(), [&](const auto& row) {
               if (row.datum != datum || row.system != system)
                   return false;
               // What counts as a zone depends on the system: geographic rows ignore it, UTM
               // compares the zone and hemisphere, and state plane compares the USGS number, not
               // the enum value. With `kEitherHemisphere`, the first UTM row of that zone is
               // taken.
               switch (system) {
               case kGeographic: return true;
               case kUTM: return row.zone == zone && hemisphereMatches(hemisphere, row.hemisphere);
               case kStatePlane: return row.zone == zone;
               // Any other system finds nothing, even if a row carries it.
               default: return false;
               }
           }).epsg;
    return epsg != -1;
}

bool CorrelationCSInfo::getUTM_EPSG(ReferenceDatum datum, int zone, UTM_Hemisphere hemisphere, int& epsg)
{
    return getHorizontalEPSG(datum, kUTM, zone, hemisphere, epsg);
}

bool CorrelationCSInfo::getStatePlaneEPSG(ReferenceDatum datum, StatePlaneZone zone, int& epsg)
{
    int usgsNumber = -1;
    if (!getStatePlaneUSGSNumFromEnum(zone, usgsNumber)) {
        // The search that would set `epsg` is skipped, so it is set to -1 here to match the other
        // failures.
        epsg = -1;
        return false;
    }
    // For zone enum 3 the search is for a state plane row with zone 5001.
    return getHorizontalEPSG(datum, kStatePlane, usgsNumber, kEitherHemisphere, epsg);
}

bool CorrelationCSInfo::getVerticalEPSG(VerticalDatum datum, int& epsg)
{
    // `kNGVD29` gives 5102; `kNoVerticalDatum` reaches only the closing row and so fails.
    epsg = firstRow(std::span(verticalMap_), [datum](const auto& row) { return row.datum == datum; }).epsg;
    return epsg != -1;
}

bool CorrelationCSInfo::getGeographicEPSGInfo(int epsg, ReferenceDatum& datum)
{
    datum = rowOfCode(epsg).datum;
    return datum != kUnknownDatum;
}

bool CorrelationCSInfo::getHorizontalEPSGInfo(int epsg, ReferenceDatum& datum, ReferenceSystem& system, int& zone)
{
    const auto& row = rowOfCode(epsg);
    datum = row.datum;
    system = row.system;
    zone = row.zone;
    // The outputs are filled in even when this is false. A row whose zone is -1 fails although its
    // datum and system are known.
    return datum != kUnknownDatum && system != kNoSystem && zone != -1;
}

bool CorrelationCSInfo::getUTM_EPSGInfo(int epsg, ReferenceDatum& datum, int& zone, UTM_Hemisphere& hemisphere)
{
    const auto& row = rowOfCode(epsg);
    datum = row.datum;
    zone = row.zone;
    hemisphere = row.hemisphere;
    return datum != kUnknownDatum && zone != -1;
}

bool CorrelationCSInfo::getStatePlaneEPSGInfo(int epsg, ReferenceDatum& datum, StatePlaneZone& zone)
{
    const auto& row = rowOfCode(epsg);
    // The row's zone is read as a USGS number. The smallest in `zoneMap_` is 101, so a row with a
    // lower zone number ends here, and its datum is not passed on.
    if (!getStatePlaneEnumFromUSGSNum(row.zone, zone)) {
        datum = kUnknownDatum;
        zone = kNoZone;
        return false;
    }
    datum = row.datum;
    return datum != kUnknownDatum && zone != kNoZone;
}

bool CorrelationCSInfo::getVerticalEPSGInfo(int epsg, VerticalDatum& datum)
{
    datum = firstRow(std::span(verticalMap_), [epsg](const auto& row) { return row.epsg == epsg; }).datum;
    return datum != kNoVerticalDatum;
}

bool CorrelationCSInfo::getStatePlaneUSGSNumFromEnum(StatePlaneZone zone, int& usgsNumber)
{
    // Enum 3 gives 5001, and `kNoZone` gives -1 and false.
    usgsNumber = firstRow(std::span(zoneMap_), [zone](const auto& row) { return row.zone == zone; }).usgsNumber;
    return usgsNumber != -1;
}

bool CorrelationCSInfo::getStatePlaneEnumFromUSGSNum(int usgsNumber, StatePlaneZone& zone)
{
    zone = firstRow(std::span(zoneMap_), [usgsNumber](const auto& row) { return row.usgsNumber == usgsNumber; }).zone;
    return zone != kNoZone;
}

const CorrelationCSInfo::HorizontalEPSGRow* CorrelationCSInfo::getHorizontalEPSGMap(int& rows)
{
    // The closing row is counted here and in the two accessors below, so a caller walking a map
    // must expect it: the zone map reports 139 rows for 138 zones.
    rows = int(std::size(horizontalMap_));
    return horizontalMap_;
}

const CorrelationCSInfo::StatePlaneZoneRow* CorrelationCSInfo::getStatePlaneZoneMap(int& rows)
{
    rows = int(std::size(zoneMap_));
    return zoneMap_;
}

const CorrelationCSInfo::VerticalEPSGRow* CorrelationCSInfo::getVerticalEPSGMap(int& rows)
{
    rows = int(std::size(verticalMap_));
    return verticalMap_;
}

bool getEmbeddedString(unsigned id, StringBuffer& out)
{
    for (const auto& [textId, text] : kEmbeddedTexts)
        if (textId == id) {
            setText(out, text);
            return true;
        }
    // `out` is filled in either way. Only the unknown datum's own id counts as found; 15301, for
    // example, also gives "Unknown Datum" but returns false.
    setText(out, kUnknownDatumName);
    return id == kUnknownDatumText;
}
