// Writes a 512-pixel square of an image, from column X and row Y, at half resolution as PNG with its
// georeference: window IN X Y OUT.png
#include <ovin/ovin.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace Ovin;

namespace {

/// Prints the library's words for a failure, which name the file and what went wrong, and answers 1.
int refused(const StringBuffer& cause)
{
    const auto* words = reinterpret_cast<const char*>(cause.data());
    std::fprintf(stderr, "window: %s\n", words != nullptr ? words : "no window can be written");
    return 1;
}

} // namespace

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
        StringBuffer cause;
        if (!out.setFileSpecifier(FileSpecifier(AsciiStringBuffer(argv[4]), FileSpecifier::kPath)) ||
            !out.createImageFrame(*rows->dataModel(), rows->size()))
            return out.getFailureCause(cause), refused(cause);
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
        if (!out.writeImageFrame(rows.release())) // takes the rows over
            return out.getFailureCause(cause), refused(cause);
        return 0;
    } catch (OVINException* failure) {
        // Thrown as pointers; the catcher deletes them. The cause says why.
        const int status =
            refused(failure->getCause().numDataBytes() > 1 ? failure->getCause() : failure->getMessage());
        delete failure;
        return status;
    } catch (MurException* failure) {
        std::fprintf(stderr, "window: the library cannot start: %ls\n", failure->GetMessage());
        failure->Release();
    }
    return 1;
}
