#pragma once

#include <ovin/base/Export.h>
#include <ovin/base/Extents.h>
#include <ovin/pixel/ImagePixel.h>
#include <ovin/rows/ImageFilter.h>
#include <ovin/transform/Shear.h>

#include <memory>

namespace Ovin {

class Image;

namespace Detail {
/// The scratch image of a paged shear; a base of its own so that the reader over it, an input of the filter, goes
/// first.
struct ShearImage {
    std::unique_ptr<Image> image;
    ~ShearImage();
};
} // namespace Detail

/// The paged vertical shear: column x moves down by floor(|s| * (W - 1) + 0.5) - n(x), n being the row shift of a
/// horizontal shear by -s over W rows, that is by about s * x (the opposite sign of the streaming vertical shear).
/// The output is W wide and H + floor(|s| * (W - 1) + 0.5) high. Pixels are moved by whole rows unless `quality` asks
/// for them to be interpolated, when each column is blended as a horizontal shear blends a row.
///
/// The whole shear happens in the constructor, through a swap-backed scratch image: every input row is read and
/// every pixel written twice. The input is the filter's from the call on. Throws `ImageFilterException*` type 2
/// "TiledYShear" for a non-finite factor, sizes that do not fit or a model no horizontal shear serves; the image
/// layer's exceptions pass through. It offers no `skipRows`.
class OVIN_API TiledYShear final : private Detail::ShearImage, public ImageFilter {
public:
    TiledYShear(RowProviderInterface* input, const double& s, ImagePixel fill, bool transparency, bool returnRawData,
                Shear::Quality quality = Shear::Rounded);
    ~TiledYShear() override;

    void getNextRow(DataBuffer& row) override;
    int rowsRemaining() override { return rowsRemaining_; }

private:
    double negated_ = 0;
    bool connected_ = false;
    int rowsRemaining_ = 0;
    Size outputSize_;
    Size inputSize_;
    RowProviderInterface* reader_ = nullptr;
};

/// The vertical shear of `input` by `s` done at once into a new image, which `image` receives, with the geometry
/// of `TiledYShear` but `quality` chosen (interpolating blends along each column as the horizontal shears do along
/// a row). Returns a reader over the whole image. The caller owns both and deletes the reader before the image.
/// Without `returnRawData`, plain data that offers conversions is read as gray, or else RGB. Takes `input` in every
/// case; throws as `TiledYShear` does, with the text "YShear", and `image` stays null then.
OVIN_API RowProviderInterface* newYShear(RowProviderInterface* input, const double& s, Image*& image, ImagePixel fill,
                                         Shear::Quality quality, bool transparency, bool returnRawData);
/// The same, interpolating, with `returnRawData` clear.
OVIN_API RowProviderInterface* newYShear(RowProviderInterface* input, const double& s, Image*& image, ImagePixel fill,
                                         bool transparency);

} // namespace Ovin
