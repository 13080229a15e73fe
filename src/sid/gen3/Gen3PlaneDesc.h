#pragma once

#include "sid/gen3/Gen3ImageInfo.h"
#include "sid/gen3/Gen3Stream.h"
#include "sid/gen3/Ordering.h"
#include "sid/support/Geometry.h"

#include <cstdint>
#include <memory>

// Addresses of coded bit planes, the walks over them in storage order, and the rectangle arithmetic that
// places a region on a resolution level.

namespace Sid {

struct Gen3ComponentDesc {
    std::uint8_t subband = 0;
    std::uint32_t subblock = 0;
    std::uint16_t band = 0;
};

/// One coded bit plane: sub-block within its sub-band, colour band, sub-band and plane.
struct Gen3PlaneDesc {
    static constexpr std::uint8_t m_invalid_subband = 0xFF;
    static constexpr std::uint32_t m_invalid_subblock = 0xFFFFFFFF;
    static constexpr std::uint16_t m_invalid_component = 0xFFFF;
    static constexpr std::uint8_t m_invalid_plane = 0xFF;

    std::uint32_t subblock = 0;
    std::uint16_t band = 0;
    std::uint8_t subband = 0;
    std::uint8_t plane = 0;

    Gen3PlaneDesc() = default;
    Gen3PlaneDesc(std::uint8_t subband_, std::uint32_t subblock_, std::uint16_t band_, std::uint8_t plane_)
        : subblock(subblock_), band(band_), subband(subband_), plane(plane_)
    {}
    Gen3PlaneDesc(const Gen3ComponentDesc& component, std::uint8_t plane_)
        : subblock(component.subblock), band(component.band), subband(component.subband), plane(plane_)
    {}
    explicit Gen3PlaneDesc(std::uint64_t index)
        : subblock(static_cast<std::uint32_t>(index >> 24)),
          band(static_cast<std::uint16_t>(index >> 8)),
          subband(static_cast<std::uint8_t>(index >> 56)),
          plane(static_cast<std::uint8_t>(index))
    {}
    static Gen3PlaneDesc invalid()
    {
        return Gen3PlaneDesc(m_invalid_subband, m_invalid_subblock, m_invalid_component, m_invalid_plane);
    }
    bool operator==(const Gen3PlaneDesc&) const = default;

    /// Sub-band, sub-block, band, plane from the most significant bits down.
    std::uint64_t to_index() const
    {
        return std::uint64_t{subband} << 56 | std::uint64_t{subblock} << 24 | std::uint64_t{band} << 8 | plane;
    }
    static int compare(const void* a, const void* b);
    /// "<subband.subblock.band.plane>" in a buffer of the calling thread, valid until its next call.
    const char* tostring() const;
    bool isValid() const
    {
        return subband != m_invalid_subband && subblock != m_invalid_subblock && band != m_invalid_component &&
               plane != m_invalid_plane;
    }
    bool isValid(const Gen3ImageInfo& info) const;
    bool write(IOStreamWriter<true>& writer) const;
    bool read(IOStreamReader<true>& reader);
};

/// Visits sub-blocks in a planeset's order.
class Gen3SubblockIter {
public:
    virtual ~Gen3SubblockIter() = default;
    /// Null for an order without an iterator.
    static std::unique_ptr<Gen3SubblockIter> create(Gen3PlanesetOrder order);
    virtual bool init(const Gen3ImageInfo& info) = 0;
    virtual void begin() = 0;
    virtual Gen3SubblockIter& operator+=(std::uint32_t n) = 0;
    Gen3PlaneDesc& desc() { return desc_; }
    const Gen3PlaneDesc& desc() const { return desc_; }

protected:
    Gen3PlaneDesc desc_ = Gen3PlaneDesc::invalid();
};

/// The order of the line-pipelined inverse wavelet.
class PipeSubblockIter final : public Gen3SubblockIter {
public:
    bool init(const Gen3ImageInfo& info) override;
    void begin() override;
    PipeSubblockIter& operator+=(std::uint32_t n) override;

private:
    std::uint64_t position_ = 0;
    const Gen3ImageInfo* info_ = nullptr;
    std::unique_ptr<OrderingPipe> ordering_;
};

/// Sub-band after sub-band, each in row-major order; sub-bands without sub-blocks are skipped.
template <bool Reversed> class SBCPSubblockIter;
template <> class SBCPSubblockIter<false> final : public Gen3SubblockIter {
public:
    SBCPSubblockIter()
    {
        desc_ = Gen3PlaneDesc(0, 0, Gen3PlaneDesc::m_invalid_component, Gen3PlaneDesc::m_invalid_plane);
    }
    bool init(const Gen3ImageInfo& info) override;
    void begin() override;
    SBCPSubblockIter& operator+=(std::uint32_t n) override;

private:
    std::uint32_t count(std::uint8_t subband) const;
    void settle(); // moves off sub-bands without sub-blocks
    const Gen3ImageInfo* info_ = nullptr;
    std::uint8_t subbands_ = 0;
};

/// Every plane in storage order: for each sub-block, each band, each plane.
class Gen3PlaneDescIter {
public:
    virtual ~Gen3PlaneDescIter() = default;
    bool init(const Gen3ImageInfo& info, Gen3PlanesetOrder order);
    void begin();
    Gen3PlaneDescIter& operator++();
    Gen3PlaneDescIter& operator+=(std::uint64_t n);
    const Gen3PlaneDesc& desc() const { return iter_->desc(); }
    bool isValid() const { return iter_ && iter_->desc().isValid(); }

private:
    std::unique_ptr<Gen3SubblockIter> iter_;
    std::uint16_t bands_ = 0;
    std::uint8_t planes_ = 0;
};

class Gen3SubblockLocator {
public:
    /// The coefficients of a band `level` levels below a region that the region [start, end] of an axis
    /// of full dimension `dim` needs.
    static void relevantCoefs1(std::uint8_t level, bool high, int dim, int start, int end, int& first, int& last);
};

class Gen3Projectors {
public:
    using Rect = GeomRect<int, true>;
    static Status projectImageDims(const GeomDim<int>& dims, int level, GeomDim<int>& out);
    static void projectRect(const Rect& r, std::int8_t level, Rect& out);
    static Status projectVirtualSupportNew(const Rect& r, std::int8_t level, const Rect& bound, std::int8_t, Rect& out);
    static bool isValidSupport(int width, int height, const Rect& r, std::int8_t level);
    static void clampToZero(Rect& r);
    static Status clipAtScale(int width, int height, Rect& r, std::int8_t level);
    static Status projectSupportForDecode(const Rect& r, std::int8_t level, std::int8_t offset, const Rect& support,
                                          unsigned width, unsigned height, bool clip, Rect& out);
    static Status projectSupportForDecode(const Rect& r, std::int8_t level, const Gen3ImageInfo& info, bool clip,
                                          Rect& out);
    static Status projectVirtualSupportOld(const Rect& r, int from, const GeomDim<int>& dims, int to, Rect& out);
};

} // namespace Sid
