#pragma once

#include <ovin/base/Export.h>
#include <ovin/base/StringBuffer.h>

// Exceptions are made with new and thrown as pointers. The static type of the thrown pointer decides which
// handlers see it; the catcher deletes the object through its virtual destructor, also when it carries on.

namespace Ovin {

/// The root of the library's exceptions: a message, which callers may compare, and the cause beside it.
class OVIN_API OVINException {
public:
    OVINException();
    explicit OVINException(const StringBuffer& message);
    OVINException(const OVINException& other);
    OVINException& operator=(const OVINException& other) = default;
    virtual ~OVINException();

    virtual StringBuffer& getMessage();
    const StringBuffer& getMessage() const { return message_; }
    /// Why it was thrown, in 8-bit words a person can act on: the file and the system's error, the region and the
    /// size, the layout or the damage found. Empty where the message says all there is.
    const StringBuffer& getCause() const { return cause_; }
    /// Replaces the cause; the thrower sets it, or a caller that passes the exception on and knows more.
    void setCause(const StringBuffer& cause) { cause_ = cause; }

private:
    StringBuffer message_;
    StringBuffer cause_;
};

/// A failure of the run time or of the session's system resources.
class OVIN_API SystemException : public OVINException {
public:
    enum ExceptionType : int {
        kInvalidPageVolume = 2, ///< "Invalid Page Volume": the session has no default paging system
    };

    SystemException(const StringBuffer& message, ExceptionType type);
    SystemException(const SystemException& other);
    ~SystemException() override;

    virtual ExceptionType getExceptionType() const;

private:
    ExceptionType type_;
};

/// A setting that cannot be changed now.
class OVIN_API OVINSettingsException : public OVINException {
public:
    enum ExceptionType : int {
        kImagesExist = 0, ///< "Must be called before loading any images"
    };

    OVINSettingsException(const StringBuffer& message, ExceptionType type);
    OVINSettingsException(const OVINSettingsException& other);
    ~OVINSettingsException() override;

    virtual ExceptionType getExceptionType() const;

private:
    ExceptionType type_;
};

} // namespace Ovin
