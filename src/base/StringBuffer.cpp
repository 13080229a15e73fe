/*
 * Keeps a counted byte array with a character type in an allocation that the buffer owns. Filling
 * and copying lead to set(), which builds the new array before it deletes the old one and then
 * updates pointer, count and type together. A null array, left by a negative count or a failed
 * allocation, goes with a count of 0 and is distinct from an array of no bytes. AsciiStringBuffer
 * adds the way in from a C string.
 */
#include <ovin/base/StringBuffer.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace Ovin {

namespace {

/// A new array of `count` bytes, copied from `bytes` or zeroed; null when it cannot be had.
unsigned char* newBytes(int count, const unsigned char* bytes)
{
    // A count of 0 still allocates below, so its result is non-null and can be told from a
    // failure.
    if (count < 0)
        return nullptr;
    auto* array = new (std::nothrow) unsigned char[static_cast<std::size_t>(count)];
    if (array == nullptr || count == 0)
        return array;
    if (bytes != nullptr)
        std::memcpy(array, bytes, static_cast<std::size_t>(count));
    else
        std::memset(array, 0, static_cast<std::size_t>(count));
    return array;
}

/// Units of `unitSize` bytes up to the first all-zero one, which is counted; the units need no alignment.
int bytesUpToZeroUnit(const unsigned char* text, int unitSize)
{
    // For 4-byte units the bytes 41 00 00 00 00 00 00 00 give 8: the unit at 0 is not all zero,
    // the one at 4 is. The text must hold such a unit, as nothing else ends the loop. A size
    // beyond int gives 0.
    for (long long at = 0;; at += unitSize) {
        if (std::all_of(text + at, text + at + unitSize, [](unsigned char byte) { return byte == 0; }))
            return at + unitSize > 0x7FFFFFFF ? 0 : static_cast<int>(at + unitSize);
    }
}

} // namespace

StringBuffer::StringBuffer() = default;

StringBuffer::StringBuffer(int numBytes, CharacterType type)
{
    set(numBytes, nullptr, type);
}

StringBuffer::StringBuffer(int numBytes, const unsigned char* bytes, CharacterType type)
{
    set(numBytes, bytes, type);
}

StringBuffer::StringBuffer(const StringBuffer& other)
{
    set(other);
}

StringBuffer& StringBuffer::operator=(const StringBuffer& other)
{
    if (this != &other)
        set(other);
    return *this;
}

StringBuffer::~StringBuffer()
{
    delete[] bytes_;
}

const unsigned char* StringBuffer::data() const
{
    return bytes_;
}

int StringBuffer::numDataBytes() const
{
    return count_;
}

StringBuffer::CharacterType StringBuffer::type() const
{
    return type_;
}

void StringBuffer::set(const StringBuffer& other)
{
    if (&other == this)
        return;
    // Passing the null array on would make the other set() allocate one of no bytes, so a null
    // buffer is copied here as null.
    if (other.bytes_ == nullptr) {
        delete[] bytes_;
        bytes_ = nullptr;
        count_ = 0;
        type_ = other.type_;
        return;
    }
    set(other.count_, other.bytes_, other.type_);
}

void StringBuffer::set(int numBytes, const unsigned char* bytes, CharacterType type)
{
    // The new array is filled before the old one goes, so `bytes` may point into this buffer.
    unsigned char* array = newBytes(numBytes, bytes);
    delete[] bytes_;
    bytes_ = array;
    count_ = array != nullptr ? numBytes : 0;
    type_ = type;
}

bool StringBuffer::isZero() const
{
    return count_ < 1 || std::all_of(bytes_, bytes_ + count_, [](unsigned char byte) { return byte == 0; });
}

// A null array equals nothing, not even itself; two arrays of no bytes with the same type are
// equal.
bool StringBuffer::operator==(const StringBuffer& other) const
{
    return bytes_ != nullptr && other.bytes_ != nullptr && type_ == other.type_ && count_ == other.count_ &&
           std::equal(bytes_, bytes_ + count_, other.bytes_);
}

int StringBuffer::bytesInString(const unsigned char* text, CharacterType type)
{
    if (text == nullptr)
        return 0;
    switch (type) {
    case kEightBit:
    case kEightBitOther:
    case kMultiByte: return bytesUpToZeroUnit(text, 1);
    case kWide:
    case kWideOther: return bytesUpToZeroUnit(text, 4);
    }
    return 0;
}

void StringBuffer::convertString(const StringBuffer& from, StringBuffer& to, CharacterType /*type*/)
{
    to.set(from);
}

AsciiStringBuffer::AsciiStringBuffer()
{
    AsciiStringBuffer::set("");
}

AsciiStringBuffer::AsciiStringBuffer(const char* text)
{
    AsciiStringBuffer::set(text);
}

AsciiStringBuffer::~AsciiStringBuffer() = default;

void AsciiStringBuffer::set(const char* text)
{
    if (text == nullptr)
        text = "";
    const std::size_t length = std::strlen(text);
    // The terminator is counted, so "abc" takes 4 bytes. A length whose count would not fit an int
    // is passed on as -1, which leaves a null array.
    if (length >= 0x7FFFFFFF) {
        StringBuffer::set(-1, nullptr, kEightBit);
        return;
    }
    StringBuffer::set(static_cast<int>(length + 1), reinterpret_cast<const unsigned char*>(text), kEightBit);
}

} // namespace Ovin
