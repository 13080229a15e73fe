/*
 * Exercises path handling in FileSpec, file system operations in FileUtils and the status record
 * kept by UtilStatusData. The path tests compare tables of inputs with exact strings, while the
 * file tests work mostly in a temporary directory and check the results through std::filesystem or
 * the test helpers. Some tests change the process's environment or current directory and put them
 * back, so they can't share a process with tests running at the same time. The last two cover the
 * wide form of a path, including its creation from several threads at once.
 */
#include "sid/support/FileSpec.h"
#include "sid/support/StatusData.h"

#include "support/Files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace Sid;
namespace fs = std::filesystem;

namespace {

// Sets an environment variable for a scope and puts the old value back.
class ScopedEnv {
public:
    // Keeps the pointer to the name, not a copy, so the name must outlive the object; the tests
    // pass literals.
    ScopedEnv(const char* name, const char* value) : name_(name)
    {
        // The old value is copied before the change, because setenv and unsetenv may invalidate
        // what getenv returned.
        if (const char* old = std::getenv(name))
            old_ = old;
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    ~ScopedEnv() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

private:
    const char* name_;
    // Empty when the variable was not set at all, which differs from set to an empty string: the
    // destructor then unsets it.
    std::optional<std::string> old_;
};

// Makes a null path comparable and printable, since building a std::string from null is undefined.
std::string text(const char* s)
{
    return s ? s : "(null)";
}

} // namespace

TEST(FileSpec, JoinsParts)
{
    EXPECT_EQ(text(FileSpec("dir/", "sub//", "f.sid").utf8()), "dir/sub/f.sid");
    // A null part ends the list, so the "c" after it is ignored.
    EXPECT_EQ(text(FileSpec("a", nullptr, "c").utf8()), "a");
    EXPECT_EQ(text(FileSpec("a//", "b").utf8()), "a/b");
    // A trailing backslash is stripped like a slash, but the joint is written as a slash and inner
    // backslashes stay.
    EXPECT_EQ(text(FileSpec("C:\\dir\\", "f").utf8()), "C:\\dir/f");
    // Stripping leaves nothing of "/", and the joining slash then restores the root. An empty
    // first part takes the same way and also gives "/x".
    EXPECT_EQ(text(FileSpec("/", "x").utf8()), "/x");
    EXPECT_EQ(text(FileSpec("", "x").utf8()), "/x");
    EXPECT_EQ(FileSpec().utf8(), nullptr);
    // An empty path and no path at all are different values.
    EXPECT_NE(FileSpec(""), FileSpec());

    FileSpec spec("base");
    // The first argument points into the object being changed, so the new path must be built
    // before the old text is released.
    spec.setUTF8(spec.utf8(), "x", nullptr);
    EXPECT_EQ(text(spec.utf8()), "base/x");
    EXPECT_EQ(text(spec.n_str()), "base/x");
    EXPECT_EQ(text(FileSpec(FileSpec("a"), FileSpec("b"), "c").utf8()), "a/b/c");
}

TEST(FileSpec, SplitsPaths)
{
    // The results are purely textual. A trailing slash stays on the basename ("a/b/" gives "b/"),
    // one separator is dropped from a doubled one ("a//b" gives "a/"), and a path without a
    // separator has "." as its directory. The suffix follows the last dot of the whole path, even
    // one in a directory name: "x.1/img" gives "1/img".
    const struct {
        const char* path;
        const char *dirname, *basename, *suffix;
    } cases[] = {
        {"a/b/c", "a/b", "c", ""},   {"a/b/", "a", "b/", ""},      {"/a", "/", "a", ""},
        {"a", ".", "a", ""},         {"/", "/", "/", ""},          {"", ".", "", ""},
        {"a//b", "a/", "b", ""},     {"\\x", "\\", "x", ""},       {"a\\b", "a", "b", ""},
        {"/tmp/x", "/tmp", "x", ""}, {"a.b.c", ".", "a.b.c", "c"}, {"x.1/img", "x.1", "img", "1/img"},
    };
    for (const auto& c : cases) {
        const FileSpec spec(c.path);
        EXPECT_EQ(text(spec.dirname().utf8()), c.dirname) << c.path;
        EXPECT_EQ(text(spec.basename()), c.basename) << c.path;
        EXPECT_EQ(text(spec.getSuffix()), c.suffix) << c.path;
    }
    EXPECT_TRUE(FileSpec("/a").absolute());
    EXPECT_FALSE(FileSpec("a").absolute());
}

TEST(FileSpec, ChangesSuffixes)
{
    // Replacing swaps what follows the last dot, or adds a dot and suffix if there is none. An
    // empty or null suffix still leaves the dot, as in "a/b.", whereas removing takes the dot too.
    const struct {
        const char *path, *suffix, *replaced, *removed;
    } cases[] = {{"a/b.sid", "tif", "a/b.tif", "a/b"},
                 {"a/b", "tif", "a/b.tif", "a/b"},
                 {"a/b.sid", "", "a/b.", "a/b"},
                 {"a/b.c.d", nullptr, "a/b.c.", "a/b.c"}};
    for (const auto& c : cases) {
        FileSpec replaced(c.path), removed(c.path);
        replaced.replaceSuffix(c.suffix);
        removed.removeSuffix();
        EXPECT_EQ(text(replaced.utf8()), c.replaced) << c.path;
        EXPECT_EQ(text(removed.utf8()), c.removed) << c.path;
    }
    // A spec that holds no path is treated as empty text here, so the result is just the dot and
    // the suffix.
    FileSpec empty;
    empty.replaceSuffix("x");
    EXPECT_EQ(text(empty.utf8()), ".x");
}

TEST(FileUtils, MakesAndListsDirectories)
{
    Testing::TempDir dir;
    const FileSpec root(dir.path().c_str());
    // With true the missing parents a and a/b are made as well.
    EXPECT_EQ(FileUtils::createDirectory(FileSpec(root, "a/b/c"), true), kSuccess);
    EXPECT_TRUE(FileUtils::isDirectory(FileSpec(root, "a/b/c")));
    Testing::writeText(dir.file("a/f.txt"), "12345");
    // The path exists but is a regular file, so it can't count as a directory already made.
    EXPECT_EQ(FileUtils::createDirectory(FileSpec(root, "a/f.txt"), false), kCreateDirectoryFailed);
    EXPECT_EQ(FileUtils::createDirectory(FileSpec(), false), kCreateDirectoryFailed);
    // A lone backslash is its own parent, which ends the recursion.
    const auto previous = fs::current_path();
    // The path below is relative, so the test moves into its own directory first. A backslash is
    // an ordinary character in a POSIX file name, and the new entry is literally called "\x".
    fs::current_path(dir.path());
    EXPECT_EQ(FileUtils::createDirectory(FileSpec("\\x"), true), kSuccess);
    fs::current_path(previous);
    EXPECT_TRUE(fs::is_directory(dir.path() / "\\x"));

    std::vector<FileSpec> files, dirs;
    EXPECT_EQ(FileUtils::getContents(FileSpec(root, "a"), files, dirs), kSuccess);
    // These two stop the test on a wrong count, since the elements are indexed right after.
    ASSERT_EQ(files.size(), 1u);
    ASSERT_EQ(dirs.size(), 1u);
    EXPECT_EQ(text(files[0].basename()), "f.txt");
    EXPECT_EQ(text(dirs[0].basename()), "b");
    // The path passed in is itself an element of the output vector. The failed call must leave
    // that vector alone, because files[0] is used again below.
    EXPECT_EQ(FileUtils::getContents(files[0], files, dirs), kListDirectoryFailed);

    FileStat stats;
    EXPECT_EQ(FileUtils::getStats(files[0], stats), kSuccess);
    EXPECT_EQ(stats.size, 5);
    EXPECT_FALSE(stats.isDirectory);
    EXPECT_EQ(FileUtils::getFileSize(files[0]), 5);
    // A missing file gives -1, which keeps it apart from an empty one with size 0.
    EXPECT_EQ(FileUtils::getFileSize(FileSpec(root, "none")), -1);
    EXPECT_EQ(FileUtils::getStats(FileSpec(root, "none"), stats), kFileStatFailed);

    // Without the recursive flag a directory that still holds f.txt and b is refused, and it must
    // survive for the next call.
    EXPECT_EQ(FileUtils::deleteDir(FileSpec(root, "a"), false), kDeleteFailed);
    EXPECT_EQ(FileUtils::deleteDir(FileSpec(root, "a"), true), kSuccess);
    EXPECT_FALSE(FileUtils::fileExists(FileSpec(root, "a")));
}

TEST(FileUtils, DeletesTreesWithoutFollowingLinks)
{
    Testing::TempDir dir;
    const FileSpec root(dir.path().c_str());
    fs::create_directories(dir.path() / "outside");
    Testing::writeText(dir.file("outside/keep.txt"), "keep");
    fs::create_directories(dir.path() / "tree/sub");
    Testing::writeText(dir.file("tree/sub/gone.txt"), "x");
    // One link lies inside the tree and the other is itself the path to delete. In both cases the
    // link has to go while the directory it points to keeps its file.
    fs::create_directory_symlink(dir.path() / "outside", dir.path() / "tree/sub/link");
    fs::create_directory_symlink(dir.path() / "outside", dir.path() / "top-link");

    EXPECT_EQ(FileUtils::deleteDir(FileSpec(root, "tree"), true), kSuccess);
    EXPECT_FALSE(fs::exists(dir.path() / "tree"));
    EXPECT_EQ(FileUtils::deleteDir(FileSpec(root, "top-link"), true), kSuccess);
    // is_symlink looks at the link itself, where exists would follow it to its target.
    EXPECT_FALSE(fs::is_symlink(dir.path() / "top-link"));
    EXPECT_TRUE(fs::exists(dir.path() / "outside/keep.txt"));
}

TEST(FileUtils, CopiesMovesAndDeletes)
{
    Testing::TempDir dir;
    const FileSpec root(dir.path().c_str());
    const auto bytes = Testing::randomBytes(3000);
    Testing::writeBytes(dir.file("a"), bytes);
    const FileSpec a(root, "a"), b(root, "b"), c(root, "c");

    EXPECT_EQ(FileUtils::copyFile(a, b), kSuccess);
    EXPECT_EQ(Testing::readBytes(dir.file("b")), bytes);
    // Onto itself, directly or through a link: refused, and the source survives.
    EXPECT_EQ(FileUtils::copyFile(a, a), kFailure);
    // A hard link is a second name for the same file, so comparing paths would not notice it.
    // Opening the target for writing would truncate the source before it was read.
    fs::create_hard_link(dir.path() / "a", dir.path() / "hard");
    EXPECT_EQ(FileUtils::copyFile(a, FileSpec(root, "hard")), kFailure);
    EXPECT_EQ(Testing::readBytes(dir.file("a")), bytes);
    // A directory is not a copyable source, and neither is a missing file.
    EXPECT_EQ(FileUtils::copyFile(root, c), kFailure);
    EXPECT_EQ(FileUtils::copyFile(FileSpec(root, "none"), c), kFailure);

    EXPECT_EQ(FileUtils::moveFile(b, c), kSuccess);
    EXPECT_FALSE(FileUtils::fileExists(b));
    // The first move took b away, so repeating it has no source.
    EXPECT_EQ(FileUtils::moveFile(b, c), kMoveFailed);
    EXPECT_EQ(FileUtils::deleteFile(c), kSuccess);
    EXPECT_EQ(FileUtils::deleteFile(c), kDeleteFailed);
    // The cast selects the overload that takes a C string; a bare nullptr would not say which one
    // is meant.
    EXPECT_EQ(FileUtils::deleteFile(static_cast<const char*>(nullptr)), kDeleteFailed);
    // c was deleted above, so touch has to create it, with no content.
    EXPECT_EQ(FileUtils::touch(c), kSuccess);
    EXPECT_EQ(FileUtils::getFileSize(c), 0);
}

TEST(FileUtils, MakesTemporaryFiles)
{
    {
        // With both variables unset the directory falls back to /tmp.
        ScopedEnv tmpdir("TMPDIR", nullptr), temp("TEMP", nullptr);
        FileSpec out;
        ASSERT_EQ(FileUtils::createTempFile(FileSpec(), nullptr, out), kSuccess);
        const std::string path = out.utf8();
        EXPECT_EQ(path.substr(0, 8), "/tmp/sid");
        // "/tmp/sid" is 8 characters, and 6 generated ones follow to make the name unique.
        EXPECT_EQ(path.size(), 14u);
        EXPECT_EQ(FileUtils::getFileSize(out), 0);
        // This file lies in the shared /tmp, outside any test directory, so it is removed by hand.
        FileUtils::deleteFile(out);
    }
    Testing::TempDir dir;
    const auto previous = fs::current_path();
    // The fallback tested next is the current directory, so that is pointed at the temporary one
    // to keep the new file out of the source or build tree.
    fs::current_path(dir.path());
    {
        // A TMPDIR that names no directory is passed over instead of failing the call, and the
        // file ends up under "./".
        ScopedEnv tmpdir("TMPDIR", "/no/such/dir");
        FileSpec out;
        ASSERT_EQ(FileUtils::createTempFile(FileSpec(), "pre", out), kSuccess);
        EXPECT_EQ(std::string(out.utf8()).substr(0, 5), "./pre");
        EXPECT_TRUE(FileUtils::fileExists(out));
    }
    fs::current_path(previous);
}

TEST(FileUtils, FindsFullPaths)
{
    FileSpec out;
    {
        // The two empty entries before /bin must not end the search or yield a path of their own.
        ScopedEnv path("PATH", "::/bin");
        EXPECT_EQ(FileUtils::getFullPath("sh", out), kSuccess);
        EXPECT_EQ(text(out.utf8()), "/bin/sh");
    }
    EXPECT_EQ(FileUtils::getFullPath("./surely-missing-file", out), kFailure);
    // A failed search sets the result to an empty path, not to null, and doesn't leave a path from
    // an earlier search in it.
    EXPECT_EQ(text(out.utf8()), "");
    EXPECT_EQ(FileUtils::getFullPath("/bin/sh", out), kSuccess);
    EXPECT_EQ(FileUtils::getFullPath(nullptr, out), kFailure);
    EXPECT_NE(FileUtils::cwd().utf8(), nullptr);
}

TEST(StatusData, ReplaysOnlyWhileActive)
{
    // Pushes made before initialize() are dropped without an error. The popBegin after
    // initialize() below confirms that nothing was kept for later.
    UtilStatusData::pushBegin(3037);
    UtilStatusData::pushString("x");
    UtilStatusData::pushEnd();
    Status status = 0;
    EXPECT_EQ(UtilStatusData::popBegin(status), kStatusDataInactive);

    ASSERT_EQ(UtilStatusData::initialize(), kSuccess);
    EXPECT_EQ(UtilStatusData::initialize(), kStatusDataInactive);
    EXPECT_EQ(UtilStatusData::popBegin(status), kStatusDataInactive);

    // Status 5 is replaced by the next pushBegin, so the replay starts with 6.
    UtilStatusData::pushBegin(5);
    UtilStatusData::pushEnd();
    UtilStatusData::pushBegin(6);
    UtilStatusData::pushUint32(7);
    UtilStatusData::pushString(nullptr);
    UtilStatusData::pushFileSpec(FileSpec("/x/y.sid"));
    UtilStatusData::pushDouble(2.5);
    UtilStatusData::pushEnd();

    // Values come back in the order they were pushed, and a pop has to ask for the kind that was
    // stored.
    EXPECT_EQ(UtilStatusData::popBegin(status), kSuccess);
    EXPECT_EQ(status, 6u);
    int wrong = 0;
    EXPECT_EQ(UtilStatusData::popInt32(wrong), kStatusDataWrongKind); // consumes the 7
    // Starts as a non-null marker that is never dereferenced, so the null seen afterwards must
    // have been written by popString.
    char* textOut = reinterpret_cast<char*>(1);
    EXPECT_EQ(UtilStatusData::popString(textOut), kSuccess);
    EXPECT_EQ(textOut, nullptr);
    FileSpec spec;
    EXPECT_EQ(UtilStatusData::popFileSpec(spec), kSuccess);
    EXPECT_EQ(text(spec.utf8()), "/x/y.sid");
    double value = 0;
    EXPECT_EQ(UtilStatusData::popDouble(value), kSuccess);
    EXPECT_EQ(value, 2.5);
    EXPECT_EQ(UtilStatusData::popEnd(), kSuccess);
    // A record can be replayed once; after popEnd there is nothing left to begin.
    EXPECT_EQ(UtilStatusData::popBegin(status), kStatusDataInactive);

    EXPECT_EQ(UtilStatusData::terminate(), kSuccess);
    EXPECT_EQ(UtilStatusData::terminate(), kStatusDataInactive);
    EXPECT_EQ(UtilStatusData::popEnd(), kStatusDataInactive);
}

TEST(FileSpec, ConvertsWideText)
{
    // The accented letter takes two bytes in UTF-8 and the Chinese character three, and joining
    // strips and adds slashes as it does for narrow text.
    const FileSpec spec(L"dir/", L"caf\u00e9", L"\u4e2d.sid");
    EXPECT_EQ(text(spec.utf8()), "dir/caf\xc3\xa9/\xe4\xb8\xad.sid");
    EXPECT_EQ(std::wstring(spec.w_str()), L"dir/caf\u00e9/\u4e2d.sid");
    EXPECT_EQ(FileSpec().w_str(), nullptr);

    // A malformed character ends the text where it stands.
    const wchar_t broken[] = {L'a', 0xD800, L'b', 0};
    EXPECT_EQ(text(FileSpec(broken, nullptr, nullptr).utf8()), "a");
    EXPECT_EQ(std::wstring(FileSpec("x\xff"
                                    "y")
                               .w_str()),
              L"x");

    // Changing the path drops the old wide form.
    FileSpec changing("old");
    // Asking for the wide form here makes it exist before the change; otherwise the checks below
    // could not catch a stale one.
    EXPECT_EQ(std::wstring(changing.w_str()), L"old");
    changing.setUTF8("new");
    EXPECT_EQ(std::wstring(changing.w_str()), L"new");
    // Assignment has to drop the old wide form just as setUTF8 does.
    changing = FileSpec(FileSpec("a"), L"b", nullptr);
    EXPECT_EQ(std::wstring(changing.w_str()), L"a/b");
}

TEST(FileSpec, MakesTheWideFormOnceAcrossThreads)
{
    const FileSpec spec("/some/shared/path.sid");
    // Sized before the threads start, so each one writes its own slot and the vector never
    // reallocates under them.
    std::vector<const wchar_t*> seen(8);
    std::vector<std::thread> threads;
    // The index is captured by value, since the loop variable moves on while the threads run.
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] { seen[i] = spec.w_str(); });
    // The slots may be read only after the joins, which order the threads' writes before the reads
    // below.
    for (auto& thread : threads)
        thread.join();
    // Equal pointers, not just equal text, show that one wide form was made and shared by all
    // callers.
    for (const wchar_t* wide : seen)
        EXPECT_EQ(wide, seen[0]);
    EXPECT_EQ(std::wstring(seen[0]), L"/some/shared/path.sid");
}
