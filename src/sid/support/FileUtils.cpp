#include "sid/support/FileSpec.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace Sid {

namespace {

bool statOf(const char* path, struct stat& info)
{
    return path && ::stat(path, &info) == 0;
}

// Closes a C stream when the scope ends.
struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<FILE, FileCloser>;

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

// Removes everything below the directory open as `fd` and then the entry `name` of `parent`, never
// following a symbolic link. Takes ownership of `fd`.
Status removeTree(int parent, const char* name, int fd)
{
    std::unique_ptr<DIR, DirCloser> dir(fdopendir(fd));
    if (!dir) {
        ::close(fd);
        return kDeleteFailed;
    }
    std::vector<std::string> subdirectories, others;
    while (const dirent* entry = readdir(dir.get())) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        struct stat info;
        if (fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            return kDeleteFailed;
        (S_ISDIR(info.st_mode) ? subdirectories : others).emplace_back(entry->d_name);
    }
    for (const std::string& sub : subdirectories) {
        const int subFd = openat(fd, sub.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (subFd < 0)
            return kDeleteFailed;
        if (const Status status = removeTree(fd, sub.c_str(), subFd))
            return status;
    }
    for (const std::string& other : others) {
        if (unlinkat(fd, other.c_str(), 0) != 0)
            return kDeleteFailed;
    }
    return unlinkat(parent, name, AT_REMOVEDIR) == 0 ? kSuccess : kDeleteFailed;
}

} // namespace

bool FileUtils::fileExists(const FileSpec& spec)
{
    struct stat info;
    return statOf(spec.n_str(), info);
}

bool FileUtils::fileExists(const char* path)
{
    struct stat info;
    return statOf(path, info);
}

FILE* FileUtils::open(const FileSpec& spec, const char* mode)
{
    if (!mode || !spec.n_str())
        return nullptr;
    return std::fopen(spec.n_str(), mode);
}

FILE* FileUtils::reopen(const FileSpec& spec, const char* mode, FILE* file)
{
    if (!mode || !spec.n_str())
        return nullptr;
    return std::freopen(spec.n_str(), mode, file);
}

Status FileUtils::touch(const FileSpec& spec)
{
    FILE* file = open(spec, "a+b");
    if (!file)
        return kFailure;
    std::fclose(file);
    return kSuccess;
}

Status FileUtils::getStats(const FileSpec& spec, FileStat& stats)
{
    struct stat info;
    if (!statOf(spec.n_str(), info))
        return kFileStatFailed;
    stats.size = info.st_size;
    stats.accessTime = info.st_atime;
    stats.modificationTime = info.st_mtime;
    stats.statusChangeTime = info.st_ctime;
    stats.isDirectory = S_ISDIR(info.st_mode);
    return kSuccess;
}

std::int64_t FileUtils::getFileSize(const FileSpec& spec)
{
    struct stat info;
    return statOf(spec.n_str(), info) ? info.st_size : -1;
}

bool FileUtils::isDirectory(const FileSpec& spec)
{
    struct stat info;
    return statOf(spec.n_str(), info) && S_ISDIR(info.st_mode);
}

bool FileUtils::isValidPath(const FileSpec& spec)
{
    return spec.utf8() != nullptr;
}

std::int64_t FileUtils::getAccessTime(const FileSpec& spec)
{
    struct stat info;
    return statOf(spec.n_str(), info) ? info.st_atime : 0;
}

Status FileUtils::deleteFile(const FileSpec& spec)
{
    return deleteFile(spec.n_str());
}

Status FileUtils::deleteFile(const char* path)
{
    return path && ::unlink(path) == 0 ? kSuccess : kDeleteFailed;
}

Status FileUtils::moveFile(const FileSpec& from, const FileSpec& to)
{
    if (!from.n_str() || !to.n_str())
        return kMoveFailed;
    return std::rename(from.n_str(), to.n_str()) == 0 ? kSuccess : kMoveFailed;
}

Status FileUtils::copyFile(const FileSpec& from, const FileSpec& to)
{
    struct stat source, target;
    if (!statOf(from.n_str(), source))
        return kFailure;
    if (statOf(to.n_str(), target) && source.st_dev == target.st_dev && source.st_ino == target.st_ino)
        return kFailure;
    FileHandle in(open(from, "rb"));
    if (!in)
        return kFailure;
    FileHandle out(open(to, "wb"));
    if (!out)
        return kFailure;
    std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[1024]);
    if (!buffer)
        return kOutOfMemory;
    for (;;) {
        const std::size_t got = std::fread(buffer.get(), 1, 1024, in.get());
        if (got > 0 && std::fwrite(buffer.get(), 1, got, out.get()) != got)
            return kFailure;
        if (got < 1024) {
            if (std::ferror(in.get()))
                return kFailure;
            break;
        }
    }
    return std::fclose(out.release()) == 0 ? kSuccess : kFailure;
}

