#pragma once

#include <ovin/base/Export.h>
#include <ovin/pixel/DataBuffer.h>
#include <ovin/pixel/ImagePixel.h>
#include <ovin/rows/ImageFilter.h>

#include <array>
#include <cstdint>

namespace OvinFilters {

/// Turns RGB or palette rows into 8-bit gray by the weights 0.299, 0.587 and 0.114; the output model is a
/// default gray model, so alpha is dropped. Owns `input`.
class OVIN_API ConvertToGray : public Ovin::ImageFilter {
public:
    /// Takes RGB and palette rows as they come; rows of any other model pass through a conversion to RGBA first.
    explicit ConvertToGray(Ovin::RowProviderInterface* input);
    /// Takes every input through a conversion to RGBA, a palette too. The weights are fixed: the three values
    /// are not used. Without such a conversion the input stays with the caller and `isValid()` is false.
    ConvertToGray(Ovin::RowProviderInterface* input, const double& red, const double& green, const double& blue);
    ~ConvertToGray() override;

    void getNextRow(Ovin::DataBuffer& row) override;
    int rowsRemaining() override;
    void convertColor(Ovin::ImagePixel& pixel) const override;
    /// An RGBA pixel becomes the gray of its colour, a palette index the gray of its entry; every pixel is then
    /// marked gray.
    void convert(Ovin::ImagePixel& pixel) const;

    /// Entry i is i times the weight, as the nearest float.
    static const std::array<float, 256> mcaRedTable;
    static const std::array<float, 256> mcaGreenTable;
    static const std::array<float, 256> mcaBlueTable;

private:
    void setUp(Ovin::RowProviderInterface* input);

    int rowsRemaining_ = 0;
    Ovin::DataBuffer rowBuffer_;
    int width_ = 0;
    std::array<std::uint8_t, 256> grays_{};
    bool palette_ = false;
};

} // namespace OvinFilters
