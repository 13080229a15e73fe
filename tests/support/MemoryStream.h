/*
 * Holds a byte vector and plays it back or extends it, depending on the mode given to open(); a
 * new stream is closed and refuses both. Reads advance a position shared with seek(), while writes
 * append at the end whatever the position, and opening does not clear earlier bytes.
 */
#pragma once

#include <ovin/codec/DataStreamInterface.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace Testing {

/// A seekable stream over bytes in memory.
class MemoryStream final : public Ovin::SeekableDataStreamInterface {
public:
    explicit MemoryStream(std::vector<std::uint8_t> bytes = {}) : bytes_(std::move(bytes)) {}

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

    bool read(int count, unsigned char* buffer, int& got) override
    {
        if (mode_ != kStreamRead || count < 0 || !buffer) {
            got = -1;
            return false;
        }
        // Near the end the rest is delivered and the answer is false: with 10 bytes and position
        // 8, asking for 4 gives 2.
        got = std::min(count, int(bytes_.size()) - position_);
        if (got > 0)
            std::memcpy(buffer, bytes_.data() + position_, std::size_t(got));
        position_ += got;
        return got == count;
    }
    bool write(int count, const unsigned char* buffer) override
    {
        if (mode_ != kStreamWrite || count < 0 || !buffer)
            return false;
        bytes_.insert(bytes_.end(), buffer, buffer + count);
        return true;
    }
    bool open(StreamMode mode) override
    {
        mode_ = mode;
        position_ = 0;
        return mode != kStreamClosed;
    }
    bool reset() override
    {
        position_ = 0;
        return mode_ == kStreamRead;
    }
    void close() override { mode_ = kStreamClosed; }
    int seek(int offset, SeekBase base) override
    {
        const int from = base == kSeekStart ? 0 : base == kSeekEnd ? int(bytes_.size()) : position_;
        // Compares without adding first, so a huge offset cannot overflow. With 10 bytes, from 4,
        // offsets -4 to 6 pass; a refused seek leaves the position alone.
        if (offset < -from || offset > int(bytes_.size()) - from)
            return -1;
        return position_ = from + offset;
    }

private:
    std::vector<std::uint8_t> bytes_;
    StreamMode mode_ = kStreamClosed;
    int position_ = 0;
};

} // namespace Testing
