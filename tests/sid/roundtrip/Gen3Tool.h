/*
 * Opens a generation-3 image held in memory and leaves a decoder tool ready for window reads.
 * openGen3 lists the packets, merges what the header and planeset packets say into one image info,
 * lets the plane store scan the planes and then gives the tool its own client of that store. The
 * returned struct owns the whole chain, and its status tells whether the tool may be used.
 */
#pragma once

#include "Decoded.h"

#include "sid/gen3/Gen3DecoderTool.h"
#include "sid/gen3/Gen3FilePlaneReader.h"
#include "sid/gen3/Gen3HeaderPacket.h"
#include "sid/gen3/Gen3PacketDB.h"
#include "sid/gen3/Gen3PlaneStore.h"
#include "sid/gen3/Gen3PlanesetPacket.h"
#include "sid/gen3/Gen3Status.h"

// One coded generation-3 image opened the way a file reader does: its packets listed, its plane
// store scanned once, and a decoder tool with a plane-store client of its own.

namespace RoundTrip {

// The image comes from memory, so there is no physical file to measure and the size is given as 0.
class Gen3Tool final : public Sid::Gen3DecoderTool {
public:
    using Sid::Gen3DecoderTool::Gen3DecoderTool;
    std::int64_t getPhysicalFileSize() const override { return 0; }
};

// Later members are built from earlier ones and are destroyed first: the tool goes before the
// store, and the store before the info and the streams. Reordering the fields would break that.
struct Gen3Opened {
    Bytes bytes;
    // Listing packets, scanning planes and decoding each get a stream of their own, so none moves
    // another's read position.
    std::unique_ptr<Sid::IOStreamInf> stream, scanStream, clientStream;
    Sid::Gen3PacketDB db;
    std::unique_ptr<Sid::Gen3ImageInfo> info;
    std::unique_ptr<Sid::Gen3FilePlaneStore> store;
    std::unique_ptr<Gen3Tool> tool;
    Sid::Status status = 0;
};

inline std::unique_ptr<Gen3Opened> openGen3(Bytes bytes, Sid::Gen3MemoryModel model = Sid::kGen3MemoryFull)
{
    using namespace Sid;
    auto o = std::make_unique<Gen3Opened>();
    o->bytes = std::move(bytes);
    o->stream = streamOver(o->bytes);
    o->scanStream = streamOver(o->bytes);
    o->clientStream = streamOver(o->bytes);
    IOStreamReader<true> reader(*o->stream);
    if ((o->status = o->db.loadImage(reader)))
        return o;
    // Matches a packet by type alone, with any subtype, image number and version.
    const auto any = [](Gen3PacketTypeEnum type) {
        return Gen3PacketType(type, Gen3PacketType::ANY_SUBTYPE, Gen3PacketType::ANY_SUBSUBTYPE,
                              Gen3PacketType::ANY_IMAGE_NUMBER, Gen3PacketType::ANY_MAJOR_VERSION,
                              Gen3PacketType::ANY_MINOR_VERSION);
    };
    Gen3Packet* header = nullptr;
    Gen3Packet* planes = nullptr;
    if ((o->status = o->db.findSinglePacket(any(kGen3HeaderPacket), header)) ||
        (o->status = o->db.findSinglePacket(any(kGen3PlanesetPacket), planes)) || !header || !planes) {
        // A lookup can succeed and still leave a null packet. Status 0 is turned into 1 then, so
        // that the caller does not take the result for an open image.
        o->status = o->status ? o->status : 1;
        return o;
    }
    auto* planeset = static_cast<Gen3PlanesetPacket*>(planes);
    o->info = std::make_unique<Gen3ImageInfo>(*static_cast<Gen3HeaderPacket*>(header)->getImageInfo());
    // Order and style are stored with the planes and not in the header packet, so they are filled
    // in before the store and the readers are created from the info.
    o->info->setPlanesetOrder(planeset->getOrder());
    o->info->setPlanesetStyle(planeset->getStyle());
    o->store = std::make_unique<Gen3FilePlaneStore>(*o->info, model);
    // Needed only for the store's scan and dropped on return; the tool's client gets a second
    // reader below.
    auto scanner =
        Gen3FilePlaneReader::create(*o->info, *planeset, *o->scanStream, false, o->info->isOptimizable(), true);
    if (!scanner || (o->status = o->store->initialize(*scanner))) {
        o->status = o->status ? o->status : 1;
        return o;
    }
    o->tool = std::make_unique<Gen3Tool>(*o->info, nullptr);
    o->tool->setPlaneStoreClient(std::make_unique<Gen3FilePlaneStoreClient>(
        *o->store,
        Gen3FilePlaneReader::create(*o->info, *planeset, *o->clientStream, false, o->info->isOptimizable(), true)));
    // Runs last, when the client is already in place.
    o->status = o->tool->initialize();
    return o;
}

} // namespace RoundTrip
