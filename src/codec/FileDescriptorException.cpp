/*
 * Adds a type to OVINException, so that whoever catches a failure to open a file can tell its kind
 * without reading the message.
 */
#include <ovin/codec/FileDescriptorException.h>

namespace Ovin {

FileDescriptorException::FileDescriptorException(const StringBuffer& message, ExceptionType type)
    : OVINException(message), type_(type)
{}

FileDescriptorException::FileDescriptorException(const FileDescriptorException& other) = default;

FileDescriptorException::~FileDescriptorException() = default;

FileDescriptorException::ExceptionType FileDescriptorException::getExceptionType() const
{
    return type_;
}

} // namespace Ovin
