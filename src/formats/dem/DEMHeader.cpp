#include "formats/dem/DEMHeader.h"

#include "formats/dem/DEMFileIO.h"

#include "base/NumberText.h"
#include "base/Rounding.h"

#include <cmath>
#include <cstring>
#include <limits>

using namespace DEMFileIO;

namespace {

constexpr float kVoidElevation = std::numeric_limits<float>::max();

std::string fieldText(const char* record, int at, int width)
{
    char text[160];
    GetString(record + at, text, width, true);
    return text;
}

std::string trimmed(std::string text)
{
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

int truncated(double value)
{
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

void DEMGeoCoord::setFromDegrees(double d)
{
    degrees = truncated(d);
    const double rest = std::fabs(d - degrees) * 60;
    minutes = truncated(rest);
    seconds = (rest - minutes) * 60;
}

void DEMGeoCoord::setFromSeconds(double s)
{
    degrees = truncated(s) / 3600;
    const double rest = std::fabs(s - degrees * 3600.0);
    minutes = truncated(rest) / 60;
    seconds = rest - minutes * 60.0;
}

double DEMGeoCoord::toSeconds() const
{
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

DEMHeader::DEMHeader(void* stream, FILE* file)
{
    char record[kRecordLength + 1];
    record[kRecordLength] = '\0';
    if (!GetDEMRecord(stream, file, record, true, kRecordLength))
        return;

    char name[145];
    GetString(record, name, 144, true);
    unsigned latPos = 0, lonPos = 0, sdtsPos = 0;
    double latitude = 0, longitude = 0;
    if (IsSDTSHeader(name, latPos, lonPos, sdtsPos) && GetSDTSDegrees(name + latPos, lonPos - latPos, latitude) &&
        GetSDTSDegrees(name + lonPos, sdtsPos - lonPos, longitude)) {
        f_.seLatitude.setFromDegrees(latitude);
        f_.seLongitude.setFromDegrees(longitude);
        f_.hasSECorner = true;
        TrimSDTSLatLon(name, latPos, sdtsPos);
        const std::string shortened = name;
        f_.fileName = trimmed(shortened.substr(0, 40));
        f_.freeText = shortened.size() > 40 ? trimmed(shortened.substr(40, 69)) : std::string();
        f_.filler = ' ';
    } else {
        f_.fileName = fieldText(record, 0, 40);
        f_.freeText = fieldText(record, 40, 69);
        if (IsFieldNumeric(record + 109, 4) && IsFieldNumeric(record + 122, 4)) {
            f_.hasSECorner = true;
            GetInt(record + 109, f_.seLongitude.degrees, 4);
            GetInt(record + 113, f_.seLongitude.minutes, 2);
            GetDouble(record + 115, f_.seLongitude.seconds, 7);
            GetInt(record + 122, f_.seLatitude.degrees, 4);
            GetInt(record + 126, f_.seLatitude.minutes, 2);
            GetDouble(record + 128, f_.seLatitude.seconds, 7);
        } else {
            f_.seCornerText = fieldText(record, 109, 26);
        }
        f_.processCode = record[135];
        f_.hasProcessCode = !isSpace(f_.processCode);
        f_.filler = record[136];
        f_.hasSectionIndicator = !IsFieldBlank(record + 137, 3);
        if (f_.hasSectionIndicator)
            f_.sectionIndicator = fieldText(record, 137, 3);
        f_.hasOriginCode = !IsFieldBlank(record + 140, 4);
        if (f_.hasOriginCode)
            f_.originCode = fieldText(record, 140, 4);
    }
    f_.name = name;

    if (GetCheckedInt(record + 144, f_.level, 6)) {
        if (f_.level < 1 || f_.level > 4)
            return;
        f_.hasLevel = true;
    }
    if (!GetCheckedInt(record + 150, f_.elevationPattern, 6) || f_.elevationPattern < 1 || f_.elevationPattern > 2)
        return;
    GetInt(record + 156, f_.refSystem, 6);
    GetInt(record + 162, f_.zone, 6);
    for (int i = 0; i < 15; ++i)
        GetDouble(record + 168 + 24 * i, f_.mapProjParams[static_cast<std::size_t>(i)], 24);
    if (!GetCheckedInt(record + 528, f_.groundUnits, 6) || f_.groundUnits < 0 || f_.groundUnits > 3)
        return;
    int elevUnits = 0;
    GetInt(record + 534, elevUnits, 6);
    if (elevUnits == Feet || elevUnits == Meters)
        f_.elevUnits = elevUnits;
    else if (f_.groundUnits == Feet || f_.groundUnits == Meters)
        f_.elevUnits = f_.groundUnits;
    else
        f_.elevUnits = Meters;
    GetInt(record + 540, f_.numSides, 6);
    for (int i = 0; i < 4; ++i) {
        GetDouble(record + 546 + 48 * i, f_.corners[static_cast<std::size_t>(i)].x, 24);
        GetDouble(record + 570 + 48 * i, f_.corners[static_cast<std::size_t>(i)].y, 24);
    }
    GetFloat(record + 738, f_.minElevation, 24);
    GetFloat(record + 762, f_.maxElevation, 24);
    GetDouble(record + 786, f_.angle, 24);
    int accuracy = 0;
    GetInt(record + 810, accuracy, 6);
    f_.hasAccuracy = accuracy == 1;
    GetDouble(record + 816, f_.xResolution, 12);
    GetDouble(record + 828, f_.yResolution, 12);
    GetFloat(record + 840, f_.zResolution, 12);
    updateProfileStep();
    GetInt(record + 852, f_.rows, 6);
    GetInt(record + 858, f_.columns, 6);

    f_.hasLargestContour = IsFieldNumeric(record + 864, 5) && IsFieldNumeric(record + 869, 1);
    if (f_.hasLargestContour) {
        GetInt(record + 864, f_.largestContour, 5);
        GetInt(record + 869, f_.largestContourUnits, 1);
    }
    f_.hasSmallestContour = IsFieldNumeric(record + 870, 5) && IsFieldNumeric(record + 875, 1);
    if (f_.hasSmallestContour) {
        GetInt(record + 870, f_.smallestContour, 5);
        GetInt(record + 875, f_.smallestContourUnits, 1);
    }
    f_.hasSourceDate = GetCheckedInt(record + 876, f_.sourceDate, 4);
    f_.hasRevisionDate = GetCheckedInt(record + 880, f_.revisionDate, 4);
    f_.inspectionFlag = record[884];
    f_.hasInspectionFlag = !isSpace(f_.inspectionFlag);
    f_.hasValidationFlag = GetCheckedInt(record + 885, f_.validationFlag, 1);
    f_.hasSuspectVoid = GetCheckedInt(record + 886, f_.suspectVoid, 2);
    f_.hasVerticalDatum = GetCheckedInt(record + 888, f_.verticalDatum, 2);
    f_.hasHorizontalDatum = GetCheckedInt(record + 890, f_.horizontalDatum, 2);
    f_.hasDataEdition = GetCheckedInt(record + 892, f_.dataEdition, 4);
    f_.hasPercentVoid = GetCheckedInt(record + 896, f_.percentVoid, 4);
    f_.hasEdgeMatch = true;
    for (int i = 0; i < 4; ++i)
        f_.hasEdgeMatch = f_.hasEdgeMatch && IsFieldNumeric(record + 900 + 2 * i, 2);
    if (f_.hasEdgeMatch)
        for (int i = 0; i < 4; ++i)
            GetInt(record + 900 + 2 * i, f_.edgeMatch[static_cast<std::size_t>(i)], 2);
    f_.hasVerticalDatumShift = IsFieldNumeric(record + 908, 7);
    if (f_.hasVerticalDatumShift)
        GetFloat(record + 908, f_.verticalDatumShift, 7);

    if (f_.hasAccuracy) {
        if (!GetLastDEMRecord(stream, file, record, kRecordLength)) {
            f_.hasAccuracy = false;
        } else {
            int given = 0;
            GetInt(record, given, 6);
            f_.hasAbsoluteAccuracy = given == 1;
            GetInt(record + 30, given, 6);
            f_.hasRelativeAccuracy = given == 1;
            for (int i = 0; i < 4; ++i) {
                const auto at = static_cast<std::size_t>(i);
                if (f_.hasAbsoluteAccuracy)
                    GetInt(record + 6 + 6 * i, f_.absoluteAccuracy[at], 6);
                if (f_.hasRelativeAccuracy)
                    GetInt(record + 36 + 6 * i, f_.relativeAccuracy[at], 6);
            }
        }
    }
    f_.valid = true;
}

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
    PadBuffer(r, 0, kRecordLength);
    PutString(r, f_.fileName.c_str(), 40);
    PutString(r + 40, f_.freeText.c_str(), 69);
    if (f_.hasSECorner) {
        PutInt(r + 109, f_.seLongitude.degrees, 4);
        PutInt(r + 113, f_.seLongitude.minutes, 2);
        PutDouble(r + 115, f_.seLongitude.seconds, 7, 4, 'F');
        PutInt(r + 122, f_.seLatitude.degrees, 4);
        PutInt(r + 126, f_.seLatitude.minutes, 2);
        PutDouble(r + 128, f_.seLatitude.seconds, 7, 4, 'F');
    } else {
        PutString(r + 109, f_.seCornerText.c_str(), 26);
    }
    if (f_.hasProcessCode)
        PutChar(r + 135, f_.processCode);
    PutChar(r + 136, f_.filler);
    if (f_.hasSectionIndicator)
        PutString(r + 137, f_.sectionIndicator.c_str(), 3);
    if (f_.hasOriginCode)
        PutString(r + 140, f_.originCode.c_str(), 4);
    if (f_.hasLevel)
        PutInt(r + 144, f_.level, 6);
    PutInt(r + 150, f_.elevationPattern, 6);
    PutInt(r + 156, f_.refSystem, 6);
    PutInt(r + 162, f_.zone, 6);
    for (int i = 0; i < 15; ++i)
        PutDouble(r + 168 + 24 * i, f_.mapProjParams[static_cast<std::size_t>(i)], 24, 15, 'D');
    PutInt(r + 528, f_.groundUnits, 6);
    PutInt(r + 534, f_.elevUnits, 6);
    PutInt(r + 540, f_.numSides, 6);
    for (int i = 0; i < 4; ++i) {
        PutDouble(r + 546 + 48 * i, f_.corners[static_cast<std::size_t>(i)].x, 24, 15, 'D');
        PutDouble(r + 570 + 48 * i, f_.corners[static_cast<std::size_t>(i)].y, 24, 15, 'D');
    }
    PutFloat(r + 738, f_.minElevation, 24, 15, 'D');
    PutFloat(r + 762, f_.maxElevation, 24, 15, 'D');
    PutDouble(r + 786, f_.angle, 24, 15, 'D');
    PutInt(r + 810, f_.hasAccuracy ? 1 : 0, 6);
    PutDouble(r + 816, f_.xResolution, 12, 6, 'E');
    PutDouble(r + 828, f_.yResolution, 12, 6, 'E');
    PutFloat(r + 840, f_.zResolution, 12, 6, 'E');
    PutInt(r + 852, f_.rows, 6);
    PutInt(r + 858, f_.columns, 6);
    if (f_.hasLargestContour) {
        PutInt(r + 864, f_.largestContour, 5);
        PutInt(r + 869, f_.largestContourUnits, 1);
    }
    if (f_.hasSmallestContour) {
        PutInt(r + 870, f_.smallestContour, 5);
        PutInt(r + 875, f_.smallestContourUnits, 1);
    }
    if (f_.hasSourceDate)
        PutInt(r + 876, f_.sourceDate, 4);
    if (f_.hasRevisionDate)
        PutInt(r + 880, f_.revisionDate, 4);
    if (f_.hasInspectionFlag)
        PutChar(r + 884, f_.inspectionFlag);
    if (f_.hasValidationFlag)
        PutInt(r + 885, f_.validationFlag, 1);
    if (hasSuspectVoidFlag())
        PutInt(r + 886, suspectVoidFlag(), 2);
    if (f_.hasVerticalDatum)
        PutInt(r + 888, f_.verticalDatum, 2);
    if (f_.hasHorizontalDatum)
        PutInt(r + 890, f_.horizontalDatum, 2);
    if (f_.hasDataEdition)
        PutInt(r + 892, f_.dataEdition, 4);
    if (f_.hasPercentVoid)
        PutInt(r + 896, f_.percentVoid, 4);
    if (f_.hasEdgeMatch)
        for (int i = 0; i < 4; ++i)
            PutInt(r + 900 + 2 * i, f_.edgeMatch[static_cast<std::size_t>(i)], 2);
    if (f_.hasVerticalDatumShift)
        PutFloat(r + 908, f_.verticalDatumShift, 7, 2, 'F');
    return PutDEMRecord(stream, file, r, kRecordLength);
}

bool DEMHeader::writeToFileTrailer(void* stream, FILE* file) const
{
    if ((!stream && !file) || !f_.valid)
        return false;
    if (!f_.hasAccuracy)
        return true;
    char r[kRecordLength + 1];
    PadBuffer(r, 0, kRecordLength);
    PutInt(r, f_.hasAbsoluteAccuracy ? 1 : 0, 6);
    PutInt(r + 30, f_.hasRelativeAccuracy ? 1 : 0, 6);
    for (int i = 0; i < 4; ++i) {
        PutInt(r + 6 + 6 * i, f_.absoluteAccuracy[static_cast<std::size_t>(i)], 6);
        PutInt(r + 36 + 6 * i, f_.relativeAccuracy[static_cast<std::size_t>(i)], 6);
    }
    return PutDEMRecord(stream, file, r, kRecordLength);
}

const DEMXYCoord& DEMHeader::cornerPoint(int i) const
{
    return f_.corners[i >= 0 && i <= 3 ? static_cast<std::size_t>(i) : 0];
}

void DEMHeader::cornerPoint(int i, double& x, double& y) const
{
    x = cornerPoint(i).x;
    y = cornerPoint(i).y;
}

double DEMHeader::mapProjParam(int i) const
{
    return i >= 0 && i <= 14 ? f_.mapProjParams[static_cast<std::size_t>(i)] : std::numeric_limits<double>::max();
}

void DEMHeader::mapProjParams(double* out) const
{
    if (out)
        std::memcpy(out, f_.mapProjParams.data(), sizeof f_.mapProjParams);
}

bool DEMHeader::hasSuspectVoidFlag() const
{
    return f_.hasSuspectVoid || f_.percentVoid >= 1;
}

int DEMHeader::suspectVoidFlag() const
{
    return (f_.suspectVoid & 1) | (f_.percentVoid >= 1 ? 2 : 0);
}

const char* DEMHeader::showUnits(Units units, bool newline) const
{
    static constexpr const char* kWords[2][5] = {
        {"radians", "feet", "meters", "arc-seconds", "unknown"},
        {"radians\n", "feet\n", "meters\n", "arc-seconds\n", "unknown\n"},
    };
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
        static constexpr const char* kFlags[] = {"no suspect or void areas\n", "suspect areas\n", "void areas\n",
                                                 "suspect and void areas\n"};
        const int flag = suspectVoidFlag();
        text += std::string("Suspect/Void flag: ") + (flag >= 0 && flag <= 3 ? kFlags[flag] : "illegal value\n");
    } else {
        text += "Does not have suspect/void flag\n";
    }
    if (f_.hasVerticalDatum) {
        static constexpr const char* kDatums[] = {"local mean sea level\n", "NGVD 29\n", "NAVD 88\n"};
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
