/*
 * Builds a tree of tags from XML text in one forward pass that writes into the text itself. The
 * parser goes from one '<' to the next, lets the construct there find its own closing '>', and
 * gives the text in between to the innermost open tag. Declarations in a DOCTYPE fill the
 * document's entities and attribute defaults, which the decoding of later text and attributes
 * consults. Names and most texts point into the buffer, with NULs put over the markup that ends
 * them. Malformed input, a limit or a lack of memory ends the pass, and the tree read so far is
 * kept.
 */
#include "base/XmlDecode.h"
#include "base/XmlInternal.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace Ovin {

using namespace Xml;

namespace {

// Negative, so that it differs from every byte value that at() returns.
constexpr int kEnd = -1;
// Reaching the entity or the declaration limit ends the reading of the internal subset, and the
// document goes on. Too many instructions or attributes stop the whole parse.
constexpr std::size_t kMaximumEntities = 256;      // general or parameter, each
constexpr std::size_t kMaximumDeclarations = 4096; // attribute defaults and instructions of a document
constexpr std::size_t kMaximumInstructions = 4096;
constexpr std::size_t kMaximumAttributes = 1024; // of one tag

// Third member of a recorded attribute definition. Its first character is handed to decode() as
// the mode, and attributeList() compares the pointer itself. Both marks are static arrays, so
// whoever frees a definition must leave them alone.
char kCdataMark[] = " ";
char kOtherMark[] = "*";

bool isNameStart(int c)
{
    // Bytes from 0x80 up belong to multi-byte UTF-8 characters and are accepted without decoding.
    // The argument must come from an unsigned byte, as at() gives it; a negative char would fail
    // the test.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
}

/// Appends a null-terminated list's new last entry, keeping the null.
template <class Entry> bool appendEntry(Entry**& list, Entry* entry)
{
    // `list` must be an allocation that ends with a null. When memory runs out it stays as it was,
    // and the entry still belongs to the caller.
    std::size_t count = 0;
    while (list[count] != nullptr)
        ++count;
    auto* grown = static_cast<Entry**>(reallocate(static_cast<void*>(list), (count + 2) * sizeof(Entry*)));
    if (grown == nullptr)
        return false;
    grown[count] = entry;
    grown[count + 1] = nullptr;
    list = grown;
    return true;
}

// How a declaration ended: go on with the next one, give up the rest of the subset but read on
// after the DOCTYPE, or stop the whole parse.
enum class Outcome { kGoOn, kEndSubset, kStop };

// The state of one pass over one document. `doc_->current` is the innermost open tag, and
// `doc_->name` stays null until the root's start tag has been read; together they tell whether the
// root is still to come, open or closed.
class Parser {
public:
    Parser(xmltag_root* doc, char* begin, char* end, bool endIsGt)
        : doc_(doc), begin_(begin), end_(end), endIsGt_(endIsGt)
    {}

    void run();

private:
    // Reading. A byte that was overwritten by the NUL ending a token is still read as what it was.
    int at(const char* p) const
    {
        // In "<a>" the '>' after the name gives way to the NUL that ends "a", yet this still
        // answers '>' there, so the tag can be seen to close.
        if (p == heldAt_)
            return heldChar_;
        return p >= end_ ? kEnd : static_cast<unsigned char>(*p);
    }

    void endToken(char* p)
    {
        // One byte is held at a time, so a further call forgets the one before; the parser must
        // not need to read an earlier one again. At the end of the text a NUL already stands
        // there.
        if (p < end_) {
            heldAt_ = p;
            heldChar_ = static_cast<unsigned char>(*p);
            *p = 0;
        }
    }

    /// A '>' here, or the end of a text whose last byte was '>'.
    bool closesAt(const char* p) const
    {
        const int c = at(p);
        return c == '>' || (c == kEnd && endIsGt_);
    }

    bool startsWith(const char* p, const char* word) const
    {
        for (; *word != 0; ++p, ++word) {
            if (at(p) != static_cast<unsigned char>(*word))
                return false;
        }
        return true;
    }

    void blankSpaces(char*& p)
    {
        // Blanked bytes would read as NUL afterwards, so `p` moves past them for good. The end of
        // the text is no white space and stops the loop.
        while (isSpace(at(p))) {
            *p = 0;
            ++p;
        }
    }

    /// The first `pattern` in [from, end), or null.
    char* find(char* from, const char* pattern) const
    {
        // memchr() jumps to the next possible start, and the full comparison runs there alone.
        const std::size_t length = std::strlen(pattern);
        for (char* p = from; p + length <= end_; ++p) {
            p = static_cast<char*>(std::memchr(p, pattern[0], static_cast<std::size_t>(end_ - p)));
            if (p == nullptr || p + length > end_)
                return nullptr;
            if (std::memcmp(p, pattern, length) == 0)
                return p;
        }
        return nullptr;
    }

