#pragma once

#include <ovin/base/Export.h>
#include <ovin/pixel/ImagePixel.h>
#include <ovin/rows/ImageFilter.h>

#include <array>
#include <cstdint>
#include <vector>

namespace OvinFilters {

/// Maps every byte of 8-bit rows (gray, palette or plain data) through a table of the caller's, copied at
/// construction; entries past `n` map a value to itself. An input of another depth, or an output model of
/// another depth than the input's, leaves the filter invalid, and it then pulls nothing. Owns `input`.
class OVIN_API LUT8 : public Ovin::ImageFilter {
public:
    LUT8(Ovin::RowProviderInterface* input, unsigned char* table, int n);
    /// The rows are labelled with a copy of `model`, which has the input's bits per pixel.
    LUT8(Ovin::RowProviderInterface* input, const Ovin::DataModel& model, unsigned char* table, int n);
    void getNextRow(Ovin::DataBuffer& row) override;
    int rowsRemaining() override;
    bool isValid() const override;
    void convertColor(Ovin::ImagePixel& pixel) const override;

private:
    void setUp(const Ovin::DataModel* model, const unsigned char* table, int n);

    std::array<std::uint8_t, 256> table_{};
    int width_ = 0;
    int rowsRemaining_ = 0;
    bool valid_ = false;
};

/// Maps every 16-bit sample through a table of `n` entries; values at or past `n` map to themselves.
/// Otherwise as `LUT8`, for 16-bit rows.
class OVIN_API LUT16 : public Ovin::ImageFilter {
public:
    LUT16(Ovin::RowProviderInterface* input, unsigned short* table, int n);
    LUT16(Ovin::RowProviderInterface* input, const Ovin::DataModel& model, unsigned short* table, int n);
    ~LUT16() override;
    void getNextRow(Ovin::DataBuffer& row) override;
    int rowsRemaining() override;
    bool isValid() const override;
    void convertColor(Ovin::ImagePixel& pixel) const override;

private:
    void setUp(const Ovin::DataModel* model, const unsigned short* table, int n);

    std::vector<std::uint16_t> table_;
    int width_ = 0;
    int rowsRemaining_ = 0;
    bool valid_ = false;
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
