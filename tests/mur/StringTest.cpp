/*
 * Checks the wide string, its formatting and cutting, the string collection, the message catalogue
 * and the counting pointer. Failures arrive as exceptions thrown by pointer, so two helpers turn a
 * throw into text: one runs an action and catches, the other reads the message and gives the
 * reference back. The text "(none)" stands for no throw, and a test that expects a failure asserts
 * that the result differs from it.
 */
#include <mur/MurException.h>
#include <mur/MurString.h>
#include <mur/MurStringCollection.h>

#include "support/Thrown.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

namespace {

std::wstring messageOf(MurException* exception)
{
    // The message is copied before Release, because the exception may be destroyed by it.
    std::wstring text = exception ? exception->GetMessage() : L"(none)";
    if (exception)
        exception->Release();
    return text;
}

// Catches only MurException pointers; an exception of another type passes through to the caller.
template <class Action> std::wstring thrownMessage(Action&& action)
{
    try {
        action();
    } catch (MurException* exception) {
        return messageOf(exception);
    }
    return L"(none)";
}

} // namespace

TEST(MurString, FormatsLikePrintfWithPositions)
{
    EXPECT_EQ(MurStringP::Format(L"MurOvinSessionSwapFile_%d_%d.tmp", 1767000000, -3).Text(),
              L"MurOvinSessionSwapFile_1767000000_-3.tmp");
    // Positions let the arguments be used out of order: the wide second one is printed first, the
    // narrow first one last.
    EXPECT_EQ(MurStringP::Format(L"%2$ls before %1$s", "first", L"second").Text(), L"second before first");
    // The limit expected for %ld holds only where long has 64 bits.
    EXPECT_EQ(MurStringP::Format(L"%d %ld %lld %u %x", INT_MIN, LONG_MAX, LLONG_MIN, UINT_MAX, 255u).Text(),
              L"-2147483648 9223372036854775807 -9223372036854775808 4294967295 ff");
    // The sign counts towards the width: -5 under %03d becomes -05, not -005.
    EXPECT_EQ(MurStringP::Format(L"[%5d|%-4d|%03d|%c|%lc]", 42, 7, -5, 'x', L'\u00E9').Text(),
              L"[   42|7   |-05|x|\u00E9]");
    // The unknown conversion %q is copied as it stands and takes no argument, so the null pointer
    // still belongs to %s.
    EXPECT_EQ(MurStringP::Format(L"100%% %q %s", static_cast<const char*>(nullptr)).Text(), L"100% %q (null)");
    // Narrow text is UTF-8 whatever the locale says, and a message is never read as a format.
    EXPECT_EQ(MurStringP::Format(L"%s", "caf\xC3\xA9 %d %s").Text(), L"caf\u00E9 %d %s");
    // A long text is not cut.
    const std::string longText(100000, 'a');
    EXPECT_EQ(MurStringP::Format(L"<%s>", longText.c_str()).GetLength(), 100002);
}

TEST(MurString, ConcatenatesLowersAndCuts)
{
    MurStringP name(L"Image");
    name += L".TIF";
    EXPECT_EQ((name + L"#2").Text(), L"Image.TIF#2");
    // Lower leaves name itself unchanged: the Mid calls below still find the upper-case TIF.
    EXPECT_EQ(name.Lower().Text(), L"image.tif");
    EXPECT_EQ(MurStringP(static_cast<const wchar_t*>(nullptr)).GetLength(), 0);
    EXPECT_STREQ(static_cast<const char*>(MurStringP(L"-12\u00E9")), "-12\xC3\xA9");

    // In the nine characters of Image.TIF, index 6 is the T. A count of -1 takes the rest, a count
    // past the end is cut, and a start past the end gives an empty text. With true as third
    // argument the overlong request throws instead.
    EXPECT_EQ(name.Mid(6, 3).Text(), L"TIF");
    EXPECT_EQ(name.Mid(6, -1).Text(), L"TIF");
    EXPECT_EQ(name.Mid(8, 10).Text(), L"F");
    EXPECT_EQ(name.Mid(20, 1).Text(), L"");
    EXPECT_NE(thrownMessage([&] { name.Mid(8, 10, true); }), L"(none)");
}

