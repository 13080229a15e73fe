/*
 * Finds and loads the coded planes of a sub-block through a table built in one pass over the
 * planeset. initialize() has the reader walk the length codes and call back addData(), which fills
 * the table. After that the store is only read, and each client brings its own reader for lookups
 * and data. Gen3PlaneStoreSource sits on top of a client and turns its records into the plane
 * views the pixel pipeline takes.
 */
#include "sid/gen3/Gen3PlaneStore.h"

#include "sid/gen3/Gen3Status.h"

#include <new>

namespace Sid {

Gen3FilePlaneStore::Gen3FilePlaneStore(const Gen3ImageInfo& info, Gen3MemoryModel model)
    : Gen3PlaneStore(info),
      subbands_(info.getNumSubbands()),
      bands_(info.getNumBands()),
      planes_(info.getPlanesPerBand()),
      model_(model)
{}

Status Gen3FilePlaneStore::initialize(Gen3FilePlaneReader& reader)
{
    try {
        counts_.resize(subbands_);
    } catch (const std::bad_alloc&) {
        return kGen3NoMemory;
    }
    for (std::uint8_t s = 0; s < subbands_; ++s) {
        const Gen3SubbandInfo& b = info_.getSubband(s);
        counts_[s] = std::uint32_t{b.subblockRows} * b.subblockColumns;
    }
    if (model_ == kGen3MemoryFull)
        table_ = Gen3FullMSPTable::create(info_, subbands_, counts_.data(), bands_, planes_);
    else if (model_ == kGen3MemoryPartial)
        table_ = Gen3PartialMSPTable::create(info_);
    else
        return kGen3CannotWalk;
    if (!table_)
        return kGen3NoMemory;
    if (const Status status = reader.openStream())
        return status;
    Status status = reader.readAllPlaneLengths(*this, reader.getPlanesetPacket().getDataOffset());
    // addData() returns nothing, so a failed table entry surfaces only here. The stream is closed
    // even after a failed walk, and the earlier error wins over one from closing.
    if (status == kSuccess)
        status = addStatus_;
    const Status closed = reader.closeStream();
    return status ? status : closed;
}

void Gen3FilePlaneStore::addData(const Gen3PlaneDesc& desc, const Gen3PlaneOffset& offset)
{
    // Only the first plane with data in a sub-block gets an entry: if planes 5, 6 and 9 are
    // reported, just 5 is recorded. Remembering one descriptor is enough because storage order
    // keeps a sub-block's planes together.
    if (!table_ || (reported_ && desc.subband == last_.subband && desc.subblock == last_.subblock))
        return;
    last_ = desc;
    reported_ = true;
    if (const Status status = table_->addMSP(desc, offset); status && !addStatus_)
        addStatus_ = status;
}

Status Gen3FilePlaneStore::hasSubblockData(const Gen3PlaneDesc& desc, Gen3FilePlaneReader& reader, bool& found) const
{
    found = false;
    return table_ ? table_->lookupMSP(desc, reader, found) : kGen3BadRequest;
}

Status Gen3FilePlaneStore::getSubblockData(const Gen3PlaneDesc& desc, Gen3FilePlaneReader& reader, bool& found,
                                           Gen3PlaneData* planes) const
{
    found = false;
    const std::size_t n = std::size_t{bands_} * planes_;
    // Cleared before the lookup, so a sub-block without an entry returns kSuccess with empty
    // records, not those of the previous call.
    for (std::size_t i = 0; i < n; ++i) {
        planes[i].deleteBuffer();
        planes[i].clearFlags(Gen3PlaneData::kHasData | Gen3PlaneData::kHasValue);
    }
    if (!table_)
        return kGen3BadRequest;
    Gen3PlaneDesc entry = Gen3PlaneDesc::invalid();
    std::int64_t dataPosition = 0, lengthPosition = 0;
    if (const Status status = table_->lookupMSP(desc, reader, found, entry, dataPosition, lengthPosition))
        return status;
    if (!found)
        return kSuccess;
    // Reading starts from the table's entry, since a client's `desc` carries invalid band and
    // plane values.
    return reader.readPlanesFromSubblock({dataPosition, lengthPosition}, entry, planes);
}

Gen3FilePlaneStoreClient::Gen3FilePlaneStoreClient(const Gen3FilePlaneStore& store,
                                                   std::unique_ptr<Gen3FilePlaneReader> reader)
    : Gen3PlaneStoreClient(store), fileStore_(store), reader_(std::move(reader))
{}

Status Gen3FilePlaneStoreClient::getSubblockDataInternal(std::uint8_t subband, std::uint32_t subblock,
                                                         Gen3PlaneData* planes) const
{
    bool found = false;
    return fileStore_.getSubblockData(Gen3PlaneDesc(subband, subblock, 0xFFFF, 0xFF), *reader_, found, planes);
}

bool Gen3FilePlaneStoreClient::hasSubblocksInRange(std::uint8_t subband, std::uint32_t first, std::uint32_t last) const
{
    // The 64-bit counter lets the loop end when `last` is 0xFFFFFFFF. A failed lookup counts as
    // present, so an error is not mistaken for an empty range.
    for (std::uint64_t s = first; s <= last; ++s) {
        bool found = false;
        const Status status = fileStore_.hasSubblockData(
            Gen3PlaneDesc(subband, static_cast<std::uint32_t>(s), 0xFFFF, 0xFF), *reader_, found);
        if (found || status)
            return true;
    }
    return false;
}

Gen3PlaneStoreSource::Gen3PlaneStoreSource(const Gen3PlaneStoreClient& client) : client_(client)
{
    const Gen3ImageInfo& info = client.getImageInfo();
    try {
        // Built whole and moved in, because the records can be neither copied nor moved one by
        // one, which resize() would require.
        records_ = std::vector<Gen3PlaneData>(std::size_t{info.getNumBands()} * info.getPlanesPerBand());
    } catch (const std::bad_alloc&) {
        throw UtilException(kOutOfMemory);
    }
}

Status Gen3PlaneStoreSource::getSubblockPlanes(std::uint8_t band, std::uint32_t index, SubblockPlane* planes)
{
    if (client_.getImageInfo().getPlanesPerBand() != kPlanesPerBand)
        return kGen3Incompatible;
    if (const Status status = client_.getSubblockData(band, index, records_.data()))
        return status;
    for (std::size_t i = 0; i < records_.size(); ++i) {
        const Gen3PlaneData& r = records_[i];
        // The views point into records_, so the next call invalidates them. `planes` needs room
        // for every band: band 1, plane 3 lands at 1 x 32 + 3 = 35.
        planes[i] = r.hasData() ? SubblockPlane{r.getData(), r.getLength(), r.isRaw()} : SubblockPlane{};
    }
    return kSuccess;
}

} // namespace Sid
