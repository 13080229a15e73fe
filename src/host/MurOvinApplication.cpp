#include "host/MurOvinApplication.h"

#include "host/HostException.h"
#include "host/Multibyte.h"
#include "host/MurOvinCacheStrategy.h"
#include "host/MurOvinImagePool.h"
#include "paging/TemporaryPagingAndJobManager.h"
#include "runtime/SwapFiles.h"

#include "base/TerminatedText.h"

#include <ovin/base/FileSpecifier.h>
#include <ovin/base/OVINException.h>
#include <ovin/base/StringBuffer.h>
#include <ovin/codec/ImageFormatCodec.h>
#include <ovin/formats/OvinFormatCodecLibrary.h>
#include <ovin/formats/dem/DemFormatCodec.h>
#include <ovin/formats/ecw/EcwFormatCodec.h>
#include <ovin/formats/jpeg2000/Jpeg2000FormatCodec.h>
#include <ovin/formats/sid/SidFormatCodec.h>
#include <ovin/host/MurCommonFile.h>
#include <ovin/host/MurOvinConfiguration.h>
#include <ovin/session/OVINSession.h>
#include <ovin/session/OVINSettingsInterface.h>

#include <mur/MurException.h>
#include <mur/MurStringCollection.h>

#include <sys/stat.h>

#include <array>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

/// The resource file name handed to the codec library.
constexpr const char* OVINResourceFileName = "MurOvinSession.dll";
constexpr long long Mega = 1048576;
constexpr const wchar_t* SwapFileNameFormat = L"MurOvinSessionSwapFile_%d_%d.tmp";
/// How many further seconds a swap file name may move on from a taken one.
constexpr int SwapNameTries = 1000;
/// How many swap files a directory may take: one for each of as many threads storing side by side.
constexpr int SwapFilesPerDirectory = 8;

/// Where each codec comes from, and the extensions, lower case and without the dot, that name it. The common
/// codecs belong to the codec library; a codec the layer makes itself is deleted at shutdown.
struct CodecSource {
    Ovin::ImageFormatCodec* (*make)();
    bool owned;
    std::array<const wchar_t*, 8> extensions; ///< up to the first null
};

Ovin::ImageFormatCodec* fromLibrary(OvinFormatCodecLibrary::AvailableFormats format)
{
    OvinFormatCodecLibrary::numberOfCodecs();
    return OvinFormatCodecLibrary::getFormatCodec(format);
}

const CodecSource codecSources[MurOvinApplication::NumberOfCodecs] = {
    {[] { return fromLibrary(OvinFormatCodecLibrary::kFormatTiff); }, false, {L"tif", L"tiff"}},
    {[] { return fromLibrary(OvinFormatCodecLibrary::kFormatPng); }, false, {L"png"}},
    {[] { return fromLibrary(OvinFormatCodecLibrary::kFormatJfif); }, false, {L"jpg", L"jpeg"}},
    {[]() -> Ovin::ImageFormatCodec* { return new DemFormatCodec; }, true, {L"dem"}},
    {[]() -> Ovin::ImageFormatCodec* { return new SidFormatCodec; }, true, {L"sid"}},
    {[]() -> Ovin::ImageFormatCodec* { return new EcwFormatCodec; }, true, {L"ecw"}},
    {[]() -> Ovin::ImageFormatCodec* { return new Jpeg2000FormatCodec; },
     true,
     {L"jp2", L"jpf", L"j2p", L"jpk", L"jpx", L"j2c", L"j2k", L"jpc"}},
};

/// Whether the codecs are registered with the current imaging session, so that a start-up after a failed one
/// registers none twice.
bool codecsRegistered = false;

Ovin::FileSpecifier specifierOf(const std::wstring& path)
{
    const std::string bytes = multibyteOf(path.c_str());
    const Ovin::StringBuffer buffer(static_cast<int>(bytes.size() + 1),
                                    reinterpret_cast<const unsigned char*>(bytes.c_str()),
                                    Ovin::StringBuffer::kMultiByte);
    return Ovin::FileSpecifier(buffer, Ovin::FileSpecifier::kPath);
}

std::vector<std::wstring> swapDirectories(const MurOvinConfiguration& configuration)
{
    MurPtr<MurStringCollection> configured(configuration.GetSwapFileDirectories());
    std::vector<std::wstring> chosen;
    for (int i = 0; i < configured->GetCount(); ++i) {
        const MurStringP directory = configured->GetString(i);
        if (MurCommonFile::IsDirectory(directory))
            chosen.push_back(directory.Text());
    }
    if (chosen.empty())
        chosen.push_back(MurCommonFile::IsDirectory(L"/tmp/") ? L"/tmp/" : L"");
    return chosen;
}

Ovin::OVINSettingsInterface::DelayLoadBehaviorOption delayLoadOption(int behaviour)
{
    switch (behaviour) {
    case MurOvinConfiguration::Enable: return Ovin::OVINSettingsInterface::kDelayLoadAllowed;
    case MurOvinConfiguration::TreatAsDirectLoad: return Ovin::OVINSettingsInterface::kDelayLoadWithoutStore;
    default: return Ovin::OVINSettingsInterface::kDelayLoadNever;
    }
}

