#pragma once

#include <ovin/base/Export.h>
#include <ovin/base/OVINException.h>

namespace Ovin {

/// A file could not be made, written or read.
class OVIN_API FileIOException : public OVINException {
public:
    enum ExceptionType : int {
        kPagingFailure0 = 1,      ///< "Unable to create temporary file", from the paging system's failure type 0
        kPagingFailure1 = 3,      ///< the same, from its failure type 1
        kSideFileWrite = 5,       ///< a side file could not be created or written
        kPagingFailure2 = 9,      ///< "Unable to create temporary file", from the paging system's failure type 2
        kPagingFailureOther = 10, ///< the same, from any other failure type
        kSwapTransfer = 11,       ///< a swap file could not be read or written, or a tile in it was lost
    };

    FileIOException(const StringBuffer& message, ExceptionType type);
    FileIOException(const FileIOException& other);
    ~FileIOException() override;

    virtual ExceptionType getExceptionType() const;

private:
    ExceptionType type_;
};

} // namespace Ovin
