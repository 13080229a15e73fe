#pragma once

#include <ovin/base/OVINException.h>

#include <memory>
#include <string>

namespace Testing {

/// Runs `action` and returns the exception that it throws by pointer, or null when it throws none.
template <class Exception, class Action> std::unique_ptr<Exception> thrownBy(Action&& action)
{
    try {
        action();
    } catch (Exception* exception) {
        return std::unique_ptr<Exception>(exception);
    }
    return nullptr;
}

/// The text of an exception's message.
inline std::string messageOf(const Ovin::OVINException& exception)
{
    return reinterpret_cast<const char*>(exception.getMessage().data());
}

/// The text of an exception's cause; empty without one.
inline std::string causeOf(const Ovin::OVINException& exception)
{
    const auto* text = reinterpret_cast<const char*>(exception.getCause().data());
    return text ? text : "";
}

} // namespace Testing
