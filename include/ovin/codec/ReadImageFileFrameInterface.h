#pragma once

#include <ovin/base/Export.h>
#include <ovin/base/Extents.h>
#include <ovin/base/Orientation.h>
#include <ovin/codec/PropertyIdentifier.h>
#include <ovin/pixel/DataModelAttributes.h>

namespace Ovin {

class FormatCodecPropertyInterface;
class FormatCodecPropertySetIterator;
class RowIteratorInterface;
class StringBuffer;

/// One frame of an opened image file: its size, pixel layout, palette, properties and rows. A frame that
/// reads tiles straight from the file also derives from `DirectTileReadInterface`; one with reduced
/// resolutions from `SubSamplingInterface`.
class OVIN_API ReadImageFileFrameInterface {
public:
    enum AccessMethod : int {
        kAccessRows = 0,          ///< the whole frame row by row; every frame supports it
        kAccessDirectTiles = 1,   ///< tiles straight from the file
        kAccessSubRegion = 2,     ///< rows of a region, through `SubRegionRowIteratorInterface`
        kAccessReducedRegion = 3, ///< a region at reduced resolution, through `SubSamplingRowIteratorInterface`
    };

    virtual ~ReadImageFileFrameInterface() = default;

    virtual bool isSupportedAccessMethod(AccessMethod method) const = 0;
    /// The frame's number in its file.
    virtual int index() const = 0;
    /// Height first.
    virtual void dimensions(int& rows, int& columns) const = 0;
    virtual DataModelAttributes::DataModelType dataModel() const = 0;
    virtual DataModelAttributes::BitsPerPixel bitsPerPixel() const = 0;
    virtual int bitsUsedPerPixel() const = 0;
    virtual DataModelAttributes::DataType dataType() const = 0;
    virtual DataModelAttributes::BitFields bitFields() const = 0;
    /// How the stored rows lie; `kOrientationNormal` when upright.
    virtual Orientation dataOrientation() = 0;
    virtual int numPaletteEntries() = 0;
    /// Fills `count` entries of three bytes: red, green, blue.
    virtual void getPaletteEntries(int count, unsigned char* rgb) = 0;
    /// A new iterator over the whole frame; the caller deletes it before the frame. For frames with access
    /// method 2 it is a `SubRegionRowIteratorInterface`.
    virtual RowIteratorInterface* getRowIterator() = 0;
    /// Whether the frame can deliver square tiles of `size` pixels; `provided` is not used.
    virtual bool canProvideTileSize(int size, int* provided) const = 0;
    /// A new iterator holding clones of the frame's properties.
    virtual FormatCodecPropertySetIterator* newPropertySetIterator() = 0;
    /// A new clone of the matching property, or null.
    virtual FormatCodecPropertyInterface* getProperty(PropertyIdentifier identifier) = 0;
    virtual FormatCodecPropertyInterface* getProperty(const StringBuffer& name) = 0;

protected:
    ReadImageFileFrameInterface() = default;
    ReadImageFileFrameInterface(const ReadImageFileFrameInterface&) = default;
    ReadImageFileFrameInterface& operator=(const ReadImageFileFrameInterface&) = default;
};

/// Second base of frames that deliver reduced resolutions.
class OVIN_API SubSamplingInterface {
public:
    virtual ~SubSamplingInterface() = default;

    /// For a region of the full-resolution frame and a wanted output size: the size the frame delivers at its
    /// nearest reduced level (`available`) and the size to ask `setScaledSize` for (`readSize`). False
    /// without an answer.
    virtual bool getAvailableResolution(const Size& region, const Size& wanted, Size& available, Size& readSize) = 0;

protected:
    SubSamplingInterface() = default;
    SubSamplingInterface(const SubSamplingInterface&) = default;
    SubSamplingInterface& operator=(const SubSamplingInterface&) = default;
};

} // namespace Ovin
