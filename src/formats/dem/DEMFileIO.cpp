/*
 * Reads and writes numbers and text in fixed-width columns of a char buffer, moves records between
 * a FILE and such a buffer, and parses latitudes and longitudes given as text. The number readers
 * stay within the given width and stop at a NUL; the number writers align right and fall back to
 * asterisks. PutDouble splits a value with SplitDouble and lets PutDoubleF write the mantissa.
 * Forward reads go through readForward, which leaves the file just past what it used, so
 * successive calls walk the file; GetLastDEMRecord looks at the end and puts the position back.
 */
#include "formats/dem/DEMFileIO.h"

#include "base/NumberText.h"
#include "base/Rounding.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace DEMFileIO {

const char* pszMarkerLAT = "LAT::";
const char* pszMarkerLON = "LONG::";
const char* pszMarkerSDTS1 = "(SDTS";
const char* pszMarkerSDTS2 = "SDTS";

namespace {

void fillStars(char* field, int width)
{
    std::memset(field, '*', static_cast<std::size_t>(width));
}

/// Copies `text` to the right end of the `width` columns at `field`, which are already blank.
void putRight(char* field, int width, const char* text, int length)
{
    std::memcpy(field + width - length, text, static_cast<std::size_t>(length));
}

int digitCount(std::uint64_t value)
{
    int digits = 1;
    while (value >= 10) {
        value /= 10;
        ++digits;
    }
    return digits;
}

bool isLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

/// One forward read of `n` bytes at the file's position; `whole` marks a read of a whole record.
bool readForward(FILE* file, char* buf, unsigned n, bool whole)
{
    const std::size_t got = std::fread(buf, 1, n, file);
    if (std::ferror(file))
        return false;
    if (got == 0) {
        // A record that continues past the end of the file is padded; an empty one is no record.
        if (whole || !std::feof(file))
            return false;
        PadBuffer(buf, 0, n);
        return true;
    }
    unsigned dropped = 0;
    if (whole) {
        // Only a whole record skips leading line ends, such as the one that closed the record
        // before. This leaves the buffer short by `dropped` characters until the recursive call
        // below fetches the rest.
        while (dropped < got && isLineEnd(buf[dropped]))
            ++dropped;
        if (dropped > 0) {
            std::memmove(buf, buf + dropped, got - dropped);
            PadBuffer(buf, static_cast<unsigned>(got - dropped), n);
        }
    }
    const unsigned kept = static_cast<unsigned>(got) - dropped;
    // A line end inside the record closes it, and the file is set back to just after that one
    // character. Of a CR LF pair the CR is found here, and the next whole read drops the LF as a
    // leading line end.
    if (const int end = FindEOL(buf, kept); end >= 0) {
        PadBuffer(buf, static_cast<unsigned>(end), n);
        // Only a record that ends early asks where it began.
        const off_t after = ftello(file);
        // With a read of 1024 bytes from offset 1000, one line end dropped and the next found at
        // 60, the file goes on at 1000 + 1 + 60 + 1 = 1062. On a stream that cannot seek, ftello
        // fails and a record that ends early gives false.
        const off_t start = after - static_cast<off_t>(got);
        return after >= 0 && fseeko(file, start + dropped + end + 1, SEEK_SET) == 0;
    }
    if (kept == n)
        return true;
    if (std::feof(file)) {
        if (whole && kept == 0)
            return false;
        PadBuffer(buf, kept, n);
        return true;
    }
    // Reached when line ends were dropped and the file goes on. If each record of 1024 characters
    // is followed by LF, the second read gets the LF and 1023 characters, and this call fetches
    // the last one. `whole` is false now, so that a further line end closes the record instead of
    // being skipped.
    return readForward(file, buf + kept, n - kept, false);
}

} // namespace

// `out` needs width + 1 bytes for the NUL. Trimming takes blanks off the right end only; leading
// blanks stay.
void GetString(const char* field, char* out, int width, bool trim)
{
    if (width < 1 || !field || !out)
        return;
    int length = 0;
    while (length < width && field[length] != '\0') {
        out[length] = field[length];
        ++length;
    }
    out[length] = '\0';
    if (trim)
        while (length > 0 && out[length - 1] == ' ')
            out[--length] = '\0';
}

