/*
 * Constructors of the concrete DEM properties, each a generic codec property joined with a DEM id.
 * All of them go through one shared template constructor, which builds the generic base from the
 * forwarded arguments and then fills in texts, identifier, type, required flag and usage.
 * Constructors that need more, such as key colours or alpha tables, do it in their own body
 * afterwards. Void elevations come from DEMProfile, so that the properties agree with the samples.
 */
#include "formats/dem/DemProperties.h"

#include "formats/common/InternalFormatsResourceFinder.h"
#include "formats/dem/DEMProfile.h"

#include <cstring>
#include <vector>

namespace {

using Data = Ovin::FormatCodecPropertyInterface::DataType;
using Usage = Ovin::FormatCodecPropertyInterface::Usage;

// Each constant is the id of a name; the description follows directly, so 19104 is paired with
// 19105.
constexpr unsigned kTransparencyName = 19104;
constexpr unsigned kSampleFormatName = 19248;
constexpr unsigned kAssociationName = 19250;
constexpr unsigned kVoidDataName = 19316;

// Shorthand for header fields: these are read-write and, unless told otherwise, codec-specific,
// which leaves the name to tell them apart. Properties with another usage spell out the fields
// themselves.
DemPropertyFields header(unsigned nameId, unsigned descriptionId, DemProperty::DemPropertyId id, bool required,
                         Data type, Ovin::PropertyIdentifier identifier = Ovin::kPropertyCodecSpecific)
{
    return {nameId, descriptionId, id, required, identifier, type, Usage::kUsageReadWrite};
}

} // namespace

// The generic fields are assigned after the base constructor has run, so they replace whatever it
// chose. The definition sits in this source file, so a new property class needs its constructor
// here too; elsewhere the template could not be instantiated.
template <class Self, class Base>
template <class... Args>
DemPropertyOf<Self, Base>::DemPropertyOf(const DemPropertyFields& fields, Args&&... args)
    : Ovin::CopyCloned<Self, Base>(std::forward<Args>(args)...), DemProperty(fields.id)
{
    InternalFormatsResourceFinder::formatLoadString(fields.nameId, this->name_);
    InternalFormatsResourceFinder::formatLoadString(fields.descriptionId, this->description_);
    this->identifier_ = fields.identifier;
    this->dataType_ = fields.dataType;
    this->required_ = fields.required;
    this->contextSensitive_ = false;
    this->usage_ = fields.usage;
    this->level_ = fields.level;
}

DemIntProperty::DemIntProperty(int value, unsigned nameId, unsigned descriptionId, DemPropertyId id, bool required)
    : DemPropertyOf(header(nameId, descriptionId, id, required, Data::kDataInt), value, value, value)
{}

DemDoubleProperty::DemDoubleProperty(const double& value, unsigned nameId, unsigned descriptionId, DemPropertyId id,
                                     bool required)
    : DemPropertyOf(header(nameId, descriptionId, id, required, Data::kDataDouble), value, value, value)
{}

DemStringProperty::DemStringProperty(const Ovin::StringBuffer& value, unsigned nameId, unsigned descriptionId,
                                     DemPropertyId id, bool required)
    : DemPropertyOf(header(nameId, descriptionId, id, required, Data::kDataString), value, value.numDataBytes())
{
    setValue(value);
}

DemBooleanProperty::DemBooleanProperty(bool value, unsigned nameId, unsigned descriptionId, DemPropertyId id,
                                       bool required)
    : DemPropertyOf(header(nameId, descriptionId, id, required, Data::kDataBoolean), value)
{}

DemDateProperty::DemDateProperty(int year, unsigned nameId, unsigned descriptionId, DemPropertyId id, bool required)
    : DemPropertyOf(header(nameId, descriptionId, id, required, Data::kDataDate), year, -1, -1)
{}

