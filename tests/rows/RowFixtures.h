#pragma once

#include <ovin/pixel/DataBuffer.h>
#include <ovin/pixel/DataModel.h>
#include <ovin/pixel/ImagePixel.h>
#include <ovin/rows/RowProviderInterface.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

// Providers with known pixels, and a one-pixel-at-a-time view of rows, for the row pipeline's tests.

namespace Testing {

using namespace Ovin;
using Attributes = DataModelAttributes;

/// One pixel: bit 0 of byte 0 for 1-bit rows, else the pixel's bytes in memory order.
struct Pixel {
    std::array<std::uint8_t, 16> bytes{};
    friend bool operator==(const Pixel&, const Pixel&) = default;
};

inline Pixel pixelAt(const std::uint8_t* row, int bits, int x)
{
    Pixel pixel;
    if (bits == 1)
        pixel.bytes[0] = (row[x / 8] >> (7 - x % 8)) & 1;
    else
        std::memcpy(pixel.bytes.data(), row + static_cast<std::size_t>(x) * (bits / 8), bits / 8);
    return pixel;
}

/// The pixel (x, y) of every pattern source.
inline Pixel patternPixel(int x, int y, int bits)
{
    Pixel pixel;
    if (bits == 1)
        pixel.bytes[0] = (x * 5 + y * 3) % 7 < 3;
    else
        for (int k = 0; k < bits / 8; ++k)
            pixel.bytes[k] = static_cast<std::uint8_t>(x * 7 + y * 31 + k * 101 + 1);
    return pixel;
}

/// The leading bytes of `value` as a pixel of `bits` bits, as a copier draws it.
inline Pixel fillPixel(const ImagePixel& value, int bits)
{
    Pixel pixel;
    if (bits == 1)
        pixel.bytes[0] = value.data()[0] ? 1 : 0;
    else
        std::memcpy(pixel.bytes.data(), value.data(), bits / 8);
    return pixel;
}

/// What happened to the providers of one test.
struct Log {
    int pulls = 0;     ///< rows delivered
    int overPulls = 0; ///< pulls after the last row
    int deleted = 0;
};

/// Rows of the pattern in a plain model of `bpp`.
class PatternSource : public RowProviderInterface {
public:
    PatternSource(Size size, Attributes::BitsPerPixel bpp, Log* log = nullptr, bool valid = true)
        : PatternSource(size, DataModel(Attributes::kDataUnsigned, bpp, DataModel::bitsPerPixel(bpp)), log, valid)
    {}
    /// Rows in a copy of `model`.
    PatternSource(Size size, const DataModel& model, Log* log = nullptr, bool valid = true)
        : size_(size), model_(model.clone()), log_(log), valid_(valid), remaining_(size.height)
    {}
    ~PatternSource() override
    {
        if (log_)
            ++log_->deleted;
    }

    void getNextRow(DataBuffer& row) override
    {
        if (remaining_ <= 0) {
            if (log_)
                ++log_->overPulls;
            return;
        }
        const int y = size_.height - remaining_--;
        const int bits = DataModel::bitsPerPixel(model_->bitsPerPixel());
        std::uint8_t* out = row.dataPtr();
        for (int x = 0; x < size_.width; ++x) {
            const Pixel pixel = patternPixel(x, y, bits);
            if (bits == 1) {
                const auto mask = static_cast<std::uint8_t>(0x80 >> (x % 8));
                out[x / 8] = pixel.bytes[0] ? (out[x / 8] | mask) : (out[x / 8] & ~mask);
            } else {
                std::memcpy(out + static_cast<std::size_t>(x) * (bits / 8), pixel.bytes.data(), bits / 8);
            }
        }
        if (log_)
            ++log_->pulls;
    }
    int rowsRemaining() override { return remaining_; }
    Size size() const override { return size_; }
    const DataModel* dataModel() const override { return model_.get(); }
    /// Runs are given only when set with `setSpans`.
    bool hasSpanInfo() const override { return !spans_.empty(); }
    bool getNextSpan(int& start, int& count) override
    {
        if (next_ >= spans_.size())
            return false;
        start = spans_[next_].first;
        count = spans_[next_++].second;
        return true;
    }
    void restartSpans() override { next_ = 0; }
    int numSpans() override { return static_cast<int>(spans_.size()); }
    int bytesPerRow() const override { return DataModel::bytesPerRow(size_.width, model_->bitsPerPixel()); }
    bool isValid() const override { return valid_; }

    void setSpans(std::vector<std::pair<int, int>> spans) { spans_ = std::move(spans); }

private:
    Size size_;
    std::unique_ptr<DataModel> model_;
    Log* log_;
    bool valid_;
    int remaining_;
    std::vector<std::pair<int, int>> spans_;
    std::size_t next_ = 0;
};

inline constexpr std::uint8_t kGuard = 0xA5;

/// A row buffer of `bytes` bytes and 16 guard bytes after them, all set to the guard value.
inline DataBuffer guardedRow(int bytes)
{
    DataBuffer row(bytes + 16);
    std::memset(row.dataPtr(), kGuard, static_cast<std::size_t>(bytes) + 16);
    return row;
}

inline bool guardsIntact(const DataBuffer& row, int bytes)
{
    for (int i = bytes; i < bytes + 16; ++i)
        if (row.dataPtr()[i] != kGuard)
            return false;
    return true;
}

} // namespace Testing
