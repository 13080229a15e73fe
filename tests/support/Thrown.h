#pragma once

#include <memory>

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

} // namespace Testing
