#pragma once

#include <ovin/base/Export.h>
#include <ovin/base/StringBuffer.h>
#include <ovin/codec/PropertyIdentifier.h>

namespace Ovin {

/// A typed codec property: what a reader reports of a file or a writer accepts. Frames, descriptors, sets and
/// iterators hand out clones; whoever receives a clone owns it and deletes it through this base.
class OVIN_API FormatCodecPropertyInterface {
public:
    using PropertyIdentifier = Ovin::PropertyIdentifier;

    /// The kind of value a property carries.
    enum DataType : int {
        kDataRaw = 0,          ///< raw data, such as arrays and private tags
        kDataNone = 1,         ///< no value of its own: void properties and members of exclusive sets
        kDataBoolean = 2,      ///< bool
        kDataInt = 3,          ///< int
        kDataDouble = 4,       ///< double
        kDataString = 5,       ///< text
        kDataInclusiveSet = 6, ///< a set whose members apply together
        kDataExclusiveSet = 7, ///< a set of which one member is chosen
        kDataDate = 8,         ///< a date
        kDataStructured = 9,   ///< more than one plain value
    };
    /// Who uses the property.
    enum Usage : int {
        kUsageUnset = -1,
        kUsageRead = 1,      ///< reported by readers only
        kUsageReadWrite = 2, ///< read and written
        kUsageWrite = 3,     ///< taken by writers only
    };

    virtual ~FormatCodecPropertyInterface();

    /// A new copy of the whole object, owned by the caller.
    virtual FormatCodecPropertyInterface* clone() const = 0;
    virtual PropertyIdentifier getIdentifier() const { return identifier_; }
    virtual int getDataType() const { return dataType_; }
    virtual bool isRequired() const { return required_; }
    virtual bool isContextSensitive() const { return contextSensitive_; }
    virtual const StringBuffer& getDescription() const { return description_; }
    virtual const StringBuffer& getName() const { return name_; }
    virtual int getUsage() const { return usage_; }
    virtual int getLevel() const { return level_; }

protected:
    FormatCodecPropertyInterface() = default;
    FormatCodecPropertyInterface(const FormatCodecPropertyInterface& other) = default;
    FormatCodecPropertyInterface& operator=(const FormatCodecPropertyInterface& other) = default;

    /// Loads the name and description from resource texts.
    void setTexts(unsigned nameId, unsigned descriptionId);

    PropertyIdentifier identifier_ = kPropertyCodecSpecific;
    int dataType_ = kDataRaw;
    bool required_ = false;
    bool contextSensitive_ = false;
    StringBuffer name_;
    StringBuffer description_;
    int usage_ = kUsageUnset;
    int level_ = -1;
};

} // namespace Ovin
