// Prints an image's size, pixel layout and georeference: describe FILE
#include <ovin/ovin.h>

#include <cstdio>
#include <memory>

using namespace Ovin;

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
        delete failure; // thrown as pointers; the catcher deletes them
    } catch (MurException* failure) {
        failure->Release();
    }
    std::fprintf(stderr, "describe: %s cannot be read\n", argv[1]);
    return 1;
}
