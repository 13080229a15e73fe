/*
 * Maps pointers to small integer ids, which are slot indexes and stay valid until removed; freed
 * slots are reused before the list grows. The methods do not take the lock themselves: callers
 * bracket them with lockList and unlockList, which do nothing until initializeLocking has run.
 */
#include <ovin/runtime/IdList.h>

#include "runtime/LinuxLocks.h"

#include <algorithm>

namespace Ovin {

IdList::IdList(int maximum) : maximum_(maximum) {}

IdList::~IdList() = default;

int IdList::add(void* p)
{
    const int count = static_cast<int>(slots_.size());
    if (next_ < count && freeSlots_ > 0) {
        auto slot = slots_.begin() + next_;
        // next_ names the slot freed last. After removing 1 and then 2, the first add takes 2; the
        // second finds it occupied and scans to 1.
        if (*slot)
            slot = std::find(slots_.begin(), slots_.end(), nullptr);
        *slot = p;
        --freeSlots_;
        return static_cast<int>(slot - slots_.begin());
    }
    slots_.push_back(p);
    next_ = count + 1;
    return count;
}

void IdList::remove(void* p)
{
    const auto slot = std::find(slots_.begin(), slots_.end(), p);
    // A null p would match an empty slot, hence the check.
    if (p && slot != slots_.end())
        remove(static_cast<unsigned>(slot - slots_.begin()));
}

void IdList::remove(unsigned id)
{
    if (id >= slots_.size() || !slots_[id])
        return;
    slots_[id] = nullptr;
    ++freeSlots_;
    next_ = static_cast<int>(id);
}

void* IdList::get(unsigned id) const
{
    return id < slots_.size() ? slots_[id] : nullptr;
}

void* IdList::operator[](int n) const
{
    if (n < 0)
        return nullptr;
    for (void* p : slots_) {
        // Counts occupied slots only: with slots a, null, b, index 1 gives b, while get(1) gives
        // null.
        if (p && n-- == 0)
            return p;
    }
    return nullptr;
}

int IdList::numInList() const
{
    return static_cast<int>(slots_.size()) - freeSlots_;
}

int IdList::maxInList() const
{
    return maximum_;
}

void IdList::initializeLocking()
{
    if (!lock_)
        lock_ = std::make_unique<LinuxMutexLock>();
}

void IdList::lockList()
{
    if (lock_)
        lock_->claim();
}

void IdList::unlockList()
{
    if (lock_)
        lock_->release();
}

} // namespace Ovin
