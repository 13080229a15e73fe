/*
 * Takes three version numbers from the fourth to sixth fields of a comma-separated text, and
 * leaves them at zero unless all three can be read.
 */
#include <ovin/codec/CodecVersion.h>

#include <limits>

namespace Ovin {

namespace {

// Reads an unsigned decimal number at `text` and moves past it and one following comma.
bool readNumber(const char*& text, unsigned& value)
{
    if (*text < '0' || *text > '9')
        return false;
    unsigned long long number = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        number = number * 10 + unsigned(*text - '0');
        // Checked after each digit, so the wider sum itself cannot overflow before a number too
        // large for unsigned is refused.
        if (number > std::numeric_limits<unsigned>::max())
            return false;
    }
    if (*text == ',')
        ++text;
    value = unsigned(number);
    return true;
}

} // namespace

bool codecVersionFromText(const char* text, unsigned& major, unsigned& minor, unsigned& revision)
{
    major = minor = revision = 0;
    if (!text)
        return false;
    // Stops just past the third comma: "a,b,c,5,2,1" gives 5, 2 and 1.
    for (int commas = 0; commas < 3; ++text) {
        if (*text == '\0')
            return false;
        if (*text == ',')
            ++commas;
    }
    unsigned values[3] = {};
    for (unsigned& value : values)
        if (!readNumber(text, value))
            return false;
    major = values[0];
    minor = values[1];
    revision = values[2];
    return true;
}

} // namespace Ovin
