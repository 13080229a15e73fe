/*
 * Turns the first record of a DEM file into a set of header fields and back, and prints them as
 * text. The constructor reads record A, checks it step by step and sets `valid` only at its very
 * end, past every early return; the writers and listing turn away a header without it. Reader and
 * writer share the Field constants and the column tables, which tie columns and number form to a
 * member. Record C is fetched from the end of the file when the accuracy code announces it, and
 * writeToFileTrailer writes it, which has to happen after everything else is in the file.
 */
#include "formats/dem/DEMHeader.h"

#include "formats/dem/DEMFileIO.h"

#include "base/NumberText.h"
#include "base/Rounding.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace DEMFileIO;

namespace {

constexpr float kVoidElevation = std::numeric_limits<float>::max();

/// Where a field of a record lies (its first column and its width) and how a number is written there: its
/// decimals and its form ('F', 'E' or 'D'). A field that repeats steps by `step` columns.
struct Field {
    int at;
    int width;
    int decimals = 0;
    char form = 0;
    int step = 0;

    // kCornerX.nth(2) lies at 546 + 2 * 48 = 642. The index is not checked, and a field without a
    // step gives the same columns for every i.
    constexpr Field nth(int i) const { return {at + i * step, width, decimals, form, step}; }
};

// Record A, read and written through the same table.
constexpr Field kFileName{0, 40};
constexpr Field kFreeText{40, 69};
// Covers the same 26 columns as the six angle fields below, 2 * (4 + 2 + 7). The constructor fills
// in either the angles or this text, not both.
constexpr Field kSECornerText{109, 26};
constexpr Field kSELongitudeDegrees{109, 4};
constexpr Field kSELongitudeMinutes{113, 2};
constexpr Field kSELongitudeSeconds{115, 7, 4, 'F'};
constexpr Field kSELatitudeDegrees{122, 4};
constexpr Field kSELatitudeMinutes{126, 2};
constexpr Field kSELatitudeSeconds{128, 7, 4, 'F'};
constexpr Field kProcessCode{135, 1};
constexpr Field kFiller{136, 1};
constexpr Field kSectionIndicator{137, 3};
constexpr Field kOriginCode{140, 4};
// Spans all the fields above, columns 0 to 143, because a corner given as text may lie across
// them.
constexpr Field kName{0, 144};
constexpr Field kLevel{144, 6};
constexpr Field kElevationPattern{150, 6};
constexpr Field kRefSystem{156, 6};
constexpr Field kZone{162, 6};
constexpr Field kMapProjParam{168, 24, 15, 'D', 24};
constexpr Field kGroundUnits{528, 6};
constexpr Field kElevUnits{534, 6};
constexpr Field kNumSides{540, 6};
// x and y of a corner stand side by side, each 24 columns wide, so both step by 48: x at 546, y at
// 570, the next x at 594. The fourth y ends at 738, where the minimum elevation starts.
constexpr Field kCornerX{546, 24, 15, 'D', 48};
constexpr Field kCornerY{570, 24, 15, 'D', 48};
constexpr Field kMinElevation{738, 24, 15, 'D'};
constexpr Field kMaxElevation{762, 24, 15, 'D'};
constexpr Field kAngle{786, 24, 15, 'D'};
constexpr Field kAccuracy{810, 6};
constexpr Field kXResolution{816, 12, 6, 'E'};
constexpr Field kYResolution{828, 12, 6, 'E'};
constexpr Field kZResolution{840, 12, 6, 'E'};
constexpr Field kRows{852, 6};
constexpr Field kColumns{858, 6};
constexpr Field kLargestContour{864, 5};
constexpr Field kLargestContourUnits{869, 1};
constexpr Field kSmallestContour{870, 5};
constexpr Field kSmallestContourUnits{875, 1};
constexpr Field kSourceDate{876, 4};
constexpr Field kRevisionDate{880, 4};
constexpr Field kInspectionFlag{884, 1};
constexpr Field kValidationFlag{885, 1};
constexpr Field kSuspectVoid{886, 2};
constexpr Field kVerticalDatum{888, 2};
constexpr Field kHorizontalDatum{890, 2};
constexpr Field kDataEdition{892, 4};
constexpr Field kPercentVoid{896, 4};
constexpr Field kEdgeMatch{900, 2, 0, 0, 2};
constexpr Field kVerticalDatumShift{908, 7, 2, 'F'};

// Record C.
constexpr Field kAbsoluteGiven{0, 6};
constexpr Field kAbsoluteAccuracy{6, 6, 0, 0, 6};
constexpr Field kRelativeGiven{30, 6};
constexpr Field kRelativeAccuracy{36, 6, 0, 0, 6};

// The type of the member picks the reader among these overloads, so changing a member's type also
// changes how its columns are parsed.
void get(const char* record, Field f, int& value)
{
    GetInt(record + f.at, value, f.width);
}

void get(const char* record, Field f, double& value)
{
    GetDouble(record + f.at, value, f.width);
}

void get(const char* record, Field f, float& value)
{
    GetFloat(record + f.at, value, f.width);
}

/// The field's value, when it holds a number.
bool getChecked(const char* record, Field f, int& value)
{
    return GetCheckedInt(record + f.at, value, f.width);
}

bool isNumeric(const char* record, Field f)
{
    return IsFieldNumeric(record + f.at, unsigned(f.width));
}

bool isBlank(const char* record, Field f)
{
    return IsFieldBlank(record + f.at, unsigned(f.width));
}

std::string fieldText(const char* record, Field f)
{
    char text[160];
    GetString(record + f.at, text, f.width, true);
    return text;
}

void put(char* record, Field f, int value)
{
    PutInt(record + f.at, value, f.width);
}

// A real number needs a Field with decimals and form set; with the defaults PutDouble would write
// the D form with no decimals.
void put(char* record, Field f, double value)
{
    PutDouble(record + f.at, value, f.width, f.decimals, f.form);
}

void put(char* record, Field f, float value)
{
    PutFloat(record + f.at, value, f.width, f.decimals, f.form);
}

void put(char* record, Field f, const std::string& text)
{
    PutString(record + f.at, text.c_str(), f.width);
}

void put(char* record, Field f, char c)
{
    PutChar(record + f.at, c);
}

/// A field of record A that is always present, and the member that holds it.
template <class T> struct Column {
    Field field;
    T DEMHeaderFields::*member;
};

/// A field that may be blank, the member that holds it and the flag that says it is present.
struct OptionalColumn {
    Field field;
    int DEMHeaderFields::*member;
    bool DEMHeaderFields::*present;
};

/// A corner's longitude or latitude in degrees, minutes and seconds.
struct AngleColumns {
    Field degrees, minutes, seconds;
    DEMGeoCoord DEMHeaderFields::*member;
};

/// A contour interval and its units, present together.
struct ContourColumns {
    Field value, units;
    int DEMHeaderFields::*interval;
    int DEMHeaderFields::*intervalUnits;
    bool DEMHeaderFields::*present;
};

using F = DEMHeaderFields;
// These tables serve both readColumns and writeColumns, so a column added here is read and written
// alike. The list in damageOf is separate and needs its own entry.
constexpr Column<int> kWholeColumns[] = {{kRefSystem, &F::refSystem},
                                         {kZone, &F::zone},
                                         {kNumSides, &F::numSides},
                                         {kRows, &F::rows},
                                         {kColumns, &F::columns}};
constexpr Column<double> kRealColumns[] = {
    {kAngle, &F::angle}, {kXResolution, &F::xResolution}, {kYResolution, &F::yResolution}};
constexpr Column<float> kFloatColumns[] = {
    {kMinElevation, &F::minElevation}, {kMaxElevation, &F::maxElevation}, {kZResolution, &F::zResolution}};
constexpr OptionalColumn kOptionalColumns[] = {{kSourceDate, &F::sourceDate, &F::hasSourceDate},
                                               {kRevisionDate, &F::revisionDate, &F::hasRevisionDate},
                                               {kValidationFlag, &F::validationFlag, &F::hasValidationFlag},
                                               {kVerticalDatum, &F::verticalDatum, &F::hasVerticalDatum},
                                               {kHorizontalDatum, &F::horizontalDatum, &F::hasHorizontalDatum},
                                               {kDataEdition, &F::dataEdition, &F::hasDataEdition},
                                               {kPercentVoid, &F::percentVoid, &F::hasPercentVoid}};
constexpr AngleColumns kCornerAngles[] = {
    {kSELongitudeDegrees, kSELongitudeMinutes, kSELongitudeSeconds, &F::seLongitude},
    {kSELatitudeDegrees, kSELatitudeMinutes, kSELatitudeSeconds, &F::seLatitude}};
constexpr ContourColumns kContours[] = {
    {kLargestContour, kLargestContourUnits, &F::largestContour, &F::largestContourUnits, &F::hasLargestContour},
    {kSmallestContour, kSmallestContourUnits, &F::smallestContour, &F::smallestContourUnits, &F::hasSmallestContour}};

/// Calls `visit(field, value)` for every column that is always present, with the member of `f` that holds it.
template <class Fields, class Visit> void eachColumn(Fields& f, Visit&& visit)
{
    for (const auto& c : kWholeColumns)
        visit(c.field, f.*c.member);
    for (const auto& c : kRealColumns)
        visit(c.field, f.*c.member);
    for (const auto& c : kFloatColumns)
        visit(c.field, f.*c.member);
}

/// The fields of record A that read the same way whatever the file: every column of the tables above.
void readColumns(const char* record, DEMHeaderFields& f)
{
    eachColumn(f, [&](Field field, auto& value) { get(record, field, value); });
    for (const auto& c : kOptionalColumns)
        f.*c.present = getChecked(record, c.field, f.*c.member);
    for (const auto& c : kContours) {
        // Both the interval and its units must be numeric; otherwise the flag is false and the two
        // members keep what they had.
        f.*c.present = isNumeric(record, c.value) && isNumeric(record, c.units);
        if (f.*c.present) {
            get(record, c.value, f.*c.interval);
            get(record, c.units, f.*c.intervalUnits);
        }
    }
}

// Expects a record already filled with blanks: a field whose flag is false is not touched, stays
// blank and is therefore read back as absent.
void writeColumns(char* record, const DEMHeaderFields& f)
{
    eachColumn(f, [&](Field field, const auto& value) { put(record, field, value); });
    for (const auto& c : kOptionalColumns)
        if (f.*c.present)
            put(record, c.field, f.*c.member);
    for (const auto& c : kContours)
        if (f.*c.present) {
            put(record, c.value, f.*c.interval);
            put(record, c.units, f.*c.intervalUnits);
        }
}

/// What is wrong with the first numeric field of record A that holds something other than a number, blank
/// fields aside; empty when there is none.
std::string damageOf(const char* record)
{
    struct Named {
        Field field;
        const char* name;
        bool whole;
    };
    std::vector<Named> fields = {
        {kRefSystem, "reference system", true},
        {kZone, "zone", true},
        {kGroundUnits, "ground units", true},
        {kElevUnits, "elevation units", true},
        {kNumSides, "number of sides", true},
        {kMinElevation, "minimum elevation", false},
        {kMaxElevation, "maximum elevation", false},
        {kAngle, "angle", false},
        {kAccuracy, "accuracy code", true},
        {kXResolution, "x resolution", false},
        {kYResolution, "y resolution", false},
        {kZResolution, "z resolution", false},
        {kRows, "number of rows", true},
        {kColumns, "number of columns", true},
    };
    for (int i = 0; i < 15; ++i)
        fields.push_back({kMapProjParam.nth(i), "projection parameter", false});
    for (int i = 0; i < 4; ++i) {
        fields.push_back({kCornerX.nth(i), "corner x", false});
        fields.push_back({kCornerY.nth(i), "corner y", false});
    }
    // Goes in list order, with projection parameters and corners last, and stops at the first hit.
    // It catches what the readers let through: GetInt takes 12 from a zone of "12X", while this
    // reports that the header's zone, "12X", is not a number.
    for (const Named& f : fields)
        if (!isBlank(record, f.field) && !IsFieldNumber(record + f.field.at, f.field.width, f.whole))
            return std::string("the header's ") + f.name + ", \"" + FieldText(record + f.field.at, f.field.width) +
                   "\", is not a number";
    return {};
}

std::string trimmed(std::string text)
{
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

int truncated(double value)
{
    // Goes through saturate because a direct conversion of a double outside the range of int is
    // undefined.
    return Ovin::saturate<int>(value);
}

std::string cornerText(const DEMGeoCoord& longitude, const DEMGeoCoord& latitude)
{
    return longitude.toString() + " lon   " + latitude.toString() + " lat\n";
}

} // namespace

DEMHeaderFields::DEMHeaderFields() : minElevation(kVoidElevation), maxElevation(kVoidElevation) {}

DEMGeoCoord::DEMGeoCoord(double value, bool inSeconds)
{
    if (inSeconds)
        setFromSeconds(value);
    else
        setFromDegrees(value);
}

// Minutes come from what the degrees leave and seconds from what the minutes leave, so the order
// is fixed. 43.5125 gives 43, then 0.5125 * 60 = 30.75, hence 30 minutes and 0.75 * 60 = 45
// seconds.
void DEMGeoCoord::setFromDegrees(double d)
{
    degrees = truncated(d);
    const double rest = std::fabs(d - degrees) * 60;
    minutes = truncated(rest);
    seconds = (rest - minutes) * 60;
}

void DEMGeoCoord::setFromSeconds(double s)
{
    // The integer division drops the remainder toward zero and fabs makes the rest positive:
    // -379845 gives -105 degrees and a rest of 1845, which is 30 minutes and 45 seconds.
    degrees = truncated(s) / 3600;
    const double rest = std::fabs(s - degrees * 3600.0);
    minutes = truncated(rest) / 60;
    seconds = rest - minutes * 60.0;
}

double DEMGeoCoord::toSeconds() const
{
    // Minutes and seconds are magnitudes, so the parts are added without sign and the sign of the
    // degrees is applied afterwards: -105, 30 and 45 give 378000 + 1800 + 45 and return -379845.
    // Adding them to -105 * 3600 directly would move the angle the wrong way.
    const double magnitude = std::abs(static_cast<double>(degrees)) * 3600 + minutes * 60.0 + seconds;
    return degrees < 0 ? -magnitude : magnitude;
}

double DEMGeoCoord::toDegrees() const
{
    return toSeconds() / 3600;
}

std::string DEMGeoCoord::toString() const
{
    return Ovin::printed("%d %d' %.4f\"", degrees, minutes, seconds);
}

// Fields taken before an early return stay filled in, so `valid` must be asked before the others
// are used. Since GetLastDEMRecord puts the position back, the file then stands just after record
// A, ready for the records that follow.
DEMHeader::DEMHeader(void* stream, FILE* file)
{
    char record[kRecordLength + 1];
    record[kRecordLength] = '\0';
    if (!GetDEMRecord(stream, file, record, true, kRecordLength))
        return;

    char name[kName.width + 1];
    GetString(record + kName.at, name, kName.width, true);
    unsigned latPos = 0, lonPos = 0, sdtsPos = 0;
    double latitude = 0, longitude = 0;
    // Each angle gets only the characters up to the next marker, so the latitude cannot run on
    // into the longitude. If either fails to parse, the record is read as fixed columns after all.
    if (IsSDTSHeader(name, latPos, lonPos, sdtsPos) && GetSDTSDegrees(name + latPos, lonPos - latPos, latitude) &&
        GetSDTSDegrees(name + lonPos, sdtsPos - lonPos, longitude)) {
        f_.seLatitude.setFromDegrees(latitude);
        f_.seLongitude.setFromDegrees(longitude);
        f_.hasSECorner = true;
        // Done only after both angles are parsed, because it shifts the rest of the name left and
        // makes the positions useless. The text from the SDTS marker on moves up to where the
        // latitude began.
        TrimSDTSLatLon(name, latPos, sdtsPos);
        const std::string shortened = name;
        f_.fileName = trimmed(shortened.substr(0, std::size_t(kFileName.width)));
        // The shortened name may end before column 40, and substr throws when its start lies
        // beyond the end.
        f_.freeText = shortened.size() > std::size_t(kFreeText.at)
                          ? trimmed(shortened.substr(std::size_t(kFreeText.at), std::size_t(kFreeText.width)))
                          : std::string();
        f_.filler = ' ';
    } else {
        f_.fileName = fieldText(record, kFileName);
        f_.freeText = fieldText(record, kFreeText);
        // Only the two degree fields decide; blank minutes read as 0. Otherwise the 26 columns are
        // kept as text, so that writeToFile can put them back.
        if (isNumeric(record, kSELongitudeDegrees) && isNumeric(record, kSELatitudeDegrees)) {
            f_.hasSECorner = true;
            for (const auto& c : kCornerAngles) {
                get(record, c.degrees, (f_.*c.member).degrees);
                get(record, c.minutes, (f_.*c.member).minutes);
                get(record, c.seconds, (f_.*c.member).seconds);
            }
        } else {
            f_.seCornerText = fieldText(record, kSECornerText);
        }
        f_.processCode = record[kProcessCode.at];
        f_.hasProcessCode = !isSpace(f_.processCode);
        f_.filler = record[kFiller.at];
        f_.hasSectionIndicator = !isBlank(record, kSectionIndicator);
        if (f_.hasSectionIndicator)
            f_.sectionIndicator = fieldText(record, kSectionIndicator);
        f_.hasOriginCode = !isBlank(record, kOriginCode);
        if (f_.hasOriginCode)
            f_.originCode = fieldText(record, kOriginCode);
    }
    f_.name = name;

    // A missing level is accepted and leaves hasLevel unset, but a number outside 1 to 4 ends the
    // reading. The elevation pattern below is stricter: it must be present.
    if (getChecked(record, kLevel, f_.level)) {
        if (f_.level < 1 || f_.level > 4)
            return;
        f_.hasLevel = true;
    }
    if (!getChecked(record, kElevationPattern, f_.elevationPattern) || f_.elevationPattern < 1 ||
        f_.elevationPattern > 2)
        return;
    // Has to come before updateProfileStep, which uses the angle and yResolution read here.
    readColumns(record, f_);
    for (int i = 0; i < 15; ++i)
        get(record, kMapProjParam.nth(i), f_.mapProjParams[static_cast<std::size_t>(i)]);
    if (!getChecked(record, kGroundUnits, f_.groundUnits) || f_.groundUnits < 0 || f_.groundUnits > 3)
        return;
    int elevUnits = 0;
    get(record, kElevUnits, elevUnits);
    // Elevations are kept in feet or meters only. Any other code takes over the ground units if
    // those are feet or meters, and otherwise becomes meters, as with ground units in arc-seconds.
    if (elevUnits == Feet || elevUnits == Meters)
        f_.elevUnits = elevUnits;
    else if (f_.groundUnits == Feet || f_.groundUnits == Meters)
        f_.elevUnits = f_.groundUnits;
    else
        f_.elevUnits = Meters;
    for (int i = 0; i < 4; ++i) {
        get(record, kCornerX.nth(i), f_.corners[static_cast<std::size_t>(i)].x);
        get(record, kCornerY.nth(i), f_.corners[static_cast<std::size_t>(i)].y);
    }
    int accuracy = 0;
    get(record, kAccuracy, accuracy);
    // Only code 1 announces a record C; a blank field, which reads as 0, and other numbers do not.
    f_.hasAccuracy = accuracy == 1;
    updateProfileStep();
    f_.inspectionFlag = record[kInspectionFlag.at];
    f_.hasInspectionFlag = !isSpace(f_.inspectionFlag);
    f_.hasSuspectVoid = getChecked(record, kSuspectVoid, f_.suspectVoid);
    f_.hasEdgeMatch = true;
    // The four codes count only together: one that is not numeric drops them all.
    for (int i = 0; i < 4; ++i)
        f_.hasEdgeMatch = f_.hasEdgeMatch && isNumeric(record, kEdgeMatch.nth(i));
    if (f_.hasEdgeMatch)
        for (int i = 0; i < 4; ++i)
            get(record, kEdgeMatch.nth(i), f_.edgeMatch[static_cast<std::size_t>(i)]);
    f_.hasVerticalDatumShift = isNumeric(record, kVerticalDatumShift);
    if (f_.hasVerticalDatumShift)
        get(record, kVerticalDatumShift, f_.verticalDatumShift);

    // Has to run before GetLastDEMRecord, which overwrites `record`. A finding does not stop the
    // constructor, so a header can be valid and still carry a damage text.
    damage_ = damageOf(record);
    if (f_.hasAccuracy) {
        // Failing to get record C clears the accuracy flag but does not reject the header;
        // writeToFile then puts accuracy code 0 and the trailer is left out.
        if (!GetLastDEMRecord(stream, file, record, kRecordLength)) {
            f_.hasAccuracy = false;
        } else {
            int given = 0;
            get(record, kAbsoluteGiven, given);
            f_.hasAbsoluteAccuracy = given == 1;
            get(record, kRelativeGiven, given);
            // `given` needs no reset between the two reads, because GetInt stores 0 for a blank
            // field.
            f_.hasRelativeAccuracy = given == 1;
            for (int i = 0; i < 4; ++i) {
                const auto at = static_cast<std::size_t>(i);
                if (f_.hasAbsoluteAccuracy)
                    get(record, kAbsoluteAccuracy.nth(i), f_.absoluteAccuracy[at]);
                if (f_.hasRelativeAccuracy)
                    get(record, kRelativeAccuracy.nth(i), f_.relativeAccuracy[at]);
            }
        }
    }
    f_.valid = true;
}

// Turns a step of yResolution along y by `angle`, in radians as sin and cos take it: yResolution
// 30 gives (0, 30) at angle 0 and (-30, 0) at a quarter turn. It has to run again when either
// value changes.
void DEMHeader::updateProfileStep()
{
    f_.profileStepX = -f_.yResolution * std::sin(f_.angle);
    f_.profileStepY = f_.yResolution * std::cos(f_.angle);
}

bool DEMHeader::writeToFile(void* stream, FILE* file) const
{
    if ((!stream && !file) || !f_.valid)
        return false;
    char r[kRecordLength + 1];
    // Each `if` below that skips a field relies on these blanks, since the constructor takes a
    // blank field as absent. No NUL is needed, as PutDEMRecord writes exactly 1024 bytes.
    PadBuffer(r, 0, kRecordLength);
    // The name is put together from its parts and f_.name itself is not written, so a corner read
    // from SDTS text goes out in the fixed degree, minute and second columns.
    put(r, kFileName, f_.fileName);
    put(r, kFreeText, f_.freeText);
    if (f_.hasSECorner) {
        for (const auto& c : kCornerAngles) {
            put(r, c.degrees, (f_.*c.member).degrees);
            put(r, c.minutes, (f_.*c.member).minutes);
            put(r, c.seconds, (f_.*c.member).seconds);
        }
    } else {
        put(r, kSECornerText, f_.seCornerText);
    }
    if (f_.hasProcessCode)
        put(r, kProcessCode, f_.processCode);
    put(r, kFiller, f_.filler);
    if (f_.hasSectionIndicator)
        put(r, kSectionIndicator, f_.sectionIndicator);
    if (f_.hasOriginCode)
        put(r, kOriginCode, f_.originCode);
    if (f_.hasLevel)
        put(r, kLevel, f_.level);
    put(r, kElevationPattern, f_.elevationPattern);
    writeColumns(r, f_);
    for (int i = 0; i < 15; ++i)
        put(r, kMapProjParam.nth(i), f_.mapProjParams[static_cast<std::size_t>(i)]);
    put(r, kGroundUnits, f_.groundUnits);
    put(r, kElevUnits, f_.elevUnits);
    for (int i = 0; i < 4; ++i) {
        put(r, kCornerX.nth(i), f_.corners[static_cast<std::size_t>(i)].x);
        put(r, kCornerY.nth(i), f_.corners[static_cast<std::size_t>(i)].y);
    }
    put(r, kAccuracy, f_.hasAccuracy ? 1 : 0);
    if (f_.hasInspectionFlag)
        put(r, kInspectionFlag, f_.inspectionFlag);
    // Asks for the derived flag, so a header with at least 1 percent void gets this field even if
    // it was blank when read.
    if (hasSuspectVoidFlag())
        put(r, kSuspectVoid, suspectVoidFlag());
    if (f_.hasEdgeMatch)
        for (int i = 0; i < 4; ++i)
            put(r, kEdgeMatch.nth(i), f_.edgeMatch[static_cast<std::size_t>(i)]);
    if (f_.hasVerticalDatumShift)
        put(r, kVerticalDatumShift, f_.verticalDatumShift);
    return PutDEMRecord(stream, file, r, kRecordLength);
}

// To be called after the last other record, because GetLastDEMRecord looks for record C at the end
// of the file. Without accuracy data it writes nothing and returns true, in step with accuracy
// code 0 in record A.
bool DEMHeader::writeToFileTrailer(void* stream, FILE* file) const
{
    if ((!stream && !file) || !f_.valid)
        return false;
    if (!f_.hasAccuracy)
        return true;
    char r[kRecordLength + 1];
    PadBuffer(r, 0, kRecordLength);
    put(r, kAbsoluteGiven, f_.hasAbsoluteAccuracy ? 1 : 0);
    put(r, kRelativeGiven, f_.hasRelativeAccuracy ? 1 : 0);
    for (int i = 0; i < 4; ++i) {
        put(r, kAbsoluteAccuracy.nth(i), f_.absoluteAccuracy[static_cast<std::size_t>(i)]);
        put(r, kRelativeAccuracy.nth(i), f_.relativeAccuracy[static_cast<std::size_t>(i)]);
    }
    return PutDEMRecord(stream, file, r, kRecordLength);
}

const DEMXYCoord& DEMHeader::cornerPoint(int i) const
{
    // An index outside 0 to 3 falls back to corner 0, which listing calls SW, so there is always
    // an element to refer to.
    return f_.corners[i >= 0 && i <= 3 ? static_cast<std::size_t>(i) : 0];
}

void DEMHeader::cornerPoint(int i, double& x, double& y) const
{
    x = cornerPoint(i).x;
    y = cornerPoint(i).y;
}

double DEMHeader::mapProjParam(int i) const
{
    // The largest double marks an index outside 0 to 14.
    return i >= 0 && i <= 14 ? f_.mapProjParams[static_cast<std::size_t>(i)] : std::numeric_limits<double>::max();
}

void DEMHeader::mapProjParams(double* out) const
{
    // `out` needs room for the whole parameter array, as the size is taken from the member.
    if (out)
        std::memcpy(out, f_.mapProjParams.data(), sizeof f_.mapProjParams);
}

bool DEMHeader::hasSuspectVoidFlag() const
{
    return f_.hasSuspectVoid || f_.percentVoid >= 1;
}

int DEMHeader::suspectVoidFlag() const
{
    // Bit 0 comes from the field read, bit 1 from percentVoid alone. A field of 1 with 5 percent
    // void gives 1 | 2 = 3; with percentVoid at 0 it stays 1.
    return (f_.suspectVoid & 1) | (f_.percentVoid >= 1 ? 2 : 0);
}

const char* DEMHeader::showUnits(Units units, bool newline) const
{
    static constexpr const char* kWords[2][5] = {
        {"radians", "feet", "meters", "arc-seconds", "unknown"},
        {"radians\n", "feet\n", "meters\n", "arc-seconds\n", "unknown\n"},
    };
    // listing casts plain ints to Units, so a value outside the known range must not index the
    // table; it takes the last entry, "unknown".
    const int index = units >= Radians && units <= ArcSeconds ? units : 4;
    return kWords[newline ? 1 : 0][index];
}

std::string DEMHeader::listing() const
{
    if (!f_.valid)
        return "DEM Header is not valid";
    using Ovin::printed;
    std::string text = f_.fileName + "\n" + f_.freeText + "\n";
    if (f_.hasSECorner)
        text += "SE Corner: " + cornerText(f_.seLongitude, f_.seLatitude);
    if (f_.hasSectionIndicator)
        text += "Section indicator: " + f_.sectionIndicator + "\n";
    if (f_.hasOriginCode)
        text += "Origin code: " + f_.originCode + "\n";
    if (f_.hasLevel) {
        text += "DEM Level: ";
        if (f_.level >= 1 && f_.level <= 4)
            text += printed("DEM-%d\n", f_.level);
    }
    text += f_.elevationPattern == 1 ? "Regular elevation pattern\n" : "Random elevation pattern\n";
    text += "Ground reference system: ";
    static constexpr const char* kSystems[] = {"geographic (lat/lon)\n", "UTM\n", "State Plane\n"};
    text += f_.refSystem >= 0 && f_.refSystem <= 2 ? kSystems[f_.refSystem] : printed("%2d\n", f_.refSystem);
    if (f_.refSystem != 0)
        text += printed("Ground reference system zone: %d\n", f_.zone);
    text += std::string("Horizontal units: ") + showUnits(Units(f_.groundUnits), true);
    text += std::string("Elevation units: ") + showUnits(Units(f_.elevUnits), true);
    text += printed("Number of boundary sides: %d\n", f_.numSides);
    text += "Corners:\n";
    static constexpr const char* kCorners[] = {"SW  ", "NW  ", "NE  ", "SE  "};
    for (std::size_t i = 0; i < 4; ++i) {
        text += kCorners[i];
        const DEMXYCoord& corner = f_.corners[i];
        // Only geographic corners in arc-seconds are shown as angles, with x as the longitude: x =
        // -379845 prints as -105 30' 45.0000". All others are printed as plain numbers.
        if (f_.refSystem == Geographic && f_.groundUnits == ArcSeconds)
            text += cornerText(DEMGeoCoord(corner.x, true), DEMGeoCoord(corner.y, true));
        else
            text += printed("%.2f   %.2f\n", corner.x, corner.y);
    }
    const std::string elevUnits = showUnits(Units(f_.elevUnits), true);
    text += printed("Min. elevation: %.2f ", static_cast<double>(f_.minElevation)) + elevUnits;
    text += printed("Max. elevation: %.2f ", static_cast<double>(f_.maxElevation)) + elevUnits;
    text += f_.hasAccuracy ? "Has accuracy code in Record Type C\n" : "Does not have accuracy code in Record Type C\n";
    text += printed("Horizontal resolution: x = %g, y = %g ", f_.xResolution, f_.yResolution) +
            showUnits(Units(f_.groundUnits), true);
    text += printed("Vertical resolution: %g ", static_cast<double>(f_.zResolution)) + elevUnits;
    text += printed("DEM Size: %d rows, %d cols\n", f_.rows, f_.columns);
    if (f_.hasSourceDate)
        text += printed("Source date: %d\n", f_.sourceDate);
    if (f_.hasRevisionDate)
        text += printed("Revision date: %d\n", f_.revisionDate);
    if (hasSuspectVoidFlag()) {
        // The order follows the two bits of suspectVoidFlag: 0 for none, 1 suspect, 2 void, 3
        // both.
        static constexpr const char* kFlags[] = {"no suspect or void areas\n", "suspect areas\n", "void areas\n",
                                                 "suspect and void areas\n"};
        const int flag = suspectVoidFlag();
        text += std::string("Suspect/Void flag: ") + (flag >= 0 && flag <= 3 ? kFlags[flag] : "illegal value\n");
    } else {
        text += "Does not have suspect/void flag\n";
    }
    if (f_.hasVerticalDatum) {
        static constexpr const char* kDatums[] = {"local mean sea level\n", "NGVD 29\n", "NAVD 88\n"};
        // The codes start at 1 and the table at 0, hence the - 1: code 3 picks NAVD 88, while code
        // 7 is shown as unknown with its number.
        const int datum = f_.verticalDatum;
        text += "Vertical datum: " +
                (datum >= 1 && datum <= 3 ? std::string(kDatums[datum - 1]) : printed("unknown (%d)\n", datum));
    } else {
        text += "Does not have vertical datum info\n";
    }
    if (f_.hasHorizontalDatum) {
        static constexpr const char* kDatums[] = {"NAD 27\n", "WGS 72\n",           "WGS 84\n",
                                                  "NAD 83\n", "Old Hawaii Datum\n", "Puerto Rico Datum\n"};
        const int datum = f_.horizontalDatum;
        text += "Horizontal datum: " +
                (datum >= 1 && datum <= 6 ? std::string(kDatums[datum - 1]) : printed("unknown (%d)\n", datum));
    } else {
        text += "Does not have horizontal datum info\n";
    }
    if (f_.hasPercentVoid)
        text += printed("Percent void: %d\n", f_.percentVoid);
    return text;
}