MurOvinICacheStrategy* strategyFor(const MurOvinConfiguration& configuration)
{
    switch (configuration.GetImageCacheStrategy()) {
    case MurOvinConfiguration::FIFO: return new MurOvinFirstInFirstOut(configuration.GetImageCacheSize());
    case MurOvinConfiguration::Memory: return new MurOvinMemory(configuration.GetImageCacheSize() * Mega);
    default: return new MurOvinNoCache();
    }
}

/// Whether `name` is that of a swap file: the name format's prefix, two whole numbers and its suffix.
bool isSwapFileName(const char* name)
{
    constexpr std::string_view prefix = "MurOvinSessionSwapFile_";
    constexpr std::string_view suffix = ".tmp";
    std::string_view rest(name);
    if (!rest.starts_with(prefix) || !rest.ends_with(suffix))
        return false;
    rest = rest.substr(prefix.size(), rest.size() - prefix.size() - suffix.size());
    auto number = [&rest] {
        std::size_t at = !rest.empty() && rest.front() == '-' ? 1 : 0;
        const std::size_t first = at;
        while (at < rest.size() && rest[at] >= '0' && rest[at] <= '9')
            ++at;
        const bool found = at > first;
        rest.remove_prefix(at);
        return found;
    };
    if (!number() || rest.empty() || rest.front() != '_')
        return false;
    rest.remove_prefix(1);
    return number() && rest.empty();
}

/// Removes the swap files that sessions killed before their end left in `directories`.
void removeAbandonedSwapFiles(const std::vector<std::wstring>& directories)
{
    for (const std::wstring& directory : directories) {
        try {
            Ovin::removeUnheldFiles(multibyteOf(directory.c_str()), isSwapFileName);
        } catch (MurException* exception) {
            exception->Release();
        }
    }
}

/// A further swap file beside `first`, named as start-up names the first of its directory.
bool nextSwapFile(std::time_t seconds, const Ovin::FileSpecifier& first, Ovin::FileSpecifier& next)
{
    const char* text = Ovin::terminatedText(first.string());
    if (!text)
        return false;
    const std::string path(text);
    const std::size_t name = path.rfind("MurOvinSessionSwapFile_");
    if (name == std::string::npos)
        return false;
    try {
        next = specifierOf(MurOvinHost::swapFilePath(wideOf(path.substr(0, name)), static_cast<long long>(seconds),
                                                     static_cast<long long>(std::clock())));
    } catch (MurException* exception) {
        exception->Release();
        return false;
    }
    return true;
}

/// Starts the imaging session with a swap file in each directory and applies the settings.
void startSession(const MurOvinConfiguration& configuration, const std::vector<std::wstring>& directories)
{
    removeAbandonedSwapFiles(directories);
    const std::time_t seconds = std::time(nullptr);
    auto path = [&](const std::wstring& directory) {
        return MurOvinHost::swapFilePath(directory, static_cast<long long>(seconds),
                                         static_cast<long long>(std::clock()));
    };
    try {
        Ovin::OVINSettingsInterface* settings = newOVINSession(specifierOf(path(directories.front())), 0);
        MurOvinApplication::m_ovinSettings = settings;
        if (auto* pager =
                dynamic_cast<Ovin::TemporaryPagingAndJobManager*>(Ovin::OVINSession::Session()->defaultPagingSystem()))
            pager->spreadVolumes([seconds](const Ovin::FileSpecifier& first,
                                           Ovin::FileSpecifier& next) { return nextSwapFile(seconds, first, next); },
                                 SwapFilesPerDirectory);
        for (std::size_t i = 1; i < directories.size(); ++i)
            settings->appendPageFileLocation(specifierOf(path(directories[i])), 0);
        settings->setTileMemoryLimit(configuration.GetTileMemoryLimit());
        settings->setDelayLoadBehavior(delayLoadOption(configuration.GetDelayLoadBehavior()));
        settings->disableDirectLoad(configuration.GetDisableDirectLoad());
        settings->keepImageFilesOpen(
            static_cast<Ovin::OVINSettingsInterface::KeepImageFilesOpenOption>(configuration.GetKeepImageFilesOpen()));

        if (!codecsRegistered) {
            // Decoding of patented compressions on, encoding off.
            OvinFormatCodecLibrary::setPatentedEncodingSupportEnabled(true, false);
            for (int i = 0; i < MurOvinApplication::NumberOfCodecs; ++i) {
                if (!MurOvinApplication::m_codecs[i] && codecSources[i].make) {
                    MurOvinApplication::m_codecs[i] = codecSources[i].make();
                    MurOvinApplication::m_ownsCodec[i] = codecSources[i].owned;
                }
            }
            for (Ovin::ImageFormatCodec* codec : MurOvinApplication::m_codecs)
                if (codec)
                    settings->registerFormatCodec(*codec);
            codecsRegistered = true;
        }
        for (int i = 0; i < MurOvinApplication::NumberOfCodecs; ++i)
            for (const wchar_t* extension : codecSources[i].extensions)
                if (extension)
                    MurOvinApplication::m_codecMap.emplace(extension, MurOvinApplication::m_codecs[i]);
    } catch (Ovin::OVINException* exception) {
        throw hostExceptionFor(exception);
    }
}

} // namespace

