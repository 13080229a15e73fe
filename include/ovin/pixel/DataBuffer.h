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
    /// Gives back a block of its own, if any, and points at `bytes` bytes of `data`, which it will not free.
    void borrow(unsigned char* data, int bytes);

private:
    void release();

    int numBytes_ = 0;
    unsigned char* data_ = nullptr;
    bool owned_ = true;
};

/// A window of `bytes` bytes on memory that the caller owns and keeps alive, such as one row of an image in caller
/// memory, so that a row provider writes straight into it. It neither allocates nor frees that memory; a
/// `setSize` or assignment gives it a block of its own, freed as usual.
class OVIN_API StaticBuffer : public DataBuffer {
public:
    StaticBuffer(unsigned char* data, int bytes) : DataBuffer(data, data && bytes > 0 ? bytes : 0, false) {}
    using DataBuffer::operator=;

    /// Moves the window to `data`, keeping its byte count.
    void setDataPtr(unsigned char* data) { borrow(data, numBytes()); }
};

} // namespace Ovin
