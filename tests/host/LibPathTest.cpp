/*
 * Checks the path lookup by address, the string helpers and the per-thread string store of the
 * libpath functions. Addresses in the program, in a loaded library and in a deleted copy of that
 * library are turned into file names and compared with what the filesystem or the loader reports.
 * Returned strings go through Owned, which frees them, and text, which makes them comparable;
 * strings handed to the store are left to it.
 */
#include <ovin/host/LibPath.h>

#include <mur/MurUtf.h>

#include "support/Files.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

struct Free {
    void operator()(char* p) const { std::free(p); }
};
using Owned = std::unique_ptr<char, Free>;

// A null result becomes "(null)", so a failed lookup shows up as a mismatch instead of building a
// std::string from a null pointer.
std::string text(const Owned& p)
{
    return p ? p.get() : "(null)";
}

void inThisProgram() {}

// The loader may report a relative name or a symbolic link, so the name is made canonical before
// it is compared.
std::string libraryOf(void* address)
{
    Dl_info info{};
    EXPECT_NE(dladdr(address, &info), 0);
    return std::filesystem::canonical(info.dli_fname);
}

} // namespace

TEST(LibPath, LocatesTheFileOfAnExecutableMapping)
{
    EXPECT_EQ(text(Owned(libpath_locate(reinterpret_cast<void*>(&inThisProgram)))),
              std::filesystem::canonical("/proc/self/exe").string());
    void* inLibrary = reinterpret_cast<void*>(&ConvertUTF8toUTF32);
    EXPECT_EQ(text(Owned(libpath_locate(inLibrary))), libraryOf(inLibrary));

    static const char constant[] = "read-only data is mapped without execution";
    int onTheStack = 0;
    EXPECT_EQ(libpath_locate(const_cast<char*>(constant)), nullptr);
    EXPECT_EQ(libpath_locate(&onTheStack), nullptr);
    EXPECT_EQ(libpath_locate(nullptr), nullptr);
}

TEST(LibPath, LocatesALibraryWhoseFileWasDeleted)
{
    Testing::TempDir dir;
    const std::string copy = dir.file("libcopy.so");
    std::filesystem::copy_file(libraryOf(reinterpret_cast<void*>(&ConvertUTF8toUTF32)), copy);
    void* handle = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    void* symbol = dlsym(handle, "_Z18ConvertUTF32toUTF8PPKwS0_PPcS2_18MurConversionFlags");
    ASSERT_NE(symbol, nullptr) << dlerror();
    // The mapping outlives the file, but Linux then lists it with " (deleted)" after its name; the
    // expected path carries no such suffix.
    std::filesystem::remove(copy);
    EXPECT_EQ(text(Owned(libpath_locate(symbol))), copy);
    EXPECT_EQ(text(Owned(libpath_locate_prefix(symbol))), dir.path().parent_path().string());
    char relative[] = "/share/x";
    EXPECT_EQ(text(Owned(libpath_prepend_prefix(symbol, relative))), dir.path().parent_path().string() + "/share/x");
    dlclose(handle);
}

TEST(LibPath, DerivesDirectoriesAndPrefixes)
{
    // The prefix is the directory's own parent: "/usr/lib/libx.so" gives "/usr/lib", then "/usr".
    // With no slash left to cut, the text stays: "a/b" gives "a" for both.
    const struct {
        const char* path;
        const char* directory;
        const char* prefix;
    } cases[] = {
        {"/usr/lib/libx.so", "/usr/lib", "/usr"},
        {"/libx.so", "/", "/"},
        {"a/b", "a", "a"},
        {"usr//x", "usr", "usr"},
        {"libx.so", ".", "libx.so"},
        {"", ".", "/"},
        {"//x", "/", "/"},
        {"/a/b/", "/a/b", "/a"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text(Owned(libpath_extract_dir(c.path))), c.directory) << c.path;
        EXPECT_EQ(text(Owned(libpath_extract_prefix(c.path))), c.prefix) << c.path;
    }
    EXPECT_EQ(text(Owned(libpath_strcat("ab", nullptr))), "ab");
    EXPECT_EQ(text(Owned(libpath_strcat(nullptr, "cd"))), "cd");
    EXPECT_EQ(libpath_extract_dir(nullptr), nullptr);
    EXPECT_EQ(libpath_extract_prefix(nullptr), nullptr);
    char path[] = "x";
    EXPECT_EQ(libpath_prepend_prefix(nullptr, path), nullptr);
}

TEST(LibPath, StoresOneStringForEachThread)
{
    // Replaced strings are freed by the store; a leak checker sees any that is not.
    char* first = libpath_strcat("first", "");
    EXPECT_EQ(libpath_thread_local_store(first), first);
    char* second = libpath_strcat("second", "");
    // This store frees `first`, so that pointer must not be used from here on.
    EXPECT_EQ(libpath_thread_local_store(second), second);
    std::string seenThere;
    std::thread other([&] {
        char* own = libpath_strcat("other", "");
        // The text is copied into a std::string while the thread still runs, so the later check
        // does not depend on its stored string.
        seenThere = libpath_thread_local_store(own);
    });
    other.join();
    EXPECT_EQ(seenThere, "other");
    EXPECT_STREQ(second, "second");
}