void CopyBuffer(char* out, const char* in, int n)
{
    if (!out || !in)
        return;
    int i = 0;
    for (; i < n && in[i] != '\0'; ++i)
        out[i] = in[i];
    out[i] = '\0';
}

void GetChar(const char* field, char& c)
{
    if (field)
        c = field[0];
}

// Takes white space, one sign and the digits after it, and ignores the rest: "12.5" gives 12. A
// blank field sets the value to 0, so a caller that must tell blank from zero uses GetCheckedInt.
void GetInt(const char* field, int& value, int width)
{
    if (width < 1 || !field)
        return;
    int i = 0;
    while (i < width && isSpace(field[i]))
        ++i;
    bool negative = false;
    if (i < width && (field[i] == '+' || field[i] == '-'))
        negative = field[i++] == '-';
    std::int64_t magnitude = 0;
    // The cap at 2^40 keeps the next multiplication by 10 far inside 64 bits however many digits
    // follow, yet lies beyond the range of int, so saturate still sees a number that does not fit.
    for (; i < width && isDigit(field[i]); ++i)
        magnitude = std::min<std::int64_t>(magnitude * 10 + (field[i] - '0'), std::int64_t(1) << 40);
    value = Ovin::saturate<int>(negative ? -magnitude : magnitude);
}

void GetDouble(const char* field, double& value, int width)
{
    if (width < 1 || !field)
        return;
    const std::size_t length = strnlen(field, static_cast<std::size_t>(width));
    // The usual field, digits with a Fortran exponent, converts on the stack; anything else (infinity, NaN,
    // hex, a very wide field) goes the general way. Both are exact and ignore the locale.
    char text[64];
    std::size_t at = 0;
    while (at < length && isSpace(field[at]))
        ++at;
    if (at < length && field[at] == '+')
        ++at;
    std::size_t used = 0;
    // from_chars does not know D as an exponent letter, so "1.5D+03" is copied as "1.5E+03", which
    // gives 1500.
    for (; at < length && used < sizeof text && !isSpace(field[at]); ++at)
        text[used++] = field[at] == 'D' || field[at] == 'd' ? 'E' : field[at];
    double number = 0;
    const auto [end, error] = std::from_chars(text, text + used, number);
    // A full buffer may have cut the number short, and a parse that stopped early or gave infinity
    // or NaN is no ordinary number; each of these falls through to the general conversion.
    if (used < sizeof text && error == std::errc() && end == text + used && used > 0 && std::isfinite(number)) {
        value = number;
        return;
    }
    std::string general(field, length);
    for (char& c : general)
        if (c == 'D' || c == 'd')
            c = 'E';
    value = Ovin::parseDouble(general).value_or(0.0);
}

void GetFloat(const char* field, float& value, int width)
{
    if (width < 1 || !field)
        return;
    double wide = 0;
    GetDouble(field, wide, width);
    value = static_cast<float>(wide);
}

// A loose test by character set: at least one digit, and otherwise only white space, signs and
// points. "1-2" passes, while a lone sign, an exponent letter or a NUL within the width fails.
// IsFieldNumber is stricter.
bool IsFieldNumeric(const char* field, unsigned width)
{
    if (width == 0 || !field)
        return false;
    bool digit = false;
    for (unsigned i = 0; i < width; ++i) {
        const char c = field[i];
        if (isDigit(c))
            digit = true;
        else if (!isSpace(c) && c != '+' && c != '-' && c != '.')
            return false;
    }
    return digit;
}

