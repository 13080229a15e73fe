/*
 * Keeps open handles, already moved to one directory, for reuse: a loan takes the one given back
 * last or opens the file again, and its end returns it here. A loan refers to its lender, so the
 * lender must outlive it.
 */
#include "formats/tiff/TiffHandleLender.h"

namespace {

/// Handles kept idle for later loans; more are closed when given back.
constexpr std::size_t kIdleHandles = 8;

} // namespace

TiffHandleLender::TiffHandleLender(std::string path, tdir_t directory, bool jpegColour)
    : path_(std::move(path)), directory_(directory), jpegColour_(jpegColour)
{}

TiffHandleLender::~TiffHandleLender() = default;

TiffHandleLender::Loan TiffHandleLender::borrow()
{
    {
        std::lock_guard guard(lock_);
        if (!idle_.empty()) {
            Lent lent = std::move(idle_.back());
            idle_.pop_back();
            return Loan(*this, std::move(lent));
        }
    }
    // Opened without the lock, so a slow open delays no other borrower. If the directory or colour
    // mode cannot be set, the loan's `get` returns null.
    Lent lent{TiffHandle::openFile(path_.c_str()), {}, {}};
    if (lent.handle && (!TIFFSetDirectory(lent.handle->get(), directory_) ||
                        (jpegColour_ && !TIFFSetField(lent.handle->get(), TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB))))
        lent.handle.reset();
    return Loan(*this, std::move(lent));
}

void TiffHandleLender::giveBack(Lent lent)
{
    if (!lent.handle)
        return;
    std::unique_lock guard(lock_);
    if (idle_.size() < kIdleHandles) {
        idle_.push_back(std::move(lent));
        return;
    }
    // A surplus handle is closed when `lent` is destroyed, after the lock is free.
    guard.unlock();
}
