/*
 * Answers every text lookup with an empty 8-bit text and success, and ignores the resource file
 * path.
 */
#include "formats/common/InternalFormatsResourceFinder.h"

#include <ovin/base/StringBuffer.h>

bool InternalFormatsResourceFinder::formatLoadString(unsigned, Ovin::StringBuffer& text)
{
    const unsigned char terminator = 0;
    text.set(1, &terminator, Ovin::StringBuffer::kEightBit);
    return true;
}

void InternalFormatsResourceFinder::setResourceFilePath(const char*) {}
