#pragma once

#include <ovin/base/CopyCloned.h>

#include <ovin/base/Export.h>
#include <ovin/georef/FormatCodecExternalCorrelation.h>

/// A TAB file: control points that pair ground positions with pixel positions. Read only.
class OVIN_API FormatCodecTabCorrelation
    : public Ovin::CopyCloned<FormatCodecTabCorrelation, Ovin::FormatCodecExternalCorrelationBase> {
public:
    /// Looks for the image's ".tab" file.
    FormatCodecTabCorrelation(const Ovin::ImageFormatCodec& codec, const Ovin::FileSpecifier& image,
                              Ovin::FindFileInterface* finder);
    FormatCodecTabCorrelation(const FormatCodecTabCorrelation&) = default;
    ~FormatCodecTabCorrelation() override;

    /// Fits an axis-aligned georeference to the control points, starting from the resolution set. A file of
    /// 1 MiB or more, or one without control points, leaves the entry invalid.
    void readCorrelation() override;

private:
    const Ovin::ImageFormatCodec* codec_ = nullptr;
    Ovin::FindFileInterface* finder_ = nullptr;
};
