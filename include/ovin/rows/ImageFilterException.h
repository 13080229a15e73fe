#pragma once

#include <ovin/base/Export.h>
#include <ovin/base/OVINException.h>

namespace Ovin {

/// A misuse of an image filter: asked before it was set up, set up twice, or without the inputs it needs. Thrown as
/// a pointer; the catcher deletes it. The filter is left as it was.
class OVIN_API ImageFilterException : public OVINException {
public:
    enum ExceptionType : int {
        kNotInitialized = 0,     ///< "Init has not been called"
        kNoValidInputs = 1,      ///< "No valid inputs"
        kStageFailure = 2,       ///< named after the stage that failed
        kTooManyInputs = 3,      ///< "Too many connected inputs"
        kAlreadyInitialized = 4, ///< "Init has already been called"
    };

    ImageFilterException(const StringBuffer& message, ExceptionType type);
    ImageFilterException(const ImageFilterException& other);
    ~ImageFilterException() override;

    virtual ExceptionType getExceptionType() const;

private:
    ExceptionType type_;
};

} // namespace Ovin
