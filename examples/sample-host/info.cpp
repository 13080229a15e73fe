// sample-host info FILE [--frame N]: describes one frame of a file.

#include "frame.h"
#include "georeference.h"
#include "host.h"

#include <cmath>
#include <cstdio>

namespace SampleHost {

namespace {

/// The options of `info`, read into `frame`.
std::vector<Option> infoOptions(int& frame)
{
    // The setter writes through a reference to the caller's int, so that int must outlive the
    // returned options.
    return {
        {"--frame", "N", "the frame to describe, counted from 0 (default 0)",
         [&frame](const char* value) { frame = parseInt("--frame", value); }},
    };
}

std::string infoUsage()
{
    // Only gives infoOptions something to bind to; this function never reads the value.
    int frame = 0;
    return "usage: sample-host info FILE [--frame N]\n"
           "  Describes one frame of FILE: its size, pixel layout and georeference.\n" +
           optionLines(infoOptions(frame));
}

/// Where the first row of a picture placed by `map` lies: the side of the map that its rows run from.
const char* rowsRun(const MapAffine& map)
{
    // One row down moves the map point by (b, e), so the larger of the two decides, and a tie
    // counts as north or south. With b = 0 and e = -2 each row lies 2 units further south, so the
    // rows run from the north.
    if (std::abs(map.e) >= std::abs(map.b))
        return map.e < 0 ? "from the north" : "from the south";
    // Here b cannot be 0, as its size exceeds that of e. With b = 3 and e = -1 the rows step
    // mainly east, so the first lies in the west.
    return map.b > 0 ? "from the west" : "from the east";
}

/// Prints what `file` holds in its frame `frame`.
int describe(const std::string& file, int frame)
{
    auto descriptor = openFrame(file, frame);
    guarded(file, [&] {
        Size size;
        descriptor->getOrientedSize(size);
        const DataModel& model = *descriptor->dataModel();
        std::printf("frames: %d\nwidth: %d\nheight: %d\norientation: %d\nmodel: %s\nbits: %d\nbits-used: %d\n",
                    descriptor->numFrames(), size.width, size.height, static_cast<int>(descriptor->dataOrientation()),
                    modelName(model), DataModel::bitsPerPixel(model.bitsPerPixel()), model.bitsUsedPerPixel());
        // Warnings go to standard error, which keeps standard output to the report's own lines,
        // and the description carries on.
        if (const std::string warnings = georeferenceWarnings(*descriptor); !warnings.empty())
            std::fprintf(stderr, "sample-host: %s: the georeference is read in part: %s\n", file.c_str(),
                         warnings.c_str());
        // A default Placement is the identity map, so no area, scale or turn is applied to the
        // points. The reason for an unusable georeference is asked for only when there are no such
        // points.
        if (auto points = placedControlPoints(*descriptor, Placement{})) {
            std::vector<FormatCodecGeoCorrelation::ControlPoint> tied;
            points->getControlPoints(tied);
            std::printf("control-points: %zu (and no map of the pixels)\n", tied.size());
            for (const auto& point : tied)
                std::printf("control-point: %.17g %.17g %.17g %.17g\n", point.column, point.row, point.map.x,
                            point.map.y);
        } else if (const std::string cause = unusableGeoreference(*descriptor); !cause.empty()) {
            std::fprintf(stderr, "sample-host: %s: the georeference cannot be used: %s\n", file.c_str(), cause.c_str());
        }
        if (auto correlation = georeferenceOf(*descriptor)) {
            Point3d origin;
            Vector2d scale, resolution;
            double rotation = 0;
            FormatCodecCorrelation::Units units = FormatCodecCorrelation::kUnitsNone;
            correlation->getInsertionPoint(origin);
            correlation->getScale(scale);
            correlation->getResolution(resolution);
            correlation->getRotation(rotation);
            correlation->getResolutionUnits(units);
            // Pixel size is the product of scale and resolution on each axis: 500 and 0.5 print
            // 250. Seventeen significant digits let a double be read back exactly.
            std::printf("origin: %.17g %.17g (the outer lower-left corner of the upright image)\n"
                        "pixel-size: %.17g %.17g\nrotation: %.17g\nunits: %d (%s)\n",
                        origin.x, origin.y, scale.x * resolution.x, scale.y * resolution.y, rotation,
                        static_cast<int>(units), unitsName(units));
            // The map of the pixel corners whole, which also says a mirror or a shear.
            const MapAffine map = correlation->mapAffine(size.height);
            // With a = 2, b = 0, c = 100, d = 0, e = -2 and f = 500, the corner at column 10, row
            // 5 lies at (120, 490).
            std::printf("map: %.17g %.17g %.17g %.17g %.17g %.17g (x = a column + b row + c, y = d column + e row "
                        "+ f, of pixel corners)\nrows: %s\n",
                        map.a, map.b, map.c, map.d, map.e, map.f, rowsRun(map));
            // The cast gives null for a correlation of another kind, which then prints no EPSG
            // line; the pointer owns nothing.
            auto* geo = dynamic_cast<FormatCodecGeoCorrelation*>(correlation.get());
            if (geo != nullptr && geo->hasHorizontalEPSGCode()) {
                int code = 0;
                geo->getHorizontalEPSGCode(code);
                std::printf("epsg: %d\n", code);
            }
        }
    });
    // A missing or unusable georeference still counts as success.
    return 0;
}

int runInfo(int argc, char** argv)
{
    int frame = 0;
    const std::vector<std::string> operands = parseArguments(argc, argv, infoOptions(frame));
    // Thrown before the library starts or a file is opened; main prints the reason with this
    // verb's usage and returns 2.
    if (operands.size() != 1)
        throw Usage{"info takes one file"};
    startLibrary();
    return describe(operands[0], frame);
}

} // namespace

const Verb info{"info", infoUsage, runInfo};

} // namespace SampleHost
