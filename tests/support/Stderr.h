#pragma once

#include <string>

namespace Testing {

/// Sends the process's standard error (descriptor 2) to a scratch file until `text` or the end of the scope.
class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    /// Puts the old standard error back and returns what was written meanwhile.
    std::string text();

private:
    void restore();

    int saved_ = -1;
    int scratch_ = -1;
};

} // namespace Testing
