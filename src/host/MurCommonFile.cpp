/*
 * Wraps one system file descriptor for reading, writing and seeking, and offers static helpers for
 * files, folders and path text. OpenFile sets the descriptor that the instance methods then use;
 * -1 means closed, and the destructor closes what is still open. Wide paths go through systemPath
 * on their way to the system, which throws for null, empty or unconvertible text, while most
 * system failures come back as a false result. Exceptions for those are built separately, from an
 * error code or from errno.
 */
#include <ovin/host/MurCommonFile.h>

#include "host/HostException.h"

#include <mur/MurUtf.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Wide paths reach the system in UTF-8. Text that is no valid UTF-32, and text that converts to nothing, fail.
std::string systemPath(std::wstring_view path)
{
    // An empty path names no file; said as such, not as a text that failed to convert.
    if (path.empty())
        throw MurException::CreateMessage(MurInvalidInput, L"MUR_1_INVALID_INPUT_ON_CLASS_FUNCTION", "MurCommonFile",
                                          "the path is empty");
    // UTF-8 needs at most four bytes for a character, so the conversion cannot run out of room;
    // the resize below cuts off what was not used.
    std::string bytes(path.size() * 4, '\0');
    const wchar_t* source = path.data();
    char* target = bytes.data();
    if (ConvertUTF32toUTF8(&source, path.data() + path.size(), &target, bytes.data() + bytes.size(),
                           MurStrictConversion) != MurConversionOk ||
        target == bytes.data())
        throwHostBadAlloc();
    bytes.resize(static_cast<std::size_t>(target - bytes.data()));
    return bytes;
}

std::string systemPath(const wchar_t* path)
{
    if (!path)
        throwHostBadAlloc();
    return systemPath(std::wstring_view(path));
}

std::wstring wideName(std::string_view name)
{
    std::wstring wide(name.size(), L'\0');
    const char* source = name.data();
    wchar_t* target = wide.data();
    if (ConvertUTF8toUTF32(&source, name.data() + name.size(), &target, wide.data() + wide.size(),
                           MurStrictConversion) != MurConversionOk ||
        target == wide.data())
        throwHostBadAlloc();
    wide.resize(static_cast<std::size_t>(target - wide.data()));
    return wide;
}

bool statOf(const wchar_t* path, struct stat& status)
{
    return ::stat(systemPath(path).c_str(), &status) == 0;
}

// Resolves a folder to its absolute form through the system, without touching the working directory.
bool resolvedFolder(const std::string& folder, std::wstring& resolved)
{
    struct Free {
        void operator()(char* p) const { std::free(p); }
    };
    const std::unique_ptr<char, Free> real(::realpath(folder.c_str(), nullptr));
    if (!real)
        return false;
    resolved = wideName(real.get());
    return true;
}

MurCommonFile::ErrorCode errorCodeOf(int error)
{
    switch (error) {
    case ENOENT: return MurCommonFile::FileNotFound;
    case EACCES: return MurCommonFile::AccessDenied;
    case ENOTDIR: return MurCommonFile::PathNotFound;
    case ENFILE:
    case EMFILE: return MurCommonFile::TooManyOpenFiles;
    default: return MurCommonFile::OpenFailure;
    }
}

} // namespace

MurCommonFile::~MurCommonFile()
{
    if (m_descriptor != -1)
        ::close(m_descriptor);
}

// Closes what was open before, then opens by the flags. When several creation flags are set,
// IDF_CREATE_NEW wins over IDF_CREATE_ALWAYS, and that over IDF_CREATE_IF_NEW and
// IDF_OPEN_EXISTING.
bool MurCommonFile::OpenFile(const wchar_t* path, int flags, ErrorCode& error)
{
    CloseFile();
    m_readOnly = (flags & IDF_OPEN_READ) != 0;
    // Asked before the open, which may itself create the file. Without one of these two flags
    // m_new is false, and then IDF_CREATE_IF_NEW and IDF_OPEN_EXISTING have no effect below.
    if (flags & (IDF_OPEN_UPDATE | IDF_CREATE_ALWAYS))
        m_new = (flags & IDF_CREATE_ALWAYS) || !FileExists(path);
    else
        m_new = false;

    int mode = m_readOnly ? O_RDONLY : O_RDWR;
    if (flags & IDF_CREATE_NEW)
        mode |= O_CREAT | O_EXCL;
    else if (flags & IDF_CREATE_ALWAYS)
        mode |= O_CREAT | O_TRUNC;
    else if ((flags & IDF_CREATE_IF_NEW) && m_new)
        mode |= O_CREAT;
    else if ((flags & IDF_OPEN_EXISTING) && m_new)
        return false;

    const std::string native = systemPath(path);
    // A signal may interrupt the open, which is then repeated. O_CLOEXEC keeps the descriptor from
    // programs started by exec, and the umask may narrow 0660.
    int descriptor;
    do
        descriptor = ::open(native.c_str(), mode | O_CLOEXEC, 0660);
    while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) {
        error = errorCodeOf(errno);
        return false;
    }
    m_descriptor = descriptor;
    error = Success;
    if (m_name.empty())
        m_name = path;
    return true;
}

