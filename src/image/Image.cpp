/*
 * Gives every `Image` handle a representation it owns and keeps the session's list of images in
 * step with it. Each constructor and assignment goes through `made`, which builds a tiled, static
 * or null representation completely and then registers it. The null kind stands in for an empty
 * image, so `rep_` can be called without a null test. Destruction and `adopt` withdraw a
 * representation before deleting it.
 */
#include <ovin/image/Image.h>

#include "image/NullImageImp.h"
#include "session/SessionWiring.h"

#include <ovin/image/ImageExceptions.h>
#include <ovin/image/StaticImage.h>
#include <ovin/image/TiledImage.h>
#include <ovin/rows/RowProviderInterface.h>
#include <ovin/session/Internal.h>
#include <ovin/session/OVINSession.h>

#include <memory>

namespace Ovin {

namespace {

void enroll(ImageImp* rep)
{
    // Without a session the image still works, but it is in no list.
    if (OVINSession* session = OVINSession::Session())
        session->appendImage(rep);
}

void withdraw(ImageImp* rep)
{
    // Has to run before the representation is deleted, or the session would keep a pointer to a
    // dead object.
    if (OVINSession* session = OVINSession::Session())
        session->removeImage(rep);
}

/// Constructs a new representation of kind `Rep` by `make` and registers it; nothing is registered on a throw.
template <class Rep, class Make> ImageImp* made(Make&& make)
{
    std::unique_ptr<Rep> rep(new Rep);
    make(*rep);
    // The `unique_ptr` still owns the representation here, so a throw while enrolling frees it as
    // well.
    enroll(rep.get());
    return rep.release();
}

} // namespace

SessionWiringInterface* imageWiring();

// Defined beside the handle, so that every program that makes images gives its session the real wiring.
SessionWiringInterface* sessionWiring()
{
    return imageWiring();
}

void ImageReactorInterface::onModified(int, int) {}

ImageRep* Internal::getRep(const Image* image)
{
    return image ? image->rep_ : nullptr;
}

Image::Image() : rep_(made<NullImageImp>([](NullImageImp&) {})) {}

// Picks the copy by the kind of `other`: a tiled image is constructed from its source, while null
// or empty gives a fresh empty representation. A static image can't be copied and throws
// `kNotCopyable`, with `where` as the message.
ImageImp* Image::copyOf(const ImageImp* other, const char* where)
{
    if (auto* tiled = dynamic_cast<const TiledImage*>(other))
        return made<TiledImage>([tiled](TiledImage& rep) { rep.construct(const_cast<TiledImage*>(tiled)); });
    if (!other || dynamic_cast<const NullImageImp*>(other))
        return made<NullImageImp>([](NullImageImp&) {});
    throw new ImageConstructionException(AsciiStringBuffer(where), ImageConstructionException::kNotCopyable);
}

Image::Image(const Image& other) : rep_(copyOf(other.rep_, "Image::Image")) {}

Image::Image(const Size& size, const DataModel* model, ImagePixel clearColor, DataModel::TileSize tileSize)
    : rep_(made<TiledImage>([&](TiledImage& rep) { rep.construct(size, model, clearColor, tileSize); }))
{}

// The representation points into `data` instead of copying it, so the caller must keep that memory
// alive as long as the image.
Image::Image(void* data, int bytes, int rowStride, const Size& size, const DataModel* model)
    : rep_(made<StaticImage>([&](StaticImage& rep) { rep.construct(data, bytes, rowStride, size, model); }))
{}

Image::Image(RowProviderInterface* rows, DataModel::TileSize tileSize)
    : rep_(made<TiledImage>([&](TiledImage& rep) { rep.construct(rows, kOrientationNormal, tileSize); }))
{}

Image::Image(RowProviderInterface* rows, Orientation orientation, DataModel::TileSize tileSize)
    : rep_(made<TiledImage>([&](TiledImage& rep) { rep.construct(rows, orientation, tileSize); }))
{}

Image::Image(FileReadDescriptor& file, DataModel::TileSize tileSize)
    : rep_(made<TiledImage>([&](TiledImage& rep) { rep.construct(file, tileSize); }))
{}

Image::~Image()
{
    withdraw(rep_);
    delete rep_;
}

// Takes ownership of `rep`, which must already be complete and enrolled, as `made` leaves it.
void Image::adopt(ImageImp* rep)
{
    ImageImp* old = rep_;
    rep_ = rep;
    withdraw(old);
    delete old;
}

// NOLINTNEXTLINE(bugprone-unhandled-self-assignment): the copy is made before the old representation goes
Image& Image::operator=(const Image& other)
{
    // The new representation is complete before the old one goes, so a throw leaves this image as it was.
    adopt(copyOf(other.rep_, "Image::operator="));
    return *this;
}

Image& Image::operator=(RowProviderInterface* rows)
{
    adopt(made<TiledImage>(
        [rows](TiledImage& rep) { rep.construct(rows, kOrientationNormal, DataModel::kTileDefault); }));
    return *this;
}

// Equality is decided by the left side's kind: two empty images are equal, and a static image
// matches by id, not by pixels.
bool Image::operator==(const Image& other) const
{
    if (this == &other)
        return true;
    return *rep_ == *other.rep_;
}

void Image::paste(RowProviderInterface* rows, const Offset& at, bool transparent)
{
    // An empty representation would ignore the paste without a word, so the call is refused here.
    if (dynamic_cast<NullImageImp*>(rep_))
        throw new ImageException(AsciiStringBuffer("Attempted access of a non-constructed image"),
                                 ImageException::kNotConstructed);
    rep_->paste(rows, at, transparent);
}

void Image::columnarPaste(RowProviderInterface* rows, const Offset& at)
{
    if (dynamic_cast<NullImageImp*>(rep_))
        throw new ImageException(AsciiStringBuffer("Attempted access of a non-constructed image"),
                                 ImageException::kNotConstructed);
    rep_->columnarPaste(rows, at);
}

} // namespace Ovin
