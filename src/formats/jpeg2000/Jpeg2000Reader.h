#pragma once

#include "formats/common/RasterReader.h"
#include "formats/jpeg2000/OpenJpeg.h"

#include <vector>

namespace Jpeg2000 {

/// JPEG 2000 files (JP2 and raw code streams) as 8-bit band lines. A view decodes its region in bands of
/// rows at the smallest resolution level that still covers the output size, and resamples to that size by
/// the nearest sample; a view of the region's own size is exact.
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
    /// Why the last `open` refused a file found damaged, or empty.
    const std::string& failure() const { return failure_; }
    /// Whether the file had a GeoJP2 box.
    bool hasGeoReference() const { return geoReferenced_; }

private:
    bool decodeBandHolding(unsigned y);
    bool wholeAtOnce() const;

    std::int64_t bandBudget_;
    std::string path_;
    Container container_ = Container::None;
    InternalFormats::RasterDescription description_;
    bool geoReferenced_ = false;
    bool opened_ = false;
    Decoder::Layout layout_;
    std::string failure_;
    unsigned imageX0_ = 0, imageY0_ = 0, imageX1_ = 0, imageY1_ = 0;
    unsigned stepX_ = 1, stepY_ = 1; ///< the least steps on which every component has a sample
    double tileRecords_ = 0;         ///< bytes of the records that a decode of the largest tile makes
    std::size_t headerComponents_ = 0;

    // The view
    std::vector<int> bands_;
    unsigned startX_ = 0, startY_ = 0, regionWidth_ = 0, regionHeight_ = 0;
    int outWidth_ = 0, outHeight_ = 0, nextLine_ = 0;
    int reduction_ = 0;
    bool viewSet_ = false;
    bool ycc_ = false;
    /// The file's samples are palette indices, mapped to colours as the library decodes.
    bool palette_ = false;
    /// The main header holds every tile's packet headers, so no decode may start past the first tile.
    bool packedHeaders_ = false;
    std::vector<unsigned> sourceX_;
    std::vector<unsigned> columns_;  ///< per chosen band, the sample index of each output column
    std::vector<bool> plainColumns_; ///< per chosen band, whether those indices are 0, 1, 2...
    std::unique_ptr<Decoder> decoder_;
    unsigned bandY0_ = 0, bandY1_ = 0; ///< full-resolution rows [y0, y1) decoded, 0, 0 for none
};

} // namespace Jpeg2000
