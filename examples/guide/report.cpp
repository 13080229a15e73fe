// Says of each file whether every pixel of it can be read, and if not, why: report FILE...
#include <ovin/ovin.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

using namespace Ovin;

/// Why `path` cannot be read as an image; empty when it can.
static std::string problemOf(const char* path)
{
    struct stat status {};
    if (::stat(path, &status) != 0 || ::access(path, R_OK) != 0)
        return std::strerror(errno); // the library does not tell a missing file from a wrong one
    if (S_ISDIR(status.st_mode))
        return "a folder, not a file";
    const FileSpecifier file(AsciiStringBuffer(path), FileSpecifier::kPath);
    const ImageFormatCodec* codec = nullptr;
    const int answer = FileReadDescriptor::findImageFileCodec(file, codec);
    if (answer == 2 || codec == nullptr)
        return "not an image in any format that is read";
    if (answer == 3)
        return "damaged: its header cannot be read";
    // A codec that doubts the variant (1) may still read it.
    const char* variant = "a variant of its format that no codec reads";
    try {
        FileReadDescriptor image(file, codec);
        std::unique_ptr<RowProviderInterface> rows(image.read()); // null without a frame that is read
        if (rows == nullptr)
            return answer == 1 ? variant : "pixels of a layout that is not read";
        DataBuffer row(rows->bytesPerRow());
        while (rows->rowsRemaining() > 0)
            rows->getNextRow(row);
        return {};
    } catch (OVINException* failure) {
        std::string message(reinterpret_cast<const char*>(failure->getMessage().data()));
        delete failure;
        return answer == 1 ? variant : "damaged: " + message;
    }
}

int main(int argc, char** argv)
{
    try {
        MurOvinSession::InitializeOvinSession();
    } catch (MurException* failure) {
        std::fprintf(stderr, "report: the library cannot start: %ls\n", failure->GetMessage());
        failure->Release();
        return 1;
    }
    int unreadable = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string problem = problemOf(argv[i]);
        std::printf("%s: %s\n", argv[i], problem.empty() ? "an image" : problem.c_str());
        unreadable += !problem.empty();
    }
    return unreadable == 0 ? 0 : 1;
}
