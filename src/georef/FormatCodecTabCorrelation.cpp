#include <ovin/georef/FormatCodecTabCorrelation.h>

#include "georef/SideFile.h"
#include "georef/SideFileNames.h"
#include "georef/TabFile.h"

namespace {

constexpr unsigned kNameText = 15119;
constexpr unsigned kDescriptionText = 15120;
constexpr std::int64_t kLargestTabFile = 1048576 - 1;

} // namespace

FormatCodecTabCorrelation::FormatCodecTabCorrelation(const Ovin::ImageFormatCodec& codec,
                                                     const Ovin::FileSpecifier& image, Ovin::FindFileInterface* finder)
    : codec_(&codec), finder_(finder)
{
    beginSideFile(kNameText, kDescriptionText, image, true);
    fileExtension_ = textBuffer(".tab");
    findBesideImage(codec_, image, finder_);
}

FormatCodecTabCorrelation::~FormatCodecTabCorrelation() = default;

void FormatCodecTabCorrelation::readCorrelation()
{
    if (!valid_)
        return;
    valid_ = false;
    const SideFileReader file(fileSpecifier_);
    const auto text = file.readWhole(0, kLargestTabFile);
    if (!text)
        return;
    const auto g = fitTabFile(parseTabFile(*text), resolution_.x, resolution_.y, rows_);
    if (!g)
        return;
    insertionPoint_.x = g->x;
    insertionPoint_.y = g->y;
    resolution_ = Ovin::Vector2d(g->resolutionX, g->resolutionY);
    scale_ = Ovin::Vector2d(1, 1);
    rotation_ = 0;
    resolutionUnits_ = kUnitsNone;
    valid_ = true;
}
