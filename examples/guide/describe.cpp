// Prints an image's size, pixel layout and georeference: describe FILE
#include <ovin/ovin.h>

#include <cstdio>
#include <memory>

using namespace Ovin;

namespace {

/// Prints the library's words for a failure, which name the file and what went wrong, and answers 1.
int refused(const StringBuffer& cause)
{
    const auto* words = reinterpret_cast<const char*>(cause.data());
    std::fprintf(stderr, "describe: %s\n", words != nullptr ? words : "the image cannot be read");
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return std::fprintf(stderr, "usage: describe FILE\n"), 2;
    const char* const models[] = {"data", "rgb", "palette", "gray", "bitonal", "rgb", "rgb",
                                  "rgb",  "rgb", "rgb",     "gray", "gray",    "gray"};
    try {
        MurOvinSession::InitializeOvinSession();
        FileReadDescriptor file(FileSpecifier(AsciiStringBuffer(argv[1]), FileSpecifier::kPath));
        const DataModel* model = file.dataModel(); // null when no model describes the frame's pixels
        if (model == nullptr)
            return std::fprintf(stderr, "describe: %s: pixels of a layout that is not read\n", argv[1]), 1;
        Size size;
        file.getOrientedSize(size); // the size as the reads deliver it, upright
        std::printf("size: %d x %d\nmodel: %s, %d bits\n", size.width, size.height, models[model->dataModelType()],
                    model->bitsUsedPerPixel());
        std::unique_ptr<FormatCodecPropertyInterface> property(file.getProperty(kPropertyCorrelation));
        auto* georeference = dynamic_cast<FormatCodecCorrelation*>(property.get());
        if (georeference == nullptr || !georeference->isValid())
            return 0;
        Point3d lowerLeft;
        Vector2d resolution, scale;
        FormatCodecCorrelation::Units units;
        georeference->getInsertionPoint(lowerLeft);
        georeference->getResolution(resolution);
        georeference->getScale(scale);
        georeference->getResolutionUnits(units);
        std::printf("lower left: %.17g %.17g\npixel: %.17g x %.17g, units %d\n", lowerLeft.x, lowerLeft.y,
                    resolution.x * scale.x, resolution.y * scale.y, static_cast<int>(units));
        int epsg = 0; // GeoTIFF and DEM georeferences may name a coordinate system
        if (auto* geo = dynamic_cast<FormatCodecGeoCorrelation*>(georeference); geo && geo->hasHorizontalEPSGCode())
            geo->getHorizontalEPSGCode(epsg), std::printf("epsg: %d\n", epsg);
        return 0;
    } catch (OVINException* failure) {
        // Thrown as pointers; the catcher deletes them. The cause says why.
        const int status =
            refused(failure->getCause().numDataBytes() > 1 ? failure->getCause() : failure->getMessage());
        delete failure;
        return status;
    } catch (MurException* failure) {
        std::fprintf(stderr, "describe: the library cannot start: %ls\n", failure->GetMessage());
        failure->Release();
    }
    return 1;
}
