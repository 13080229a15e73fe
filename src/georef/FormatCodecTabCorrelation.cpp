/*
 * Reads a TAB file beside an image and fits a map to its control points. The constructor settles
 * which file is meant and whether it is readable; readCorrelation then parses it and sets valid_
 * again only once a usable map is stored. It needs rows_ set beforehand.
 */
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
    // A finder is asked just once, with the small extension; the second spelling is tried only in
    // the image's own directory.
    if (valid_ || finder_ != nullptr)
        return;
    // GIS tools write the extension in capitals too; not found, the entry names the small one.
    fileExtension_ = textBuffer(".TAB");
    findBesideImage(codec_, image, nullptr);
    // Searching again puts the small extension back into the specifier and its parts, not just
    // into fileExtension_.
    if (!valid_) {
        fileExtension_ = textBuffer(".tab");
        findBesideImage(codec_, image, nullptr);
    }
}

FormatCodecTabCorrelation::~FormatCodecTabCorrelation() = default;

void FormatCodecTabCorrelation::readCorrelation()
{
    if (!valid_)
        return;
    valid_ = false;
    const SideFileReader file(fileSpecifier_);
    // A longer file is read for its first lines, as GIS tools read it.
    const auto text = file.readLeadingLines(kLargestTabFile);
    if (!text)
        return;
    const TabFile tab = parseTabFile(*text);
    // Stored before the fit, so it is known even when the points give no map.
    namesCoordinateSystem_ = tab.namesCoordinateSystem;
    const auto map = fitTabFile(tab.points, resolution_.x, resolution_.y);
    if (!map) {
        // A file without control points is simply left invalid; a cause is recorded only when
        // there were points that could not be used.
        if (!tab.points.empty())
            setUnusable(
                sideFileCause("its control points give no map that is a finite number", "TAB file", fileSpecifier_)
                    .c_str());
        return;
    }
    if (const char* cause = map->unusable()) {
        setUnusable(sideFileCause(cause, "TAB file", fileSpecifier_).c_str());
        return;
    }
    setMapAffine(*map, rows_);
    resolutionUnits_ = kUnitsNone;
    valid_ = true;
}
