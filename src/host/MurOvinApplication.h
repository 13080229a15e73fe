#pragma once

#include <optional>
#include <string>
#include <string_view>

/// The process-wide owner of what the session layer sets up.
class MurOvinApplication {
public:
    /// The path of the configuration file, fixed by the first call for the life of the library. Raises
    /// `MurException*` (bad alloc) when the path cannot be expressed as wide text.
    static const wchar_t* GetConfigurationFileName();
};

namespace MurOvinHost {

/// Where the configuration file is, for a library at `libraryPath` (none when it could not be located): beside
/// the library when it is a regular file there, else in `fallbackDirectory` when that is a directory, else beside
/// the library; with no library path, always in the fallback directory.
std::string configurationFilePath(std::optional<std::string_view> libraryPath, std::string_view fallbackDirectory);

} // namespace MurOvinHost
