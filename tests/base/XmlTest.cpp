/*
 * Runs an XML parser and writer on fixed, damaged, hostile and random texts. Document copies a
 * text into a writable buffer, parses it there and frees the tree before the buffer goes; written
 * and attr turn the C strings of a tree into std::string for comparison. Most cases parse, look at
 * the tree and compare what the writer makes of it, while others build or rearrange trees by hand
 * and so deal with ownership flags. The failed-allocation test sets a budget that outlives a
 * single call and has to be lifted again. The random tests need no expected text: they only ask
 * that writing, reading and writing again changes nothing.
 */
#include "base/XmlTag.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace Ovin;

namespace {

/// A parsed document with the buffer it lives in.
class Document {
public:
    // The text is copied because the parser writes into the buffer it is given. The terminator is
    // counted in the size; without it the parser gives up the last byte of the text for its own
    // NUL.
    explicit Document(std::string text, bool withTerminator = true) : bytes_(text.begin(), text.end())
    {
        if (withTerminator)
            bytes_.push_back(0);
        root_ = xmltag_parse_str(bytes_.data(), bytes_.size());
    }
    // The destructor's body runs before the members are destroyed, so the tree is freed while its
    // buffer still exists.
    ~Document() { xmltag_free(root_); }
    // A copy would hold the same root and free it a second time.
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    xmltag* root() const { return root_; }

private:
    std::vector<char> bytes_;
    xmltag* root_;
};

// The writer returns a string from the malloc family, which the unique_ptr hands to free. A null
// result becomes a marker, so a failed write shows in the comparison instead of crashing it.
std::string written(xmltag* tag)
{
    std::unique_ptr<char, decltype(&std::free)> text(xmltag_toxml(tag), &std::free);
    return text ? std::string(text.get()) : std::string("(null)");
}

// The marker keeps a missing attribute apart from one with an empty value.
std::string attr(xmltag* tag, const char* name)
{
    const char* value = xmltag_attr(tag, name);
    return value ? value : "(none)";
}

// Follows first children only, which gives the full depth just for a tree where each tag has at
// most one child. Null gives 0.
int depthOf(xmltag* tag)
{
    int depth = 0;
    for (; tag != nullptr; tag = tag->first_child)
        ++depth;
    return depth;
}

} // namespace

TEST(Xml, ParsesAndWritesATree)
{
    Document doc("<a x='1' y='2'>t<b/>u</a>");
    xmltag* a = doc.root();
    ASSERT_STREQ(a->name, "a");
    EXPECT_EQ(attr(a, "x"), "1");
    EXPECT_EQ(attr(a, "y"), "2");
    EXPECT_EQ(attr(a, "z"), "(none)");
    EXPECT_STREQ(a->text, "tu");
    xmltag* b = xmltag_child(a, "b");
    ASSERT_NE(b, nullptr);
    // The offset is the place in the parent's joined text: one character, the t of "tu", comes
    // before b. The writer needs it to put b back between t and u.
    EXPECT_EQ(b->offset, 1u);
    EXPECT_STREQ(b->text, "");
    EXPECT_EQ(b->parent, a);
    // Single quotes come back as double ones, and an empty tag as an opening and closing pair.
    EXPECT_EQ(written(a), "<a x=\"1\" y=\"2\">t<b></b>u</a>");
    EXPECT_EQ(written(b), "<b></b>");
}

