#pragma once

#include "formats/dem/DEMHeader.h"
#include "formats/dem/DEMProfile.h"

#include <cstdio>
#include <memory>
#include <vector>

/// One USGS DEM file: its header, read at once, and its profiles, read in file order when first needed and
/// kept. Const operations fill the cache and move the channel, so a data set serves one thread at a time.
class DEMDataSet {
public:
    DEMDataSet();
    DEMDataSet(const char* path, bool flag);
    /// Reads from `file` at its position; the file stays the caller's.
    explicit DEMDataSet(FILE* file);
    explicit DEMDataSet(void* stream);
    virtual ~DEMDataSet();
    DEMDataSet(const DEMDataSet&) = delete;
    DEMDataSet& operator=(const DEMDataSet&) = delete;

    bool isValid() const { return valid_; }
    /// Null when not valid.
    const DEMHeader* header() const { return header_.get(); }
    int numProfiles() const;

    bool reset();
    bool nextProfile();
    DEMProfile* currentProfile() const;
    bool atEnd() const;
    DEMProfile* getProfile(int i) const;

    /// Points along a profile (the span of start rows and lengths) and profiles; -1, -1 when the profiles do
    /// not form a raster.
    void rasterSize(int& rows, int& columns) const;
    /// Cell edges of that raster in ground units; the largest double four times when there is none.
    void rasterBounds(double& minX, double& minY, double& maxX, double& maxY) const;
    /// Row of the raster, counted from 0 at the southern edge, that holds the first point of profile i.
    int startRow(int i) const;

    bool writeToFile(FILE* file) const;
    bool writeToFile(void* stream) const;
    bool writeToFile(const char* path, bool flag) const;

protected:
    void readHeader();
    bool makeSlots() const;
    bool stepProfile() const;
    bool readInto(int slot) const;
    bool writeProfiles(void* stream, FILE* file) const;

    bool valid_ = false;
    bool ownsFile_ = false;
    void* stream_ = nullptr;
    FILE* file_ = nullptr;
    std::unique_ptr<DEMHeader> header_;
    mutable std::vector<std::unique_ptr<DEMProfile>> profiles_;
    mutable int cursor_ = 0;
    mutable bool sizeKnown_ = false;
    mutable int rasterRows_ = -1;
    mutable int rasterColumns_ = -1;
    mutable double originX_ = 0;
    mutable double originY_ = 0;
    mutable std::vector<int> startRows_;
};
