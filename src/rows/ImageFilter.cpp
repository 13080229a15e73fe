/*
 * Holds what row stages have in common: the inputs they own, and the size and model of the rows
 * they give out. Inputs are connected first, through a colour conversion where the models differ,
 * and init then fixes size and model once; asking for either earlier throws. Validity, spans and
 * colour conversion are answered by passing the question down to the inputs.
 */
#include <ovin/rows/ImageFilter.h>

#include <ovin/pixel/ColorModelInterface.h>
#include <ovin/rows/ImageFilterException.h>

#include "rows/NoValidInputs.h"

#include <algorithm>

namespace Ovin {

namespace {

[[noreturn]] void fail(const char* message, ImageFilterException::ExceptionType type)
{
    // Thrown by address: a handler has to catch a pointer, and a handler for references does not
    // match.
    throw new ImageFilterException(AsciiStringBuffer(message), type);
}

const ColorModelInterface* colorModelOf(const DataModel* model)
{
    // The cast gives null both for a null model and for one without the colour interface, so
    // callers need a single check.
    return dynamic_cast<const ColorModelInterface*>(model);
}

} // namespace

ImageFilter::ImageFilter() = default;

ImageFilter::~ImageFilter()
{
    for (int i = 0; i < count_; ++i)
        delete inputs_[i];
}

bool ImageFilter::connectInput(RowProviderInterface*& input)
{
    if (!input)
        return false;
    // Passing the input's own model makes the comparison in the other overload come out equal, so
    // no conversion is put in between.
    if (const DataModel* model = input->dataModel())
        return connectInput(input, *model);
    // Nothing to reconcile: the input is taken as it is.
    makeRoom();
    inputs_[count_++] = input;
    return true;
}

// On success this stage owns the input and deletes it in its destructor. On false nothing is
// stored and the caller's pointer is unchanged.
bool ImageFilter::connectInput(RowProviderInterface*& input, const DataModel& model)
{
    if (!input)
        return false;
    // Room first, so that a failed allocation leaves the input with the caller.
    makeRoom();
    RowProviderInterface* connected = input;
    const DataModel* have = input->dataModel();
    if (!have || *have != model) {
        const ColorModelInterface* source = colorModelOf(have);
        const ColorModelInterface* target = colorModelOf(&model);
        if (!source || !target)
            return false;
        // The source model is asked for the conversion first; the target is asked only when the
        // source cannot do it.
        if (source->canConvertTo(target))
            connected = source->getModelConversionTo(target, input);
        else if (target->canConvertFrom(source))
            connected = target->getModelConversionFrom(source, input);
        else
            return false;
        if (!connected)
            return false;
    }
    inputs_[count_++] = connected;
    // The caller's pointer now names the stage that was stored, which may be the converter rather
    // than the original input.
    input = connected;
    return true;
}

void ImageFilter::makeRoom()
{
    if (count_ < capacity_)
        return;
    auto grown = std::make_unique<RowProviderInterface*[]>(static_cast<std::size_t>(capacity_) + kInlineInputs);
    // inputs_ may point into the array that grown_ holds, so the pointers are copied before the
    // assignment below frees it.
    std::copy(inputs_, inputs_ + count_, grown.get());
    grown_ = std::move(grown);
    inputs_ = grown_.get();
    capacity_ += kInlineInputs;
}

void ImageFilter::init(const Size& size, const DataModel& model)
{
    if (model_)
        fail("Init has already been called", ImageFilterException::kAlreadyInitialized);
    model_.reset(model.clone());
    size_ = size;
}

void ImageFilter::init(const Size& size)
{
    if (model_)
        fail("Init has already been called", ImageFilterException::kAlreadyInitialized);
    // The model is taken from the input, which is unambiguous with one input only. Stages with
    // several inputs pass a model to the other overload.
    if (count_ > 1)
        fail("Too many connected inputs", ImageFilterException::kTooManyInputs);
    const DataModel* model = count_ == 1 ? inputs_[0]->dataModel() : nullptr;
    if (!model)
        throwNoValidInputs();
    model_.reset(model->clone());
    size_ = size;
}

RowProviderInterface* ImageFilter::input(int i) const
{
    if (i < 0 || i >= count_)
        throwNoValidInputs();
    return inputs_[i];
}

Size ImageFilter::size() const
{
    if (!model_)
        fail("Init has not been called", ImageFilterException::kNotInitialized);
    return size_;
}

const DataModel* ImageFilter::dataModel() const
{
    if (!model_)
        fail("Init has not been called", ImageFilterException::kNotInitialized);
    return model_.get();
}

int ImageFilter::bytesPerRow() const
{
    if (!model_)
        fail("Init has not been called", ImageFilterException::kNotInitialized);
    return DataModel::bytesPerRow(size_.width, model_->bitsPerPixel());
}

bool ImageFilter::isValid() const
{
    if (count_ == 0 || !model_)
        return false;
    return std::all_of(inputs_, inputs_ + count_, [](const RowProviderInterface* in) { return in->isValid(); });
}

bool ImageFilter::forwardsSpans() const
{
    // An input's spans describe its own rows, so they hold here only when both sizes agree.
    // Otherwise the whole row is reported as one span.
    return count_ == 1 && inputs_[0]->size() == size_;
}

bool ImageFilter::hasSpanInfo() const
{
    return forwardsSpans() && inputs_[0]->hasSpanInfo();
}

bool ImageFilter::getNextSpan(int& start, int& count)
{
    if (forwardsSpans())
        return inputs_[0]->getNextSpan(start, count);
    start = 0;
    count = size_.width;
    return true;
}

void ImageFilter::restartSpans()
{
    if (count_ == 1)
        inputs_[0]->restartSpans();
}

int ImageFilter::numSpans()
{
    return forwardsSpans() ? inputs_[0]->numSpans() : 1;
}

void ImageFilter::convertColor(ImagePixel& pixel) const
{
    for (int i = 0; i < count_; ++i)
        if (const auto* below = dynamic_cast<const ImageFilter*>(inputs_[i])) {
            below->convertColor(pixel);
            return;
        }
}

} // namespace Ovin