TEST(Xml, DecodesReferences)
{
    // Decoding makes one pass: &amp;amp; ends as &amp; and not as a bare ampersand. Unknown names,
    // code 0, missing digits and a missing semicolon stay as written. 10FFFF is the last code
    // accepted; 1114112 is 110000 in hexadecimal, one too many. In the entity E&#38;lt; the
    // character reference is resolved in the declaration, which leaves E&lt; to become E< at its
    // use.
    const struct {
        const char* text;
        const char* content;
    } cases[] = {
        {"<a>&lt;&#65;&#x42;&nosuch;</a>", "<AB&nosuch;"},
        {"<a>&amp;amp; &quot;&apos;&gt;</a>", "&amp; \"'>"},
        {"<a>&#0;&#x;&#65</a>", "&#0;&#x;&#65"},
        {"<a>&#x110000;&#1114112;</a>", "&#x110000;&#1114112;"},
        {"<a>&#x10FFFF;&#8364;&#xe9;</a>", "\xF4\x8F\xBF\xBF\xE2\x82\xAC\xC3\xA9"},
        {"<a>one\r\ntwo\rthree</a>", "one\ntwo\nthree"},
        {"<a>x<![CDATA[<&lt;>]]>y</a>", "x<&lt;>y"},
        {"<!DOCTYPE a [<!ENTITY e 'E&#38;lt;'>]><a>&e;</a>", "E<"},
        {"<!DOCTYPE a [<!ENTITY % p 'P'><!ENTITY e '%p;%p;'>]><a>&e;</a>", "PP"},
    };
    for (const auto& c : cases) {
        Document doc(c.text);
        EXPECT_STREQ(doc.root()->text, c.content) << c.text;
    }
}

TEST(Xml, NormalisesAttributeValuesByDeclaredType)
{
    Document doc("<!DOCTYPE a [<!ATTLIST a t NMTOKENS #IMPLIED c CDATA 'keep'>]>"
                 "<a t='  x \t y\n ' c=' p\tq ' u='&lt;&#9;'/>");
    // A declared token list is trimmed and its inner whitespace collapsed. For CDATA each
    // whitespace character becomes one space and the ends stay, and a tab written as &#9; survives
    // as a tab.
    EXPECT_EQ(attr(doc.root(), "t"), "x y");
    EXPECT_EQ(attr(doc.root(), "c"), " p q ");
    EXPECT_EQ(attr(doc.root(), "u"), "<\t");
}

TEST(Xml, EscapesWhatItWrites)
{
    xmltag* root = xmltag_new("r");
    // The arrays are lent to the tree, since no ownership flag is set, and so must last until the
    // tree is freed.
    char name[] = "v";
    char value[] = "a\nb\tc\rd\"e&'<>\xC3\xA9";
    char text[] = "a\nb\tc\rd\"e&'<>";
    xmltag_set_attr(root, name, value);
    xmltag_set_txt(root, text);
    // In an attribute, newline, tab and return are written as references, since reading would turn
    // the raw characters into spaces. In text only the return needs this, because reading makes it
    // a newline. Bytes beyond ASCII pass unchanged.
    EXPECT_EQ(written(root),
              "<r v=\"a&#xA;b&#x9;c&#xD;d&quot;e&amp;'&lt;&gt;\xC3\xA9\">a\nb\tc&#xD;d\"e&amp;'&lt;&gt;</r>");
    xmltag_free(root);
}

TEST(Xml, ReturnsWhatItBuiltBeforeAFault)
{
    // The count is that of the children built before the fault: in the case with the unclosed
    // quote, b is kept and c is not. A root without a name means that no tag was opened.
    const struct {
        const char* text;
        const char* root;
        int children;
    } cases[] = {
        {"<a>", "a", 0},
        {"</a>", nullptr, 0},
        {"<a></b>", "a", 0},
        {"", nullptr, 0},
        {"no tags", nullptr, 0},
        {"<a><b/><c x='1></c></a>", "a", 1},
        {"<a><b/><!-- x -- y --><c/></a>", "a", 1},
        {"<a><b/><![CDATA[ open</a>", "a", 1},
        {"<a><b/><?pi never closed</a>", "a", 1},
        {"<a><b/><!bogus><c/></a>", "a", 1},
        {"<a/><b/>", "a", 0},
        {"<a><b/ ></a>", "a", 0},
    };
    for (const auto& c : cases) {
        Document doc(c.text);
        if (c.root == nullptr)
            EXPECT_EQ(doc.root()->name, nullptr) << c.text;
        else
            EXPECT_STREQ(doc.root()->name, c.root) << c.text;
        int children = 0;
        // next_ordered links children of any name in document order, so this counts all of them.
        for (xmltag* t = doc.root()->first_child; t != nullptr; t = t->next_ordered)
            ++children;
        EXPECT_EQ(children, c.children) << c.text;
        // The error text stays empty for these faults, so it can't be used to detect them.
        EXPECT_STREQ(xmltag_error(doc.root()), "") << c.text;
    }
    EXPECT_STREQ(xmltag_error(nullptr), "");
    Document open("<a>");
    // The open tag is still the current one, which shows that the parser didn't close it by itself
    // at the end of the text.
    EXPECT_EQ(static_cast<xmltag_root*>(open.root())->current, open.root());
}