bool MurCommonFile::CloseFile()
{
    m_readOnly = true;
    if (m_descriptor == -1)
        return false;
    const int descriptor = m_descriptor;
    m_descriptor = -1;
    // On Linux the descriptor is released even when close is interrupted, so EINTR counts as
    // closed and is not retried.
    return ::close(descriptor) == 0 || errno == EINTR;
}

// Repeats short reads until count bytes are in or the file ends. What counts as success depends on
// read: from a 100-byte file with count 4096, a caller that passes it gets true and 100, while one
// that passes null gets false, having no other way to learn of the shortfall. On failure *read is
// -1.
bool MurCommonFile::ReadFile(void* buffer, long count, long* read) const
{
    long total = 0;
    bool failed = count < 0;
    while (!failed && total < count) {
        const ssize_t got =
            ::read(m_descriptor, static_cast<char*>(buffer) + total, static_cast<std::size_t>(count - total));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            failed = true;
        else if (got == 0)
            break;
        else
            total += got;
    }
    if (read) {
        *read = failed ? -1 : total;
        return !failed;
    }
    return !failed && total == count;
}

bool MurCommonFile::WriteFile(const void* buffer, long count) const
{
    if (count < 0)
        return false;
    long total = 0;
    while (total < count) {
        const ssize_t put =
            ::write(m_descriptor, static_cast<const char*>(buffer) + total, static_cast<std::size_t>(count - total));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        total += put;
    }
    return true;
}

bool MurCommonFile::SetFilePointer(long offset, FilePos origin) const
{
    return SetFilePointer64(offset, origin);
}

bool MurCommonFile::SetFilePointer64(long long offset, FilePos origin) const
{
    // origin goes to lseek as it is, so the FilePos values must equal SEEK_SET, SEEK_CUR and
    // SEEK_END.
    return ::lseek(m_descriptor, static_cast<off_t>(offset), origin) != static_cast<off_t>(-1);
}

bool MurCommonFile::GetFilePointer(unsigned long& position) const
{
    const off_t at = ::lseek(m_descriptor, 0, SEEK_CUR);
    position = static_cast<unsigned long>(at);
    return at != static_cast<off_t>(-1);
}

bool MurCommonFile::GetFilePointer64(long long& position) const
{
    const off_t at = ::lseek(m_descriptor, 0, SEEK_CUR);
    position = at;
    return at != static_cast<off_t>(-1);
}

bool MurCommonFile::GetFileSize(unsigned long& size) const
{
    long long size64 = 0;
    if (!GetFileSize64(size64))
        return false;
    size = static_cast<unsigned long>(size64);
    return true;
}

bool MurCommonFile::GetFileSize64(long long& size) const
{
    long long saved = 0;
    if (!GetFilePointer64(saved)) {
        size = -1;
        return false;
    }
    // The size is the offset of the end, so the position moves there and back. A failure to
    // restore it fails the call, as later reads would start at the wrong place.
    const off_t end = ::lseek(m_descriptor, 0, SEEK_END);
    const bool back = ::lseek(m_descriptor, saved, SEEK_SET) != static_cast<off_t>(-1);
    size = end == static_cast<off_t>(-1) || !back ? -1 : end;
    return end != static_cast<off_t>(-1) && back;
}

bool MurCommonFile::SetFileSize(unsigned long size) const
{
    return size <= static_cast<unsigned long>(LLONG_MAX) && SetFileSize64(static_cast<long long>(size));
}

bool MurCommonFile::SetFileSize64(long long size) const
{
    return size >= 0 && SetFilePointer64(size, Begin) && ::ftruncate(m_descriptor, static_cast<off_t>(size)) == 0;
}

