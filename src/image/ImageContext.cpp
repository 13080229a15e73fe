/*
 * Creates image contexts and keeps, for each image, the list of those that are open.
 * `ImageContext` is a wrapper that owns its implementation, while a `ContextList` records the
 * implementation under an id so that it can be flushed or deleted with the image. The list also
 * makes one default context on first demand and deletes it itself. `mutex_` guards the map, the
 * next id and the default context; contexts are deleted with it released, because a context takes
 * it to leave the list.
 */
#include <ovin/image/ImageContext.h>

#include "base/Cause.h"
#include "image/NullImageImp.h"
#include "image/ThreadSafeContextImp.h"

#include <ovin/image/ContextList.h>
#include <ovin/image/Image.h>
#include <ovin/image/ImageExceptions.h>
#include <ovin/image/StaticImage.h>
#include <ovin/image/TiledImage.h>
#include <ovin/session/Internal.h>

#include <exception>
#include <vector>

namespace Ovin {

namespace {

const char* messageOf(ImageContextException::ExceptionType type)
{
    switch (type) {
    case ImageContextException::kTileAlreadyAllocated: return "Tile Already Allocated";
    case ImageContextException::kReadOnlyContext: return "Attempted Write with a ReadOnly Context";
    case ImageContextException::kOutOfBounds: return "Out of bounds request";
    // Shares the final message with any value outside the enumeration, so the result is never
    // null.
    case ImageContextException::kInvalidImplementation: break;
    }
    return "Invalid implementation. The image has been deleted.";
}

} // namespace

ImageContextException::ImageContextException(const StringBuffer& message, ExceptionType type)
    : OVINException(message), type_(type)
{}

ImageContextException::ImageContextException(const ImageContextException& other) = default;

ImageContextException::~ImageContextException() = default;

ImageContextException::ExceptionType ImageContextException::getExceptionType() const
{
    return type_;
}

// Throws a pointer, so whoever catches it must delete it, as the handlers below do.
void ImageContextException::raise(ExceptionType type)
{
    throw new ImageContextException(AsciiStringBuffer(messageOf(type)), type);
}

// Deleting the implementation may throw, for instance when it writes changes back. Whatever was
// thrown is dropped and reported as `kInvalidImplementation`.
ImageContext::~ImageContext() noexcept(false)
{
    bool failed = false;
    try {
        delete rep_;
    } catch (OVINException* e) {
        delete e;
        failed = true;
    } catch (...) {
        failed = true;
    }
    // During unwinding a second exception leaving a destructor would end the program, so the
    // failure is then kept silent.
    if (failed && !std::uncaught_exceptions())
        ImageContextException::raise(ImageContextException::kInvalidImplementation);
}

ImageContextRep* Internal::getRep(const ImageContext* context)
{
    return context ? context->rep_ : nullptr;
}

// The wrapper takes ownership of `context` and deletes it in its destructor.
ImageContext* Internal::makeContext(ImageContextRep* context)
{
    return new ImageContext(context);
}

namespace {

/// Deletes a context wrapper, dropping what its destructor throws: the image is going anyway.
void deleteQuietly(ImageContext* context)
{
    try {
        delete context;
    } catch (OVINException* e) {
        delete e;
    } catch (...) {
    }
}

} // namespace

ContextList::~ContextList()
{
    releaseDefault();
    std::map<unsigned, ImageContextImp*> left;
    {
        std::lock_guard guard(mutex_);
        // Emptying the map first lets the loop run without the lock and without contexts erasing
        // entries from the map being walked; their later `remove` finds nothing and does no harm.
        left.swap(contexts_);
    }
    for (auto& [id, context] : left) {
        try {
            delete context;
        } catch (OVINException* e) {
            delete e;
        } catch (...) {
        }
    }
}

void ContextList::add(ImageContextImp* context)
{
    std::lock_guard guard(mutex_);
    insert(context);
}

// Takes no lock itself, so the caller must hold `mutex_`. With `next_` at 7 and ids 7 and 8 in
// use, the context gets 9 and `next_` becomes 10. The counter wraps to 0, which is why ids in use
// are tested.
void ContextList::insert(ImageContextImp* context)
{
    // All bits set means unregistered: never hand that id out.
    while (contexts_.count(next_) || next_ == ~0u)
        ++next_;
    contexts_.emplace(next_, context);
    context->setId(next_++);
}

// `make` runs under the lock, so two threads asking at once share one context. The list keeps
// ownership of the result; callers must not delete it.
ImageContext* ContextList::defaultContext(const std::function<ImageContextImp*()>& make)
{
    // Declared before the lock, so that a context made in vain is deleted after the lock is let go: deleting
    // one takes the lock.
    std::unique_ptr<ImageContextImp> made;
    std::lock_guard guard(mutex_);
    if (!default_) {
        made.reset(make());
        default_ = Internal::makeContext(made.get());
        insert(made.release());
    }
    return default_;
}

void ContextList::flushDefault() const
{
    std::lock_guard guard(mutex_);
    if (default_)
        default_->flush();
}

void ContextList::flushWriters() const
{
    std::lock_guard guard(mutex_);
    // Contexts of other kinds and those opened only for reading are passed over.
    for (const auto& [id, context] : contexts_)
        if (auto* writer = dynamic_cast<ThreadSafeContextImp*>(context); writer && writer->isForWrite())
            writer->flush();
}

void ContextList::releaseDefault()
{
    ImageContext* gone = nullptr;
    {
        std::lock_guard guard(mutex_);
        // Leaves null behind, so a second call deletes nothing and a later `defaultContext` makes
        // a new one.
        std::swap(gone, default_);
    }
    // Outside the lock: the context leaves the list as it goes.
    deleteQuietly(gone);
}

// Only forgets the context and doesn't delete it; an unknown id is ignored.
void ContextList::remove(unsigned id)
{
    std::lock_guard guard(mutex_);
    contexts_.erase(id);
}

ImageContextRep* TiledImage::createContext(int access, const Size& region, const Offset& at, int cachedTiles)
{
    checkRegion(region, at, "Image::createContext: Region Out Of Bounds");
    auto* context = new ThreadSafeContextImp(this, region, at, access, cachedTiles);
    contexts_.add(context);
    return context;
}

ImageContextRep* StaticImage::createContext(int access, const Size& region, const Offset& at, int cachedTiles)
{
    // The last column and row are worked out in 64 bits, so a huge offset can't wrap past the
    // test. In an image 10 wide, offset 4 with width 6 ends at 9 and passes; width 7 ends at 10
    // and throws.
    const long long right = static_cast<long long>(at.x) + region.width - 1;
    const long long bottom = static_cast<long long>(at.y) + region.height - 1;
    if (!data_ || region.width <= 0 || region.height <= 0 || at.x < 0 || at.y < 0 || right >= size_.width ||
        bottom >= size_.height)
        throw withCause(new ImageException(AsciiStringBuffer("Image::createContext: Region Out Of Bounds"),
                                           ImageException::kRegionOutOfBounds),
                        regionCause(region, at, size_));
    auto* context = new ThreadSafeContextImp(this, region, at, access, cachedTiles);
    contexts_.add(context);
    return context;
}

ImageContext* Image::createContext(ImageContext::Access access, const Size& region, const Offset& at, int cachedTiles)
{
    // An empty image returns null from its own `createContext`, which would end up in a wrapper
    // with nothing behind it.
    if (dynamic_cast<NullImageImp*>(rep_))
        throw new ImageException(AsciiStringBuffer("Attempted access of a non-constructed image"),
                                 ImageException::kNotConstructed);
    return Internal::makeContext(rep_->createContext(access, region, at, cachedTiles));
}

ImageContext* Image::createContext(ImageContext::Access access, int cachedTiles)
{
    // For an empty image the size is a default one, but the call still ends in the
    // `kNotConstructed` throw.
    return createContext(access, rep_->size(), Offset(0, 0), cachedTiles);
}

} // namespace Ovin