TEST(Xml, AcceptsATextCutShortByItsLastByte)
{
    // Without a terminator the last byte makes way for the NUL; a '>' there still closes the construct.
    Document tag("<a><b x='1'/></a>", false);
    EXPECT_EQ(written(tag.root()), "<a><b x=\"1\"></b></a>");
    Document other("<a><b/></a)", false);
    EXPECT_STREQ(other.root()->name, "a");
    // The last byte is a parenthesis and not '>', so the closing tag isn't accepted and a is left
    // open.
    EXPECT_EQ(static_cast<xmltag_root*>(other.root())->current, other.root());
}

TEST(Xml, KeepsProcessingInstructionsAroundTheRoot)
{
    Document doc("<?xml version='1.0' standalone='yes'?><?pi one?><a><?pi two?></a><?other?>");
    // The result is an array of texts ended by null. It gathers instructions from before and
    // inside the root; for an unknown target the array is there but its first entry is null.
    const char** texts = xmltag_pi(doc.root(), "pi");
    ASSERT_STREQ(texts[0], "one");
    ASSERT_STREQ(texts[1], "two");
    EXPECT_EQ(texts[2], nullptr);
    // The XML declaration isn't kept as an instruction; it only sets fields such as standalone.
    EXPECT_EQ(xmltag_pi(doc.root(), "xml")[0], nullptr);
    EXPECT_EQ(xmltag_pi(doc.root(), "none")[0], nullptr);
    EXPECT_EQ(static_cast<xmltag_root*>(doc.root())->standalone, 1);
    // The position inside the root is lost: "two" is written after the closing tag, like the
    // instruction that followed it.
    EXPECT_EQ(written(doc.root()), "<?pi one?>\n<a></a>\n<?pi two?>\n<?other?>");
}

TEST(Xml, AppliesDeclaredDefaults)
{
    Document doc("<!DOCTYPE a [<!ATTLIST a k CDATA 'v' e (x|y) 'x' n CDATA #IMPLIED>]><a e='y'/>");
    EXPECT_EQ(attr(doc.root(), "k"), "v");
    EXPECT_EQ(attr(doc.root(), "e"), "y");
    EXPECT_EQ(attr(doc.root(), "n"), "(none)");
    // Attributes given in the tag come first and declared defaults after them; a given value, here
    // y, beats its default x.
    EXPECT_EQ(written(doc.root()), "<a e=\"y\" k=\"v\"></a>");
}

TEST(Xml, WalksPathsOfNamesAndIndices)
{
    Document doc("<s><image><c/></image><image><c/><c id='x'/></image></s>");
    xmltag* root = doc.root();
    xmltag* first = xmltag_child(root, "image");
    // Indices count tags of one name from the tag given, so 1 is the next image.
    xmltag* second = xmltag_idx(first, 1);
    ASSERT_NE(second, nullptr);
    // A path is made of pairs of name and index, and may end with -1, an empty name or null. A -1
    // in the place of an index ends it at the first match.
    EXPECT_EQ(xmltag_get(root, "image", 0, -1), first);
    EXPECT_EQ(xmltag_get(root, "image", 1, ""), second);
    EXPECT_EQ(xmltag_get(root, "image", -1), first);
    EXPECT_EQ(attr(xmltag_get(root, "image", 1, "c", 1, nullptr), "id"), "x");
    // The path goes on past the missing third image, and the null result is carried through to the
    // end.
    EXPECT_EQ(xmltag_get(root, "image", 2, "c", 0, nullptr), nullptr);
    EXPECT_EQ(xmltag_get(root, "missing", 0, -1), nullptr);
    EXPECT_EQ(xmltag_idx(first, -1), nullptr);
    EXPECT_EQ(xmltag_child(nullptr, "image"), nullptr);
}