    /// Where a construct closed by `pattern` ("...>") ends: the position of its '>', or the end of the text when
    /// the text ends with the pattern's other bytes and its last byte was '>'. Null when it does not end.
    char* closing(char* from, const char* pattern, char*& patternAt) const
    {
        const std::size_t length = std::strlen(pattern);
        if ((patternAt = find(from, pattern)) != nullptr)
            return patternAt + length - 1;
        const std::size_t head = length - 1;
        // For a text that ends in "<?a b?>" the last '>' has been replaced, so "?" at the very end
        // is enough: `patternAt` gets its position and the result is end_.
        if (endIsGt_ && static_cast<std::size_t>(end_ - from) >= head && std::memcmp(end_ - head, pattern, head) == 0) {
            patternAt = end_ - head;
            return end_;
        }
        return nullptr;
    }

    // A closed root has a name but no current tag. Before the root there is no name either, which
    // keeps the two cases apart.
    bool rootClosed() const { return doc_->name != nullptr && doc_->current == nullptr; }

    // Constructs; each returns the position of its closing '>' (the end of the text when that stood for it)
    // or null to stop.
    char* startTag(char* name);
    char* closeTag(char* name);
    char* comment(char* from);
    char* cdata(char* from);
    char* doctype(char* from);
    char* instruction(char* from);

    bool open(char* name, char** attrs, bool empty);
    bool addText(char* text, std::size_t count, char mode);
    bool appendText(xmltag* tag, const Decoded& decoded);
    bool storeInstruction(const char* from, const char* to);
    /// The element's entry among the declared defaults, or null; and the decoding mode it gives an attribute.
    char** defaultsOf(const char* element) const;
    static char attributeMode(char** defaults, const char* attribute);

    // The internal subset, read without writing to it.
    Outcome subset(const char* p, const char* end);
    Outcome entity(const char*& p, const char* end, char**& parameters);
    Outcome attributeList(const char*& p, const char* end);
    bool circular(char** list, const char* name, const char* value, char mark) const;

