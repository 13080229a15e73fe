/*
 * Runs the file class against the real file system, mostly inside temporary directories. The
 * instance tests open, write, seek and read through one object and check both the returned bool
 * and the error code that open fills in. The static tests cover copying, moving, path handling,
 * temporary names and permissions. Failures arrive in three ways, and the tests keep them apart: a
 * false result, an error code, or a `MurException*` thrown or returned by pointer, which the
 * receiver has to release. Some tests change state of the whole process, such as the descriptor
 * limit, the working directory or TMPDIR, and put it back before they end.
 */
#include <ovin/host/MurCommonFile.h>

#include "support/Files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Turns each char into one wchar_t without decoding, so the result is right for ASCII text only; a
// multi-byte UTF-8 character would become several wrong ones.
std::wstring wide(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

// The message of the `MurException*` that `action` throws, or "(none)".
template <class Action> std::wstring thrownMessage(Action&& action)
{
    try {
        action();
    } catch (MurException* exception) {
        // The text is copied before Release, so the result does not depend on how long the
        // exception lives.
        std::wstring text = exception->GetMessage();
        exception->Release();
        return text;
    }
    return L"(none)";
}

// Takes over the caller's reference and releases it, so the pointer must not be used afterwards. A
// null pointer, meaning that there was no error, gives the same "(none)" as `thrownMessage`.
std::wstring messageOf(MurException* exception)
{
    std::wstring text = exception ? exception->GetMessage() : L"(none)";
    if (exception)
        exception->Release();
    return text;
}

} // namespace

TEST(MurCommonFile, OpensByItsFlags)
{
    Testing::TempDir dir;
    const std::wstring path = wide(dir.file("f"));
    MurCommonFile file;
    // A marker set beforehand, so that the first check can tell an untouched code from one that
    // was written.
    auto error = static_cast<MurCommonFile::ErrorCode>(7);

    // These two flags together are refused without writing the error code, so a caller cannot rely
    // on the code after every false result.
    EXPECT_FALSE(file.OpenFile(path.c_str(), MurCommonFile::IDF_OPEN_UPDATE | MurCommonFile::IDF_OPEN_EXISTING, error));
    EXPECT_EQ(error, 7) << "the error code is left as it was";
    EXPECT_FALSE(file.OpenFile(path.c_str(), MurCommonFile::IDF_OPEN_READ, error));
    EXPECT_EQ(error, MurCommonFile::FileNotFound);
    // A failed open leaves no name behind.
    EXPECT_EQ(file.FileName(), nullptr);

    ASSERT_TRUE(file.OpenFile(path.c_str(), MurCommonFile::IDF_OPEN_UPDATE | MurCommonFile::IDF_CREATE_IF_NEW, error));
    EXPECT_EQ(error, MurCommonFile::Success);
    EXPECT_TRUE(file.IsNew());
    EXPECT_FALSE(file.IsReadOnly());
    EXPECT_TRUE(file.WriteFile("hello", 5));

    const std::wstring other = wide(dir.file("g"));
    // The object still has the first file open here. Opening another one through it succeeds, but
    // `FileName` goes on reporting the first path.
    ASSERT_TRUE(file.OpenFile(other.c_str(), MurCommonFile::IDF_CREATE_NEW, error));
    EXPECT_STREQ(file.FileName(), path.c_str()) << "the first name is kept";
    // The call before has just made this file, and IDF_CREATE_NEW refuses an existing one.
    EXPECT_FALSE(file.OpenFile(other.c_str(), MurCommonFile::IDF_CREATE_NEW, error));
    EXPECT_EQ(error, MurCommonFile::OpenFailure);

    ASSERT_TRUE(file.OpenFile(path.c_str(), MurCommonFile::IDF_OPEN_UPDATE, error));
    EXPECT_FALSE(file.IsNew());
    char buffer[8];
    long got = 0;
    // The file holds five bytes and eight are asked for. A short read counts as success only when
    // the caller passes a counter that can tell it so.
    EXPECT_FALSE(file.ReadFile(buffer, 8, nullptr)) << "short without a count to report";
    // Back to the start, so that the second read finds all five bytes whatever the failed one
    // consumed.
    ASSERT_TRUE(file.SetFilePointer(0, MurCommonFile::Begin));
    EXPECT_TRUE(file.ReadFile(buffer, 8, &got));
    EXPECT_EQ(got, 5);
    EXPECT_TRUE(file.CloseFile());
    // A closed object reports itself as read-only, although it was last opened for update, and a
    // second close returns false.
    EXPECT_TRUE(file.IsReadOnly());
    EXPECT_FALSE(file.CloseFile());

    // "f" is a regular file, so the path runs through something that is no directory. That gives
    // PathNotFound, while a missing last component gave FileNotFound above.
    EXPECT_FALSE(file.OpenFile(wide(dir.file("f/below")).c_str(), MurCommonFile::IDF_OPEN_READ, error));
    EXPECT_EQ(error, MurCommonFile::PathNotFound);
    // A lone surrogate has no UTF-8 form, so this path cannot be converted for the system. That is
    // thrown, as a null path is, and not reported through the error code.
    const std::wstring bad{L'/', static_cast<wchar_t>(0xD800)};
    EXPECT_NE(thrownMessage([&] { file.OpenFile(bad.c_str(), MurCommonFile::IDF_OPEN_READ, error); }), L"(none)");
    EXPECT_NE(thrownMessage([&] { file.OpenFile(nullptr, MurCommonFile::IDF_OPEN_READ, error); }), L"(none)");
    // An empty path is said to be one, whatever the flags, and not taken for a text that failed to convert.
    for (int flags :
         {int(MurCommonFile::IDF_OPEN_READ), MurCommonFile::IDF_OPEN_UPDATE | MurCommonFile::IDF_CREATE_IF_NEW}) {
        const std::wstring empty = thrownMessage([&] { file.OpenFile(L"", flags, error); });
        EXPECT_NE(empty.find(L"empty"), std::wstring::npos) << empty;
    }
    EXPECT_NE(thrownMessage([&] { MurCommonFile::Delete(L"", false); }).find(L"empty"), std::wstring::npos);
}

