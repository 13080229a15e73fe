#pragma once

#include <ovin/base/Export.h>
#include <ovin/pixel/DataModelAttributes.h>

#include <cstdint>

namespace Ovin {

/// A pixel layout: model type, bits per pixel, data type, bits used and default tile size. The base of every
/// colour model, and itself the plain-data model. Copy with `clone()`; assignment throws.
class OVIN_API DataModel : public DataModelAttributes {
public:
    /// Square tile edges. `kTileRecommended` and `kTileDefault` name no size: an image given either chooses its
    /// own.
    enum TileSize : int {
        kTile64 = 0,
        kTile128 = 1,
        kTile256 = 2,
        kTile512 = 3,
        kTile1024 = 4,
        kTileRecommended = 5,
        kTileDefault = 6,
    };

    DataModel(DataModelType type, DataType dataType, BitsPerPixel bpp, int bitsUsed);
    DataModel(DataModelType type, DataType dataType, BitsPerPixel bpp);
    /// A plain-data model.
    DataModel(DataType dataType, BitsPerPixel bpp, int bitsUsed);
    /// Not supported: throws `OVINException*` "Unsupported Constructor".
    DataModel();
    DataModel(const DataModel&) = default;
    /// Not supported: throws `OVINException*` "Unsupported Constructor".
    DataModel& operator=(const DataModel&);
    ~DataModel() override = default;

    BitsPerPixel bitsPerPixel() const override { return bitsPerPixel_; }
    int bitsUsedPerPixel() const override { return bitsUsed_; }
    DataModelType dataModelType() const override { return type_; }
    PixelType pixelType() const override;
    DataType dataType() const override { return dataType_; }
    BitFields bitFields() const override { return kFieldsNone; }
    ChannelOrder channelOrder() const override { return kOrderNone; }

    /// A new plain model of the same type, data type, size and bits used; the caller deletes it.
    virtual DataModel* clone() const;
    virtual TileSize defaultTileSize() const { return defaultTileSize_; }
    virtual bool isCompatibleTileSize(TileSize size) const;
    virtual bool isCompatibleDataSize(BitsPerPixel bpp) const { return bpp == bitsPerPixel_; }
    /// Compares the stored model type, bits per pixel and bits used; nothing else.
    virtual bool operator==(const DataModel& other) const;
    virtual bool operator!=(const DataModel& other) const { return !(*this == other); }

    /// Sets both to the edge of a fixed size; other values leave them unchanged.
    static void tileSize(TileSize size, int& width, int& height);
    /// 1 to 128; a value outside the enumeration gives 8.
    static int bitsPerPixel(BitsPerPixel bpp);
    /// The bytes of a row of `width` pixels, rounded up to a multiple of 8, in 64 bits. A negative width or an
    /// unknown size gives 0.
    static std::int64_t bytesPerRowLong(std::int64_t width, BitsPerPixel bpp);
    /// The same as an int, the size of every row buffer, tile row and stride. Throws `OVINException*` when the row
    /// does not fit an int; images refuse such widths before they ask.
    static int bytesPerRow(int width, BitsPerPixel bpp);

private:
    DataModelType type_;
    BitsPerPixel bitsPerPixel_;
    DataType dataType_;
    int bitCount_;
    int bitsUsed_;
    TileSize defaultTileSize_;
};

} // namespace Ovin
