#pragma once

namespace Ovin {
class StringBuffer;
}

/// Turns the internal codecs' numeric text identifiers into text. Their texts live outside the library,
/// so every identifier gives the empty text.
class InternalFormatsResourceFinder {
public:
    InternalFormatsResourceFinder() = delete;

    /// Makes `text` the empty 8-bit text (one zero byte, character type 0) whatever `id` is; always true.
    static bool formatLoadString(unsigned id, Ovin::StringBuffer& text);
    /// Accepted for hosts that name a resource file; nothing is done with it.
    static void setResourceFilePath(const char* path);
};
