#pragma once

#include "sid/support/FileSpec.h"
#include "sid/support/IOStream.h"

#include <cstdio>
#include <string>

namespace Sid {

/// What two file streams share: a named file opened with a stored mode through a C stream, which
/// is repositioned between reading and writing as the C library requires.
class IOFileStreamBase : public IOStreamInf {
public:
    ~IOFileStreamBase() override;

    bool isEOF() override;
    bool isOpen() override { return file_ != nullptr; }
    /// Forgets the handle also when closing fails (data may then be lost) and returns 1.
    Status close() override;
    std::int64_t tell() override;
    Status getLastError() const override { return kFailure; }
    const char* getID() const override { return id_.c_str(); }

    const FileSpec& fileSpec() const { return spec_; }
    const char* mode() const { return hasMode_ ? mode_.c_str() : nullptr; }

protected:
    enum class Access { kPositioned, kReading, kWriting };

    Status initializeCommon(const FileSpec& spec, const char* mode);
    /// The zero-length seek that the C library needs between reading and writing.
    virtual void reposition() = 0;
    std::uint32_t readBytes(std::uint8_t* buffer, std::uint32_t count);
    std::uint32_t writeBytes(const std::uint8_t* buffer, std::uint32_t count);
    Status seekTo(std::int64_t offset, IOSeekDir direction);

    FILE* file_ = nullptr;
    FileSpec spec_;
    std::string mode_;
    bool hasMode_ = false;
    std::string id_;
    Access access_ = Access::kPositioned;
};

/// A file stream for files below 2 GiB: offsets beyond 32 bits are refused.
class IOFileStream final : public IOFileStreamBase {
public:
    IOFileStream() = default;

    Status open() override;
    std::uint32_t read(std::uint8_t* buffer, std::uint32_t count) override;
    std::uint32_t write(const std::uint8_t* buffer, std::uint32_t count) override;
    Status seek(std::int64_t offset, IOSeekDir direction) override;
    IOStreamInf* duplicate() override;

    /// Records the file and the C open mode; opens nothing. 145011 without a path or a mode.
    Status initialize(const FileSpec& spec, const char* mode);
    Status initialize(const char* path, const char* mode);
    Status initializeUTF8(const char* path, const char* mode);
    /// Path and mode as UTF-32 text.
    Status initializeUTF16(const wchar_t* path, const wchar_t* mode);

    int stdio_setvbuf(unsigned char* buffer, unsigned int mode, unsigned int size);
    int stdio_ferror();
    void stdio_clearerr();

private:
    void reposition() override;
};

/// A file stream with 64-bit offsets, for files of any size.
class IOFile64Stream final : public IOFileStreamBase {
public:
    IOFile64Stream() = default;

    Status open() override;
    std::uint32_t read(std::uint8_t* buffer, std::uint32_t count) override;
    std::uint32_t write(const std::uint8_t* buffer, std::uint32_t count) override;
    Status seek(std::int64_t offset, IOSeekDir direction) override;
    IOStreamInf* duplicate() override;

    Status initialize(const FileSpec& spec, const char* mode);
    Status initialize(const char* path, const char* mode);

private:
    void reposition() override;
};

/// A stream over a C stream that somebody else opened and owns; it is never closed here.
class STDIOStream final : public IOStreamInf {
public:
    STDIOStream() = default;

    bool isEOF() override;
    bool isOpen() override { return file_ != nullptr; }
    Status open() override { return file_ ? kSuccess : kFailure; }
    Status close() override { return kSuccess; }
    std::uint32_t read(std::uint8_t* buffer, std::uint32_t count) override;
    std::uint32_t write(const std::uint8_t* buffer, std::uint32_t count) override;
    Status seek(std::int64_t offset, IOSeekDir direction) override;
    std::int64_t tell() override;
    IOStreamInf* duplicate() override;
    Status getLastError() const override;
    const char* getID() const override { return "stdiostream:"; }

    /// 1 for a null handle.
    Status initialize(FILE* file);
    int stdio_fflush();
    int stdio_ferror();
    void stdio_clearerr();

private:
    FILE* file_ = nullptr;
};

} // namespace Sid