bool IsFieldNumber(const char* field, int width, bool whole)
{
    if (!field || width < 1)
        return false;
    const std::size_t length = strnlen(field, static_cast<std::size_t>(width));
    std::size_t first = 0, end = length;
    while (first < end && isSpace(field[first]))
        ++first;
    while (end > first && isSpace(field[end - 1]))
        --end;
    if (first == end)
        return false;
    if (whole) {
        std::size_t at = first + (field[first] == '+' || field[first] == '-' ? 1 : 0);
        if (at == end)
            return false;
        for (; at < end; ++at)
            if (!isDigit(field[at]))
                return false;
        return true;
    }
    std::string text(field + first, end - first);
    for (char& c : text) {
        if (isSpace(c))
            return false;
        if (c == 'D' || c == 'd')
            c = 'E';
    }
    const char* begin = text.c_str() + (text[0] == '+' ? 1 : 0);
    double number = 0;
    const auto [stop, error] = std::from_chars(begin, text.c_str() + text.size(), number);
    // The conversion must use up every character and stay finite, so "12X", "inf" and "1E999" all
    // give false.
    return error == std::errc() && stop == text.c_str() + text.size() && std::isfinite(number);
}

std::string FieldText(const char* field, int width)
{
    std::string text = field && width > 0 ? std::string(field, strnlen(field, static_cast<std::size_t>(width))) : "";
    while (!text.empty() && isSpace(text.back()))
        text.pop_back();
    text.erase(0, std::min(text.size(), text.find_first_not_of(' ')));
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
            c = '?';
    return text;
}

bool IsFieldBlank(const char* field, unsigned width)
{
    for (unsigned i = 0; i < width; ++i)
        if (!isSpace(field[i]))
            return false;
    return true;
}

// On false the value is left alone, so a default set by the caller survives a blank field.
bool GetCheckedInt(const char* field, int& value, int width)
{
    if (width < 1 || !field || !IsFieldNumeric(field, static_cast<unsigned>(width)))
        return false;
    GetInt(field, value, width);
    return true;
}

void PadBuffer(char* buf, unsigned from, unsigned to)
{
    if (buf && from < to)
        std::memset(buf + from, ' ', to - from);
}

// Unlike CopyBuffer this adds no NUL, so it can fill columns in the middle of a record.
void CopyChars(char* out, const char* in, int n)
{
    if (!out || !in)
        return;
    for (int i = 0; i < n && in[i] != '\0'; ++i)
        out[i] = in[i];
}

void PutChar(char* field, char c)
{
    if (field)
        field[0] = c;
}

void PutString(char* field, const char* text, int width)
{
    if (!field || width < 1)
        return;
    int length = 0;
    if (text)
        for (; length < width && text[length] != '\0'; ++length)
            field[length] = text[length];
    PadBuffer(field, static_cast<unsigned>(length), static_cast<unsigned>(width));
}

void PutInt(char* field, int value, int width)
{
    if (width < 1 || !field)
        return;
    // In 64 bits, so that the magnitude of the most negative int is exact.
    const std::int64_t wide = value;
    const std::uint64_t magnitude = static_cast<std::uint64_t>(wide < 0 ? -wide : wide);
    const int columns = wide < 0 ? width - 1 : width;
    // A minus sign costs one column: in width 4, -999 fits since 999 is below 10^3, while -1000
    // gives asterisks. From 19 columns on every int fits and the test is skipped.
    if (columns < 19) {
        std::uint64_t limit = 1;
        for (int i = 0; i < columns; ++i)
            limit *= 10;
        if (magnitude >= limit) {
            fillStars(field, width);
            return;
        }
    }
    PadBuffer(field, 0, static_cast<unsigned>(width));
    char text[24];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    putRight(field, width, text, static_cast<int>(end - text));
}

