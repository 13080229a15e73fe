/*
 * Hands out small numbers to threads from one shared pool under a lock. A thread's first call
 * takes a number, later calls return the same one, and the end of the thread gives it back through
 * the destructor of its thread-local holder.
 */
#include "base/ThreadLane.h"

#include <mutex>
#include <vector>

namespace Ovin {

namespace {

class LanePool {
public:
    unsigned take()
    {
        std::lock_guard guard(lock_);
        // With lanes 0, 1 and 2 held and 1 given back, the next thread gets 1; the list grows when
        // no entry is free.
        for (unsigned lane = 0; lane < held_.size(); ++lane)
            if (!held_[lane]) {
                held_[lane] = true;
                return lane;
            }
        held_.push_back(true);
        return static_cast<unsigned>(held_.size() - 1);
    }

    void give(unsigned lane)
    {
        std::lock_guard guard(lock_);
        if (lane < held_.size())
            held_[lane] = false;
    }

private:
    std::mutex lock_;
    std::vector<bool> held_;
};

/// Never destroyed: threads may end after the statics of the process are gone.
LanePool& pool()
{
    static auto* lanes = new LanePool;
    return *lanes;
}

struct HeldLane {
    HeldLane() : lane(pool().take()) {}
    ~HeldLane() { pool().give(lane); }
    HeldLane(const HeldLane&) = delete;
    HeldLane& operator=(const HeldLane&) = delete;
    const unsigned lane;
};

} // namespace

unsigned threadLane()
{
    thread_local const HeldLane held;
    return held.lane;
}

} // namespace Ovin
