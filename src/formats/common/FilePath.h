#pragma once

#include <ovin/base/FileSpecifier.h>
#include <ovin/base/StringBuffer.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace InternalFormats {

/// The specifier's path text, up to its first zero byte and never past its counted bytes.
inline std::string pathOf(const Ovin::FileSpecifier& file)
{
    const Ovin::StringBuffer& text = file.string();
    const auto* bytes = reinterpret_cast<const char*>(text.data());
    const std::size_t limit = text.numDataBytes() > 0 ? std::size_t(text.numDataBytes()) : 0;
    return bytes ? std::string(bytes, strnlen(bytes, limit)) : std::string();
}

/// Whether a new file can be made at `path`: one is created and removed at once. False where there is a file
/// already, and for an empty path.
inline bool canCreateFile(const std::string& path)
{
    if (path.empty())
        return false;
    const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return false;
    ::close(descriptor);
    std::remove(path.c_str());
    return true;
}

} // namespace InternalFormats
