#pragma once

#include <ovin/base/Export.h>

#include <mur/MurException.h>
#include <mur/MurString.h>
#include <mur/MurStringCollection.h>

/// An open file of the host family, and utilities for wide paths. Wide paths reach the system in UTF-8; a path
/// that cannot be converted, or a null path where one is needed, raises the bad-alloc message (`MurException*`).
/// Objects are not locked; the statics may be called from any thread.
class OVIN_API MurCommonFile {
public:
    enum OpenFlags : int {
        IDF_OPEN_READ = 1,      ///< read only; without it the file is opened for reading and writing
        IDF_OPEN_UPDATE = 2,    ///< open for update; the new-file flag tells whether the file was missing
        IDF_CREATE_NEW = 4,     ///< create; fail when the file exists
        IDF_CREATE_ALWAYS = 8,  ///< create, emptying an existing file
        IDF_CREATE_IF_NEW = 16, ///< create the file when the new-file flag is set
        IDF_OPEN_EXISTING = 32, ///< refuse when the new-file flag is set
    };
    enum ErrorCode : int {
        Success = 0,
        OpenFailure = -1,
        FileNotFound = -2,
        PathNotFound = -3,
        TooManyOpenFiles = -4,
        AccessDenied = -5,
        ReadOnly = -6,
    };
    /// The origin of a seek.
    enum FilePos : int { Begin = 0, Current = 1, End = 2 };

    MurCommonFile() = default;
    MurCommonFile(const MurCommonFile&) = delete;
    MurCommonFile& operator=(const MurCommonFile&) = delete;
    virtual ~MurCommonFile();

    /// Opens the file; `error` is written on success and when the system refuses. The first name opened is kept.
    virtual bool OpenFile(const wchar_t* path, int flags, ErrorCode& error);
    /// True when a file was open and closing it succeeded. Leaves the object read-only.
    virtual bool CloseFile();
    virtual bool IsOpen() const { return m_descriptor != -1; }
    virtual bool IsNew() const { return m_new; }
    virtual bool IsReadOnly() const { return m_readOnly; }
    virtual const wchar_t* FileName() const { return m_name.empty() ? nullptr : m_name.c_str(); }
    /// Reads up to `count` bytes. With `read` the count read (or -1) is stored there and only a failure gives
    /// false; without it, anything short of `count` gives false.
    virtual bool ReadFile(void* buffer, long count, long* read) const;
    /// Writes all `count` bytes; false when that cannot be done.
    virtual bool WriteFile(const void* buffer, long count) const;
    virtual bool SetFilePointer(long offset, FilePos origin) const;
    virtual bool SetFilePointer64(long long offset, FilePos origin) const;
    /// The position, or -1 stored when it cannot be told.
    virtual bool GetFilePointer(unsigned long& position) const;
    virtual bool GetFilePointer64(long long& position) const;
    virtual bool GetFileSize(unsigned long& size) const;
    /// On failure the size is -1.
    virtual bool GetFileSize64(long long& size) const;
    virtual bool SetFileSize(unsigned long size) const;
    virtual bool SetFileSize64(long long size) const;
    /// A new exception naming this file, `text` and the system's last error, or null when there is none.
    virtual MurException* LastErrorToException(const wchar_t* text) const;

    /// The names of the set flags joined by "|", in a new array that the caller frees with delete[].
    static wchar_t* OpenFlagsToString(int flags);
    /// The exception for an error code of `OpenFile`, not thrown; null for success.
    static MurException* ErrorCodeToException(ErrorCode code, const wchar_t* path, int flags);
    /// True when the path can be opened for reading, directories included.
    static bool FileExists(const wchar_t* path);
    /// True when the path names a directory; one trailing "/" or "\" is allowed.
    static bool IsDirectory(const wchar_t* path);
    static bool Delete(const wchar_t* path, bool unused = false);
    /// Copies the file's bytes; false at the first failure, and when both paths name the same file.
    static bool Copy(const wchar_t* source, const wchar_t* target);
    /// Renames, or copies and deletes the source; false leaves the source in place.
    static bool Move(const wchar_t* source, const wchar_t* target);
    /// A name "idf" and a random suffix in `directory` (null: the system's temporary directory) that no file has
    /// yet, in a new array that the caller frees with delete[]. The file is not created: open it with
    /// `IDF_CREATE_NEW`, which fails should another process take the name first.
    static bool GetTempFile(wchar_t** name, const wchar_t* directory);
    static bool MkDir(const wchar_t* path);
    static bool RmDir(const wchar_t* path);
    /// Makes the path end with "/" (one trailing "\" is dropped first).
    static void DelimitPath(MurStringP& path);
    /// The path with its folder resolved to an absolute one, or the argument itself when it cannot be resolved
    /// or names no folder. The result lives in a buffer of the calling thread, valid until its next call.
    static const wchar_t* GetAbsolutePath(const wchar_t* path);
    static bool IsAbsolutePath(const wchar_t* path);
    /// `path` relative to the directory `base`, in a buffer of the calling thread valid until its next call; the
    /// path itself when no relative form applies, null when the result would exceed 4096 characters.
    static const wchar_t* GetRelativePath(const wchar_t* base, const wchar_t* path);
    /// Splits an existing path at its last separator; false when it does not exist.
    static bool GetFileDirectoryAndName(const wchar_t* path, MurStringP& directory, MurStringP& name);
    /// Sets or clears the owner's write permission; raises the access-denied message on failure.
    static bool Chmod(const wchar_t* path, bool writable);
    /// Appends the names in the directory, "." and ".." included; nothing when it cannot be read.
    static void GetAllFiles(const wchar_t* directory, MurStringCollection& names);

private:
    int m_descriptor = -1;
    std::wstring m_name;
    bool m_readOnly = false;
    bool m_new = false;
};
