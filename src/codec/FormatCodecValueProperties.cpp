/*
 * Implements the properties that hold a single value: boolean, number, string, date, sample format
 * and a tagged raw number. Constructors set the data type by which a reader can pick the matching
 * class, and most keep a default beside the current value. Numeric setters refuse a value outside
 * their limits, and the raw number answers only to the type it is currently tagged with.
 */
#include <ovin/codec/FormatCodecPropertyInterface.h>
#include <ovin/codec/FormatCodecValueProperties.h>
#include <ovin/codec/OvinResourceFinder.h>

namespace Ovin {

FormatCodecPropertyInterface::~FormatCodecPropertyInterface() = default;

void FormatCodecPropertyInterface::setTexts(unsigned nameId, unsigned descriptionId)
{
    OvinResourceFinder::formatLoadString(nameId, name_);
    OvinResourceFinder::formatLoadString(descriptionId, description_);
}

FormatCodecBooleanProperty::FormatCodecBooleanProperty(bool value) : default_(value), value_(value)
{
    dataType_ = kDataBoolean;
    level_ = 1;
}

// The default is stored as given; limits are applied only in setValue.
FormatCodecIntProperty::FormatCodecIntProperty(int minimum, int maximum, int defaultValue)
    : value_(defaultValue), default_(defaultValue), maximum_(maximum), minimum_(minimum)
{
    dataType_ = kDataInt;
    level_ = 1;
}

bool FormatCodecIntProperty::setValue(int value)
{
    // Both limits are allowed values: with 0 to 100, 100 is stored while 101 is refused and the
    // old value stays.
    if (value < minimum_ || value > maximum_)
        return false;
    value_ = value;
    return true;
}

void FormatCodecIntProperty::getPropertyLimits(int& minimum, int& maximum) const
{
    minimum = minimum_;
    maximum = maximum_;
}

FormatCodecDoubleProperty::FormatCodecDoubleProperty(const double& minimum, const double& maximum,
                                                     const double& defaultValue)
    : default_(defaultValue), maximum_(maximum), minimum_(minimum), value_(defaultValue)
{
    dataType_ = kDataDouble;
    level_ = 1;
}

bool FormatCodecDoubleProperty::setValue(const double& value)
{
    // Written so that NaN fails both comparisons and is refused.
    if (!(value >= minimum_ && value <= maximum_))
        return false;
    value_ = value;
    return true;
}

void FormatCodecDoubleProperty::getPropertyLimits(double& minimum, double& maximum) const
{
    minimum = minimum_;
    maximum = maximum_;
}

FormatCodecStringProperty::FormatCodecStringProperty(const StringBuffer& defaultValue, int maximumBytes)
    : default_(defaultValue), value_(defaultValue), maximumBytes_(maximumBytes)
{
    dataType_ = kDataString;
    level_ = 1;
}

bool FormatCodecStringProperty::setValue(const StringBuffer& value)
{
    // The assignment comes first, so the old value is gone even when the result is false. The
    // result says whether the stored buffer has data.
    value_ = value;
    return value_.data() != nullptr;
}

FormatCodecDateProperty::FormatCodecDateProperty(const int& year, const int& month, const int& day)
    : year_(year), month_(month), day_(day)
{
    init();
    // Parts that are missing decide the kind: month 0 with day 0 is a year alone, and month 5 with
    // day 0 is a year and month.
    if (month < 1 && day < 1)
        dateType_ = kYearOnly;
    else if (month >= 1 && day == 0)
        dateType_ = kYearAndMonth;
    else
        dateType_ = kFullDate;
}

FormatCodecDateProperty::FormatCodecDateProperty(const int& year, const int& month)
    : dateType_(month < 1 ? kYearOnly : kYearAndMonth), year_(year), month_(month), day_(-1)
{
    init();
}

FormatCodecDateProperty::FormatCodecDateProperty(const int& year)
    : dateType_(kYearOnly), year_(year), month_(-1), day_(-1)
{
    init();
}

void FormatCodecDateProperty::init()
{
    dataType_ = kDataDate;
    level_ = 1;
}

// With a single argument the default and the current value start out the same.
FormatCodecSampleFormatProperty::FormatCodecSampleFormatProperty(SampleFormat value)
    : FormatCodecSampleFormatProperty(value, value)
{}

FormatCodecSampleFormatProperty::FormatCodecSampleFormatProperty(SampleFormat defaultValue, SampleFormat value)
    : default_(defaultValue), value_(value)
{
    identifier_ = kPropertySampleFormat;
    dataType_ = kDataStructured;
    level_ = 1;
}

FormatCodecVoidDataProperty::FormatCodecVoidDataProperty()
{
    identifier_ = kPropertyVoidData;
    dataType_ = kDataRaw;
    usage_ = kUsageReadWrite;
    level_ = 1;
}

// Changes only the tag, and with it which getValue and setValue overloads work. The stored number
// isn't converted, so set the value again after changing the type.
bool FormatCodecVoidDataProperty::setDataType(DataType type)
{
    valueType_ = type;
    return true;
}

bool FormatCodecVoidDataProperty::getValue(short& value) const
{
    // The tag must match exactly; a short isn't widened for a caller asking for an int, and
    // `value` stays untouched on refusal.
    if (valueType_ != kShort)
        return false;
    value = value_.asShort;
    return true;
}

bool FormatCodecVoidDataProperty::setValue(short value)
{
    if (valueType_ != kShort)
        return false;
    value_.asShort = value;
    return true;
}

bool FormatCodecVoidDataProperty::getValue(int& value) const
{
    if (valueType_ != kInt)
        return false;
    value = value_.asInt;
    return true;
}

bool FormatCodecVoidDataProperty::setValue(int value)
{
    // Storing doesn't retag the property, so setDataType has to come first.
    if (valueType_ != kInt)
        return false;
    value_.asInt = value;
    return true;
}

bool FormatCodecVoidDataProperty::getValue(float& value) const
{
    if (valueType_ != kFloat)
        return false;
    value = value_.asFloat;
    return true;
}

bool FormatCodecVoidDataProperty::setValue(float value)
{
    if (valueType_ != kFloat)
        return false;
    value_.asFloat = value;
    return true;
}

bool FormatCodecVoidDataProperty::getValue(double& value) const
{
    if (valueType_ != kDouble)
        return false;
    value = value_.asDouble;
    return true;
}

bool FormatCodecVoidDataProperty::setValue(double value)
{
    // The argument's C++ type picks the overload: setValue(1.5) arrives here and fails on a
    // property tagged kFloat, which needs 1.5f.
    if (valueType_ != kDouble)
        return false;
    value_.asDouble = value;
    return true;
}

FormatCodecMultispectralReferenceName::FormatCodecMultispectralReferenceName(const StringBuffer& name)
    : CopyCloned(name, 0)
{
    identifier_ = kPropertyMultispectralReferenceName;
    // Runs after the base constructor, so this level replaces whatever level was set there.
    level_ = 3;
}

} // namespace Ovin
