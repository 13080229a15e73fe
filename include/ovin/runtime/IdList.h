#pragma once

#include <ovin/base/Export.h>
#include <ovin/runtime/Locks.h>

#include <memory>
#include <vector>

namespace Ovin {

/// A table of pointers addressed by small ids (slot indexes). The id freed last is handed out first, then the
/// lowest free one; the table grows only when no id is free. The pointers are not owned.
/// The list locks nothing by itself: threads that share one bracket their calls with `AutoIdListLocker`.
class OVIN_API IdList {
public:
    /// `maximum` is reported by `maxInList` and not enforced.
    explicit IdList(int maximum);
    ~IdList();
    IdList(const IdList&) = delete;
    IdList& operator=(const IdList&) = delete;

    /// Stores `p` and returns its id.
    int add(void* p);
    /// Frees the first slot that holds `p`, if any.
    void remove(void* p);
    /// Frees slot `id`; an id that holds nothing is ignored.
    void remove(unsigned id);
    /// The pointer in slot `id`; null for a free slot or an id beyond the table.
    void* get(unsigned id) const;
    /// The pointer of the n-th occupied slot in id order; null when there are not that many.
    void* operator[](int n) const;
    int numInList() const;
    int maxInList() const;

    /// Gives the list its lock, once; from then on `lockList` and `unlockList` claim and release it.
    void initializeLocking();
    void lockList();
    void unlockList();

private:
    int next_ = 0;
    std::vector<void*> slots_;
    int freeSlots_ = 0;
    int maximum_;
    std::unique_ptr<MutexLock> lock_;
};

/// Locks an `IdList` for the guard's lifetime; a list without lock is left as it is.
class OVIN_API AutoIdListLocker {
public:
    explicit AutoIdListLocker(IdList& list) : list_(list) { list_.lockList(); }
    ~AutoIdListLocker() { list_.unlockList(); }
    AutoIdListLocker(const AutoIdListLocker&) = delete;
    AutoIdListLocker& operator=(const AutoIdListLocker&) = delete;

private:
    IdList& list_;
};

} // namespace Ovin