TEST(MurStringCollection, SplitsJoinsAndCounts)
{
    // Each character of delimiters splits on its own. The two semicolons in "/a/;;/b/" enclose an
    // empty piece, so that text gives two parts without keepEmpty and three with it.
    const struct {
        const wchar_t* text;
        const wchar_t* delimiters;
        bool keepEmpty;
        int count;
        const wchar_t* joined;
    } cases[] = {
        {L"archive.tar.sid", L".", false, 3, L"archive|tar|sid"},
        {L"README", L".", false, 1, L"README"},
        {L"/a/;;/b/", L";", false, 2, L"/a/|/b/"},
        {L"/a/;;/b/", L";", true, 3, L"/a/||/b/"},
        {L"", L";", false, 0, L""},
        {L"a;b.c", L";.", false, 3, L"a|b|c"},
        {nullptr, L";", false, 0, L""},
    };
    for (const auto& c : cases) {
        MurPtr<MurStringCollection> list(MurStringCollection::Create(c.text, c.delimiters, c.keepEmpty));
        EXPECT_EQ(list->GetCount(), c.count) << (c.text ? c.text : L"null");
        EXPECT_EQ(list->ToString(L"|").Text(), c.joined) << (c.text ? c.text : L"null");
    }

    MurPtr<MurStringCollection> list(MurStringCollection::Create());
    list->Add(L"x");
    // Appending a list to itself must add just the entries it had at the start, here one, and not
    // follow its own growing end.
    list->Append(list.Get());
    EXPECT_EQ(list->ToString(L";").Text(), L"x;x");
    EXPECT_EQ(list->GetString(1).Text(), L"x");
    EXPECT_NE(thrownMessage([&] { list->GetString(2); }), L"(none)");
    list->Clear();
    EXPECT_EQ(list->GetCount(), 0);
}

TEST(MurException, TakesCatalogueTextsAndArguments)
{
    EXPECT_EQ(MurException::NLSGetMessage(MurText, L"%1$s", "The image is not readable.").Text(),
              L"The image is not readable.");
    // The %s inside the argument must come out unchanged: inserted text is not formatted a second
    // time.
    EXPECT_EQ(MurException::NLSGetMessage(MurAccessDenied, L"Access to file '%1$ls' was denied.", L"/x%s").Text(),
              L"Access to file '/x%s' was denied.");
    const std::wstring invalid =
        MurException::NLSGetMessage(MurInvalidInput, L"MUR_1_INVALID_INPUT_ON_CLASS_FUNCTION", "F::g", "arg").Text();
    EXPECT_NE(invalid.find(L"F::g"), std::wstring::npos);
    EXPECT_NE(invalid.find(L"arg"), std::wstring::npos);
    // A number outside the catalogue takes the caller's text.
    EXPECT_EQ(MurException::NLSGetMessage(99999, L"custom %d", 5).Text(), L"custom 5");
}

TEST(MurPtr, CountsReferencesAndRefusesNull)
{
    struct Counted : MurDisposable {
        explicit Counted(bool& gone) : gone(gone) {}
        ~Counted() override { gone = true; }
        bool& gone;
    };
    bool gone = false;
    {
        MurPtr<Counted> first(new Counted(gone));
        {
            MurPtr<Counted> second(first);
            // The two pointers hold one reference each, so AddRef returns 3. The Release below
            // balances it; without that the object would outlive both pointers.
            EXPECT_EQ(second->AddRef(), 3);
            second->Release();
        }
        EXPECT_FALSE(gone);
    }
    EXPECT_TRUE(gone);

    MurPtr<MurStringCollection> none;
    // Using an empty MurPtr throws before GetCount is reached, and the message names the operator.
    const std::wstring text = thrownMessage([&] { none->GetCount(); });
    EXPECT_NE(text.find(L"MurPtr::operator->"), std::wstring::npos) << text;
}
