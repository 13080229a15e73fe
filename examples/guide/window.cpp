// Writes a 512-pixel square of an image, from column X and row Y, at half resolution as PNG with its
// georeference: window IN X Y OUT.png
#include <ovin/ovin.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace Ovin;

int main(int argc, char** argv)
{
    if (argc != 5)
        return std::fprintf(stderr, "usage: window IN X Y OUT.png\n"), 2;
    const Offset at(std::atoi(argv[2]), std::atoi(argv[3]));
    const Size window(512, 512), half(256, 256);
    try {
        MurOvinSession::InitializeOvinSession();
        FileReadDescriptor in(FileSpecifier(AsciiStringBuffer(argv[1]), FileSpecifier::kPath));
        // The pool lends the image to every caller of this file and frame; it goes back when this scope ends.
        auto giveBack = [](Image* image) { MurOvinSession::ReleaseImage(image, false); };
        std::unique_ptr<Image, decltype(giveBack)> image(MurOvinSession::GetImage(&in), giveBack);
        // Throws when the window leaves the image. The scaling owns the rows it reads; both go before the image.
        std::unique_ptr<RowProviderInterface> rows(newScaleFilter(image->read(window, at), half));
        FileWriteDescriptor out(MurOvinSession::GetFormatCodec(L"out.png"));
        if (!out.setFileSpecifier(FileSpecifier(AsciiStringBuffer(argv[4]), FileSpecifier::kPath)) ||
            !out.createImageFrame(*rows->dataModel(), rows->size()))
            return std::fprintf(stderr, "window: %s cannot be written as PNG\n", argv[4]), 1;
        std::unique_ptr<FormatCodecPropertyInterface> property(in.getProperty(kPropertyCorrelation));
        if (auto* georeference = dynamic_cast<FormatCodecCorrelation*>(property.get());
            georeference && georeference->isValid()) {
            // The map of the image's pixel corners, moved to the window's corner and to pixels twice the size.
            Size full;
            in.getOrientedSize(full);
            const double kx = double(window.width) / half.width, ky = double(window.height) / half.height;
            const MapAffine map = georeference->mapAffine(full.height);
            georeference->setMapAffine(map.after(kx, 0, at.x, 0, ky, at.y), half.height);
            out.setProperty(georeference); // a PNG file keeps it in a world file beside itself
        }
        return out.writeImageFrame(rows.release()) ? 0 : 1; // takes the rows over
    } catch (OVINException* failure) {
        delete failure;
    } catch (MurException* failure) {
        failure->Release();
    }
    std::fprintf(stderr, "window: no 512-pixel window of %s at %d,%d can be written\n", argv[1], at.x, at.y);
    return 1;
}
