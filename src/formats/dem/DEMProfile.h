#pragma once

#include "formats/dem/DEMHeader.h"

#include <cstdio>
#include <memory>
#include <string>

class DEMDataSet;

/// One elevation profile (record B and its continuation records) of a data set, whose header gives the z
/// resolution and the step from one point to the next. Void points hold the profile's void value.
class DEMProfile {
public:
    explicit DEMProfile(const DEMDataSet& owner);
    /// A profile that is not valid, for the reason `damage`.
    DEMProfile(const DEMDataSet& owner, std::string damage);
    /// Reads one profile at the channel's position; see `isValid`.
    DEMProfile(void* stream, const DEMDataSet& owner, FILE* file);
    virtual ~DEMProfile() = default;
    DEMProfile(const DEMProfile&) = delete;
    DEMProfile& operator=(const DEMProfile&) = delete;

    static float voidElevValue();
    static double voidValueDouble();

    bool isValid() const { return valid_; }
    /// Why a profile read from a file is not valid, where a field of it says so; empty otherwise.
    const std::string& damage() const { return damage_; }
    int row() const { return row_; }
    int column() const { return column_; }
    int rows() const { return rows_; }
    int columns() const { return columns_; }
    /// m·n; 0 without elevations.
    int count() const { return elevations_ ? count_ : 0; }
    double firstX() const { return firstX_; }
    double firstY() const { return firstY_; }
    float localDatum() const { return localDatum_; }
    float minElevation() const { return minElevation_; }
    float maxElevation() const { return maxElevation_; }
    /// The profile's void value: the custom one when set, else `voidElevValue()`.
    float voidValue() const { return hasVoid_ ? void_ : voidElevValue(); }
    /// The elevations, `count()` of them, or null.
    const float* elevations() const { return elevations_.get(); }

    float getElev(int i) const;
    /// True for the void value, NaN and an index out of range.
    bool isVoid(int i) const;
    void getCoord(int i, double& x, double& y) const;
    DEMXYCoord getCoord(int i) const;
    void getXYZ(int i, double& x, double& y, float& z) const;

    bool reset();
    bool nextPoint();
    bool isVoid() const;
    bool atEnd() const;
    float currentElev() const { return currentElev_; }

    void setVoid(float v);
    bool writeToFile(void* stream, FILE* file) const;
    std::string listing(bool withElevations) const;

protected:
    const DEMHeader* header() const;
    /// The value stored for point i: -32767 for a void, else the elevation above the datum in z units.
    int storedValue(int i) const;
    void moveTo(int i);

    const DEMDataSet* owner_;
    bool valid_ = false;
    int pointIndex_ = 0;
    int row_ = 0;
    int column_ = 0;
    int rows_ = 0;
    int columns_ = 0;
    int count_ = 0;
    double firstX_ = 0;
    double firstY_ = 0;
    float localDatum_ = 0;
    float minElevation_ = 0;
    float maxElevation_ = 0;
    std::unique_ptr<float[]> elevations_;
    float currentElev_;
    float void_ = 0;
    bool hasVoid_ = false;
    std::string damage_;
};
