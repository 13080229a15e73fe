#pragma once

#include <ovin/codec/RowIteratorInterface.h>

class DEMDataSet;

/// Throws "Corrupt image file" once a profile of `dataSet` read again came back damaged, the file having changed
/// since it was opened.
void throwIfProfilesLost(const DEMDataSet& dataSet);

/// Rows of a DEM frame: each row is one profile, from its southern end, in a row as long as the raster's
/// span along the profiles; positions that the profile does not cover, and every position of a missing or
/// damaged profile, get the void value. The data set is borrowed and outlives the iterator.
template <class Sample> class DemProfileRowIterator : public Ovin::RowIteratorInterface {
public:
    int rowBytes() const override { return columns_ * int(sizeof(Sample)); }
    void getRow(Ovin::DataBuffer* row) override;
    bool incrementRowPointer() override;
    int numRows() const override { return rows_; }
    int numColumns() const override { return columns_; }
    void beginReadingRows() override { current_ = 0; }
    void doneReadingRows() override {}

protected:
    /// `rows` profiles of `columns` positions; either below 1 makes an empty iterator of 1 by 1.
    DemProfileRowIterator(const DEMDataSet* dataSet, int rows, int columns, Sample voidSample);
    /// Writes the samples of `count` elevations at `out`, which may be unaligned; `voidValue` marks a void.
    virtual void convert(const float* elevations, int count, float voidValue, unsigned char* out) const = 0;

    const DEMDataSet* dataSet_;
    int current_ = 0;
    int rows_;
    int columns_;
    bool empty_;
    Sample void_;
};

/// The elevations as 32-bit floats; voids are `DEMProfile::voidElevValue()`.
class DemRowIteratorData32 final : public DemProfileRowIterator<float> {
public:
    DemRowIteratorData32(const DEMDataSet* dataSet, int rows, int columns);

private:
    void convert(const float* elevations, int count, float voidValue, unsigned char* out) const override;
};

/// An 8-bit gray thumbnail: record A's minimum to maximum elevation spread over levels 50 to 255; voids
/// are 0. Elevations outside that range are held to 50 and 255, and a flat range gives 50.
class DemRowIteratorThumb final : public DemProfileRowIterator<unsigned char> {
public:
    DemRowIteratorThumb(const DEMDataSet* dataSet, int rows, int columns);

private:
    void convert(const float* elevations, int count, float voidValue, unsigned char* out) const override;
    unsigned char sampleOf(float elevation, bool isVoid) const;

    double minimum_ = 0;
    double step_ = 0;
};