DemLatLonProperty::DemLatLonProperty(int latDegrees, unsigned latMinutes, const double& latSeconds, int lonDegrees,
                                     unsigned lonMinutes, const double& lonSeconds, unsigned nameId,
                                     unsigned descriptionId, DemPropertyId id, bool required)
    : DemPropertyOf(header(nameId, descriptionId, id, required, Data::kDataStructured, Ovin::kPropertyLatLon))
{
    // The position goes in through the setter because the base is built without one. A refused
    // triple does not stop construction, and the constructor does not report it.
    setDegreesMinutesSeconds(latDegrees, latMinutes, latSeconds, lonDegrees, lonMinutes, lonSeconds);
}

DemPointProperty::DemPointProperty(const double& x, const double& y, unsigned nameId, unsigned descriptionId,
                                   DemPropertyId id, bool required)
    : DemPropertyOf(header(nameId, descriptionId, id, required, Data::kDataStructured, Ovin::kPropertyPoint), x, y)
{}

DemExclusivePropertySet::DemExclusivePropertySet(unsigned nameId, unsigned descriptionId, DemPropertyId id,
                                                 bool required)
    : DemPropertyOf(header(nameId, descriptionId, id, required, Data::kDataExclusiveSet))
{}

// Read-only, unlike the header fields, and with data type none: an option is told by its place and
// name in the set.
DemVoidProperty::DemVoidProperty(unsigned nameId, unsigned descriptionId, DemPropertyId id, bool required)
    : DemPropertyOf(
          {nameId, descriptionId, id, required, Ovin::kPropertyCodecSpecific, Data::kDataNone, Usage::kUsageRead})
{}

DemTransparency::DemTransparency()
    : DemPropertyOf({kTransparencyName, kTransparencyName + 1, kTransparency, true, Ovin::kPropertyTransparency,
                     Data::kDataStructured, Usage::kUsageUnset},
                    kKeyColors)
{
    const float voidElevation = DEMProfile::voidElevValue();
    unsigned int key = 0;
    // Copies the bit pattern instead of converting the number, since the key is matched against
    // raw 32-bit samples. For 1.0f this gives 0x3F800000, where a conversion would give 1.
    std::memcpy(&key, &voidElevation, sizeof key);
    setKeyColors(1, &key);
}

DemVizTransparency::DemVizTransparency(Model model)
    : DemPropertyOf({kTransparencyName, kTransparencyName + 1, kTransparency, true, Ovin::kPropertyTransparency,
                     Data::kDataStructured, Usage::kUsageUnset},
                    model)
{
    // One alpha for each 8-bit level: 255 is opaque, and entry 0 alone is cleared. The table goes
    // to the setter that fits the model; with any other model no alphas are set.
    std::vector<unsigned char> alphas(256, 255);
    alphas[0] = 0;
    if (model == kPaletteAlphas)
        setPaletteAlphas(alphas.data());
    else if (model == kGrayAlphas)
        setGrayAlphas(alphas.data());
}

DemSampleFormat::DemSampleFormat(SampleFormat format)
    : DemPropertyOf({kSampleFormatName, kSampleFormatName + 1, kSampleFormat, false, Ovin::kPropertySampleFormat,
                     Data::kDataStructured, Usage::kUsageRead},
                    format)
{}

DemAssociation::DemAssociation(AssociationType type, int frameIndex)
    : DemPropertyOf({kAssociationName, kAssociationName + 1, kAssociation, false, Ovin::kPropertyAssociation,
                     Data::kDataStructured, Usage::kUsageRead},
                    type, frameIndex)
{}

DemVoidData::DemVoidData()
    : DemPropertyOf({kVoidDataName, kVoidDataName + 1, kVoidData, true, Ovin::kPropertyVoidData, Data::kDataRaw,
                     Usage::kUsageReadWrite})
{
    // The qualified call is needed: the override below only answers whether a type is acceptable
    // and stores nothing, so an unqualified call would leave the base's type unset.
    FormatCodecVoidDataProperty::setDataType(kFloat);
    setValue(DEMProfile::voidElevValue());
}

bool DemVoidData::setDataType(DataType type)
{
    // Nothing is changed even on success, since float is already the type set at construction.
    return type == kFloat;
}