MurException* MurCommonFile::LastErrorToException(const wchar_t* text) const
{
    // Saved first, as the calls below may change errno. For the same reason callers must ask right
    // after the call that failed.
    const int error = errno;
    if (error == 0)
        return nullptr;
    char buffer[256];
    // The GNU strerror_r may return a constant string and leave buffer unused, so its return value
    // is what counts.
    const MurStringP reason = MurStringP::Format(L"%s", strerror_r(error, buffer, sizeof buffer));
    return MurException::CreateMessage(MurFileIoError, L"MUR_95_FILE_IO_ERROR", FileName(), text,
                                       static_cast<const wchar_t*>(reason));
}

// Joins the names of the set flags with "|" into an array the caller must release with delete[].
// All five names and four bars take 80 characters, within the 99 available.
wchar_t* MurCommonFile::OpenFlagsToString(int flags)
{
    static constexpr struct {
        int flag;
        const wchar_t* name;
    } kNames[] = {{IDF_OPEN_READ, L"IDF_OPEN_READ"},
                  {IDF_OPEN_UPDATE, L"IDF_OPEN_UPDATE"},
                  {IDF_CREATE_NEW, L"IDF_CREATE_NEW"},
                  {IDF_CREATE_ALWAYS, L"IDF_CREATE_ALWAYS"},
                  {IDF_OPEN_EXISTING, L"IDF_OPEN_EXISTING"}};
    std::wstring text;
    for (const auto& entry : kNames)
        if (flags & entry.flag)
            text += (text.empty() ? L"" : L"|") + std::wstring(entry.name);
    auto* result = new wchar_t[100];
    std::wcsncpy(result, text.c_str(), 99);
    result[99] = L'\0';
    return result;
}

MurException* MurCommonFile::ErrorCodeToException(ErrorCode code, const wchar_t* path, int flags)
{
    switch (code) {
    case Success: return nullptr;
    case FileNotFound: return MurException::CreateMessage(MurFileNotFound, L"MUR_91_FILE_NOT_FOUND", path);
    case PathNotFound: return MurException::CreateMessage(MurPathNotFound, L"MUR_92_PATH_NOT_FOUND", path);
    case TooManyOpenFiles: return MurException::CreateMessage(MurTooManyOpenFiles, L"MUR_93_TOO_MANY_OPEN_FILES", path);
    case AccessDenied: return MurException::CreateMessage(MurAccessDenied, L"MUR_94_ACCESS_DENIED", path);
    case ReadOnly: return MurException::CreateMessage(MurReadOnly, L"MUR_96_READ_ONLY", path);
    default: {
        const std::unique_ptr<wchar_t[]> names(OpenFlagsToString(flags));
        return MurException::CreateMessage(MurFileOpenFailure, L"MUR_18_FILEOPENFAILURE", path, names.get());
    }
    }
}

// Tests by opening for reading, so a file the process may not read counts as absent, and a
// directory it may read counts as present.
bool MurCommonFile::FileExists(const wchar_t* path)
{
    std::string native = systemPath(path);
    if (native.back() == '\\')
        native.back() = '/';
    const int descriptor = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    ::close(descriptor);
    return true;
}