    // The root of the document is itself the tag of the outermost element.
    xmltag_root* doc_;
    char* begin_;
    char* end_;
    bool endIsGt_;
    // Position and former value of the byte that endToken() last overwrote.
    char* heldAt_ = nullptr;
    int heldChar_ = 0;
    // Number of tags now open, compared with the depth limit before a tag is added.
    int depth_ = 0;
    // This count and the next run over the whole document, not over one element or target.
    std::size_t declarations_ = 0;
    std::size_t instructions_ = 0;
};

void Parser::run()
{
    // Whatever comes before the first '<' is skipped.
    auto* p = static_cast<char*>(std::memchr(begin_, '<', static_cast<std::size_t>(end_ - begin_)));
    while (p != nullptr) {
        heldAt_ = nullptr;
        char* q = p + 1;
        const int c = at(q);
        char* close = nullptr;
        // A '<' followed by none of these forms leaves `close` null and so ends the parse.
        if (isNameStart(c))
            close = startTag(q);
        else if (c == '/')
            close = closeTag(q + 1);
        else if (startsWith(q, "!--"))
            close = comment(q + 3);
        else if (startsWith(q, "![CDATA["))
            close = cdata(q + 8);
        else if (startsWith(q, "!DOCTYPE"))
            close = doctype(q + 8);
        else if (c == '?')
            close = instruction(q + 1);
        // Reaching end_ means that the last byte of the text was this construct's '>', so nothing
        // can follow.
        if (close == nullptr || close >= end_)
            return;
        *close = 0;
        char* text = close + 1;
        // The text before the next '<' belongs to the innermost open tag; text after the last one is dropped.
        p = static_cast<char*>(std::memchr(text, '<', static_cast<std::size_t>(end_ - text)));
        // Decoding may put its NUL over the '<' at `p`. That does no harm, because `p` is already
        // known and the next round reads from the byte after it.
        if (p != nullptr && p > text && !addText(text, static_cast<std::size_t>(p - text), '&'))
            return;
    }
}

char** Parser::defaultsOf(const char* element) const
{
    // An entry starts with the element's name, followed by groups of three: attribute name,
    // default value or null, and mark.
    for (std::size_t e = 0; doc_->default_attrs[e] != nullptr; ++e) {
        if (std::strcmp(doc_->default_attrs[e][0], element) == 0)
            return doc_->default_attrs[e];
    }
    return nullptr;
}

char Parser::attributeMode(char** defaults, const char* attribute)
{
    // The loop tests the name slots alone, since a value slot may be null in the middle of the
    // list. The first definition of a name wins, and an undeclared attribute is decoded like a
    // CDATA one.
    for (std::size_t i = 1; defaults != nullptr && defaults[i] != nullptr; i += 3) {
        if (std::strcmp(defaults[i], attribute) == 0)
            return defaults[i + 2][0];
    }
    return ' ';
}

char* Parser::startTag(char* name)
{
    // A second outermost element is not read; the parse ends there.
    if (rootClosed())
        return nullptr;
    char* p = name;
    while (at(p) != kEnd && !isSpace(at(p)) && at(p) != '/' && at(p) != '>')
        ++p;
    endToken(p);
    blankSpaces(p);

    // The attributes, gathered before the tag is made: name, value, ..., then one ownership mark each.
    char** attrs = nullptr;
    char* marks = nullptr;
    std::size_t count = 0;
    std::size_t room = 0;
    // Releases what has been gathered so far. Names, and values without the ownership mark, lie in
    // the document's text or are the shared empty text, so they are not freed.
    const auto discard = [&]() -> char* {
        for (std::size_t i = 0; i < count; ++i) {
            if (static_cast<unsigned char>(marks[i]) & kOwnsAttrValue)
                std::free(attrs[2 * i + 1]);
        }
        std::free(static_cast<void*>(attrs));
        std::free(marks);
        return nullptr;
    };

    char* close = nullptr;
    bool empty = false;
    char** defaults = nullptr;
    bool defaultsFound = false;
    for (;;) {
        blankSpaces(p);
        const int c = at(p);
        // The '/' must stand directly before the closing '>', which may be the one replaced at the
        // end of the text: "<a/ >" is refused.
        if (c == '/') {
            if (!closesAt(p + 1))
                return discard();
            empty = true;
            close = p + 1 < end_ ? p + 1 : end_;
            break;
        }
        if (c == '>' || c == kEnd) {
            if (c == kEnd && !endIsGt_)
                return discard();
            close = p < end_ ? p : end_;
            break;
        }
        if (count >= kMaximumAttributes)
            return discard();
        char* attribute = p;
        // Stopping at '/' and '>' lets an attribute without a value end the tag, as in "<a b>" or
        // "<a b/>".
        while (at(p) != kEnd && !isSpace(at(p)) && at(p) != '=' && at(p) != '/' && at(p) != '>')
            ++p;
        const bool valueFollows = at(p) == '=' || isSpace(at(p));
        endToken(p);
        char* value = kEmptyText;
        bool owned = false;
        if (valueFollows) {
            // Any mix of white space and '=' is passed over. In "<a x y="1">" no quote follows x,
            // so x keeps the empty text and y is read as the next attribute.
            while (isSpace(at(p)) || at(p) == '=') {
                *p = 0;
                ++p;
            }
            const int quote = at(p);
            if (quote == '"' || quote == '\'') {
                char* from = p + 1;
                auto* to = from < end_
                               ? static_cast<char*>(std::memchr(from, quote, static_cast<std::size_t>(end_ - from)))
                               : nullptr;
                // Without the closing quote the tag has no reliable end, so the parse stops.
                if (to == nullptr)
                    return discard();
                // The defaults are looked up once per tag, at its first quoted value; an element
                // without a declaration is not searched for again.
                if (!defaultsFound) {
                    defaults = defaultsOf(name);
                    defaultsFound = true;
                }
                Decoded decoded;
                // The value is decoded where it stands, and its NUL may land on the closing quote.
                // It moves to an allocation of its own when an entity is longer than its
                // reference, and `owned` records that.
                if (!decode(doc_, from, static_cast<std::size_t>(to - from), attributeMode(defaults, attribute),
                            nullptr, false, decoded))
                    return discard();
                value = decoded.text;
                owned = decoded.owned;
                p = to + 1;
            }
        }
        // Keeps space for the terminator and the marks. With room 8 there are 18 pointers and 9
        // mark bytes, and the arrays double before the eighth attribute is stored.
        if (count + 1 >= room) {
            room = room == 0 ? 8 : 2 * room;
            auto* grownAttrs =
                static_cast<char**>(reallocate(static_cast<void*>(attrs), (2 * room + 2) * sizeof(char*)));
            // Stored even if growing the marks fails next, because the old block is gone by then
            // and discard() must free the new one.
            if (grownAttrs != nullptr)
                attrs = grownAttrs;
            auto* grownMarks = grownAttrs != nullptr ? static_cast<char*>(reallocate(marks, room + 1)) : nullptr;
            if (grownMarks == nullptr) {
                // The value is not in the list yet, so discard() would not reach it.
                if (owned)
                    std::free(value);
                return discard();
            }
            marks = grownMarks;
        }
        attrs[2 * count] = attribute;
        attrs[2 * count + 1] = value;
        marks[count] = static_cast<char>(' ' | (owned ? kOwnsAttrValue : 0));
        ++count;
    }
    char** list = XMLTAG_NIL;
    if (count > 0) {
        // For two attributes the slots are name, value, name, value, null, marks. The marks are
        // found by going one past the null.
        attrs[2 * count] = nullptr;
        marks[count] = 0;
        attrs[2 * count + 1] = marks;
        list = attrs;
    }
    // open() refuses before it stores the list anywhere, so on failure the list still has to be
    // released here. On success it belongs to the tag.
    if (!open(name, list, empty)) {
        if (count > 0)
            discard();
        return nullptr;
    }
    return close;
}

bool Parser::open(char* name, char** attrs, bool empty)
{
    xmltag* tag = nullptr;
    // The first tag fills the root, which exists already, so nothing is allocated or linked for
    // it.
    if (doc_->name == nullptr) {
        tag = doc_;
        doc_->name = name;
        doc_->attrs = attrs;
        depth_ = 1;
    } else {
        xmltag* parent = doc_->current;
        // The parent is checked first, since it is needed for linking. The depth and tag limits
        // bound the size of the tree.
        if (parent == nullptr || depth_ >= kXmlMaximumDepth || doc_->tag_count >= kXmlMaximumTags)
            return false;
        tag = newTag(name);
        if (tag == nullptr)
            return false;
        tag->attrs = attrs;
        // Records where the child stands in its parent's decoded text: in "<a>xy<b/>z</a>" b gets
        // the offset 2. Shared empty text counts as length 0, whatever `text_length` holds.
        const std::size_t offset = parent->text == kEmptyText ? 0 : parent->text_length;
        xmltag_insert(tag, parent, offset);
        ++doc_->tag_count;
        ++depth_;
    }
    doc_->current = tag;
    // An empty element closes at once, so what follows goes to its parent. For the root there is
    // none, and null marks it as closed.
    if (empty) {
        doc_->current = tag == doc_ ? nullptr : tag->parent;
        --depth_;
    }
    return true;
}

char* Parser::closeTag(char* name)
{
    char* p = name;
    while (at(p) != kEnd && !isSpace(at(p)) && at(p) != '>')
        ++p;
    // Ends the name for strcmp(); the byte under the NUL stays readable for closesAt().
    endToken(p);
    xmltag* open = doc_->current;
    // An end tag must name the innermost open tag. For "<a><b></a>" the parse stops at "</a>" with
    // b still open.
    if (open == nullptr || open->name == nullptr || std::strcmp(open->name, name) != 0)
        return nullptr;
    blankSpaces(p);
    if (!closesAt(p))
        return nullptr;
    doc_->current = open == doc_ ? nullptr : open->parent;
    --depth_;
    return p < end_ ? p : end_;
}

char* Parser::comment(char* from)
{
    // The first two hyphens must close it.
    char* hyphens = find(from, "--");
    // In "<!-- a -- b -->" the hyphens after "a" are not followed by '>', so the parse ends there.
    // Comments inside the internal subset are looser and run to the first "-->".
    if (hyphens == nullptr || !closesAt(hyphens + 2))
        return nullptr;
    return hyphens + 2 < end_ ? hyphens + 2 : end_;
}

char* Parser::cdata(char* from)
{
    char* content = nullptr;
    char* close = closing(from, "]]>", content);
    if (close == nullptr)
        return nullptr;
    // An empty section adds nothing. Mode 'c' leaves '&' alone but still turns line ends into
    // '\n', and the NUL may land on the first ']' now that `close` has been found.
    if (content > from && !addText(from, static_cast<std::size_t>(content - from), 'c'))
        return nullptr;
    return close;
}

char* Parser::doctype(char* from)
{
    char* p = from;
    // Skips the document's name and any external identifier, which are not used.
    while (at(p) != kEnd && at(p) != '[' && at(p) != '>')
        ++p;
    if (at(p) != '[')
        return closesAt(p) ? (p < end_ ? p : end_) : nullptr;
    char* subsetStart = p + 1;
    // A ']' counts as the end of the subset when nothing but white space lies between it and a
    // '>'. One inside an entity value such as "a]b" is passed over and the next is tried.
    for (char* bracket = subsetStart;; ++bracket) {
        bracket = bracket < end_
                      ? static_cast<char*>(std::memchr(bracket, ']', static_cast<std::size_t>(end_ - bracket)))
                      : nullptr;
        if (bracket == nullptr)
            return nullptr;
        char* q = bracket + 1;
        while (isSpace(at(q)))
            ++q;
        if (closesAt(q)) {
            // Other outcomes just leave the remaining declarations unread, and the document goes
            // on after the DOCTYPE.
            if (subset(subsetStart, bracket) == Outcome::kStop)
                return nullptr;
            return q < end_ ? q : end_;
        }
    }
}

char* Parser::instruction(char* from)
{
    char* mark = nullptr;
    char* close = closing(from, "?>", mark);
    if (close == nullptr || !storeInstruction(from, mark))
        return nullptr;
    return close;
}

bool Parser::storeInstruction(const char* from, const char* to)
{
    // Splits the instruction at its first white space: "php echo 1 " has the target "php" and the
    // text "echo 1 ", with the space at the end kept.
    const char* p = from;
    while (p < to && !isSpace(static_cast<unsigned char>(*p)))
        ++p;
    const std::size_t targetLength = static_cast<std::size_t>(p - from);
    while (p < to && isSpace(static_cast<unsigned char>(*p)))
        ++p;
    const std::size_t textLength = static_cast<std::size_t>(to - p);

    // The XML declaration is not stored as an instruction. Its one effect is `standalone`, which
    // lets subset() read on past a parameter-entity reference.
    if (targetLength == 3 && std::memcmp(from, "xml", 3) == 0) {
        for (const char* s = p; s + 10 <= to; ++s) {
            if (std::memcmp(s, "standalone", 10) != 0)
                continue;
            const char* v = s + 10;
            while (v < to && (isSpace(static_cast<unsigned char>(*v)) || *v == '=' || *v == '"' || *v == '\''))
                ++v;
            if (to - v >= 3 && std::memcmp(v, "yes", 3) == 0)
                doc_->standalone = 1;
            break;
        }
        return true;
    }
    if (++instructions_ > kMaximumInstructions)
        return false;
    // '<' stands for an instruction met before the root's start tag, '>' for one met after it.
    const char position = doc_->name == nullptr ? '<' : '>';
    // An entry holds the target, its texts in order, a null and then a string with one position
    // character per text. Two texts give target, t1, t2, null, "<>".
    char*** list = doc_->instructions;
    std::size_t e = 0;
    while (list[e] != nullptr &&
           !(std::strlen(list[e][0]) == targetLength && std::memcmp(list[e][0], from, targetLength) == 0))
        ++e;
    char* text = duplicate(p, textLength);
    if (text == nullptr)
        return false;
    if (list[e] == nullptr) {
        auto** entry = static_cast<char**>(allocate(3 * sizeof(char*)));
        char* target = duplicate(from, targetLength);
        char* positions = duplicate("", 0);
        // appendEntry() comes last in the test: once it succeeds the list owns the entry, and
        // nothing can fail before the three slots are set.
        if (entry == nullptr || target == nullptr || positions == nullptr || !appendEntry(doc_->instructions, entry)) {
            std::free(static_cast<void*>(entry));
            std::free(target);
            std::free(positions);
            std::free(text);
            return false;
        }
        entry[0] = target;
        entry[1] = nullptr;
        entry[2] = positions;
        // The list may have moved while growing. The index still holds, as the new entry took the
        // place of the null at `e`.
        list = doc_->instructions;
    }
    char** entry = list[e];
    std::size_t count = 0;
    while (entry[count + 1] != nullptr)
        ++count;
    char* positions = static_cast<char*>(reallocate(entry[count + 2], count + 2));
    if (positions == nullptr) {
        std::free(text);
        return false;
    }
    // Stored at once: if the next step fails, the entry must not keep a pointer to the block that
    // was just resized away.
    entry[count + 2] = positions;
    // Room for the target, `count` + 1 texts, the null and the positions. On failure the old entry
    // is still complete with its former texts.
    auto** grown = static_cast<char**>(reallocate(static_cast<void*>(entry), (count + 4) * sizeof(char*)));
    if (grown == nullptr) {
        std::free(text);
        return false;
    }
    grown[count + 1] = text;
    grown[count + 2] = nullptr;
    grown[count + 3] = positions;
    positions[count] = position;
    positions[count + 1] = 0;
    list[e] = grown;
    return true;
}

bool Parser::addText(char* text, std::size_t count, char mode)
{
    xmltag* tag = doc_->current;
    // Text outside the root is dropped without ending the parse.
    if (tag == nullptr || tag->name == nullptr || count == 0)
        return true;
    Decoded decoded;
    if (!decode(doc_, text, count, mode, nullptr, false, decoded))
        return false;
    return appendText(tag, decoded);
}

bool Parser::appendText(xmltag* tag, const Decoded& decoded)
{
    // The first piece is taken over without copying, whether it lies in the document or in the
    // decoder's allocation; the flag tells which.
    if (tag->text == kEmptyText) {
        tag->text = decoded.text;
        tag->text_length = decoded.length;
        tag->text_room = decoded.length + 1;
        if (decoded.owned)
            tag->flags = static_cast<short>(tag->flags | XMLTAG_OWNS_TXT);
        return true;
    }
    // Later pieces need one contiguous text. In "ab<x/>cd" the "ab" lies in the document and
    // cannot grow, so for the 5 bytes needed a block of 64 is allocated and "ab" is copied into
    // it.
    const std::size_t needed = tag->text_length + decoded.length + 1;
    if (!(tag->flags & XMLTAG_OWNS_TXT) || tag->text_room < needed) {
        // Growing by half as much again keeps many small pieces from copying the whole text for
        // each one: 100 bytes needed give a room of 150.
        const std::size_t room = needed < 64 ? 64 : needed + needed / 2;
        char* grown = nullptr;
        if (tag->flags & XMLTAG_OWNS_TXT) {
            grown = static_cast<char*>(reallocate(tag->text, room));
        } else if ((grown = static_cast<char*>(allocate(room))) != nullptr) {
            std::memcpy(grown, tag->text, tag->text_length + 1);
        }
        // The tag keeps its old text; the new piece, if allocated, has no other owner and is
        // freed.
        if (grown == nullptr) {
            if (decoded.owned)
                std::free(decoded.text);
            return false;
        }
        tag->text = grown;
        tag->text_room = room;
        tag->flags = static_cast<short>(tag->flags | XMLTAG_OWNS_TXT);
    }
    // The copy includes the NUL, so the text stays terminated after each piece.
    std::memcpy(tag->text + tag->text_length, decoded.text, decoded.length + 1);
    tag->text_length += decoded.length;
    if (decoded.owned)
        std::free(decoded.text);
    return true;
}

Outcome Parser::subset(const char* p, const char* end)
{
    // Parameter entities are kept for this subset alone and freed at its end, whereas general ones
    // go into the document's list.
    auto** parameters = static_cast<char**>(allocate(sizeof(char*)));
    if (parameters == nullptr)
        return Outcome::kStop;
    parameters[0] = nullptr;
    // Hides the member of the same name: this one reads the plain bytes up to the end of the
    // subset, not of the document.
    const auto startsWith = [&](const char* word) {
        const std::size_t length = std::strlen(word);
        return static_cast<std::size_t>(end - p) >= length && std::memcmp(p, word, length) == 0;
    };
    // Moves `p` when the pattern is found, and leaves it in place otherwise.
    const auto skipPast = [&](const char* pattern) {
        const std::size_t length = std::strlen(pattern);
        for (const char* s = p; s + length <= end; ++s) {
            if (std::memcmp(s, pattern, length) == 0) {
                p = s + length;
                return true;
            }
        }
        return false;
    };
    Outcome outcome = Outcome::kGoOn;
    while (p < end && outcome == Outcome::kGoOn) {
        if (*p == '%') {
            // A parameter-entity reference outside a declaration.
            if (!doc_->standalone)
                break;
            ++p;
        } else if (*p != '<') {
            ++p;
        } else if (startsWith("<!ENTITY")) {
            p += 8;
            outcome = entity(p, end, parameters);
        } else if (startsWith("<!ATTLIST")) {
            p += 9;
            outcome = attributeList(p, end);
        } else if (startsWith("<!--")) {
            p += 4;
            if (!skipPast("-->"))
                break;
        } else if (startsWith("<?")) {
            const char* from = p + 2;
            p = from;
            if (!skipPast("?>"))
                break;
            if (!storeInstruction(from, p - 2))
                outcome = Outcome::kStop;
        } else if (!skipPast(">")) {
            break;
        }
    }
    // Names and values alternate in the list, and both are allocations, so one loop frees them
    // all.
    for (std::size_t i = 0; parameters[i] != nullptr; ++i)
        std::free(parameters[i]);
    std::free(static_cast<void*>(parameters));
    // An early end of the subset is not passed on as a failure.
    return outcome == Outcome::kStop ? Outcome::kStop : Outcome::kGoOn;
}

bool Parser::circular(char** list, const char* name, const char* value, char mark) const
{
    // Follows the references of the value through the list; the list itself holds no cycle.
    std::size_t count = 0;
    while (list[2 * count] != nullptr)
        ++count;
    // An entity enters `pending` once at most, so the array needs one place for each entity and
    // one for the new value. The limit tested in entity() keeps `count` within both arrays.
    bool seen[kMaximumEntities + 8] = {};
    const char* pending[kMaximumEntities + 9];
    std::size_t waiting = 0;
    pending[waiting++] = value;
    const std::size_t nameLength = std::strlen(name);
    while (waiting > 0) {
        const char* v = pending[--waiting];
        // With a = "&b;" stored and b = "&a;" new, the new value leads to a, whose value refers to
        // b. That is not in the list but matches the new name, so the answer is true.
        for (const char* s = std::strchr(v, mark); s != nullptr; s = std::strchr(s + 1, mark)) {
            const std::size_t left = std::strlen(s + 1);
            std::size_t length = 0;
            std::size_t found = count;
            for (std::size_t i = 0; i < count; ++i) {
                length = std::strlen(list[2 * i]);
                if (length <= left && std::memcmp(s + 1, list[2 * i], length) == 0) {
                    found = i;
                    break;
                }
            }
            // The list is searched before the new name is compared, as in lookups while decoding.
            // A repeated name therefore resolves to its earlier definition.
            if (found == count) {
                if (nameLength <= left && std::memcmp(s + 1, name, nameLength) == 0)
                    return true;
                continue;
            }
            if (!seen[found]) {
                seen[found] = true;
                pending[waiting++] = list[2 * found + 1];
            }
        }
    }
    return false;
}

// `p` starts behind "<!ENTITY" and is left behind the declaration's '>' on success. Both kinds of
// entity take the same path and differ in the list they go to.
Outcome Parser::entity(const char*& p, const char* end, char**& parameters)
{
    const auto skipSpaces = [&] {
        while (p < end && isSpace(static_cast<unsigned char>(*p)))
            ++p;
    };
    skipSpaces();
    const bool parameter = p < end && *p == '%';
    if (parameter) {
        ++p;
        skipSpaces();
    }
    const char* name = p;
    while (p < end && !isSpace(static_cast<unsigned char>(*p)))
        ++p;
    if (p >= end)
        return Outcome::kEndSubset; // a name that runs into the end of the subset
    const std::size_t nameLength = static_cast<std::size_t>(p - name);
    skipSpaces();
    if (p >= end)
        return Outcome::kEndSubset;
    const char quote = *p;
    if (quote != '"' && quote != '\'') {
        // An external entity: not read.
        const auto* close = static_cast<const char*>(std::memchr(p, '>', static_cast<std::size_t>(end - p)));
        if (close == nullptr)
            return Outcome::kEndSubset;
        p = close + 1;
        return Outcome::kGoOn;
    }
    const char* from = p + 1;
    const auto* to = static_cast<const char*>(std::memchr(from, quote, static_cast<std::size_t>(end - from)));
    if (to == nullptr)
        return Outcome::kEndSubset;
    p = to + 1;
    if (const auto* close = static_cast<const char*>(std::memchr(p, '>', static_cast<std::size_t>(end - p))))
        p = close + 1;
    else
        p = end;

    // A reference to the pointer itself, so that the grown block stored at the end reaches the
    // document or subset().
    char**& list = parameter ? parameters : doc_->entities;
    std::size_t count = 0;
    while (list[2 * count] != nullptr)
        ++count;
    // The document's list starts with the predefined entities, so these count towards the limit as
    // well.
    if (count >= kMaximumEntities)
        return Outcome::kEndSubset;

    // The ';' is stored as part of the name, so that a prefix match while decoding is exact: "a;"
    // does not match the reference "&ab;".
    char* key = static_cast<char*>(allocate(nameLength + 2));
    // decode() writes, but the subset may only be read, so it gets a copy.
    char* raw = duplicate(from, static_cast<std::size_t>(to - from));
    if (key == nullptr || raw == nullptr) {
        std::free(key);
        std::free(raw);
        return Outcome::kStop;
    }
    std::memcpy(key, name, nameLength);
    key[nameLength] = ';';
    key[nameLength + 1] = 0;
    Decoded value;
    // Character and parameter-entity references are resolved now; general ones stay in the value
    // until it is used. The decoder takes `raw` over and frees it on failure, so the key alone is
    // left to free.
    if (!decode(doc_, raw, static_cast<std::size_t>(to - from), '%', parameters, true, value)) {
        std::free(key);
        return Outcome::kStop;
    }
    // Must follow decoding: "&#38;a;" has become the reference "&a;" by now. Refusing cycles here
    // keeps the lists free of them.
    if (circular(list, key, value.text, parameter ? '%' : '&')) {
        std::free(key);
        std::free(value.text);
        return Outcome::kEndSubset;
    }
    auto** grown = static_cast<char**>(reallocate(static_cast<void*>(list), (2 * count + 3) * sizeof(char*)));
    if (grown == nullptr) {
        std::free(key);
        std::free(value.text);
        return Outcome::kStop;
    }
    // Added at the end, and lookups take the first match, so an earlier definition of the same
    // name stays in force.
    grown[2 * count] = key;
    grown[2 * count + 1] = value.text;
    grown[2 * count + 2] = nullptr;
    list = grown;
    return Outcome::kGoOn;
}

// Reads one element's definitions, each as name, type and default. Definitions recorded before a
// malformed one are kept.
Outcome Parser::attributeList(const char*& p, const char* end)
{
    const auto skipSpaces = [&] {
        while (p < end && isSpace(static_cast<unsigned char>(*p)))
            ++p;
    };
    const auto word = [&](std::size_t& length) {
        const char* start = p;
        while (p < end && !isSpace(static_cast<unsigned char>(*p)) && *p != '>')
            ++p;
        length = static_cast<std::size_t>(p - start);
        return start;
    };
    // Gives up on this declaration but lets subset() go on behind it.
    const auto endDeclaration = [&] {
        const auto* close = static_cast<const char*>(std::memchr(p, '>', static_cast<std::size_t>(end - p)));
        p = close != nullptr ? close + 1 : end;
        return Outcome::kGoOn;
    };
    skipSpaces();
    if (p >= end)
        return Outcome::kEndSubset;
    std::size_t elementLength = 0;
    const char* element = word(elementLength);
    for (;;) {
        skipSpaces();
        if (p >= end)
            return Outcome::kGoOn;
        if (*p == '>') {
            ++p;
            return Outcome::kGoOn;
        }
        std::size_t nameLength = 0;
        const char* name = word(nameLength);
        skipSpaces();
        // A name that no start tag could carry does not fit either.
        if (p >= end || *p == '>' || std::memchr(name, '=', nameLength) != nullptr ||
            std::memchr(name, '/', nameLength) != nullptr)
            return endDeclaration();
        // Holds for every type except CDATA, which includes enumerations and NOTATION: white space
        // is trimmed and collapsed in such values.
        char* mark = kOtherMark;
        if (*p == '(') {
            const auto* close = static_cast<const char*>(std::memchr(p, ')', static_cast<std::size_t>(end - p)));
            if (close == nullptr)
                return Outcome::kEndSubset;
            p = close + 1;
        } else {
            std::size_t typeLength = 0;
            const char* type = word(typeLength);
            if (typeLength == 5 && std::memcmp(type, "CDATA", 5) == 0) {
                mark = kCdataMark;
            } else if (typeLength == 8 && std::memcmp(type, "NOTATION", 8) == 0) {
                skipSpaces();
                if (p >= end || *p != '(')
                    return endDeclaration();
                const auto* close = static_cast<const char*>(std::memchr(p, ')', static_cast<std::size_t>(end - p)));
                if (close == nullptr)
                    return Outcome::kEndSubset;
                p = close + 1;
            }
        }
        skipSpaces();
        // A fixed value is recorded like an ordinary default; that it is fixed is not kept.
        if (static_cast<std::size_t>(end - p) >= 6 && std::memcmp(p, "#FIXED", 6) == 0) {
            p += 6;
            skipSpaces();
        }
        if (p >= end)
            return endDeclaration();
        char* value = nullptr;
        if (*p == '"' || *p == '\'') {
            const char* from = p + 1;
            const auto* to = static_cast<const char*>(std::memchr(from, *p, static_cast<std::size_t>(end - from)));
            if (to == nullptr)
                return endDeclaration();
            p = to + 1;
            // The copy passes to the decoder, which frees it on failure, so kStop needs no cleanup
            // here.
            char* raw = duplicate(from, static_cast<std::size_t>(to - from));
            Decoded decoded;
            if (raw == nullptr ||
                !decode(doc_, raw, static_cast<std::size_t>(to - from), mark[0], nullptr, true, decoded))
                return Outcome::kStop;
            value = decoded.text;
        } else if (*p == '#') {
            // Keywords such as #REQUIRED and #IMPLIED bring no value; they are passed over and
            // `value` stays null.
            std::size_t keywordLength = 0;
            word(keywordLength);
        } else {
            return endDeclaration();
        }
        // Nothing to remember: attributeMode() treats an undeclared attribute as CDATA anyway.
        // Another type without a default is still recorded for its decoding mode.
        if (mark == kCdataMark && value == nullptr)
            continue;
        if (++declarations_ > kMaximumDeclarations) {
            std::free(value);
            return Outcome::kEndSubset;
        }

        // The element's entry, made on its first recorded definition.
        char*** list = doc_->default_attrs;
        std::size_t e = 0;
        while (list[e] != nullptr &&
               !(std::strlen(list[e][0]) == elementLength && std::memcmp(list[e][0], element, elementLength) == 0))
            ++e;
        char* attribute = duplicate(name, nameLength);
        if (attribute == nullptr) {
            std::free(value);
            return Outcome::kStop;
        }
        // The new entry holds the element's name and the ending null. Its first group of three is
        // added below, by the same code that extends an existing entry.
        if (list[e] == nullptr) {
            auto** entry = static_cast<char**>(allocate(2 * sizeof(char*)));
            char* elementName = duplicate(element, elementLength);
            if (entry == nullptr || elementName == nullptr || !appendEntry(doc_->default_attrs, entry)) {
                std::free(static_cast<void*>(entry));
                std::free(elementName);
                std::free(attribute);
                std::free(value);
                return Outcome::kStop;
            }
            entry[0] = elementName;
            entry[1] = nullptr;
            list = doc_->default_attrs;
        }
        char** entry = list[e];
        // Steps from name to name, as the values in between may be null.
        std::size_t size = 1;
        while (entry[size] != nullptr)
            size += 3;
        // Adds three slots and the null: a new entry goes from 2 pointers to 5. If this fails, the
        // entry in the list is still whole.
        auto** grown = static_cast<char**>(reallocate(static_cast<void*>(entry), (size + 4) * sizeof(char*)));
        if (grown == nullptr) {
            std::free(attribute);
            std::free(value);
            return Outcome::kStop;
        }
        grown[size] = attribute;
        grown[size + 1] = value;
        grown[size + 2] = mark;
        grown[size + 3] = nullptr;
        list[e] = grown;
    }
}

} // namespace

