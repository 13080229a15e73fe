/*
 * Checks how session settings are read from XML, written back and located on disk. Most tests
 * start from a configuration with default values, pass XML text through a temporary file into the
 * reader and compare the getters. Reading merges into the object it is given: an element that is
 * absent leaves its setting alone. One test calls the XML handlers directly to see how they report
 * errors without a parser around them. The last one follows the search for the configuration file,
 * first with made-up directories and then for the running program.
 */
#include <ovin/host/MurOvinConfiguration.h>

#include "host/MurOvinApplication.h"
#include "host/MurOvinConfigXmlStore.h"
#include "support/Files.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using Configuration = MurOvinConfiguration;

// Widens char by char without decoding, so it suits ASCII text only.
std::wstring wide(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

MurPtr<Configuration> fresh()
{
    return MurPtr<Configuration>(Configuration::Create());
}

std::wstring directoriesOf(const Configuration& configuration)
{
    // The getter hands out a counted reference, which the `MurPtr` releases when the function
    // ends.
    MurPtr<MurStringCollection> list(configuration.GetSwapFileDirectories());
    return list->ToString(L"|").Text();
}

// Reads `body` wrapped in a root element into `configuration`.
void readInto(Configuration* configuration, const std::string& body)
{
    Testing::TempDir dir;
    Testing::writeText(dir.file("c.xml"), "<OvinSessionConfiguration>" + body + "</OvinSessionConfiguration>");
    MurOvinHost::readConfiguration(configuration, wide(dir.file("c.xml")).c_str());
}

} // namespace

TEST(MurOvinConfiguration, StartsWithTheDefaults)
{
    const MurPtr<Configuration> c = fresh();
    EXPECT_EQ(c->GetImageCacheTimeout(), 0);
    EXPECT_EQ(c->GetImageCacheSize(), 0);
    EXPECT_EQ(c->GetTileMemoryLimit(), 0);
    EXPECT_EQ(directoriesOf(*c.Get()), L"");
    EXPECT_TRUE(c->GetDisableDirectLoad());
    EXPECT_TRUE(c->GetGrayInsteadBitonal());
    EXPECT_EQ(c->GetKeepImageFilesOpen(), Configuration::Never);
    EXPECT_EQ(c->GetDelayLoadBehavior(), Configuration::Disable);
    EXPECT_EQ(c->GetImageCacheStrategy(), Configuration::NoCache);
}

TEST(MurOvinConfiguration, ReadsWordsNumbersAndLists)
{
    const MurPtr<Configuration> c = fresh();
    // Words of an enumeration and booleans match in any letter case. A list is split at the
    // semicolons.
    readInto(c.Get(), "<DelayLoadBehaviour>treatasdirectload</DelayLoadBehaviour>"
                      "<ImageCacheStrategy>fifo</ImageCacheStrategy>"
                      "<DisableDirectLoad>FALSE</DisableDirectLoad>"
                      "<GrayInsteadBitonal>False</GrayInsteadBitonal>"
                      "<ImageCacheTimeout> 30s</ImageCacheTimeout>"
                      "<ImageCacheSize>-12</ImageCacheSize>"
                      "<KeepImageFilesOpen>MultiResOnly</KeepImageFilesOpen>"
                      "<SwapFileDirectories>/a/;/b/</SwapFileDirectories>"
                      "<TileMemoryLimit>99999999999</TileMemoryLimit>");
    EXPECT_EQ(c->GetDelayLoadBehavior(), Configuration::TreatAsDirectLoad);
    EXPECT_EQ(c->GetImageCacheStrategy(), Configuration::FIFO);
    EXPECT_FALSE(c->GetDisableDirectLoad());
    EXPECT_FALSE(c->GetGrayInsteadBitonal());
    // The leading blank is skipped and reading stops at the first character that is no digit, so "
    // 30s" gives 30.
    EXPECT_EQ(c->GetImageCacheTimeout(), 30);
    EXPECT_EQ(c->GetImageCacheSize(), -12);
    EXPECT_EQ(c->GetKeepImageFilesOpen(), Configuration::MultiResOnly);
    EXPECT_EQ(directoriesOf(*c.Get()), L"/a/|/b/");
    // 99999999999 does not fit into 32 bits; it is clamped to the largest int and does not wrap.
    EXPECT_EQ(c->GetTileMemoryLimit(), 2147483647);
}

