/*
 * Turns the header of a parsed DEM and the facts of one of its frames into a list of codec
 * properties, and builds the default list for writing. createIterator goes through the header
 * fields, skips the optional ones whose presence flag is off, then adds transparency, sample
 * format, void and georeference properties. createNewIterator appends a shorter list with blank
 * values. Both work through small helpers that build a property on the stack and let the set store
 * a copy, so the locals may go out of scope at once.
 */
#include "formats/dem/DemPropertySetIterator.h"

#include "formats/dem/DEMDataSet.h"
#include "formats/dem/DemCorrelation.h"
#include "formats/dem/DemLocal.h"
#include "formats/dem/DemProperties.h"

#include <ovin/base/StringBuffer.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <numbers>
#include <string>

namespace {

using Id = DemProperty::DemPropertyId;
using enum DemProperty::DemPropertyId;

unsigned nameOf(Id id)
{
    return DemLocal::nameResourceId(id);
}

// The value passes through c_str(), so the text ends at the first NUL; a process code of NUL gives
// an empty text.
Ovin::StringBuffer text(const std::string& value)
{
    return Ovin::AsciiStringBuffer(value.c_str());
}

// Builds the property from its value arguments followed by the shared tail of name, description,
// id and required flag, so a Property class must take its constructor arguments in that order. The
// description resource is the number right after the name's.
template <class Property, class... Args> void append(DemPropertySetIterator& set, Id id, bool required, Args... args)
{
    const Property property(args..., nameOf(id), nameOf(id) + 1, id, required);
    set.appendProperty(&property);
}

// A coded field as a choice among options, each option named by its resource.
void appendChoice(DemPropertySetIterator& set, Id id, bool required, std::initializer_list<unsigned> options,
                  unsigned optionDescription, int selected)
{
    DemExclusivePropertySet choice(nameOf(id), nameOf(id) + 1, id, required);
    for (unsigned option : options) {
        DemVoidProperty member(option, optionDescription, DemProperty::kOption, required);
        choice.appendProperty(&member);
    }
    // Selected last, once the options that the index counts from 0 are in the choice.
    choice.setSelectedIndex(selected);
    set.appendProperty(&choice);
}

void appendSuspectVoid(DemPropertySetIterator& set, int selected)
{
    appendChoice(set, DemProperty::kSuspectVoid, false, {19170, 19171, 19172, 19173}, 19305, selected);
}

// Widens to 64 bits before multiplying, where the product of two ints cannot overflow, then
// clamps: 50000 by 50000 is 2500000000 and comes back as 2147483647.
int saturatedProduct(int a, int b)
{
    const std::int64_t product = std::int64_t(a) * b;
    return int(std::clamp<std::int64_t>(product, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace

void AppendPointProp(DemPropertySetIterator* set, const double& x, const double& y, DemProperty::DemPropertyId id,
                     unsigned nameId, unsigned descriptionId, bool required)
{
    const DemPointProperty point(x, y, nameId, descriptionId, id, required);
    set->appendProperty(&point);
}

void AppendPointProp(DemPropertySetIterator* set, const DEMXYCoord& point, DemProperty::DemPropertyId id,
                     unsigned nameId, unsigned descriptionId, bool required)
{
    AppendPointProp(set, point.x, point.y, id, nameId, descriptionId, required);
}

DemPropertySetIterator* DemPropertySetIterator::createIterator(const DEMDataSet* dataSet, int frameIndex)
{
    auto* set = new DemPropertySetIterator;
    // Without a header the set comes back empty, not null, so a caller can still append to it.
    if (!dataSet || !dataSet->header())
        return set;
    const DEMHeader& head = *dataSet->header();
    const DEMHeaderFields& f = head.fields();
    DemPropertySetIterator& s = *set;

    append<DemStringProperty>(s, kName, true, text(f.name));
    if (f.hasSECorner)
        append<DemLatLonProperty>(s, kSouthEastCorner, false, f.seLatitude.degrees, unsigned(f.seLatitude.minutes),
                                  f.seLatitude.seconds, f.seLongitude.degrees, unsigned(f.seLongitude.minutes),
                                  f.seLongitude.seconds);
    if (f.hasProcessCode)
        append<DemStringProperty>(s, kProcessCode, false, text(std::string(1, f.processCode)));
    if (f.hasSectionIndicator)
        append<DemStringProperty>(s, kSectionalIndicator, false, text(f.sectionIndicator));
    if (f.hasOriginCode)
        append<DemStringProperty>(s, kOriginCode, false, text(f.originCode));
    if (f.hasLevel)
        append<DemIntProperty>(s, kLevelCode, false, f.level);
    // These codes count from 0 as the options do (0 geographic, 1 UTM, 2 State Plane), so the code
    // serves as the index unchanged.
    appendChoice(s, kReferenceSystem, true, {19121, 19122, 19123}, 19120, f.refSystem);
    // Geographic coordinates have no zone, so the property appears only for the two zoned systems.
    if (f.refSystem == DEMHeader::UTM || f.refSystem == DEMHeader::StatePlane)
        append<DemIntProperty>(s, kZone, true, f.zone);
    AppendPointProp(set, f.xResolution, f.yResolution, kSpatialResolution, nameOf(kSpatialResolution),
                    nameOf(kSpatialResolution) + 1, true);
    appendChoice(s, kGroundUnits, true, {19111, 19112, 19113, 19114}, 19110, f.groundUnits);
    append<DemDoubleProperty>(s, kZResolution, true, double(f.zResolution));
    // Elevation unit codes start at 1 while options count from 0: code 1 picks 19112 and code 2
    // picks 19113, the same resources that ground unit codes 1 and 2 pick above.
    appendChoice(s, kElevationUnits, true, {19112, 19113}, 19110, f.elevUnits - 1);
    append<DemDoubleProperty>(s, kMinimumElevation, true, double(f.minElevation));
    append<DemDoubleProperty>(s, kMaximumElevation, true, double(f.maxElevation));
    // Relies on kCorner1 to kCorner4 being consecutive ids: i = 2 gives 13 + 2 = 15, which is
    // kCorner3, and the name resource follows from that id.
    for (int i = 0; i < 4; ++i) {
        const Id id = Id(kCorner1 + i);
        AppendPointProp(set, head.cornerPoint(i), id, nameOf(id), nameOf(id) + 1, true);
    }
    // The header keeps the angle in radians and the property shows degrees: pi / 2 becomes 90.
    append<DemDoubleProperty>(s, kRotationAngle, true, f.angle / std::numbers::pi * 180);
    // Presence is the whole value here: the property is true whenever it is appended, and a file
    // without the field simply lacks it.
    if (f.hasAccuracy)
        append<DemBooleanProperty>(s, kAccuracy, false, true);
    append<DemIntProperty>(s, kProfileCount, true, saturatedProduct(f.rows, f.columns));
    if (f.hasSourceDate)
        append<DemDateProperty>(s, kSourceDate, false, f.sourceDate);
    if (f.hasRevisionDate)
        append<DemDateProperty>(s, kRevisionDate, false, f.revisionDate);
    if (head.hasSuspectVoidFlag())
        appendSuspectVoid(s, head.suspectVoidFlag());
    // Datum codes start at 1, hence the subtraction here and for the horizontal datum: horizontal
    // code 4 selects index 3, resource 19164.
    if (f.hasVerticalDatum)
        appendChoice(s, kVerticalDatum, false, {19151, 19152, 19153}, 19150, f.verticalDatum - 1);
    if (f.hasHorizontalDatum)
        appendChoice(s, kHorizontalDatum, false, {19161, 19162, 19163, 19164, 19165, 19166}, 19160,
                     f.horizontalDatum - 1);
    if (f.hasDataEdition)
        append<DemIntProperty>(s, kDataEdition, false, f.dataEdition);
    if (f.hasPercentVoid)
        append<DemIntProperty>(s, kPercentVoid, false, f.percentVoid);
    if (f.hasVerticalDatumShift)
        append<DemDoubleProperty>(s, kVerticalDatumShift, false, double(f.verticalDatumShift));

    // Must agree with the samples that DemReadFileFrame delivers: floats for frame 0, bytes for
    // the gray frame.
    if (frameIndex == 0) {
        const DemTransparency transparency;
        const DemSampleFormat format(DemSampleFormat::kFloatingPoint);
        set->appendProperty(&transparency);
        set->appendProperty(&format);
    } else {
        const DemVizTransparency transparency(DemVizTransparency::kGrayAlphas);
        const DemSampleFormat format(DemSampleFormat::kUnsignedInteger);
        const DemAssociation association(DemAssociation::kAssociationNone, 0);
        set->appendProperty(&transparency);
        set->appendProperty(&format);
        set->appendProperty(&association);
    }
    const DemVoidData voidData;
    set->appendProperty(&voidData);
    // The correlation is a heap object, or null when there is none. The set keeps its own copy, so
    // the original is deleted here.
    if (DemCorrelation* correlation = DemCorrelation::createCorrelation(dataSet)) {
        set->appendProperty(correlation);
        delete correlation;
    }
    return set;
}

// Leaves out fields that describe the raster and its coordinate system, such as corners,
// resolution, units and elevation range, so the template holds no value for them. Of the header
// fields offered, only the name is marked required.
DemPropertySetIterator* DemPropertySetIterator::createNewIterator()
{
    auto* set = new DemPropertySetIterator;
    DemPropertySetIterator& s = *set;
    append<DemStringProperty>(s, kName, true, Ovin::AsciiStringBuffer());
    append<DemLatLonProperty>(s, kSouthEastCorner, false, 0, 0u, 0.0, 0, 0u, 0.0);
    for (Id id : {kProcessCode, kSectionalIndicator, kOriginCode})
        append<DemStringProperty>(s, id, false, Ovin::AsciiStringBuffer());
    append<DemIntProperty>(s, kLevelCode, false, 0);
    append<DemBooleanProperty>(s, kAccuracy, false, false);
    append<DemDateProperty>(s, kSourceDate, false, 0);
    append<DemDateProperty>(s, kRevisionDate, false, 0);
    // Index 0 preselects the first of the four options, resource 19170.
    appendSuspectVoid(s, 0);
    append<DemIntProperty>(s, kDataEdition, false, 0);
    append<DemDoubleProperty>(s, kVerticalDatumShift, false, 0.0);
    const DemCorrelation correlation;
    set->appendProperty(&correlation);
    const DemVoidData voidData;
    set->appendProperty(&voidData);
    return set;
}
