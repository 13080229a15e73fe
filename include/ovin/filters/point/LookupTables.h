#pragma once

#include <ovin/base/Export.h>
#include <ovin/pixel/ImagePixel.h>
#include <ovin/rows/ImageFilter.h>

#include <array>
#include <cstdint>
#include <vector>

namespace OvinFilters {

/// What `LUT8` and `LUT16` share: every sample of rows of one depth through a table copied at construction.
/// Entries past `n` map a value to itself. An input of another depth, or an output model of another depth than
/// the input's, leaves the filter invalid, and it then pulls nothing. Owns `input`.
template <class Sample> class OVIN_API SampleLookup : public Ovin::ImageFilter {
public:
    void getNextRow(Ovin::DataBuffer& row) override;
    int rowsRemaining() override;
    bool isValid() const override;
    void convertColor(Ovin::ImagePixel& pixel) const override;

protected:
    /// Without `model` the rows keep the input's model.
    SampleLookup(Ovin::RowProviderInterface* input, const Ovin::DataModel* model, const Sample* table, int n);

private:
    std::vector<Sample> table_;
    int width_ = 0;
    int rowsRemaining_ = 0;
    bool valid_ = false;
};

extern template class SampleLookup<std::uint8_t>;
extern template class SampleLookup<std::uint16_t>;

/// 8-bit rows: gray, palette or plain data; `convertColor` maps gray, palette and plain 8-bit pixels.
class OVIN_API LUT8 : public SampleLookup<std::uint8_t> {
public:
    LUT8(Ovin::RowProviderInterface* input, unsigned char* table, int n) : SampleLookup(input, nullptr, table, n) {}
    /// The rows are labelled with a copy of `model`, which has the input's bits per pixel.
    LUT8(Ovin::RowProviderInterface* input, const Ovin::DataModel& model, unsigned char* table, int n)
        : SampleLookup(input, &model, table, n)
    {}
};

/// 16-bit rows, a table of up to 65536 entries; `convertColor` maps plain 16-bit pixels.
class OVIN_API LUT16 : public SampleLookup<std::uint16_t> {
public:
    LUT16(Ovin::RowProviderInterface* input, unsigned short* table, int n) : SampleLookup(input, nullptr, table, n) {}
    LUT16(Ovin::RowProviderInterface* input, const Ovin::DataModel& model, unsigned short* table, int n)
        : SampleLookup(input, &model, table, n)
    {}
};

/// Maps the four bytes of RGBA rows through a table each; without an alpha table alpha stays. Entries past `n`
/// map a value to itself. Any model other than RGB leaves the filter invalid. Owns `input`.
class OVIN_API LUT32 : public Ovin::ImageFilter {
public:
    LUT32(Ovin::RowProviderInterface* input, unsigned char* red, unsigned char* green, unsigned char* blue, int n);
    LUT32(Ovin::RowProviderInterface* input, unsigned char* red, unsigned char* green, unsigned char* blue,
          unsigned char* alpha, int n);
    void getNextRow(Ovin::DataBuffer& row) override;
    int rowsRemaining() override;
    bool isValid() const override;
    void convertColor(Ovin::ImagePixel& pixel) const override;

private:
    std::array<std::array<std::uint8_t, 256>, 4> tables_{};
    int width_ = 0;
    int rowsRemaining_ = 0;
    bool valid_ = false;
};

} // namespace OvinFilters
