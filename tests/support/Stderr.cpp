/*
 * Points descriptor 2 at an unlinked scratch file and reads back what landed there; `restore`
 * takes effect once, whether `text` or the destructor calls it first.
 */
#include "support/Stderr.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <unistd.h>

namespace Testing {

StderrCapture::StderrCapture()
{
    // Text still buffered from before the capture belongs to the old target, so it is flushed
    // before the switch.
    std::fflush(stderr);
    char name[] = "/tmp/ovin-stderr-XXXXXX";
    scratch_ = ::mkstemp(name);
    if (scratch_ < 0)
        throw std::runtime_error("no scratch file for standard error");
    ::unlink(name);
    saved_ = ::dup(STDERR_FILENO);
    if (saved_ < 0 || ::dup2(scratch_, STDERR_FILENO) < 0)
        throw std::runtime_error("standard error cannot be redirected");
}

StderrCapture::~StderrCapture()
{
    restore();
    if (scratch_ >= 0)
        ::close(scratch_);
}

void StderrCapture::restore()
{
    if (saved_ < 0)
        return;
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    saved_ = -1;
}

std::string StderrCapture::text()
{
    restore();
    std::string text;
    char chunk[4096];
    for (off_t at = 0;;) {
        // Explicit offsets start the reading at byte 0, although the file position shared with
        // descriptor 2 has moved on.
        const ssize_t got = ::pread(scratch_, chunk, sizeof chunk, at);
        if (got <= 0)
            break;
        text.append(chunk, static_cast<std::size_t>(got));
        at += got;
    }
    return text;
}

} // namespace Testing
