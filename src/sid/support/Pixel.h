#pragma once

#include "sid/support/Status.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace Sid {

/// Sample data types. The values are the library's own; files store codes of their own.
enum SampleType : int {
    kSampleNone = 0,
    kSampleUint8 = 1,
    kSampleSint8 = 2,
    kSampleUint16 = 3,
    kSampleSint16 = 4,
    kSampleUint32 = 5,
    kSampleSint32 = 6,
    kSampleFloat32 = 7,
    kSampleFloat64 = 8,
    kSampleUint64 = 9,
    kSampleSint64 = 10,
    kSampleOpaque64 = 11,
    kSampleOpaque128 = 12,
};

enum ColorSpace : int {
    kColorSpaceNone = 0,
    kColorSpaceRGB = 1,
    kColorSpaceFourBand = 2,
    kColorSpaceCMYK = 3,
    kColorSpaceGrayscale = 4,
    kColorSpaceInvalid = 5,
    kColorSpaceThreeUncolored = 6,
    kColorSpaceFourUncolored = 7,
    kColorSpaceMultiband = 8,
};

enum BandColor : int {
    kBandRed = 1,
    kBandGreen = 2,
    kBandBlue = 3,
    kBandCyan = 4,
    kBandMagenta = 5,
    kBandYellow = 6,
    kBandBlack = 7,
    kBandGray = 8,
    kBandUncolored = 9,
};

/// One band's value with its data type, colour and number of significant bits. The typed accessors do
/// not look at the data type; callers use the one of the sample's own type. Types 11 and 12 have a size
/// only. Allocations throw `UtilException` 8.
class BandSample {
public:
    BandSample();
    BandSample(BandColor color, SampleType type, const void* value);
    BandSample(const BandSample& other);
    virtual ~BandSample();
    BandSample& operator=(const BandSample& other);

    bool operator==(const BandSample& other) const;
    bool operator!=(const BandSample& other) const { return !(*this == other); }

    BandColor getColor() const { return color_; }
    SampleType getDataType() const { return type_; }
    unsigned int getPrecision() const { return precision_; }
    unsigned int getNumBytes() const { return size_; }
    void* getValueAddr() { return value_.get(); }
    const void* getValueAddr() const { return value_.get(); }
    void setPrecision(unsigned int bits) { precision_ = bits; }
    void setValueAddr(const void* value);

    /// 50016 for another data type, else 50017 for another colour, else 0.
    Status checkImpedance(const BandSample& other) const;

    std::uint8_t getValueUint8() const { return get<std::uint8_t>(); }
    std::uint16_t getValueUint16() const { return get<std::uint16_t>(); }
    std::uint32_t getValueUint32() const { return get<std::uint32_t>(); }
    std::uint64_t getValueUint64() const { return get<std::uint64_t>(); }
    std::int8_t getValueSint8() const { return get<std::int8_t>(); }
    std::int16_t getValueSint16() const { return get<std::int16_t>(); }
    std::int32_t getValueSint32() const { return get<std::int32_t>(); }
    std::int64_t getValueSint64() const { return get<std::int64_t>(); }
    float getValueFloat32() const { return get<float>(); }
    double getValueFloat64() const { return get<double>(); }
    void setValueUint8(std::uint8_t v) { set(v); }
    void setValueUint16(std::uint16_t v) { set(v); }
    void setValueUint32(std::uint32_t v) { set(v); }
    void setValueUint64(std::uint64_t v) { set(v); }
    void setValueSint8(std::int8_t v) { set(v); }
    void setValueSint16(std::int16_t v) { set(v); }
    void setValueSint32(std::int32_t v) { set(v); }
    void setValueSint64(std::int64_t v) { set(v); }
    void setValueFloat32(float v) { set(v); }
    void setValueFloat64(double v) { set(v); }

    /// The type's limits; for floats the minimum is the smallest positive normal value.
    void setValueToMin();
    void setValueToMax();
    /// The smaller (larger) of this value and `other`'s, both read as this sample's type.
    void setValueToMin(const BandSample& other);
    void setValueToMax(const BandSample& other);

private:
    template <class T> T get() const
    {
        T value{};
        std::memcpy(&value, value_.get(), sizeof value < size_ ? sizeof value : size_);
        return value;
    }
    template <class T> void set(T value)
    {
        std::memcpy(value_.get(), &value, sizeof value < size_ ? sizeof value : size_);
    }

    std::unique_ptr<std::uint8_t[]> value_;
    unsigned int size_;
    unsigned int precision_;
    SampleType type_;
    BandColor color_;
};

