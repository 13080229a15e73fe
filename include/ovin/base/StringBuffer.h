#pragma once

#include <ovin/base/Export.h>

namespace Ovin {

/// A counted byte array tagged with the encoding of its bytes; the buffer owns the array.
/// Texts count their terminator: one byte for 8-bit text, four for wide text.
class OVIN_API StringBuffer {
public:
    /// Types 0 and 1 are treated alike, and so are 2 and 3.
    enum CharacterType : int {
        kEightBit = 0,
        kEightBitOther = 1,
        kWide = 2, ///< 4-byte wide characters
        kWideOther = 3,
        kMultiByte = 4, ///< the platform's multibyte encoding
    };

    /// No bytes and no array.
    StringBuffer();
    /// `numBytes` zero bytes.
    StringBuffer(int numBytes, CharacterType type);
    /// A copy of `numBytes` bytes from `bytes`; with null `bytes`, that many zero bytes.
    StringBuffer(int numBytes, const unsigned char* bytes, CharacterType type);
    StringBuffer(const StringBuffer& other);
    StringBuffer& operator=(const StringBuffer& other);
    virtual ~StringBuffer();

    /// The bytes, owned by the buffer; null when there is no array.
    virtual const unsigned char* data() const;
    virtual int numDataBytes() const;
    virtual CharacterType type() const;

    /// Copies bytes, count and type of `other`.
    virtual void set(const StringBuffer& other);
    /// Replaces the contents by a new array of `numBytes` bytes, copied from `bytes` or zero when it is null.
    /// A negative count or a failed allocation leaves the buffer without bytes; nothing is thrown.
    virtual void set(int numBytes, const unsigned char* bytes, CharacterType type);
    /// True when there are no bytes or all of them are 0.
    virtual bool isZero() const;

    /// Equal when both hold an array, of the same type, count and bytes; a buffer without an array equals nothing.
    bool operator==(const StringBuffer& other) const;
    bool operator!=(const StringBuffer& other) const { return !(*this == other); }

    /// The size in bytes of the terminated `text`, terminator included; 0 for an unknown type or null text.
    static int bytesInString(const unsigned char* text, CharacterType type);
    /// Makes `to` a copy of `from`. This platform has one 8-bit encoding, so bytes and type stay as they are.
    static void convertString(const StringBuffer& from, StringBuffer& to, CharacterType type);
    static CharacterType defaultCharacterType() { return kEightBit; }

private:
    int count_ = 0;
    unsigned char* bytes_ = nullptr;
    CharacterType type_ = kEightBit;
};

/// A buffer of 8-bit text (type 0) that keeps the terminating NUL in its count.
class OVIN_API AsciiStringBuffer : public StringBuffer {
public:
    /// The empty text: one zero byte.
    AsciiStringBuffer();
    /// A copy of `text` and its terminator; null counts as the empty text.
    AsciiStringBuffer(const char* text);
    AsciiStringBuffer(const AsciiStringBuffer& other) = default;
    AsciiStringBuffer& operator=(const AsciiStringBuffer& other) = default;
    ~AsciiStringBuffer() override;

    using StringBuffer::set;
    virtual void set(const char* text);
};

} // namespace Ovin
