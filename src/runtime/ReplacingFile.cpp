#include "runtime/ReplacingFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace Ovin {

namespace {

/// The process's file-creation mask, read where it can be without changing it; 022 elsewhere.
mode_t creationMask()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0)
            return mode_t(std::strtoul(line.c_str() + 6, nullptr, 8));
    return 022;
}

/// Whether the link at `path` stands for a descriptor of the process: it lies in, or points into, /proc.
bool namesDescriptor(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
    std::vector<char> resolved(PATH_MAX + 1, '\0');
    if (::realpath(folder.c_str(), resolved.data()) && std::string(resolved.data()).starts_with("/proc/"))
        return true;
    std::vector<char> target(PATH_MAX + 1, '\0');
    const ssize_t length = ::readlink(path.c_str(), target.data(), PATH_MAX);
    return length > 0 && std::string(target.data(), std::size_t(length)).starts_with("/proc/");
}

} // namespace

ReplacingFile::ReplacingFile(std::string path, unsigned mode) : path_(std::move(path)), mode_(mode)
{
    if (path_.empty())
        return;
    // A device or a pipe is written in place, also through a link, and so is a name of one of the process's own
    // descriptors (/dev/stdout, /proc/self/fd/1), which stands for what it names. Any other link, to a file or to
    // nothing, is replaced like a file, so that its target stays as it was.
    struct stat status {};
    if (::lstat(path_.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        struct stat target {};
        const bool link = S_ISLNK(status.st_mode);
        if (!link || namesDescriptor(path_) ||
            (::stat(path_.c_str(), &target) == 0 && !S_ISREG(target.st_mode) && !S_ISDIR(target.st_mode))) {
            writing_ = path_;
            return;
        }
        link_ = link;
    }
    // A hidden name beside the file, so that the rename stays in one file system.
    const std::size_t slash = path_.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path_.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path_ : path_.substr(slash + 1);
    std::string pattern = folder + "." + name + ".XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    descriptor_ = ::mkostemp(buffer.data(), O_CLOEXEC);
    if (descriptor_ < 0)
        return;
    writing_ = buffer.data();
    replacing_ = true;
}

ReplacingFile::~ReplacingFile()
{
    if (descriptor_ >= 0)
        ::close(descriptor_);
    if (replacing_ && !done_)
        ::unlink(writing_.c_str());
}

int ReplacingFile::openDescriptor(bool emptied) const
{
    if (writing_.empty() || done_)
        return -1;
    if (!replacing_)
        return ::open(writing_.c_str(), O_WRONLY | O_CREAT | (emptied ? O_TRUNC : O_APPEND) | O_CLOEXEC, 0666);
    const int copy = ::fcntl(descriptor_, F_DUPFD_CLOEXEC, 0);
    if (copy >= 0 && emptied && (::ftruncate(copy, 0) != 0 || ::lseek(copy, 0, SEEK_SET) != 0)) {
        ::close(copy);
        return -1;
    }
    return copy;
}

std::FILE* ReplacingFile::open(const char* mode) const
{
    if (!replacing_)
        return writing_.empty() || done_ ? nullptr : std::fopen(writing_.c_str(), mode);
    const int copy = openDescriptor(mode[0] != 'a');
    std::FILE* stream = copy < 0 ? nullptr : ::fdopen(copy, mode);
    if (!stream && copy >= 0)
        ::close(copy);
    return stream;
}

bool ReplacingFile::commit()
{
    if (writing_.empty() || done_)
        return false;
    done_ = true;
    if (!replacing_)
        return true;
    // The new file takes the mode of the file it replaces; one that replaces a link, or stands where nothing
    // stood, takes a new file's mode.
    struct stat old {};
    const mode_t mode = !link_ && ::lstat(path_.c_str(), &old) == 0 && S_ISREG(old.st_mode)
                            ? (old.st_mode & 07777)
                            : (mode_t(mode_) & ~creationMask());
    if (::fchmod(descriptor_, mode) != 0 || ::rename(writing_.c_str(), path_.c_str()) != 0) {
        ::unlink(writing_.c_str());
        return false;
    }
    return true;
}

} // namespace Ovin
