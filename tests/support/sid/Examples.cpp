/*
 * Builds one small generation-2 file and one generation-3 file in memory, each kept with the
 * picture it was encoded from.
 */
#include "support/sid/Examples.h"

#include "support/sid/Gen2Encoder.h"
#include "support/sid/Gen3Encoder.h"

namespace SidEncoding {

std::vector<ExampleFile> exampleFiles()
{
    std::vector<ExampleFile> out;
    {
        const Raster pixels = testPicture(45, 34, 1, 8, 2);
        Gen2Options options;
        options.levels = 3;
        out.push_back({"generation2", pixels, encodeGen2(pixels, options)});
    }
    {
        const Raster pixels = testPicture(43, 35, 3, 8, 3);
        Gen3Options options;
        options.levels = 3;
        options.layout = Gen3Layout::kDataFirst;
        options.order = 1;
        // The packets are taken singly, not through `encodeGen3`, so that a metadata packet can
        // join them.
        std::vector<Gen3Packet> packets = gen3ImagePackets(pixels, options);
        // At 2 units a pixel, 43 columns span 86 units and 35 rows span 70.
        const double corner[6] = {500000.0, 4200070.0, 500086.0, 4200000.0, 2.0, -2.0};
        packets.push_back(gen3MetadataPacket(3, 0, gen3GeorefRecord(corner)));
        out.push_back({"generation3", pixels, gen3Container(packets)});
    }
    return out;
}

} // namespace SidEncoding
