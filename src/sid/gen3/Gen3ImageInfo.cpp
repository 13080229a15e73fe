/*
 * Computes the geometry of a wavelet-coded image: its sub-band table, the sub-block grid inside
 * each sub-band, and the rectangle shown at a given scale. The constructor stores the parameters
 * and then calls setup_subbands, which derives the table that the sub-block methods index without
 * a bounds check, so callers must pass a sub-band number that the table holds. Rectangles here
 * have inclusive corners, so a far corner is the origin plus the extent minus one.
 * getSupportAtScale picks the rectangle and level, and projectSupportToScale does the projection.
 */
#include "sid/gen3/Gen3ImageInfo.h"

#include "sid/gen3/Gen3Status.h"
#include "sid/support/LevelMath.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <new>

namespace Sid {

namespace {

// Sizes beyond the signed range are refused by the header reader; until then they wrap here.
GeomRect<int, true> fullSupport(std::uint32_t width, std::uint32_t height)
{
    // Corners are inclusive: 640 by 480 gives (0, 0) to (639, 479). Widening before the
    // subtraction makes a zero size end at -1 instead of wrapping as unsigned.
    return GeomRect<int, true>(0, 0, static_cast<int>(std::int64_t{width} - 1),
                               static_cast<int>(std::int64_t{height} - 1));
}

} // namespace

// The support starts as the whole image with scale offset 0, which matches the false default of
// croppedOrScaled_; setSupport is what changes the three together. The domain precision is not a
// parameter but comes from the data type.
Gen3ImageInfo::Gen3ImageInfo(std::uint32_t imageNumber, std::uint32_t width, std::uint32_t height, std::uint32_t levels,
                             std::uint16_t bands, std::uint8_t planesPerBand, std::uint16_t blockSize,
                             Gen3DataType dataType, std::int32_t rangeMin, std::int32_t rangeMax,
                             Gen3ColorSpace colorSpace, Gen3ColorSpace secondColorSpace,
                             Gen3ColorTransform colorTransform, Gen3WaveletType wavelet, Gen3SubblockType subblockType,
                             std::uint32_t subblockParameter, Gen3BacType bacType, Gen3BoundaryCondition boundary,
                             bool optimizable, Gen3PlanesetOrder order, Gen3PlanesetStyle style)
    : imageNumber_(imageNumber),
      levels_(levels),
      width_(width),
      height_(height),
      blockSize_(blockSize),
      bands_(bands),
      planesPerBand_(planesPerBand),
      domainBits_(Gen3Type::getNumBitsPrecision(dataType)),
      dataType_(dataType),
      rangeMin_(rangeMin),
      rangeMax_(rangeMax),
      colorSpace_(colorSpace),
      secondColorSpace_(secondColorSpace),
      colorTransform_(colorTransform),
      wavelet_(wavelet),
      bacType_(bacType),
      boundary_(boundary),
      subblockType_(subblockType),
      subblockParameter_(subblockParameter),
      support_(fullSupport(width, height)),
      optimizable_(optimizable),
      order_(order),
      style_(style)
{
    // This runs in the body because it reads the size, levels and block size stored by the
    // initialisers. A constructor has no status to return, so a failure becomes an exception.
    if (setup_subbands())
        throw UtilException(kOutOfMemory);
}

// Copies the sub-band table too, so running out of memory here surfaces as std::bad_alloc and not
// as the UtilException of the main constructor.
Gen3ImageInfo::Gen3ImageInfo(const Gen3ImageInfo& other) = default;

bool Gen3ImageInfo::operator==(const Gen3ImageInfo& o) const
{
    // A new stored field must be added here as well, unless setup_subbands derives it, as it does
    // the two sub-block totals.
    return imageNumber_ == o.imageNumber_ && width_ == o.width_ && height_ == o.height_ && levels_ == o.levels_ &&
           bands_ == o.bands_ && planesPerBand_ == o.planesPerBand_ && blockSize_ == o.blockSize_ &&
           subbands_.size() == o.subbands_.size() && rangeMin_ == o.rangeMin_ && rangeMax_ == o.rangeMax_ &&
           colorSpace_ == o.colorSpace_ && secondColorSpace_ == o.secondColorSpace_ &&
           colorTransform_ == o.colorTransform_ && wavelet_ == o.wavelet_ && subblockType_ == o.subblockType_ &&
           subblockParameter_ == o.subblockParameter_ && bacType_ == o.bacType_ && boundary_ == o.boundary_ &&
           dataType_ == o.dataType_ && domainBits_ == o.domainBits_ && support_ == o.support_ &&
           croppedOrScaled_ == o.croppedOrScaled_ && scaleOffset_ == o.scaleOffset_ && optimizable_ == o.optimizable_ &&
           order_ == o.order_ && style_ == o.style_;
}

// Entry 0 is the low band left after the last halving, and each level adds four entries, coarsest
// level first. With 2 levels, k = 1 halves the full image and fills entries 5 to 8, then k = 2
// fills 1 to 4. With 0 levels the table is one entry of the full image size.
Status Gen3ImageInfo::setup_subbands()
{
    const std::size_t count = 4u * std::size_t{levels_} + 1;
    // Built aside and moved in at the end, so a failed allocation leaves the previous table and
    // totals in place.
    std::vector<Gen3SubbandInfo> table;
    try {
        table.resize(count);
    } catch (const std::bad_alloc&) {
        return kGen3NoMemory;
    }
    const std::uint64_t size = blockSize_ ? blockSize_ : 1;
    // The grid counts round up so that a partial sub-block at the edge gets a cell: width 100 with
    // block size 64 gives 2 columns.
    const auto entry = [size](std::uint64_t w, std::uint64_t h) {
        Gen3SubbandInfo s;
        s.width = static_cast<std::uint32_t>(w);
        s.height = static_cast<std::uint32_t>(h);
        s.subblockRows = static_cast<std::uint16_t>((h + size - 1) / size);
        s.subblockColumns = static_cast<std::uint16_t>((w + size - 1) / size);
        return s;
    };
    std::uint64_t w = width_, h = height_;
    for (std::uint32_t k = 1; k <= levels_; ++k) {
        // An odd size gives its extra sample to the low half: 5 by 4 yields widths 3 and 2 and
        // heights 2 and 2. The fourth entry of a group has the size that the next level then
        // splits.
        const std::size_t i = 4u * (levels_ - k + 1);
        table[i] = entry(w / 2, h / 2);
        table[i - 1] = entry((w + 1) / 2, h / 2);
        table[i - 2] = entry(w / 2, (h + 1) / 2);
        table[i - 3] = entry((w + 1) / 2, (h + 1) / 2);
        w = (w + 1) / 2;
        h = (h + 1) / 2;
    }
    table[0] = entry(w, h);
    // Recomputed in 64 bits from the sizes, because the row and column counts in the table are
    // narrowed to 16 bits and their product could understate the grid.
    std::uint64_t total = 0;
    for (const Gen3SubbandInfo& s : table)
        total += ((std::uint64_t{s.height} + size - 1) / size) * ((std::uint64_t{s.width} + size - 1) / size);
    subbands_ = std::move(table);
    totalSubblocks64_ = total;
    totalSubblocks_ = static_cast<std::uint32_t>(total);
    return kSuccess;
}

// Zero is pulled into the range first, so 100 to 200 needs the 8 bits of 200, not the 7 bits of
// the difference 100. The widest range, the full signed 32 bits, gives a span that still fits the
// unsigned type.
std::uint8_t Gen3ImageInfo::getNumPrecisionBitsOfRange() const
{
    const auto span =
        static_cast<std::uint32_t>(std::int64_t{std::max(rangeMax_, 0)} - std::int64_t{std::min(rangeMin_, 0)});
    return static_cast<std::uint8_t>(std::bit_width(span));
}

void Gen3ImageInfo::setSupport(const GeomRect<int, true>& support, std::int8_t scaleOffset)
{
    support_ = support;
    scaleOffset_ = scaleOffset;
    // Computed from the new values, so setting the whole image with offset 0 clears the flag
    // again.
    croppedOrScaled_ = scaleOffset != 0 || support != fullSupport(width_, height_);
}

std::uint32_t Gen3ImageInfo::getSubblockIndex(std::uint8_t subband, std::uint16_t row, std::uint16_t col) const
{
    // Row-major: with 3 columns, row 2 and column 1 give index 7. getSubblockRowCol is the
    // inverse.
    return std::uint32_t{row} * subbands_[subband].subblockColumns + col;
}

void Gen3ImageInfo::getSubblockRowCol(std::uint8_t subband, std::uint32_t index, std::uint16_t& row,
                                      std::uint16_t& col) const
{
    // A sub-band of zero width has no columns; the floor of 1 avoids a division by zero.
    const std::uint32_t columns = std::max<std::uint32_t>(subbands_[subband].subblockColumns, 1);
    row = static_cast<std::uint16_t>(index / columns);
    col = static_cast<std::uint16_t>(index % columns);
}

void Gen3ImageInfo::getSubblockWidthHeight(std::uint8_t subband, std::uint32_t index, std::uint16_t& width,
                                           std::uint16_t& height) const
{
    const Gen3SubbandInfo& s = subbands_[subband];
    std::uint16_t row = 0, col = 0;
    getSubblockRowCol(subband, index, row, col);
    // Only the last column and row can be cut short: width 100 with block size 64 makes column 1
    // only 36 wide.
    width = col + 1 == s.subblockColumns ? static_cast<std::uint16_t>(s.width - std::uint32_t{col} * blockSize_)
                                         : blockSize_;
    height =
        row + 1 == s.subblockRows ? static_cast<std::uint16_t>(s.height - std::uint32_t{row} * blockSize_) : blockSize_;
}

// The rectangle is in the sub-band's own coordinates. For width 100 and block size 64, column 1
// spans x from 64 to 99.
void Gen3ImageInfo::getSubblockSupport(std::uint8_t subband, std::uint32_t index, GeomRect<int, true>& rect) const
{
    const Gen3SubbandInfo& s = subbands_[subband];
    std::uint16_t row = 0, col = 0;
    getSubblockRowCol(subband, index, row, col);
    const std::int64_t x0 = std::int64_t{col} * blockSize_, y0 = std::int64_t{row} * blockSize_;
    rect = GeomRect<int, true>(static_cast<int>(x0), static_cast<int>(y0),
                               static_cast<int>(std::min<std::int64_t>(x0 + blockSize_, s.width) - 1),
                               static_cast<int>(std::min<std::int64_t>(y0 + blockSize_, s.height) - 1));
}

std::uint32_t Gen3ImageInfo::calcMaxNLev(std::uint32_t width, std::uint32_t height)
{
    const std::uint64_t m = std::min(width, height);
    if (m <= 4)
        return 0;
    // Finds the smallest d, from 2 up, with 2^(d+1) at least the shorter side: 5 gives d = 2 and 1
    // level, 512 gives d = 8 and 7 levels, 513 gives 8 levels. The shift is 64-bit because d + 1
    // reaches 32 for the largest sizes.
    std::uint32_t d = 2;
    while ((std::uint64_t{1} << (d + 1)) < m)
        ++d;
    return d - 1;
}

Status Gen3ImageInfo::projectSupportToScale(std::int8_t scale, const GeomRect<int, true>& in, bool addOffset,
                                            GeomRect<int, true>& out) const
{
    // The input is copied first, so the shift below leaves the caller's rectangle alone.
    GeomRect<int, true> rect = in;
    // NOLINTNEXTLINE(bugprone-signed-char-misuse): the scale is a signed level count
    int level = scale;
    // The rectangle is then relative to the support's corner and is moved back into place. The
    // support already includes the scale offset but width_ and height_ do not, so level, used only
    // for the limit at the end, adds it.
    if (addOffset) {
        level = scale + scaleOffset_;
        rect = rect + GeomPoint<int>(support_.x0, support_.y0);
    }
    if (scale == 0) {
        out = rect;
    } else {
        // Far magnifications saturate rather than wrap.
        const auto far = [scale](int first, std::int64_t extent) {
            const std::int64_t last =
                std::int64_t{first} +
                LevelMath::projectImageDimension(
                    static_cast<int>(std::clamp<std::int64_t>(extent, INT32_MIN, INT32_MAX)), scale) -
                1;
            return static_cast<int>(std::clamp<std::int64_t>(last, INT32_MIN, INT32_MAX));
        };
        out.x0 = LevelMath::projectImagePoint(rect.x0, scale);
        out.y0 = LevelMath::projectImagePoint(rect.y0, scale);
        // The far corner comes from the projected origin and the projected extent, not from
        // projecting x1 itself. The extent is taken in 64 bits because a rectangle may span nearly
        // the whole int range.
        out.x1 = far(out.x0, std::int64_t{rect.x1} - rect.x0 + 1);
        out.y1 = far(out.y0, std::int64_t{rect.y1} - rect.y0 + 1);
    }
    // Holds the far corner to the last column and row of the whole image at that level; the near
    // corner is not limited.
    if (scale < 0) {
        out.x1 = std::min(out.x1, LevelMath::projectImageDimension(static_cast<int>(width_), level) - 1);
        out.y1 = std::min(out.y1, LevelMath::projectImageDimension(static_cast<int>(height_), level) - 1);
    }
    return kSuccess;
}

Status Gen3ImageInfo::getSupportAtScale(std::int8_t scale, bool firstFlag, bool secondFlag,
                                        GeomRect<int, true>& out) const
{
    if (secondFlag) {
        // Moved to the origin because projectSupportToScale adds the support's corner back: a
        // support of 10 to 19 goes in as 0 to 9.
        const GeomRect<int, true> rect(0, 0, support_.x1 - support_.x0, support_.y1 - support_.y0);
        // With firstFlag, scale counts from the presented image, otherwise from the full one. For
        // scale -2 and offset -1 without the flag, the support is projected by -1 and the limit
        // uses -2.
        const int level = firstFlag ? scale : scale - scaleOffset_;
        return projectSupportToScale(static_cast<std::int8_t>(level), rect, true, out);
    }
    const GeomRect<int, true> rect = fullSupport(width_, height_);
    // The full image lacks the offset, so here it is added when scale counts from the presented
    // image.
    const int level = firstFlag ? scale + scaleOffset_ : scale;
    return projectSupportToScale(static_cast<std::int8_t>(level), rect, false, out);
}

} // namespace Sid
