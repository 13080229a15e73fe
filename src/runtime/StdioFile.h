#pragma once

#include <cstdio>
#include <memory>

namespace Ovin {

/// Closes a C stream, ignoring what the close answers; a caller that must know releases the stream and closes it.
struct StdioCloser {
    void operator()(std::FILE* file) const
    {
        if (file)
            std::fclose(file);
    }
};

/// Owns a C stream and closes it with itself.
using StdioFile = std::unique_ptr<std::FILE, StdioCloser>;

} // namespace Ovin
