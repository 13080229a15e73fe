#pragma once

#include <ovin/base/Export.h>
#include <ovin/color/ColorConversion.h>
#include <ovin/pixel/ImagePixel.h>

#include <array>
#include <cstdint>

namespace Ovin {

/// Turns alpha transparency into one key value for a keyed pixel copy. Over 32-bit RGBA rows every fully
/// transparent pixel becomes the key (0, 1, 0, 0) and every other pixel opaque; an opaque (0, 1, 0) becomes black so
/// that it does not meet the key. Over gray or palette rows every transparent level or index becomes the first
/// transparent one, the key. Rows of other models pass unchanged.
class OVIN_API KeyColorMapper final : public ColorConversion {
public:
    /// Takes `input` as it is; the output model is the input's.
    explicit KeyColorMapper(RowProviderInterface* input);

    /// Passes `pixel` through the stages below, then maps it as the rows are mapped.
    void convert(ImagePixel& pixel) const override;
    /// The key that transparent pixels become, of the input model's pixel type.
    virtual ImagePixel getKeyColor() const { return key_; }
    /// Whether a mapper over `model` would change anything: 32-bit RGB, or gray or palette with a transparent
    /// level or entry.
    static bool hasAlpha(const DataModel* model);

protected:
    void convertRow(DataBuffer& row) override;

private:
    ImagePixel key_;
    ImagePixel replacement_;
    DataModelType source_;
    std::array<std::uint8_t, 256> remap_{};
    bool active_ = false;
};

} // namespace Ovin
