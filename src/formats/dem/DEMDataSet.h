#pragma once

#include "formats/dem/DEMHeader.h"
#include "formats/dem/DEMProfile.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

/// One USGS DEM file: its header, read at once, and its profiles, read in file order when first needed. A file
/// that can be read again from any place keeps only the profiles asked for last, and reads the others again
/// from where they start when they are asked for, unless it is told to keep every profile; any other source
/// keeps every profile. Const operations fill the cache and move the channel: the profile and raster questions
/// (`getProfile`, `rasterSize`, `rasterBounds`, `startRow`) take a lock and may come from several threads,
/// the others serve one thread at a time.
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
    /// The profile stays until `kHeldProfiles` other profiles have been asked for, or until the data set goes.
    DEMProfile* getProfile(int i) const;

    /// Keeps every profile once read, so that each elevation of the file is read once; to be called before the
    /// first profile is read. The elevations then take four bytes each, less than the six of the file.
    void keepEveryProfile() { rereadable_ = false; }
    /// How many profiles a data set over a file that can be read again keeps.
    static constexpr int kHeldProfiles = 8;
    /// Whether a profile read again came back damaged where it had been whole: the file changed under it.
    bool lostProfiles() const { return lost_; }
    /// The header's field that is not a number, or why the profiles form no raster where a field of one says
    /// so; empty otherwise. What the profiles say is known once the raster's size has been asked for.
    const std::string& damage() const;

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
    /// Slot `slot`, read now when it is the next in file order, or again when it was let go.
    DEMProfile* profileAt(int slot) const;
    /// Whether profile `slot`, read from the file, has the row and column the header puts it at and no more
    /// points than the header's extent holds.
    bool fitsHeader(int slot, const DEMProfile& profile) const;
    /// Reads the profile at the channel's position as profile `slot`; one that does not fit the header comes back
    /// damaged. Null when there is no memory for it.
    std::unique_ptr<DEMProfile> readProfile(int slot) const;
    /// Reads the next profile in file order into its slot, unless a builder filled that slot already.
    bool readNext() const;
    /// Marks `slot` as used last, letting go of the profile used longest ago beyond `kHeldProfiles`.
    void hold(int slot) const;
    bool writeProfiles(void* stream, FILE* file) const;

    bool valid_ = false;
    bool ownsFile_ = false;
    void* stream_ = nullptr;
    FILE* file_ = nullptr;
    std::unique_ptr<DEMHeader> header_;
    mutable std::vector<std::unique_ptr<DEMProfile>> profiles_;
    mutable int cursor_ = 0;
    /// Profiles read in file order; the channel stands at the start of the next.
    mutable int read_ = 0;
    /// Set when the file can be read again from any place.
    bool rereadable_ = false;
    /// Where each profile read so far starts, and where the next one does; kept only when `rereadable_`.
    mutable std::vector<off_t> fileStarts_;
    mutable off_t next_ = -1;
    /// Slots that hold a profile, used longest ago first; kept only when `rereadable_`.
    mutable std::vector<int> held_;
    mutable bool lost_ = false;
    mutable std::string damage_;
    mutable bool sizeKnown_ = false;
    mutable int rasterRows_ = -1;
    mutable int rasterColumns_ = -1;
    mutable double originX_ = 0;
    mutable double originY_ = 0;
    mutable std::vector<int> startRows_;
    mutable std::recursive_mutex lock_;
};
