#pragma once

#include "sid/support/IOStream.h"

namespace Sid {

/// A growable stream in memory. Closing keeps the data; a later `open()` reads them again from 0.
/// Sizes stay below 2 GiB.
class IODynamicMemStream final : public IOStreamInf {
public:
    using AllocFunction = void* (*)(unsigned int);
    using ReleaseFunction = void (*)(void*);
    using ReallocFunction = void* (*)(void*, unsigned int);

    IODynamicMemStream();
    ~IODynamicMemStream() override;

    bool isEOF() override { return eof_; }
    bool isOpen() override { return open_; }
    Status open() override;
    Status close() override;
    std::uint32_t read(std::uint8_t* buffer, std::uint32_t count) override;
    /// Writing past the end fills the gap with zeros and grows the buffer by the growth factor.
    std::uint32_t write(const std::uint8_t* buffer, std::uint32_t count) override;
    Status seek(std::int64_t offset, IOSeekDir direction) override;
    /// The position; 4294967295 while closed.
    std::int64_t tell() override;
    IOStreamInf* duplicate() override;
    Status getLastError() const override { return lastError_; }
    const char* getID() const override { return "dynamicmemstream:"; }

    /// A first buffer of `size` bytes; `growth` must lie in (1, 2].
    Status initialize(unsigned int size, float growth);
    /// The same with the caller's memory functions; a null `realloc` copies through `alloc` and `release`.
    Status initialize(unsigned int size, AllocFunction alloc, ReleaseFunction release, ReallocFunction realloc,
                      float growth);
    /// Hands the buffer to the caller, who releases it with the release function, and closes the stream.
    Status detachAndClose(std::uint8_t*& buffer);

    std::uint32_t capacity() const { return capacity_; }
    std::uint32_t length() const { return length_; }

private:
    bool reserve(std::uint64_t need);

    std::uint8_t* buffer_ = nullptr;
    std::uint32_t startSize_ = 0;
    std::uint32_t capacity_ = 0;
    std::uint32_t length_ = 0;
    std::uint32_t position_;
    bool open_ = false;
    AllocFunction alloc_;
    ReleaseFunction release_;
    ReallocFunction realloc_;
    Status lastError_ = kFailure;
    bool eof_ = false;
    float growth_ = 0.0f;
};

/// A window [start, end) onto another stream, sharing its position. Destroying or re-initialising the
/// sub-stream closes the underlying stream, and deletes it when owned.
class IOSubStream final : public IOStreamInf {
public:
    IOSubStream() = default;
    ~IOSubStream() override;

    bool isEOF() override { return eof_; }
    bool isOpen() override;
    /// Opens the underlying stream when needed and places it at the window's start.
    Status open() override;
    Status close() override;
    std::uint32_t read(std::uint8_t* buffer, std::uint32_t count) override;
    std::uint32_t write(const std::uint8_t* buffer, std::uint32_t count) override;
    Status seek(std::int64_t offset, IOSeekDir direction) override;
    std::int64_t tell() override;
    /// Another window over the same underlying stream, not owning it.
    IOStreamInf* duplicate() override;
    Status getLastError() const override { return kFailure; }
    const char* getID() const override { return "substream:"; }

    /// 1 when `end` < `start`; the sub-stream is then unusable.
    Status initialize(IOStreamInf* stream, std::int64_t start, std::int64_t end, bool owns);

private:
    void letGo();
    // Bytes of `count` that the window leaves from the underlying position `p`.
    std::uint32_t allowed(std::int64_t p, std::uint32_t count) const;

    IOStreamInf* stream_ = nullptr;
    bool owns_ = false;
    std::int64_t start_ = 0;
    std::int64_t end_ = 0;
    bool eof_ = false;
};

} // namespace Sid
