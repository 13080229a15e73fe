#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace Ovin {

/// Reads a value in the machine's byte order from any address.
template <class T> T loadUnaligned(const void* from)
{
    T value;
    std::memcpy(&value, from, sizeof value);
    return value;
}

/// Writes a value in the machine's byte order to any address.
template <class T> void storeUnaligned(void* to, T value)
{
    std::memcpy(to, &value, sizeof value);
}

/// An integer or floating-point value with its bytes reversed.
template <class T> constexpr T byteSwapped(T value)
{
    static_assert(std::is_arithmetic_v<T> && sizeof(T) <= 8);
    if constexpr (sizeof(T) == 1)
        return value;
    else if constexpr (sizeof(T) == 2)
        return std::bit_cast<T>(__builtin_bswap16(std::bit_cast<std::uint16_t>(value)));
    else if constexpr (sizeof(T) == 4)
        return std::bit_cast<T>(__builtin_bswap32(std::bit_cast<std::uint32_t>(value)));
    else
        return std::bit_cast<T>(__builtin_bswap64(std::bit_cast<std::uint64_t>(value)));
}

/// Reverses in place the bytes of each of `count` values at `at`, `Word` being an unsigned integer of their size.
/// Floating-point values pass as that integer, so that no bit pattern changes on the way. A count below 1 does
/// nothing.
template <class Word> void byteSwapEach(void* at, std::ptrdiff_t count)
{
    static_assert(std::is_unsigned_v<Word>);
    auto* bytes = static_cast<unsigned char*>(at);
    for (std::ptrdiff_t i = 0; i < count; ++i, bytes += sizeof(Word))
        storeUnaligned(bytes, byteSwapped(loadUnaligned<Word>(bytes)));
}

/// Reads a field stored in the given byte order from any address.
template <class T> T loadField(const void* from, std::endian order)
{
    const T value = loadUnaligned<T>(from);
    return order == std::endian::native ? value : byteSwapped(value);
}

/// Writes a field in the given byte order to any address.
template <class T> void storeField(void* to, T value, std::endian order)
{
    storeUnaligned(to, order == std::endian::native ? value : byteSwapped(value));
}

template <class T> T loadBigEndian(const void* from)
{
    return loadField<T>(from, std::endian::big);
}

template <class T> T loadLittleEndian(const void* from)
{
    return loadField<T>(from, std::endian::little);
}

template <class T> void storeBigEndian(void* to, T value)
{
    storeField(to, value, std::endian::big);
}

template <class T> void storeLittleEndian(void* to, T value)
{
    storeField(to, value, std::endian::little);
}

} // namespace Ovin
