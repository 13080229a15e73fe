/*
 * Raises rows to a richer colour model, and makes chosen colours transparent. PromoteDataModel
 * only moves upward from bitonal through gray and palette to RGB and otherwise hands the input
 * through, so a caller who depends on the target has to look at dataModel() afterwards. It leaves
 * both rows and row count to its input, whereas RgbaTransparency keeps its own count and rewrites
 * the alpha of the pixels in place.
 */
#include <ovin/color/RgbModel.h>
#include <ovin/filters/point/PromoteDataModel.h>

#include "rows/NoValidInputs.h"

#include <algorithm>

namespace OvinFilters {

using Ovin::DataModelAttributes;

namespace {

bool isPromotion(DataModelAttributes::DataModelType from, DataModelAttributes::DataModelType to)
{
    // Bitonal, gray, palette, RGB: a promotion moves right.
    const auto rank = [](DataModelAttributes::DataModelType type) {
        switch (type) {
        case DataModelAttributes::kModelBitonal: return 0;
        case DataModelAttributes::kModelGray: return 1;
        case DataModelAttributes::kModelPalette: return 2;
        case DataModelAttributes::kModelRgb: return 3;
        default: return -1;
        }
    };
    // Equal ranks are no promotion, and an unlisted type ranks -1 and is refused on either side.
    // Gray to RGB is 1 < 3 and passes; RGB to gray does not.
    return rank(from) >= 0 && rank(to) >= 0 && rank(from) < rank(to);
}

} // namespace

PromoteDataModel::PromoteDataModel(Ovin::RowProviderInterface* input, const Ovin::DataModel* target)
{
    if (input == nullptr)
        return;
    const Ovin::DataModel* own = input->dataModel();
    bool converted = false;
    if (target != nullptr && own != nullptr && isPromotion(own->dataModelType(), target->dataModelType()))
        converted = valid_ = connectInput(input, *target);
    // This second attempt serves both cases: no promotion was wanted, or the converting connection
    // failed.
    if (!valid_)
        valid_ = connectInput(input);
    if (!valid_)
        return;
    input_ = this->input(0);
    if (converted)
        init(input_->size(), *target);
    else
        init(input_->size());
}

void PromoteDataModel::getNextRow(Ovin::DataBuffer& row)
{
    if (valid_)
        input_->getNextRow(row);
}

int PromoteDataModel::rowsRemaining()
{
    return input_ != nullptr ? input_->rowsRemaining() : 0;
}

bool PromoteDataModel::isValid() const
{
    return valid_;
}

RgbaTransparency::RgbaTransparency(Ovin::RowProviderInterface* input, int count, Ovin::RgbColor* keys)
{
    // The keys are copied, so clearing their alpha below does not alter the caller's array, which
    // need not outlive the constructor.
    if (keys != nullptr && count > 0)
        keys_.assign(keys, keys + count);
    for (Ovin::RgbColor& key : keys_)
        key.alpha = 0;
    if (input == nullptr || !connectInput(input, Ovin::RgbModel(32)))
        Ovin::throwNoValidInputs();
    const Ovin::Size size = this->input(0)->size();
    init(size, Ovin::RgbModel(32));
    width_ = size.width;
    height_ = size.height;
}

void RgbaTransparency::getNextRow(Ovin::DataBuffer& row)
{
    input(0)->getNextRow(row);
    unsigned char* bytes = row.dataPtr();
    for (int x = 0; x < width_; ++x) {
        unsigned char* pixel = bytes + 4 * x;
        const bool keyed = std::any_of(keys_.begin(), keys_.end(), [&](const Ovin::RgbColor& key) {
            return pixel[0] == key.red && pixel[1] == key.green && pixel[2] == key.blue;
        });
        // Alpha is overwritten for each pixel, so whatever the input delivered there is lost.
        pixel[3] = keyed ? 0 : 255;
    }
    ++delivered_;
}

int RgbaTransparency::rowsRemaining()
{
    return height_ - delivered_;
}

} // namespace OvinFilters
