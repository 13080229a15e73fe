#pragma once

#include <ovin/base/Export.h>

#include <cstdint>

/// Byte-order reversal of stored values, in place for arrays; a count below 1 changes nothing.
class OVIN_API TiffUtils {
public:
    TiffUtils() = delete;

    static void swabnd(double* values, int count);
    static void swabnl(std::uint32_t* values, int count);
    static void swabns(unsigned short* values, int count);
    static void swabn(unsigned short* values, unsigned short count);
    static std::uint32_t swab1l(std::uint32_t value);
    static unsigned short swab1(unsigned short value);
};
