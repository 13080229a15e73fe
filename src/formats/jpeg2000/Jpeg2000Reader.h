#pragma once

#include "formats/common/RasterReader.h"
#include "formats/jpeg2000/ColourTransform.h"
#include "formats/jpeg2000/OpenJpeg.h"

#include <array>
#include <span>
#include <vector>

namespace Jpeg2000 {

struct Jp2Header;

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
    /// The colour spaces that are read, and to which of them the file's components belong.
    enum class Colours : int { Gray, Rgb, Ycc, Cmyk, Lab, Profile };
    struct ComponentShape {
        unsigned dx = 1, dy = 1, precision = 8;
        bool operator==(const ComponentShape&) const = default;
    };

    /// Which components are the colours and the opacity, from the header's boxes and the components' shapes;
    /// false with the cause for a file whose colours are not read.
    bool chooseColours(const Jp2Header& jp2, std::span<const ComponentShape> components,
                       std::span<const char> flaggedAlpha, std::string& cause);
    /// The colour channels of the file's space.
    unsigned channelCount() const;
    bool decodeBandHolding(unsigned y);
    bool wholeAtOnce() const;
    /// Line `y` of the view's `k`-th component, as 8-bit samples.
    void componentLine(std::size_t k, unsigned y, std::uint8_t* line) const;
    /// The colour channels' lines as red, green and blue.
    void convertColours(std::span<std::uint8_t* const> channels, std::span<std::uint8_t* const> rgb);

    std::int64_t bandBudget_;
    std::string path_;
    Container container_ = Container::None;
    Source source_;
    InternalFormats::RasterDescription description_;
    bool geoReferenced_ = false;
    bool opened_ = false;
    Decoder::Layout layout_;
    std::string failure_;
    bool unreadVariant_ = false;
    Colours colours_ = Colours::Gray;
    std::array<int, 4> channels_{}; ///< the component of each colour channel, in the space's order
    int alpha_ = -1;                ///< the component of the opacity, -1 for none
    bool premultiplied_ = false;
    bool profileGray_ = false;
    std::array<double, 6> labScale_{}; ///< per channel of CIELab, the value of sample 0 and the range
    std::unique_ptr<ColourTransform> transform_;
    unsigned imageX0_ = 0, imageY0_ = 0, imageX1_ = 0, imageY1_ = 0;
    unsigned stepX_ = 1, stepY_ = 1; ///< the least steps on which every component has a sample
    double tileRecords_ = 0;         ///< bytes of the records that a decode of the largest tile makes
    double headerRecords_ = 0;       ///< bytes of the records that every decode makes as it reads the header
    std::size_t headerComponents_ = 0;

    // The view
    std::vector<int> bands_;
    unsigned startX_ = 0, startY_ = 0, regionWidth_ = 0, regionHeight_ = 0;
    int outWidth_ = 0, outHeight_ = 0, nextLine_ = 0;
    int reduction_ = 0;
    bool viewSet_ = false;
    /// The file's samples are palette indices, mapped to colours as the library decodes.
    bool palette_ = false;
    /// The main header holds every tile's packet headers, so no decode may start past the first tile.
    bool packedHeaders_ = false;
    std::vector<unsigned> sourceX_;
    std::vector<unsigned> components_; ///< the components that the chosen bands are made of
    std::vector<unsigned> columns_;    ///< per such component, the sample index of each output column
    std::vector<bool> plainColumns_;   ///< per such component, whether those indices are 0, 1, 2...
    std::vector<std::uint8_t> scratch_, interleaved_;
    std::vector<double> lab_;
    std::unique_ptr<Decoder> decoder_;
    unsigned bandY0_ = 0, bandY1_ = 0; ///< full-resolution rows [y0, y1) decoded, 0, 0 for none
};

} // namespace Jpeg2000
