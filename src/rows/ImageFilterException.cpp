/*
 * Gives a row stage's failure a type beside its message, so that a handler can tell the cases
 * apart without reading the text.
 */
#include <ovin/rows/ImageFilterException.h>

#include "rows/NoValidInputs.h"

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

void throwNoValidInputs()
{
    // The exception lives on the heap, and the handler that catches the pointer has to delete it.
    throw new ImageFilterException(AsciiStringBuffer("No valid inputs"), ImageFilterException::kNoValidInputs);
}

} // namespace Ovin
