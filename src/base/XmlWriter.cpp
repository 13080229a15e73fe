#include "base/XmlInternal.h"

#include <cstdlib>
#include <cstring>

namespace Ovin {

using namespace Xml;

namespace {

/// A growing output text; after a failed allocation it drops everything and stays failed.
class Output {
public:
    ~Output() { std::free(text_); }

    bool failed() const { return failed_; }

    void add(const char* bytes, std::size_t count)
    {
        if (failed_ || !reserve(count))
            return;
        std::memcpy(text_ + length_, bytes, count);
        length_ += count;
        text_[length_] = 0;
    }

    void add(const char* text) { add(text, std::strlen(text)); }

    /// Up to `count` bytes of `text`, stopping at a NUL, escaped for an attribute value or for content.
    void escaped(const char* text, std::size_t count, bool attribute)
    {
        for (std::size_t i = 0; i < count && text[i] != 0; ++i) {
            const char c = text[i];
            const char* replacement = nullptr;
            switch (c) {
            case '&': replacement = "&amp;"; break;
            case '<': replacement = "&lt;"; break;
            case '>': replacement = "&gt;"; break;
            case '\r': replacement = "&#xD;"; break;
            case '"': replacement = attribute ? "&quot;" : nullptr; break;
            case '\n': replacement = attribute ? "&#xA;" : nullptr; break;
            case '\t': replacement = attribute ? "&#x9;" : nullptr; break;
            default: break;
            }
            if (replacement != nullptr)
                add(replacement);
            else
                add(&c, 1);
        }
    }

    void escaped(const char* text, bool attribute) { escaped(text, std::strlen(text), attribute); }

    /// The text, trimmed to its length; the caller frees it.
    char* release()
    {
        if (failed_ || !reserve(0))
            return nullptr;
        char* text = text_;
        text_ = nullptr;
        if (auto* trimmed = static_cast<char*>(std::realloc(text, length_ + 1)))
            text = trimmed;
        return text;
    }

private:
    bool reserve(std::size_t count)
    {
        if (length_ + count + 1 <= room_)
            return true;
        std::size_t room = room_ == 0 ? 1024 : room_;
        while (room < length_ + count + 1)
            room *= 2;
        auto* grown = static_cast<char*>(reallocate(text_, room));
        if (grown == nullptr) {
            failed_ = true;
            return false;
        }
        text_ = grown;
        room_ = room;
        return true;
    }

    char* text_ = nullptr;
    std::size_t length_ = 0;
    std::size_t room_ = 0;
    bool failed_ = false;
};

void instructions(Output& out, const xmltag_root* root, char position)
{
    for (std::size_t e = 0; root->instructions[e] != nullptr; ++e) {
        char** entry = root->instructions[e];
        std::size_t count = 0;
        while (entry[count + 1] != nullptr)
            ++count;
        const char* positions = entry[count + 2];
        for (std::size_t i = 0; i < count; ++i) {
            if (positions[i] != position)
                continue;
            const char* text = entry[i + 1];
            if (position == '>')
                out.add("\n");
            out.add("<?");
            out.add(entry[0]);
            if (*text != 0)
                out.add(" ");
            out.add(text);
            out.add("?>");
            if (position == '<')
                out.add("\n");
        }
    }
}

void attribute(Output& out, const char* name, const char* value)
{
    out.add(" ");
    out.add(name);
    out.add("=\"");
    out.escaped(value, true);
    out.add("\"");
}

void startTag(Output& out, xmltag* tag, const xmltag_root* root)
{
    out.add("<");
    out.add(tag->name);
    // Only the first of attributes with one name counts, as for xmltag_attr.
    for (std::size_t i = 0; tag->attrs[i] != nullptr; i += 2) {
        bool first = tag->attrs[i + 1] != nullptr;
        for (std::size_t j = 0; first && j < i; j += 2)
            first = std::strcmp(tag->attrs[j], tag->attrs[i]) != 0;
        if (first)
            attribute(out, tag->attrs[i], tag->attrs[i + 1]);
    }
    if (root != nullptr) {
        for (std::size_t e = 0; root->default_attrs[e] != nullptr; ++e) {
            char** entry = root->default_attrs[e];
            if (std::strcmp(entry[0], tag->name) != 0)
                continue;
            for (std::size_t i = 1; entry[i] != nullptr; i += 3) {
                if (entry[i + 1] != nullptr && xmltag_attr(tag, entry[i]) == entry[i + 1])
                    attribute(out, entry[i], entry[i + 1]);
            }
            break;
        }
    }
    out.add(">");
}

void endTag(Output& out, const xmltag* tag)
{
    out.add("</");
    out.add(tag->name);
    out.add(">");
}

/// Measures a tag's text once while its sub-tags are written; `forget` drops the length again, so that no
/// stale length outlives the call.
void measure(xmltag* tag)
{
    tag->text_length = std::strlen(tag->text);
    tag->flags = static_cast<short>(tag->flags | kMeasured);
}

void forget(xmltag* tag)
{
    tag->flags = static_cast<short>(tag->flags & ~kMeasured);
}

/// The part of `parent`'s text from `from` to `to`, both clamped to its length.
void textBetween(Output& out, const xmltag* parent, std::size_t from, std::size_t to)
{
    const std::size_t length = parent->text_length;
    from = from < length ? from : length;
    to = to < length ? to : length;
    if (to > from)
        out.escaped(parent->text + from, to - from, false);
}

} // namespace

extern "C" char* xmltag_toxml(xmltag* top)
{
    Output out;
    if (top == nullptr || top->name == nullptr) {
        out.add("");
        return out.release();
    }
    const xmltag_root* root = documentOf(top);
    const bool isDocument = (top->flags & kRoot) != 0;
    if (isDocument)
        instructions(out, static_cast<const xmltag_root*>(top), '<');

    // Depth first without recursion; each tag's parent text resumes where its last sub-tag stood.
    xmltag* tag = top;
    startTag(out, tag, root);
    while (!out.failed()) {
        if (tag->first_child != nullptr) {
            xmltag* child = tag->first_child;
            measure(tag);
            textBetween(out, tag, 0, child->offset);
            tag = child;
            startTag(out, tag, root);
            continue;
        }
        out.escaped(tag->text, false);
        endTag(out, tag);
        while (tag != top) {
            xmltag* parent = tag->parent;
            const std::size_t resume = tag->offset;
            if (tag->next_ordered != nullptr) {
                xmltag* next = tag->next_ordered;
                textBetween(out, parent, resume, next->offset);
                tag = next;
                startTag(out, tag, root);
                break;
            }
            textBetween(out, parent, resume, static_cast<std::size_t>(-1));
            forget(parent);
            endTag(out, parent);
            tag = parent;
        }
        if (tag == top)
            break;
    }
    if (isDocument)
        instructions(out, static_cast<const xmltag_root*>(top), '>');
    return out.release();
}

} // namespace Ovin
