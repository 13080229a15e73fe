/*
 * Describes a pixel layout and does the arithmetic that follows from it: pixel type, permitted
 * tile sizes and padded row length. The constructors feed one delegating constructor, which
 * derives the bit count and default tile size from the pixel size. The static helpers work on enum
 * values alone and use their numeric order, so renumbering either enum would break the shifts and
 * the lookup table.
 */
#include <ovin/pixel/DataModel.h>

#include <ovin/base/OVINException.h>

#include <climits>

namespace Ovin {

namespace {

[[noreturn]] void throwUnsupported()
{
    // Thrown by pointer, so handlers must catch a pointer.
    throw new OVINException(AsciiStringBuffer("Unsupported Constructor"));
}

DataModel::TileSize defaultTileSizeFor(DataModelAttributes::BitsPerPixel bpp)
{
    switch (bpp) {
    case DataModelAttributes::kBits1: return DataModel::kTile512;
    case DataModelAttributes::kBits64: return DataModel::kTile128;
    // No tile size suits 128-bit pixels; images refuse to tile them.
    case DataModelAttributes::kBits128: return DataModel::kTileDefault;
    default: return DataModel::kTile256;
    }
}

} // namespace

DataModel::DataModel(DataModelType type, DataType dataType, BitsPerPixel bpp, int bitsUsed)
    : type_(type),
      bitsPerPixel_(bpp),
      dataType_(dataType),
      bitCount_(bitsPerPixel(bpp)),
      bitsUsed_(bitsUsed),
      defaultTileSize_(defaultTileSizeFor(bpp))
{}

DataModel::DataModel(DataModelType type, DataType dataType, BitsPerPixel bpp)
    : DataModel(type, dataType, bpp, bitsPerPixel(bpp))
{}

DataModel::DataModel(DataType dataType, BitsPerPixel bpp, int bitsUsed) : DataModel(kModelData, dataType, bpp, bitsUsed)
{}

DataModel::DataModel()
{
    throwUnsupported();
}

DataModel& DataModel::operator=(const DataModel&)
{
    throwUnsupported();
}

DataModelAttributes::PixelType DataModel::pixelType() const
{
    switch (bitsPerPixel_) {
    case kBits1: return kPixel1;
    case kBits16: return kPixel16;
    case kBits32: return kPixel32;
    case kBits64: return kPixel64;
    case kBits128: return kPixel128;
    default: return kPixel8;
    }
}

DataModel* DataModel::clone() const
{
    return new DataModel(type_, dataType_, bitsPerPixel_, bitsUsed_);
}

bool DataModel::isCompatibleTileSize(TileSize size) const
{
    // One bit per tile size, kTile64 first, for each pixel size.
    static constexpr unsigned kCompatible[] = {0b11000, 0b11110, 0b01110, 0b11111, 0b00111, 0b00000};
    const int sizeBit = static_cast<int>(size);
    const int bpp = static_cast<int>(bitsPerPixel_);
    if (sizeBit < kTile64 || sizeBit > kTile1024 || bpp < kBits1 || bpp > kBits128)
        return false;
    // For 64-bit pixels the mask is 0b00111, so sizes 64, 128 and 256 pass, while 512 (bit 3)
    // fails. The range check above keeps the index and the shift valid.
    return (kCompatible[bpp] >> sizeBit) & 1;
}

bool DataModel::operator==(const DataModel& other) const
{
    // dataType_ takes no part, so models differing only in that compare equal.
    return type_ == other.type_ && bitsPerPixel_ == other.bitsPerPixel_ && bitsUsed_ == other.bitsUsed_;
}

void DataModel::tileSize(TileSize size, int& width, int& height)
{
    // An out-of-range size leaves width and height untouched, so callers should set them
    // beforehand.
    if (size < kTile64 || size > kTile1024)
        return;
    width = height = 64 << size;
}

int DataModel::bitsPerPixel(BitsPerPixel bpp)
{
    if (bpp < kBits1 || bpp > kBits128)
        return 8;
    return bpp == kBits1 ? 1 : 4 << bpp;
}

std::int64_t DataModel::bytesPerRowLong(std::int64_t width, BitsPerPixel bpp)
{
    // The width cap keeps the product within 64 bits: 2^56 pixels of 16 bytes make 2^60.
    if (width <= 0 || bpp < kBits1 || bpp > kBits128 || width > (std::int64_t(1) << 56))
        return 0;
    const std::int64_t bytes = bpp == kBits1 ? (width + 7) / 8 : width * (bitsPerPixel(bpp) / 8);
    // Rows are padded to a multiple of 8 bytes: 65 one-bit pixels need 9 bytes and take 16.
    return (bytes + 7) & ~std::int64_t(7);
}

int DataModel::bytesPerRow(int width, BitsPerPixel bpp)
{
    const std::int64_t bytes = bytesPerRowLong(width, bpp);
    if (bytes > INT_MAX)
        throw new OVINException(AsciiStringBuffer("Row too large"));
    return static_cast<int>(bytes);
}

} // namespace Ovin
