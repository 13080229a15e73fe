#pragma once

#include "sid/support/Status.h"

#include <memory>

// A process-wide store in which a failing operation leaves the parameters of its error for a caller to
// read back. Inactive until `initialize()`; pushes then do nothing. No lock: callers serialise whole
// push and pop sequences.

namespace Sid {

class FileSpec;

/// One value of the store. The kind codes are those that `pop...` expects.
class Record {
public:
    enum Kind : int { kStatus = 2, kUint32 = 3, kInt32 = 4, kDouble = 5, kString = 6, kFileSpec = 7 };
    explicit Record(Kind kind) : kind_(kind) {}
    virtual ~Record() = default;
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

class UtilStatusData {
public:
    static Status initialize();
    static Status terminate();
    static bool isActive();
    static void clear();

    static void pushBegin(Status status);
    static void pushUint32(unsigned int value);
    static void pushInt32(int value);
    static void pushDouble(double value);
    static void pushString(const char* text);
    static void pushFileSpec(const FileSpec& spec);
    static void pushEnd();

    static Status popBegin(Status& status);
    static Status popUint32(unsigned int& value);
    static Status popInt32(int& value);
    static Status popDouble(double& value);
    /// The caller releases the text with array delete; null when the record held none.
    static Status popString(char*& text);
    static Status popFileSpec(FileSpec& spec);
    static Status popEnd();
    static Status popRemainder();
};

} // namespace Sid
