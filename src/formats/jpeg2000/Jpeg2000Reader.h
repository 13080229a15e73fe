#pragma once

#include "formats/common/RasterReader.h"
#include "formats/jpeg2000/BandDecoder.h"
#include "formats/jpeg2000/CodeStreamSurvey.h"
#include "formats/jpeg2000/ColourChoice.h"
#include "formats/jpeg2000/OpenJpeg.h"

#include <memory>
#include <span>
#include <string>
#include <vector>

namespace Jpeg2000 {

/// JPEG 2000 files (JP2 and raw code streams) as 8-bit band lines: gray, or red, green and blue, with the
/// opacity as a fourth band where the file has one (gray with opacity is given as RGB). Colours of other spaces
/// are converted to sRGB. A view decodes its region in bands of rows at the smallest resolution level that still
/// covers the output size, and resamples to that size by the nearest sample; a view of the region's own size
/// is exact.
class Jpeg2000Reader final : public InternalFormats::RasterReader {
public:
    /// Bytes of samples that a band of a single-tile file may take; a band holds at least 64 rows of the
    /// decoded level. Each band decode costs a little, so bands are as tall as the budget allows.
    static constexpr std::int64_t kDefaultBandBudget = std::int64_t(64) << 20;

    explicit Jpeg2000Reader(std::int64_t bandBudget = kDefaultBandBudget);
    bool open(const std::string& path) override;
    const InternalFormats::RasterDescription& describe() const override { return description_; }
    bool setView(std::span<const int> bands, int startColumn, int startRow, int endColumn, int endRow, int outWidth,
                 int outHeight) override;
    bool readLine(std::span<std::uint8_t* const> bandLines) override;

    /// Resolution levels dropped for the current view.
    int reduction() const { return reduction_; }
    /// Why the last `open` refused a JPEG 2000 file, or empty when the file is none.
    const std::string& failure() const { return failure_; }
    /// Whether that file is sound but of a kind that is not read, rather than damaged.
    bool unreadVariant() const { return unreadVariant_; }
    /// Whether the file had a GeoJP2 box.
    bool hasGeoReference() const { return geoReferenced_; }

private:
    bool refuse(std::string cause, bool unread = false);
    /// Bounds what the library will make of the file and reads its header; null with the cause when it cannot.
    std::unique_ptr<Decoder> openHeader(const std::string& path, const Survey& survey);
    /// Takes the image and its components from the header's image; false with the cause for what is not read.
    bool takeImage(const opj_image_t& image, const CodeStream& stream);
    /// The components as the colours are chosen from them: a palette's as it gives them; false with the cause.
    bool componentShapes(const std::string& path, const opj_image_t& image, const Survey& survey,
                         std::vector<ColourChoice::ComponentShape>& shapes, std::vector<char>& flaggedAlpha);

    std::int64_t bandBudget_;
    Container container_ = Container::None;
    StreamShape shape_;
    InternalFormats::RasterDescription description_;
    bool geoReferenced_ = false;
    bool opened_ = false;
    std::string failure_;
    bool unreadVariant_ = false;
    ColourChoice colours_;
    std::string errors_; ///< what the library said while the file was opened

    // The view
    std::vector<int> bands_;
    int outWidth_ = 0, outHeight_ = 0, nextLine_ = 0;
    int reduction_ = 0;
    bool viewSet_ = false;
    BandDecoder decoder_;
    std::vector<std::uint8_t> scratch_;
};

} // namespace Jpeg2000
