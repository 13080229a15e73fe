#pragma once

#include "base/XmlTag.h"

#include <cstddef>

// What the parts of the XML tree share.

namespace Ovin::Xml {

/// Flag bits that only the tree's own operations set.
inline constexpr short kRoot = 0x100;     ///< the tag is an `xmltag_root`
inline constexpr short kFirst = 0x200;    ///< the first tag of its name under its parent
inline constexpr short kLinked = 0x400;   ///< linked into its parent's lists
inline constexpr short kMeasured = 0x800; ///< `text_length` holds the text's length, while it is written
inline constexpr short kPublicFlags = 0xFF;

/// Attribute ownership marks.
inline constexpr unsigned char kOwnsAttrName = 0x80;
inline constexpr unsigned char kOwnsAttrValue = 0x40;

/// The empty text that tags without content share; never written.
extern char kEmptyText[1];

/// malloc, realloc and strdup that the tests can make fail.
void* allocate(std::size_t size);
void* reallocate(void* block, std::size_t size);
char* duplicate(const char* text, std::size_t length);

/// A new tag named `name` with no attributes and the empty text; null when memory runs out.
xmltag* newTag(char* name);
/// A new document root with the predefined entities; null when memory runs out.
xmltag_root* newRoot(const char* name);
/// The document the tag belongs to, or null.
xmltag_root* documentOf(xmltag* tag);

bool sameName(const char* a, const char* b);

/// Number of attributes in a list.
std::size_t attributeCount(char** attrs);

} // namespace Ovin::Xml
