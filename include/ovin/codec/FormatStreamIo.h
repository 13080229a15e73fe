#pragma once

#include <ovin/base/Export.h>
#include <ovin/codec/DataStreamInterface.h>

#include <array>
#include <cstdio>
#include <string>

namespace Ovin {
class FileSpecifier;
}

/// A buffered, seekable stream over a file, through which a host hands a file to a codec's streaming interface.
/// The stream remembers its file, so a stream closed after reading can be opened for reading again, at the start.
/// Used by one thread at a time.
class OVIN_API FormatStreamIo : public Ovin::SeekableDataStreamInterface {
public:
    static constexpr int kBufferBytes = 4096;

    /// Closed, naming no file.
    FormatStreamIo();
    /// Opens `file` for reading, as `open(file, false)`.
    explicit FormatStreamIo(const Ovin::FileSpecifier& file);
    FormatStreamIo(const FormatStreamIo&) = delete;
    FormatStreamIo& operator=(const FormatStreamIo&) = delete;
    /// Closes a file left open.
    ~FormatStreamIo() override;

    /// Only `count` bytes in full count as success; otherwise `got` is -1. Reading streams only.
    bool read(int count, unsigned char* buffer, int& got) override;
    /// Writing streams only.
    bool write(int count, const unsigned char* buffer) override;
    /// Opens the stream's file in `mode`, at its start. A file opened for writing is not reopened for reading
    /// or writing once closed; one opened for reading is. True when the stream is now open in `mode`.
    bool open(StreamMode mode) override;
    /// Back to the first byte; reading streams only.
    bool reset() override;
    void close() override;
    /// The new position from the start, or -1 when the stream is closed or cannot move there.
    int seek(int offset, SeekBase base) override;
    /// Acts only while closed: opens the path for writing (created or emptied) or for reading. Throws
    /// `OVINException*` "Bad File name. Cannot open file." when the file cannot be opened.
    virtual void open(const Ovin::FileSpecifier& file, bool write);

private:
    void releaseFile();

    std::FILE* file_ = nullptr;
    StreamMode mode_ = kStreamClosed;
    int cursor_ = 0;
    int available_ = 0;
    std::array<unsigned char, kBufferBytes> buffer_{};
    std::string path_;
    bool openedForWriting_ = false;
};
