/*
 * Converts between gray and one-bit rows. Threshold packs pixels brighter than its level into
 * bits, leftmost pixel in the highest bit, and BitonalToRgb expands each bit into one of two
 * four-byte colours. Both read into a private buffer, since input and output rows differ in size.
 * Threshold's constructor returns quietly when it cannot connect, and the failure shows at the
 * first row, while BitonalToRgb throws from its constructor.
 */
#include <ovin/color/BitonalModel.h>
#include <ovin/color/RgbGrayModel.h>
#include <ovin/color/RgbModel.h>
#include <ovin/filters/point/Threshold.h>

#include "filters/point/Spans.h"
#include "rows/NoValidInputs.h"

#include <cstring>

namespace OvinFilters {

using Ovin::DataModelAttributes;

Threshold::Threshold(Ovin::RowProviderInterface* input, unsigned char level) : level_(level)
{
    if (input == nullptr || !connectInput(input, Ovin::RgbGrayModel()))
        return;
    input_ = this->input(0);
    // The alpha of the 256 grays is looked up once here, so the pixel loop needs only an array
    // access.
    if (const auto* gray = dynamic_cast<const Ovin::RgbGrayModel*>(input_->dataModel()))
        for (int g = 0; g < 256; ++g) {
            transparent_[std::size_t(g)] = gray->alpha(std::uint8_t(g)) == 0;
            hasTransparent_ = hasTransparent_ || transparent_[std::size_t(g)];
        }
    Ovin::BitonalModel model;
    // Transparent grays are written as 0 bits, so value 0 gets alpha 0 as soon as one gray is
    // transparent.
    model.setAlpha(0, hasTransparent_ ? 0 : 255);
    const Ovin::Size size = input_->size();
    init(size, model);
    width_ = size.width;
    height_ = size.height;
    rowsRemaining_ = height_;
    rowBuffer_.setSize(input_->bytesPerRow());
    outputBytes_ = bytesPerRow();
}

Threshold::~Threshold() = default;

void Threshold::getNextRow(Ovin::DataBuffer& row)
{
    if (input_ == nullptr)
        input(0); // throws: nothing is connected
    input_->getNextRow(rowBuffer_);
    unsigned char* out = row.dataPtr();
    // The loop only sets bits, so the row has to start at zero; pixels outside the spans and the
    // spare bits at the row's end stay 0.
    std::memset(out, 0, std::size_t(outputBytes_));
    const unsigned char* gray = rowBuffer_.dataPtr();
    InternalFilters::forEachSpan(*this, width_, [&](int start, int end) {
        // The comparison is strict: at level 127, gray 127 stays 0 and 128 becomes 1. Pixel 10
        // goes to byte 10 >> 3 = 1 with mask 0x80 >> 2 = 0x20.
        for (int x = start; x < end; ++x)
            if (gray[x] > level_ && !transparent_[gray[x]])
                out[x >> 3] |= std::uint8_t(0x80 >> (x & 7));
    });
    // The loop has walked this row's spans; the caller may want them too.
    restartSpans();
    --rowsRemaining_;
}

int Threshold::rowsRemaining()
{
    return rowsRemaining_;
}

void Threshold::convertColor(Ovin::ImagePixel& pixel) const
{
    ImageFilter::convertColor(pixel);
    if (pixel.type() == DataModelAttributes::kPixelGray)
        pixel = Ovin::ImagePixel::bitonal(pixel.value8() > level_);
}

} // namespace OvinFilters

namespace InternalFilters {

using Ovin::DataModelAttributes;

BitonalToRgb::BitonalToRgb(Ovin::RowProviderInterface* input, Ovin::RgbColor clearColor, Ovin::RgbColor setColor)
    : clear_(clearColor), set_(setColor)
{
    if (input == nullptr || !connectInput(input, Ovin::BitonalModel()))
        Ovin::throwNoValidInputs();
    const Ovin::Size size = this->input(0)->size();
    init(size, Ovin::RgbModel(32));
    width_ = size.width;
    rowsRemaining_ = size.height;
    rowBuffer_.setSize(this->input(0)->bytesPerRow());
}

BitonalToRgb::~BitonalToRgb() = default;

void BitonalToRgb::getNextRow(Ovin::DataBuffer& row)
{
    if (rowsRemaining_ <= 0)
        return;
    --rowsRemaining_;
    input(0)->getNextRow(rowBuffer_);
    const unsigned char* bits = rowBuffer_.dataPtr();
    unsigned char* out = row.dataPtr();
    const Ovin::RgbColor colours[2] = {clear_, set_};
    // For a width of 19, two whole bytes cover pixels 0 to 15, and the last loop takes 16 to 18
    // from the top bits of byte 2.
    const int whole = width_ / 8;
    // Copying four bytes at once relies on RgbColor being laid out in memory exactly like an
    // output pixel.
    for (int byte = 0; byte < whole; ++byte)
        for (int bit = 0; bit < 8; ++bit)
            std::memcpy(out + 4 * (8 * byte + bit), &colours[(bits[byte] >> (7 - bit)) & 1], 4);
    for (int x = whole * 8; x < width_; ++x)
        std::memcpy(out + 4 * x, &colours[(bits[x >> 3] >> (7 - (x & 7))) & 1], 4);
}

int BitonalToRgb::rowsRemaining()
{
    return rowsRemaining_;
}

void BitonalToRgb::convertColor(Ovin::ImagePixel& pixel) const
{
    ImageFilter::convertColor(pixel);
    if (pixel.type() == DataModelAttributes::kPixelBitonal)
        pixel = Ovin::ImagePixel(pixel.data()[0] != 0 ? set_ : clear_);
}

} // namespace InternalFilters
