// Writes the example SID files and their PNGs into the folder given: `sid_examples examples/data`.

#include "support/sid/Examples.h"
#include "support/sid/Png.h"

#include <fstream>
#include <iostream>

// The folder must exist already: opening an output file creates no directories.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: sid_examples FOLDER\n";
        return 2;
    }
    for (const SidEncoding::ExampleFile& e : SidEncoding::exampleFiles()) {
        const std::string base = std::string(argv[1]) + "/" + e.name;
        // The temporary stream closes at the end of the statement, so the SID file is fully
        // written before its PNG is made.
        std::ofstream(base + ".sid", std::ios::binary)
            .write(reinterpret_cast<const char*>(e.sid.data()), static_cast<std::streamsize>(e.sid.size()));
        const SidEncoding::Bytes png = SidEncoding::pngOf(e.pixels);
        std::ofstream(base + ".png", std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    }
    return 0;
}
