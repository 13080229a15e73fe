#pragma once

#include <string>
#include <utility>

namespace Ovin {

/// Why the write under way on this thread failed, as a writer says it before it answers false; the write
/// descriptor takes it up to hand it to its caller.
class WriteFailure {
public:
    /// Keeps the first cause given since the last `take()`: later failures follow from it.
    static void note(std::string cause)
    {
        if (held().empty())
            held() = std::move(cause);
    }
    /// The cause noted, then none.
    static std::string take() { return std::exchange(held(), std::string()); }

private:
    static std::string& held()
    {
        thread_local std::string cause;
        return cause;
    }
};

} // namespace Ovin
