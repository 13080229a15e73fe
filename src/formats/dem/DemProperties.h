#pragma once

#include "formats/dem/DemProperty.h"

#include <ovin/base/CopyCloned.h>

#include <ovin/codec/FormatCodecImageProperties.h>
#include <ovin/codec/FormatCodecPositionProperties.h>
#include <ovin/codec/FormatCodecPropertySets.h>
#include <ovin/codec/FormatCodecValueProperties.h>

/// What every DEM property sets of its generic fields: texts by resource id (all empty here), DEM id,
/// required flag, identifier, data type, usage and level. Never context-sensitive.
struct DemPropertyFields {
    unsigned nameId;
    unsigned descriptionId;
    DemProperty::DemPropertyId id;
    bool required;
    Ovin::PropertyIdentifier identifier;
    int dataType;
    int usage;
    int level = 1;
};

/// A generic codec property of class `Base` that is also a DEM property; `clone()` copies the whole `Self`.
template <class Self, class Base> class DemPropertyOf : public Ovin::CopyCloned<Self, Base>, public DemProperty {
protected:
    template <class... Args> explicit DemPropertyOf(const DemPropertyFields& fields, Args&&... args);
    DemPropertyOf(const DemPropertyOf&) = default;
};

/// Integer and real header fields: the limits equal the value, so `setValue` takes only the value the
/// property has; another value means a new property.
class DemIntProperty final : public DemPropertyOf<DemIntProperty, Ovin::FormatCodecIntProperty> {
public:
    DemIntProperty(int value, unsigned nameId, unsigned descriptionId, DemPropertyId id, bool required);
};

class DemDoubleProperty final : public DemPropertyOf<DemDoubleProperty, Ovin::FormatCodecDoubleProperty> {
public:
    DemDoubleProperty(const double& value, unsigned nameId, unsigned descriptionId, DemPropertyId id, bool required);
};

/// A text field; its maximum byte count is the given text's, terminator included.
class DemStringProperty final : public DemPropertyOf<DemStringProperty, Ovin::FormatCodecStringProperty> {
public:
    DemStringProperty(const Ovin::StringBuffer& value, unsigned nameId, unsigned descriptionId, DemPropertyId id,
                      bool required);
};

class DemBooleanProperty final : public DemPropertyOf<DemBooleanProperty, Ovin::FormatCodecBooleanProperty> {
public:
    DemBooleanProperty(bool value, unsigned nameId, unsigned descriptionId, DemPropertyId id, bool required);
};

/// A year-only date.
class DemDateProperty final : public DemPropertyOf<DemDateProperty, Ovin::FormatCodecDateProperty> {
public:
    DemDateProperty(int year, unsigned nameId, unsigned descriptionId, DemPropertyId id, bool required);
};

/// Latitude then longitude; a triple the base refuses leaves the property without a position.
class DemLatLonProperty final : public DemPropertyOf<DemLatLonProperty, Ovin::FormatCodecLatLonProperty> {
public:
    DemLatLonProperty(int latDegrees, unsigned latMinutes, const double& latSeconds, int lonDegrees,
                      unsigned lonMinutes, const double& lonSeconds, unsigned nameId, unsigned descriptionId,
                      DemPropertyId id, bool required);
};

class DemPointProperty final : public DemPropertyOf<DemPointProperty, Ovin::FormatCodecPointProperty> {
public:
    DemPointProperty(const double& x, const double& y, unsigned nameId, unsigned descriptionId, DemPropertyId id,
                     bool required);
};

/// A coded header field as a choice among options; the selected index is the stored code, unchecked, and
/// `getProperty` answers null for an index outside the options.
class DemExclusivePropertySet final
    : public DemPropertyOf<DemExclusivePropertySet, Ovin::FormatCodecExclusivePropertySetInterface> {
public:
    DemExclusivePropertySet(unsigned nameId, unsigned descriptionId, DemPropertyId id, bool required);
};

/// An option of an exclusive set: no value of its own.
class DemVoidProperty final : public DemPropertyOf<DemVoidProperty, Ovin::FormatCodecPropertyInterface> {
public:
    DemVoidProperty(unsigned nameId, unsigned descriptionId, DemPropertyId id, bool required);
};

/// The elevation frame's transparency: one key colour, the 32 bits of the void elevation.
class DemTransparency final : public DemPropertyOf<DemTransparency, Ovin::FormatCodecTransparency> {
public:
    DemTransparency();
};

/// A gray or palette frame's transparency: only level 0 (void) is transparent.
class DemVizTransparency final : public DemPropertyOf<DemVizTransparency, Ovin::FormatCodecTransparency> {
public:
    explicit DemVizTransparency(Model model);
};

class DemSampleFormat final : public DemPropertyOf<DemSampleFormat, Ovin::FormatCodecSampleFormatProperty> {
public:
    explicit DemSampleFormat(SampleFormat format);
};

class DemAssociation final : public DemPropertyOf<DemAssociation, Ovin::FormatCodecAssociation> {
public:
    DemAssociation(AssociationType type, int frameIndex);
};

/// The void elevation as a float; no other width is accepted.
class DemVoidData final : public DemPropertyOf<DemVoidData, Ovin::FormatCodecVoidDataProperty> {
public:
    DemVoidData();
    /// True for the float type only; the value stays the void elevation either way.
    bool setDataType(DataType type) override;
};
