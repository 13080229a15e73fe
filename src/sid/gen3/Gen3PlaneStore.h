#pragma once

#include "sid/gen3/Gen3FilePlaneReader.h"
#include "sid/gen3/Gen3ImageInfo.h"
#include "sid/gen3/Gen3MSPTable.h"
#include "sid/gen3/Gen3PipelineInfo.h"
#include "sid/gen3/Gen3PlaneData.h"

#include <cstdint>
#include <memory>
#include <vector>

// Where decoders get the coded planes of a sub-block: a store shared by all decoders of an image, which
// knows where each sub-block's planes lie, and one client per decoder with a reader of its own.

namespace Sid {

class Gen3PlaneStore {
public:
    explicit Gen3PlaneStore(const Gen3ImageInfo& info) : info_(info) {}
    virtual ~Gen3PlaneStore() = default;
    Gen3PlaneStore(const Gen3PlaneStore&) = delete;
    Gen3PlaneStore& operator=(const Gen3PlaneStore&) = delete;
    const Gen3ImageInfo& getImageInfo() const { return info_; }

protected:
    const Gen3ImageInfo& info_;
};

/// The sub-block pointer table of an image, built once from its planeset; read-only afterwards.
class Gen3FilePlaneStore final : public Gen3PlaneStore {
public:
    Gen3FilePlaneStore(const Gen3ImageInfo& info, Gen3MemoryModel model);

    /// One pass of `reader` over the planeset's length codes. 2012 without memory, 2015 for a model other
    /// than full or partial, or the reader's status.
    Status initialize(Gen3FilePlaneReader& reader);
    /// Called by the reader for every plane with data, in storage order.
    void addData(const Gen3PlaneDesc& desc, const Gen3PlaneOffset& offset);
    Status hasSubblockData(const Gen3PlaneDesc& desc, Gen3FilePlaneReader& reader, bool& found) const;
    /// Clears the B x P records, then reads the sub-block's stored planes into them.
    Status getSubblockData(const Gen3PlaneDesc& desc, Gen3FilePlaneReader& reader, bool& found,
                           Gen3PlaneData* planes) const;
    Gen3MemoryModel getMemoryModel() const { return model_; }
    const Gen3MSPTable* getTable() const { return table_.get(); }

private:
    std::unique_ptr<Gen3MSPTable> table_;
    std::uint8_t subbands_;
    std::uint16_t bands_;
    std::uint8_t planes_;
    std::vector<std::uint32_t> counts_;
    Gen3PlaneDesc last_ = Gen3PlaneDesc::invalid();
    bool reported_ = false;
    Gen3MemoryModel model_;
    Status addStatus_ = kSuccess; // the first entry that could not be recorded
};

class Gen3PlaneStoreClient {
public:
    explicit Gen3PlaneStoreClient(const Gen3PlaneStore& store) : store_(store), info_(store.getImageInfo()) {}
    virtual ~Gen3PlaneStoreClient() = default;
    Gen3PlaneStoreClient(const Gen3PlaneStoreClient&) = delete;
    Gen3PlaneStoreClient& operator=(const Gen3PlaneStoreClient&) = delete;

    virtual bool hasSubblocksInRange(std::uint8_t subband, std::uint32_t first, std::uint32_t last) const = 0;
    virtual bool havePlanesBeenUpdated() const { return false; }
    /// Fills B x P records: band b, plane p at b x P + p.
    Status getSubblockData(std::uint8_t subband, std::uint32_t subblock, Gen3PlaneData* planes) const
    {
        return getSubblockDataInternal(subband, subblock, planes);
    }
    const Gen3ImageInfo& getImageInfo() const { return info_; }

protected:
    virtual Status getSubblockDataInternal(std::uint8_t subband, std::uint32_t subblock,
                                           Gen3PlaneData* planes) const = 0;
    const Gen3PlaneStore& store_;
    const Gen3ImageInfo& info_;
};

class Gen3FilePlaneStoreClient final : public Gen3PlaneStoreClient {
public:
    /// Takes the reader; the store must outlive the client.
    Gen3FilePlaneStoreClient(const Gen3FilePlaneStore& store, std::unique_ptr<Gen3FilePlaneReader> reader);
    bool hasSubblocksInRange(std::uint8_t subband, std::uint32_t first, std::uint32_t last) const override;
    Status openStream() { return reader_->openStream(); }
    Status closeStream() { return reader_->closeStream(); }

protected:
    Status getSubblockDataInternal(std::uint8_t subband, std::uint32_t subblock, Gen3PlaneData* planes) const override;

private:
    const Gen3FilePlaneStore& fileStore_;
    std::unique_ptr<Gen3FilePlaneReader> reader_;
};

/// Hands a client's plane records to the pixel pipeline, which takes 32 planes per band.
class Gen3PlaneStoreSource final : public SubblockPlaneSource {
public:
    /// The client stays the caller's. Throws `UtilException` 8 without memory.
    explicit Gen3PlaneStoreSource(const Gen3PlaneStoreClient& client);
    Status getSubblockPlanes(std::uint8_t band, std::uint32_t index, SubblockPlane* planes) override;

private:
    const Gen3PlaneStoreClient& client_;
    std::vector<Gen3PlaneData> records_;
};

} // namespace Sid