/// A pixel format (colour space, bands, one sample per band) that also carries a value per band.
class BandPixel {
public:
    /// Copies the first `numBands` samples, or makes new samples of `type` coloured by the colour space.
    BandPixel(ColorSpace colorSpace, unsigned short numBands, SampleType type, const BandSample* samples);
    BandPixel(const BandSample* samples, unsigned short numBands, ColorSpace colorSpace);
    BandPixel(const BandPixel& other);
    virtual ~BandPixel();
    BandPixel& operator=(const BandPixel& other);

    bool operator==(const BandPixel& other) const;
    bool operator!=(const BandPixel& other) const { return !(*this == other); }

    ColorSpace getColorSpace() const { return colorSpace_; }
    unsigned short getNumBands() const { return static_cast<unsigned short>(samples_.size()); }
    /// The type all bands share, else 0 (also without bands).
    SampleType getDataType() const;
    unsigned int getNumBytes() const;
    unsigned int getMaxBytesPerSample() const;
    /// 50016, 50017 or 50018 for another data type, colour space or band count.
    Status checkImpedance(const BandPixel& other) const;

    const BandSample* getSamples() const { return samples_.data(); }
    BandSample& getSample(unsigned short band) { return samples_[band]; }
    const BandSample& getSample(unsigned short band) const { return samples_[band]; }
    void* getSampleValueAddr(unsigned short band) { return samples_[band].getValueAddr(); }
    const void* getSampleValueAddr(unsigned short band) const { return samples_[band].getValueAddr(); }
    void setSampleValueAddr(unsigned short band, const void* value) { samples_[band].setValueAddr(value); }

    std::uint8_t getSampleValueUint8(unsigned short band) const { return samples_[band].getValueUint8(); }
    std::int8_t getSampleValueSint8(unsigned short band) const { return samples_[band].getValueSint8(); }
    std::uint16_t getSampleValueUint16(unsigned short band) const { return samples_[band].getValueUint16(); }
    std::int16_t getSampleValueSint16(unsigned short band) const { return samples_[band].getValueSint16(); }
    float getSampleValueFloat32(unsigned short band) const { return samples_[band].getValueFloat32(); }
    void setSampleValueUint8(unsigned short band, std::uint8_t v) { samples_[band].setValueUint8(v); }
    void setSampleValueSint8(unsigned short band, std::int8_t v) { samples_[band].setValueSint8(v); }
    void setSampleValueUint16(unsigned short band, std::uint16_t v) { samples_[band].setValueUint16(v); }
    void setSampleValueSint16(unsigned short band, std::int16_t v) { samples_[band].setValueSint16(v); }
    void setSampleValueFloat32(unsigned short band, float v) { samples_[band].setValueFloat32(v); }

    void setSampleValuesUint8(std::uint8_t v);
    void setSampleValuesSint8(std::int8_t v);
    void setSampleValuesUint16(std::uint16_t v);
    void setSampleValuesSint16(std::int16_t v);
    void setSampleValuesFloat32(float v);
    void setSampleValuesUint8(const std::uint8_t* v);
    void setSampleValuesSint8(const std::int8_t* v);
    void setSampleValuesUint16(const std::uint16_t* v);
    void setSampleValuesSint16(const std::int16_t* v);
    void setSampleValuesFloat32(const float* v);
    void setSampleValuesToMin();
    void setSampleValuesToMax();

private:
    std::vector<BandSample> samples_;
    ColorSpace colorSpace_;
};

/// A colour lookup table whose entries have the layout of a pixel; tables exist for 8- and 16-bit
/// integers and 32-bit floats only. Entry i of band b is at b * size + i.
class PixelLookupTable : public BandPixel {
public:
    PixelLookupTable(const BandPixel& layout, unsigned int size);
    PixelLookupTable(const PixelLookupTable& other);

    unsigned int getTableSize() const { return size_; }
    /// Null when the data type has no table.
    const void* getTableEntries() const { return table_.empty() ? nullptr : table_.data(); }
    void setTableEntries(const void* values);
    void setTableEntry(unsigned int index, const BandPixel& value);
    /// A new pixel owned by the caller.
    BandPixel* getTableEntry(unsigned int index) const;

private:
    unsigned int size_;
    std::vector<std::uint8_t> table_;
};

/// What the data types and colour spaces are.
class ImageUtils {
public:
    static std::uint8_t getNumBytes(SampleType type);
    static bool isSigned(SampleType type);
    static bool isIntegral(SampleType type);
    static int getSamplesPerPixel(ColorSpace colorSpace);

    static void convertWindowLevelToMinMax(double window, double level, double& min, double& max);
    static void convertMinMaxToWindowLevel(double min, double max, double& window, double& level);
    static int magToLevel(double mag);
    static double levelToMag(int level);
    static void getVersionInfo(unsigned& major, unsigned& minor, unsigned& revision, unsigned& build,
                               const char*& branch);
    static const char* getVersionString();
};

} // namespace Sid
