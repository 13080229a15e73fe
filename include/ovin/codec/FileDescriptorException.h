#pragma once

#include <ovin/base/Export.h>
#include <ovin/base/OVINException.h>

namespace Ovin {

/// What file read and write descriptors throw, by pointer; the catcher deletes it.
class OVIN_API FileDescriptorException : public OVINException {
public:
    enum ExceptionType : int {
        kCannotOpen = 0,     ///< the caller named a null codec, or the codec cannot open the file or stream
        kNoStreams = 1,      ///< the codec cannot read data streams
        kInvalidSource = 3,  ///< a stream descriptor copied, or a 16-bit RGB frame that is not of bit fields
        kInvalidRequest = 4, ///< an empty path; no registered codec reads the file, also when it is missing;
                             ///< a writer without output, or whose codec cannot write the stream
    };

    FileDescriptorException(const StringBuffer& message, ExceptionType type);
    FileDescriptorException(const FileDescriptorException& other);
    ~FileDescriptorException() override;

    virtual ExceptionType getExceptionType() const;

private:
    ExceptionType type_;
};

} // namespace Ovin
