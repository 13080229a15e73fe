#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace Ovin {
class ImageFormatCodec;
class OVINSettingsInterface;
} // namespace Ovin

class MurOvinImagePool;

/// The process-wide owner of what the session layer sets up: the imaging session with its swap files and
/// settings, the codecs, the table of extensions and the image pool.
class MurOvinApplication {
public:
    /// The path of the configuration file, fixed by the first call for the life of the library. Raises
    /// `MurException*` (bad alloc) when the path cannot be expressed as wide text.
    static const wchar_t* GetConfigurationFileName();

    /// Runs start-up once per process, under the session lock. Raises `MurException*`; after a failure the next
    /// call tries again.
    static void InitApplication();
    /// Undoes start-up; every step runs even when one fails. Safe to call more than once.
    static void ExitApplication();

    static constexpr int NumberOfCodecs = 7;

    static Ovin::OVINSettingsInterface* m_ovinSettings;
    static MurOvinImagePool* m_imagePool;
    /// The codecs by position: TIFF, PNG, JFIF, DEM, SID, ECW, JPEG 2000; null where this build has none.
    static std::array<Ovin::ImageFormatCodec*, NumberOfCodecs> m_codecs;
    /// Whether the layer made the codec at that position and deletes it; the others belong to the codec library.
    static std::array<bool, NumberOfCodecs> m_ownsCodec;
    /// Lower-case extensions without the dot. A key whose codec this build lacks maps to null.
    static std::map<std::wstring, Ovin::ImageFormatCodec*> m_codecMap;
    static bool bInitialized;
};

namespace MurOvinHost {

/// Where the configuration file is, for a library at `libraryPath` (none when it could not be located): beside
/// the library when it is a regular file there, else in `fallbackDirectory` when that is a directory, else beside
/// the library; with no library path, always in the fallback directory.
std::string configurationFilePath(std::optional<std::string_view> libraryPath, std::string_view fallbackDirectory);

/// The swap file's name in `directory` (its text followed directly by the name) for the second `seconds` and the
/// clock reading `clock`; a second that gives a name already taken is passed over for the next one.
std::wstring swapFilePath(const std::wstring& directory, long long seconds, long long clock);

} // namespace MurOvinHost
