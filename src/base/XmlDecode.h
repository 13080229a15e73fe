#pragma once

#include "base/XmlTag.h"

#include <cstddef>

// The parser's reading of text: references, entities, white space and UTF-16 documents.

namespace Ovin::Xml {

/// XML's white space.
inline bool isSpace(int c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

/// Decoded text with a NUL after `length` bytes; `owned` when it lies in an allocation of its own.
struct Decoded {
    char* text = nullptr;
    std::size_t length = 0;
    bool owned = false;
};

/// Decodes the `count` bytes at `start` in one of the modes '&' (content), ' ' (CDATA attribute), '*' (other
/// attribute), 'c' (CDATA section) and '%' (entity value). The result stays in place, which needs the byte
/// after the text to be writable, unless an entity's value is longer than its reference; then it moves to an
/// allocation. `startOwned` says that `start` is itself an allocation, which the decoder then takes over.
/// False when memory or the document's expansion allowance runs out; nothing is then left allocated.
bool decode(xmltag_root* doc, char* start, std::size_t count, char mode, char** parameters, bool startOwned,
            Decoded& result);

/// UTF-16 text after its byte-order mark as UTF-8, in a new allocation with a NUL after `length` bytes.
char* utf16ToUtf8(const unsigned char* s, std::size_t len, std::size_t& length);

} // namespace Ovin::Xml
