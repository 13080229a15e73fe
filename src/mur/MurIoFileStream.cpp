/*
 * Wraps a POSIX file descriptor as an unbuffered stream that reports failures by throwing
 * exceptions. Create turns a mode string into open flags, converts the path to the locale's bytes
 * and maps errno to a specific message. Read and Write then work directly on the descriptor and
 * retry when a signal interrupts them. Closing sets the descriptor to -1, which later reads and
 * writes report as EBADF and the destructor takes to mean that nothing is left to close.
 */
#include <mur/MurException.h>
#include <mur/MurIoFileStream.h>

#include "mur/NativePath.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <fcntl.h>
#include <unistd.h>

namespace Mur {

std::string nativePath(const wchar_t* path)
{
    if (path) {
        // This call only measures. It gives -1 when a character has no form in the current locale,
        // which ends in the same exception as a null path.
        const std::size_t length = std::wcstombs(nullptr, path, 0);
        if (length != static_cast<std::size_t>(-1)) {
            std::string native(length, '\0');
            std::wcstombs(native.data(), path, length + 1);
            return native;
        }
    }
    throw MurException::CreateMessage(MurBadAlloc, L"MUR_1_BADALLOC");
}

} // namespace Mur

namespace {

// Accepts r, w or a, optionally followed by +. Anything else, such as "rb", returns false and
// leaves flags untouched.
bool parseMode(std::wstring_view mode, int& flags)
{
    const bool update = mode.size() == 2 && mode[1] == L'+';
    if (mode.empty() || mode.size() > 2 || (mode.size() == 2 && !update))
        return false;
    switch (mode[0]) {
    case L'r': flags = update ? O_RDWR : O_RDONLY; return true;
    case L'w': flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC; return true;
    case L'a': flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; return true;
    default: return false;
    }
}

std::wstring systemReason(int error)
{
    char buffer[256];
    // The returned pointer is the one to use, since this form of strerror_r need not put the text
    // in buffer.
    const char* text = strerror_r(error, buffer, sizeof buffer);
    return MurStringP::Format(L"%s", text).Text();
}

} // namespace

MurIoFileStream* MurIoFileStream::Create(const wchar_t* path, const wchar_t* mode)
{
    int flags = 0;
    if (!mode || !parseMode(mode, flags))
        throw MurException::CreateMessage(MurInvalidInput, L"MUR_1_INVALID_INPUT_ON_CLASS_FUNCTION",
                                          "MurIoFileStream::Create", "mode");
    const std::string native = Mur::nativePath(path);
    int descriptor;
    // O_CLOEXEC keeps the descriptor out of programs started by exec, and the umask narrows the
    // 0666 of a new file.
    do
        descriptor = ::open(native.c_str(), flags | O_CLOEXEC, 0666);
    while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) {
        switch (errno) {
        case ENOENT: throw MurException::CreateMessage(MurFileNotFound, L"MUR_91_FILE_NOT_FOUND", path);
        case ENOTDIR: throw MurException::CreateMessage(MurPathNotFound, L"MUR_92_PATH_NOT_FOUND", path);
        case EMFILE:
        case ENFILE: throw MurException::CreateMessage(MurTooManyOpenFiles, L"MUR_93_TOO_MANY_OPEN_FILES", path);
        case EACCES:
        case EPERM: throw MurException::CreateMessage(MurAccessDenied, L"MUR_94_ACCESS_DENIED", path);
        case EROFS: throw MurException::CreateMessage(MurReadOnly, L"MUR_96_READ_ONLY", path);
        default: throw MurException::CreateMessage(MurFileOpenFailure, L"MUR_18_FILEOPENFAILURE", path, mode);
        }
    }
    return new MurIoFileStream(MurStringP(path), descriptor);
}

MurIoFileStream::~MurIoFileStream()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

void MurIoFileStream::fail(const wchar_t* action, int error) const
{
    const std::wstring reason = systemReason(error);
    throw MurException::CreateMessage(MurFileIoError, L"MUR_95_FILE_IO_ERROR", static_cast<const wchar_t*>(m_path),
                                      action, reason.c_str());
}

// Returns the bytes read, which may be fewer than count. Zero means end of file, or a count that
// was not positive.
long MurIoFileStream::Read(void* buffer, long count)
{
    if (m_descriptor < 0)
        fail(L"read", EBADF);
    if (count <= 0)
        return 0;
    ssize_t got;
    do
        got = ::read(m_descriptor, buffer, static_cast<std::size_t>(count));
    while (got < 0 && errno == EINTR);
    if (got < 0)
        fail(L"read", errno);
    return static_cast<long>(got);
}

void MurIoFileStream::Write(const void* data, long count)
{
    if (m_descriptor < 0)
        fail(L"write", EBADF);
    const auto* bytes = static_cast<const char*>(data);
    // A write may take fewer bytes than asked: if 4 of 10 go out, the next turn offers the
    // remaining 6.
    while (count > 0) {
        const ssize_t put = ::write(m_descriptor, bytes, static_cast<std::size_t>(count));
        if (put < 0 && errno == EINTR)
            continue;
        // Zero bytes put sets no errno and would repeat without progress, so it is reported as
        // EIO.
        if (put <= 0)
            fail(L"write", put < 0 ? errno : EIO);
        bytes += put;
        count -= put;
    }
}

void MurIoFileStream::Close()
{
    if (m_descriptor < 0)
        return;
    const int descriptor = m_descriptor;
    // Reset before closing, so that after a failed close the destructor does not close the same
    // number again.
    m_descriptor = -1;
    if (::close(descriptor) != 0 && errno != EINTR)
        fail(L"close", errno);
}
