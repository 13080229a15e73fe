#include <ovin/codec/FormatCodecCorrelation.h>

namespace Ovin {

FormatCodecCorrelation::FormatCodecCorrelation()
{
    identifier_ = kPropertyCorrelation;
    dataType_ = kDataStructured;
    usage_ = kUsageRead;
    level_ = 1;
}

void FormatCodecCorrelation::getCoordinateSystemDescription(StringBuffer& description) const
{
    description = AsciiStringBuffer("");
}

FormatCodecGeoCorrelation::FormatCodecGeoCorrelation() = default;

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
