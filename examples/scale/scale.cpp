// Halves an image by nearest neighbour and writes it as a PNG file: scale IN OUT.png
#include <ovin/ovin.h>

#include <cstdio>
#include <memory>

using namespace Ovin;

namespace {

/// Prints the library's words for a failure, which name the file and what went wrong, and answers 1.
int refused(const StringBuffer& cause)
{
    const auto* words = reinterpret_cast<const char*>(cause.data());
    std::fprintf(stderr, "scale: %s\n", words != nullptr ? words : "the image cannot be scaled");
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return std::fprintf(stderr, "usage: scale IN OUT.png\n"), 2;
    try {
        MurOvinSession::InitializeOvinSession();
        FileReadDescriptor in(FileSpecifier(AsciiStringBuffer(argv[1]), FileSpecifier::kPath));
        std::unique_ptr<RowProviderInterface> rows(in.scaledRead(0.5, Resample::kNearest));
        StringBuffer cause;
        if (!rows)
            return in.getFailureCause(cause), refused(cause);
        FileWriteDescriptor out(MurOvinSession::GetFormatCodec(L"out.png"));
        if (!out.setFileSpecifier(FileSpecifier(AsciiStringBuffer(argv[2]), FileSpecifier::kPath)) ||
            !out.createImageFrame(*rows->dataModel(), rows->size()) || !out.writeImageFrame(rows.release()))
            return out.getFailureCause(cause), refused(cause);
        return 0;
    } catch (OVINException* failure) {
        // The library throws its exceptions as pointers; the catcher deletes them. The cause says why.
        const int status =
            refused(failure->getCause().numDataBytes() > 1 ? failure->getCause() : failure->getMessage());
        delete failure;
        return status;
    } catch (MurException* failure) {
        std::fprintf(stderr, "scale: the library cannot start: %ls\n", failure->GetMessage());
        failure->Release();
    }
    return 1;
}