TEST(MurOvinConfiguration, IgnoresWhatItDoesNotKnow)
{
    // Each row fixes one rule of the reader. Element names are case-sensitive although the words
    // inside them are not, and blanks around a word make it unknown although a number tolerates a
    // leading one. An unknown word leaves the default, but a number without digits is stored as 0,
    // so the empty element replaces the 5 before it. A repeated list replaces the earlier one and
    // does not extend it. Known elements count at any depth and under any prefix, and the text of
    // an unknown element must not leak into the setting read before it.
    const struct {
        const char* name;
        std::string body;
        int timeout;
        Configuration::MurOvinImageCacheStrategy strategy;
        std::wstring directories;
    } cases[] = {
        {"element in another case", "<imagecachestrategy>FIFO</imagecachestrategy>", 0, Configuration::NoCache, L""},
        {"word with blanks", "<ImageCacheStrategy> FIFO </ImageCacheStrategy>", 0, Configuration::NoCache, L""},
        {"unknown word", "<ImageCacheStrategy>LRU</ImageCacheStrategy>", 0, Configuration::NoCache, L""},
        {"letters only", "<ImageCacheTimeout>ten</ImageCacheTimeout>", 0, Configuration::NoCache, L""},
        {"empty number", "<ImageCacheTimeout>5</ImageCacheTimeout><ImageCacheTimeout/>", 0, Configuration::NoCache,
         L""},
        {"later value wins", "<ImageCacheTimeout>5</ImageCacheTimeout><ImageCacheTimeout>7</ImageCacheTimeout>", 7,
         Configuration::NoCache, L""},
        {"second list replaces",
         "<SwapFileDirectories>/a/</SwapFileDirectories><SwapFileDirectories>/b/;/c/"
         "</SwapFileDirectories>",
         0, Configuration::NoCache, L"/b/|/c/"},
        {"empty list empties", "<SwapFileDirectories>/a/</SwapFileDirectories><SwapFileDirectories/>", 0,
         Configuration::NoCache, L""},
        {"inside an unknown element",
         "<Other><x:ImageCacheStrategy xmlns:x=\"urn:x\">Memory</x:ImageCacheStrategy>"
         "</Other>",
         0, Configuration::Memory, L""},
        {"unknown element after a known one", "<ImageCacheTimeout>4</ImageCacheTimeout><Other>9</Other>", 4,
         Configuration::NoCache, L""},
    };
    for (const auto& c : cases) {
        // A new object for every row, because reading would otherwise build on the values of the
        // row before.
        const MurPtr<Configuration> configuration = fresh();
        readInto(configuration.Get(), c.body);
        EXPECT_EQ(configuration->GetImageCacheTimeout(), c.timeout) << c.name;
        EXPECT_EQ(configuration->GetImageCacheStrategy(), c.strategy) << c.name;
        EXPECT_EQ(directoriesOf(*configuration.Get()), c.directories) << c.name;
    }
}

TEST(MurOvinConfiguration, FailsOnFilesItCannotReadKeepingWhatCameFirst)
{
    Testing::TempDir dir;
    const MurPtr<Configuration> c = fresh();
    const std::wstring missing = wide(dir.file("missing.xml"));
    try {
        // A missing file is an exception, not a silent return to the defaults, so a caller for
        // whom the file is optional has to catch it.
        MurOvinHost::readConfiguration(c.Get(), missing.c_str());
        ADD_FAILURE() << "read a missing file";
    } catch (MurException* exception) {
        exception->Release();
    }
    // The closing tag of the timeout is missing, so the parser stops at `</r>`. The cache size was
    // complete before that point.
    Testing::writeText(dir.file("broken.xml"), "<r><ImageCacheSize>3</ImageCacheSize><ImageCacheTimeout>4</r>");
    try {
        MurOvinHost::readConfiguration(c.Get(), wide(dir.file("broken.xml")).c_str());
        ADD_FAILURE() << "read malformed XML";
    } catch (MurException* exception) {
        // The message names the file, so a user can tell which one is malformed.
        EXPECT_NE(std::wstring(exception->GetMessage()).find(L"broken.xml"), std::wstring::npos);
        exception->Release();
    }
    // Settings are stored one by one as their elements end, and nothing is rolled back on failure.
    // The size 3 stays, while the 4 was read but its element never ended, so the timeout keeps its
    // default.
    EXPECT_EQ(c->GetImageCacheSize(), 3);
    EXPECT_EQ(c->GetImageCacheTimeout(), 0);
}

