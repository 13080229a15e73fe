#pragma once

namespace Ovin {

/// Marks, on the calling thread, the transfers that one pager makes into another on behalf of its own caller, such
/// as a file's pager keeping what it loaded in the swap pager. The swap pager reads ahead and writes behind by
/// exchanging a job's buffers, which only the job itself expects: a pager that forwards a job's buffer still wants
/// its bytes where they are, and so does the job behind it. Transfers made while one of these lives are plain.
class ForwardedTransfers {
public:
    ForwardedTransfers() noexcept { ++depth_; }
    ~ForwardedTransfers() { --depth_; }
    ForwardedTransfers(const ForwardedTransfers&) = delete;
    ForwardedTransfers& operator=(const ForwardedTransfers&) = delete;

    static bool active() noexcept { return depth_ > 0; }

private:
    static inline thread_local int depth_ = 0;
};

} // namespace Ovin