bool MurCommonFile::IsDirectory(const wchar_t* path)
{
    if (!path)
        throwHostBadAlloc();
    std::wstring_view text(path);
    if (text.size() > 1 && (text.back() == L'/' || text.back() == L'\\'))
        text.remove_suffix(1);
    if (text.empty())
        return false;
    struct stat status;
    return ::stat(systemPath(text).c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool MurCommonFile::Delete(const wchar_t* path, bool)
{
    return ::unlink(systemPath(path).c_str()) == 0;
}

bool MurCommonFile::Copy(const wchar_t* source, const wchar_t* target)
{
    MurCommonFile from, to;
    ErrorCode error = Success;
    if (!from.OpenFile(source, IDF_OPEN_READ, error))
        return false;
    // Opening the target empties it, which would destroy a source that is the same file.
    struct stat sourceStatus, targetStatus;
    if (::fstat(from.m_descriptor, &sourceStatus) != 0)
        return false;
    // Device and inode together identify a file, so this also catches a link to the source under
    // another name.
    if (statOf(target, targetStatus) && targetStatus.st_dev == sourceStatus.st_dev &&
        targetStatus.st_ino == sourceStatus.st_ino)
        return false;
    if (!to.OpenFile(target, IDF_CREATE_ALWAYS, error))
        return false;
    char buffer[65536];
    while (true) {
        long got = 0;
        if (!from.ReadFile(buffer, sizeof buffer, &got))
            return false;
        if (got == 0)
            break;
        if (!to.WriteFile(buffer, got))
            return false;
    }
    // Both are closed whatever the first returns. The target's result matters because a delayed
    // write error may only show at close.
    const bool sourceClosed = from.CloseFile();
    return to.CloseFile() && sourceClosed;
}

bool MurCommonFile::Move(const wchar_t* source, const wchar_t* target)
{
    if (::rename(systemPath(source).c_str(), systemPath(target).c_str()) == 0)
        return true;
    if (!Copy(source, target))
        return false;
    if (Delete(source))
        return true;
    // The source could not be removed, so the copy is withdrawn rather than leaving two files.
    Delete(target);
    return false;
}

// Picks an unused name of "idf" and eight random letters or digits, such as /tmp/idfk3ZqA90b, and
// hands it over in an array the caller must release with delete[]. It creates no file.
bool MurCommonFile::GetTempFile(wchar_t** name, const wchar_t* directory)
{
    if (!name)
        throwHostBadAlloc();
    std::string folder;
    if (directory) {
        folder = systemPath(directory);
    } else {
        // An empty TMPDIR fails the stat and so falls back to P_tmpdir too, which keeps folder
        // from being empty at the back() below.
        const char* fromEnvironment = std::getenv("TMPDIR");
        struct stat status;
        folder = fromEnvironment && ::stat(fromEnvironment, &status) == 0 && S_ISDIR(status.st_mode) ? fromEnvironment
                                                                                                     : P_tmpdir;
    }
    if (folder.back() != '/')
        folder += '/';
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[8];
        if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
            return false;
        std::string candidate = folder + "idf";
        for (const unsigned char byte : random)
            candidate += kLetters[byte % (sizeof kLetters - 1)];
        struct stat status;
        if (::lstat(candidate.c_str(), &status) == 0)
            continue;
        if (errno != ENOENT)
            return false;
        const std::wstring wide = wideName(candidate);
        *name = new wchar_t[wide.size() + 1];
        std::wcscpy(*name, wide.c_str());
        return true;
    }
    return false;
}

bool MurCommonFile::MkDir(const wchar_t* path)
{
    return ::mkdir(systemPath(path).c_str(), 0770) == 0;
}

bool MurCommonFile::RmDir(const wchar_t* path)
{
    return ::rmdir(systemPath(path).c_str()) == 0;
}

// Makes the path end in "/": "a" and "a\" both become "a/", and an empty path becomes "/".
void MurCommonFile::DelimitPath(MurStringP& path)
{
    std::wstring text = path.Text();
    if (!text.empty() && text.back() == L'\\')
        text.pop_back();
    if (text.empty() || text.back() != L'/')
        text += L'/';
    path = MurStringP(std::move(text));
}

// Returns either path itself, when it does not exist or cannot be resolved, or a thread-local
// buffer that a later call on the same thread may overwrite.
const wchar_t* MurCommonFile::GetAbsolutePath(const wchar_t* path)
{
    thread_local std::wstring result;
    struct stat status;
    if (!statOf(path, status))
        return path;
    std::wstring resolved;
    if (S_ISDIR(status.st_mode)) {
        if (!resolvedFolder(systemPath(path), resolved))
            return path;
        if (resolved.back() != L'/')
            resolved += L'/';
        result = std::move(resolved);
        return result.c_str();
    }
    // Only the folder is resolved, so a file that is a link keeps its own name. With /home as
    // working directory and a real folder sub, "sub/../x.txt" becomes "/home/x.txt".
    const std::wstring_view text(path);
    const std::size_t separator = text.find_last_of(L"/\\");
    if (separator == std::wstring_view::npos || separator == 0)
        return path;
    if (!resolvedFolder(systemPath(text.substr(0, separator)), resolved))
        return path;
    result = resolved;
    result += text.substr(resolved.back() == L'/' ? separator + 1 : separator);
    return result.c_str();
}

bool MurCommonFile::IsAbsolutePath(const wchar_t* path)
{
    return path && path[0] == L'/';
}

// Walks both paths to their first difference, climbs out of base with "../" and appends the rest
// of path. base counts as a folder. Returns path itself when no relative form applies, null when
// the result would exceed the limit, and otherwise a buffer reused by this thread's later calls.
const wchar_t* MurCommonFile::GetRelativePath(const wchar_t* base, const wchar_t* path)
{
    constexpr std::size_t kLimit = 4096;
    if (!base || !path)
        throwHostBadAlloc();
    thread_local std::wstring result;
    const std::wstring_view b(base), p(path);
    const std::size_t la = b.size(), lb = p.size();
    if (la < 2 || la > kLimit || lb < 2 || lb > kLimit || !IsAbsolutePath(base) || !IsAbsolutePath(path) ||
        b[0] != p[0])
        return path;

    std::size_t i = 1;
    if (p[1] == L'/') { // a "//host" path: the host names must agree whole
        i = 2;
        while (i < la && i < lb && b[i] == p[i] && b[i] != L'/')
            ++i;
        if (i >= la || b[i] != L'/')
            return path;
    }
    while (i < la && i < lb && b[i] == p[i])
        ++i;
    // The whole base matched, so path may lie inside it: "/a/b" and "/a/b/c" give "c", and so does
    // the base "/a/b/".
    if (i == la) {
        if (i < lb && p[i] == L'/') {
            result = p.substr(i + 1);
            return result.c_str();
        }
        if (p[i - 1] == L'/') {
            result = p.substr(i);
            return result.c_str();
        }
    }
    // One level for the base's own last folder, and one for each separator from the stopping point on that has a
    // name after it. The stopping point itself counts: base /a/b/c and path /a/bx stop at the "/" before "c".
    std::size_t levels = 1;
    for (std::size_t k = i; k < la; ++k)
        if (b[k] == L'/' && k + 1 < la) {
            ++levels;
            ++k;
        }
    // Goes back to the start of the name that differs, since the match may stop inside it: for
    // /a/b/c and /a/bx, i is 4 and j becomes 3, which gives "../../bx".
    std::size_t j = i;
    while (j > 0 && p[j - 1] != L'/')
        --j;
    if (3 * levels + lb - j > kLimit)
        return nullptr;
    result.clear();
    for (std::size_t level = 0; level < levels; ++level)
        result += L"../";
    result += p.substr(j);
    return result.c_str();
}

bool MurCommonFile::GetFileDirectoryAndName(const wchar_t* path, MurStringP& directory, MurStringP& name)
{
    struct stat status;
    if (!statOf(path, status))
        return false;
    const std::wstring_view text(path);
    const std::size_t slash = text.rfind(L'/'), backslash = text.rfind(L'\\');
    // npos is the largest value, so a missing slash must be tested apart before the two positions
    // are compared.
    std::size_t at = slash;
    if (backslash != std::wstring_view::npos && (slash == std::wstring_view::npos || backslash > slash))
        at = backslash;
    if (at != std::wstring_view::npos) {
        name = MurStringP(std::wstring(text.substr(at + 1)));
        if (at > 0)
            directory = MurStringP(std::wstring(text.substr(0, at)));
    }
    return true;
}

bool MurCommonFile::Chmod(const wchar_t* path, bool writable)
{
    const std::string native = systemPath(path);
    struct stat status;
    // The mask 0xF7F keeps the twelve permission bits except the owner's write bit, which is then
    // added back if asked for: 0644 becomes 0444 when writable is false.
    if (::stat(native.c_str(), &status) != 0 ||
        ::chmod(native.c_str(), (status.st_mode & 0xF7F) | (writable ? S_IWUSR : 0)) != 0)
        throw MurException::CreateMessage(MurAccessDenied, L"Access to file '%1$ls' was denied.", path);
    return true;
}

// Appends the entry names, "." and ".." included. A folder that cannot be opened adds nothing and
// raises nothing.
void MurCommonFile::GetAllFiles(const wchar_t* directory, MurStringCollection& names)
{
    DIR* folder = ::opendir(systemPath(directory).c_str());
    if (!folder)
        return;
    struct Closer {
        void operator()(DIR* d) const { ::closedir(d); }
    };
    // wideName throws on a name that is not valid UTF-8, and the folder must be closed then too.
    const std::unique_ptr<DIR, Closer> closer(folder);
    while (const dirent* entry = ::readdir(folder))
        names.Add(MurStringP(wideName(entry->d_name)));
}