Status FileUtils::createDirectory(const FileSpec& spec, bool recursive)
{
    if (!spec.n_str())
        return kCreateDirectoryFailed;
    if (spec.n_str()[0] == '\0' || isDirectory(spec))
        return kSuccess;
    if (recursive) {
        const FileSpec parent = spec.dirname();
        if (parent != spec) {
            if (const Status status = createDirectory(parent, true))
                return status;
        }
    }
    return ::mkdir(spec.n_str(), 0777) == 0 ? kSuccess : kCreateDirectoryFailed;
}

Status FileUtils::getContents(const FileSpec& dir, std::vector<FileSpec>& files, std::vector<FileSpec>& dirs)
{
    if (!isDirectory(dir))
        return kListDirectoryFailed;
    std::unique_ptr<DIR, DirCloser> listing(opendir(dir.n_str()));
    if (!listing)
        return kListDirectoryFailed;
    while (const dirent* entry = readdir(listing.get())) {
        FileSpec spec(dir, entry->d_name);
        struct stat info;
        if (!statOf(spec.n_str(), info))
            continue;
        if (S_ISDIR(info.st_mode)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                dirs.push_back(std::move(spec));
        } else if (S_ISREG(info.st_mode)) {
            files.push_back(std::move(spec));
        }
    }
    return kSuccess;
}

Status FileUtils::deleteDir(const FileSpec& dir, bool recursive)
{
    const char* path = dir.n_str();
    if (!path)
        return kDeleteFailed;
    if (!recursive)
        return ::rmdir(path) == 0 ? kSuccess : kDeleteFailed;
    struct stat info;
    if (lstat(path, &info) != 0)
        return kListDirectoryFailed;
    if (S_ISLNK(info.st_mode))
        return ::unlink(path) == 0 ? kSuccess : kDeleteFailed;
    if (!S_ISDIR(info.st_mode))
        return kListDirectoryFailed;
    const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return kListDirectoryFailed;
    return removeTree(AT_FDCWD, path, fd);
}

Status FileUtils::createTempFile(const FileSpec& dir, const char* prefix, FileSpec& out)
{
    std::string name;
    try {
        name = std::string(prefix ? prefix : "sid") + "XXXXXX";
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
    const char* chosen = dir.n_str() && dir.n_str()[0] ? dir.n_str() : nullptr;
    if (!chosen)
        chosen = std::getenv("TMPDIR");
    if (!chosen)
        chosen = std::getenv("TEMP");
    if (!chosen)
        chosen = "/tmp";
    if (!fileExists(chosen))
        chosen = ".";
    FileSpec templ(chosen, name.c_str());
    std::string native = templ.n_str();
    const int fd = mkstemp(native.data());
    if (fd < 0 || ::close(fd) != 0)
        return kTempFileFailed;
    out = FileSpec(native.c_str());
    return kSuccess;
}

FileSpec FileUtils::cwd()
{
    char buffer[2048];
    return getcwd(buffer, sizeof buffer) ? FileSpec(buffer) : FileSpec();
}

Status FileUtils::getFullPath(const char* name, FileSpec& out)
{
    out = FileSpec("");
    if (!name)
        return kFailure;
    if (name[0] == '/') {
        if (!fileExists(name))
            return kFailure;
        out = FileSpec(name);
        return kSuccess;
    }
    if (std::strchr(name, '/')) {
        char buffer[2048];
        if (!getcwd(buffer, sizeof buffer))
            return kFailure;
        const std::string full = std::string(buffer) + "/" + name;
        if (!fileExists(full.c_str()))
            return kFailure;
        out = FileSpec(full.c_str());
        return kSuccess;
    }
    const char* search = std::getenv("PATH");
    if (!search)
        return kFailure;
    const std::string path(search);
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t end = path.find(':', start);
        if (end == std::string::npos)
            end = path.size();
        if (end > start) {
            const std::string candidate = path.substr(start, end - start) + "/" + name;
            if (fileExists(candidate.c_str())) {
                out = FileSpec(candidate.c_str());
                return kSuccess;
            }
        }
        start = end + 1;
    }
    return kFailure;
}

} // namespace Sid
