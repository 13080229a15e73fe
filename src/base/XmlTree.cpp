#include "base/XmlInternal.h"

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace Ovin {

char* XMLTAG_NIL[1] = {nullptr};

namespace Xml {

char kEmptyText[1] = {0};

namespace {

std::atomic<long> allocationsLeft{-1};

bool mayAllocate()
{
    long left = allocationsLeft.load(std::memory_order_relaxed);
    while (left >= 0) {
        if (left == 0)
            return false;
        if (allocationsLeft.compare_exchange_weak(left, left - 1, std::memory_order_relaxed))
            return true;
    }
    return true;
}

// The predefined entities; their values are character references, decoded in turn.
const char* const kPredefined[10] = {"lt;",   "&#60;", "gt;",   "&#62;", "quot;",
                                     "&#34;", "apos;", "&#39;", "amp;",  "&#38;"};
constexpr std::size_t kPredefinedEntries = 10;

void freeList(char** list, std::size_t from)
{
    if (list == nullptr)
        return;
    for (std::size_t i = from; list[i] != nullptr; ++i)
        std::free(list[i]);
    std::free(static_cast<void*>(list));
}

void freeDocument(xmltag_root* root)
{
    freeList(root->entities, kPredefinedEntries);
    if (root->default_attrs != nullptr) {
        for (std::size_t e = 0; root->default_attrs[e] != nullptr; ++e) {
            char** entry = root->default_attrs[e];
            std::free(entry[0]);
            for (std::size_t i = 1; entry[i] != nullptr; i += 3) {
                std::free(entry[i]);
                std::free(entry[i + 1]); // the type mark is static
            }
            std::free(static_cast<void*>(entry));
        }
        std::free(static_cast<void*>(root->default_attrs));
    }
    if (root->instructions != nullptr) {
        for (std::size_t e = 0; root->instructions[e] != nullptr; ++e) {
            char** entry = root->instructions[e];
            std::size_t i = 0;
            for (; entry[i] != nullptr; ++i)
                std::free(entry[i]);
            std::free(entry[i + 1]);
            std::free(static_cast<void*>(entry));
        }
        std::free(static_cast<void*>(root->instructions));
    }
    std::free(root->utf8_copy);
}

void freeAttributes(char** attrs)
{
    if (attrs == XMLTAG_NIL || attrs == nullptr)
        return;
    const std::size_t count = attributeCount(attrs);
    const auto* marks = reinterpret_cast<const unsigned char*>(attrs[2 * count + 1]);
    for (std::size_t i = 0; i < count; ++i) {
        if (marks[i] & kOwnsAttrName)
            std::free(attrs[2 * i]);
        if (marks[i] & kOwnsAttrValue)
            std::free(attrs[2 * i + 1]);
    }
    std::free(attrs[2 * count + 1]);
    std::free(static_cast<void*>(attrs));
}

void freeOne(xmltag* tag)
{
    if (tag->flags & XMLTAG_OWNS_NAME)
        std::free(tag->name);
    if (tag->flags & XMLTAG_OWNS_TXT)
        std::free(tag->text);
    freeAttributes(tag->attrs);
    if (tag->flags & kRoot)
        freeDocument(static_cast<xmltag_root*>(tag));
    if (tag->flags & kRoot)
        delete static_cast<xmltag_root*>(tag);
    else
        delete tag;
}

/// Frees `tag`, its sub-tags and the tags after it in document order, without recursion.
void freeChain(xmltag* tag)
{
    xmltag* const top = tag->parent;
    while (tag != nullptr) {
        if (tag->first_child != nullptr) {
            xmltag* child = tag->first_child;
            tag->first_child = nullptr;
            tag = child;
            continue;
        }
        xmltag* next = tag->next_ordered;
        xmltag* up = tag->parent;
        freeOne(tag);
        tag = next != nullptr ? next : (up != top ? up : nullptr);
    }
}

/// Makes the list of first tags of each name follow document order again.
void relinkNames(xmltag* parent)
{
    xmltag* previous = nullptr;
    for (xmltag* t = parent->first_child; t != nullptr; t = t->next_ordered) {
        t->next_name = nullptr;
        if (!(t->flags & kFirst))
            continue;
        if (previous != nullptr)
            previous->next_name = t;
        previous = t;
    }
}

xmltag* firstOfName(xmltag* parent, const char* name, xmltag** lastFirst)
{
    xmltag* last = nullptr;
    for (xmltag* t = parent->first_child; t != nullptr; t = t->next_name) {
        if (sameName(t->name, name))
            return t;
        last = t;
    }
    if (lastFirst != nullptr)
        *lastFirst = last;
    return nullptr;
}

} // namespace

void* allocate(std::size_t size)
{
    return mayAllocate() ? std::malloc(size == 0 ? 1 : size) : nullptr;
}

void* reallocate(void* block, std::size_t size)
{
    return mayAllocate() ? std::realloc(block, size == 0 ? 1 : size) : nullptr;
}

char* duplicate(const char* text, std::size_t length)
{
    auto* copy = static_cast<char*>(allocate(length + 1));
    if (copy == nullptr)
        return nullptr;
    std::memcpy(copy, text, length);
    copy[length] = 0;
    return copy;
}

bool sameName(const char* a, const char* b)
{
    return a != nullptr && b != nullptr && std::strcmp(a, b) == 0;
}

std::size_t attributeCount(char** attrs)
{
    std::size_t count = 0;
    while (attrs[2 * count] != nullptr)
        ++count;
    return count;
}

xmltag* newTag(char* name)
{
    if (!mayAllocate())
        return nullptr;
    auto* tag = new (std::nothrow) xmltag{};
    if (tag == nullptr)
        return nullptr;
    tag->name = name;
    tag->attrs = XMLTAG_NIL;
    tag->text = kEmptyText;
    return tag;
}

xmltag_root* newRoot(const char* name)
{
    if (!mayAllocate())
        return nullptr;
    auto* root = new (std::nothrow) xmltag_root{};
    if (root == nullptr)
        return nullptr;
    root->name = const_cast<char*>(name);
    root->attrs = XMLTAG_NIL;
    root->text = kEmptyText;
    root->flags = kRoot;
    root->current = root;
    root->entities = static_cast<char**>(allocate((kPredefinedEntries + 1) * sizeof(char*)));
    root->default_attrs = static_cast<char***>(allocate(sizeof(char**)));
    root->instructions = static_cast<char***>(allocate(sizeof(char**)));
    if (root->entities == nullptr || root->default_attrs == nullptr || root->instructions == nullptr) {
        std::free(static_cast<void*>(root->entities));
        std::free(static_cast<void*>(root->default_attrs));
        std::free(static_cast<void*>(root->instructions));
        delete root;
        return nullptr;
    }
    for (std::size_t i = 0; i < kPredefinedEntries; ++i)
        root->entities[i] = const_cast<char*>(kPredefined[i]);
    root->entities[kPredefinedEntries] = nullptr;
    root->default_attrs[0] = nullptr;
    root->instructions[0] = nullptr;
    return root;
}

xmltag_root* documentOf(xmltag* tag)
{
    while (tag != nullptr && !(tag->flags & kRoot))
        tag = tag->parent;
    return static_cast<xmltag_root*>(tag);
}

} // namespace Xml

using namespace Xml;

extern "C" {

xmltag* xmltag_new(const char* name)
{
    return newRoot(name);
}

xmltag* xmltag_child(xmltag* tag, const char* name)
{
    if (tag == nullptr || name == nullptr)
        return nullptr;
    return firstOfName(tag, name, nullptr);
}

xmltag* xmltag_idx(xmltag* tag, int index)
{
    for (; tag != nullptr && index > 0; --index)
        tag = tag->next_same;
    return index < 0 ? nullptr : tag;
}

xmltag* xmltag_get(xmltag* tag, ...)
{
    std::va_list arguments;
    va_start(arguments, tag);
    while (tag != nullptr) {
        // Callers end the path with an int −1 where a name would be; a 64-bit slot then holds −1 in its low
        // half only.
        const char* name = va_arg(arguments, const char*);
        if (name == nullptr || static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(name)) == 0xFFFFFFFFu ||
            *name == 0)
            break;
        const int index = va_arg(arguments, int);
        tag = xmltag_child(tag, name);
        if (tag == nullptr || index < 0)
            break;
        tag = xmltag_idx(tag, index);
    }
    va_end(arguments);
    return tag;
}

const char* xmltag_attr(xmltag* tag, const char* name)
{
    if (tag == nullptr || name == nullptr)
        return nullptr;
    for (std::size_t i = 0; tag->attrs[i] != nullptr; i += 2) {
        if (std::strcmp(tag->attrs[i], name) == 0)
            return tag->attrs[i + 1];
    }
    const xmltag_root* root = documentOf(tag);
    if (root == nullptr || tag->name == nullptr)
        return nullptr;
    for (std::size_t e = 0; root->default_attrs[e] != nullptr; ++e) {
        char** entry = root->default_attrs[e];
        if (std::strcmp(entry[0], tag->name) != 0)
            continue;
        for (std::size_t i = 1; entry[i] != nullptr; i += 3) {
            if (std::strcmp(entry[i], name) == 0)
                return entry[i + 1];
        }
        return nullptr;
    }
    return nullptr;
}

const char** xmltag_pi(xmltag* tag, const char* target)
{
    static const char* empty[1] = {nullptr};
    const xmltag_root* root = documentOf(tag);
    if (root == nullptr || target == nullptr)
        return empty;
    for (std::size_t e = 0; root->instructions[e] != nullptr; ++e) {
        if (std::strcmp(root->instructions[e][0], target) == 0)
            return const_cast<const char**>(root->instructions[e] + 1);
    }
    return empty;
}

const char* xmltag_error(xmltag* tag)
{
    const xmltag_root* root = documentOf(tag);
    return root != nullptr ? root->error_text : "";
}

xmltag* xmltag_add_child(xmltag* tag, char* name, std::size_t offset)
{
    if (tag == nullptr || name == nullptr)
        return nullptr;
    xmltag* child = newTag(name);
    if (child == nullptr)
        return nullptr;
    return xmltag_insert(child, tag, offset);
}

xmltag* xmltag_insert(xmltag* tag, xmltag* dest, std::size_t offset)
{
    if (tag == nullptr || dest == nullptr || (tag->flags & kLinked) || tag->name == nullptr)
        return nullptr;
    for (xmltag* up = dest; up != nullptr; up = up->parent) {
        if (up == tag)
            return nullptr;
    }
    tag->next_same = tag->next_name = tag->next_ordered = nullptr;
    tag->offset = offset;
    tag->parent = dest;
    tag->flags = static_cast<short>(tag->flags | kLinked);

    xmltag* lastFirst = nullptr;
    xmltag* first = firstOfName(dest, tag->name, &lastFirst);

    // Document order: after every sub-tag whose offset is not greater.
    xmltag* before = nullptr;
    if (dest->last_child != nullptr && dest->last_child->offset <= offset) {
        before = dest->last_child;
    } else {
        for (xmltag* t = dest->first_child; t != nullptr && t->offset <= offset; t = t->next_ordered)
            before = t;
    }
    if (before == nullptr) {
        tag->next_ordered = dest->first_child;
        dest->first_child = tag;
    } else {
        tag->next_ordered = before->next_ordered;
        before->next_ordered = tag;
    }
    if (tag->next_ordered == nullptr)
        dest->last_child = tag;

    if (first != nullptr && first->offset <= offset) {
        // Among the tags of its name, again after every one whose offset is not greater.
        xmltag* same = first->last_same;
        if (same == nullptr || same->offset > offset) {
            same = first;
            while (same->next_same != nullptr && same->next_same->offset <= offset)
                same = same->next_same;
        }
        tag->next_same = same->next_same;
        same->next_same = tag;
        if (tag->next_same == nullptr)
            first->last_same = tag;
        return tag;
    }
    tag->flags = static_cast<short>(tag->flags | kFirst);
    tag->next_same = first;
    tag->last_same = first != nullptr ? first->last_same : tag;
    if (first != nullptr) {
        first->flags = static_cast<short>(first->flags & ~kFirst);
        first->last_same = nullptr;
    }
    if (first == nullptr && tag == dest->last_child && lastFirst != nullptr)
        lastFirst->next_name = tag;
    else
        relinkNames(dest);
    return tag;
}

xmltag* xmltag_cut(xmltag* tag)
{
    if (tag == nullptr)
        return nullptr;
    xmltag* parent = tag->parent;
    if (parent != nullptr && (tag->flags & kLinked)) {
        xmltag* before = nullptr;
        for (xmltag* t = parent->first_child; t != nullptr && t != tag; t = t->next_ordered)
            before = t;
        (before != nullptr ? before->next_ordered : parent->first_child) = tag->next_ordered;
        if (parent->last_child == tag)
            parent->last_child = before;

        if (tag->flags & kFirst) {
            xmltag* successor = tag->next_same;
            if (successor != nullptr) {
                successor->flags = static_cast<short>(successor->flags | kFirst);
                successor->last_same = tag->last_same;
            }
            relinkNames(parent);
        } else if (xmltag* first = firstOfName(parent, tag->name, nullptr); first != nullptr) {
            xmltag* same = first;
            while (same->next_same != nullptr && same->next_same != tag)
                same = same->next_same;
            if (same->next_same == tag) {
                same->next_same = tag->next_same;
                if (first->last_same == tag)
                    first->last_same = same;
            }
        }
    }
    tag->next_same = tag->next_name = tag->next_ordered = nullptr;
    tag->last_same = nullptr;
    tag->flags = static_cast<short>(tag->flags & ~(kFirst | kLinked));
    return tag;
}

xmltag* xmltag_set_txt(xmltag* tag, char* text)
{
    if (tag == nullptr)
        return nullptr;
    if (tag->flags & XMLTAG_OWNS_TXT)
        std::free(tag->text);
    tag->flags = static_cast<short>(tag->flags & ~XMLTAG_OWNS_TXT);
    tag->text = text != nullptr ? text : kEmptyText;
    return tag;
}

xmltag* xmltag_set_attr(xmltag* tag, char* name, char* value)
{
    if (tag == nullptr)
        return nullptr;
    const bool handedOver = (tag->flags & XMLTAG_DUPLICATE) != 0;
    tag->flags = static_cast<short>(tag->flags & ~XMLTAG_DUPLICATE);
    const auto giveUp = [&]() -> xmltag* {
        if (handedOver) {
            std::free(name);
            std::free(value);
        }
        return nullptr;
    };
    if (name == nullptr)
        return giveUp();

    char** attrs = tag->attrs;
    std::size_t count = attributeCount(attrs);
    std::size_t at = 0;
    while (at < count && std::strcmp(attrs[2 * at], name) != 0)
        ++at;

    if (at == count) {
        if (value == nullptr) {
            if (handedOver)
                std::free(name);
            return tag;
        }
        char* oldMarks = attrs == XMLTAG_NIL ? nullptr : attrs[2 * count + 1];
        auto* marks = static_cast<char*>(allocate(count + 2));
        if (marks == nullptr)
            return giveUp();
        if (oldMarks != nullptr)
            std::memcpy(marks, oldMarks, count);
        auto* grown = static_cast<char**>(attrs == XMLTAG_NIL ? allocate(4 * sizeof(char*))
                                                              : reallocate(attrs, (2 * count + 4) * sizeof(char*)));
        if (grown == nullptr) {
            std::free(marks);
            return giveUp();
        }
        std::free(oldMarks);
        marks[count] = static_cast<char>(' ' | (handedOver ? kOwnsAttrName : 0));
        marks[count + 1] = 0;
        grown[2 * count] = name;
        grown[2 * count + 1] = nullptr;
        grown[2 * count + 2] = nullptr;
        grown[2 * count + 3] = marks;
        tag->attrs = attrs = grown;
        ++count;
    } else if (handedOver && name != attrs[2 * at]) {
        std::free(name);
    }

    auto* marks = reinterpret_cast<unsigned char*>(attrs[2 * count + 1]);
    if ((marks[at] & kOwnsAttrValue) && attrs[2 * at + 1] != value)
        std::free(attrs[2 * at + 1]);
    marks[at] = static_cast<unsigned char>(handedOver ? marks[at] | kOwnsAttrValue : marks[at] & ~kOwnsAttrValue);

    if (value != nullptr) {
        attrs[2 * at + 1] = value;
        return tag;
    }
    // A null value removes the attribute.
    if (marks[at] & kOwnsAttrName)
        std::free(attrs[2 * at]);
    char* markText = attrs[2 * count + 1];
    std::memmove(static_cast<void*>(attrs + 2 * at), attrs + 2 * at + 2, (2 * (count - at) - 2) * sizeof(char*));
    std::memmove(markText + at, markText + at + 1, count - at); // the NUL moves too
    --count;
    if (count == 0) {
        std::free(markText);
        std::free(static_cast<void*>(attrs));
        tag->attrs = XMLTAG_NIL;
        return tag;
    }
    attrs[2 * count] = nullptr;
    attrs[2 * count + 1] = markText;
    if (auto* shrunk = static_cast<char**>(std::realloc(attrs, (2 * count + 2) * sizeof(char*))))
        tag->attrs = shrunk;
    return tag;
}

xmltag* xmltag_set_flag(xmltag* tag, short flag)
{
    if (tag != nullptr)
        tag->flags = static_cast<short>(tag->flags | (flag & kPublicFlags));
    return tag;
}

void xmltag_free(xmltag* tag)
{
    if (tag == nullptr)
        return;
    if ((tag->flags & kLinked) && tag->parent != nullptr) {
        // Unlink what goes, so that the parent keeps no pointer to freed tags.
        xmltag* chain = tag;
        while (chain != nullptr) {
            xmltag* next = chain->next_ordered;
            xmltag_cut(chain);
            chain->next_ordered = next;
            chain = next;
        }
    }
    freeChain(tag);
}

} // extern "C"

namespace XmlTesting {

void failAllocationsAfter(long count)
{
    allocationsLeft.store(count < 0 ? -1 : count, std::memory_order_relaxed);
}

} // namespace XmlTesting

} // namespace Ovin
