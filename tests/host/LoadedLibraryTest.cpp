// Loads the shared library itself with dlopen in a child process, from a directory of its own with a
// configuration beside it, starts the session layer, and unloads it again.

#include <gtest/gtest.h>

#include <dirent.h>
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <mur/MurException.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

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

/// The thread count once it has come to `expected`, or the last count after a generous wait. A thread that has
/// been joined still shows in /proc/self/task until the kernel has finished ending it, which may take a while on a
/// loaded machine; a thread that keeps running is still counted when the wait is over.
int threadsOnceSettledAt(int expected)
{
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + seconds(20);
    int count = threadsOfThisProcess();
    while (count != expected && steady_clock::now() < deadline) {
        std::this_thread::sleep_for(milliseconds(2));
        count = threadsOfThisProcess();
    }
    return count;
}

/// Waits until the thread `id` has left /proc/self/task, for a generous while at most.
void waitUntilGone(pid_t id)
{
    using namespace std::chrono;
    const fs::path task = "/proc/self/task/" + std::to_string(id);
    const auto deadline = steady_clock::now() + seconds(20);
    std::error_code error;
    while (fs::exists(task, error) && steady_clock::now() < deadline)
        std::this_thread::sleep_for(milliseconds(2));
}

int filesIn(const fs::path& directory)
{
    return int(std::distance(fs::directory_iterator(directory), fs::directory_iterator()));
}

/// A configuration of the strategy whose swap directories are `directories`, written as they stand.
void writeConfiguration(const fs::path& file, const std::string& strategy, const std::string& directories)
{
    std::ofstream(file) << "<?xml version=\"1.0\"?>\n"
                           "<OvinSessionConfiguration xmlns=\"urn:ovin:mur-ovin-session\">\n"
                           "  <ImageCacheStrategy>"
                        << strategy
                        << "</ImageCacheStrategy>\n"
                           "  <ImageCacheSize>4</ImageCacheSize>\n"
                           "  <ImageCacheTimeout>1</ImageCacheTimeout>\n"
                           "  <SwapFileDirectories>"
                        << directories << "</SwapFileDirectories>\n</OvinSessionConfiguration>\n";
}

/// The names in the directory that begin with `prefix`.
std::vector<std::string> namesIn(const fs::path& directory, const std::string& prefix)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory))
        if (entry.path().filename().string().starts_with(prefix))
            names.push_back(entry.path().filename().string());
    return names;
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
    WrongSwapFiles,
};