TEST(Xml, ReadsUtf16)
{
    const std::u16string text = u"<a t='\u20AC'>\u20AC\U0001F600</a>";
    for (const bool bigEndian : {false, true}) {
        // The byte order mark tells the parser which order follows: FF FE for little endian, FE FF
        // for big endian.
        std::vector<char> bytes = {bigEndian ? '\xFE' : '\xFF', bigEndian ? '\xFF' : '\xFE'};
        // The loop sees the last character as two surrogate units, which the parser must join into
        // one code of four UTF-8 bytes.
        for (const char16_t unit : text) {
            const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
            bytes.push_back(bigEndian ? high : low);
            bytes.push_back(bigEndian ? low : high);
        }
        // Two zero bytes make one sixteen-bit terminator.
        bytes.push_back(0);
        bytes.push_back(0);
        xmltag* root = xmltag_parse_str(bytes.data(), bytes.size());
        EXPECT_EQ(attr(root, "t"), "\xE2\x82\xAC");
        EXPECT_STREQ(root->text, "\xE2\x82\xAC\xF0\x9F\x98\x80");
        xmltag_free(root);
    }
}

TEST(Xml, KeepsItsListsInOrderWhenTagsMove)
{
    Document doc("<p>x<a id='1'/>y<b/>z<a id='2'/></p>");
    xmltag* p = doc.root();
    xmltag* first = xmltag_child(p, "a");
    // Cutting unlinks the tag and leaves it to the caller, who has to free it.
    xmltag_free(xmltag_cut(first));
    xmltag* remaining = xmltag_child(p, "a");
    ASSERT_NE(remaining, nullptr);
    EXPECT_EQ(attr(remaining, "id"), "2");
    EXPECT_EQ(xmltag_idx(remaining, 1), nullptr);
    EXPECT_EQ(written(p), "<p>xy<b></b>z<a id=\"2\"></a></p>");

    // Inserted at offset 0, a tag goes first in every list it joins.
    char a[] = "a";
    xmltag* early = xmltag_add_child(p, a, 0);
    EXPECT_EQ(p->first_child, early);
    EXPECT_EQ(xmltag_child(p, "a"), early);
    EXPECT_EQ(xmltag_idx(early, 1), remaining);
    EXPECT_NE(xmltag_child(p, "b"), nullptr);
    EXPECT_EQ(written(p), "<p><a></a>xy<b></b>z<a id=\"2\"></a></p>");

    // At an offset that others share, it goes after them.
    char c[] = "c";
    xmltag_add_child(p, c, 2);
    EXPECT_EQ(written(p), "<p><a></a>xy<b></b><c></c>z<a id=\"2\"></a></p>");
    xmltag_free(xmltag_cut(xmltag_child(p, "c")));

    // A tag cannot go under itself or be linked twice.
    EXPECT_EQ(xmltag_insert(p, early, 0), nullptr);
    // This tag already hangs under p. A move therefore needs the cut first, as in the next call.
    EXPECT_EQ(xmltag_insert(early, p, 0), nullptr);
    xmltag* moved = xmltag_insert(xmltag_cut(xmltag_child(p, "b")), early, 0);
    EXPECT_EQ(written(p), "<p><a><b></b></a>xyz<a id=\"2\"></a></p>");
    EXPECT_EQ(moved->parent, early);
}

