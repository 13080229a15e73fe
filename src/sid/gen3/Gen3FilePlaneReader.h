#pragma once

#include "sid/gen3/Gen3ImageInfo.h"
#include "sid/gen3/Gen3PlaneData.h"
#include "sid/gen3/Gen3PlaneDesc.h"
#include "sid/gen3/Gen3PlanesetPacket.h"
#include "sid/gen3/Gen3Stream.h"

#include <cstdint>
#include <memory>
#include <vector>

// Reading the length codes and plane records of a planeset, in its three layouts.

namespace Sid {

class Gen3FilePlaneStore;

/// The look-up cache that a sub-block pointer table may keep in each reader.
class Gen3MSPTableCache {
public:
    virtual ~Gen3MSPTableCache() = default;
    bool isValid() const { return valid_; }

protected:
    bool valid_ = false;
};

class Gen3PlaneReader {
public:
    Gen3PlaneReader(const Gen3ImageInfo& info, const Gen3PlanesetPacket& planeset, bool optimizable)
        : info_(info), planeset_(planeset), optimizable_(optimizable)
    {}

    const Gen3ImageInfo& getImageInfo() const { return info_; }
    const Gen3PlanesetPacket& getPlanesetPacket() const { return planeset_; }
    bool isOptimizable() const { return optimizable_; }

protected:
    const Gen3ImageInfo& info_;
    const Gen3PlanesetPacket& planeset_;
    bool optimizable_;
};

/// The base of the layouts: a stream of its own, buffered length codes and plane records. One thread.
class Gen3FilePlaneReader : public Gen3PlaneReader {
public:
    /// Null for a style without a layout, or when the reader cannot be set up. With `ownsStream` the
    /// stream is the reader's from then on, made or not.
    static std::unique_ptr<Gen3FilePlaneReader> create(const Gen3ImageInfo& info, const Gen3PlanesetPacket& planeset,
                                                       IOStreamInf& stream, bool ownsStream, bool optimizable,
                                                       bool keepOpen);
    virtual ~Gen3FilePlaneReader();
    Gen3FilePlaneReader(const Gen3FilePlaneReader&) = delete;
    Gen3FilePlaneReader& operator=(const Gen3FilePlaneReader&) = delete;

    /// Reads the records of one sub-block, from `from` to its last plane, into `planes` (B x P records).
    virtual Status readPlanesFromSubblock(const Gen3PlaneOffset& offset, const Gen3PlaneDesc& from,
                                          Gen3PlaneData* planes) = 0;
    /// Reports the first stored plane of every sub-block to the store; one pass from `start`.
    virtual Status readAllPlaneLengths(Gen3FilePlaneStore& store, std::int64_t start) = 0;
    /// Walks forward from the code of `from` to the first code of `subblock` in the same sub-block row;
    /// all outputs 0 when it is not reached. 2015 for layouts that cannot walk.
    virtual Status advanceToSubblock(const Gen3PlaneDesc& from, std::int64_t lengthPosition, std::int64_t dataPosition,
                                     std::uint32_t subblock, Gen3PlaneDesc& at, std::int64_t& atLengthPosition,
                                     std::int64_t& atDataPosition) = 0;

    Gen3MSPTableCache* getMSPTableCache() const { return cache_.get(); }
    void setMSPTableCache(std::unique_ptr<Gen3MSPTableCache> cache) { cache_ = std::move(cache); }
    Status openStream() { return stream_.isOpen() ? kSuccess : stream_.open(); }
    Status closeStream() { return keepOpen_ || !stream_.isOpen() ? kSuccess : stream_.close(); }

    /// Buffered reading of codes from the stream's position; 2012 without memory.
    Status fillLengthBuffer(std::uint32_t size);
    /// Back to unbuffered reading, the stream just after the last code consumed.
    Status flushLengthBuffer();
    /// One length code: whether the plane has data and is raw, and the length or the count of planes
    /// without data. 2001 short or a no-data count of 0, 2010 a long code of more than 8 bytes.
    Status readPlaneLength(bool& hasData, bool& raw, std::uint64_t& value, std::uint32_t& bytes);
    /// One plane record at the stream's position: 2001 short or beyond the planeset, 2012 without memory.
    Status readPlaneData(Gen3PlaneData& plane, std::uint64_t length, bool raw);
    /// The same where the caller knows the stream's position.
    Status readPlaneDataAt(Gen3PlaneData& plane, std::uint64_t length, bool raw, std::int64_t position);
    bool hasLongLengthCodes() const { return longCodes_; }

protected:
    Gen3FilePlaneReader(const Gen3ImageInfo& info, const Gen3PlanesetPacket& planeset, IOStreamInf& stream,
                        bool ownsStream, bool optimizable, bool keepOpen);
    /// 2 with the 16-bit value, else 0.
    std::uint32_t headerBytes() const { return optimizable_ ? 2u : 0u; }
    std::uint64_t planesPerSubblock() const { return std::uint64_t{info_.getNumBands()} * info_.getPlanesPerBand(); }
    /// B x P x total sub-blocks: what a full pass must count.
    std::uint64_t planesInImage() const { return planesPerSubblock() * info_.getTotalNumSubblocks64(); }
    Status seekTo(std::int64_t position);
    /// The layout's set-up after construction: 2012 without memory.
    virtual Status init() { return kSuccess; }
    /// A layout made and set up, or null (the stream dropped when owned).
    template <class Layout>
    static std::unique_ptr<Gen3FilePlaneReader> make(const Gen3ImageInfo& info, const Gen3PlanesetPacket& planeset,
                                                     IOStreamInf& stream, bool ownsStream, bool optimizable,
                                                     bool keepOpen);
    bool readByte(std::uint8_t& byte);