TEST(MurOvinConfiguration, WritesInItsOrderAndReadsBack)
{
    Testing::TempDir dir;
    const std::wstring path = wide(dir.file("w.xml"));
    // The temporary from `fresh()` lives until the end of this statement, so the raw pointer stays
    // valid during the call.
    MurOvinHost::writeConfiguration(fresh().Get(), path.c_str());
    const std::string written = Testing::readText(dir.file("w.xml"));
    const char* order[] = {"<DelayLoadBehaviour>Disable<", "<ImageCacheStrategy>NoCache<", "<DisableDirectLoad>true<",
                           "<ImageCacheTimeout>0<",        "<ImageCacheSize>0<",           "<KeepImageFilesOpen>Never<",
                           "<SwapFileDirectories/>",       "<TileMemoryLimit>0<"};
    std::size_t at = 0;
    for (const char* element : order) {
        // Each search starts where the last element was found, so this checks the order and not
        // just the presence. If one is missing, `at` stays put and the remaining ones are still
        // checked.
        const std::size_t found = written.find(element, at);
        EXPECT_NE(found, std::string::npos) << element << " in\n" << written;
        at = found == std::string::npos ? at : found;
    }
    // This setting is readable but not written. The round trip below depends on it.
    EXPECT_EQ(written.find("GrayInsteadBitonal"), std::string::npos);
    EXPECT_NE(written.find("xsi:schemaLocation=\"urn:ovin:mur-ovin-session MurOvinSession.xsd\""), std::string::npos);

    const MurPtr<Configuration> source = fresh();
    source->SetDelayLoadBehavior(Configuration::Enable);
    source->SetImageCacheStrategy(Configuration::Memory);
    source->SetDisableDirectLoad(false);
    // Set to the opposite of the value given to `back`, so the check after reading shows whether
    // it travelled through the file.
    source->SetGrayInsteadBitonal(false);
    source->SetImageCacheTimeout(-1);
    source->SetImageCacheSize(2048);
    source->SetKeepImageFilesOpen(Configuration::Always);
    source->SetTileMemoryLimit(65536);
    {
        // The collection is the configuration's own, not a copy, so what is added here ends up in
        // the written file. The block gives the reference back before writing.
        MurPtr<MurStringCollection> list(source->GetSwapFileDirectories());
        // The ampersand and the angle brackets have to be escaped in XML, and the blanks have to
        // survive; the list must come back unchanged.
        list->Add(L"/swap & more/");
        list->Add(L"/tmp/<x>/");
    }
    MurOvinHost::writeConfiguration(source.Get(), path.c_str());
    // The reader gets a separate object, so every matching value must have come from the file or
    // from its own defaults.
    const MurPtr<Configuration> back = fresh();
    back->SetGrayInsteadBitonal(true);
    MurOvinHost::readConfiguration(back.Get(), path.c_str());
    EXPECT_EQ(back->GetDelayLoadBehavior(), Configuration::Enable);
    EXPECT_EQ(back->GetImageCacheStrategy(), Configuration::Memory);
    EXPECT_FALSE(back->GetDisableDirectLoad());
    EXPECT_TRUE(back->GetGrayInsteadBitonal()) << "not written, so the reader keeps its own";
    EXPECT_EQ(back->GetImageCacheTimeout(), -1);
    EXPECT_EQ(back->GetImageCacheSize(), 2048);
    EXPECT_EQ(back->GetKeepImageFilesOpen(), Configuration::Always);
    EXPECT_EQ(back->GetTileMemoryLimit(), 65536);
    EXPECT_EQ(directoriesOf(*back.Get()), L"/swap & more/|/tmp/<x>/");

    // A value outside its enumeration is refused rather than written as something the reader ignores.
    source->SetImageCacheStrategy(static_cast<Configuration::MurOvinImageCacheStrategy>(7));
    try {
        MurOvinHost::writeConfiguration(source.Get(), path.c_str());
        ADD_FAILURE() << "wrote strategy 7";
    } catch (MurException* exception) {
        exception->Release();
    }
}

