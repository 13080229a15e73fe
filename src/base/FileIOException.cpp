/*
 * Builds an OVINException that also carries a type, which the constructor stores beside the
 * message and a getter reports.
 */
#include <ovin/base/FileIOException.h>

namespace Ovin {

FileIOException::FileIOException(const StringBuffer& message, ExceptionType type) : OVINException(message), type_(type)
{}

FileIOException::FileIOException(const FileIOException& other) = default;

FileIOException::~FileIOException() = default;

FileIOException::ExceptionType FileIOException::getExceptionType() const
{
    return type_;
}

} // namespace Ovin