// The process's own limit of descriptors gives the same code as the system's table being full.
TEST(MurCommonFile, RunningOutOfDescriptorsIsTooManyOpenFiles)
{
    Testing::TempDir dir;
    const std::wstring path = wide(dir.file("f"));
    MurCommonFile file;
    auto error = MurCommonFile::Success;
    // The file has to exist, so that the lack of descriptors is the only reason left for the open
    // below to fail.
    ASSERT_TRUE(file.OpenFile(path.c_str(), MurCommonFile::IDF_CREATE_NEW, error));
    ASSERT_TRUE(file.CloseFile());
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    rlimit none = limit;
    // Only the soft limit drops, so it can be raised again without privileges. Descriptors that
    // are already open keep working; just new ones are refused.
    none.rlim_cur = 0;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
    // The result is kept and the limit restored before anything is checked, so a failed
    // expectation cannot leave the rest of the process unable to open files.
    const bool opened = file.OpenFile(path.c_str(), MurCommonFile::IDF_OPEN_READ, error);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
    EXPECT_FALSE(opened);
    EXPECT_EQ(error, MurCommonFile::TooManyOpenFiles);
}

TEST(MurCommonFile, PositionsAndSizesBeyondFourGigabytes)
{
    Testing::TempDir dir;
    const std::wstring path = wide(dir.file("big"));
    MurCommonFile file;
    MurCommonFile::ErrorCode error;
    ASSERT_TRUE(file.OpenFile(path.c_str(), MurCommonFile::IDF_CREATE_ALWAYS, error));
    constexpr long long kBeyond = (5LL << 30) + 3; // sparse, so it costs no disk
    ASSERT_TRUE(file.SetFileSize64(kBeyond));
    long long size = 0, position = 0;
    EXPECT_TRUE(file.GetFileSize64(size));
    EXPECT_EQ(size, kBeyond);
    // Writing one byte at size - 1 fills the last byte of the file, so the position ends exactly
    // at the size and the file does not grow.
    ASSERT_TRUE(file.SetFilePointer64(kBeyond - 1, MurCommonFile::Begin));
    EXPECT_TRUE(file.WriteFile("z", 1));
    EXPECT_TRUE(file.GetFilePointer64(position));
    EXPECT_EQ(position, kBeyond);
    unsigned long size32 = 0;
    EXPECT_TRUE(file.GetFileSize(size32));
    // Where unsigned long has 64 bits the cast loses nothing. With 32 bits the expected value
    // would be the low part, 2^30 + 3 = 1073741827.
    EXPECT_EQ(size32, static_cast<unsigned long>(kBeyond));
    // One byte back from the end is the 'z' just written. The read of it is complete, so it
    // succeeds without a counter, unlike a short one.
    EXPECT_TRUE(file.SetFilePointer64(-1, MurCommonFile::End));
    char last = 0;
    EXPECT_TRUE(file.ReadFile(&last, 1, nullptr));
    EXPECT_EQ(last, 'z');
    // A position before the start of the file is refused.
    EXPECT_FALSE(file.SetFilePointer64(-1, MurCommonFile::Begin));

    MurCommonFile closed;
    EXPECT_FALSE(closed.GetFileSize64(size));
    // A failed size query overwrites the variable with -1, so the earlier size does not survive
    // it.
    EXPECT_EQ(size, -1);
    EXPECT_FALSE(closed.WriteFile("x", 1));
}

