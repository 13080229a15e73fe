#pragma once

#include <ovin/base/Export.h>
#include <ovin/pixel/DataBuffer.h>
#include <ovin/rows/ImageFilter.h>

#include <array>
#include <cstdint>
#include <vector>

namespace OvinFilters {

/// One bitwise operation over the raw row bits of two inputs of equal depth, from their top-left corners. The
/// output is as wide and as high as the smaller input, in the first input's model; the operation runs over the
/// whole output row stride.
class OVIN_API BitwiseCombine : public Ovin::ImageFilter {
public:
    /// With A the first input's bits and B the second's.
    enum Method : int {
        kOr = 0,     ///< A or B
        kOrNot = 1,  ///< A or not B
        kAnd = 2,    ///< A and B
        kAndNot = 3, ///< A and not B
        kNor = 4,    ///< not (A or B)
        kXor = 5,    ///< A xor B
        kXnor = 6,   ///< not (A xor B)
    };

    /// Owns both inputs from the call on. Inputs of different bits per pixel, a null input or a method outside the
    /// enumeration leave the filter unconnected (`isValid()` false), and the caller keeps both inputs.
    BitwiseCombine(Ovin::RowProviderInterface* first, Ovin::RowProviderInterface* second, Method method);
    ~BitwiseCombine() override;

    /// After the last row, and on an unconnected filter, leaves `row` as it was.
    void getNextRow(Ovin::DataBuffer& row) override;
    int rowsRemaining() override;

private:
    using RowOperation = void (*)(const unsigned char* a, const unsigned char* b, unsigned char* out, int bytes);

    Ovin::DataBuffer firstRow_;
    Ovin::DataBuffer secondRow_;
    int width_ = 0;
    int height_ = 0;
    int rowsRemaining_ = 0;
    [[maybe_unused]] Method method_;
    RowOperation operation_ = nullptr;
};

/// Two gray or two RGB images mixed with a constant weight through a table of products: out = a x alpha / 255 +
/// b x (255 - alpha) / 255, each product rounded. RGB pixels mix all four bytes, alpha too. The output is as wide
/// and as high as the smaller input.
class OVIN_API BlendedCombine : public Ovin::ImageFilter {
public:
    /// Owns both inputs from the call on. When either input is RGB or palette both are read as RGBA and the
    /// output is RGBA (the first input's own model when it is RGB); when both are gray or bitonal both are read as
    /// gray and the output is gray. Inputs of other models, or a null input, leave the filter unconnected
    /// (`isValid()` false), and the caller keeps both. `alpha` 255 gives the first input, 0 the second.
    BlendedCombine(Ovin::RowProviderInterface* first, Ovin::RowProviderInterface* second, unsigned char alpha);
    ~BlendedCombine() override;

    /// After the last row, and on an unconnected filter, leaves `row` as it was.
    void getNextRow(Ovin::DataBuffer& row) override;
    int rowsRemaining() override;
    bool isValid() const override;

    /// The integer nearest to i x j / 255.
    static std::uint8_t product(int i, int j) { return std::uint8_t((i * j + 127) / 255); }

private:
    std::vector<std::uint8_t> products_;
    const std::uint8_t* firstWeight_ = nullptr;
    const std::uint8_t* secondWeight_ = nullptr;
    Ovin::DataBuffer firstRow_;
    Ovin::DataBuffer secondRow_;
    int width_ = 0;
    int height_ = 0;
    int rowsRemaining_ = 0;
    int bytesPerPixel_ = 1;
    bool valid_ = false;
};

} // namespace OvinFilters
