#include <ovin/rows/ImageFilterException.h>

namespace Ovin {

ImageFilterException::ImageFilterException(const StringBuffer& message, ExceptionType type)
    : OVINException(message), type_(type)
{}

ImageFilterException::ImageFilterException(const ImageFilterException& other) = default;

ImageFilterException::~ImageFilterException() = default;

ImageFilterException::ExceptionType ImageFilterException::getExceptionType() const
{
    return type_;
}

} // namespace Ovin