TEST(Xml, SetsAndRemovesAttributesWithTheirOwnership)
{
    xmltag* root = xmltag_new("r");
    char x[] = "x", one[] = "1", two[] = "2";
    xmltag_set_attr(root, x, one);
    // The flag hands the two strings of the next xmltag_set_attr to the tree. That call clears it,
    // so it has to be set again before each call with owned strings.
    xmltag_set_flag(root, XMLTAG_DUPLICATE);
    xmltag_set_attr(root, strdup("y"), strdup("owned"));
    xmltag_set_flag(root, XMLTAG_DUPLICATE);
    xmltag_set_attr(root, strdup("x"), strdup("replaced"));
    EXPECT_EQ(attr(root, "x"), "replaced");
    EXPECT_EQ(root->flags & XMLTAG_DUPLICATE, 0);
    xmltag_set_attr(root, x, two);
    EXPECT_EQ(written(root), "<r x=\"2\" y=\"owned\"></r>");
    // A null value removes the attribute; doing so again for a name that is gone changes nothing.
    xmltag_set_attr(root, x, nullptr);
    EXPECT_EQ(written(root), "<r y=\"owned\"></r>");
    xmltag_set_attr(root, x, nullptr);
    xmltag_set_flag(root, XMLTAG_DUPLICATE);
    xmltag_set_attr(root, strdup("y"), nullptr);
    // With its last attribute gone, the tag points to the common empty list again.
    EXPECT_EQ(root->attrs, XMLTAG_NIL);
    EXPECT_EQ(written(root), "<r></r>");

    // The owned name of a child goes with it.
    xmltag* child = xmltag_add_child(root, strdup("c"), 0);
    // These two flags come after the string is in the tree, unlike XMLTAG_DUPLICATE, which must
    // come before the call.
    xmltag_set_flag(child, XMLTAG_OWNS_NAME);
    xmltag_set_txt(child, strdup("text"));
    xmltag_set_flag(child, XMLTAG_OWNS_TXT);
    EXPECT_EQ(written(root), "<r><c>text</c></r>");
    xmltag_free(root);
}

TEST(Xml, BoundsEntityExpansion)
{
    // Each level holds ten of the one below: 10^9 bytes if it were expanded.
    std::string laughs = "<!DOCTYPE a [<!ENTITY l0 'ha'>";
    for (int i = 1; i <= 9; ++i) {
        laughs += "<!ENTITY l" + std::to_string(i) + " '";
        for (int j = 0; j < 10; ++j)
            laughs += "&l" + std::to_string(i - 1) + ";";
        laughs += "'>";
    }
    laughs += "]><a><b/>&l9;<c/></a>";
    Document doc(laughs);
    EXPECT_STREQ(doc.root()->name, "a");
    // The refused expansion ends the parse: b before it is kept, c after it isn't read.
    EXPECT_EQ(xmltag_child(doc.root(), "c"), nullptr);
    EXPECT_LT(std::strlen(doc.root()->text), 1u << 20);

    // Small expansions pass.
    Document fine("<!DOCTYPE a [<!ENTITY l0 'ha'><!ENTITY l1 '&l0;&l0;&l0;'>]><a>&l1;&l1;<c/></a>");
    // l1 holds three copies of "ha" and is used twice, which makes six.
    EXPECT_STREQ(fine.root()->text, "hahahahahaha");
    EXPECT_NE(xmltag_child(fine.root(), "c"), nullptr);
}

