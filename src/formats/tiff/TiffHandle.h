#pragma once

// The one door to libtiff: every handle of the TIFF codec is opened and closed here, with libgeotiff's extended
// open so that the GeoTIFF tags are known.

#include <tiffio.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Ovin {
class SeekableDataStreamInterface;
}

/// Owns one libtiff handle and closes it with itself.
class TiffHandle {
public:
    /// Opens a file for reading, without memory mapping, so that a file cut while open gives read errors rather
    /// than a fault. Null when libtiff cannot open it.
    static std::unique_ptr<TiffHandle> openFile(const char* path);
    /// Opens a seekable stream for reading. The stream must be open for reading and outlive the handle; closing
    /// the handle leaves the stream as it is. Null when libtiff cannot read the header.
    static std::unique_ptr<TiffHandle> openStream(Ovin::SeekableDataStreamInterface* stream);
    /// Opens an existing descriptor for writing a classic TIFF, or a BigTIFF when `big`; the handle closes the
    /// descriptor.
    static std::unique_ptr<TiffHandle> openDescriptorForWriting(int descriptor, const char* name, bool big = false);

    explicit TiffHandle(TIFF* tiff) : tiff_(tiff) {}
    ~TiffHandle();
    TiffHandle(const TiffHandle&) = delete;
    TiffHandle& operator=(const TiffHandle&) = delete;

    TIFF* get() const { return tiff_; }

private:
    TIFF* tiff_;
};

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

/// The stream procedures behind a stream handle, for callers that open stream handles themselves.
namespace TiffStreamProcedures {
tmsize_t read(thandle_t client, void* buffer, tmsize_t size);
tmsize_t write(thandle_t client, void* buffer, tmsize_t size);
toff_t seek(thandle_t client, toff_t offset, int whence);
int close(thandle_t client);
toff_t size(thandle_t client);
int map(thandle_t client, void** base, toff_t* size);
void unmap(thandle_t client, void* base, toff_t size);
} // namespace TiffStreamProcedures