TEST(MurCommonFile, CopiesAndMovesWithoutLosingData)
{
    Testing::TempDir dir;
    // Random content is compared as a whole, so a lost, repeated or swapped block would show.
    const Testing::Bytes data = Testing::randomBytes(200000);
    Testing::writeBytes(dir.file("a"), data);
    const std::wstring a = wide(dir.file("a")), b = wide(dir.file("b")), c = wide(dir.file("c"));

    EXPECT_TRUE(MurCommonFile::Copy(a.c_str(), b.c_str()));
    EXPECT_EQ(Testing::readBytes(dir.file("b")), data);

    // The same file under another name must not be emptied.
    std::filesystem::create_hard_link(dir.file("a"), dir.file("hard"));
    // A hard link and "./a" are different texts for the same inode, so comparing paths would not
    // notice it. Opening the target with truncation would then destroy the source before a byte
    // was read.
    EXPECT_FALSE(MurCommonFile::Copy(a.c_str(), wide(dir.file("hard")).c_str()));
    EXPECT_FALSE(MurCommonFile::Copy(a.c_str(), wide(dir.file("./a")).c_str()));
    EXPECT_EQ(Testing::readBytes(dir.file("a")), data);

    // A source that cannot be read (a directory opens, but reading fails) copies nothing, and the move keeps it.
    std::filesystem::create_directory(dir.file("folder"));
    EXPECT_FALSE(MurCommonFile::Copy(wide(dir.file("folder")).c_str(), c.c_str()));
    // The target lies below "b", which is a regular file, so nothing can be made there. The source
    // folder has to survive the failed move.
    EXPECT_FALSE(MurCommonFile::Move(wide(dir.file("folder")).c_str(), wide(dir.file("b/x")).c_str()));
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("folder")));

    EXPECT_TRUE(MurCommonFile::Move(b.c_str(), c.c_str()));
    EXPECT_FALSE(std::filesystem::exists(dir.file("b")));
    EXPECT_EQ(Testing::readBytes(dir.file("c")), data);
    // The move has taken "b" away, and the source here does not exist either, so there is nothing
    // to copy.
    EXPECT_FALSE(MurCommonFile::Copy(wide(dir.file("missing")).c_str(), b.c_str()));
}

