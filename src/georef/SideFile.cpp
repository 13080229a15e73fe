/*
 * Resolves a file specifier to a path, opens it read-only when it is a regular file, and reads it
 * by absolute offset. The constructor leaves in fd_ either a checked descriptor or -1, and nothing
 * changes it until the destructor closes it. On a reader that did not open, size gives nothing and
 * readAt gives false. The two text readers ask for the size first, allocate no more than that, and
 * fill the text through readAt.
 */
#include "georef/SideFile.h"

#include "base/TerminatedText.h"
#include <ovin/base/FileSpecifier.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::optional<std::string> sideFilePath(const Ovin::FileSpecifier& file)
{
    if (file.type() != Ovin::FileSpecifier::kPath)
        return std::nullopt;
    const char* text = Ovin::terminatedText(file.string());
    if (text == nullptr || *text == 0)
        return std::nullopt;
    return std::string(text);
}

namespace {

bool isRegularFile(const std::string& path)
{
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

} // namespace

bool isReadableSideFile(const Ovin::FileSpecifier& file)
{
    const auto path = sideFilePath(file);
    return path && isRegularFile(*path) && access(path->c_str(), R_OK) == 0;
}

SideFileReader::SideFileReader(const Ovin::FileSpecifier& file)
{
    const auto path = sideFilePath(file);
    if (!path || !isRegularFile(*path))
        return;
    // Opened without waiting, and checked again once open, so that a pipe put in the file's place between the
    // two looks is still passed over.
    fd_ = open(path->c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat status {};
    if (fd_ >= 0 && (fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode))) {
        close(fd_);
        fd_ = -1;
    }
}

SideFileReader::~SideFileReader()
{
    if (fd_ >= 0)
        close(fd_);
}

std::optional<std::int64_t> SideFileReader::size() const
{
    struct stat status {};
    if (fd_ < 0 || fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return std::int64_t(status.st_size);
}

std::optional<std::string> SideFileReader::readWhole(std::int64_t minimum, std::int64_t maximum) const
{
    const auto bytes = size();
    if (!bytes || *bytes < minimum || *bytes > maximum)
        return std::nullopt;
    std::string text(std::size_t(*bytes), '\0');
    if (!readAt(0, {reinterpret_cast<std::uint8_t*>(text.data()), text.size()}))
        return std::nullopt;
    return text;
}

std::optional<std::string> SideFileReader::readLeadingLines(std::int64_t maximum) const
{
    const auto bytes = size();
    if (!bytes || *bytes < 1)
        return std::nullopt;
    std::string text(std::size_t(std::min(*bytes, maximum)), '\0');
    if (!readAt(0, {reinterpret_cast<std::uint8_t*>(text.data()), text.size()}))
        return std::nullopt;
    // With a maximum of 10, a longer file that starts "ab\ncd\nefgh" keeps 6 bytes, up to its
    // second LF. Without a line end in the bytes read, the result is an empty text, not nothing.
    if (*bytes > maximum) {
        const std::size_t end = text.find_last_of("\r\n");
        text.resize(end == std::string::npos ? 0 : end + 1);
    }
    return text;
}

bool SideFileReader::readAt(std::int64_t offset, std::span<std::uint8_t> into) const
{
    if (fd_ < 0 || offset < 0)
        return false;
    std::size_t done = 0;
    // pread may give fewer bytes than asked for, so the loop goes on from `done`. It leaves the
    // descriptor's own position alone, so reads may come in any order.
    while (done < into.size()) {
        const ssize_t got = pread(fd_, into.data() + done, into.size() - done, off_t(offset) + off_t(done));
        if (got < 0 && errno == EINTR)
            continue;
        // 0 is the end of the file: one that shrank after its size was taken fails here instead of
        // leaving NULs in the text.
        if (got <= 0)
            return false;
        done += std::size_t(got);
    }
    return true;
}
