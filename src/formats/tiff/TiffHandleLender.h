#pragma once

#include "formats/tiff/TiffHandle.h"

#include <tiffio.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

/// Handles of one directory of a file, each lent to one thread at a time. A handle keeps the state of one reader,
/// but handles are independent of one another, so threads that hold one each decode side by side. Handles are
/// opened when a thread first finds none idle, and a few are kept for later loans.
class TiffHandleLender {
public:
    /// `jpegColour` asks JPEG-compressed YCbCr data for RGB, as the frame's own handle does.
    TiffHandleLender(std::string path, tdir_t directory, bool jpegColour);
    ~TiffHandleLender();
    TiffHandleLender(const TiffHandleLender&) = delete;
    TiffHandleLender& operator=(const TiffHandleLender&) = delete;

    /// A handle with the bytes its borrower decodes into, kept with it so that no read allocates them anew.
    struct Lent {
        std::unique_ptr<TiffHandle> handle;
        std::vector<unsigned char> scratch;
        std::vector<unsigned char> raw; ///< the stored bytes of what is decoded into `scratch`
    };

    /// One handle, given back when the loan ends.
    class Loan {
    public:
        Loan(TiffHandleLender& lender, Lent lent) : lender_(lender), lent_(std::move(lent)) {}
        ~Loan() { lender_.giveBack(std::move(lent_)); }
        Loan(const Loan&) = delete;
        Loan& operator=(const Loan&) = delete;

        /// Null when the file could not be opened again.
        TIFF* get() const { return lent_.handle ? lent_.handle->get() : nullptr; }
        std::vector<unsigned char>& scratch() { return lent_.scratch; }
        std::vector<unsigned char>& raw() { return lent_.raw; }

    private:
        TiffHandleLender& lender_;
        Lent lent_;
    };

    Loan borrow();

private:
    void giveBack(Lent lent);

    std::string path_;
    tdir_t directory_;
    bool jpegColour_;
    std::mutex lock_;
    std::vector<Lent> idle_;
};

/// A handle lent to one row iterator for the iterator's life, with the lock that its reads hold.
struct TiffLentHandle {
    TiffHandleLender::Loan loan;
    std::mutex lock;
};
