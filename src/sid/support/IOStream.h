#pragma once

#include "sid/support/Status.h"

#include <cstdint>

namespace Sid {

/// Where a seek counts from. Any other value makes `seek` fail with 1.
enum IOSeekDir : int { kSeekFromStart = 2, kSeekFromCurrent = 3, kSeekFromEnd = 4 };

/// The abstract byte stream through which the library reads and writes. Streams live on the heap and
/// are deleted through this interface; whoever creates one, or receives one from `duplicate()`, owns it.
/// One thread uses a stream at a time.
class IOStreamInf {
public:
    IOStreamInf() = default;
    virtual ~IOStreamInf() = default;
    IOStreamInf(const IOStreamInf&) = delete;
    IOStreamInf& operator=(const IOStreamInf&) = delete;

    /// True once a read has met the end of the data.
    virtual bool isEOF() = 0;
    virtual bool isOpen() = 0;
    virtual Status open() = 0;
    virtual Status close() = 0;
    /// The bytes delivered: fewer than `count` at the end or on a failure.
    virtual std::uint32_t read(std::uint8_t* buffer, std::uint32_t count) = 0;
    /// The bytes accepted: fewer than `count` on a failure.
    virtual std::uint32_t write(const std::uint8_t* buffer, std::uint32_t count) = 0;
    virtual Status seek(std::int64_t offset, IOSeekDir direction) = 0;
    /// The position, negative on failure.
    virtual std::int64_t tell() = 0;
    /// A new stream of the same kind over the same data, owned by the caller; null on failure. File and
    /// memory streams come back closed; stdio streams and sub-streams share their source and position.
    virtual IOStreamInf* duplicate() = 0;
    virtual Status getLastError() const = 0;
    virtual const char* getID() const = 0;
};

} // namespace Sid
