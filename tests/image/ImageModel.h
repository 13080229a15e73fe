/*
 * Supplies the reference side of the image tests. Flat holds pixels as plain numbers, FlatRows
 * encodes them into packed rows and hands these to an image, and pixelsOf drains the rows that an
 * image delivers back into a Flat for comparison. Both directions go through putPixel and
 * getPixel, so the two must agree on bit order and byte order. Flat::oriented and Flat::placed
 * define what the orientation codes 0 to 7 mean for the tests.
 */
#pragma once

#include <ovin/pixel/DataBuffer.h>
#include <ovin/pixel/DataModel.h>
#include <ovin/rows/RowProviderInterface.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace Testing {

/// A flat array of pixel values, one number a pixel, row-major: the model that tiled images are held against.
struct Flat {
    int width = 0;
    int height = 0;
    std::vector<std::uint64_t> pixels;

    Flat() = default;
    Flat(int width, int height, std::uint64_t value = 0)
        : width(width), height(height), pixels(static_cast<std::size_t>(width) * height, value)
    {}
    std::uint64_t& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
    std::uint64_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
    bool operator==(const Flat&) const = default;

    // The region must lie inside the array, since nothing is clipped or checked here.
    Flat crop(int x0, int y0, int w, int h) const
    {
        Flat out(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                out.at(x, y) = at(x0 + x, y0 + y);
        return out;
    }
    /// The rows that a region read in `orientation` delivers.
    Flat oriented(int orientation) const
    {
        // Codes 4 to 7 walk down columns, so the delivered rows are as long as the image is high
        // and there are as many as it is wide.
        const bool columns = orientation >= 4;
        Flat out(columns ? height : width, columns ? width : height);
        for (int i = 0; i < out.height; ++i)
            for (int j = 0; j < out.width; ++j) {
                int x = 0, y = 0;
                // Finds the source pixel for output row i, position j. In a 3 by 2 image, code 5
                // with i = 0 and j = 1 takes x = 3 - 1 - 0 = 2 and y = 1, in the rightmost column.
                switch (orientation) {
                case 0: x = j, y = i; break;
                case 1: x = width - 1 - j, y = i; break;
                case 2: x = j, y = height - 1 - i; break;
                case 3: x = width - 1 - j, y = height - 1 - i; break;
                case 4: x = i, y = j; break;
                case 5: x = width - 1 - i, y = j; break;
                case 6: x = i, y = height - 1 - j; break;
                default: x = width - 1 - i, y = height - 1 - j; break;
                }
                out.at(j, i) = at(x, y);
            }
        return out;
    }
    /// Lays rows delivered in `orientation` back as the image they came from (the inverse of `oriented`).
    Flat placed(int orientation) const
    {
        const bool columns = orientation >= 4;
        Flat out(columns ? height : width, columns ? width : height);
        // Finds the inverse without a second table of cases: number the pixels of the result,
        // orient those numbers, and they tell where each delivered pixel belongs. For one row of 3
        // pixels in code 6 the order is 2, 1, 0, so the first pixel lands at the bottom of a
        // column.
        Flat probe = out;
        for (std::size_t i = 0; i < probe.pixels.size(); ++i)
            probe.pixels[i] = i;
        const Flat order = probe.oriented(orientation);
        for (std::size_t i = 0; i < order.pixels.size(); ++i)
            out.pixels[order.pixels[i]] = pixels[i];
        return out;
    }
};

inline int bitsOf(const Ovin::DataModel& model)
{
    return Ovin::DataModel::bitsPerPixel(model.bitsPerPixel());
}

inline std::uint64_t maskOf(int bits)
{
    // Shifting a 64-bit value by 64 is undefined, hence the separate case for full depth.
    return bits >= 64 ? ~0ULL : (1ULL << bits) - 1;
}

inline void putPixel(unsigned char* row, int x, int bits, std::uint64_t value)
{
    if (bits == 1) {
        // The leftmost pixel is the high bit: x = 10 falls in byte 1 under mask 0x20. The other
        // seven bits of the byte are kept.
        const unsigned char bit = static_cast<unsigned char>(0x80 >> (x % 8));
        row[x / 8] = static_cast<unsigned char>(value & 1 ? row[x / 8] | bit : row[x / 8] & ~bit);
        return;
    }
    // On a little-endian machine the first bytes of the value are its low ones. The copy needs no
    // alignment, which strides of odd length rely on, and it allows at most 64 bits a pixel.
    std::memcpy(row + static_cast<std::size_t>(x) * (bits / 8), &value, static_cast<std::size_t>(bits / 8));
}

inline std::uint64_t getPixel(const unsigned char* row, int x, int bits)
{
    if (bits == 1)
        return (row[x / 8] >> (7 - x % 8)) & 1;
    std::uint64_t value = 0;
    std::memcpy(&value, row + static_cast<std::size_t>(x) * (bits / 8), static_cast<std::size_t>(bits / 8));
    return value;
}

/// Rows of a flat array in a model that stays the caller's. Optionally names runs of each row as spans.
class FlatRows final : public Ovin::RowProviderInterface {
public:
    // The model is held by reference and must outlive the provider, whereas the pixels and spans
    // are its own.
    FlatRows(Flat flat, const Ovin::DataModel& model, std::vector<std::pair<int, int>> spans = {})
        : flat_(std::move(flat)), model_(model), spans_(std::move(spans))
    {}

