/*
 * Collects the georeference properties that belong to an image's side files, as a set that can be
 * iterated. The mode decides which kinds are put in and what they are made from.
 */
#include <ovin/georef/CorrelationPropertySetIterator.h>
#include <ovin/georef/FormatCodecResourceCorrelation.h>
#include <ovin/georef/FormatCodecTabCorrelation.h>
#include <ovin/georef/FormatCodecWorldCorrelation.h>

CorrelationPropertySetIterator::CorrelationPropertySetIterator(Mode mode, const Ovin::ImageFormatCodec& codec,
                                                               const Ovin::FileSpecifier& image,
                                                               Ovin::FindFileInterface* finder)
{
    if (mode == kReading) {
        const FormatCodecWorldCorrelation world(codec, image, finder);
        appendProperty(&world);
        const FormatCodecResourceCorrelation resource(codec, image, finder);
        appendProperty(&resource);
        const FormatCodecTabCorrelation tab(codec, image, finder);
        appendProperty(&tab);
    } else {
        // Any mode other than `kReading` comes here. The properties are made from the image's name
        // alone, without codec or finder, and there is no tab property.
        const FormatCodecWorldCorrelation world(image);
        appendProperty(&world);
        const FormatCodecResourceCorrelation resource(image);
        appendProperty(&resource);
    }
}

CorrelationPropertySetIterator::~CorrelationPropertySetIterator() = default;
