/*
 * Orders and serialises the addresses of coded bit planes, walks them in storage order and moves
 * rectangles between resolution levels. Gen3PlaneDescIter counts planes and bands itself and asks
 * a sub-block iterator, picked by planeset order, for the next sub-block. Both work on one
 * descriptor held by the sub-block iterator, whose invalid value marks the end. A walk needs
 * init(), then begin(), and the image info must outlive it. The projection helpers keep no state;
 * positive levels shrink, negative ones magnify.
 */
#include "sid/gen3/Gen3PlaneDesc.h"

#include "sid/gen3/Gen3Status.h"
#include "sid/support/LevelMath.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>

namespace Sid {

// ---- descriptors

int Gen3PlaneDesc::compare(const void* a, const void* b)
{
    // The packed index sorts by sub-band, sub-block, band, then plane. A 64-bit difference would
    // not fit the int result, hence the comparisons.
    const std::uint64_t x = static_cast<const Gen3PlaneDesc*>(a)->to_index();
    const std::uint64_t y = static_cast<const Gen3PlaneDesc*>(b)->to_index();
    return x < y ? -1 : x > y ? 1 : 0;
}

const char* Gen3PlaneDesc::tostring() const
{
    thread_local char text[256];
    std::snprintf(text, sizeof text, "<%d.%u.%d.%d>", subband, subblock, band, plane);
    return text;
}

bool Gen3PlaneDesc::isValid(const Gen3ImageInfo& info) const
{
    // The sub-band is checked first because it indexes the lookup below.
    if (subband >= info.getNumSubbands())
        return false;
    const Gen3SubbandInfo& s = info.getSubband(subband);
    return subblock < std::uint32_t{s.subblockRows} * s.subblockColumns && band < info.getNumBands() &&
           plane < info.getPlanesPerBand();
}

bool Gen3PlaneDesc::write(IOStreamWriter<true>& writer) const
{
    // Eight bytes: sub-band (1), sub-block (4), band (2), plane (1). This differs from the
    // struct's member order, and read() must follow the same sequence.
    return writer.write(subband) && writer.write(subblock) && writer.write(band) && writer.write(plane);
}

bool Gen3PlaneDesc::read(IOStreamReader<true>& reader)
{
    return reader.read(subband) && reader.read(subblock) && reader.read(band) && reader.read(plane);
}

// ---- sub-block iterators

std::unique_ptr<Gen3SubblockIter> Gen3SubblockIter::create(Gen3PlanesetOrder order)
{
    switch (order) {
    case kGen3OrderPipe: return std::make_unique<PipeSubblockIter>();
    case kGen3OrderSubbandMajor: return std::make_unique<SBCPSubblockIter<false>>();
    default: return nullptr;
    }
}

bool PipeSubblockIter::init(const Gen3ImageInfo& info)
{
    info_ = &info;
    ordering_ = OrderingPipe::create(info.getBlockSize(), static_cast<std::uint8_t>(info.getNumLevels()),
                                     info.getHeight(), info.getWidth());
    // Positions are bounded by the image's count but decoded by the ordering, so both must agree
    // on the number of sub-blocks.
    return ordering_ && ordering_->getTotal() == info.getTotalNumSubblocks64();
}

void PipeSubblockIter::begin()
{
    position_ = 0;
    desc_ = Gen3PlaneDesc(0, 0, 0, 0);
    *this += 0;
}

PipeSubblockIter& PipeSubblockIter::operator+=(std::uint32_t n)
{
    position_ += n;
    std::uint8_t subband = 0;
    std::uint16_t row = 0, column = 0;
    // Band and plane keep their values on a hit. Past the end the whole descriptor turns invalid
    // and stays so until begin() resets band and plane.
    if (position_ < info_->getTotalNumSubblocks64() &&
        ordering_->invert_ordering(static_cast<std::uint32_t>(position_), subband, row, column)) {
        desc_.subband = subband;
        desc_.subblock = info_->getSubblockIndex(subband, row, column);
    } else {
        desc_ = Gen3PlaneDesc::invalid();
    }
    return *this;
}

bool SBCPSubblockIter<false>::init(const Gen3ImageInfo& info)
{
    info_ = &info;
    subbands_ = info.getNumSubbands();
    return true;
}

std::uint32_t SBCPSubblockIter<false>::count(std::uint8_t subband) const
{
    const Gen3SubbandInfo& s = info_->getSubband(subband);
    return std::uint32_t{s.subblockRows} * s.subblockColumns;
}

void SBCPSubblockIter<false>::settle()
{
    while (desc_.subband < subbands_ && desc_.subblock >= count(desc_.subband)) {
        ++desc_.subband;
        desc_.subblock = 0;
    }
    if (desc_.subband >= subbands_)
        desc_ = Gen3PlaneDesc::invalid();
}

void SBCPSubblockIter<false>::begin()
{
    desc_ = Gen3PlaneDesc(0, 0, 0, 0);
    settle();
}

// n steps at once: whole sub-bands are passed over rather than stepped through.
SBCPSubblockIter<false>& SBCPSubblockIter<false>::operator+=(std::uint32_t n)
{
    // Needs begin() first: the constructor leaves band and plane invalid, so the loop would not
    // run. With 4, 0 and 6 sub-blocks per sub-band and the walk at sub-band 0, sub-block 2, n = 5
    // uses the 2 left there, skips the empty sub-band and stops at sub-band 2, sub-block 3.
    std::uint64_t left = n;
    while (left > 0 && desc_.isValid()) {
        // Not 0, because settle() leaves the descriptor on an existing sub-block; each turn
        // therefore makes progress.
        const std::uint64_t here = count(desc_.subband) - desc_.subblock;
        if (left < here) {
            desc_.subblock += static_cast<std::uint32_t>(left);
            break;
        }
        left -= here;
        ++desc_.subband;
        desc_.subblock = 0;
        settle();
    }
    return *this;
}

// ---- plane iterator

bool Gen3PlaneDescIter::init(const Gen3ImageInfo& info, Gen3PlanesetOrder order)
{
    iter_ = Gen3SubblockIter::create(order);
    if (!iter_ || !iter_->init(info))
        return false;
    bands_ = info.getNumBands();
    planes_ = info.getPlanesPerBand();
    return true;
}

void Gen3PlaneDescIter::begin()
{
    iter_->begin();
    if (iter_->desc().isValid()) {
        iter_->desc().band = 0;
        iter_->desc().plane = 0;
    }
}

Gen3PlaneDescIter& Gen3PlaneDescIter::operator++()
{
    Gen3PlaneDesc& d = iter_->desc();
    if (!d.isValid())
        return *this;
    if (d.plane + 1 < planes_) {
        ++d.plane;
    } else if (d.band + 1 < bands_) {
        ++d.band;
        d.plane = 0;
    } else {
        *iter_ += 1;
        // The sub-block step leaves band and plane at their last values, so they restart here.
        if (iter_->desc().isValid()) {
            iter_->desc().band = 0;
            iter_->desc().plane = 0;
        }
    }
    return *this;
}

Gen3PlaneDescIter& Gen3PlaneDescIter::operator+=(std::uint64_t n)
{
    Gen3PlaneDesc& d = iter_->desc();
    if (!d.isValid() || planes_ == 0 || bands_ == 0)
        return *this;
    // Plane, band and sub-block act as digits of one number, with carries. For 32 planes and 3
    // bands, band 1, plane 30 plus 40 gives p = 70 and b = 1 + 2 = 3: one sub-block step, then
    // band 0, plane 6.
    const std::uint64_t p = d.plane + n;
    if (p / planes_ == 0) {
        d.plane = static_cast<std::uint8_t>(p);
        return *this;
    }
    const std::uint64_t b = d.band + p / planes_;
    std::uint64_t blocks = b / bands_;
    while (blocks > 0 && iter_->desc().isValid()) {
        // The sub-block iterator takes 32-bit steps, so longer distances are split.
        const auto step = static_cast<std::uint32_t>(std::min<std::uint64_t>(blocks, 0xFFFFFFFFu));
        *iter_ += step;
        blocks -= step;
    }
    if (iter_->desc().isValid()) {
        iter_->desc().band = static_cast<std::uint16_t>(b % bands_);
        iter_->desc().plane = static_cast<std::uint8_t>(p % planes_);
    }
    return *this;
}

// ---- coefficient ranges and projections

void Gen3SubblockLocator::relevantCoefs1(std::uint8_t level, bool high, int dim, int start, int end, int& first,
                                         int& last)
{
    if (level == 0) {
        first = start;
        last = end;
        return;
    }
    // High bands start one coefficient earlier: start 40 at level 2 gives 10 for low and 9 for
    // high.
    first = std::max((start >> level) - (high ? 1 : 0), 0);
    if (end == 0) {
        last = 0;
        return;
    }
    // The band's last index on the whole axis. High coefficients start 2^(level - 1) samples in,
    // hence the offset: dim 100 at level 2 gives 99 >> 2 = 24 for low and 97 >> 2 = 24 for high. A
    // high band without coefficients gives -1, an empty range.
    const std::int64_t d = std::int64_t{dim} - (high ? std::int64_t{1} << (level - 1) : 0);
    std::int64_t l = (d - 1) >> level;
    // One extra coefficient is kept beyond the region's end: end 63 at level 2 gives 15 + 1 = 16,
    // unless the band stops earlier.
    l = std::min<std::int64_t>(l, ((std::int64_t{end} - 1) >> level) + 1);
    last = static_cast<int>(l);
}

namespace {

// Scales a coordinate by 2^-level. Right shifts round down, so shifted(-5, 1) is -3, while
// shifted(5, -2) is 20. Shift counts stop at 31 to stay defined, and magnified values are held to
// the int range.
int shifted(int value, int level)
{
    if (level > 0)
        return value >> std::min(level, 31);
    const std::int64_t scaled = static_cast<std::int64_t>(value) * (std::int64_t{1} << std::min(-level, 31));
    return static_cast<int>(std::clamp<std::int64_t>(scaled, INT32_MIN, INT32_MAX));
}

} // namespace

Status Gen3Projectors::projectImageDims(const GeomDim<int>& dims, int level, GeomDim<int>& out)
{
    if (LevelMath::willProjectionOverflow(dims.width, level) || LevelMath::willProjectionOverflow(dims.height, level))
        return kGen3Overflow;
    out = GeomDim<int>(LevelMath::projectImageDimension(dims.width, level),
                       LevelMath::projectImageDimension(dims.height, level));
    return kSuccess;
}

void Gen3Projectors::projectRect(const Rect& r, std::int8_t level, Rect& out)
{
    if (level == 0) {
        out = r;
        return;
    }
    // Far magnifications saturate rather than wrap.
    const auto far = [level](int first, std::int64_t extent) {
        const int dim = static_cast<int>(std::clamp<std::int64_t>(extent, INT32_MIN, INT32_MAX));
        return static_cast<int>(std::clamp<std::int64_t>(
            std::int64_t{first} + LevelMath::projectImageDimension(dim, level) - 1, INT32_MIN, INT32_MAX));
    };
    // The far corner comes from the projected extent, not from shifting x1 and y1, so short of
    // saturation equal-sized rectangles stay equal wherever they start. Corners are inclusive,
    // hence the + 1 here and - 1 in `far`.
    const int x0 = shifted(r.x0, level), y0 = shifted(r.y0, level);
    out = Rect(x0, y0, far(x0, std::int64_t{r.x1} - r.x0 + 1), far(y0, std::int64_t{r.y1} - r.y0 + 1));
}

Status Gen3Projectors::projectVirtualSupportNew(const Rect& r, std::int8_t level, const Rect& bound, std::int8_t,
                                                Rect& out)
{
    if (r.x0 < bound.x0 || r.y0 < bound.y0 || r.x1 > bound.x1 || r.y1 > bound.y1)
        return kFailure;
    projectRect(r, level, out);
    return kSuccess;
}

bool Gen3Projectors::isValidSupport(int width, int height, const Rect& r, std::int8_t level)
{
    if (r.x0 < 0 || r.y0 < 0 || LevelMath::willProjectionOverflow(width, level) ||
        LevelMath::willProjectionOverflow(height, level))
        return false;
    // r is already in the coordinates of `level`, while width and height are full size.
    return r.x1 < LevelMath::projectImageDimension(width, level) &&
           r.y1 < LevelMath::projectImageDimension(height, level);
}

void Gen3Projectors::clampToZero(Rect& r)
{
    r.x0 = std::max(r.x0, 0);
    r.y0 = std::max(r.y0, 0);
    r.x1 = std::max(r.x1, 0);
    r.y1 = std::max(r.y1, 0);
}

Status Gen3Projectors::clipAtScale(int width, int height, Rect& r, std::int8_t level)
{
    GeomDim<int> dims;
    if (const Status status = projectImageDims(GeomDim<int>(width, height), level, dims))
        return status;
    r = r & Rect(0, 0, dims.width - 1, dims.height - 1);
    return kSuccess;
}

Status Gen3Projectors::projectSupportForDecode(const Rect& r, std::int8_t level, std::int8_t offset,
                                               const Rect& support, unsigned width, unsigned height, bool clip,
                                               Rect& out)
{
    Rect s = support;
    // NOLINTNEXTLINE(bugprone-signed-char-misuse): the level is a signed level count
    int e = level;
    // The support lies `offset` levels away from width x height, so it is first brought to that
    // size and cut to the last column and row. With level 1 and offset 2, r is projected by 1, the
    // support by -2 and then by 3.
    if (offset != 0) {
        e = level + offset;
        projectRect(support, static_cast<std::int8_t>(-offset), s);
        s.x1 = std::min(s.x1, static_cast<int>(width) - 1);
        s.y1 = std::min(s.y1, static_cast<int>(height) - 1);
    }
    if (LevelMath::willProjectionOverflow(static_cast<int>(width), e) ||
        LevelMath::willProjectionOverflow(static_cast<int>(height), e))
        return kGen3Overflow;
    projectRect(r, level, out);
    Rect b;
    projectRect(s, static_cast<std::int8_t>(e), b);
    if (!clip)
        return out.x0 < b.x0 || out.y0 < b.y0 || out.x1 > b.x1 || out.y1 > b.y1 ? kGen3BadRequest : kSuccess;
    // A region that misses the support still returns kSuccess, with x1 < x0 or y1 < y0; callers
    // must test for that.
    out = Rect(std::max(out.x0, b.x0), std::max(out.y0, b.y0), std::min(out.x1, b.x1), std::min(out.y1, b.y1));
    return kSuccess;
}

Status Gen3Projectors::projectSupportForDecode(const Rect& r, std::int8_t level, const Gen3ImageInfo& info, bool clip,
                                               Rect& out)
{
    const auto w = info.getWidth(), h = info.getHeight();
    if (info.isCroppedOrScaled())
        return projectSupportForDecode(r, level, info.getScaleOffset(), info.getSupport(), w, h, clip, out);
    return projectSupportForDecode(r, level, 0, Rect(0, 0, static_cast<int>(w) - 1, static_cast<int>(h) - 1), w, h,
                                   clip, out);
}

Status Gen3Projectors::projectVirtualSupportOld(const Rect& r, int from, const GeomDim<int>& dims, int to, Rect& out)
{
    if (!isValidSupport(dims.width, dims.height, r, static_cast<std::int8_t>(to - from)))
        return kGen3BadRequest;
    GeomDim<int> at;
    if (const Status status = projectImageDims(dims, to, at))
        return status;
    if (from < 0) {
        GeomDim<int> before;
        if (const Status status = projectImageDims(dims, to - from, before))
            return status;
        out.x0 = shifted(r.x0, from);
        out.y0 = shifted(r.y0, from);
        // The last column of the old level maps to the last column of the new one, where a plain
        // shift could stop short. Elsewhere, x1 = 5 with from = -1 becomes 10.
        out.x1 = r.x1 == before.width - 1 ? at.width - 1 : shifted(r.x1, from);
        out.y1 = r.y1 == before.height - 1 ? at.height - 1 : shifted(r.y1, from);
    } else if (from == 0) {
        out = r;
    } else {
        // Near corners round down and far corners up so that the result covers r: with from = 2, a
        // 9 becomes 2 as x0 but (9 + 3) >> 2 = 3 as x1. Rounding up can pass the last pixel, hence
        // the clip below.
        const std::int64_t add = (std::int64_t{1} << std::min(from, 31)) - 1;
        out = Rect(shifted(r.x0, from), shifted(r.y0, from), static_cast<int>((r.x1 + add) >> from),
                   static_cast<int>((r.y1 + add) >> from));
        out = out & Rect(0, 0, at.width - 1, at.height - 1);
    }
    return kSuccess;
}

} // namespace Sid
