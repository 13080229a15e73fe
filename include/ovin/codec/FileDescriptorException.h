#pragma once

#include <ovin/base/Export.h>
#include <ovin/base/OVINException.h>

namespace Ovin {

/// What file read and write descriptors throw, by pointer; the catcher deletes it.
class OVIN_API FileDescriptorException : public OVINException {
public:
    enum ExceptionType : int {
        kCannotOpen = 0,     ///< no codec, or the codec cannot open the file
        kNoStreams = 1,      ///< the codec cannot read data streams
        kInvalidSource = 3,  ///< a stream descriptor copied, or a frame whose pixel layout has no model
        kInvalidRequest = 4, ///< an empty path, no codec found, or a writer without output
    };

    FileDescriptorException(const StringBuffer& message, ExceptionType type);
    FileDescriptorException(const FileDescriptorException& other);
    ~FileDescriptorException() override;

    virtual ExceptionType getExceptionType() const;

private:
    ExceptionType type_;
};

} // namespace Ovin
