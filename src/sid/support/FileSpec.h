#pragma once

#include "sid/support/Status.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace Sid {

/// A file path: UTF-8 text built from up to three parts joined with "/". An empty spec holds no path at
/// all, which differs from the empty path "". Builders throw `UtilException` 8 without memory.
class FileSpec {
public:
    FileSpec() = default;
    FileSpec(const FileSpec& other);
    explicit FileSpec(const char* p1, const char* p2 = nullptr, const char* p3 = nullptr);
    FileSpec(const FileSpec& a, const FileSpec& b, const FileSpec& c);
    FileSpec(const FileSpec& a, const FileSpec& b, const char* c);
    FileSpec(const FileSpec& a, const char* b, const char* c = nullptr);
    /// Wide parts are UTF-32; each is converted to UTF-8 first.
    FileSpec(const wchar_t* p1, const wchar_t* p2, const wchar_t* p3);
    FileSpec(const FileSpec& a, const FileSpec& b, const wchar_t* c);
    FileSpec(const FileSpec& a, const wchar_t* b, const wchar_t* c);
    FileSpec& operator=(const FileSpec& other);
    ~FileSpec();

    /// Replaces the path by the parts joined: trailing separators of what is built so far are dropped
    /// before each further part, and one "/" goes between. A null second part ends the join. Parts may
    /// point into this spec's own path.
    void setUTF8(const char* p1, const char* p2 = nullptr, const char* p3 = nullptr);
    /// Parts in the native encoding of file names, which is UTF-8 here.
    void set(const char* p1, const char* p2 = nullptr, const char* p3 = nullptr) { setUTF8(p1, p2, p3); }
    void setWide(const wchar_t* p1, const wchar_t* p2 = nullptr, const wchar_t* p3 = nullptr);

    /// The UTF-8 path; null for an empty spec.
    const char* utf8() const { return path_.get(); }
    /// The path in the native encoding of file names: the path itself.
    const char* n_str() const { return path_.get(); }
    /// The path as UTF-32, made once under a process-wide lock; null for an empty spec or without memory.
    const wchar_t* w_str() const;

    bool absolute() const;
    /// The directory part: "a/b/c" gives "a/b", "a" gives ".", "/a" gives "/".
    FileSpec dirname() const;
    /// A pointer into the path at its last component; trailing separators stay part of it.
    const char* basename() const;
    /// The text after the last "." anywhere in the path, or "".
    const char* getSuffix() const;
    void replaceSuffix(const char* suffix);
    void removeSuffix();

    bool operator==(const FileSpec& other) const;
    bool operator!=(const FileSpec& other) const { return !(*this == other); }

private:
    void adopt(std::unique_ptr<char[]> path);

    std::unique_ptr<char[]> path_;
    mutable std::unique_ptr<wchar_t[]> wide_;
};

/// What `FileUtils::getStats` reports of a path.
struct FileStat {
    std::int64_t size = 0;
    std::int64_t accessTime = 0;
    std::int64_t modificationTime = 0;
    std::int64_t statusChangeTime = 0;
    bool isDirectory = false;
};

/// File-system operations on specs; a spec's path goes to the system unchanged.
class FileUtils {
public:
    static bool fileExists(const FileSpec& spec);
    static bool fileExists(const char* path);
    static FILE* open(const FileSpec& spec, const char* mode);
    static FILE* reopen(const FileSpec& spec, const char* mode, FILE* file);
    static Status touch(const FileSpec& spec);
    static Status getStats(const FileSpec& spec, FileStat& stats);
    /// -1 when the attributes cannot be read.
    static std::int64_t getFileSize(const FileSpec& spec);
    static bool isDirectory(const FileSpec& spec);
    static bool isValidPath(const FileSpec& spec);
    static std::int64_t getAccessTime(const FileSpec& spec);
    static Status deleteFile(const FileSpec& spec);
    static Status deleteFile(const char* path);
    static Status moveFile(const FileSpec& from, const FileSpec& to);
    /// 1 also when both name the same file, which a copy would truncate.
    static Status copyFile(const FileSpec& from, const FileSpec& to);
    static Status createDirectory(const FileSpec& spec, bool recursive);
    /// Appends the regular files and the directories of `dir`; links count as what they point to.
    static Status getContents(const FileSpec& dir, std::vector<FileSpec>& files, std::vector<FileSpec>& dirs);
    /// With recursion, removes the whole tree below `dir` without following symbolic links: a link is
    /// removed itself, never what it points to.
    static Status deleteDir(const FileSpec& dir, bool recursive);
    /// A new empty file "<prefix>XXXXXX" with six system-chosen characters, in `dir`, or $TMPDIR, $TEMP
    /// or /tmp; "." when that directory does not exist. The caller removes it.
    static Status createTempFile(const FileSpec& dir, const char* prefix, FileSpec& out);
    static FileSpec cwd();
    /// An absolute name as it is, a name with "/" below the working directory, a bare name along $PATH.
    static Status getFullPath(const char* name, FileSpec& out);
};

} // namespace Sid
