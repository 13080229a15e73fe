#pragma once

#include <ovin/base/Export.h>

namespace Ovin {

/// One asynchronous read or write of the run time. The submitting thread owns the ticket until it gives it back
/// with `RunTimeInterface::releaseIOTicket`; the buffer must stay valid until then.
class OVIN_API FileIOTicket {
public:
    enum Status : int {
        kFailed = 0,    ///< `error()` says why
        kCompleted = 1, ///< redeemed, every byte transferred
        kPending = 2,   ///< submitted and not yet redeemed
    };
    enum FileIOError : int {
        kNoError = 0,
        kUnknownFile = 1,    ///< the file id names no open file
        kInvalidRequest = 2, ///< refused, for instance for a position the file cannot have
        kTransferFailed = 4, ///< the system refused the request, or it failed or stopped short
    };

    virtual ~FileIOTicket() = default;
    FileIOTicket(const FileIOTicket&) = delete;
    FileIOTicket& operator=(const FileIOTicket&) = delete;

    /// The buffer of the request; null once the ticket is back in the pool.
    virtual void* result() const = 0;
    /// Waits for the request and answers whether it succeeded: a write wrote every byte, and a read filled the
    /// buffer, with zeros where it ran past the end of the file. The time-out is not used. Asking again answers
    /// the same without waiting.
    virtual bool redeem(int timeout) = 0;
    /// Asks the system to cancel a request that has not been seen to finish; the ticket must still be redeemed.
    virtual void abandon() = 0;
    virtual Status status() const = 0;
    virtual FileIOError error() const = 0;

protected:
    FileIOTicket() = default;
};

} // namespace Ovin
