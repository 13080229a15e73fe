// Shrinks an image by a factor through a Lanczos kernel and writes it in the format its name says:
// shrink IN OUT FACTOR
#include <ovin/ovin.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

using namespace Ovin;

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
        if (!rows || !out.setFileSpecifier(FileSpecifier(AsciiStringBuffer(argv[2]), FileSpecifier::kPath)) ||
            !out.createImageFrame(*rows->dataModel(), rows->size()))
            return std::fprintf(stderr, "shrink: %s cannot be written\n", argv[2]), 1;
        return out.writeImageFrame(rows.release()) ? 0 : 1;
    } catch (OVINException* failure) {
        delete failure;
    } catch (MurException* failure) {
        failure->Release();
    }
    std::fprintf(stderr, "shrink: %s cannot be shrunk\n", argv[1]);
    return 1;
}
