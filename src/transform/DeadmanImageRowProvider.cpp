/*
 * Ties an image to a reader of its rows so that both live and end together, and forwards row
 * requests to the reader. When a part is missing, the calls that need it answer with null, zero,
 * false or an empty size. A separate function pastes rows into an image that uses a caller's
 * buffer.
 */
#include <ovin/transform/DeadmanImageRowProvider.h>

#include <ovin/image/Image.h>
#include <ovin/image/StaticImage.h>
#include <ovin/session/Internal.h>

namespace Ovin {

DeadmanImageRowProvider::DeadmanImageRowProvider(Image* image) : image_(image)
{
    if (!image_)
        return;
    provider_.reset(image_->read(image_->size(), Offset(0, 0)));
    // Without a reader the image stays the caller's.
    if (!provider_)
        (void)image_.release();
}

// Both objects are owned from here on, even if one of them is null.
DeadmanImageRowProvider::DeadmanImageRowProvider(Image* image, RowProviderInterface* provider)
    : image_(image), provider_(provider)
{}

DeadmanImageRowProvider::~DeadmanImageRowProvider()
{
    // The reader may still refer to the image, so it goes first, whatever order the members are
    // declared in.
    provider_.reset();
    image_.reset();
}

void DeadmanImageRowProvider::getNextRow(DataBuffer& row)
{
    if (image_ && provider_)
        provider_->getNextRow(row);
}

int DeadmanImageRowProvider::rowsRemaining()
{
    return provider_ ? provider_->rowsRemaining() : 0;
}

Size DeadmanImageRowProvider::size() const
{
    return provider_ ? provider_->size() : Size();
}

const DataModel* DeadmanImageRowProvider::dataModel() const
{
    return image_ ? &image_->dataModel() : nullptr;
}

bool DeadmanImageRowProvider::getNextSpan(int& start, int& count)
{
    if (!image_ || !provider_)
        return false;
    // The whole width is reported as one span. On failure start and count keep their old values.
    start = 0;
    count = provider_->size().width;
    return true;
}

int DeadmanImageRowProvider::bytesPerRow() const
{
    return provider_ ? provider_->bytesPerRow() : 0;
}

bool DeadmanImageRowProvider::isValid() const
{
    return provider_ && provider_->isValid();
}

} // namespace Ovin

void bufferedImageBottomUpPaste(Ovin::Image* image, Ovin::RowProviderInterface* provider, const Ovin::Offset& at,
                                bool transparent)
{
    using namespace Ovin;
    if (!image || !provider || !image->isValid() || !image->usesUserBuffer() || !provider->isValid())
        return;
    // An image with another representation is left as it is, without an error.
    if (auto* rep = dynamic_cast<StaticImage*>(Internal::getRep(image)))
        rep->bottomUpPaste(provider, at, transparent);
}
