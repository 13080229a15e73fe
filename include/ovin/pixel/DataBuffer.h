#pragma once

#include <ovin/base/Export.h>

namespace Ovin {

/// An owned byte buffer, the unit in which rows pass through the row pipeline. Its memory comes from the imaging
/// session's general allocator. Derived classes may wrap memory that they do not own.
class OVIN_API DataBuffer {
public:
    /// Empty: no bytes, null data.
    DataBuffer() = default;
    /// `bytes` bytes of undefined content; a count below 1 gives an empty buffer. Throws `std::bad_alloc`.
    explicit DataBuffer(int bytes);
    DataBuffer(const DataBuffer& other);
    virtual ~DataBuffer();

    virtual int numBytes() const { return numBytes_; }
    virtual unsigned char* dataPtr() { return data_; }
    virtual const unsigned char* dataPtr() const { return data_; }
    /// Gives the old block back and takes a new one of `bytes` bytes of undefined content; a count below 1 leaves
    /// the buffer empty. Throws `std::bad_alloc`, leaving the buffer empty.
    virtual void setSize(int bytes);
    /// A copy of `other`'s bytes; nothing happens when both share one block. Throws `std::bad_alloc`, leaving this
    /// buffer as it was.
    virtual DataBuffer& operator=(const DataBuffer& other);

protected:
    /// For derived classes that manage `data` themselves; this base never frees it while `owned` is false.
    DataBuffer(unsigned char* data, int bytes, bool owned) : numBytes_(bytes), data_(data), owned_(owned) {}

private:
    void release();

    int numBytes_ = 0;
    unsigned char* data_ = nullptr;
    bool owned_ = true;
};

} // namespace Ovin
