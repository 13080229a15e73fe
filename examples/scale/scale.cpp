// Halves an image by nearest neighbour and writes it as a PNG file: scale IN OUT.png
#include <ovin/ovin.h>

#include <cstdio>
#include <memory>

using namespace Ovin;

int main(int argc, char** argv)
{
    if (argc != 3)
        return std::fprintf(stderr, "usage: scale IN OUT.png\n"), 2;
    try {
        MurOvinSession::InitializeOvinSession();
        FileReadDescriptor in(FileSpecifier(AsciiStringBuffer(argv[1]), FileSpecifier::kPath));
        std::unique_ptr<RowProviderInterface> rows(in.scaledRead(0.5, Resample::kNearest));
        FileWriteDescriptor out(MurOvinSession::GetFormatCodec(L"out.png"));
        if (!rows || !out.setFileSpecifier(FileSpecifier(AsciiStringBuffer(argv[2]), FileSpecifier::kPath)) ||
            !out.createImageFrame(*rows->dataModel(), rows->size()))
            return std::fprintf(stderr, "scale: %s cannot be written as PNG\n", argv[2]), 1;
        return out.writeImageFrame(rows.release()) ? 0 : 1;
    } catch (OVINException* failure) {
        delete failure; // The library throws its exceptions as pointers; the catcher deletes them.
    } catch (MurException* failure) {
        failure->Release();
    }
    std::fprintf(stderr, "scale: %s cannot be scaled\n", argv[1]);
    return 1;
}
