#include <ovin/base/StringBuffer.h>
#include <ovin/codec/OvinResourceFinder.h>

#include <charconv>

void OvinResourceFinder::setResourceFilePath(const char*) {}

bool OvinResourceFinder::formatLoadString(unsigned id, Ovin::StringBuffer& text)
{
    // Identifiers print as signed numbers, so the largest ones read as negative.
    char digits[16] = {};
    auto end = std::to_chars(digits, digits + sizeof digits - 1, static_cast<int>(id)).ptr;
    text.set(int(end - digits) + 1, reinterpret_cast<const unsigned char*>(digits), Ovin::StringBuffer::kMultiByte);
    return true;
}
