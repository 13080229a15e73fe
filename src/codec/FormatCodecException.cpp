/*
 * Pairs the message held by the base exception with a type code, so that a handler can tell kinds
 * of failure apart.
 */
#include <ovin/codec/FormatCodecException.h>

namespace Ovin {

FormatCodecException::FormatCodecException(const StringBuffer& message, ExceptionType type)
    : OVINException(message), type_(type)
{}

FormatCodecException::FormatCodecException(const FormatCodecException& other) = default;

FormatCodecException::~FormatCodecException() = default;

FormatCodecException::ExceptionType FormatCodecException::getExceptionType() const
{
    return type_;
}

} // namespace Ovin
