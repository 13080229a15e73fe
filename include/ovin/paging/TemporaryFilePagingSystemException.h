#pragma once

#include <ovin/base/Export.h>
#include <ovin/base/OVINException.h>

namespace Ovin {

/// The swap pager has no swap file to work in. Thrown by pointer; the catcher deletes it.
class OVIN_API TemporaryFilePagingSystemException : public OVINException {
public:
    enum ExceptionType : int {
        kFileNotCreated = 0, ///< the swap file could not be created
        kTooLittleSpace = 1, ///< the swap file's disk has less free room than the size asked
        kSwapFull = 2,       ///< no swap file has room for another row of tiles, and no further one was offered
        kInvalidBlock = 3,   ///< a group or block id that names none
    };

    TemporaryFilePagingSystemException(const StringBuffer& message, ExceptionType type);
    TemporaryFilePagingSystemException(const TemporaryFilePagingSystemException& other);
    ~TemporaryFilePagingSystemException() override;
    virtual ExceptionType getExceptionType() const;

private:
    ExceptionType type_;
};

} // namespace Ovin
