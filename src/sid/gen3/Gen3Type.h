/*
 * Defines the integer codes of the container and the static functions that translate sample types
 * and colour spaces to and from the image layer. The codes have explicit values because they also
 * serve as table positions or search keys, so a renumbering here has to be matched in the tables
 * behind Gen3Type.
 */
#pragma once

#include "sid/gen3/Gen3ColorTransformSupport.h"
#include "sid/support/Pixel.h"

#include <cstdint>

// The container's own codes for sample types, colour spaces and coding choices, and their translation
// to those of the image layer.

namespace Sid {

// The values are row numbers in the sample-type table. Rows 1 to 4 exist there without a name here
// and have no image equivalent.
enum Gen3DataType : int {
    kGen3DataNone = 0,
    kGen3DataUint8 = 5,
    kGen3DataSint8 = 6,
    kGen3DataUint16 = 7,
    kGen3DataSint16 = 8,
    kGen3DataUint32 = 9,
    kGen3DataSint32 = 10,
    kGen3DataUint64 = 11,
    kGen3DataSint64 = 12,
    kGen3DataUint24 = 13,
    kGen3DataUint48 = 14,
};

enum Gen3ColorSpace : int {
    kGen3ColorNone = 0,
    kGen3ColorGray = 1,
    kGen3ColorFourBand = 4,
    kGen3ColorMultiband = 5,
    kGen3ColorYIQ = 8,
    kGen3ColorYIQK = 9,
    kGen3ColorRGB = 10,
    kGen3ColorCMYK = 11,
    kGen3ColorRGBK = 12,
};

enum Gen3WaveletType : int { kGen3Wavelet53 = 0 };
enum Gen3BoundaryCondition : int { kGen3BoundarySymmetric = 0 };
// The two ends of a range of codes, 1 to 5, not the full list.
enum Gen3BacType : int { kGen3BacFirst = 1, kGen3BacLast = 5 };
enum Gen3SubblockType : int { kGen3SubblockPlain = 0 };

enum Gen3PlanesetOrder : int { kGen3OrderNone = 0, kGen3OrderPipe = 1, kGen3OrderSubbandMajor = 5 };
// Zero is a real style here, unlike in the order enum above, so the unset state needs its own
// value, 5.
enum Gen3PlanesetStyle : int {
    kGen3StyleInterleaved = 0,
    kGen3StyleDataFirst = 2,
    kGen3StyleRasterBlock = 3,
    kGen3StyleNotSet = 5,
};

enum Gen3MemoryModel : int { kGen3MemoryFull = 2, kGen3MemoryPartial = 3, kGen3MemoryDefault = 4 };

class Gen3Type {
public:
    static std::uint8_t getNumBits(Gen3DataType type);
    // Storage bytes, rounded up: the 24-bit type takes 32 bits and so 4 bytes, and an unknown type
    // gives 0.
    static std::uint8_t getNumBytes(Gen3DataType type) { return static_cast<std::uint8_t>((getNumBits(type) + 7) / 8); }
    static std::uint8_t getNumBitsPrecision(Gen3DataType type);
    static bool isSigned(Gen3DataType type);
    static SampleType toSDK(Gen3DataType type);
    static Gen3DataType toGen3(SampleType type);
    static Gen3DataType getDataTypeFromBitsPrecision(std::uint8_t bits);

    static std::uint16_t getNumBands(Gen3ColorSpace space);
    static ColorSpace toSDK(Gen3ColorSpace space);
    static Gen3ColorSpace toGen3(ColorSpace space);
};

} // namespace Sid
