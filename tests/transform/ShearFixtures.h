#pragma once

#include <ovin/pixel/DataBuffer.h>
#include <ovin/pixel/DataModel.h>
#include <ovin/rows/RowProviderInterface.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

// Row sources of known bytes for the shear and rotation tests.

namespace Testing {

using namespace Ovin;

/// Rows of `size` whose bytes a function of (byte index in the row, row index) gives, starting at row `first`.
class ByteSource : public RowProviderInterface {
public:
    using Bytes = std::function<std::uint8_t(int, int)>;
    ByteSource(Size size, const DataModel& model, Bytes bytes, int first = 0, int* deleted = nullptr)
        : size_(size), model_(model.clone()), bytes_(std::move(bytes)), next_(first), deleted_(deleted)
    {}
    ~ByteSource() override
    {
        if (deleted_)
            ++*deleted_;
    }
    void getNextRow(DataBuffer& row) override
    {
        if (next_ >= size_.height)
            return;
        for (int i = 0; i < bytesPerRow(); ++i)
            row.dataPtr()[i] = bytes_(i, next_);
        ++next_;
    }
    int rowsRemaining() override { return size_.height - next_; }
    Size size() const override { return size_; }
    const DataModel* dataModel() const override { return model_.get(); }
    bool hasSpanInfo() const override { return false; }
    bool getNextSpan(int& start, int& count) override
    {
        start = 0;
        count = size_.width;
        return true;
    }
    void restartSpans() override {}
    int numSpans() override { return 1; }
    int bytesPerRow() const override { return DataModel::bytesPerRow(size_.width, model_->bitsPerPixel()); }
    bool isValid() const override { return true; }

private:
    Size size_;
    std::unique_ptr<DataModel> model_;
    Bytes bytes_;
    int next_;
    int* deleted_;
};

/// Every row of `provider`, each `bytesPerRow()` bytes, pulled while rows remain.
inline std::vector<std::vector<std::uint8_t>> allRows(RowProviderInterface& provider)
{
    std::vector<std::vector<std::uint8_t>> rows;
    DataBuffer row(provider.bytesPerRow());
    while (provider.rowsRemaining() > 0) {
        provider.getNextRow(row);
        rows.emplace_back(row.dataPtr(), row.dataPtr() + provider.bytesPerRow());
    }
    return rows;
}

/// A scrambled byte that depends on position only.
inline std::uint8_t noise(int i, int y)
{
    std::uint32_t h = static_cast<std::uint32_t>(i) * 2654435761u ^ static_cast<std::uint32_t>(y) * 40503u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    return static_cast<std::uint8_t>(h >> 24);
}

} // namespace Testing
