// Says of each file whether every pixel of it can be read, and if not, why: report FILE...
#include <ovin/ovin.h>

#include <cstdio>
#include <memory>
#include <string>

using namespace Ovin;

static std::string text(const StringBuffer& buffer)
{
    return buffer.data() != nullptr ? reinterpret_cast<const char*>(buffer.data()) : "";
}

/// Why `path` cannot be read as an image, in the library's words, which name the file; empty when it can.
static std::string problemOf(const char* path)
{
    try {
        FileReadDescriptor image(FileSpecifier(AsciiStringBuffer(path), FileSpecifier::kPath));
        std::unique_ptr<RowProviderInterface> rows(image.read()); // null without a frame that is read
        if (rows == nullptr) {
            StringBuffer cause;
            image.getFailureCause(cause);
            return text(cause);
        }
        DataBuffer row(rows->bytesPerRow());
        while (rows->rowsRemaining() > 0)
            rows->getNextRow(row);
        return {};
    } catch (OVINException* failure) {
        // The cause says why; data that gives out while it is read says only "Corrupt image file".
        std::string cause = text(failure->getCause());
        if (cause.empty())
            cause = std::string(path) + ": damaged: " + text(failure->getMessage());
        delete failure;
        return cause;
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
        if (problem.empty())
            std::printf("%s: an image\n", argv[i]);
        else
            std::printf("%s\n", problem.c_str());
        unreadable += !problem.empty();
    }
    return unreadable == 0 ? 0 : 1;
}
