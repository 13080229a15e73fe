#include "formats/dem/DEMProfile.h"

#include "formats/dem/DEMDataSet.h"
#include "formats/dem/DEMFileIO.h"

#include "base/Checked.h"
#include "base/NumberText.h"
#include "base/Rounding.h"

#include <cmath>
#include <limits>
#include <new>
#include <sys/stat.h>
#include <utility>

using namespace DEMFileIO;

namespace {

constexpr int kFirstValueOffset = 144;
constexpr int kValuesEnd = 1020;
constexpr int kValueWidth = 6;

/// One I6 field: digits after an optional sign, between spaces; false when it is blank or holds anything else.
/// Parsed by hand: this is the loop that reading a file spends its time in.
inline bool parseStoredValue(const char* p, int& value)
{
    int i = 0;
    while (i < kValueWidth && isSpace(p[i]))
        ++i;
    if (i == kValueWidth)
        return false;
    bool negative = false;
    if (p[i] == '-' || p[i] == '+')
        negative = p[i++] == '-';
    const int digits = i;
    int magnitude = 0;
    for (; i < kValueWidth && isDigit(p[i]); ++i)
        magnitude = magnitude * 10 + (p[i] - '0');
    if (i == digits)
        return false;
    for (; i < kValueWidth; ++i)
        if (!isSpace(p[i]))
            return false;
    value = negative ? -magnitude : magnitude;
    return true;
}

/// The fields of record B before its elevations, as (offset, width, whole number).
struct ProfileField {
    int at;
    int width;
    bool whole;
    const char* name;
};
constexpr ProfileField kProfileFields[] = {
    {0, 6, true, "row"},
    {6, 6, true, "column"},
    {12, 6, true, "number of rows"},
    {18, 6, true, "number of columns"},
    {24, 24, false, "first x"},
    {48, 24, false, "first y"},
    {72, 24, false, "local datum"},
    {96, 24, false, "minimum elevation"},
    {120, 24, false, "maximum elevation"},
};

/// Every stored value takes six bytes of the file, so a count that the rest of the file cannot hold is false.
bool fileCanHold(FILE* file, off_t start, std::int64_t count)
{
    struct stat status {};
    if (!file || start < 0 || fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode))
        return true; // Nothing to measure against; the allocation is checked.
    const auto needed = Ovin::checkedSum(std::int64_t(kFirstValueOffset), count * kValueWidth);
    return needed && *needed <= status.st_size - start;
}

} // namespace

float DEMProfile::voidElevValue()
{
    return std::numeric_limits<float>::max();
}

double DEMProfile::voidValueDouble()
{
    return std::numeric_limits<double>::max();
}

DEMProfile::DEMProfile(const DEMDataSet& owner) : owner_(&owner), currentElev_(voidElevValue()) {}

DEMProfile::DEMProfile(const DEMDataSet& owner, std::string damage) : DEMProfile(owner)
{
    damage_ = std::move(damage);
}

DEMProfile::DEMProfile(void* stream, const DEMDataSet& owner, FILE* file) : DEMProfile(owner)
{
    char record[kRecordLength + 1];
    record[kRecordLength] = '\0';
    const off_t start = !stream && file ? ftello(file) : -1;
    if (!GetDEMRecord(stream, file, record, true, kRecordLength)) {
        damage_ = "the file ends before it";
        return;
    }
    if (IsFieldBlank(record, kRecordLength)) {
        damage_ = "its record is blank";
        return;
    }
    // A blank field reads as 0, as it always has; any other that is not a number is damage.
    for (const ProfileField& field : kProfileFields)
        if (!IsFieldBlank(record + field.at, unsigned(field.width)) &&
            !IsFieldNumber(record + field.at, field.width, field.whole)) {
            damage_ = std::string("the ") + field.name + ", \"" + FieldText(record + field.at, field.width) +
                      "\", is not a number";
            return;
        }
    GetInt(record, row_, 6);
    GetInt(record + 6, column_, 6);
    GetInt(record + 12, rows_, 6);
    GetInt(record + 18, columns_, 6);
    GetDouble(record + 24, firstX_, 24);
    GetDouble(record + 48, firstY_, 24);
    GetFloat(record + 72, localDatum_, 24);
    GetFloat(record + 96, minElevation_, 24);
    GetFloat(record + 120, maxElevation_, 24);
    const DEMHeader* head = header();
    const auto count = Ovin::checkedProduct<int>(rows_, columns_);
    // A profile of no points is a header misread: the points of a real one would then be taken for the header
    // of the next.
    if (!head)
        return;
    if (rows_ < 1 || columns_ < 1 || !count) {
        damage_ = "it gives " + std::to_string(rows_) + " by " + std::to_string(columns_) + " points";
        return;
    }
    if (!fileCanHold(file, start, *count)) {
        damage_ = "its " + std::to_string(*count) + " points need more bytes than the file holds";
        return;
    }
    std::unique_ptr<float[]> elevations(new (std::nothrow) float[static_cast<std::size_t>(*count)]);
    if (!elevations)
        return;

    const float z = head->fields().zResolution;
    const float datum = localDatum_;
    float* out = elevations.get();
    int at = kFirstValueOffset;
    for (int i = 0; i < *count; ++i) {
        if (at == kValuesEnd) {
            if (!GetDEMRecord(stream, file, record, true, kRecordLength)) {
                damage_ = "the file ends after elevation " + std::to_string(i) + " of " + std::to_string(*count);
                return;
            }
            at = 0;
        }
        int stored = 0;
        if (!parseStoredValue(record + at, stored)) {
            // A blank field is a record cut short, not an elevation.
            const std::string text = FieldText(record + at, kValueWidth);
            damage_ = "elevation " + std::to_string(i + 1) +
                      (text.empty() ? " is blank" : ", \"" + text + "\", is not a number");
            return;
        }
        out[i] = stored == -32767 || stored == -9999 ? voidElevValue() : static_cast<float>(stored) * z + datum;
        at += kValueWidth;
    }
    elevations_ = std::move(elevations);
    count_ = *count;
    valid_ = true;
    reset();
}

