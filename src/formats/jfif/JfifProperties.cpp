#include <ovin/formats/jfif/JfifFormatCodec.h>

#include "formats/jfif/JfifTexts.h"

#include <cmath>
#include <cstring>

using Ovin::FormatCodecPropertyInterface;
using Ovin::StringBuffer;

JfifProperty::~JfifProperty() = default;

JfifDensity::JfifDensity() : FormatCodecDensity(1.0, 1.0, kUnitsNone)
{
    usage_ = kUsageReadWrite;
    setTexts(Jfif::kDensityName, Jfif::kDensityName + 1);
}

FormatCodecPropertyInterface* JfifDensity::clone() const
{
    return new JfifDensity(*this);
}

bool JfifDensity::setValues(double x, double y)
{
    // Whole numbers only; out-of-range and non-finite values keep their low 16 bits as the stored field would.
    auto low16 = [](double v) {
        const double rounded = std::nearbyint(v);
        if (!std::isfinite(rounded) || std::fabs(rounded) > 9.0e15)
            return static_cast<unsigned short>(0);
        return static_cast<unsigned short>(static_cast<long long>(rounded) & 0xFFFF);
    };
    return setValues(low16(x), low16(y));
}

bool JfifDensity::setValues(unsigned short x, unsigned short y)
{
    return FormatCodecDensity::setValues(x, y);
}

JfifCompression::JfifCompression() : FormatCodecIntProperty(0, 100, 100)
{
    identifier_ = Ovin::kPropertyCompression;
    usage_ = kUsageWrite;
    setTexts(Jfif::kCompressionName, Jfif::kCompressionName + 1);
}

FormatCodecPropertyInterface* JfifCompression::clone() const
{
    return new JfifCompression(*this);
}

JfifComment::JfifComment(const StringBuffer& text, int maximumBytes) : FormatCodecStringProperty(text, maximumBytes)
{
    usage_ = kUsageReadWrite;
    setTexts(Jfif::kCommentName, Jfif::kCommentName + 1);
}

FormatCodecPropertyInterface* JfifComment::clone() const
{
    return new JfifComment(*this);
}

JfifProgressiveOutput::JfifProgressiveOutput() : FormatCodecBooleanProperty(false)
{
    usage_ = kUsageWrite;
    setTexts(Jfif::kProgressiveName, Jfif::kProgressiveName + 1);
}

FormatCodecPropertyInterface* JfifProgressiveOutput::clone() const
{
    return new JfifProgressiveOutput(*this);
}

bool JfifLocal::isSameString(const StringBuffer& a, const StringBuffer& b)
{
    if (a.type() != b.type() || a.numDataBytes() != b.numDataBytes())
        return false;
    return a.numDataBytes() == 0 || std::memcmp(a.data(), b.data(), std::size_t(a.numDataBytes())) == 0;
}
