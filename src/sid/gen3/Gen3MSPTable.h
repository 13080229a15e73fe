#pragma once

#include "sid/gen3/Gen3FilePlaneReader.h"
#include "sid/gen3/Gen3ImageInfo.h"
#include "sid/gen3/Gen3PlaneData.h"
#include "sid/gen3/Gen3PlaneDesc.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

// Where each sub-block's first stored plane lies: in full, or one entry per sub-block row with the rest
// found by walking the length codes.

namespace Sid {

class Gen3MSPTable {
public:
    explicit Gen3MSPTable(const Gen3ImageInfo& info) : info_(info) {}
    virtual ~Gen3MSPTable() = default;
    Gen3MSPTable(const Gen3MSPTable&) = delete;
    Gen3MSPTable& operator=(const Gen3MSPTable&) = delete;

    /// Records the sub-block's first stored plane; later ones of the same sub-block change nothing. 2012.
    virtual Status addMSP(const Gen3PlaneDesc& desc, const Gen3PlaneOffset& offset) = 0;
    /// The entry at or before `desc` in its sub-block; `found` false (status 0) when there is none.
    virtual Status lookupMSP(const Gen3PlaneDesc& desc, Gen3FilePlaneReader& reader, bool& found,
                             Gen3PlaneDesc& entryDesc, std::int64_t& dataPosition,
                             std::int64_t& lengthPosition) const = 0;
    Status lookupMSP(const Gen3PlaneDesc& desc, Gen3FilePlaneReader& reader, bool& found) const;

protected:
    const Gen3ImageInfo& info_;
};

class Gen3FullMSPTable final : public Gen3MSPTable {
public:
    /// `counts` (sub-blocks per sub-band) stays the caller's; null without memory.
    static std::unique_ptr<Gen3FullMSPTable> create(const Gen3ImageInfo& info, std::uint8_t numSubbands,
                                                    const std::uint32_t* counts, std::uint16_t numBands,
                                                    std::uint8_t planesPerBand);
    Status addMSP(const Gen3PlaneDesc& desc, const Gen3PlaneOffset& offset) override;
    Status lookupMSP(const Gen3PlaneDesc& desc, Gen3FilePlaneReader& reader, bool& found, Gen3PlaneDesc& entryDesc,
                     std::int64_t& dataPosition, std::int64_t& lengthPosition) const override;
    using Gen3MSPTable::lookupMSP;
    std::uint32_t getNumEntries() const { return entries_; }

    struct Entry {
        std::int64_t dataPosition;
        std::int64_t lengthPosition;
        std::uint16_t band;
        std::uint8_t plane;
    };
    /// Entries never move once written.
    struct Block {
        std::uint32_t used = 0;
        Entry entries[1024];
    };
    const Entry* entryOf(std::uint8_t subband, std::uint32_t subblock) const;

private:
    using Gen3MSPTable::Gen3MSPTable;
    std::uint8_t subbands_ = 0;
    const std::uint32_t* counts_ = nullptr;
    std::uint16_t bands_ = 0;
    std::uint8_t planes_ = 0;
    // Per sub-band, pages of entry pointers made on first use, so that memory follows the sub-blocks
    // that have data, not the grid that a header claims.
    static constexpr std::uint32_t kPage = 4096;
    std::vector<std::vector<std::unique_ptr<const Entry*[]>>> index_;
    std::uint32_t entries_ = 0;
    std::vector<std::unique_ptr<Block>> blocks_;
};

/// The last walk's result, kept per reader.
class Gen3PartialMSPTableCache final : public Gen3MSPTableCache {
public:
    explicit Gen3PartialMSPTableCache(const Gen3ImageInfo& info) : info_(info) {}
    void add(const Gen3PlaneDesc& desc, std::int64_t lengthPosition, std::int64_t dataPosition);
    /// The cached entry when it lies in `desc`'s sub-block row, not to its right.
    bool lookup(const Gen3PlaneDesc& desc, Gen3PlaneDesc& entryDesc, std::int64_t& lengthPosition,
                std::int64_t& dataPosition) const;

private:
    const Gen3ImageInfo& info_;
    Gen3PlaneDesc desc_ = Gen3PlaneDesc::invalid();
    std::uint16_t row_ = 0;
    std::uint16_t column_ = 0;
    std::int64_t lengthPosition_ = 0;
    std::int64_t dataPosition_ = 0;
};

class Gen3PartialMSPTable final : public Gen3MSPTable {
public:
    static std::unique_ptr<Gen3PartialMSPTable> create(const Gen3ImageInfo& info);
    Status addMSP(const Gen3PlaneDesc& desc, const Gen3PlaneOffset& offset) override;
    Status lookupMSP(const Gen3PlaneDesc& desc, Gen3FilePlaneReader& reader, bool& found, Gen3PlaneDesc& entryDesc,
                     std::int64_t& dataPosition, std::int64_t& lengthPosition) const override;
    using Gen3MSPTable::lookupMSP;

private:
    using Gen3MSPTable::Gen3MSPTable;
    struct RowEntry {
        std::int64_t dataPosition;
        std::int64_t lengthPosition;
        std::uint16_t column;
        std::uint16_t band;
        std::uint8_t plane;
        std::vector<std::uint16_t> columns; // the row's sub-blocks with data, ascending
    };
    static std::uint32_t keyOf(std::uint8_t subband, std::uint16_t row) { return std::uint32_t{subband} << 16 | row; }
    std::map<std::uint32_t, RowEntry> rows_; // by sub-band and row; only rows with data
    std::uint8_t subbands_ = 0;
};

} // namespace Sid