void PutDouble(char* field, double value, int width, int decimals, char type)
{
    if (type == 'F' || type == 'f') {
        PutDoubleF(field, value, width, decimals);
        return;
    }
    if (width < 1 || !field)
        return;
    PadBuffer(field, 0, static_cast<unsigned>(width));
    if (!std::isfinite(value) || decimals < 0) {
        fillStars(field, width);
        return;
    }
    double mantissa = 0;
    int exponent = 0;
    SplitDouble(value, mantissa, exponent);
    const int exponentDigits = std::max(2, digitCount(static_cast<std::uint64_t>(std::abs(exponent))));
    int mantissaColumns = decimals + 2 + (mantissa < 0 ? 1 : 0);
    const int total = mantissaColumns + exponentDigits + 2;
    if (total > width) {
        // A number slightly too wide gives up to about a third of its decimals before it becomes
        // asterisks. With 6 decimals, -1234.5 needs 13 columns; 0.34 * 6 rounds to 2, so 11 or
        // more will do, and in 12 columns it is written as -0.12345E+04.
        if (width < total - Ovin::roundToEven(0.34 * decimals)) {
            fillStars(field, width);
            return;
        }
        decimals -= total - width;
        mantissaColumns -= total - width;
    }
    char text[64];
    const int length = mantissaColumns + exponentDigits + 2;
    if (length > static_cast<int>(sizeof text)) {
        fillStars(field, width);
        return;
    }
    PadBuffer(text, 0, sizeof text);
    // A mantissa such as 0.9999999 may round up to 1.000000, which takes the same number of
    // columns, so the exponent still starts where expected.
    PutDoubleF(text, mantissa, mantissaColumns, decimals);
    char* p = text + mantissaColumns;
    *p++ = type == 'E' || type == 'e' ? 'E' : 'D';
    *p++ = exponent < 0 ? '-' : '+';
    int rest = std::abs(exponent);
    for (int i = exponentDigits - 1; i >= 0; --i, rest /= 10)
        p[i] = static_cast<char>('0' + rest % 10);
    putRight(field, width, text, length);
}

void PutFloat(char* field, float value, int width, int decimals, char type)
{
    PutDouble(field, static_cast<double>(value), width, decimals, type);
}

// Rounds the scaled magnitude half up and then splits it, so a carry into the integer part is
// settled before any digit is written: 9.996 with 2 decimals makes 1000 units and comes out as
// 10.00.
void PutDoubleF(char* field, double value, int width, int decimals)
{
    if (width < 1 || !field)
        return;
    PadBuffer(field, 0, static_cast<unsigned>(width));
    if (!std::isfinite(value) || decimals < 0 || decimals > 30) {
        fillStars(field, width);
        return;
    }
    double scale = std::pow(10.0, decimals);
    const double units = std::floor(std::fabs(value) * scale + 0.5);
    const double whole = std::floor(units / scale);
    // Below this limit the cast to 64 bits is valid and the integer has at most 19 digits, so
    // sign, digits, point and 30 decimals fit in `text`. An infinite product also ends here.
    if (!(whole < 9.0e18)) {
        fillStars(field, width);
        return;
    }
    const auto integer = static_cast<std::int64_t>(whole);
    char digits[24];
    const int integerLength = static_cast<int>(std::to_chars(digits, digits + sizeof digits, integer).ptr - digits);
    const int sign = value < 0 ? 1 : 0;
    // The equality leaves a column for the point: 2.50 has three digits, so width 3 gives
    // asterisks and width 4 is enough.
    if (width <= decimals + integerLength + sign) {
        fillStars(field, width);
        return;
    }
    char text[64];
    int length = 0;
    if (sign)
        text[length++] = '-';
    std::memcpy(text + length, digits, static_cast<std::size_t>(integerLength));
    length += integerLength;
    text[length++] = '.';
    double rest = units - whole * scale;
    for (int i = 0; i < decimals; ++i) {
        scale /= 10;
        const int digit = std::clamp(static_cast<int>(rest / scale), 0, 9);
        rest -= digit * scale;
        text[length++] = static_cast<char>('0' + digit);
    }
    putRight(field, width, text, length);
}

// Zero and non-finite values go first, as their logarithm gives no usable exponent. The + 1 puts
// the leading digit behind the point: 1234.5 has floor(log10) = 3, hence exponent 4 and mantissa
// 0.12345.
void SplitDouble(double value, double& mantissa, int& exponent)
{
    if (value == 0 || !std::isfinite(value)) {
        mantissa = value;
        exponent = 0;
        return;
    }
    exponent = static_cast<int>(std::floor(std::log10(std::fabs(value)))) + 1;
    mantissa = value / std::pow(10.0, exponent);
}

