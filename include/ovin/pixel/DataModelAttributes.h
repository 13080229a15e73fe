#pragma once

#include <ovin/base/Export.h>

namespace Ovin {

/// The abstract description of a pixel layout. Codecs decide whether they can encode an image by these seven
/// queries alone.
class OVIN_API DataModelAttributes {
public:
    /// Which model interprets a pixel.
    enum DataModelType : int {
        kModelData = 0, ///< plain data, no colour interpretation
        kModelRgb = 1,  ///< 8 bits a channel, RGB or RGBA
        kModelPalette = 2,
        kModelGray = 3,
        kModelBitonal = 4,
        kModelRgb5b = 5,  ///< 16-bit RGB with 5-bit channels
        kModelRgb10 = 6,  ///< 32-bit RGB with 10-bit channels
        kModelRgb16i = 7, ///< four 16-bit integer channels
        kModelRgb16f = 8, ///< four half-float channels
        kModelRgb32f = 9, ///< four float channels
        kModelGray16i = 10,
        kModelGray16f = 11,
        kModelGray32f = 12,
    };

    /// The storage size of one pixel.
    enum BitsPerPixel : int { kBits1 = 0, kBits8 = 1, kBits16 = 2, kBits32 = 3, kBits64 = 4, kBits128 = 5 };

    /// The kind of sample. Values 1 and 2 mean nothing here.
    enum DataType : int {
        kDataNone = 0, ///< no sample interpretation, as the 1-bit model of an empty image
        kDataUnsigned = 3,
        kDataSigned = 4,
        kDataHalf = 5,
        kDataFloat = 6,
        kDataBitFields = 7, ///< channels packed in bit fields
    };

    /// The meaning of an `ImagePixel`'s value bytes. Value 10 is reported by no model.
    enum PixelType : int {
        kPixel1 = 0,        ///< byte 0, one bit of data
        kPixel8 = 1,        ///< byte 0
        kPixel16 = 2,       ///< bytes 0-1
        kPixel32 = 3,       ///< bytes 0-3
        kPixel64 = 4,       ///< bytes 0-7
        kPixel128 = 5,      ///< bytes 0-15
        kPixelBitonal = 6,  ///< byte 0, 0 black or 1 white
        kPixelGray = 7,     ///< byte 0, gray level
        kPixelPalette = 8,  ///< byte 0, palette index
        kPixelRgba = 9,     ///< bytes 0-3: red, green, blue, alpha
        kPixelGray16i = 11, ///< bytes 0-1
        kPixelGray16f = 12, ///< bytes 0-1, a half float
        kPixelGray32f = 13, ///< bytes 0-3, a float
    };

    /// The memory order of RGB channels; alpha, where present, comes last.
    enum ChannelOrder : int { kOrderNone = 0, kOrderRgba = 1, kOrderBgra = 2 };

    /// The packing of 16-bit RGB.
    enum BitFields : int { kFieldsNone = 0, kFields555 = 1, kFields565 = 2 };

    virtual BitsPerPixel bitsPerPixel() const = 0;
    virtual int bitsUsedPerPixel() const = 0;
    virtual DataModelType dataModelType() const = 0;
    virtual PixelType pixelType() const = 0;
    virtual DataType dataType() const = 0;
    virtual BitFields bitFields() const = 0;
    virtual ChannelOrder channelOrder() const = 0;
    virtual ~DataModelAttributes() = default;

protected:
    DataModelAttributes() = default;
    DataModelAttributes(const DataModelAttributes&) = default;
    DataModelAttributes& operator=(const DataModelAttributes&) = default;
};

/// The channel count that the RGB model constructors take.
class OVIN_API RgbModelAttributes {
public:
    enum Channels : int {
        kThreeChannels = 0, ///< red, green, blue
        kFourChannels = 1,  ///< red, green, blue, alpha
    };
};

} // namespace Ovin
