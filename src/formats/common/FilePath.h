#pragma once

#include <ovin/base/FileSpecifier.h>
#include <ovin/base/StringBuffer.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

namespace InternalFormats {

/// The specifier's path text, up to its first zero byte and never past its counted bytes.
inline std::string pathOf(const Ovin::FileSpecifier& file)
{
    const Ovin::StringBuffer& text = file.string();
    const auto* bytes = reinterpret_cast<const char*>(text.data());
    const std::size_t limit = text.numDataBytes() > 0 ? std::size_t(text.numDataBytes()) : 0;
    return bytes ? std::string(bytes, strnlen(bytes, limit)) : std::string();
}

/// Whether a new file can be made at `path`: one is created and removed at once. False where there is a file
/// already, and for an empty path.
inline bool canCreateFile(const std::string& path)
{
    if (path.empty())
        return false;
    const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return false;
    ::close(descriptor);
    std::remove(path.c_str());
    return true;
}

/// Whether a file can be written at `path`: a device or a pipe, or a path in a folder that can be written that names
/// no folder.
inline bool canWriteAt(const std::string& path)
{
    if (path.empty())
        return false;
    // A device or a pipe is written in place, wherever it stands.
    struct stat named {};
    if (::stat(path.c_str(), &named) == 0 &&
        (S_ISCHR(named.st_mode) || S_ISFIFO(named.st_mode) || S_ISSOCK(named.st_mode)))
        return true;
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || ::access(folder.c_str(), W_OK | X_OK) != 0)
        return false;
    return !(::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode));
}

/// Removes what a failed write left at `path`, but only a regular file: a device, pipe or link stays as it was.
inline void removeRegularFile(const std::string& path)
{
    struct stat status {};
    if (!path.empty() && ::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode))
        std::remove(path.c_str());
}

/// The file a writer is making at `path`, removed when this goes out of scope unless `keep()` was called, so that
/// a failed or cancelled write leaves nothing behind.
class PartialFile {
public:
    explicit PartialFile(std::string path) : path_(std::move(path)) {}
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;
    ~PartialFile()
    {
        if (!kept_)
            removeRegularFile(path_);
    }
    void keep() { kept_ = true; }

private:
    std::string path_;
    bool kept_ = false;
};

} // namespace InternalFormats
