#include "sid/support/FileStreams.h"

#include <cerrno>
#include <climits>
#include <memory>
#include <new>

namespace Sid {

namespace {

int whenceOf(IOSeekDir direction)
{
    switch (direction) {
    case kSeekFromStart: return SEEK_SET;
    case kSeekFromCurrent: return SEEK_CUR;
    case kSeekFromEnd: return SEEK_END;
    }
    return -1;
}

bool fitsInt32(std::int64_t offset)
{
    return offset >= INT32_MIN && offset <= INT32_MAX;
}

} // namespace

IOFileStreamBase::~IOFileStreamBase()
{
    close();
}

Status IOFileStreamBase::initializeCommon(const FileSpec& spec, const char* mode)
{
    if (!spec.utf8() || !mode)
        return kStreamBadArgument;
    close();
    spec_ = spec;
    mode_ = mode;
    hasMode_ = true;
    id_ = spec.absolute() ? std::string("file://") + spec.utf8() : std::string(spec.utf8());
    access_ = Access::kPositioned;
    return kSuccess;
}

bool IOFileStreamBase::isEOF()
{
    return file_ && std::feof(file_) != 0;
}

Status IOFileStreamBase::close()
{
    if (!file_)
        return kSuccess;
    FILE* file = file_;
    file_ = nullptr;
    access_ = Access::kPositioned;
    return std::fclose(file) == 0 ? kSuccess : kFailure;
}

std::int64_t IOFileStreamBase::tell()
{
    if (!file_)
        return -1;
    const off_t position = ftello(file_);
    return position < 0 ? -1 : position;
}

std::uint32_t IOFileStreamBase::readBytes(std::uint8_t* buffer, std::uint32_t count)
{
    if (!file_)
        return 0;
    if (access_ == Access::kWriting)
        reposition();
    access_ = Access::kReading;
    return static_cast<std::uint32_t>(std::fread(buffer, 1, count, file_));
}

std::uint32_t IOFileStreamBase::writeBytes(const std::uint8_t* buffer, std::uint32_t count)
{
    if (!file_)
        return 0;
    if (access_ == Access::kReading)
        reposition();
    access_ = Access::kWriting;
    return static_cast<std::uint32_t>(std::fwrite(buffer, 1, count, file_));
}

Status IOFileStreamBase::seekTo(std::int64_t offset, IOSeekDir direction)
{
    const int whence = whenceOf(direction);
    if (whence < 0 || !file_)
        return kFailure;
    access_ = Access::kPositioned;
    return fseeko(file_, static_cast<off_t>(offset), whence) == 0 ? kSuccess : kFailure;
}

Status IOFileStream::initialize(const FileSpec& spec, const char* mode)
{
    return initializeCommon(spec, mode);
}

Status IOFileStream::initialize(const char* path, const char* mode)
{
    if (!path || !mode)
        return kStreamBadArgument;
    return initializeCommon(FileSpec(path), mode);
}

Status IOFileStream::initializeUTF8(const char* path, const char* mode)
{
    if (!path || !mode)
        return kStreamBadArgument;
    FileSpec spec;
    spec.setUTF8(path);
    return initializeCommon(spec, mode);
}

Status IOFileStream::initializeUTF16(const wchar_t* path, const wchar_t* mode)
{
    if (!path || !mode)
        return kStreamBadArgument;
    const FileSpec modeText(mode, nullptr, nullptr);
    return initializeCommon(FileSpec(path, nullptr, nullptr), modeText.utf8());
}

Status IOFileStream::open()
{
    if (file_)
        return kStreamAlreadyOpen;
    if (!spec_.utf8() || !hasMode_)
        return kStreamNoFileName;
    errno = 0;
    file_ = FileUtils::open(spec_, mode_.c_str());
    if (!file_)
        return errno != 0 ? static_cast<Status>(errno) : kFailure;
    access_ = Access::kPositioned;
    return kSuccess;
}

void IOFileStream::reposition()
{
    fseeko(file_, 0, SEEK_CUR);
}

std::uint32_t IOFileStream::read(std::uint8_t* buffer, std::uint32_t count)
{
    return readBytes(buffer, count);
}

std::uint32_t IOFileStream::write(const std::uint8_t* buffer, std::uint32_t count)
{
    return writeBytes(buffer, count);
}

Status IOFileStream::seek(std::int64_t offset, IOSeekDir direction)
{
    if (!fitsInt32(offset))
        return kStreamBadArgument;
    return seekTo(offset, direction);
}

IOStreamInf* IOFileStream::duplicate()
{
    std::unique_ptr<IOFileStream> copy(new (std::nothrow) IOFileStream);
    if (!copy || copy->initialize(spec_, mode()) != kSuccess)
        return nullptr;
    return copy.release();
}

int IOFileStream::stdio_setvbuf(unsigned char* buffer, unsigned int mode, unsigned int size)
{
    return file_ ? std::setvbuf(file_, reinterpret_cast<char*>(buffer), static_cast<int>(mode), size) : -1;
}

int IOFileStream::stdio_ferror()
{
    return file_ ? std::ferror(file_) : 0;
}

void IOFileStream::stdio_clearerr()
{
    if (file_)
        std::clearerr(file_);
}

Status IOFile64Stream::initialize(const FileSpec& spec, const char* mode)
{
    return initializeCommon(spec, mode);
}

Status IOFile64Stream::initialize(const char* path, const char* mode)
{
    if (!path || !mode)
        return kStreamBadArgument;
    return initializeCommon(FileSpec(path), mode);
}

Status IOFile64Stream::open()
{
    if (file_)
        return kStreamAlreadyOpen;
    if (!spec_.utf8() || !hasMode_)
        return kStreamNoFileName;
    file_ = std::fopen(spec_.n_str(), mode_.c_str());
    if (!file_)
        return kFailure;
    access_ = Access::kPositioned;
    return kSuccess;
}

void IOFile64Stream::reposition()
{
    seek(0, kSeekFromCurrent);
}

std::uint32_t IOFile64Stream::read(std::uint8_t* buffer, std::uint32_t count)
{
    const std::uint32_t got = readBytes(buffer, count);
    if (got < count && file_ && !std::feof(file_) && std::ferror(file_))
        return 0;
    return got;
}

std::uint32_t IOFile64Stream::write(const std::uint8_t* buffer, std::uint32_t count)
{
    const std::uint32_t put = writeBytes(buffer, count);
    if (put < count && file_ && std::ferror(file_))
        return 0;
    return put;
}

Status IOFile64Stream::seek(std::int64_t offset, IOSeekDir direction)
{
    return seekTo(offset, direction);
}

IOStreamInf* IOFile64Stream::duplicate()
{
    std::unique_ptr<IOFile64Stream> copy(new (std::nothrow) IOFile64Stream);
    if (!copy || copy->initialize(spec_, mode()) != kSuccess)
        return nullptr;
    return copy.release();
}

Status STDIOStream::initialize(FILE* file)
{
    file_ = file;
    return file ? kSuccess : kFailure;
}

bool STDIOStream::isEOF()
{
    return file_ && std::feof(file_) != 0;
}

std::uint32_t STDIOStream::read(std::uint8_t* buffer, std::uint32_t count)
{
    return file_ ? static_cast<std::uint32_t>(std::fread(buffer, 1, count, file_)) : 0;
}

std::uint32_t STDIOStream::write(const std::uint8_t* buffer, std::uint32_t count)
{
    return file_ ? static_cast<std::uint32_t>(std::fwrite(buffer, 1, count, file_)) : 0;
}

Status STDIOStream::seek(std::int64_t offset, IOSeekDir direction)
{
    const int whence = whenceOf(direction);
    if (whence < 0 || !fitsInt32(offset) || !file_)
        return kFailure;
    return fseeko(file_, static_cast<off_t>(offset), whence) == 0 ? kSuccess : kFailure;
}

std::int64_t STDIOStream::tell()
{
    if (!file_)
        return -1;
    const off_t position = ftello(file_);
    return position < 0 ? -1 : position;
}

IOStreamInf* STDIOStream::duplicate()
{
    if (!file_)
        return nullptr;
    auto* copy = new (std::nothrow) STDIOStream;
    if (copy)
        copy->initialize(file_);
    return copy;
}

Status STDIOStream::getLastError() const
{
    return file_ ? static_cast<Status>(std::ferror(file_)) : kSuccess;
}

int STDIOStream::stdio_fflush()
{
    return file_ ? std::fflush(file_) : EOF;
}

int STDIOStream::stdio_ferror()
{
    return file_ ? std::ferror(file_) : 0;
}

void STDIOStream::stdio_clearerr()
{
    if (file_)
        std::clearerr(file_);
}

} // namespace Sid
