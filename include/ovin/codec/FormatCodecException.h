#pragma once

#include <ovin/base/Export.h>
#include <ovin/base/OVINException.h>

namespace Ovin {

/// What the codecs' readers and writers throw, by pointer; the catcher deletes it.
class OVIN_API FormatCodecException : public OVINException {
public:
    enum ExceptionType : int {
        kInvalidWriteRequest = 0,          ///< "NULL parameter", "Invalid Frame Attributes", "Could not build DEM"
        kRequiredPropertiesNotSet = 1,     ///< "Required Properties Not Set"
        kInvalidRowIteratorDimensions = 2, ///< "Invalid RowIterator dimensions"
        kRowIteratorMismatch = 3,          ///< "RowIterator-Set Parameters mismatch"
        kMultipleFramesNotSupported = 5,   ///< "DEM does not support multiple frames"
        kInvalidParameter = 6,             ///< "Invalid parameter"
        kInvalidPixelLayout = 7, ///< "Invalid bits used per pixel", "Invalid Bits Per Pixel", "Unsupported data model"
        kCorruptImageFile = 8,   ///< "Corrupt image file", "Unable to read PNG IHDR"
        kUnsupportedDataModel = 10, ///< "Unsupported data model type", "Unsupported palette"
    };

    FormatCodecException(const StringBuffer& message, ExceptionType type);
    FormatCodecException(const FormatCodecException& other);
    FormatCodecException& operator=(const FormatCodecException& other) = default;
    ~FormatCodecException() override;

    virtual ExceptionType getExceptionType() const;

private:
    ExceptionType type_;
};

} // namespace Ovin