bool GetDEMRecord(void* stream, FILE* file, char* buf, bool forward, unsigned n)
{
    return stream ? GetDEMRecord(stream, buf, forward, n) : GetDEMRecord(file, buf, forward, n);
}

bool GetDEMRecord(FILE* file, char* buf, bool forward, unsigned n)
{
    if (!file || !buf)
        return false;
    if (n == 0)
        return true;
    if (!forward)
        return false; // Only the last record is read backward, through GetLastDEMRecord.
    return readForward(file, buf, n, n == kRecordLength);
}

bool GetDEMRecord(void*, char*, bool, unsigned)
{
    return false;
}

bool GetLastDEMRecord(void* stream, FILE* file, char* buf, unsigned n)
{
    if (stream || !file || !buf || n == 0 || n > 65536)
        return false;
    const off_t position = ftello(file);
    struct stat status {};
    if (position < 0 || fstat(fileno(file), &status) != 0 || status.st_size <= 0)
        return false;
    // The tail holds the last record and the line ends after it.
    const off_t tailLength = std::min<off_t>(status.st_size, off_t(n) + 2 * 64);
    std::string tail(static_cast<std::size_t>(tailLength), ' ');
    const bool read = fseeko(file, status.st_size - tailLength, SEEK_SET) == 0 &&
                      std::fread(tail.data(), 1, tail.size(), file) == tail.size();
    // The position is put back even when the read failed, so that a caller reading forward can go
    // on; success needs both.
    const bool restored = fseeko(file, position, SEEK_SET) == 0;
    if (!read || !restored)
        return false;
    while (!tail.empty() && isLineEnd(tail.back()))
        tail.pop_back();
    if (tail.empty())
        return false;
    std::string_view last(tail);
    if (last.size() > n)
        last.remove_prefix(last.size() - n);
    // When the last record is shorter than n, this window also holds the end of the record before
    // it. Cutting up to the last line end leaves, say, a closing record of 60 characters alone,
    // padded with blanks.
    if (const int end = FindEOLRev(last.data(), static_cast<unsigned>(last.size())); end >= 0)
        last.remove_prefix(static_cast<std::size_t>(end) + 1);
    PadBuffer(buf, 0, n);
    std::memcpy(buf, last.data(), last.size());
    return true;
}

bool PutDEMRecord(void* stream, FILE* file, const char* buf, unsigned n)
{
    if (stream || !file || !buf)
        return false;
    return std::fwrite(buf, 1, n, file) == n;
}

bool FindNonSpace(const char*& p, unsigned& n)
{
    while (n >= 8 && std::memcmp(p, "    ", 4) == 0) {
        p += 4;
        n -= 4;
    }
    while (n > 0 && *p == ' ') {
        ++p;
        --n;
    }
    return n > 0;
}

int FindEOL(const char* buf, unsigned n)
{
    // Every record of a file passes through here; memchr looks at many bytes at a time.
    const auto* lf = static_cast<const char*>(std::memchr(buf, '\n', n));
    // The search for CR ends at the first LF, so the earlier of the two wins: "ab\r\n" has LF at 3
    // and CR at 2, and the result is 2.
    const auto* cr = static_cast<const char*>(std::memchr(buf, '\r', lf ? static_cast<std::size_t>(lf - buf) : n));
    const char* end = cr ? cr : lf;
    return end ? static_cast<int>(end - buf) : -1;
}

int FindEOLRev(const char* buf, unsigned n)
{
    for (unsigned i = n; i > 0; --i)
        if (isLineEnd(buf[i - 1]))
            return static_cast<int>(i - 1);
    return -1;
}