    void getNextRow(Ovin::DataBuffer& row) override
    {
        if (next_ >= flat_.height)
            return;
        // Fills the row with a pattern first, so bits and bytes past the last pixel are not zero
        // and would show up if an image stored them.
        std::memset(row.dataPtr(), 0xA5, static_cast<std::size_t>(bytesPerRow()));
        for (int x = 0; x < flat_.width; ++x)
            putPixel(row.dataPtr(), x, bitsOf(model_), flat_.at(x, next_));
        ++next_;
        // Spans are the same for each row, so their enumeration starts over with it.
        span_ = 0;
    }
    int rowsRemaining() override { return flat_.height - next_; }
    Ovin::Size size() const override { return {flat_.width, flat_.height}; }
    const Ovin::DataModel* dataModel() const override { return &model_; }
    bool hasSpanInfo() const override { return !spans_.empty(); }
    bool getNextSpan(int& start, int& count) override
    {
        if (span_ >= spans_.size())
            return false;
        start = spans_[span_].first;
        count = spans_[span_].second;
        ++span_;
        return true;
    }
    void restartSpans() override { span_ = 0; }
    int numSpans() override { return static_cast<int>(spans_.size()); }
    int bytesPerRow() const override { return Ovin::DataModel::bytesPerRow(flat_.width, model_.bitsPerPixel()); }
    bool isValid() const override { return true; }

private:
    Flat flat_;
    const Ovin::DataModel& model_;
    std::vector<std::pair<int, int>> spans_;
    int next_ = 0;
    std::size_t span_ = 0;
};

/// Every row of a provider, which it deletes, also when a row throws.
inline Flat pixelsOf(Ovin::RowProviderInterface* provider)
{
    std::unique_ptr<Ovin::RowProviderInterface> rows(provider);
    const Ovin::Size size = rows->size();
    Flat out(size.width, size.height);
    const int bits = bitsOf(*rows->dataModel());
    Ovin::DataBuffer row(rows->bytesPerRow() + 8);
    // If the provider runs out of rows early, the remaining rows stay zero.
    for (int y = 0; y < size.height && rows->rowsRemaining() > 0; ++y) {
        rows->getNextRow(row);
        for (int x = 0; x < size.width; ++x)
            out.at(x, y) = getPixel(row.dataPtr(), x, bits);
    }
    return out;
}

inline Flat randomFlat(std::mt19937& random, int width, int height, int bits)
{
    Flat flat(width, height);
    for (auto& value : flat.pixels)
        value = (static_cast<std::uint64_t>(random()) << 32 | random()) & maskOf(bits);
    return flat;
}

} // namespace Testing
