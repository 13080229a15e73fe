#pragma once

#include <ovin/base/Export.h>

namespace Ovin {

/// A byte stream through which a codec reads or writes without a file. Streams are used by one thread
/// at a time.
class OVIN_API DataStreamInterface {
public:
    enum StreamMode : int { kStreamClosed = 0, kStreamRead = 1, kStreamWrite = 2 };

    virtual ~DataStreamInterface() = default;

    /// Reads up to `count` bytes into `buffer` and stores the number delivered in `got`. True only when
    /// all `count` bytes were delivered; on failure `got` is -1 or the bytes that could be read.
    virtual bool read(int count, unsigned char* buffer, int& got) = 0;
    /// True when all `count` bytes were written.
    virtual bool write(int count, const unsigned char* buffer) = 0;
    virtual bool open(StreamMode mode) = 0;
    /// Back to the first byte; reading streams only.
    virtual bool reset() = 0;
    /// Harmless on a stream that is already closed.
    virtual void close() = 0;

protected:
    DataStreamInterface() = default;
    DataStreamInterface(const DataStreamInterface&) = default;
    DataStreamInterface& operator=(const DataStreamInterface&) = default;
};

/// A stream that can also move its position. The TIFF codec reads only such streams.
class OVIN_API SeekableDataStreamInterface : public DataStreamInterface {
public:
    enum SeekBase : int { kSeekStart = 0, kSeekEnd = 1, kSeekCurrent = 2 };

    /// Moves by `offset` from `base` and returns the new position counted from the start, or -1 when
    /// the stream cannot move there. `seek(0, kSeekCurrent)` only reports the position.
    virtual int seek(int offset, SeekBase base) = 0;
};

} // namespace Ovin