int runChild(const fs::path& library, const fs::path& swap, bool idleThread)
{
    // A thread checker starts a helper thread of its own with the first thread; let that happen, and the thread
    // end, before counting.
    pid_t helper = 0;
    std::thread([&helper] { helper = gettid(); }).join();
    waitUntilGone(helper);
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
    if (threadsOnceSettledAt(before + (idleThread ? 1 : 0)) != before + (idleThread ? 1 : 0))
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
    if (threadsOnceSettledAt(before) != before)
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
    writeConfiguration(home / "MurOvinConfiguration.xml", strategy, swap.string() + "/");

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

/// Runs `child` in a process of its own with a copy of the library whose configuration names `directories`, and
/// returns what it found.
template <class Child> int inChild(const Scratch& directory, const std::string& directories, Child child)
{
    const fs::path home = directory.path / "lib";
    fs::create_directories(home);
    const fs::path library = home / "libovin.so";
    fs::copy_file(OVIN_LIBRARY_FILE, library);
    writeConfiguration(home / "MurOvinConfiguration.xml", "NoCache", directories);
    const pid_t pid = fork();
    if (pid == 0) {
        void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            std::_Exit(NotLoaded);
        auto initialize = reinterpret_cast<void (*)()>(dlsym(handle, "_ZN14MurOvinSession21InitializeOvinSessionEv"));
        if (!initialize)
            std::_Exit(NoSymbol);
        std::exit(child(handle, initialize));
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

TEST(LoadedLibraryStart, PutsASwapFileInEachDirectoryThatExists)
{
    Scratch directory;
    const fs::path first = directory.path / "first", second = directory.path / "second";
    const fs::path bare = directory.path / "bare";
    fs::create_directories(first);
    fs::create_directories(second);
    fs::create_directories(bare);
    // A directory without its "/" holds no swap file: the name follows its text, beside it.
    const std::string directories =
        first.string() + "/;" + (directory.path / "missing").string() + "/;" + second.string() + "/;" + bare.string();
    const int found = inChild(directory, directories, [&](void*, void (*initialize)()) {
        try {
            initialize();
        } catch (...) {
            return int(StartFailed);
        }
        const auto inFirst = namesIn(first, "MurOvinSessionSwapFile_");
        const auto inSecond = namesIn(second, "MurOvinSessionSwapFile_");
        const auto besideBare = namesIn(directory.path, "bareMurOvinSessionSwapFile_");
        if (inFirst.size() != 1 || inSecond.size() != 1 || besideBare.size() != 1 || filesIn(bare) != 0 ||
            fs::exists(directory.path / "missing"))
            return int(WrongSwapFiles);
        // Every name carries the seconds of one start: "MurOvinSessionSwapFile_" seconds "_" clock ".tmp".
        std::set<std::string> seconds;
        for (std::string name : {inFirst[0], inSecond[0], besideBare[0].substr(4)}) {
            name = name.substr(std::string("MurOvinSessionSwapFile_").size());
            if (!name.ends_with(".tmp") || name.find('_') == std::string::npos)
                return int(WrongSwapFiles);
            seconds.insert(name.substr(0, name.find('_')));
        }
        return int(seconds.size() == 1 ? Fine : WrongSwapFiles);
    });
    EXPECT_EQ(found, Fine);
    EXPECT_EQ(filesIn(first) + filesIn(second), 0);
    EXPECT_TRUE(namesIn(directory.path, "bareMurOvinSessionSwapFile_").empty());
}

// Images that fit in memory need no swap file, so a swap directory that cannot be written does not stop the start;
// the work that needs swap fails later with the reason.
TEST(LoadedLibraryStart, ASwapDirectoryThatCannotBeWrittenStillStartsTheSession)
{
    Scratch directory;
    // Nobody may create files in /proc/, whoever runs the test.
    const int found = inChild(directory, "/proc/", [](void* handle, void (*initialize)()) {
        auto session = reinterpret_cast<void* (*)()>(dlsym(handle, "_ZN14MurOvinSession14GetOvinSessionEv"));
        auto decodable =
            reinterpret_cast<bool (*)(const wchar_t*)>(dlsym(handle, "_ZN14MurOvinSession17IsFormatDecodableEPKw"));
        if (!session || !decodable)
            return int(NoSymbol);
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                initialize();
            } catch (MurException* exception) {
                exception->Release();
                return int(StartFailed);
            } catch (...) {
                return int(StartFailed);
            }
        }
        if (!session())
            return int(NoSession);
        return int(decodable(L"a.tif") ? Fine : WrongLookup);
    });
    EXPECT_EQ(found, Fine);
}

TEST(LoadedLibraryStart, AnswersBeforeTheStartAndLooksOnlyAtTheLastPartOfAName)
{
    Scratch directory;
    const int found = inChild(directory, (directory.path.string() + "/"), [](void* handle, void (*initialize)()) {
        auto getImage = reinterpret_cast<void* (*)(void*)>(
            dlsym(handle, "_ZN14MurOvinSession8GetImageEPN4Ovin18FileReadDescriptorE"));
        auto variant = reinterpret_cast<void* (*)()>(dlsym(handle, "_ZN14MurOvinSession20GetQBTiffFormatCodecEv"));
        auto decodable =
            reinterpret_cast<bool (*)(const wchar_t*)>(dlsym(handle, "_ZN14MurOvinSession17IsFormatDecodableEPKw"));
        auto codecOf =
            reinterpret_cast<void* (*)(const wchar_t*)>(dlsym(handle, "_ZN14MurOvinSession14GetFormatCodecEPKw"));
        if (!getImage || !variant || !decodable || !codecOf)
            return int(NoSymbol);
        // A null descriptor is refused even before the start; a real one would get no image yet.
        try {
            getImage(nullptr);
            return int(WrongLookup);
        } catch (MurException* exception) {
            exception->Release();
        }
        if (variant() || decodable(L"a.tif") || codecOf(L"a.tif"))
            return int(WrongLookup);
        try {
            initialize();
        } catch (...) {
            return int(StartFailed);
        }
        if (variant() || !decodable(L"archive.tar.sid") || decodable(L"/data.d/raster") || codecOf(L"/data.d/raster") ||
            codecOf(L"scan.JP2") != codecOf(L"scan.j2k") || !codecOf(L"scan.j2k") || decodable(L"name.") ||
            codecOf(L"image.Tif") != codecOf(L"IMAGE.TIF"))
            return int(WrongLookup);
        return int(Fine);
    });
    EXPECT_EQ(found, Fine);
}

} // namespace
