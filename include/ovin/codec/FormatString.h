#pragma once

#include <ovin/base/Export.h>

namespace Ovin {

class StringBuffer;

/// A positional message formatter that formats nothing: every operation answers false and writes nothing,
/// so `getString` leaves its argument as it was. Callers keep the text they had.
class OVIN_API FormatString {
public:
    FormatString() = default;

    bool setFormat(const StringBuffer& format);
    bool substituteVariable(unsigned index, int value);
    bool substituteVariable(unsigned index, unsigned value);
    bool substituteVariable(unsigned index, double value);
    bool substituteVariable(unsigned index, char value);
    bool substituteVariable(unsigned index, const char* value);
    bool substituteVariable(unsigned index, const StringBuffer& value);
    bool getString(StringBuffer& text) const;
    bool getFormat(unsigned index, char* text, unsigned capacity) const;
    bool replaceFormatWithVariable(unsigned index, const char* value);
    bool replaceSubstring(const char* from, const char* to);
    bool getParameterString(unsigned index, char* text, unsigned capacity) const;
};

} // namespace Ovin
