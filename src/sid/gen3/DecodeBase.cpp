/*
 * Delivers the coefficients of a band from its separately coded sub-blocks. Line requests go
 * through a strip cache that is created on first use, and `getSubbandScene` assembles a rectangle
 * from such lines. Rectangle requests through `input_coef` visit each sub-block they touch, and
 * `extract_coef` decodes it and places the wanted part in the caller's buffers. The const methods
 * still write the shared cache, record list and scratch buffer, so one object must not serve two
 * threads at once.
 */
#include "sid/gen3/DecodeBase.h"

#include "sid/gen3/Gen3Status.h"

#include <algorithm>
#include <cstdio>
#include <new>

namespace Sid {

// While set, `input_coef_subband` prints the band and index of each sub-block to standard output
// before decoding it.
std::atomic<bool> g_listAccessedSubblocks{false};

DecodeBase::DecodeBase(const Gen3PipelineInfo& info, SubblockPlaneSource& planes, InterruptDelegate* interrupt)
    : info_(info), interrupt_(interrupt), planes_(planes)
{}

DecodeBase::~DecodeBase() = default;

// The band table must describe 4 x levels + 1 bands whose sub-block grids cover them.
Status DecodeBase::checkInfo() const
{
    if (info_.subblockSize == 0 || info_.components == 0 || info_.bands.size() != 4u * info_.levels + 1)
        return kGen3BadRequest;
    // Sums in 64 bits, so that adding size - 1 to a large width cannot wrap. A band 100 wide with
    // sub-blocks of 64 needs 2 columns.
    const std::uint64_t size = info_.subblockSize;
    for (const Gen3BandInfo& b : info_.bands)
        if (b.subblockColumns != (b.width + size - 1) / size || b.subblockRows != (b.height + size - 1) / size)
            return kGen3BadRequest;
    return kSuccess;
}

// Checks the range on every call, but the band table only until the cache exists. `band` is used
// as an index unchecked, so callers test it first; `x1` is inclusive.
Status DecodeBase::prepare(std::uint8_t band, std::uint32_t row, std::uint32_t x0, std::uint32_t x1) const
{
    const Gen3BandInfo& b = info_.bands[band];
    if (x1 >= b.width || row >= b.height || x0 > x1)
        return kGen3BadRequest;
    if (cache_)
        return kSuccess;
    if (const Status status = checkInfo())
        return status;
    return StripCache::create(info_, cache_);
}

Status DecodeBase::get_line(int** lines, int, int, std::uint8_t band, std::uint32_t row, std::uint32_t x0,
                            std::uint32_t x1) const
{
    // A band beyond the table is no error: the line pointers stay as the caller set them, which
    // `getSubbandScene` turns into zeros.
    if (band >= info_.bands.size())
        return kSuccess;
    if (const Status status = prepare(band, row, x0, x1))
        return status;
    return cache_->fill_line(lines, this, band, row, x0, x1);
}

Status DecodeBase::copy_line(int** lines, int step, int, std::uint8_t band, std::uint32_t row, std::uint32_t x0,
                             std::uint32_t x1, int) const
{
    if (band >= info_.bands.size())
        return kSuccess;
    if (const Status status = prepare(band, row, x0, x1))
        return status;
    return cache_->copy_line(lines, step, this, band, row, x0, x1);
}

// Corners are inclusive and `pitch` counts ints. An inverted rectangle succeeds without writing
// anything.
Status DecodeBase::getSubbandScene(int** out, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1,
                                   std::uint8_t band, std::uint32_t pitch, std::uint32_t outX, std::uint32_t outY) const
{
    if (x1 < x0 || y1 < y0)
        return kSuccess;
    std::vector<int*> lines;
    try {
        lines.resize(info_.components);
    } catch (const std::bad_alloc&) {
        return kGen3NoMemory;
    }
    for (std::uint32_t r = y0; r <= y1; ++r) {
        // Cleared for each row, so that a component without a line is seen as missing rather than
        // repeating the previous row.
        std::fill(lines.begin(), lines.end(), nullptr);
        if (const Status status = get_line(lines.data(), 0, 0, band, r, x0, x1))
            return status;
        for (std::size_t c = 0; c < lines.size(); ++c) {
            // With `outY` 2, `y0` 10, row 12, pitch 100 and `outX` 5, the row starts at element 4
            // * 100 + 5 = 405.
            int* to = out[c] + (std::size_t{outY} + r - y0) * pitch + outX;
            if (lines[c])
                std::copy_n(lines[c], x1 - x0 + 1, to);
            else
                std::fill_n(to, x1 - x0 + 1, 0);
        }
    }
    return kSuccess;
}

// The buffers hold exactly `rect`, so its width is the pitch.
Status DecodeBase::input_coef(int* const* buffers, std::uint8_t band, const GeomRect<int, true>& rect) const
{
    return input_coef_subband(band, buffers, rect.getWidth(), &rect);
}

// Visits the sub-blocks row by row and stops at the first failure, leaving earlier ones already
// written. The corners are cast to unsigned and must not be negative.
Status DecodeBase::input_coef_subband(std::uint8_t band, int* const* buffers, int pitch,
                                      const GeomRect<int, true>* rect) const
{
    const Gen3BandInfo& b = info_.bands[band];
    const std::uint32_t size = info_.subblockSize;
    for (std::uint32_t row = static_cast<std::uint32_t>(rect->y0) / size;
         row <= static_cast<std::uint32_t>(rect->y1) / size; ++row)
        for (std::uint32_t column = static_cast<std::uint32_t>(rect->x0) / size;
             column <= static_cast<std::uint32_t>(rect->x1) / size; ++column) {
            // With sub-blocks of 64 in a grid 10 wide, columns 100 to 200 touch grid columns 1 to
            // 3, which in grid row 1 are indices 11 to 13.
            const std::uint32_t index = row * b.subblockColumns + column;
            if (g_listAccessedSubblocks)
                std::printf("s:%d b:%d\n", static_cast<int>(band), static_cast<int>(index));
            if (const Status status = extract_coef(band, index, buffers, *rect, pitch))
                return status;
        }
    return kSuccess;
}

Status DecodeBase::extract_coef(std::uint8_t band, std::uint32_t index, int* const* buffers,
                                const GeomRect<int, true>& rect, int pitch) const
{
    const Gen3BandInfo& b = info_.bands[band];
    const std::int64_t size = info_.subblockSize;
    const std::int64_t sx0 = std::int64_t{index % b.subblockColumns} * size;
    const std::int64_t sy0 = std::int64_t{index / b.subblockColumns} * size;
    // Sub-blocks at the right and bottom edges are cut to the band: in a band 100 wide, the second
    // one covers columns 64 to 99.
    const GeomRect<int, true> support(static_cast<int>(sx0), static_cast<int>(sy0),
                                      static_cast<int>(std::min<std::int64_t>(sx0 + size, b.width) - 1),
                                      static_cast<int>(std::min<std::int64_t>(sy0 + size, b.height) - 1));
    const GeomRect<int, true> common = support & rect;
    if (common.isEmpty())
        return kSuccess;
    const std::size_t components = info_.components;
    try {
        // Reset for each sub-block, so that no record of the previous one remains in the list
        // passed on.
        records_.assign(components * kPlanesPerBand, SubblockPlane{});
        if (const Status status = planes_.getSubblockPlanes(band, index, records_.data()))
            return status;
        const SubblockImageInfo geometry(info_, band, index);
        SubblockDecode decoder(geometry);
        std::vector<int*> to(components);
        // A sub-block wholly inside the request is decoded straight into the caller's buffers at
        // the caller's pitch, which saves a copy.
        if (common == support) {
            for (std::size_t c = 0; c < components; ++c)
                to[c] = buffers[c] + std::ptrdiff_t{support.y0 - rect.y0} * pitch + (support.x0 - rect.x0);
            decoder.decode(records_.data(), to.data(), pitch);
        } else {
            // A sub-block is decoded as a whole, so one that is partly wanted goes to scratch
            // first, packed at its own width with one area per component.
            const std::size_t w = static_cast<std::size_t>(support.getWidth());
            const std::size_t h = static_cast<std::size_t>(support.getHeight());
            scratch_.resize(components * w * h);
            for (std::size_t c = 0; c < components; ++c)
                to[c] = scratch_.data() + c * w * h;
            decoder.decode(records_.data(), to.data(), static_cast<int>(w));
            // For a request from column 100 to 200, the sub-block on 64 to 127 gives 28 values per
            // row, taken from scratch offset 36 and put at buffer offset 0.
            for (std::size_t c = 0; c < components; ++c)
                for (int y = common.y0; y <= common.y1; ++y)
                    std::copy_n(to[c] + (y - support.y0) * w + (common.x0 - support.x0), common.getWidth(),
                                buffers[c] + std::ptrdiff_t{y - rect.y0} * pitch + (common.x0 - rect.x0));
        }
    } catch (const std::bad_alloc&) {
        return kGen3NoMemory;
    } catch (const UtilException&) {
        return kGen3NoMemory;
    }
    // Asked after the sub-block is finished, so its coefficients are already in the buffers when
    // an interrupt status is returned.
    if (interrupt_)
        if (const Status status = interrupt_->checkInterrupt())
            return status;
    return kSuccess;
}

} // namespace Sid
