// Writes an image again in the format its name says, with its properties and its georeference: copy IN OUT
#include <ovin/ovin.h>

#include <cstdio>
#include <memory>
#include <string>

using namespace Ovin;

namespace {

std::string text(const StringBuffer& buffer)
{
    return buffer.data() != nullptr ? reinterpret_cast<const char*>(buffer.data()) : "";
}

/// Says why the library refused, in its words: the cause, which names the file, else the message.
int refused(const std::string& cause, const char* otherwise)
{
    std::fprintf(stderr, "copy: %s\n", cause.empty() ? otherwise : cause.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return std::fprintf(stderr, "usage: copy IN OUT\n"), 2;
    const std::string outName = argv[2];
    const std::wstring wideName(outName.begin(), outName.end());
    try {
        MurOvinSession::InitializeOvinSession();
        FileReadDescriptor in(FileSpecifier(AsciiStringBuffer(argv[1]), FileSpecifier::kPath));
        // The rows upright, where the georeference places them: `read()` gives a frame stored in another
        // orientation (a GeoTIFF stored bottom up) as it is stored, and the pool's image turns it upright.
        auto giveBack = [](Image* image) { MurOvinSession::ReleaseImage(image, false); };
        std::unique_ptr<Image, decltype(giveBack)> image(nullptr, giveBack);
        std::unique_ptr<RowProviderInterface> rows;
        if (in.dataOrientation() == kOrientationNormal) {
            rows.reset(in.read());
        } else {
            image.reset(MurOvinSession::GetImage(&in));
            Size upright;
            in.getOrientedSize(upright);
            if (image)
                rows.reset(image->read(upright, Offset(0, 0)));
        }
        StringBuffer cause;
        if (!rows)
            return in.getFailureCause(cause), refused(text(cause), argv[1]);
        FileWriteDescriptor out(MurOvinSession::GetFormatCodec(wideName.c_str()));
        if (!out.setFileSpecifier(FileSpecifier(AsciiStringBuffer(argv[2]), FileSpecifier::kPath)) ||
            !out.createImageFrame(*rows->dataModel(), rows->size()))
            return out.getFailureCause(cause), refused(text(cause), argv[2]);
        // A property the writer refuses, such as the LZW compression of a TIFF, which the session's TIFF writer
        // does not write, puts every property back at its default: the georeference is then offered alone.
        if (!out.setProperties(&in)) {
            std::unique_ptr<FormatCodecPropertyInterface> georeference(in.getProperty(kPropertyCorrelation));
            if (georeference != nullptr && !out.setProperty(georeference.get()))
                return out.getFailureCause(cause), refused(text(cause), argv[2]);
        }
        if (!out.writeImageFrame(rows.release()))
            return out.getFailureCause(cause), refused(text(cause), argv[2]);
        return 0;
    } catch (OVINException* failure) {
        const std::string cause = text(failure->getCause());
        const std::string message = text(failure->getMessage());
        delete failure; // thrown as pointers; the catcher deletes them
        return refused(cause, message.c_str());
    } catch (MurException* failure) {
        failure->Release();
    }
    std::fprintf(stderr, "copy: %s cannot be copied\n", argv[1]);
    return 1;
}
