#pragma once

#include <ovin/base/CopyCloned.h>

// Properties of one plain value: flags, numbers with limits, texts, dates, sample formats and raw numbers.
// Codecs derive their own classes from these and set the identifier, texts and usage in their constructors.

#include <ovin/base/Export.h>
#include <ovin/base/StringBuffer.h>
#include <ovin/codec/FormatCodecPropertyInterface.h>

namespace Ovin {

class OVIN_API FormatCodecBooleanProperty
    : public Ovin::CopyCloned<FormatCodecBooleanProperty, FormatCodecPropertyInterface> {
public:
    explicit FormatCodecBooleanProperty(bool value);

    void setValue(bool value) { value_ = value; }
    void getValue(bool& value) const { value = value_; }
    bool getDefaultValue(bool& value) const
    {
        value = default_;
        return true;
    }

private:
    bool default_;
    bool value_;
};

/// An int held between limits; values outside them are refused.
class OVIN_API FormatCodecIntProperty : public Ovin::CopyCloned<FormatCodecIntProperty, FormatCodecPropertyInterface> {
public:
    FormatCodecIntProperty(int minimum, int maximum, int defaultValue);

    virtual void getDefaultValue(int& value) const { value = default_; }
    virtual int getValue() const { return value_; }
    /// Stores `value` only when minimum <= value <= maximum.
    virtual bool setValue(int value);
    virtual void getPropertyLimits(int& minimum, int& maximum) const;

private:
    int value_;
    int default_;
    int maximum_;
    int minimum_;
};

/// A double held between limits; values outside them, and NaN, are refused.
class OVIN_API FormatCodecDoubleProperty
    : public Ovin::CopyCloned<FormatCodecDoubleProperty, FormatCodecPropertyInterface> {
public:
    FormatCodecDoubleProperty(const double& minimum, const double& maximum, const double& defaultValue);

    virtual void getDefaultValue(double& value) const { value = default_; }
    virtual bool setValue(const double& value);
    virtual void getValue(double& value) const { value = value_; }
    virtual void getPropertyLimits(double& minimum, double& maximum) const;

protected:
    /// For codecs whose limits and default are known only after construction; the value stays.
    void changeLimits(double minimum, double maximum)
    {
        minimum_ = minimum;
        maximum_ = maximum;
    }
    void changeDefault(double value) { default_ = value; }

private:
    double default_;
    double maximum_;
    double minimum_;
    double value_;
};

/// A text. The maximum byte count is advice for writers; the property does not enforce it.
class OVIN_API FormatCodecStringProperty
    : public Ovin::CopyCloned<FormatCodecStringProperty, FormatCodecPropertyInterface> {
public:
    FormatCodecStringProperty(const StringBuffer& defaultValue, int maximumBytes);

    virtual void getDefaultValue(StringBuffer& value) const { value = default_; }
    virtual void getValue(StringBuffer& value) const { value = value_; }
    /// Stores the text; true when it has bytes.
    virtual bool setValue(const StringBuffer& value);
    virtual int maximumStringBytes() const { return maximumBytes_; }
    virtual int getStringType() const { return stringType_; }

protected:
    /// For codecs whose bound and default are known only after construction; the value stays.
    void changeMaximumBytes(int bytes) { maximumBytes_ = bytes; }
    void changeDefault(const StringBuffer& text) { default_ = text; }

private:
    StringBuffer default_;
    StringBuffer value_;
    int maximumBytes_;
    int stringType_ = 0;
};

/// A date of a year, a year and month, or a full date.
class OVIN_API FormatCodecDateProperty
    : public Ovin::CopyCloned<FormatCodecDateProperty, FormatCodecPropertyInterface> {
public:
    enum DateType : int { kFullDate = 0, kYearAndMonth = 1, kYearOnly = 2 };

    /// A year only when month and day are below 1; year and month when the month is at least 1 and the day 0;
    /// a full date otherwise.
    FormatCodecDateProperty(const int& year, const int& month, const int& day);
    /// Day -1: a year only when the month is below 1.
    FormatCodecDateProperty(const int& year, const int& month);
    explicit FormatCodecDateProperty(const int& year);

    int year() const { return year_; }
    int month() const { return month_; }
    int day() const { return day_; }
    DateType dateType() const { return dateType_; }
    bool hasDay() const { return dateType_ == kFullDate; }
    bool hasMonth() const { return dateType_ == kFullDate || dateType_ == kYearAndMonth; }

private:
    void init();

    DateType dateType_;
    int year_;
    int month_;
    int day_;
};

/// How the samples of an image are to be read.
class OVIN_API FormatCodecSampleFormatProperty
    : public Ovin::CopyCloned<FormatCodecSampleFormatProperty, FormatCodecPropertyInterface> {
public:
    enum SampleFormat : int { kUnsignedInteger = 0, kSignedInteger = 1, kFloatingPoint = 2 };

    explicit FormatCodecSampleFormatProperty(SampleFormat value);
    FormatCodecSampleFormatProperty(SampleFormat defaultValue, SampleFormat value);

    void setValue(SampleFormat value) { value_ = value; }
    void getValue(SampleFormat& value) const { value = value_; }
    SampleFormat getValue() const { return value_; }
    void getDefaultValue(SampleFormat& value) const { value = default_; }

private:
    SampleFormat default_;
    SampleFormat value_;
};

/// One number of a chosen width, such as the value that marks missing data.
class OVIN_API FormatCodecVoidDataProperty
    : public Ovin::CopyCloned<FormatCodecVoidDataProperty, FormatCodecPropertyInterface> {
public:
    enum DataType : int { kNone = 0, kShort = 1, kInt = 2, kFloat = 3, kDouble = 4 };

    FormatCodecVoidDataProperty();

    /// Chooses the width; the value is then read and written as that type.
    virtual bool setDataType(DataType type);
    DataType dataType() const { return valueType_; }
    /// Each answers false, leaving the value alone, when the chosen type is another.
    bool getValue(short& value) const;
    bool setValue(short value);
    bool getValue(int& value) const;
    bool setValue(int value);
    bool getValue(float& value) const;
    bool setValue(float value);
    bool getValue(double& value) const;
    bool setValue(double value);

private:
    DataType valueType_ = kNone;
    union {
        short asShort;
        int asInt;
        float asFloat;
        double asDouble;
    } value_{};
};

/// A text naming the reference of a multispectral image.
class OVIN_API FormatCodecMultispectralReferenceName
    : public Ovin::CopyCloned<FormatCodecMultispectralReferenceName, FormatCodecStringProperty> {
public:
    explicit FormatCodecMultispectralReferenceName(const StringBuffer& name);
};

} // namespace Ovin
