#include <ovin/codec/FormatCodecCorrelation.h>

namespace Ovin {

FormatCodecCorrelation::FormatCodecCorrelation()
{
    identifier_ = kPropertyCorrelation;
    dataType_ = kDataStructured;
    usage_ = kUsageRead;
    level_ = 1;
}

FormatCodecPropertyInterface* FormatCodecCorrelation::clone() const
{
    return new FormatCodecCorrelation(*this);
}

void FormatCodecCorrelation::getCoordinateSystemDescription(StringBuffer& description) const
{
    description = AsciiStringBuffer("");
}

FormatCodecGeoCorrelation::FormatCodecGeoCorrelation() = default;

FormatCodecPropertyInterface* FormatCodecGeoCorrelation::clone() const
{
    return new FormatCodecGeoCorrelation(*this);
}

void FormatCodecGeoCorrelation::SetVerticalResolution(const double& resolution)
{
    verticalResolution_ = resolution;
    hasVerticalResolution_ = true;
}

FormatCodecCorrelationSet::FormatCodecCorrelationSet()
{
    identifier_ = kPropertyCorrelationSet;
    usage_ = kUsageRead;
}

FormatCodecCorrelationSet::FormatCodecCorrelationSet(int capacity) : FormatCodecInclusivePropertySetInterface(capacity)
{
    identifier_ = kPropertyCorrelationSet;
    usage_ = kUsageRead;
}

FormatCodecCorrelation* FormatCodecCorrelationSet::getCorrelation(int index) const
{
    return dynamic_cast<FormatCodecCorrelation*>(getProperty(index));
}

} // namespace Ovin
