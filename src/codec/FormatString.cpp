/*
 * Answers every formatting request with false and does nothing else: no format is stored, no
 * variable is substituted, and result buffers stay as the caller had them. A caller has to test
 * the answer before using such a buffer, since not even a terminator is written there.
 */
#include <ovin/codec/FormatString.h>

namespace Ovin {

bool FormatString::setFormat(const StringBuffer&)
{
    return false;
}

bool FormatString::substituteVariable(unsigned, int)
{
    return false;
}

bool FormatString::substituteVariable(unsigned, unsigned)
{
    return false;
}

bool FormatString::substituteVariable(unsigned, double)
{
    return false;
}

bool FormatString::substituteVariable(unsigned, char)
{
    return false;
}

bool FormatString::substituteVariable(unsigned, const char*)
{
    return false;
}

bool FormatString::substituteVariable(unsigned, const StringBuffer&)
{
    return false;
}

bool FormatString::getString(StringBuffer&) const
{
    return false;
}

bool FormatString::getFormat(unsigned, char*, unsigned) const
{
    return false;
}

bool FormatString::replaceFormatWithVariable(unsigned, const char*)
{
    return false;
}

bool FormatString::replaceSubstring(const char*, const char*)
{
    return false;
}

bool FormatString::getParameterString(unsigned, char*, unsigned) const
{
    return false;
}

} // namespace Ovin
