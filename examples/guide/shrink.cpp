// Shrinks an image by a factor through the file's quick scaled read and writes it in the format its name says:
// shrink IN OUT FACTOR. The read starts from a reduced resolution where the file holds one, and approximates the
// Lanczos kernel: by up to about 2.6 it takes the nearest pixel (every other one at a factor of 2), and beyond
// that Lanczos makes the rest. `resample.cpp` resamples through the kernel itself.
#include <ovin/ovin.h>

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
    std::fprintf(stderr, "shrink: %s\n", words != nullptr ? words : "the image cannot be shrunk");
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4 || std::atof(argv[3]) <= 0)
        return std::fprintf(stderr, "usage: shrink IN OUT FACTOR\n"), 2;
    const std::string outName = argv[2];
    const std::wstring wideName(outName.begin(), outName.end());
    try {
        MurOvinSession::InitializeOvinSession();
        FileReadDescriptor in(FileSpecifier(AsciiStringBuffer(argv[1]), FileSpecifier::kPath));
        std::unique_ptr<RowProviderInterface> rows(in.scaledRead(1 / std::atof(argv[3]), Resample::kLanczos3));
        FileWriteDescriptor out(MurOvinSession::GetFormatCodec(wideName.c_str()));
        StringBuffer cause;
        if (!rows)
            return in.getFailureCause(cause), refused(cause);
        if (!out.setFileSpecifier(FileSpecifier(AsciiStringBuffer(argv[2]), FileSpecifier::kPath)) ||
            !out.createImageFrame(*rows->dataModel(), rows->size()) || !out.writeImageFrame(rows.release()))
            return out.getFailureCause(cause), refused(cause);
        return 0;
    } catch (OVINException* failure) {
        // Thrown as pointers; the catcher deletes them. The cause says why.
        const int status =
            refused(failure->getCause().numDataBytes() > 1 ? failure->getCause() : failure->getMessage());
        delete failure;
        return status;
    } catch (MurException* failure) {
        std::fprintf(stderr, "shrink: the library cannot start: %ls\n", failure->GetMessage());
        failure->Release();
    }
    return 1;
}
