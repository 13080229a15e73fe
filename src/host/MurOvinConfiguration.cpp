/*
 * Builds the configuration object with its list of swap directories, and finds the file that
 * `Read` and `Write` pass to the XML store. The path is worked out once and then shared, so a
 * configuration file that appears beside the library later does not change it.
 */
#include <ovin/host/LibPath.h>
#include <ovin/host/MurOvinConfiguration.h>

#include "host/Multibyte.h"
#include "host/MurOvinApplication.h"
#include "host/MurOvinConfigXmlStore.h"
#include "host/MurOvinGlobals.h"

#include <sys/stat.h>

MurOvinConfiguration* MurOvinConfiguration::Create()
{
    return new MurOvinConfiguration;
}

MurOvinConfiguration::MurOvinConfiguration() : m_swapFileDirectories(MurStringCollection::Create()) {}

MurOvinConfiguration::~MurOvinConfiguration()
{
    m_swapFileDirectories->Release();
}

// The caller receives a reference of its own to release. It is the live list, not a copy, so
// changes to it change this configuration.
MurStringCollection* MurOvinConfiguration::GetSwapFileDirectories() const
{
    m_swapFileDirectories->AddRef();
    return m_swapFileDirectories;
}

void MurOvinConfiguration::Read()
{
    const MurStringP name(MurOvinApplication::GetConfigurationFileName());
    MurOvinHost::readConfiguration(this, name);
}

void MurOvinConfiguration::Write()
{
    const MurStringP name(MurOvinApplication::GetConfigurationFileName());
    MurOvinHost::writeConfiguration(this, name);
}

namespace MurOvinHost {

std::string configurationFilePath(std::optional<std::string_view> libraryPath, std::string_view fallbackDirectory)
{
    // The two are joined without a separator, so the fallback directory has to end in a slash.
    std::string fallback = std::string(fallbackDirectory) + MurOvinGlobals::ConfigurationFileName;
    std::string beside;
    if (libraryPath) {
        // "/opt/lib/a.so" gives "/opt/lib/MurOvinConfiguration.xml"; a path without a slash gives
        // "./MurOvinConfiguration.xml".
        const std::size_t slash = libraryPath->rfind('/');
        beside =
            (slash == std::string_view::npos ? std::string("./") : std::string(libraryPath->substr(0, slash + 1))) +
            MurOvinGlobals::ConfigurationFileName;
        struct stat status;
        if (::stat(beside.c_str(), &status) == 0 && S_ISREG(status.st_mode))
            return beside;
    }
    struct stat status;
    const std::string directory(fallbackDirectory);
    // Just the directory is tested here, so the returned path may name a file that does not exist
    // yet.
    if (!libraryPath || (::stat(directory.c_str(), &status) == 0 && S_ISDIR(status.st_mode)))
        return fallback;
    return beside;
}

} // namespace MurOvinHost

namespace {

// Its address lies in the library's executable mapping, which is how the library finds its own file.
void locateMe() {}

std::wstring locateConfigurationFile()
{
    char* located = libpath_locate(reinterpret_cast<void*>(&locateMe));
    std::optional<std::string_view> libraryPath;
    // When the library is not located the optional stays empty, which selects the fallback
    // directory.
    if (located)
        libraryPath = libpath_thread_local_store(located);
    const std::string path =
        MurOvinHost::configurationFilePath(libraryPath, MurOvinGlobals::FallbackConfigurationDirectory);
    return wideOf(path);
}

} // namespace

const wchar_t* MurOvinApplication::GetConfigurationFileName()
{
    // Thread-safe once; a failure leaves it to be tried again by the next call.
    static const std::wstring name = locateConfigurationFile();
    return name.c_str();
}
