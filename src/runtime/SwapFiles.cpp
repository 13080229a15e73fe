/*
 * Makes swap files that are locked from the start, and sweeps a directory for those nobody has
 * locked. The two sides meet on a `flock` of the directory itself: makers share it and a sweep
 * takes it alone, so that a sweep does not meet a file between its making and its locking.
 */
#include "runtime/SwapFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace Ovin {

namespace {

/// A lock on a directory, held until it goes; holds nothing when the directory cannot be opened.
class DirectoryLock {
public:
    DirectoryLock(const std::string& directory, int operation)
        : descriptor_(open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (descriptor_ >= 0)
            while (flock(descriptor_, operation) != 0 && errno == EINTR) {
            }
    }
    ~DirectoryLock()
    {
        if (descriptor_ >= 0)
            close(descriptor_);
    }
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;

    int descriptor() const { return descriptor_; }

private:
    int descriptor_;
};

// `/tmp/a` gives `/tmp`, `/a` gives `/`, and a bare `a` gives `.`.
std::string directoryOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

int createLockedFile(const std::string& path)
{
    const DirectoryLock guard(directoryOf(path), LOCK_SH);
    const int file = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // A file just made is nobody else's, so the lock is taken at once.
    if (file >= 0 && flock(file, LOCK_EX | LOCK_NB) != 0) {
        // `unlink` and `close` may overwrite `errno`, which the caller reads after -1.
        const int error = errno;
        unlink(path.c_str());
        close(file);
        errno = error;
        return -1;
    }
    return file;
}

int removeUnheldFiles(const std::string& directory, bool (*matches)(const char* name))
{
    const DirectoryLock guard(directory, LOCK_EX);
    if (guard.descriptor() < 0)
        return 0;
    // `closedir` closes the descriptor that `fdopendir` was given, so the listing gets a
    // duplicate. Both share one open file description, and the lock lasts until the guard closes
    // its own.
    const int listing = dup(guard.descriptor());
    DIR* entries = listing >= 0 ? fdopendir(listing) : nullptr;
    if (!entries) {
        if (listing >= 0)
            close(listing);
        return 0;
    }
    int removed = 0;
    while (const dirent* entry = readdir(entries)) {
        if (!matches(entry->d_name))
            continue;
        // `O_NOFOLLOW` refuses a symbolic link, and `O_NONBLOCK` keeps a FIFO with a matching name
        // from stalling the sweep.
        const int file = openat(guard.descriptor(), entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (file < 0)
            continue;
        struct stat opened {};
        // A different inode or device means that the name passed to another file after `openat`;
        // that file stays.
        struct stat named {};
        // Only a regular file of this user's that still has the name, and that no session holds.
        if (fstat(file, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == geteuid() &&
            flock(file, LOCK_EX | LOCK_NB) == 0 &&
            fstatat(guard.descriptor(), entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_ino == opened.st_ino && named.st_dev == opened.st_dev &&
            unlinkat(guard.descriptor(), entry->d_name, 0) == 0)
            ++removed;
        close(file);
    }
    closedir(entries);
    return removed;
}

} // namespace Ovin
