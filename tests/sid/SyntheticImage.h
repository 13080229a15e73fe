/*
 * Gives tests a reader with no file behind it: each decoded sample comes from a function, so the
 * expected value can be computed with sample() instead of stored. initialize() passes the size,
 * pixel layout and magnification range on to the base reader. decodeStrip() logs the requested
 * scene and fills the buffer's window through store(), while two counters track the calls to
 * decodeBegin() and decodeEnd().
 */
#pragma once

#include "sid/stage/ImageStage.h"
#include "sid/support/LevelMath.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace Testing {

/// A reader whose sample is a function of column, row, band and level; it decodes any strip of any
/// scene at the power-of-two magnifications from `minMag` up to 1. It records what it was asked.
class SyntheticImage : public Sid::ImageReader {
public:
    using Value = std::function<double(int col, int row, int band, int level)>;

    SyntheticImage(unsigned int width, unsigned int height, const Sid::BandPixel& pixel, Value value,
                   double minMag = 1.0 / 8)
        : width_(width), height_(height), pixel_(pixel), value_(std::move(value)), minMag_(minMag)
    {}

    Sid::Status initialize() override
    {
        // The base goes first, and a nonzero status at one step ends the set-up and is handed
        // back.
        if (const Sid::Status status = ImageReader::initialize())
            return status;
        if (const Sid::Status status = setDimensions(width_, height_))
            return status;
        if (const Sid::Status status = setPixelProps(pixel_))
            return status;
        return setMagnification(minMag_, 1.0);
    }
    std::int64_t getPhysicalFileSize() const override { return 1000; }
    Sid::Status getDimsAtMag(double mag, unsigned int& w, unsigned int& h) const override
    {
        const int level = Sid::LevelMath::magToLevel(mag);
        w = Sid::LevelMath::projectImageDimension(static_cast<int>(getWidth()), level);
        h = Sid::LevelMath::projectImageDimension(static_cast<int>(getHeight()), level);
        return Sid::kSuccess;
    }

    /// The sample the image holds, as the buffer stores it.
    template <class T> T sample(int col, int row, int band, int level) const
    {
        // The same kind of cast as in store(), so tests can compare for exact equality; 3.7 is 3
        // for an integer type.
        return static_cast<T>(value_(col, row, band, level));
    }

    // Grows by one scene for each decodeStrip() call. Nothing here clears it or the two counters,
    // so a test that decodes twice sees both runs added up.
    std::vector<Sid::Scene> strips;
    int begins = 0, ends = 0;

protected:
    Sid::Status decodeBegin(const Sid::Scene&) override
    {
        ++begins;
        return Sid::kSuccess;
    }
    Sid::Status decodeEnd() override
    {
        ++ends;
        return Sid::kSuccess;
    }
    Sid::Status decodeStrip(Sid::SceneBuffer& buffer, const Sid::Scene& strip) override
    {
        strips.push_back(strip);
        const int level = Sid::LevelMath::magToLevel(strip.getMag());
        const int col0 = strip.getUpperLeftCol(), row0 = strip.getUpperLeftRow();
        for (unsigned short b = 0; b < buffer.getNumBands(); ++b) {
            const unsigned int size = buffer.getPixelProps().getSample(b).getNumBytes();
            for (int r = 0; r < strip.getNumRows(); ++r) {
                for (int c = 0; c < strip.getNumCols(); ++c) {
                    auto* at = static_cast<std::uint8_t*>(buffer.getWindowSample(c, r, b));
                    // The function gets image coordinates, the buffer window ones: with a strip at
                    // column 64, row 32, window sample (3, 2) gets the value for (67, 34).
                    const double v = value_(col0 + c, row0 + r, b, level);
                    store(at, size, buffer.getPixelProps().getSample(b).getDataType(), v);
                }
            }
        }
        return Sid::kSuccess;
    }

    // The value must lie within the range of the sample type, since an out-of-range cast from
    // double is undefined. memcpy() does not need `at` to be aligned for the type. Types without a
    // case of their own are written as signed 16-bit numbers, so they have to be two bytes wide.
    static void store(std::uint8_t* at, unsigned int size, Sid::SampleType type, double v)
    {
        switch (type) {
        case Sid::kSampleUint8: *at = static_cast<std::uint8_t>(v); break;
        case Sid::kSampleUint16: {
            const auto x = static_cast<std::uint16_t>(v);
            std::memcpy(at, &x, size);
            break;
        }
        case Sid::kSampleFloat32: {
            const auto x = static_cast<float>(v);
            std::memcpy(at, &x, size);
            break;
        }
        default: {
            const auto x = static_cast<std::int16_t>(v);
            std::memcpy(at, &x, size);
        }
        }
    }

private:
    unsigned int width_, height_;
    Sid::BandPixel pixel_;
    Value value_;
    double minMag_;
};

} // namespace Testing