Ovin::OVINSettingsInterface* MurOvinApplication::m_ovinSettings = nullptr;
MurOvinImagePool* MurOvinApplication::m_imagePool = nullptr;
std::array<Ovin::ImageFormatCodec*, MurOvinApplication::NumberOfCodecs> MurOvinApplication::m_codecs{};
std::array<bool, MurOvinApplication::NumberOfCodecs> MurOvinApplication::m_ownsCodec{};
std::map<std::wstring, Ovin::ImageFormatCodec*> MurOvinApplication::m_codecMap;
bool MurOvinApplication::bInitialized = false;

std::wstring MurOvinHost::swapFilePath(const std::wstring& directory, long long seconds, long long clock)
{
    std::wstring path;
    for (int tries = 0; tries < SwapNameTries; ++tries, ++seconds) {
        path = directory +
               MurStringP::Format(SwapFileNameFormat, static_cast<int>(seconds), static_cast<int>(clock)).Text();
        struct stat status {};
        std::string bytes;
        try {
            bytes = multibyteOf(path.c_str());
        } catch (MurException* exception) {
            exception->Release();
            return path;
        }
        if (lstat(bytes.c_str(), &status) != 0)
            return path;
    }
    return path;
}

void MurOvinApplication::InitApplication()
{
    Critical::Initialize();
    Critical lock;
    if (bInitialized)
        return;
    MurPtr<MurOvinConfiguration> held(MurOvinConfiguration::Create());
    held->Read();
    const MurOvinConfiguration& configuration = *held.operator->();
    const std::vector<std::wstring> directories = swapDirectories(configuration);
    startSession(configuration, directories);

    if (!m_imagePool) {
        auto pool = std::make_unique<MurOvinImagePool>();
        pool->SetCacheStrategy(strategyFor(configuration));
        if (configuration.GetImageCacheStrategy() != MurOvinConfiguration::NoCache) {
            pool->SetTimeout(configuration.GetImageCacheTimeout());
            pool->Start();
        }
        m_imagePool = pool.release();
    }
    bInitialized = true;
    OvinFormatCodecLibrary::setResourceFileName(OVINResourceFileName);
}

void MurOvinApplication::ExitApplication()
{
    // Every step runs, whatever the one before it raised.
    if (MurOvinImagePool* pool = m_imagePool) {
        m_imagePool = nullptr;
        try {
            pool->Stop();
            delete pool;
        } catch (MurException* exception) {
            exception->Release();
        } catch (Ovin::OVINException* exception) {
            delete exception;
        }
    }
    if (m_ovinSettings) {
        m_ovinSettings = nullptr;
        try {
            deleteOVINSession();
        } catch (Ovin::OVINException* exception) {
            delete exception;
        }
    }
    codecsRegistered = false;
    bool hadCodecs = false;
    for (int i = 0; i < NumberOfCodecs; ++i) {
        Ovin::ImageFormatCodec* codec = m_codecs[i];
        hadCodecs = hadCodecs || codec;
        m_codecs[i] = nullptr;
        if (m_ownsCodec[i]) {
            try {
                delete codec;
            } catch (Ovin::OVINException* exception) {
                delete exception;
            }
        }
        m_ownsCodec[i] = false;
    }
    // The table points into the codecs just let go. A second shutdown, which may come after the table's own
    // destruction, finds no codecs and leaves it alone.
    if (hadCodecs)
        for (auto& [extension, codec] : m_codecMap)
            codec = nullptr;
    bInitialized = false;
    Critical::Uninitialize();
}

extern "C" {

// Hosts call the load hooks by these reserved names.
// NOLINTBEGIN(clang-diagnostic-reserved-identifier)
OVIN_API void _load() {}

OVIN_API void _unload()
{
    try {
        MurOvinApplication::ExitApplication();
    } catch (MurException* exception) {
        exception->Release();
    } catch (...) {
    }
}
// NOLINTEND(clang-diagnostic-reserved-identifier)

} // extern "C"

namespace {

/// Shuts the layer down as the library's static objects go. It touches the codec library when it is made, so that
/// the codec library's own state is made before it and goes after it.
struct UnloadAtExit {
    UnloadAtExit() { OvinFormatCodecLibrary::patentedEncodingLevel(); }
    ~UnloadAtExit() { _unload(); }
} unloadAtExit;

__attribute__((destructor)) void unloadAtDestruction()
{
    _unload();
}

} // namespace
