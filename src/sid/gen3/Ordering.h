#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace Sid {

/// Numbers the sub-blocks of every band of an image in one sequence.
class Ordering {
public:
    Ordering(std::uint16_t subblockSize, std::uint8_t levels, std::uint32_t height, std::uint32_t width)
        : size_(subblockSize), levels_(levels), height_(height), width_(width)
    {}
    virtual ~Ordering() = default;
    virtual std::uint32_t get_ordering(std::uint8_t band, std::uint16_t row, std::uint16_t column) const = 0;
    /// False when no sub-block has that number.
    virtual bool invert_ordering(std::uint32_t sequence, std::uint8_t& band, std::uint16_t& row,
                                 std::uint16_t& column) const = 0;

protected:
    std::uint16_t size_;
    std::uint8_t levels_;
    std::uint32_t height_;
    std::uint32_t width_;
};

/// The order in which the line-pipelined inverse wavelet consumes sub-blocks: whole sub-block rows as
/// the pipeline reaches them, finest levels interleaved with coarser ones, and every band's last partial
/// row at the end.
class OrderingPipe final : public Ordering {
public:
    /// Null without memory, for a sub-block size of 0, or when the numbering does not cover the
    /// sub-blocks exactly once.
    static std::unique_ptr<OrderingPipe> create(std::uint16_t subblockSize, std::uint8_t levels, std::uint32_t height,
                                                std::uint32_t width);

    std::uint32_t get_ordering(std::uint8_t band, std::uint16_t row, std::uint16_t column) const override;
    bool invert_ordering(std::uint32_t sequence, std::uint8_t& band, std::uint16_t& row,
                         std::uint16_t& column) const override;
    std::uint64_t getTotal() const { return total_; }

private:
    using Ordering::Ordering;
    void init_tables();
    bool buildInverse();
    std::int64_t order(int band, std::int64_t row, std::int64_t column) const;

    std::vector<std::int64_t> H_, C_, F_, P_, T_;
    std::int64_t Z_ = 0;
    std::uint64_t total_ = 0;
    struct RowStart {
        std::int64_t first;
        std::uint8_t band;
        std::uint16_t row;
        std::uint16_t columns;
    };
    std::vector<RowStart> rows_; // every sub-block row, by its first number
};

} // namespace Sid