// Null is returned when the root cannot be allocated; otherwise the caller gets a root with
// whatever was read. The text must be writable and outlive the tree, which points into it, except
// for UTF-16, which is parsed from a copy that the root holds. For 1000 bytes the expansion
// allowance is 8 * 1000 + 65536 = 73536.
extern "C" xmltag* xmltag_parse_str(char* s, std::size_t len)
{
    xmltag_root* doc = newRoot(nullptr);
    if (doc == nullptr)
        return nullptr;
    // Every entity reference may insert no more than this many bytes in all.
    doc->expansion_left = len > (SIZE_MAX - 65536) / 8 ? SIZE_MAX : 8 * len + 65536;
    if (s == nullptr || len == 0)
        return doc;
    // Either byte can begin a UTF-16 byte-order mark. The rest of the function works on the UTF-8
    // copy and its length.
    if (static_cast<unsigned char>(s[0]) == 0xFE || static_cast<unsigned char>(s[0]) == 0xFF) {
        std::size_t length = 0;
        doc->utf8_copy = utf16ToUtf8(reinterpret_cast<const unsigned char*>(s), len, length);
        if (doc->utf8_copy == nullptr || length == 0)
            return doc;
        s = doc->utf8_copy;
        len = length;
    }
    // Bounds of the buffer that the tree's names and texts point into.
    doc->work_start = s;
    doc->work_end = s + len;

    // The last byte gives way to a NUL; a construct cut short by it passes when that byte was '>'.
    const char last = s[len - 1];
    s[len - 1] = 0;
    // For "<a>" the text becomes "<a" with `endIsGt` set: startTag() reaches the end, accepts it
    // as the '>' and opens a.
    char* end = s + len - 1;
    bool endIsGt = last == '>';
    // An earlier NUL ends the document there. The final '>' then no longer adjoins the end, so it
    // must not close a construct cut off at the NUL.
    if (auto* nul = static_cast<char*>(std::memchr(s, 0, len - 1))) {
        end = nul;
        endIsGt = false;
    }
    Parser(doc, s, end, endIsGt).run();
    return doc;
}

} // namespace Ovin
