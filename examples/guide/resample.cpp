// Resamples an image by a factor through the Lanczos kernel itself, upright, and writes it with its georeference
// in the format its name says: resample IN OUT FACTOR
#include <ovin/ovin.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

using namespace Ovin;

namespace {

/// Prints the library's words for a failure, which name the file and what went wrong, and answers 1.
int refused(const StringBuffer& cause)
{
    const auto* words = reinterpret_cast<const char*>(cause.data());
    std::fprintf(stderr, "resample: %s\n", words != nullptr ? words : "the image cannot be resampled");
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    const double factor = argc == 4 ? std::atof(argv[3]) : 0;
    if (!(factor > 0))
        return std::fprintf(stderr, "usage: resample IN OUT FACTOR\n"), 2;
    const std::string outName = argv[2];
    const std::wstring wideName(outName.begin(), outName.end());
    try {
        MurOvinSession::InitializeOvinSession();
        FileReadDescriptor in(FileSpecifier(AsciiStringBuffer(argv[1]), FileSpecifier::kPath));
        auto giveBack = [](Image* image) { MurOvinSession::ReleaseImage(image, false); };
        std::unique_ptr<Image, decltype(giveBack)> image(MurOvinSession::GetImage(&in), giveBack);
        Size full;
        in.getOrientedSize(full);
        const Size size(std::max(1, int(std::lround(full.width * factor))),
                        std::max(1, int(std::lround(full.height * factor))));
        // The pool's image reads upright, as the georeference places the picture; `in.read()` would give a frame
        // stored bottom up as it is stored. The resampling takes the rows over unless it refuses them.
        std::unique_ptr<RowProviderInterface> upright(image->read(full, Offset(0, 0)));
        std::unique_ptr<RowProviderInterface> rows(
            newResampleFilter(upright.get(), size, Resample::kLanczos3, false, false, false, nullptr));
        if (rows)
            (void)upright.release();
        if (!rows)
            return std::fprintf(stderr, "resample: %s: its pixels have no resampler\n", argv[1]), 1;
        FileWriteDescriptor out(MurOvinSession::GetFormatCodec(wideName.c_str()));
        StringBuffer cause;
        if (!out.setFileSpecifier(FileSpecifier(AsciiStringBuffer(argv[2]), FileSpecifier::kPath)) ||
            !out.createImageFrame(*rows->dataModel(), rows->size()))
            return out.getFailureCause(cause), refused(cause);
        std::unique_ptr<FormatCodecPropertyInterface> property(in.getProperty(kPropertyCorrelation));
        if (auto* georeference = dynamic_cast<FormatCodecCorrelation*>(property.get());
            georeference && georeference->isValid()) {
            // The kernel centres written sample i on source sample i × step, so written pixel corner x lies on
            // source corner x × step + (1 − step) / 2. The map moves with it whole, a mirror or a shear included.
            const double sx = double(full.width) / size.width, sy = double(full.height) / size.height;
            const MapAffine map = georeference->mapAffine(full.height);
            georeference->setMapAffine(map.after(sx, 0, (1 - sx) / 2, 0, sy, (1 - sy) / 2), size.height);
            out.setProperty(georeference);
        }
        if (!out.writeImageFrame(rows.release()))
            return out.getFailureCause(cause), refused(cause);
        return 0;
    } catch (OVINException* failure) {
        // Thrown as pointers; the catcher deletes them. The cause says why.
        const int status =
            refused(failure->getCause().numDataBytes() > 1 ? failure->getCause() : failure->getMessage());
        delete failure;
        return status;
    } catch (MurException* failure) {
        std::fprintf(stderr, "resample: the library cannot start: %ls\n", failure->GetMessage());
        failure->Release();
    }
    return 1;
}
