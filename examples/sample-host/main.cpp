// sample-host: describes an image file, or converts it to another format, through the host interface.
//
//   sample-host info FILE [--frame N]
//   sample-host convert IN OUT [--frame N] [--region X,Y,W,H] [--scale S] [--kernel K] [--rotate DEGREES]
//                              [--progress]
//   sample-host [COMMAND] --help
//
// A conversion takes the region, scales it and turns it clockwise, in that order, all on the upright picture: a
// frame stored in another orientation is read upright. A reduced read comes from the file's smallest
// reduced-resolution frame that still holds the pixels asked for. Elevations and other plain data are scaled and
// turned as data.
//
// The written image carries the source's georeference moved to the written pixels, each of which lies where its
// sample was taken from: a kernel centres written sample i on source sample i x in / out, so the first samples
// of the two coincide and a scaled image's ground may differ from the source's by a fraction of a pixel. It is
// kept inside the file where the format holds one (the writer offers its own georeference to fill, with the EPSG
// codes where the source has them), else in a world file beside it. The georeference moves as the source's map of
// pixel corners, whole, so that a turned, mirrored or sheared image lies exactly where its source does; control
// points alone move with the pixels, and a georeference that places no picture gives the copy none.
//
// Every failure is one line on standard error that names the file and a reason a person can act on: the system's
// where it has one, else what the host finds out itself, with the library's own text where that says more.
// A write shows its progress on standard error, as a line of percentages that ends at 100%, when that is a
// terminal or with --progress.
//
// Exit status: 0 on success and for --help, 1 on failure, 2 on wrong usage.
//
// Every verb has a file of its own, which declares its options once: info.cpp and convert.cpp. Failures become
// the messages above here, in main, and nowhere else.

#include "host.h"

#include <cstdio>
#include <string>

namespace {

using namespace SampleHost;

const Verb* const verbs[] = {&SampleHost::info, &SampleHost::convert};

/// The usage of `command`, or of every command for another word.
std::string usageOf(const std::string& command)
{
    std::string every;
    for (const Verb* verb : verbs) {
        if (command == verb->name)
            return verb->usage();
        every += verb->usage();
    }
    return every + "usage: sample-host [COMMAND] --help\n";
}

} // namespace

int main(int argc, char** argv)
{
    std::string command = argc >= 2 ? argv[1] : "";
    try {
        if (command == "--help" || command == "-h")
            throw Help{};
        if (argc < 2)
            throw Usage{"a command is needed"};
        for (const Verb* verb : verbs)
            if (command == verb->name)
                return verb->run(argc, argv);
        throw Usage{"unknown command \"" + command + "\""};
    } catch (const Help& help) {
        std::fputs(usageOf(help.command).c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    } catch (const Usage& usage) {
        std::fprintf(stderr, "sample-host: %s\n%s", usage.reason.c_str(), usageOf(command).c_str());
        return 2;
    } catch (const Failure& failure) {
        std::fprintf(stderr, "sample-host: %s: %s\n", failure.file.c_str(), failure.reason.c_str());
        return 1;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "sample-host: memory ran out\n");
        return 1;
    }
}
