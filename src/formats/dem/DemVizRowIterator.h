#pragma once

#include <ovin/base/Point2d.h>
#include <ovin/codec/RowIteratorInterface.h>

#include <vector>

class DEMDataSet;

/// A DEM rendered as 32-bit pixels (red, green, blue, alpha): each position coloured from a palette by its
/// elevation, slope or aspect, optionally darkened by hill shading. Rows are profiles, as for the
/// elevation frame; palette entry 0 colours voids and every position that no profile covers. The data
/// set is borrowed and outlives the iterator.
class DemVizRowIterator : public Ovin::RowIteratorInterface {
public:
    enum DataInterp : int { kElevation = 0, kSlope = 1, kAspect = 2 };
    /// Classes pick one entry a value; a ramp interpolates between neighbours; a shade ramp runs from
    /// entry 1 to entry 2 with the shading alone (without shading it acts as classes).
    enum Coloration : int { kClasses = 0, kRamp = 1, kShadeRamp = 2 };

    /// `rows` profiles of `columns` positions; either below 1 makes an empty iterator of 1 by 1.
    DemVizRowIterator(const DEMDataSet* dataSet, int rows, int columns);

    int rowBytes() const override { return 4 * columns_; }
    void getRow(Ovin::DataBuffer* row) override;
    bool incrementRowPointer() override;
    int numRows() const override { return rows_; }
    int numColumns() const override { return columns_; }
    void beginReadingRows() override { current_ = 0; }
    void doneReadingRows() override {}

    virtual int dataInterp() const { return interp_; }
    /// Slope ranges over 0 to 90 degrees, aspect over 0 to 360; any other value means elevations over
    /// record A's range.
    virtual void setDataInterp(int interp);
    virtual double resolutionX() const { return resolutionX_; }
    virtual void setResolutionX(double resolution) { resolutionX_ = resolution; }
    virtual double resolutionY() const { return resolutionY_; }
    virtual void setResolutionY(double resolution) { resolutionY_ = resolution; }
    /// Copies `count` 4-byte entries; fewer than 3 change nothing.
    virtual void setPalette(int count, const unsigned char* entries);
    virtual int getNumPaletteEntries() const { return int(palette_.size() / 4); }
    /// Copies the entries into `out` when it is not null.
    virtual void getPalette(unsigned char* out) const;
    virtual int coloration() const { return coloration_; }
    virtual void setColoration(int coloration);
    virtual bool shaded() const { return shading_; }
    virtual void setShading(bool shading) { shading_ = shading; }
    virtual float exaggeration() const { return exaggeration_; }
    /// Stores the absolute value.
    virtual void setExaggeration(float exaggeration);
    virtual double incomingLight() const { return light_; }
    /// The light's direction in radians; 0 lights from the north-west.
    virtual void setIncomingLight(double radians);

    /// The elevation at profile `r`, position `c` of the row, or `fallback` outside the profile.
    float getRawValue(int r, int c, float fallback) const;
    /// The elevation, slope or aspect there; `fallback` outside the profile.
    double getValue(int r, int c, float fallback) const;
    /// 1 for ground facing the light down to 0 for ground facing away; 1 with shading off.
    double getShading(int r, int c) const;

private:
    struct Neighbours {
        double n, s, w, e, nw, ne, sw, se;
    };
    Neighbours neighbours(int r, int c, double z0) const;
    void computeStep();
    const unsigned char* entry(int i) const { return palette_.data() + 4 * i; }
    void colourAt(int r, int p, unsigned char* pixel) const;

    int current_ = 0;
    int rows_;
    int columns_;
    bool empty_;
    const DEMDataSet* dataSet_;
    double rangeMin_ = 0;
    double rangeMax_ = 0;
    double step_ = 0;
    double resolutionX_ = 1;
    double resolutionY_ = 1;
    std::vector<unsigned char> palette_;
    int interp_ = kElevation;
    int coloration_ = kRamp;
    bool shading_ = false;
    double light_ = 0;
    Ovin::Point3d lightVector_;
    float exaggeration_ = 1;
};