TEST(MurOvinConfiguration, HandlersReportInsteadOfThrowing)
{
    const MurPtr<Configuration> c = fresh();
    // The store is used without a parser, with a context on the stack that collects the errors.
    MurPtr<MurOvinConfigXmlStore> store(new MurOvinConfigXmlStore(c.Get()));
    MurXmlSaxContext context;
    // An element without a local name is refused by both handlers, with null and false as their
    // results, and each adds one error to the context.
    EXPECT_EQ(store->XmlStartElement(&context, L"", nullptr, L"", nullptr), nullptr);
    EXPECT_FALSE(store->XmlEndElement(&context, L"", nullptr, L""));
    EXPECT_EQ(context.GetErrorCount(), 2);
    // Without a context there is nowhere to report to, so the null result is the only sign of
    // failure.
    EXPECT_EQ(store->XmlStartElement(nullptr, L"", L"ImageCacheSize", L"", nullptr), nullptr);
    // An end without a known start returns false but adds no error: the count is still 2 here and
    // becomes 3 with the failure below.
    EXPECT_FALSE(store->XmlEndElement(&context, L"", L"ImageCacheSize", L"")) << "no known element has started";

    MurPtr<MurOvinConfigXmlStore> empty(new MurOvinConfigXmlStore(nullptr));
    // Starting an element does not touch the configuration, so even a store without one accepts
    // it. The null pointer matters when the value is stored at the end tag.
    ASSERT_NE(empty->XmlStartElement(&context, L"", L"ImageCacheSize", L"", nullptr), nullptr);
    EXPECT_FALSE(empty->XmlEndElement(&context, L"", L"ImageCacheSize", L""));
    EXPECT_EQ(context.GetErrorCount(), 3);
    // `MurPtr` throws when a null pointer is dereferenced. The handler catches that and records it
    // as the third error, index 2, so the exception does not travel through the parser's own
    // frames.
    const std::wstring text = context.GetError(2)->GetMessage();
    EXPECT_NE(text.find(L"MurPtr::operator->"), std::wstring::npos) << text;
}

TEST(MurOvinConfiguration, IsFoundBesideTheLibraryOrInTheFallback)
{
    Testing::TempDir dir;
    // The fallback ends in a slash because the file name is appended to it directly.
    const std::string lib = dir.file("lib"), fallback = dir.file("fallback") + "/";
    std::filesystem::create_directories(lib);
    const std::string library = lib + "/libovin.so";
    const std::string beside = lib + "/MurOvinConfiguration.xml";
    const std::string inFallback = fallback + "MurOvinConfiguration.xml";

    // The order is: the file beside the library if it exists, else the fallback if that directory
    // exists, else the place beside the library again. The steps below change one condition at a
    // time.
    EXPECT_EQ(MurOvinHost::configurationFilePath(library, fallback), beside) << "neither exists";
    std::filesystem::create_directories(fallback);
    // The directory alone decides; the file is not in it yet. The returned path may therefore name
    // a file that does not exist.
    EXPECT_EQ(MurOvinHost::configurationFilePath(library, fallback), inFallback) << "the fallback directory exists";
    std::filesystem::create_directory(beside);
    EXPECT_EQ(MurOvinHost::configurationFilePath(library, fallback), inFallback) << "a directory does not count";
    std::filesystem::remove(beside);
    Testing::writeText(beside, "<r/>");
    Testing::writeText(inFallback, "<r/>");
    // Both files exist now, and the one beside the library wins.
    EXPECT_EQ(MurOvinHost::configurationFilePath(library, fallback), beside);
    // A library name without a directory part stands for the current directory, so the result gets
    // "./" in front.
    EXPECT_EQ(MurOvinHost::configurationFilePath("libovin.so", dir.file("none/")), "./MurOvinConfiguration.xml");
    // If the library's own path is unknown, the fallback is used even though its directory is
    // missing.
    EXPECT_EQ(MurOvinHost::configurationFilePath(std::nullopt, dir.file("none/")),
              dir.file("none/") + "MurOvinConfiguration.xml")
        << "never the working directory";

    // This program holds the code, so it is the file that the code finds itself in.
    const std::wstring first = MurOvinApplication::GetConfigurationFileName();
    // On a machine that has this directory the fallback would be chosen, so the exact path is
    // checked only where it is absent.
    if (!std::filesystem::is_directory("/usr/local/mur-3.0.0/lib/")) {
        EXPECT_EQ(first, wide(std::filesystem::canonical("/proc/self/exe").parent_path().string() +
                              "/MurOvinConfiguration.xml"));
    }
    // Putting a file beside the program must not change the answer already given.
    Testing::writeText(std::filesystem::canonical("/proc/self/exe").parent_path() / "MurOvinConfiguration.xml", "x");
    EXPECT_EQ(MurOvinApplication::GetConfigurationFileName(), first);
    // The file lies beside the test program and not in a temporary directory, so it has to be
    // removed here or later runs would find it.
    std::filesystem::remove(std::filesystem::canonical("/proc/self/exe").parent_path() / "MurOvinConfiguration.xml");
}
