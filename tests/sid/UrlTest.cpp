/*
 * Checks Url, the percent-encoding in URLUtils and the string helpers. The first test splits each
 * text of a table into its parts and writes it back; the second changes parts through the setters
 * and turns URLs into file names. The remaining two feed the converters ordinary, cut-off and
 * malformed input. Parsing keeps the letter case of protocol and host, while setProtocol() and
 * setHost() lower it.
 */
#include "sid/support/Url.h"
#include "sid/support/StringUtils.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace Sid;

TEST(Url, ParsesAndWritesBack)
{
    const struct {
        const char* text;
        const char *protocol, *separator, *host;
        // -1 when none is given. A colon with no digits stays in the host, as in "host:", and a
        // number too large for an int becomes 2147483647.
        int port;
        // For a file URL without a host the directory keeps its leading slash, "/data/img"; after
        // a host it has none, "maps". In the bare path "/a.sid" the slash stays with the file.
        const char *directory, *file;
        // 0 for file URLs, where a question mark is part of the name: "a.sid?x=1" stays whole.
        std::size_t pairs;
        Url::Type type;
        // Not always the text again: a URL gets its slash after the host even with no path, so
        // "mailto:someone" ends in one, and C| comes back as C:.
        const char* written;
    } cases[] = {
        {"proto://Host:8080/maps/a.sid?x=1&y=2", "proto", "://", "Host", 8080, "maps", "a.sid", 2, Url::kUrl,
         "proto://Host:8080/maps/a.sid?x=1&y=2"},
        {"file:///data/img/a.sid", "file", "://", "", -1, "/data/img", "a.sid", 0, Url::kUrl, "file:///data/img/a.sid"},
        {"file://server/share/a.sid", "file", "://", "server", -1, "share", "a.sid", 0, Url::kUrl,
         "file://server/share/a.sid"},
        {"data/img/a.sid", "", "", "", -1, "data/img", "a.sid", 0, Url::kPath, "data/img/a.sid"},
        {"/a.sid", "", "", "", -1, "", "/a.sid", 0, Url::kPath, "/a.sid"},
        {"mailto:someone", "mailto", ":", "someone", -1, "", "", 0, Url::kUrl, "mailto:someone/"},
        {"", "", "", "", -1, "", "", 0, Url::kPath, ""},
        {"proto://host:8080", "proto", "://", "host", 8080, "", "", 0, Url::kUrl, "proto://host:8080/"},
        {"proto://host:/a.sid", "proto", "://", "host:", -1, "", "a.sid", 0, Url::kUrl, "proto://host:/a.sid"},
        {"proto://host/dir:x/a.sid", "proto", "://", "host", -1, "dir:x", "a.sid", 0, Url::kUrl,
         "proto://host/dir:x/a.sid"},
        {"FILE:///data/a.sid", "FILE", "://", "", -1, "/data", "a.sid", 0, Url::kUrl, "FILE:///data/a.sid"},
        {"file:a.sid", "file", ":", "", -1, "", "a.sid", 0, Url::kUrl, "file:/a.sid"},
        {"file://a.sid", "file", "://", "", -1, "", "a.sid", 0, Url::kUrl, "file:///a.sid"},
        {"file:///data/a.sid?x=1", "file", "://", "", -1, "/data", "a.sid?x=1", 0, Url::kUrl, "file:///data/a.sid?x=1"},
        {"file://C|/dir/a.sid", "file", "://", "C:", -1, "dir", "a.sid", 0, Url::kUrl, "file://C:/dir/a.sid"},
        {"proto://h:99999999999/a", "proto", "://", "h", 2147483647, "", "a", 0, Url::kUrl, "proto://h:2147483647/a"},
    };
    for (const auto& c : cases) {
        const Url url(c.text);
        EXPECT_EQ(url.getProtocol(), c.protocol) << c.text;
        EXPECT_EQ(url.getProtocolSeparator(), c.separator) << c.text;
        EXPECT_EQ(url.getHost(), c.host) << c.text;
        EXPECT_EQ(url.getPort(), c.port) << c.text;
        EXPECT_EQ(url.getDirectory(), c.directory) << c.text;
        EXPECT_EQ(url.getFile(), c.file) << c.text;
        EXPECT_EQ(url.getQuery().size(), c.pairs) << c.text;
        EXPECT_EQ(url.getType(), c.type) << c.text;
        EXPECT_EQ(url.toString(), c.written) << c.text;
    }
    EXPECT_EQ(Url().toString(), "");
    std::unique_ptr<char[]> text(Url("data/a.sid").toCString());
    EXPECT_STREQ(text.get(), "data/a.sid");
    EXPECT_TRUE(Url("a/b") == Url("a/b"));
}

