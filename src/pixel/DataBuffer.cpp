/*
 * Holds a run of raw bytes that is either allocated here or borrowed from a caller, with owned_
 * telling which. Every change of storage goes through release(), which frees only an owned block.
 * Copies are deep, even when the source is borrowed.
 */
#include <ovin/pixel/DataBuffer.h>

#include <ovin/runtime/HeapOperators.h>

#include <cstring>

namespace Ovin {

namespace {

unsigned char* takeBlock(int bytes)
{
    return bytes > 0 ? static_cast<unsigned char*>(HeapOperators::allocRawMem(static_cast<std::size_t>(bytes)))
                     : nullptr;
}

} // namespace

DataBuffer::DataBuffer(int bytes) : numBytes_(bytes > 0 ? bytes : 0), data_(takeBlock(bytes)) {}

DataBuffer::DataBuffer(const DataBuffer& other)
    : numBytes_(other.numBytes() > 0 ? other.numBytes() : 0), data_(takeBlock(other.numBytes()))
{
    if (data_)
        std::memcpy(data_, other.dataPtr(), static_cast<std::size_t>(numBytes_));
}

DataBuffer::~DataBuffer()
{
    release();
}

void DataBuffer::release()
{
    if (owned_)
        HeapOperators::freeRawMem(data_);
    data_ = nullptr;
    numBytes_ = 0;
    // Borrowed memory is left alone above, and the flag returns to true because setSize() and
    // operator= install a fresh block without setting it themselves.
    owned_ = true;
}

void DataBuffer::borrow(unsigned char* data, int bytes)
{
    release();
    data_ = data;
    numBytes_ = data ? bytes : 0;
    owned_ = false;
}

void DataBuffer::setSize(int bytes)
{
    release();
    data_ = takeBlock(bytes);
    numBytes_ = data_ ? bytes : 0;
}

DataBuffer& DataBuffer::operator=(const DataBuffer& other)
{
    if (this == &other || dataPtr() == other.dataPtr())
        return *this;
    const int bytes = other.numBytes();
    unsigned char* block = takeBlock(bytes);
    if (block)
        std::memcpy(block, other.dataPtr(), static_cast<std::size_t>(bytes));
    // The bytes are copied before the old block goes, since the source may borrow part of it.
    release();
    data_ = block;
    numBytes_ = block ? bytes : 0;
    return *this;
}

} // namespace Ovin
