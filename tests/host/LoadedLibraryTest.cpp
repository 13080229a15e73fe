// Loads the shared library itself with dlopen in a child process, from a directory of its own with a
// configuration beside it, starts the session layer, and unloads it again.

#include <gtest/gtest.h>

#include <dirent.h>
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

int threadsOfThisProcess()
{
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(tasks))
            count += entry->d_name[0] != '.';
        closedir(tasks);
    }
    return count;
}

int filesIn(const fs::path& directory)
{
    return int(std::distance(fs::directory_iterator(directory), fs::directory_iterator()));
}

void writeConfiguration(const fs::path& file, const std::string& strategy, const std::string& swap)
{
    std::ofstream(file) << "<?xml version=\"1.0\"?>\n"
                           "<OvinSessionConfiguration xmlns=\"urn:ovin:mur-ovin-session\">\n"
                           "  <ImageCacheStrategy>"
                        << strategy
                        << "</ImageCacheStrategy>\n"
                           "  <ImageCacheSize>4</ImageCacheSize>\n"
                           "  <ImageCacheTimeout>1</ImageCacheTimeout>\n"
                           "  <SwapFileDirectories>"
                        << swap << "/</SwapFileDirectories>\n</OvinSessionConfiguration>\n";
}

/// What the child found, as its exit status: 0 when all went as it should.
enum Finding : int {
    Fine = 0,
    NotLoaded = 10,
    NoSymbol,
    StartFailed,
    NoSession,
    WrongThreads,
    NoSwapFile,
    WrongLookup,
    ThreadLeft,
    SwapFileLeft,
};

int runChild(const fs::path& library, const fs::path& swap, bool idleThread)
{
    // A thread checker starts a helper thread of its own with the first thread; let that happen before counting.
    std::thread([] {}).join();
    const int before = threadsOfThisProcess();
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return NotLoaded;
    auto initialize = reinterpret_cast<void (*)()>(dlsym(handle, "_ZN14MurOvinSession21InitializeOvinSessionEv"));
    auto session = reinterpret_cast<void* (*)()>(dlsym(handle, "_ZN14MurOvinSession14GetOvinSessionEv"));
    auto decodable =
        reinterpret_cast<bool (*)(const wchar_t*)>(dlsym(handle, "_ZN14MurOvinSession17IsFormatDecodableEPKw"));
    auto releaseAll = reinterpret_cast<void (*)(const void*, bool)>(
        dlsym(handle, "_ZN14MurOvinSession12ReleaseImageEPKN4Ovin5ImageEb"));
    auto codecOf =
        reinterpret_cast<void* (*)(const wchar_t*)>(dlsym(handle, "_ZN14MurOvinSession14GetFormatCodecEPKw"));
    auto unload = reinterpret_cast<void (*)()>(dlsym(handle, "_unload"));
    if (!initialize || !session || !decodable || !releaseAll || !unload || !codecOf)
        return NoSymbol;
    try {
        initialize();
        initialize();
    } catch (...) {
        return StartFailed;
    }
    if (!session())
        return NoSession;
    if (threadsOfThisProcess() != before + (idleThread ? 1 : 0))
        return WrongThreads;
    if (filesIn(swap) != 1)
        return NoSwapFile;
    if (!decodable(L"/d/IMAGE.TIF") || !decodable(L"x.tar.j2k") || decodable(L"README") || decodable(L"photo.gif"))
        return WrongLookup;
    // Case does not matter; each format has its own codec, and a name without an extension names none.
    if (codecOf(L"a.tif") != codecOf(L"b.TIFF") || !codecOf(L"a.ecw") || !codecOf(L"a.SID") ||
        codecOf(L"a.ecw") == codecOf(L"a.jp2") || codecOf(L"README"))
        return WrongLookup;
    releaseAll(nullptr, true);
    // The library's unload hook, as the loader runs it; it runs once more when the process ends.
    unload();
    if (threadsOfThisProcess() != before)
        return ThreadLeft;
    if (filesIn(swap) != 0)
        return SwapFileLeft;
    dlclose(handle);
    return Fine;
}

/// A fresh directory, removed with what it holds.
struct Scratch {
    Scratch()
    {
        std::string pattern = (fs::temp_directory_path() / "ovin-loaded-XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~Scratch() { fs::remove_all(path); }
    fs::path path;
};

class LoadedLibrary : public testing::TestWithParam<const char*> {};

TEST_P(LoadedLibrary, StartsAndLeavesNothingBehindWhenUnloaded)
{
    Scratch directory;
    const fs::path home = directory.path / "lib";
    const fs::path swap = directory.path / "swap";
    fs::create_directories(home);
    fs::create_directories(swap);
    const fs::path library = home / "libovin.so";
    fs::copy_file(OVIN_LIBRARY_FILE, library);
    const std::string strategy = GetParam();
    writeConfiguration(home / "MurOvinConfiguration.xml", strategy, swap.string());

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        std::exit(runChild(library, swap, strategy != "NoCache"));
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), Fine);
    EXPECT_EQ(filesIn(swap), 0);
}

INSTANTIATE_TEST_SUITE_P(EachStrategy, LoadedLibrary, testing::Values("NoCache", "FIFO", "Memory"));

} // namespace
