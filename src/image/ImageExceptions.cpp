/*
 * Defines two exception types that carry a message in `OVINException` and an enumerated reason
 * beside it; they are thrown by pointer, so a catcher reads the reason through `getExceptionType`
 * and then deletes the object.
 */
#include <ovin/image/ImageExceptions.h>

namespace Ovin {

ImageException::ImageException(const StringBuffer& message, ExceptionType type) : OVINException(message), type_(type) {}
ImageException::ImageException(const ImageException& other) = default;
ImageException::~ImageException() = default;
ImageException::ExceptionType ImageException::getExceptionType() const
{
    return type_;
}

ImageConstructionException::ImageConstructionException(const StringBuffer& message, ExceptionType type)
    : OVINException(message), type_(type)
{}
ImageConstructionException::ImageConstructionException(const ImageConstructionException& other) = default;
ImageConstructionException::~ImageConstructionException() = default;
ImageConstructionException::ExceptionType ImageConstructionException::getExceptionType() const
{
    return type_;
}

} // namespace Ovin