TEST(Xml, DropsCircularEntities)
{
    const char* cases[] = {
        "<!DOCTYPE a [<!ENTITY e 'x&e;'><!ENTITY f 'F'>]><a>&e;&f;</a>",
        "<!DOCTYPE a [<!ENTITY d '&e;'><!ENTITY e '&d;'><!ENTITY f 'F'>]><a>&e;&f;</a>",
        "<!DOCTYPE a [<!ENTITY % p '%p;'><!ENTITY f 'F'>]><a>&e;&f;</a>",
    };
    for (const char* text : cases) {
        Document doc(text);
        // The declaration and the rest of the subset go; the document itself is read.
        EXPECT_STREQ(doc.root()->name, "a") << text;
        // The entity f is declared after the circle and so is lost: its reference stays as text,
        // and its value, the capital F, must not appear.
        EXPECT_EQ(std::strstr(doc.root()->text, "F"), nullptr) << text;
        EXPECT_NE(std::strstr(doc.root()->text, "&f;"), nullptr) << text;
    }
}

TEST(Xml, AParameterReferenceEndsTheSubsetUnlessStandalone)
{
    // Without standalone, declarations after an unread parameter reference are ignored, so f stays
    // unknown. With it, reading goes on.
    Document plain("<!DOCTYPE a [%x;<!ENTITY f 'F'>]><a>&f;</a>");
    EXPECT_STREQ(plain.root()->text, "&f;");
    Document standalone("<?xml version='1.0' standalone='yes'?><!DOCTYPE a [%x;<!ENTITY f 'F'>]><a>&f;</a>");
    EXPECT_STREQ(standalone.root()->text, "F");
    // A name that runs into the end of the subset stops it too.
    Document cut("<!DOCTYPE a [<!ENTITY f 'F'><!ENTITY g]><a>&f;</a>");
    EXPECT_STREQ(cut.root()->text, "F");
}

TEST(Xml, BoundsNesting)
{
    std::string deep;
    for (int i = 0; i < kXmlMaximumDepth + 50; ++i)
        deep += "<d>";
    Document doc(deep);
    EXPECT_EQ(depthOf(doc.root()), kXmlMaximumDepth);
    // The writer copes with the deepest tree the parser makes.
    EXPECT_EQ(written(doc.root()).size(), 7u * kXmlMaximumDepth);
}

TEST(Xml, SurvivesEveryFailedAllocation)
{
    const std::string fixture =
        "<?pi one?><!DOCTYPE s [<!ENTITY e 'entity text longer than its name'><!ATTLIST image k CDATA 'v'>]>"
        "<s version='1.00'><image a='&e;' b='2'>&e;<component><data><file path='/a' frame='0'/></data></component>"
        "<![CDATA[cdata]]> more &e; text</image><?pi two?></s>";
    Document whole(fixture);
    const std::string expected = written(whole.root());
    // Guards the fixture: if the entity weren't expanded here, the loop below would skip the
    // allocations it is meant to fail.
    ASSERT_NE(expected.find("entity text"), std::string::npos);
    bool completed = false;
    int failed = 0;
    // Each round allows one more allocation than the last, so the failure moves through parser and
    // writer step by step. The upper bound ends the loop should no round complete.
    for (long budget = 0; !completed && budget < 10000; ++budget) {
        // A fresh copy each round, since the parser changes its buffer.
        std::vector<char> bytes(fixture.begin(), fixture.end());
        bytes.push_back(0);
        XmlTesting::failAllocationsAfter(budget);
        xmltag* root = xmltag_parse_str(bytes.data(), bytes.size());
        char* text = xmltag_toxml(root);
        // Lifts the limit before anything else allocates; left in place, it would reach into later
        // rounds and tests.
        XmlTesting::failAllocationsAfter(-1);
        // A failure may also give a shorter text instead of null, so only the full expected text
        // counts as completed.
        completed = text != nullptr && expected == text;
        failed += completed ? 0 : 1;
        std::free(text);
        xmltag_free(root);
    }
    EXPECT_TRUE(completed);
    EXPECT_GT(failed, 20); // the fixture needs that many allocations, each of which failed once
}