TEST(Url, KeepsQueriesAndPaths)
{
    Url url("proto://h/d/f?x=1&y=2&x=3");
    // The first of several equal names wins, and case matters. normalizeQueryNames(false) raises
    // names to capitals, true lowers them.
    EXPECT_STREQ(url.getValue("x"), "1");
    EXPECT_EQ(url.getValue("X"), nullptr);
    url.normalizeQueryNames(false);
    EXPECT_STREQ(url.getValue("X"), "1");
    url.normalizeQueryNames(true);
    url.removeQueryItems("x");
    ASSERT_EQ(url.getQuery().size(), 1u);
    EXPECT_EQ(url.getQuery()[0].name, "y");
    url.addQuery({Url_NVPair("z", "9")});
    EXPECT_EQ(url.toString(), "proto://h/d/f?y=2&z=9");
    url.clearQuery();
    url.setFile(nullptr);
    url.addQuery({Url_NVPair("x", "1")});
    EXPECT_EQ(url.toString(), "proto://h/d/"); // a query is written only with a file

    Url built;
    built.setProtocol("HTTP");
    EXPECT_EQ(built.getProtocol(), "http");
    EXPECT_EQ(built.getProtocolSeparator(), "://");
    built.setHost("Example.ORG");
    // A negative port turns into -1, meaning none, and so is not written.
    built.setPort(-5);
    EXPECT_EQ(built.getPort(), -1);
    built.setFile("a.sid");
    EXPECT_EQ(built.toString(), "http://example.org/a.sid");

    FileSpec spec;
    EXPECT_EQ(Url("file://server/share/a.sid").getFileSpec(spec, true), kSuccess);
    EXPECT_STREQ(spec.utf8(), "//server/share/a.sid");
    EXPECT_EQ(Url("data/img/a.sid").getFileSpec(spec, false), kSuccess);
    EXPECT_STREQ(spec.utf8(), "data/img/a.sid");
    EXPECT_EQ(Url("FILE:///data/a.sid").getFileSpec(spec, false), kUrlNotAFile);
    EXPECT_EQ(Url("proto://h/a").getFileSpec(spec, false), kUrlNotAFile);
    // The root stays: file:///a.sid is /a.sid, not the relative a.sid.
    EXPECT_EQ(Url("file:///a.sid").getFileSpec(spec, false), kSuccess);
    EXPECT_STREQ(spec.utf8(), "/a.sid");
    EXPECT_EQ(Url(FileSpec("/a.sid")).getFileSpec(spec, true), kSuccess);
    EXPECT_STREQ(spec.utf8(), "/a.sid");
    EXPECT_EQ(Url(FileSpec("/data/a.sid")).toString(), "file:///data/a.sid");

    const Url relative{FileSpec("a.sid")};
    // A FileSpec without a directory gets "." as its directory.
    EXPECT_EQ(relative.getDirectory(), ".");
    EXPECT_EQ(relative.toString(), "./a.sid");

    // Cuts at the last separator. One at the very start leaves an empty result, the same as none
    // at all, so the root can't be told from a relative name. Backslashes come out as slashes.
    EXPECT_EQ(parseDirectory("/a.sid", '/'), "");
    EXPECT_EQ(parseDirectory("a.sid", '/'), "");
    EXPECT_EQ(parseDirectory("x/y/z", '/'), "x/y");
    EXPECT_EQ(parseDirectory("c:\\d\\f", '\\'), "c:/d");
}

