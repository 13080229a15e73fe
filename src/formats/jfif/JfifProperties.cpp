/*
 * Sets up the JFIF properties with their usage and text numbers, and compares property names. Each
 * property takes two neighbouring texts, its name's number and the one after it. Density values
 * given as doubles are first reduced to the 16 bits of the JFIF field.
 */
#include <ovin/formats/jfif/JfifFormatCodec.h>

#include "formats/jfif/JfifTexts.h"

#include <cmath>
#include <cstdint>
#include <cstring>

using Ovin::StringBuffer;

JfifProperty::~JfifProperty() = default;

JfifDensity::JfifDensity() : CopyCloned(1.0, 1.0, kUnitsNone)
{
    usage_ = kUsageReadWrite;
    setTexts(Jfif::kDensityName, Jfif::kDensityName + 1);
}

bool JfifDensity::setValues(double x, double y)
{
    // Whole numbers only; out-of-range and non-finite values keep their low 16 bits as the stored field would.
    auto low16 = [](double v) {
        // In the default rounding mode ties go to the even number, so 72.5 becomes 72.
        const double rounded = std::nearbyint(v);
        // Infinity, NaN and magnitudes beyond 9.0e15 become 0, which keeps the conversion to long
        // long below within its range.
        if (!std::isfinite(rounded) || std::fabs(rounded) > 9.0e15)
            return static_cast<unsigned short>(0);
        // The value wraps modulo 65536: 65537 becomes 1 and -1 becomes 65535.
        return static_cast<unsigned short>(static_cast<long long>(rounded) & 0xFFFF);
    };
    // The lambda returns unsigned short, so this picks the overload below and does not call
    // itself.
    return setValues(low16(x), low16(y));
}

bool JfifDensity::setValues(unsigned short x, unsigned short y)
{
    return FormatCodecDensity::setValues(x, y);
}

JfifCompression::JfifCompression() : CopyCloned(0, 100, 100)
{
    identifier_ = Ovin::kPropertyCompression;
    usage_ = kUsageWrite;
    setTexts(Jfif::kCompressionName, Jfif::kCompressionName + 1);
}

JfifComment::JfifComment(const StringBuffer& text, int maximumBytes) : CopyCloned(text, maximumBytes)
{
    usage_ = kUsageReadWrite;
    setTexts(Jfif::kCommentName, Jfif::kCommentName + 1);
}

JfifProgressiveOutput::JfifProgressiveOutput() : CopyCloned(false)
{
    usage_ = kUsageWrite;
    setTexts(Jfif::kProgressiveName, Jfif::kProgressiveName + 1);
}

namespace {

int unitBytes(StringBuffer::CharacterType type)
{
    return type == StringBuffer::kWide || type == StringBuffer::kWideOther ? 4 : 1;
}

std::uint32_t unitAt(const StringBuffer& text, int unit, int index)
{
    if (unit == 1)
        return text.data()[index];
    // Copied byte by byte because the text's data need not be aligned for a 32-bit read.
    std::uint32_t value;
    std::memcpy(&value, text.data() + std::size_t(index) * 4, 4);
    return value;
}

} // namespace

// Names match character by character whatever kind of text holds them: an 8-bit name finds a name kept as
// multibyte or wide text.
bool JfifLocal::isSameString(const StringBuffer& a, const StringBuffer& b)
{
    const int unitA = unitBytes(a.type()), unitB = unitBytes(b.type());
    // Lengths are compared in characters, not bytes: a wide name of 8 bytes and an 8-bit name of 2
    // bytes both count 2.
    const int countA = a.numDataBytes() / unitA, countB = b.numDataBytes() / unitB;
    if (countA != countB)
        return false;
    for (int i = 0; i < countA; ++i)
        if (unitAt(a, unitA, i) != unitAt(b, unitB, i))
            return false;
    return true;
}
