#pragma once

#include "sid/gen3/Gen3Type.h"
#include "sid/support/Geometry.h"
#include "sid/support/Status.h"

#include <cstdint>
#include <vector>

// What a generation-3 image is: its size, bands, levels, sub-block size, sample range, colour and coding
// choices, the part of it that the file presents, and the sub-band table derived from these.

namespace Sid {

/// One sub-band of the decomposition, with its grid of sub-blocks.
struct Gen3SubbandInfo {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t subblockRows = 0;
    std::uint16_t subblockColumns = 0;
};

/// An entry of a container's image list.
enum Gen3ImageType : int { kGen3ImageNone = 0, kGen3ImageCoded = 2, kGen3ImageEmbeddedGen2 = 3 };

class Gen3ImageDesc {
public:
    Gen3ImageDesc() = default;
    Gen3ImageDesc(std::uint32_t number, Gen3ImageType type) : number_(number), type_(type) {}
    bool operator==(const Gen3ImageDesc&) const = default;
    std::uint32_t getNumber() const { return number_; }
    Gen3ImageType getType() const { return type_; }
    void setType(Gen3ImageType type) { type_ = type; }

private:
    std::uint32_t number_ = 0;
    Gen3ImageType type_ = kGen3ImageNone;
};

class Gen3ImageInfo {
public:
    /// Throws `UtilException` 8 when the sub-band table cannot be made. The block size must not be 0.
    Gen3ImageInfo(std::uint32_t imageNumber, std::uint32_t width, std::uint32_t height, std::uint32_t levels,
                  std::uint16_t bands, std::uint8_t planesPerBand, std::uint16_t blockSize, Gen3DataType dataType,
                  std::int32_t rangeMin, std::int32_t rangeMax, Gen3ColorSpace colorSpace,
                  Gen3ColorSpace secondColorSpace, Gen3ColorTransform colorTransform, Gen3WaveletType wavelet,
                  Gen3SubblockType subblockType, std::uint32_t subblockParameter, Gen3BacType bacType,
                  Gen3BoundaryCondition boundary, bool optimizable, Gen3PlanesetOrder order, Gen3PlanesetStyle style);
    Gen3ImageInfo(const Gen3ImageInfo& other);
    Gen3ImageInfo& operator=(const Gen3ImageInfo& other) = default;
    /// Every stored field; the table follows from them.
    bool operator==(const Gen3ImageInfo& other) const;

    /// Rebuilds the sub-band table and the total; 2012 without memory.
    Status setup_subbands();

    std::uint32_t getImageNumber() const { return imageNumber_; }
    std::uint32_t getNumLevels() const { return levels_; }
    std::uint32_t getWidth() const { return width_; }
    std::uint32_t getHeight() const { return height_; }
    std::uint16_t getBlockSize() const { return blockSize_; }
    std::uint16_t getNumBands() const { return bands_; }
    std::uint8_t getPlanesPerBand() const { return planesPerBand_; }
    std::uint8_t getDomainBitsOfPrecision() const { return domainBits_; }
    std::uint8_t getDomainBytes() const { return Gen3Type::getNumBytes(dataType_); }
    Gen3DataType getDataType() const { return dataType_; }
    std::int32_t getRangeMin() const { return rangeMin_; }
    std::int32_t getRangeMax() const { return rangeMax_; }
    Gen3ColorSpace getColorSpace() const { return colorSpace_; }
    Gen3ColorSpace getSecondColorSpace() const { return secondColorSpace_; }
    Gen3ColorTransform getColorTransform() const { return colorTransform_; }
    Gen3WaveletType getWaveletType() const { return wavelet_; }
    Gen3BacType getBacType() const { return bacType_; }
    Gen3BoundaryCondition getBoundaryCondition() const { return boundary_; }
    Gen3SubblockType getSubblockType() const { return subblockType_; }
    std::uint32_t getSubblockParameter() const { return subblockParameter_; }
    std::uint8_t getNumSubbands() const { return static_cast<std::uint8_t>(subbands_.size()); }
    std::uint32_t getTotalNumSubblocks() const { return totalSubblocks_; }
    /// The total before it is narrowed to 32 bits.
    std::uint64_t getTotalNumSubblocks64() const { return totalSubblocks64_; }
    const Gen3SubbandInfo& getSubband(std::uint8_t subband) const { return subbands_[subband]; }
    const GeomRect<int, true>& getSupport() const { return support_; }
    std::int8_t getScaleOffset() const { return scaleOffset_; }
    bool isCroppedOrScaled() const { return croppedOrScaled_; }
    bool isOptimizable() const { return optimizable_; }
    Gen3PlanesetOrder getPlanesetOrder() const { return order_; }
    Gen3PlanesetStyle getPlanesetStyle() const { return style_; }
    /// Bits needed for max(range maximum, 0) - min(range minimum, 0).
    std::uint8_t getNumPrecisionBitsOfRange() const;

    /// Sets the support and scale offset and recomputes the cropped-or-scaled flag.
    void setSupport(const GeomRect<int, true>& support, std::int8_t scaleOffset);
    void setOptimizable(bool optimizable) { optimizable_ = optimizable; }
    void setPlanesetOrder(Gen3PlanesetOrder order) { order_ = order; }
    void setPlanesetStyle(Gen3PlanesetStyle style) { style_ = style; }

    std::uint32_t getSubblockIndex(std::uint8_t subband, std::uint16_t row, std::uint16_t col) const;
    void getSubblockRowCol(std::uint8_t subband, std::uint32_t index, std::uint16_t& row, std::uint16_t& col) const;
    void getSubblockWidthHeight(std::uint8_t subband, std::uint32_t index, std::uint16_t& width,
                                std::uint16_t& height) const;
    void getSubblockSupport(std::uint8_t subband, std::uint32_t index, GeomRect<int, true>& rect) const;

    /// The largest useful number of levels for an image of that size.
    static std::uint32_t calcMaxNLev(std::uint32_t width, std::uint32_t height);
    Status projectSupportToScale(std::int8_t scale, const GeomRect<int, true>& rect, bool addOffset,
                                 GeomRect<int, true>& out) const;
    Status getSupportAtScale(std::int8_t scale, bool firstFlag, bool secondFlag, GeomRect<int, true>& out) const;

private:
    std::uint32_t imageNumber_;
    std::uint32_t levels_;
    std::uint32_t width_;
    std::uint32_t height_;
    std::uint16_t blockSize_;
    std::uint16_t bands_;
    std::uint8_t planesPerBand_;
    std::uint8_t domainBits_;
    Gen3DataType dataType_;
    std::int32_t rangeMin_;
    std::int32_t rangeMax_;
    Gen3ColorSpace colorSpace_;
    Gen3ColorSpace secondColorSpace_;
    Gen3ColorTransform colorTransform_;
    Gen3WaveletType wavelet_;
    Gen3BacType bacType_;
    Gen3BoundaryCondition boundary_;
    Gen3SubblockType subblockType_;
    std::uint32_t subblockParameter_;
    std::uint32_t totalSubblocks_ = 0;
    std::uint64_t totalSubblocks64_ = 0;
    std::vector<Gen3SubbandInfo> subbands_;
    GeomRect<int, true> support_;
    std::int8_t scaleOffset_ = 0;
    bool croppedOrScaled_ = false;
    bool optimizable_;
    Gen3PlanesetOrder order_;
    Gen3PlanesetStyle style_;
};

} // namespace Sid
