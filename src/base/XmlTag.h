#pragma once

#include <cstddef>

// A small XML tree. The parser works in the caller's buffer: it writes NULs and decoded text there, and names,
// values and texts point into it unless decoding made them longer. Plain malloc'd memory, no exceptions; every
// allocation is checked, and a failed one stops the operation as a malformed text would.

namespace Ovin {

/// Bits of `xmltag::flags`.
inline constexpr short XMLTAG_OWNS_NAME = 0x80; ///< the tag frees its name
inline constexpr short XMLTAG_OWNS_TXT = 0x40;  ///< the tag frees its text
inline constexpr short XMLTAG_DUPLICATE = 0x20; ///< the next `xmltag_set_attr` hands over its name and value

/// One element. Under one parent the sub-tags form three lists: document order (`first_child`, then
/// `next_ordered`), the first tag of each name (`first_child`, then `next_name`) and the tags of one name
/// (`next_same`). `offset` places a tag in its parent's text.
struct xmltag {
    char* name;   ///< null only on the root of a document whose root element has not been seen
    char** attrs; ///< name, value, ..., null, then a string of one ownership mark per attribute
    char* text;   ///< the character content; never null
    std::size_t offset;
    xmltag* next_same;
    xmltag* next_name;
    xmltag* next_ordered;
    xmltag* first_child;
    xmltag* parent;
    short flags;

    // Kept by the tree's own operations, so that appending a sub-tag or text stays cheap.
    xmltag* last_child;      ///< the last sub-tag in document order
    xmltag* last_same;       ///< on the first tag of a name: the last tag of that name
    std::size_t text_length; ///< scratch of the parser and the writer
    std::size_t text_room;   ///< scratch of the parser
};

/// A document: its root tag, then what the whole document shares.
struct xmltag_root : xmltag {
    xmltag* current;  ///< the innermost open tag while parsing; null once the root has closed
    char* utf8_copy;  ///< the text converted from UTF-16, owned; null otherwise
    char* work_start; ///< the text being parsed
    char* work_end;
    char** entities;       ///< general entities: name with its ';', value, ..., null
    char*** default_attrs; ///< per element: name, then (attribute, default or null, " " or "*") triples, null
    char*** instructions;  ///< per target: target, texts, null, then '<' or '>' per text (before or after the root)
    short standalone;
    char error_text[128];       ///< stays empty: a failed parse shows only in the tree
    std::size_t expansion_left; ///< bytes that entity references may still insert
    std::size_t tag_count;
};

/// The shared empty attribute list; never freed.
extern char* XMLTAG_NIL[1];

extern "C" {

/// Parses the `len` bytes at `s`, which must outlive the document, and returns the root with what was built
/// before the end or the first fault. Null only when not even the root could be allocated.
xmltag* xmltag_parse_str(char* s, std::size_t len);
/// A new document whose root has `name` (not owned).
xmltag* xmltag_new(const char* name);
/// The first sub-tag named `name`, or null.
xmltag* xmltag_child(xmltag* tag, const char* name);
/// The tag `index` steps along the tags of the same name, or null.
xmltag* xmltag_idx(xmltag* tag, int index);
/// Walks (name, index) pairs. A null or empty name, or −1 in a name's place, ends the walk at the current tag;
/// a negative index returns the child found by its name.
xmltag* xmltag_get(xmltag* tag, ...);
/// The first attribute of that name, else the default declared for the element, else null.
const char* xmltag_attr(xmltag* tag, const char* name);
/// The texts of the processing instructions for `target`, null-terminated; never null.
const char** xmltag_pi(xmltag* tag, const char* target);
/// Always the empty string.
const char* xmltag_error(xmltag* tag);
/// A new empty sub-tag named `name` (not owned) at `offset` in `tag`'s text; null on failure.
xmltag* xmltag_add_child(xmltag* tag, char* name, std::size_t offset);
/// Links a tag that is not linked, and whose sub-tags do not hold `dest`, under `dest`; null when refused.
xmltag* xmltag_insert(xmltag* tag, xmltag* dest, std::size_t offset);
/// Unlinks the tag and its sub-tags from its parent; it keeps its parent pointer.
xmltag* xmltag_cut(xmltag* tag);
/// Stores `text` (not owned) in place of the old text.
xmltag* xmltag_set_txt(xmltag* tag, char* text);
/// Sets, adds or (with a null value) removes an attribute; see `XMLTAG_DUPLICATE` for ownership.
xmltag* xmltag_set_attr(xmltag* tag, char* name, char* value);
/// ORs the public bits of `flag` into the tag's flags.
xmltag* xmltag_set_flag(xmltag* tag, short flag);
/// The tag and its sub-tags as XML text, which the caller frees with `free`; null when memory runs out.
char* xmltag_toxml(xmltag* tag);
/// Frees the tag, its sub-tags and the tags after it in document order; for a root also the document.
void xmltag_free(xmltag* tag);

} // extern "C"

/// How deeply elements may nest, and how many a document may hold, before parsing stops.
inline constexpr int kXmlMaximumDepth = 256;
inline constexpr std::size_t kXmlMaximumTags = 16384;

namespace XmlTesting {
/// Lets `count` more allocations of the XML tree succeed and fails the rest; a negative count lifts the limit.
void failAllocationsAfter(long count);
} // namespace XmlTesting

} // namespace Ovin