// The positions are written once all three markers are found, even if their order then gives
// false, so they count only after true.
bool IsSDTSHeader(const char* name, unsigned& latPos, unsigned& lonPos, unsigned& sdtsPos)
{
    if (!name)
        return false;
    const char* lat = std::strstr(name, pszMarkerLAT);
    const char* lon = std::strstr(name, pszMarkerLON);
    // The form with the parenthesis is tried first, so that TrimSDTSLatLon keeps the parenthesis
    // with the text that stays.
    const char* sdts = std::strstr(name, pszMarkerSDTS1);
    if (!sdts)
        sdts = std::strstr(name, pszMarkerSDTS2);
    if (!lat || !lon || !sdts)
        return false;
    latPos = static_cast<unsigned>(lat - name);
    lonPos = static_cast<unsigned>(lon - name);
    sdtsPos = static_cast<unsigned>(sdts - name);
    return lonPos != 0 && sdtsPos != 0 && latPos < lonPos && lonPos < sdtsPos;
}

bool IsFloatChar(char c)
{
    return isDigit(c) || c == '-' || c == '+' || c == '.';
}

// `consumed` counts the white space and the run of digits, signs and points, so the caller goes on
// at text + consumed. It may have moved even on false; `value` changes only on success.
bool GetSDTSDouble(const char* text, unsigned n, double& value, unsigned& consumed)
{
    if (!text || n == 0)
        return false;
    consumed = 0;
    while (text[consumed] != '\0' && isSpace(text[consumed]))
        if (++consumed >= n)
            return false;
    if (!IsFloatChar(text[consumed]))
        return false;
    const std::optional<double> number =
        Ovin::parseDouble(std::string_view(text + consumed, strnlen(text + consumed, n - consumed)));
    bool digit = false;
    for (; consumed < n && text[consumed] != '\0' && IsFloatChar(text[consumed]); ++consumed)
        digit = digit || isDigit(text[consumed]);
    if (!digit || !number)
        return false;
    value = *number;
    return true;
}

// Degrees must be there, minutes and seconds are optional: 43, 30 and 36 give 43 + 0.5 + 0.01 =
// 43.51. Without a leading marker a hemisphere letter has no effect.
bool GetSDTSDegrees(const char* text, unsigned n, double& degrees)
{
    if (!text || n == 0)
        return false;
    enum class Kind { None, Latitude, Longitude } kind = Kind::None;
    unsigned at = 0;
    if (std::strncmp(text, pszMarkerLAT, std::strlen(pszMarkerLAT)) == 0) {
        kind = Kind::Latitude;
        at = static_cast<unsigned>(std::strlen(pszMarkerLAT));
    } else if (std::strncmp(text, pszMarkerLON, std::strlen(pszMarkerLON)) == 0) {
        kind = Kind::Longitude;
        at = static_cast<unsigned>(std::strlen(pszMarkerLON));
    }
    if (at >= n)
        return false;
    double number = 0;
    unsigned consumed = 0;
    if (!GetSDTSDouble(text + at, n - at, number, consumed))
        return false;
    at += consumed;
    double sign = number < 0 ? -1 : 1;
    double angle = std::fabs(number);
    for (const double divisor : {60.0, 3600.0}) {
        // A call that fails, for instance on the hemisphere letter, ends the loop before `at`
        // moves, so the letter is still ahead for the test below.
        if (at >= n || !GetSDTSDouble(text + at, n - at, number, consumed))
            break;
        at += consumed;
        angle += std::fabs(number) / divisor;
    }
    while (at < n && text[at] != '\0' && isSpace(text[at]))
        ++at;
    if (at < n && text[at] != '\0') {
        const char hemisphere = text[at];
        // S and W set the sign rather than flip it, so -105 followed by W stays negative.
        if ((kind == Kind::Latitude && hemisphere == 'S') || (kind == Kind::Longitude && hemisphere == 'W'))
            sign = -1;
    }
    degrees = sign * angle;
    return true;
}

// Cuts out the characters from `from` up to but not including `to`: "abcdefg" with 2 and 5 becomes
// "abfg". The + 1 in the move carries the NUL along.
void TrimSDTSLatLon(char* text, unsigned from, unsigned to)
{
    if (!text || from >= to)
        return;
    const std::size_t length = std::strlen(text);
    if (to > length)
        to = static_cast<unsigned>(length);
    if (from >= to)
        return;
    std::memmove(text + from, text + to, length - to + 1);
}

} // namespace DEMFileIO
