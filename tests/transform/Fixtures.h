#pragma once

#include <ovin/pixel/DataBuffer.h>
#include <ovin/pixel/DataModel.h>
#include <ovin/rows/RowProviderInterface.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

// Rows held in memory, and reading all rows of a provider, for the transforms' tests.

namespace Testing {

using namespace Ovin;

/// An image of `width` x `height` pixels in a copy of `model`, rows of `bytesPerRow` bytes.
struct Raster {
    Size size;
    std::unique_ptr<DataModel> model;
    int rowBytes = 0;
    std::vector<std::uint8_t> bytes;

    Raster(Size s, const DataModel& m)
        : size(s),
          model(m.clone()),
          rowBytes(DataModel::bytesPerRow(s.width, m.bitsPerPixel())),
          bytes(static_cast<std::size_t>(rowBytes) * static_cast<std::size_t>(s.height))
    {}
    std::uint8_t* row(int y) { return bytes.data() + static_cast<std::size_t>(y) * rowBytes; }
    const std::uint8_t* row(int y) const { return bytes.data() + static_cast<std::size_t>(y) * rowBytes; }
    template <class T> T at(int x, int y, int channels = 1, int c = 0) const
    {
        T v;
        std::memcpy(&v, row(y) + (static_cast<std::size_t>(x) * channels + c) * sizeof(T), sizeof v);
        return v;
    }
    template <class T> void set(int x, int y, T v, int channels = 1, int c = 0)
    {
        std::memcpy(row(y) + (static_cast<std::size_t>(x) * channels + c) * sizeof(T), &v, sizeof v);
    }
};

/// Delivers a raster's rows; counts what it was asked.
class RasterSource final : public RowProviderInterface {
public:
    explicit RasterSource(const Raster& raster, int* pulls = nullptr) : raster_(raster), pulls_(pulls) {}
    void getNextRow(DataBuffer& row) override
    {
        if (pulls_)
            ++*pulls_;
        const int y = next_ < raster_.size.height ? next_ : raster_.size.height - 1;
        std::memcpy(row.dataPtr(), raster_.row(y), static_cast<std::size_t>(raster_.rowBytes));
        ++next_;
    }
    int rowsRemaining() override { return raster_.size.height - next_; }
    Size size() const override { return raster_.size; }
    const DataModel* dataModel() const override { return raster_.model.get(); }
    bool hasSpanInfo() const override { return false; }
    bool getNextSpan(int& start, int& count) override
    {
        start = 0;
        count = raster_.size.width;
        return true;
    }
    void restartSpans() override {}
    int numSpans() override { return 1; }
    int bytesPerRow() const override { return raster_.rowBytes; }
    bool isValid() const override { return true; }

private:
    const Raster& raster_;
    int* pulls_;
    int next_ = 0;
};

/// Every row of `provider`, which is deleted, as one raster.
inline Raster drain(RowProviderInterface* provider)
{
    std::unique_ptr<RowProviderInterface> rows(provider);
    Raster out(rows->size(), *rows->dataModel());
    DataBuffer row(rows->bytesPerRow());
    // Bytes past a row's last pixel are not every provider's to write: zero, so that rasters compare by pixels.
    std::memset(row.dataPtr(), 0, static_cast<std::size_t>(rows->bytesPerRow()));
    for (int y = 0; y < out.size.height; ++y) {
        rows->getNextRow(row);
        std::memcpy(out.row(y), row.dataPtr(), static_cast<std::size_t>(out.rowBytes));
    }
    return out;
}

} // namespace Testing
