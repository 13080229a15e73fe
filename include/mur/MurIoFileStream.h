#pragma once

#include <mur/MurDisposable.h>
#include <mur/MurString.h>

/// A file opened for reading or writing, closed when the last reference goes.
class MUR_API MurIoFileStream : public MurDisposable {
public:
    /// Opens `path` with the mode "r", "w" (created or emptied), "a" (appended to) or one of them with "+".
    /// The path is converted to the platform's multibyte encoding. Raises the file-not-found, path-not-found,
    /// too-many-open-files, access-denied or open-failure message, and the bad-alloc message for a path that
    /// cannot be converted.
    static MurIoFileStream* Create(const wchar_t* path, const wchar_t* mode);

    /// Reads up to `count` bytes and returns how many; 0 at the end. Raises the file-I/O message on failure.
    long Read(void* buffer, long count);
    /// Writes all `count` bytes or raises the file-I/O message.
    void Write(const void* data, long count);
    /// Closes the file; raises the file-I/O message when that fails. Later calls do nothing.
    void Close();

    const wchar_t* GetPath() const { return m_path; }

protected:
    MurIoFileStream(MurStringP path, int descriptor) : m_path(std::move(path)), m_descriptor(descriptor) {}
    ~MurIoFileStream() override;

private:
    [[noreturn]] void fail(const wchar_t* action, int error) const;

    MurStringP m_path;
    int m_descriptor;
};
