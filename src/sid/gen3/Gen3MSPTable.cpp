/*
 * Finds the file positions where a sub-block's stored planes begin, in two ways behind one lookup.
 * The full table keeps an entry for each sub-block added and answers from memory. The partial
 * table keeps one starting entry per sub-block row, has the reader walk from there, and leaves the
 * walk's end in a cache held by the reader. In both, the first add wins, so planes must be added
 * in stored order. The tables refer to the image info, and the full one to the caller's counts,
 * without owning them, so these must outlive the table.
 */
#include "sid/gen3/Gen3MSPTable.h"

#include "sid/gen3/Gen3Status.h"

#include <algorithm>
#include <new>

namespace Sid {

// For callers that only need to know whether an entry exists. With a partial table this still runs
// the walk, so it can fail and can change the reader's cache.
Status Gen3MSPTable::lookupMSP(const Gen3PlaneDesc& desc, Gen3FilePlaneReader& reader, bool& found) const
{
    Gen3PlaneDesc entry = Gen3PlaneDesc::invalid();
    std::int64_t data = 0, length = 0;
    return lookupMSP(desc, reader, found, entry, data, length);
}

// ---- full

std::unique_ptr<Gen3FullMSPTable> Gen3FullMSPTable::create(const Gen3ImageInfo& info, std::uint8_t numSubbands,
                                                           const std::uint32_t* counts, std::uint16_t numBands,
                                                           std::uint8_t planesPerBand)
{
    // The non-throwing new turns a lack of memory into a null result. The index stays empty until
    // the first addMSP.
    std::unique_ptr<Gen3FullMSPTable> table(new (std::nothrow) Gen3FullMSPTable(info));
    if (!table)
        return nullptr;
    table->subbands_ = numSubbands;
    table->counts_ = counts;
    table->bands_ = numBands;
    table->planes_ = planesPerBand;
    return table;
}

const Gen3FullMSPTable::Entry* Gen3FullMSPTable::entryOf(std::uint8_t subband, std::uint32_t subblock) const
{
    // Before the first add the index is empty, so this test returns before the counts are read.
    if (subband >= index_.size() || subblock >= counts_[subband])
        return nullptr;
    const auto& pages = index_[subband];
    // Sub-block 5000 with pages of 4096 lies in page 1, slot 904. A page that was never made means
    // no entry.
    const std::uint32_t page = subblock / kPage;
    return page < pages.size() && pages[page] ? pages[page][subblock % kPage] : nullptr;
}

Status Gen3FullMSPTable::addMSP(const Gen3PlaneDesc& desc, const Gen3PlaneOffset& offset)
{
    if (desc.subband >= subbands_ || desc.subblock >= counts_[desc.subband])
        return kGen3BadRequest;
    // The steps that can throw come before the entry is filled, so a failure leaves at most empty
    // pages, and the same add can be tried again.
    try {
        if (index_.empty())
            index_.resize(subbands_);
        auto& pages = index_[desc.subband];
        // Only the page pointers are made here, rounded up: 5000 sub-blocks take 2. The slots of a
        // page follow when one of its sub-blocks is added, and start out null.
        if (pages.empty())
            pages.resize((counts_[desc.subband] + kPage - 1) / kPage);
        auto& slots = pages[desc.subblock / kPage];
        if (!slots)
            slots = std::make_unique<const Entry*[]>(kPage);
        const Entry*& slot = slots[desc.subblock % kPage];
        // The sub-block already has its first plane; later planes are accepted and ignored.
        if (slot)
            return kSuccess;
        // Slots point into the blocks, so a full block is followed by a new one and is never
        // enlarged. Growth of the vector moves only the owning pointers.
        if (blocks_.empty() || blocks_.back()->used == 1024)
            blocks_.push_back(std::make_unique<Block>());
        Block& block = *blocks_.back();
        Entry& entry = block.entries[block.used++];
        entry = {offset.dataPosition, offset.lengthPosition, desc.band, desc.plane};
        slot = &entry;
        ++entries_;
    } catch (const std::bad_alloc&) {
        return kGen3NoMemory;
    }
    return kSuccess;
}

Status Gen3FullMSPTable::lookupMSP(const Gen3PlaneDesc& desc, Gen3FilePlaneReader&, bool& found,
                                   Gen3PlaneDesc& entryDesc, std::int64_t& dataPosition,
                                   std::int64_t& lengthPosition) const
{
    found = false;
    const Entry* entry = entryOf(desc.subband, desc.subblock);
    // Planes are ordered by band, then plane. An entry at band 1, plane 3 answers a request for
    // band 2, plane 0 but not one for band 1, plane 2. On a miss the output descriptor and
    // positions stay untouched.
    if (!entry || !(entry->band < desc.band || (entry->band == desc.band && entry->plane <= desc.plane)))
        return kSuccess;
    entryDesc = Gen3PlaneDesc(desc.subband, desc.subblock, entry->band, entry->plane);
    dataPosition = entry->dataPosition;
    lengthPosition = entry->lengthPosition;
    found = true;
    return kSuccess;
}

// ---- partial

void Gen3PartialMSPTableCache::add(const Gen3PlaneDesc& desc, std::int64_t lengthPosition, std::int64_t dataPosition)
{
    desc_ = desc;
    // The row and column are kept beside the descriptor, so lookup has to split only the requested
    // index.
    info_.getSubblockRowCol(desc.subband, desc.subblock, row_, column_);
    lengthPosition_ = lengthPosition;
    dataPosition_ = dataPosition;
    valid_ = true;
}

bool Gen3PartialMSPTableCache::lookup(const Gen3PlaneDesc& desc, Gen3PlaneDesc& entryDesc, std::int64_t& lengthPosition,
                                      std::int64_t& dataPosition) const
{
    if (!valid_ || desc.subband != desc_.subband)
        return false;
    std::uint16_t row = 0, column = 0;
    info_.getSubblockRowCol(desc.subband, desc.subblock, row, column);
    // A walk cannot start to the right of its target: an entry at column 3 serves column 5 but not
    // column 2.
    if (row != row_ || column_ > column)
        return false;
    entryDesc = desc_;
    lengthPosition = lengthPosition_;
    dataPosition = dataPosition_;
    return true;
}

std::unique_ptr<Gen3PartialMSPTable> Gen3PartialMSPTable::create(const Gen3ImageInfo& info)
{
    std::unique_ptr<Gen3PartialMSPTable> table(new (std::nothrow) Gen3PartialMSPTable(info));
    if (table)
        table->subbands_ = info.getNumSubbands();
    return table;
}

Status Gen3PartialMSPTable::addMSP(const Gen3PlaneDesc& desc, const Gen3PlaneOffset& offset)
{
    if (desc.subband >= subbands_)
        return kGen3BadRequest;
    const Gen3SubbandInfo& s = info_.getSubband(desc.subband);
    // The limit is the grid of the image info, since this table has no separate counts.
    if (desc.subblock >= std::uint32_t{s.subblockRows} * s.subblockColumns)
        return kGen3BadRequest;
    std::uint16_t row = 0, column = 0;
    info_.getSubblockRowCol(desc.subband, desc.subblock, row, column);
    try {
        // Inserts only when the row has no entry yet, so the first sub-block added stays the row's
        // starting point and must come before the others in stored order.
        const auto [entry, made] =
            rows_.try_emplace(keyOf(desc.subband, row),
                              RowEntry{offset.dataPosition, offset.lengthPosition, column, desc.band, desc.plane, {}});
        auto& columns = entry->second.columns;
        // Kept sorted and without duplicates, as the binary search in lookupMSP needs; further
        // planes of the same sub-block add nothing.
        const auto at = std::lower_bound(columns.begin(), columns.end(), column);
        if (at == columns.end() || *at != column)
            columns.insert(at, column);
    } catch (const std::bad_alloc&) {
        return kGen3NoMemory;
    }
    return kSuccess;
}

Status Gen3PartialMSPTable::lookupMSP(const Gen3PlaneDesc& desc, Gen3FilePlaneReader& reader, bool& found,
                                      Gen3PlaneDesc& entryDesc, std::int64_t& dataPosition,
                                      std::int64_t& lengthPosition) const
{
    found = false;
    // The cast relies on the reader's slot holding nothing but this cache type. The cache does not
    // record which table filled it, so a reader should not be shared between tables of different
    // images.
    auto* cache = static_cast<Gen3PartialMSPTableCache*>(reader.getMSPTableCache());
    if (!cache) {
        auto made = std::unique_ptr<Gen3PartialMSPTableCache>(new (std::nothrow) Gen3PartialMSPTableCache(info_));
        if (!made)
            return kGen3NoMemory;
        // The raw pointer is taken before the move, which hands ownership to the reader.
        cache = made.get();
        reader.setMSPTableCache(std::move(made));
    }
    dataPosition = lengthPosition = 0;
    if (desc.subband >= subbands_)
        return kSuccess;
    std::uint16_t row = 0, column = 0;
    info_.getSubblockRowCol(desc.subband, desc.subblock, row, column);
    const auto held = rows_.find(keyOf(desc.subband, row));
    if (held == rows_.end())
        return kSuccess;
    const RowEntry& entry = held->second;
    // A sub-block without data ends here, with found still false, instead of costing a walk along
    // the row.
    if (!std::binary_search(entry.columns.begin(), entry.columns.end(), column))
        return kSuccess;
    entryDesc =
        Gen3PlaneDesc(desc.subband, info_.getSubblockIndex(desc.subband, row, entry.column), entry.band, entry.plane);
    dataPosition = entry.dataPosition;
    lengthPosition = entry.lengthPosition;
    // Replaces the row's starting point with the last walk's end when that is usable; a miss
    // leaves the row entry in place, so the result is not checked. The cache and the walk take
    // length before data, the reverse of this method, and the compiler cannot catch a swap of
    // equal types.
    cache->lookup(desc, entryDesc, lengthPosition, dataPosition);
    if (entryDesc.subblock == desc.subblock) {
        found = true;
        return kSuccess;
    }
    Gen3PlaneDesc walk(0, 0, 0, 0);
    std::int64_t walkLength = 0, walkData = 0;
    if (const Status status = reader.advanceToSubblock(entryDesc, lengthPosition, dataPosition, desc.subblock, walk,
                                                       walkLength, walkData))
        return status;
    // Both positions at zero mean that the walk reached no entry.
    if (walkLength != 0 || walkData != 0) {
        // Cached even if the checks below reject it, because it still shortens the next walk:
        // after a lookup at column 5, column 6 can start from there instead of from the row's
        // first entry.
        cache->add(walk, walkLength, walkData);
        // The walk's end counts only if it is in the requested sub-block and not past the
        // requested plane. Otherwise found stays false although entryDesc and the positions hold
        // the starting point, so callers must test found first.
        if (walk.subblock == desc.subblock &&
            (walk.band < desc.band || (walk.band == desc.band && walk.plane <= desc.plane))) {
            entryDesc = walk;
            lengthPosition = walkLength;
            dataPosition = walkData;
            found = true;
            return kSuccess;
        }
    }
    return kSuccess;
}

} // namespace Sid
