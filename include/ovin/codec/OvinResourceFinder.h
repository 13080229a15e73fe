#pragma once

#include <ovin/base/Export.h>

namespace Ovin {
class StringBuffer;
}

/// Turns the numeric text identifiers of codec names, descriptions, extensions and properties into text.
/// The texts lie outside the library, so a text is its identifier's decimal digits.
class OVIN_API OvinResourceFinder {
public:
    OvinResourceFinder() = delete;

    /// Accepted for hosts that name a resource file; the name is not used.
    static void setResourceFilePath(const char* path);
    /// Writes `id` as signed decimal digits into `text`, terminator counted, character type 4. Always true.
    static bool formatLoadString(unsigned id, Ovin::StringBuffer& text);
};
