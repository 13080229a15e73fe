// Writes small generation-2 SID files into the folder named on the command line, to seed the fuzzer with: one
// and three bands, eight and sixteen bits, dithered, with a virtual support and with a band left out.

#include "sid/gen2/Gen2Model.h"

#include <cstdio>
#include <string>

using namespace Gen2Testing;

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    int written = 0;
    auto write = [&](Gen2Spec spec, bool sixteenBits) {
        fillBins(spec, [](int k, int band, int x, int y) {
            return k == 0 ? 50 + (x * 7 + y * 3 + band) % 40 : (x + y + band) % 5 - 2;
        });
        const Bytes bytes = buildFile(spec, sixteenBits);
        const std::string path = std::string(argv[1]) + "/gen2-" + std::to_string(++written) + ".sid";
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
            std::fclose(file) != 0) {
            std::perror(path.c_str());
            return false;
        }
        return true;
    };
    Gen2Spec plain;
    plain.width = 23;
    plain.height = 19;
    plain.blockSize = 8;
    plain.recordWidth = 5;
    plain.recordHeight = 3;
    Gen2Spec colour = plain;
    colour.bands = 3;
    Gen2Spec dithered = plain;
    dithered.dithered = true;
    dithered.ditherX = 3;
    dithered.ditherY = 5;
    Gen2Spec deep = plain;
    deep.levels = 3;
    deep.width = 41;
    deep.height = 35;
    Gen2Spec support = plain;
    support.virtualScale = 1;
    support.virtualSupport[2] = 11;
    support.virtualSupport[3] = 9;
    Gen2Spec absent = colour;
    absent.absentBand = 1;
    absent.absentSubband = 2;
    bool ok = write(plain, false) && write(colour, false) && write(plain, true) && write(dithered, false) &&
              write(deep, false) && write(support, false) && write(absent, false);
    return ok ? 0 : 1;
}
