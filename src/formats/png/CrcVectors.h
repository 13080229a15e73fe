#pragma once

#include <cstddef>
#include <cstdint>

/// The CRC-32 of PNG chunks and zlib, continued from `crc` over `bytes`: the same value as zlib's `crc32`, by
/// carry-less multiplication where the processor has it.
std::uint32_t crc32Vector(std::uint32_t crc, const unsigned char* bytes, std::size_t count);
