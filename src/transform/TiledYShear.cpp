/*
 * Shears an image vertically by way of a horizontal shear. The rows are pasted into a paged image,
 * read back a column at a time, sheared as rows and pasted back as columns, after which the image
 * is read in its normal order. The stage class and the factory function share this path and the
 * size rule before it. They differ in who keeps the image: the stage holds it for its own
 * lifetime, while the factory hands it to the caller beside the reader that draws on it.
 */
#include <ovin/transform/TiledYShear.h>

#include "rows/NoValidInputs.h"
#include "transform/ShearSupport.h"

#include <ovin/base/Orientation.h>
#include <ovin/color/RgbGrayModel.h>
#include <ovin/color/RgbModel.h>
#include <ovin/image/Image.h>
#include <ovin/pixel/ColorModelInterface.h>
#include <ovin/transform/ShearFactories.h>

#include <climits>
#include <cmath>
#include <memory>

namespace Ovin {

namespace {

using Attributes = DataModelAttributes;
using ShearSupport::fail;

/// The output of a paged vertical shear of `in` by `s`: H grows by floor(|s| * (W - 1) + 0.5), the largest row
/// shift of the horizontal shear of the transposed image.
Size pagedOutput(Size in, double s, const char* name)
{
    // An infinite or NaN shear has to stop here, before the growth is computed from it and cast to
    // int.
    if (!std::isfinite(s) || in.width <= 0 || in.height <= 0)
        fail(name);
    // For a width of 101 and a shear of -0.25 this is floor(25 + 0.5), so 25 rows are added
    // whichever way the shear leans.
    const double grow = std::floor(std::fabs(s) * (in.width - 1) + 0.5);
    // The sum is made in double, so it can pass INT_MAX without wrapping and be refused before the
    // cast.
    if (grow + in.height > INT_MAX)
        fail(name);
    return {in.width, in.height + static_cast<int>(grow)};
}

/// Shears `input` vertically by `s` inside a new image of `out`: the input goes to the bottom, its columns are
/// read back as rows (bottom pixel first), sheared horizontally by -s and written back as columns.
std::unique_ptr<Image> shearThroughImage(std::unique_ptr<RowProviderInterface> input, double s, const ImagePixel& fill,
                                         Shear::Quality quality, bool transparency, bool returnRawData,
                                         DataModel::TileSize tileSize, const Size& out, const char* name)
{
    // Taken now because the rows are given away below, while their size is needed again to read
    // the columns.
    const Size in = input->size();
    std::unique_ptr<DataModel> model(input->dataModel()->clone());
    // Only this copy is put into the model's channel order, for clearing the image; the row shear
    // further down gets the caller's fill as it came.
    ImagePixel clear = fill;
    ShearSupport::fillInOrderOf(*model, clear);
    auto image = std::make_unique<Image>(out, model.get(), clear, tileSize);
    // With 100 rows growing to 125, the input starts at row 25 and the rows above it hold the
    // fill.
    const Offset at(0, out.height - in.height);
    // The paste owns the rows from here on.
    image->paste(input.release(), at);
    // The window is the pasted input alone, so the rows added above it are not sheared along with
    // it.
    RowProviderInterface* columns = image->read(in, at, kOrientationQuarterTurnClockwise);
    // Reading a column from the bottom up reverses the direction of the shift, hence the negated
    // shear.
    RowProviderInterface* sheared = newXShearFilter(columns, -s, fill, quality, transparency, returnRawData);
    // On a null result the column reader still belongs to this function and must be deleted before
    // the throw.
    if (!sheared) {
        delete columns;
        fail(name);
    }
    // Each sheared row is as long as the output is high, so the columns are written from the top,
    // over the pasted input.
    image->columnarPaste(sheared, Offset(0, 0));
    return image;
}

} // namespace

Detail::ShearImage::~ShearImage() = default;

TiledYShear::TiledYShear(RowProviderInterface* input, const double& s, ImagePixel fill, bool transparency,
                         bool returnRawData, Shear::Quality quality)
{
    // Ownership is taken first, so a throw from any later step frees the input.
    std::unique_ptr<RowProviderInterface> rows(input);
    if (!rows || !rows->dataModel())
        fail("TiledYShear");
    negated_ = -s;
    inputSize_ = rows->size();
    outputSize_ = pagedOutput(inputSize_, s, "TiledYShear");
    // Must come before the rows are moved away, since their data model is read here.
    init(outputSize_, *rows->dataModel());
    image = shearThroughImage(std::move(rows), s, fill, quality, transparency, returnRawData,
                              DataModel::kTileRecommended, outputSize_, "TiledYShear");
    // The stage's input is a reader of its own image, not the caller's rows.
    RowProviderInterface* reader = image->read(outputSize_, Offset(0, 0));
    connected_ = connectInput(reader);
    if (!connected_) {
        delete reader;
        throwNoValidInputs();
    }
    reader_ = reader;
    rowsRemaining_ = outputSize_.height;
}

TiledYShear::~TiledYShear() = default;

void TiledYShear::getNextRow(DataBuffer& row)
{
    // A call past the last row leaves the buffer as it is.
    if (rowsRemaining_ <= 0)
        return;
    reader_->getNextRow(row);
    --rowsRemaining_;
}

RowProviderInterface* newYShear(RowProviderInterface* input, const double& s, Image*& image, ImagePixel fill,
                                Shear::Quality quality, bool transparency, bool returnRawData)
{
    // Cleared first, so that a caller who catches an exception finds null here.
    image = nullptr;
    std::unique_ptr<RowProviderInterface> rows(input);
    if (!rows || !rows->dataModel())
        fail("YShear");
    const Size out = pagedOutput(rows->size(), s, "YShear");
    const DataModel* model = rows->dataModel();
    auto* colors = dynamic_cast<const ColorModelInterface*>(model);
    // Plain data that can be shown as a colour is converted before the shear, to gray if possible
    // and otherwise to RGB, unless raw data is wanted.
    if (!returnRawData && colors && model->dataModelType() == Attributes::kModelData) {
        RgbGrayModel gray;
        RgbModel rgb;
        const ColorModelInterface* target = nullptr;
        if (colors->canConvertTo(&gray))
            target = &gray;
        else if (colors->canConvertTo(&rgb))
            target = &rgb;
        if (target) {
            RowProviderInterface* converted = colors->getModelConversionTo(target, rows.get());
            // A null result, or the same provider handed back, means there is nothing new to own
            // and the rows go on unconverted.
            if (converted && converted != rows.get()) {
                (void)rows.release(); // the conversion owns it
                rows.reset(converted);
                // The fill has to follow the rows into the new model, or it would be read in the
                // old one.
                if (auto* stage = dynamic_cast<ImageFilter*>(rows.get()))
                    stage->convertColor(fill);
            }
        }
    }
    // Chosen after the conversion, so data that became gray gets the gray tile size.
    DataModel::TileSize tileSize = DataModel::kTileRecommended;
    if (rows->dataModel()->dataModelType() == Attributes::kModelGray)
        tileSize = DataModel::kTile128;
    else if (rows->dataModel()->dataModelType() == Attributes::kModelRgb)
        tileSize = DataModel::kTile64;
    std::unique_ptr<Image> sheared =
        shearThroughImage(std::move(rows), s, fill, quality, transparency, returnRawData, tileSize, out, "YShear");
    RowProviderInterface* reader = sheared->read(out, Offset(0, 0));
    // Released only once the reader exists: if the read throws, the image is freed and the
    // caller's pointer stays null.
    image = sheared.release();
    return reader;
}

RowProviderInterface* newYShear(RowProviderInterface* input, const double& s, Image*& image, ImagePixel fill,
                                bool transparency)
{
    return newYShear(input, s, image, fill, Shear::Interpolated, transparency, false);
}

} // namespace Ovin