namespace {

/// A small deterministic generator, so that a failure repeats.
class Random {
public:
    // The seed must not be 0: shifts and exclusive ors would then give 0 for good.
    explicit Random(std::uint64_t seed) : state_(seed) {}
    // Gives 0 to bound - 1, so the bound must be above 0.
    std::size_t below(std::size_t bound)
    {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return static_cast<std::size_t>(state_ % bound);
    }

private:
    std::uint64_t state_;
};

/// What the writer makes from any parse reads back as the same tree.
void expectStable(const std::string& text, bool withTerminator)
{
    Document parsed(text, withTerminator);
    // The first parse may drop faulty parts, so its output and not the given text is the reference
    // for the second round.
    const std::string once = written(parsed.root());
    Document again(once);
    // A fatal assertion only leaves this helper, which is why the callers ask HasFatalFailure
    // before they go on.
    ASSERT_EQ(written(again.root()), once) << text;
}

} // namespace

TEST(Xml, MutatedTextsParseAndWriteStably)
{
    const std::string fixture =
        "<?xml version='1.0'?><!DOCTYPE storage [<!ENTITY e 'E'><!ATTLIST file frame CDATA '0'>]>"
        "<storage version=\"1.00\"><image><component><data><file path='/data/a&amp;b.tif' frame='3'/></data>"
        "</component><component>t&e;<![CDATA[x]]><data><file path=\"/b\"/></data></component></image></storage>";
    const char alphabet[] = "<>/&;'\"=![]?-#x%\r\n\t aE\x80\xFE\xFF";
    Random random(0x9E3779B97F4A7C15u);
    for (int round = 0; round < 20000; ++round) {
        std::string text = fixture;
        for (std::size_t edits = 1 + random.below(4); edits > 0; --edits) {
            const std::size_t at = random.below(text.size() + 1);
            switch (random.below(4)) {
            // The 1 taken from sizeof leaves out the literal's own NUL.
            case 0: text.insert(at, 1, alphabet[random.below(sizeof alphabet - 1)]); break;
            case 1: text.erase(at, random.below(8)); break;
            case 2: text.insert(at, text.substr(random.below(text.size()), random.below(24))); break;
            default:
                // The position may be the end of the text, where there is a place to insert but
                // nothing to replace.
                if (at < text.size())
                    text[at] = alphabet[random.below(sizeof alphabet - 1)];
            }
        }
        expectStable(text, random.below(2) == 0);
        if (testing::Test::HasFatalFailure())
            return;
    }
}

TEST(Xml, TokenSoupsParseAndWriteStably)
{
    // Pieces of declarations and markup in random order reach the corners of the document type declaration.
    const char* const tokens[] = {"<!DOCTYPE a [",
                                  "<!ENTITY ",
                                  "<!ENTITY % ",
                                  "%p;",
                                  "'",
                                  "\"",
                                  "<!ATTLIST a ",
                                  "CDATA ",
                                  "NMTOKEN ",
                                  "#FIXED ",
                                  "#IMPLIED",
                                  "(",
                                  ")",
                                  "]",
                                  "]>",
                                  ">",
                                  "<a",
                                  "<b",
                                  "/>",
                                  "</a>",
                                  "</b>",
                                  "&e;",
                                  "&p;",
                                  "&#x41;",
                                  "&#0;",
                                  "&#99999999;",
                                  "<![CDATA[",
                                  "]]>",
                                  "<?p",
                                  "<?xml standalone='yes'",
                                  "?>",
                                  "<!--",
                                  "-->",
                                  "--",
                                  " ",
                                  "=",
                                  "x",
                                  "e",
                                  "p",
                                  "\r",
                                  "\n",
                                  "\t",
                                  "&",
                                  "&lt;",
                                  "\xC3\xA9",
                                  "NOTATION ",
                                  "k"};
    Random random(88172645463325252u);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        // One to 40 pieces, so the text is not empty.
        for (std::size_t n = 1 + random.below(40); n > 0; --n)
            text += tokens[random.below(sizeof tokens / sizeof *tokens)];
        expectStable(text, random.below(2) == 0);
        if (testing::Test::HasFatalFailure())
            return;
    }
}
