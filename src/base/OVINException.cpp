/*
 * Holds a message and, in the two derived classes, a type code given at construction, for code
 * that throws and catches these exceptions. Copies are memberwise, so the message goes through
 * StringBuffer's own copy constructor.
 */
#include <ovin/base/OVINException.h>

namespace Ovin {

OVINException::OVINException() = default;

OVINException::OVINException(const StringBuffer& message) : message_(message) {}

OVINException::OVINException(const OVINException& other) = default;

OVINException::~OVINException() = default;

// The reference is to the exception's own message: changes made through it stay in the exception,
// and it lasts no longer than the exception does.
StringBuffer& OVINException::getMessage()
{
    return message_;
}

SystemException::SystemException(const StringBuffer& message, ExceptionType type) : OVINException(message), type_(type)
{}

SystemException::SystemException(const SystemException& other) = default;

SystemException::~SystemException() = default;

SystemException::ExceptionType SystemException::getExceptionType() const
{
    return type_;
}

OVINSettingsException::OVINSettingsException(const StringBuffer& message, ExceptionType type)
    : OVINException(message), type_(type)
{}

OVINSettingsException::OVINSettingsException(const OVINSettingsException& other) = default;

OVINSettingsException::~OVINSettingsException() = default;

OVINSettingsException::ExceptionType OVINSettingsException::getExceptionType() const
{
    return type_;
}

} // namespace Ovin