    IOStreamInf& stream_;
    bool ownsStream_;
    bool keepOpen_;
    IOStreamReader<true> reader_;
    bool longCodes_;

private:
    std::unique_ptr<Gen3MSPTableCache> cache_;
    std::vector<std::uint8_t> buffer_;
    bool buffered_ = false;
    std::uint32_t bufferPosition_ = 0;
    std::uint32_t bufferFill_ = 0;
};

/// Each plane's length code directly before its record.
class Gen3InterleavedPlaneReader final : public Gen3FilePlaneReader {
public:
    static std::unique_ptr<Gen3FilePlaneReader> create2(const Gen3ImageInfo& info, const Gen3PlanesetPacket& planeset,
                                                        IOStreamInf& stream, bool ownsStream, bool optimizable,
                                                        bool keepOpen);
    Status readPlanesFromSubblock(const Gen3PlaneOffset& offset, const Gen3PlaneDesc& from,
                                  Gen3PlaneData* planes) override;
    Status readAllPlaneLengths(Gen3FilePlaneStore& store, std::int64_t start) override;
    Status advanceToSubblock(const Gen3PlaneDesc&, std::int64_t, std::int64_t, std::uint32_t, Gen3PlaneDesc&,
                             std::int64_t&, std::int64_t&) override;

private:
    friend class Gen3FilePlaneReader;
    using Gen3FilePlaneReader::Gen3FilePlaneReader;
};

/// All records first, then a table of all length codes.
class Gen3DataFirstPlaneReader : public Gen3FilePlaneReader {
public:
    static std::unique_ptr<Gen3FilePlaneReader> create2(const Gen3ImageInfo& info, const Gen3PlanesetPacket& planeset,
                                                        IOStreamInf& stream, bool ownsStream, bool optimizable,
                                                        bool keepOpen);
    Status readPlanesFromSubblock(const Gen3PlaneOffset& offset, const Gen3PlaneDesc& from,
                                  Gen3PlaneData* planes) override;
    Status readAllPlaneLengths(Gen3FilePlaneStore& store, std::int64_t start) override;
    Status advanceToSubblock(const Gen3PlaneDesc& from, std::int64_t lengthPosition, std::int64_t dataPosition,
                             std::uint32_t subblock, Gen3PlaneDesc& at, std::int64_t& atLengthPosition,
                             std::int64_t& atDataPosition) override;

protected:
    using Gen3FilePlaneReader::Gen3FilePlaneReader;
    friend class Gen3FilePlaneReader;
    Status init() override;
    /// One data-first section from `start`; leaves the stream after its last code.
    Status readSection(Gen3FilePlaneStore& store, std::int64_t start);
    Status scanSection(Gen3FilePlaneStore& store, std::int64_t start);

    std::uint32_t planesPerSubblock_ = 0;
    std::vector<std::uint32_t> lengths_;
    std::vector<std::uint8_t> hasData_;
    std::vector<std::uint8_t> raw_;
};

/// A count, then data-first sections; each sub-block's planes lie in the first section that has them.
class Gen3RasterBlockPlaneReader final : public Gen3DataFirstPlaneReader {
public:
    static std::unique_ptr<Gen3FilePlaneReader> create2(const Gen3ImageInfo& info, const Gen3PlanesetPacket& planeset,
                                                        IOStreamInf& stream, bool ownsStream, bool optimizable,
                                                        bool keepOpen);
    Status readAllPlaneLengths(Gen3FilePlaneStore& store, std::int64_t start) override;
    Status advanceToSubblock(const Gen3PlaneDesc&, std::int64_t, std::int64_t, std::uint32_t, Gen3PlaneDesc&,
                             std::int64_t&, std::int64_t&) override;

private:
    friend class Gen3FilePlaneReader;
    using Gen3DataFirstPlaneReader::Gen3DataFirstPlaneReader;
};

} // namespace Sid
