#pragma once

#include <ovin/base/Export.h>
#include <ovin/base/OVINException.h>

namespace Ovin {

/// A failed operation on an image. Thrown by pointer; the catcher deletes it.
class OVIN_API ImageException : public OVINException {
public:
    enum ExceptionType : int {
        kRegionOutOfBounds = 0, ///< a region that leaves the image
        kNoConversion = 1,      ///< no conversion between two models, or a model change that cannot be made
        kReactorsUnsupported = 2,
        kBlendNeedsRgb = 3,  ///< blending into an image that is not RGB
        kBadClearColor = 4,  ///< a clear colour of another pixel type
        kNotConstructed = 5, ///< an operation on an empty image
    };

    ImageException(const StringBuffer& message, ExceptionType type);
    ImageException(const ImageException& other);
    ~ImageException() override;
    virtual ExceptionType getExceptionType() const;

private:
    ExceptionType type_;
};

/// An image that could not be made. Thrown by pointer; the catcher deletes it.
class OVIN_API ImageConstructionException : public OVINException {
public:
    enum ExceptionType : int {
        kIncompatibleTileSize = 0, ///< a tile size (or pixel size) that tiles cannot have
        kClearColorType = 1,       ///< a clear colour of another pixel type than the model's
        kBadSize = 2,              ///< a width or height not above 0, too large, or a grid that cannot be addressed
        kNotCopyable = 3,          ///< copying an image of a kind that cannot be copied
        kSourceLocked = 4,         ///< the source of a copy could not be locked
        kNoPagingGroup = 5,        ///< no paging group for the tiles, or caller memory too small
        kStrideTooSmall = 6,
        kNullMemory = 7,
    };

    ImageConstructionException(const StringBuffer& message, ExceptionType type);
    ImageConstructionException(const ImageConstructionException& other);
    ~ImageConstructionException() override;
    virtual ExceptionType getExceptionType() const;

private:
    ExceptionType type_;
};

} // namespace Ovin
