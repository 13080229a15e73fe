#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// The horizontal taps of an 8-bit pass laid out for the vector bodies.

namespace Ovin {

/// The outputs `begin` to `end` of a horizontal pass whose taps all lie inside the row, without reflection, with
/// their weights as doubles, padded with zeros to one count per output (RGBA) or per block of outputs (gray). The
/// outputs outside that range keep the tap lists.
class ColumnTable {
public:
    enum class Shape : int { kGray = 0, kRgba = 1 };

    /// Collects the weights of each output in turn, as the taps' dense form gives them: first position `first`.
    class Plan {
    public:
        void add(std::int64_t first, const std::vector<float>& weights);
        /// The table, or null when no output qualifies.
        std::unique_ptr<ColumnTable> finish(Shape shape, int inputCount) const;

    private:
        std::vector<std::int64_t> firsts_;
        std::vector<std::size_t> offsets_{0};
        std::vector<float> weights_;
    };

    int begin() const { return begin_; }
    int end() const { return end_; }
    /// Outputs `begin` to `end` of the input row `in` into `out`, which holds the whole output row.
    void resample(const unsigned char* in, unsigned char* out);

private:
    ColumnTable() = default;

    Shape shape_ = Shape::kGray;
    int begin_ = 0;
    int end_ = 0;
    std::size_t span_ = 0;
    std::size_t inputSamples_ = 0;
    std::vector<std::int32_t> starts_;
    std::vector<double> weights_;
    std::vector<double> row_;
};

} // namespace Ovin