TEST(MurCommonFile, TellsDirectoriesOnlyByTheirType)
{
    Testing::TempDir dir;
    Testing::writeText(dir.file("plain"), "x");
    const std::string socketPath = dir.file("socket");
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The struct is zeroed and the last byte of the array is left alone, so the copied path stays
    // terminated. `bind` then makes the socket's entry in the file system.
    socketPath.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    // The socket is the telling case: its type bits, 0140000, include the directory bit 0040000,
    // so testing that bit alone would call it a directory. The whole type field has to be
    // compared. The table also accepts a trailing backslash as a separator and takes an empty path
    // for no directory.
    const struct {
        std::string path;
        bool directory;
    } cases[] = {
        {"/", true},
        {dir.path().string(), true},
        {dir.path().string() + "/", true},
        {dir.path().string() + "\\", true},
        {"", false},
        {dir.file("plain"), false},
        {dir.file("missing"), false},
        {socketPath, false},
        {"/dev/null", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MurCommonFile::IsDirectory(wide(c.path).c_str()), c.directory) << c.path;
    ::close(fd);

    EXPECT_TRUE(MurCommonFile::FileExists(wide(dir.file("plain")).c_str()));
    // Existence is not limited to regular files: a directory counts, with a trailing backslash
    // too.
    EXPECT_TRUE(MurCommonFile::FileExists(wide(dir.path().string() + "\\").c_str()));
    EXPECT_FALSE(MurCommonFile::FileExists(wide(dir.file("missing")).c_str()));
}

TEST(MurCommonFile, MakesRelativePaths)
{
    // The base counts as a directory even without a trailing slash: from "/a/b/c" to "/a/x/y"
    // takes two steps up to "/a" and then "x/y". Components are compared whole, so "/a/b" and
    // "/a/bc/d" share just "/a" and give "../bc/d". A base that lies below the path climbs past it
    // and names it again, as in "../../b". When the host after "//" differs, or a relative base
    // meets an absolute path, the path comes back as it was given.
    const struct {
        const wchar_t* base;
        const wchar_t* path;
        const wchar_t* relative;
    } cases[] = {
        {L"/a/b/c", L"/a/x/y", L"../../x/y"},
        {L"/a/b", L"/a/b/c/d", L"c/d"},
        {L"/a/b/", L"/a/b/c/d", L"c/d"},
        {L"/a/b", L"/a/bc/d", L"../bc/d"},
        {L"/a/b/c", L"/a/bx", L"../../bx"},
        {L"/a/b/c", L"/a/b", L"../../b"},
        {L"/a/b/", L"/a/x", L"../x"},
        {L"//h/a", L"//h/b", L"../b"},
        {L"//h/a", L"//g/b", L"//g/b"},
        {L"a/b", L"/a/b", L"/a/b"},
        {L"/", L"/a", L"/a"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(MurCommonFile::GetRelativePath(c.base, c.path), c.relative) << c.base << " " << c.path;

    // A base with a single component of 4096 characters still gives a usable answer, namely the
    // path unchanged.
    const std::wstring longBase = L"/" + std::wstring(4096, L'a');
    EXPECT_STREQ(MurCommonFile::GetRelativePath(longBase.c_str(), L"/b"), L"/b");
    // The loop builds 2000 components of two characters each, so climbing out of them with "../"
    // would alone take 6000 characters. The result is null here, and a caller has to be ready for
    // that.
    std::wstring deep = L"/x";
    while (deep.size() < 4000)
        deep += L"/x";
    const std::wstring far = L"/y/" + std::wstring(3000, L'y');
    EXPECT_EQ(MurCommonFile::GetRelativePath(deep.c_str(), far.c_str()), nullptr);
}

TEST(MurCommonFile, ResolvesAbsolutePathsWithoutMovingTheProcess)
{
    Testing::TempDir dir;
    std::filesystem::create_directory(dir.file("sub"));
    Testing::writeText(dir.file("sub/f"), "x");
    std::filesystem::create_directory_symlink(dir.file("sub"), dir.file("link"));
    // The temporary directory may itself lie behind a symbolic link, so the expected paths start
    // from its canonical form.
    const std::string real = std::filesystem::canonical(dir.path()).string();
    const std::filesystem::path before = std::filesystem::current_path();

    // The link and the "." are both resolved. An existing directory also gains a trailing slash,
    // as the next check shows, but the root does not get a second one.
    EXPECT_EQ(std::wstring(MurCommonFile::GetAbsolutePath(wide(dir.file("link/./f")).c_str())), wide(real + "/sub/f"));
    EXPECT_EQ(std::wstring(MurCommonFile::GetAbsolutePath(wide(dir.file("link")).c_str())), wide(real + "/sub/"));
    EXPECT_STREQ(MurCommonFile::GetAbsolutePath(L"/"), L"/");
    const std::wstring missing = wide(dir.file("missing"));
    // This compares addresses, not text: a path that cannot be resolved comes back as the caller's
    // own pointer, so it lives no longer than the argument does.
    EXPECT_EQ(MurCommonFile::GetAbsolutePath(missing.c_str()), missing.c_str());
    EXPECT_EQ(std::filesystem::current_path(), before);

    // "f" exists in this directory, yet a name without any directory part is returned untouched
    // and not resolved against the working directory.
    std::filesystem::current_path(dir.file("sub"));
    const wchar_t* bare = L"f";
    EXPECT_EQ(MurCommonFile::GetAbsolutePath(bare), bare);
    // The working directory belongs to the whole process, so it is put back for the tests that
    // follow.
    std::filesystem::current_path(before);

    EXPECT_TRUE(MurCommonFile::IsAbsolutePath(L"/x"));
    EXPECT_FALSE(MurCommonFile::IsAbsolutePath(L"x"));
    EXPECT_FALSE(MurCommonFile::IsAbsolutePath(L""));
    EXPECT_FALSE(MurCommonFile::IsAbsolutePath(nullptr));
}

TEST(MurCommonFile, NamesTemporaryFilesInTheGivenDirectory)
{
    // The second directory becomes TMPDIR, to show that the directory passed in wins. The C
    // library's `tempnam` would prefer the variable.
    Testing::TempDir dir, elsewhere;
    ::setenv("TMPDIR", elsewhere.path().c_str(), 1);
    wchar_t* first = nullptr;
    wchar_t* second = nullptr;
    ASSERT_TRUE(MurCommonFile::GetTempFile(&first, wide(dir.path().string()).c_str()));
    ASSERT_TRUE(MurCommonFile::GetTempFile(&second, wide(dir.path().string()).c_str()));
    ::unsetenv("TMPDIR");
    // The names come back as arrays that the caller owns and has to free with `delete[]`.
    const std::unique_ptr<wchar_t[]> a(first), b(second);
    const std::wstring expectedStart = wide(dir.path().string() + "/idf");
    // `rfind` from position 0 can match at the start only, so this is a test for the prefix.
    EXPECT_EQ(std::wstring(a.get()).rfind(expectedStart, 0), 0u);
    EXPECT_STRNE(a.get(), b.get());
    EXPECT_FALSE(MurCommonFile::FileExists(a.get())) << "the file is not made";
    MurCommonFile file;
    MurCommonFile::ErrorCode error;
    // Getting a name reserves nothing, so the caller makes the file itself. IDF_CREATE_NEW fails
    // if the name has been taken in the meantime.
    EXPECT_TRUE(file.OpenFile(a.get(), MurCommonFile::IDF_CREATE_NEW, error));
}

TEST(MurCommonFile, HandlesDirectoriesNamesAndPermissions)
{
    Testing::TempDir dir;
    const std::wstring sub = wide(dir.file("sub"));
    EXPECT_TRUE(MurCommonFile::MkDir(sub.c_str()));
    // A directory that already exists counts as a failure, not as work already done.
    EXPECT_FALSE(MurCommonFile::MkDir(sub.c_str()));
    Testing::writeText(dir.file("sub/f"), "x");
    MurPtr<MurStringCollection> names(MurStringCollection::Create());
    MurCommonFile::GetAllFiles(sub.c_str(), *names.Get());
    std::vector<std::wstring> listed;
    listed.reserve(names->GetCount());
    for (int i = 0; i < names->GetCount(); ++i)
        listed.push_back(names->GetString(i).Text());
    // Directory entries come in no defined order, so they are sorted before the comparison. The
    // listing includes "." and "..", which a caller has to skip itself.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::wstring>{L".", L"..", L"f"}));
    // The directory still holds "f", and `RmDir` does not delete contents. It succeeds further
    // down, once the file is gone.
    EXPECT_FALSE(MurCommonFile::RmDir(sub.c_str()));

    MurStringP directory(L"unchanged"), name(L"unchanged");
    EXPECT_TRUE(MurCommonFile::GetFileDirectoryAndName(wide(dir.file("sub/f")).c_str(), directory, name));
    EXPECT_EQ(directory.Text(), sub);
    EXPECT_EQ(name.Text(), L"f");
    // The text could be split just as well, but the file does not exist: the method consults the
    // file system and does not merely cut the string.
    EXPECT_FALSE(MurCommonFile::GetFileDirectoryAndName(wide(dir.file("none")).c_str(), directory, name));

    const std::wstring f = wide(dir.file("sub/f"));
    // False takes the owner's write permission away and true gives it back.
    EXPECT_TRUE(MurCommonFile::Chmod(f.c_str(), false));
    EXPECT_EQ(std::filesystem::status(dir.file("sub/f")).permissions() & std::filesystem::perms::owner_write,
              std::filesystem::perms::none);
    EXPECT_TRUE(MurCommonFile::Chmod(f.c_str(), true));
    EXPECT_NE(std::filesystem::status(dir.file("sub/f")).permissions() & std::filesystem::perms::owner_write,
              std::filesystem::perms::none);
    // Unlike the other helpers here, `Chmod` throws on failure, and its message speaks of denied
    // access even when the file is missing.
    EXPECT_NE(thrownMessage([&] { MurCommonFile::Chmod(wide(dir.file("none")).c_str(), true); }).find(L"denied"),
              std::wstring::npos);

    EXPECT_TRUE(MurCommonFile::Delete(f.c_str()));
    EXPECT_TRUE(MurCommonFile::RmDir(sub.c_str()));

    // The result ends in exactly one slash: a trailing backslash is replaced, not followed by a
    // slash. Note that an empty path turns into the root.
    const struct {
        const wchar_t* in;
        const wchar_t* out;
    } delimited[] = {{L"", L"/"}, {L"\\", L"/"}, {L"/a", L"/a/"}, {L"/a/", L"/a/"}, {L"/a\\", L"/a/"}};
    for (const auto& c : delimited) {
        MurStringP path(c.in);
        MurCommonFile::DelimitPath(path);
        EXPECT_EQ(path.Text(), c.out) << c.in;
    }
}

TEST(MurCommonFile, ExplainsErrorsAndFlags)
{
    const std::unique_ptr<wchar_t[]> both(MurCommonFile::OpenFlagsToString(1 | 2));
    EXPECT_STREQ(both.get(), L"IDF_OPEN_READ|IDF_OPEN_UPDATE");
    // 63 sets the six lowest bits but yields five names, because 16 has none. On its own 16
    // therefore gives an empty string, not null.
    const std::unique_ptr<wchar_t[]> all(MurCommonFile::OpenFlagsToString(63));
    EXPECT_STREQ(all.get(), L"IDF_OPEN_READ|IDF_OPEN_UPDATE|IDF_CREATE_NEW|IDF_CREATE_ALWAYS|IDF_OPEN_EXISTING");
    const std::unique_ptr<wchar_t[]> none(MurCommonFile::OpenFlagsToString(16));
    EXPECT_STREQ(none.get(), L"");

    // Success gives a null pointer, so a caller has to test the result before throwing it.
    EXPECT_EQ(MurCommonFile::ErrorCodeToException(MurCommonFile::Success, L"/p", 0), nullptr);
    // The path must reach the message letter by letter; a "%s" inside it must not be taken as a
    // format directive.
    EXPECT_NE(messageOf(MurCommonFile::ErrorCodeToException(MurCommonFile::AccessDenied, L"/p%s", 0)).find(L"/p%s"),
              std::wstring::npos);
    // For a code outside the enumeration the message names the open flags instead: 3 is 1 | 2,
    // hence the two names expected below.
    const std::wstring open =
        messageOf(MurCommonFile::ErrorCodeToException(static_cast<MurCommonFile::ErrorCode>(-9), L"/p", 3));
    EXPECT_NE(open.find(L"IDF_OPEN_READ|IDF_OPEN_UPDATE"), std::wstring::npos) << open;

    MurCommonFile file;
    // The method works from errno, so errno is set directly before each call; any library call in
    // between could overwrite it. Zero means no error and gives null.
    errno = 0;
    EXPECT_EQ(file.LastErrorToException(L"reading"), nullptr);
    errno = ENOSPC;
    const std::wstring io = messageOf(file.LastErrorToException(L"writing"));
    EXPECT_NE(io.find(L"writing"), std::wstring::npos) << io;
}
