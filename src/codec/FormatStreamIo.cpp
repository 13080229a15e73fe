/*
 * Reads or writes one file through a C stdio handle, with reads passing through a block held in
 * the object. cursor_ marks the next undelivered byte of that block and available_ counts the
 * bytes left from there, so the caller's position lags the handle's by available_. Opening by
 * specifier fixes the path and the direction; opening by mode can only resume that direction.
 * Closing drops the handle but keeps the path, which lets a file be reopened for reading.
 */
#include <ovin/base/FileSpecifier.h>
#include <ovin/base/OVINException.h>
#include <ovin/codec/FormatStreamIo.h>

#include <algorithm>
#include <climits>
#include <cstring>

using Ovin::AsciiStringBuffer;
using Ovin::FileSpecifier;
using Ovin::OVINException;
using Ovin::StringBuffer;

namespace {

constexpr const char* kCannotOpen = "Bad File name. Cannot open file.";

/// The path of an 8-bit or multibyte specifier, up to its terminator; empty for wide text.
std::string pathText(const FileSpecifier& file)
{
    const StringBuffer& text = file.string();
    if (!text.data() || text.numDataBytes() < 1 || text.type() == StringBuffer::kWide ||
        text.type() == StringBuffer::kWideOther)
        return {};
    const char* bytes = reinterpret_cast<const char*>(text.data());
    return std::string(bytes, ::strnlen(bytes, std::size_t(text.numDataBytes())));
}

} // namespace

FormatStreamIo::FormatStreamIo() = default;

FormatStreamIo::FormatStreamIo(const FileSpecifier& file)
{
    open(file, false);
}

FormatStreamIo::~FormatStreamIo()
{
    releaseFile();
}

void FormatStreamIo::releaseFile()
{
    if (file_)
        std::fclose(file_);
    file_ = nullptr;
    mode_ = kStreamClosed;
    cursor_ = available_ = 0;
}

void FormatStreamIo::open(const FileSpecifier& file, bool write)
{
    // A stream that is already open ignores the call, even for another file, so it has to be
    // closed first.
    if (mode_ != kStreamClosed)
        return;
    releaseFile();
    const std::string path = pathText(file);
    std::FILE* handle = path.empty() ? nullptr : std::fopen(path.c_str(), write ? "wb" : "rb");
    // The exception is thrown as a pointer, so whoever catches it has to delete it. The fields are
    // assigned only after this test, so a failed open leaves the earlier path and direction in
    // place.
    if (!handle)
        throw new OVINException(AsciiStringBuffer(kCannotOpen));
    file_ = handle;
    path_ = path;
    openedForWriting_ = write;
    open(write ? kStreamWrite : kStreamRead);
}

bool FormatStreamIo::open(StreamMode mode)
{
    if (mode_ == kStreamClosed && mode != kStreamClosed) {
        // A file written once is not opened again: "wb" would empty it.
        const bool wanted = mode == kStreamWrite ? openedForWriting_ : !openedForWriting_;
        if (!file_ && wanted && mode == kStreamRead && !path_.empty())
            file_ = std::fopen(path_.c_str(), "rb");
        if (file_ && wanted) {
            mode_ = mode;
            cursor_ = available_ = 0;
            // Reading needs a file that can be rewound; one that cannot, such as a pipe, is closed
            // again and the call answers false.
            if (mode == kStreamRead && !reset())
                releaseFile();
        }
    }
    return mode_ == mode && file_;
}

bool FormatStreamIo::reset()
{
    if (mode_ != kStreamRead || !file_)
        return false;
    cursor_ = available_ = 0;
    return std::fseek(file_, 0, SEEK_SET) == 0;
}

void FormatStreamIo::close()
{
    releaseFile();
}

bool FormatStreamIo::read(int count, unsigned char* buffer, int& got)
{
    // got stays -1 on every failure, a short file included: with 10 bytes left and 16 asked for,
    // the 10 are copied and consumed, yet the call answers false.
    got = -1;
    if (mode_ != kStreamRead || !file_ || count < 0 || (count > 0 && !buffer))
        return false;
    int delivered = 0;
    while (delivered < count) {
        if (available_ == 0) {
            cursor_ = 0;
            available_ = int(std::fread(buffer_.data(), 1, buffer_.size(), file_));
            if (available_ == 0)
                return false;
        }
        const int take = std::min(count - delivered, available_);
        std::memcpy(buffer + delivered, buffer_.data() + cursor_, std::size_t(take));
        cursor_ += take;
        available_ -= take;
        delivered += take;
    }
    got = delivered;
    return true;
}

bool FormatStreamIo::write(int count, const unsigned char* buffer)
{
    if (mode_ != kStreamWrite || !file_ || count < 0 || (count > 0 && !buffer))
        return false;
    return std::fwrite(buffer, 1, std::size_t(count), file_) == std::size_t(count);
}

int FormatStreamIo::seek(int offset, SeekBase base)
{
    if (mode_ == kStreamClosed || !file_)
        return -1;
    const long here = std::ftell(file_);
    if (here < 0)
        return -1;
    // The handle stands past the bytes still buffered: after a block of 100 with 30 delivered,
    // ftell gives 100, available_ is 70 and the caller's position is 30.
    const long logical = here - available_;
    if (base == kSeekCurrent && offset == 0)
        return logical <= INT_MAX ? int(logical) : -1;
    long target = 0;
    int whence = SEEK_SET;
    switch (base) {
    case kSeekStart: target = offset; break;
    case kSeekEnd:
        target = offset;
        whence = SEEK_END;
        break;
    case kSeekCurrent: target = logical + offset; break;
    default: return -1;
    }
    if (whence == SEEK_SET && target < 0)
        return -1;
    if (std::fseek(file_, target, whence) != 0)
        return -1;
    // The block belongs to the old position. It is dropped only once fseek has succeeded, so a
    // refused seek lets reading go on from where it was.
    cursor_ = available_ = 0;
    const long now = std::ftell(file_);
    return now >= 0 && now <= INT_MAX ? int(now) : -1;
}
