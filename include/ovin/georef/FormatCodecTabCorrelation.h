#pragma once

#include <ovin/base/CopyCloned.h>

#include <ovin/base/Export.h>
#include <ovin/georef/FormatCodecExternalCorrelation.h>

/// A TAB file: control points that pair ground positions with pixel positions. Read only.
class OVIN_API FormatCodecTabCorrelation
    : public Ovin::CopyCloned<FormatCodecTabCorrelation, Ovin::FormatCodecExternalCorrelationBase> {
public:
    /// Looks for the image's ".tab" file, and without a finder for its ".TAB" file after that.
    FormatCodecTabCorrelation(const Ovin::ImageFormatCodec& codec, const Ovin::FileSpecifier& image,
                              Ovin::FindFileInterface* finder);
    FormatCodecTabCorrelation(const FormatCodecTabCorrelation&) = default;
    ~FormatCodecTabCorrelation() override;

    /// Fits the map of the picture's pixels to all the control points, at their pixel positions as written: the
    /// affine map nearest them, or for fewer than three points, or points on one line, a map along the picture's
    /// axes, whose scale an axis that the points do not give takes from the resolution set (pixels per ground
    /// unit). A file of 1 MiB or more is read for its first lines. A file without control points leaves the
    /// entry invalid; so do points that place no picture, with the cause said (`getUnusableCause`).
    void readCorrelation() override;
    /// Whether the file names a coordinate system (a "CoordSys" line). It is not read: the georeference holds
    /// the place alone.
    bool namesCoordinateSystem() const { return namesCoordinateSystem_; }

private:
    const Ovin::ImageFormatCodec* codec_ = nullptr;
    Ovin::FindFileInterface* finder_ = nullptr;
    bool namesCoordinateSystem_ = false;
};
