#pragma once

#include <ovin/base/Export.h>
#include <ovin/codec/PropertyIdentifier.h>
#include <ovin/pixel/DataModelAttributes.h>

namespace Ovin {

class FormatCodecPropertyInterface;
class FormatCodecPropertySetIterator;
class StringBuffer;

/// One frame of an image file being written. The write path sets the data model, the dimensions, the bits
/// per pixel and the bits used, in that order, before it writes.
class OVIN_API WriteImageFileFrameInterface {
public:
    virtual ~WriteImageFileFrameInterface() = default;

    /// Height first.
    virtual void setDimensions(int rows, int columns) = 0;
    virtual void setDataModel(DataModelAttributes::DataModelType model) = 0;
    /// A bit count: 1, 8, 16, 32 or 64.
    virtual void setBitsPerPixel(int bits) = 0;
    virtual void setBitsUsedPerPixel(int bits) = 0;
    virtual void setNumPaletteEntries(int count) = 0;
    /// Three bytes an entry: red, green, blue.
    virtual void setPaletteEntries(const unsigned char* rgb) = 0;
    /// A new iterator of clones of the frame's settable properties.
    virtual FormatCodecPropertySetIterator* newPropertySetIterator() = 0;
    /// A new clone of the matching property, or null.
    virtual FormatCodecPropertyInterface* getProperty(PropertyIdentifier identifier) = 0;
    virtual FormatCodecPropertyInterface* getProperty(const StringBuffer& name) = 0;
    /// Takes a copy of the property's value; false when the codec does not accept the property or the value.
    virtual bool setProperty(const FormatCodecPropertyInterface* property) = 0;
    /// Every property back to its default.
    virtual void resetProperties() = 0;
    virtual bool requiredPropertiesSet() const = 0;

protected:
    WriteImageFileFrameInterface() = default;
    WriteImageFileFrameInterface(const WriteImageFileFrameInterface&) = default;
    WriteImageFileFrameInterface& operator=(const WriteImageFileFrameInterface&) = default;
};

} // namespace Ovin
