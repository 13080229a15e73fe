#pragma once

#include "sid/support/FileSpec.h"
#include "sid/support/IOStream.h"

#include <cstdarg>
#include <cstdint>

namespace Sid {

/// Helpers over streams. Streams made here belong to the caller, who releases them with `closeStream`.
class IOStreamUtils {
public:
    /// An opened `IOFileStream` (files below 2 GiB), or null.
    static IOStreamInf* openFileStream(const FileSpec& spec, const char* mode);
    static IOStreamInf* openFileStreamR(const FileSpec& spec) { return openFileStream(spec, "rb"); }
    static IOStreamInf* openFileStreamW(const FileSpec& spec) { return openFileStream(spec, "wb"); }
    static IOStreamInf* openFileStreamR(const char* path);
    static IOStreamInf* openFileStreamW(const char* path);
    /// The same with an `IOFile64Stream`, for files of any size.
    static IOStreamInf* openFile64Stream(const FileSpec& spec, const char* mode);
    static IOStreamInf* openFile64StreamR(const FileSpec& spec) { return openFile64Stream(spec, "rb"); }
    static IOStreamInf* openFile64StreamW(const FileSpec& spec) { return openFile64Stream(spec, "wb"); }
    static IOStreamInf* openFile64StreamR(const char* path);
    static IOStreamInf* openFile64StreamW(const char* path);
    /// An open, empty memory stream of 4096 bytes growing by 1.6.
    static IOStreamInf* openTempStream();
    /// Closes and deletes the stream, nulls the pointer and returns the status of the close.
    static Status closeStream(IOStreamInf*& stream);

    /// The stream's length, its position restored; -1 on failure.
    static std::int64_t getEndPos(IOStreamInf& stream);
    /// From the source's position to its end; 1 when a write falls short.
    static Status copyStream(IOStreamInf& dst, IOStreamInf& src);
    /// At most `count` bytes; a failing stream's last error.
    static Status copyStream(IOStreamInf& dst, IOStreamInf& src, std::int64_t count);
    /// 0 when both hold the same bytes from their starts, else 1; positions restored.
    static Status compareStreams(IOStreamInf& a, IOStreamInf& b);
    /// A duplicate opened at the same position (or unopened, as the stream is), or null.
    static IOStreamInf* clone(IOStreamInf& stream);
    static Status copyToFile(IOStreamInf& stream, const FileSpec& spec);

    /// Formatted text into the stream: the bytes written, 0 for empty text, -1 on failure.
    [[gnu::format(printf, 2, 0)]] static int vprint(IOStreamInf& stream, const char* format, std::va_list args);
    [[gnu::format(printf, 2, 3)]] static int print(IOStreamInf& stream, const char* format, ...);
};

} // namespace Sid