TEST(URLUtils, EncodesAndDecodes)
{
    EXPECT_EQ(URLUtils::encode("a b+c"), "a%20b%2Bc");
    // The two bytes of the accented letter are escaped one by one, the tilde too, while 0x7f
    // passes through.
    EXPECT_EQ(URLUtils::encode("\xc3\xa9~\x7f"), "%C3%A9%7E\x7f");
    EXPECT_EQ(URLUtils::unencode("a+b%2Bc"), "a b+c");
    // An escape without two hex digits is kept as it is.
    EXPECT_EQ(URLUtils::unencode("100%"), "100%");
    EXPECT_EQ(URLUtils::unencode("%4"), "%4");
    EXPECT_EQ(URLUtils::unencode("%c3%A9"), "\xc3\xa9");
    EXPECT_EQ(URLUtils::encode(nullptr), "");
}

TEST(StringUtils, ComparesConvertsAndCounts)
{
    EXPECT_EQ(StringUtils::compare_no_case("Sid", "sID"), 0);
    // The overload for wide pointers tells case apart; the one for std::wstring does not.
    EXPECT_NE(StringUtils::compare_no_case(L"Sid", L"sID"), 0);
    EXPECT_EQ(StringUtils::compare_no_case(std::wstring(L"Sid"), std::wstring(L"sID")), 0);
    // Keeps the low byte of the character: U+00E9 gives e9, U+4E2D gives 2d.
    EXPECT_EQ(StringUtils::tostr(L"\u00e9"), "\xe9");
    EXPECT_EQ(StringUtils::tostr(L"\u4e2d"), "\x2d");
    std::unique_ptr<char[]> utf8(StringUtils::WideToUTF8(L"\u00e9\U0001F600"));
    EXPECT_STREQ(utf8.get(), "\xc3\xa9\xf0\x9f\x98\x80");
    // 0xD800 is half of a surrogate pair; the conversion stops there and drops the b as well.
    const wchar_t broken[] = {L'a', 0xD800, L'b', 0};
    std::unique_ptr<char[]> cut(StringUtils::WideToUTF8(broken));
    EXPECT_STREQ(cut.get(), "a");
    // The literal is split because \xff would otherwise take c and d as further hex digits. 0xff
    // cannot occur in UTF-8, so the result ends before it.
    std::unique_ptr<wchar_t[]> wide(StringUtils::UTF8ToWide("ab\xff"
                                                            "cd"));
    EXPECT_EQ(std::wstring(wide.get()), L"ab");
    EXPECT_EQ(StringUtils::WideToUTF8(nullptr), nullptr);
    // Reads the leading digits and holds the result to 32 bits. The minimum is written as a
    // subtraction because 2147483648 does not fit an int.
    EXPECT_EQ(StringUtils::atol("12abc"), 12);
    EXPECT_EQ(StringUtils::atol("99999999999"), 2147483647);
    EXPECT_EQ(StringUtils::atol("-99999999999"), -2147483647 - 1);
    EXPECT_EQ(StringUtils::atod("abc"), 0);
    EXPECT_EQ(StringUtils::atod(L"2.5e1x"), 25);
    EXPECT_EQ(StringUtils::itoa(-42), "-42");
    std::wstring text;
    StringUtils::itoa(7, text);
    EXPECT_EQ(text, L"7");
    EXPECT_EQ(StringUtils::toLower(static_cast<const char*>(nullptr)), "");
    EXPECT_EQ(StringUtils::toUpper("aBc"), "ABC");
    EXPECT_EQ(StringUtils::towcs("ab"), L"ab");
}
