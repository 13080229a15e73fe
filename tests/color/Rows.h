#pragma once

// Row sources and readers for conversion tests.

#include <ovin/color/ColorConversion.h>
#include <ovin/pixel/DataModel.h>
#include <ovin/rows/RowProviderInterface.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace Testing {

using Bytes = std::vector<std::uint8_t>;

/// Rows of a model, each made by `make(y, row)` when pulled; `make` writes the row's pixels.
class RowSource final : public Ovin::RowProviderInterface {
public:
    using Maker = std::function<void(int y, std::uint8_t* row)>;

    RowSource(const Ovin::DataModel& model, int width, int height, Maker make)
        : model_(model.clone()), width_(width), height_(height), make_(std::move(make))
    {}
    /// Rows given as bytes; every row has as many as the first.
    RowSource(const Ovin::DataModel& model, int width, std::vector<Bytes> rows)
        : RowSource(model, width, int(rows.size()), {})
    {
        make_ = [rows = std::move(rows)](int y, std::uint8_t* row) {
            std::memcpy(row, rows[std::size_t(y)].data(), rows[std::size_t(y)].size());
        };
    }

    void getNextRow(Ovin::DataBuffer& row) override
    {
        if (next_ >= height_)
            return;
        std::memset(row.dataPtr(), 0xA5, std::size_t(bytesPerRow()));
        make_(next_++, row.dataPtr());
    }
    int rowsRemaining() override { return height_ - next_; }
    Ovin::Size size() const override { return {width_, height_}; }
    const Ovin::DataModel* dataModel() const override { return model_.get(); }
    bool hasSpanInfo() const override { return false; }
    bool getNextSpan(int& start, int& count) override
    {
        start = 0;
        count = width_;
        return true;
    }
    void restartSpans() override {}
    int numSpans() override { return 1; }
    int bytesPerRow() const override { return Ovin::DataModel::bytesPerRow(width_, model_->bitsPerPixel()); }
    bool isValid() const override { return true; }

private:
    std::unique_ptr<Ovin::DataModel> model_;
    int width_;
    int height_;
    Maker make_;
    int next_ = 0;
};

/// One row of `bytes` in `model`, `width` pixels wide.
inline Ovin::RowProviderInterface* oneRow(const Ovin::DataModel& model, int width, Bytes bytes)
{
    bytes.resize(std::size_t(Ovin::DataModel::bytesPerRow(width, model.bitsPerPixel())));
    return new RowSource(model, width, {std::move(bytes)});
}

/// Every row of `rows`, each cut to the bytes that the width of its pixels covers.
inline std::vector<Bytes> readAll(Ovin::RowProviderInterface& rows)
{
    const int bytes = (rows.size().width * Ovin::DataModel::bitsPerPixel(rows.dataModel()->bitsPerPixel()) + 7) / 8;
    Ovin::DataBuffer buffer(rows.bytesPerRow() + 16);
    std::vector<Bytes> result;
    while (rows.rowsRemaining() > 0) {
        std::memset(buffer.dataPtr(), 0x5A, std::size_t(buffer.numBytes()));
        rows.getNextRow(buffer);
        result.emplace_back(buffer.dataPtr(), buffer.dataPtr() + bytes);
    }
    return result;
}

/// The first row of a stage, which the test then deletes.
inline Bytes firstRow(Ovin::RowProviderInterface* stage)
{
    std::unique_ptr<Ovin::RowProviderInterface> owned(stage);
    return readAll(*owned).at(0);
}

template <class T> Bytes bytesOf(std::initializer_list<T> values)
{
    Bytes bytes(values.size() * sizeof(T));
    std::memcpy(bytes.data(), values.begin(), bytes.size());
    return bytes;
}

template <class T> std::vector<T> valuesOf(const Bytes& bytes)
{
    std::vector<T> values(bytes.size() / sizeof(T));
    std::memcpy(values.data(), bytes.data(), values.size() * sizeof(T));
    return values;
}

} // namespace Testing