const DEMHeader* DEMProfile::header() const
{
    return owner_ ? owner_->header() : nullptr;
}

float DEMProfile::getElev(int i) const
{
    return elevations_ && i >= 0 && i < count_ ? elevations_[static_cast<std::size_t>(i)] : voidValue();
}

bool DEMProfile::isVoid(int i) const
{
    const float e = getElev(i);
    return e == voidValue() || std::isnan(e);
}

void DEMProfile::getCoord(int i, double& x, double& y) const
{
    const DEMHeader* head = header();
    if (!elevations_ || i < 0 || i >= count_ || !head) {
        x = y = voidValueDouble();
        return;
    }
    x = firstX_ + i * head->fields().profileStepX;
    y = firstY_ + i * head->fields().profileStepY;
}

DEMXYCoord DEMProfile::getCoord(int i) const
{
    DEMXYCoord point;
    getCoord(i, point.x, point.y);
    return point;
}

void DEMProfile::getXYZ(int i, double& x, double& y, float& z) const
{
    getCoord(i, x, y);
    z = getElev(i);
}

void DEMProfile::moveTo(int i)
{
    currentElev_ = getElev(i);
}

bool DEMProfile::reset()
{
    pointIndex_ = 0;
    moveTo(-1);
    return true;
}

bool DEMProfile::nextPoint()
{
    if (!elevations_ || !valid_ || pointIndex_ >= count_)
        return false;
    moveTo(pointIndex_++);
    return true;
}

bool DEMProfile::isVoid() const
{
    return currentElev_ == voidValue() || std::isnan(currentElev_);
}

bool DEMProfile::atEnd() const
{
    return !valid_ || pointIndex_ == 0 || pointIndex_ >= count_;
}

void DEMProfile::setVoid(float v)
{
    void_ = v;
    hasVoid_ = true;
}

int DEMProfile::storedValue(int i) const
{
    if (isVoid(i))
        return -32767;
    const DEMHeader* head = header();
    const float z = head ? head->fields().zResolution : 0.0f;
    return Ovin::roundToEven((getElev(i) - localDatum_) / z);
}

bool DEMProfile::writeToFile(void* stream, FILE* file) const
{
    if ((!stream && !file) || !valid_)
        return false;
    char record[kRecordLength + 1];
    PadBuffer(record, 0, kRecordLength);
    PutInt(record, row_, 6);
    PutInt(record + 6, column_, 6);
    PutInt(record + 12, rows_, 6);
    PutInt(record + 18, columns_, 6);
    PutDouble(record + 24, firstX_, 24, 15, 'D');
    PutDouble(record + 48, firstY_, 24, 15, 'D');
    PutFloat(record + 72, localDatum_, 24, 15, 'D');
    PutFloat(record + 96, minElevation_, 24, 15, 'D');
    PutFloat(record + 120, maxElevation_, 24, 15, 'D');
    // The record in hand always holds something unwritten: the header fields or at least one value.
    int at = kFirstValueOffset;
    for (int i = 0; i < count(); ++i) {
        if (at == kValuesEnd) {
            if (!PutDEMRecord(stream, file, record, kRecordLength))
                return false;
            PadBuffer(record, 0, kRecordLength);
            at = 0;
        }
        PutInt(record + at, storedValue(i), kValueWidth);
        at += kValueWidth;
    }
    return PutDEMRecord(stream, file, record, kRecordLength);
}

std::string DEMProfile::listing(bool withElevations) const
{
    if (!valid_)
        return "DEM Profile is not valid";
    using Ovin::printed;
    std::string text = printed("Profile: row %d, col %d\n", row_, column_);
    text += printed("Number of: rows %d, cols %d\n", rows_, columns_);
    text += "First coord: ";
    const DEMHeader* head = header();
    if (head && head->fields().refSystem == DEMHeader::Geographic &&
        head->fields().groundUnits == DEMHeader::ArcSeconds)
        text += DEMGeoCoord(firstX_, true).toString() + " lon   " + DEMGeoCoord(firstY_, true).toString() + " lat\n";
    else
        text += printed("%.2f   %.2f\n", firstX_, firstY_);
    text += printed("Local datum elevation: %.2f\n", static_cast<double>(localDatum_));
    text += printed("Min. elevation: %.2f\n", static_cast<double>(minElevation_));
    text += printed("Max. elevation: %.2f\n", static_cast<double>(maxElevation_));
    if (withElevations) {
        text += "Elevations:\n";
        for (int i = 0; i < count(); ++i)
            text += isVoid(i) ? std::string("VOID (no data)  ")
                              : printed("%.2f (%d)  ", static_cast<double>(getElev(i)), storedValue(i));
        text += "\n";
    }
    return text;
}
