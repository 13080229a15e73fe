#pragma once

#include "runtime/LinuxLocks.h"

#include <list>

namespace Ovin {

/// The run time's table of open files: pointers by ids counted from 1, where the id freed last is handed out
/// first. The pointers are not owned. Threads that share the list bracket their calls with `lockList` and
/// `unlockList`.
class LinuxIdList {
public:
    /// `maximum` is reported and not enforced.
    explicit LinuxIdList(int maximum) : maximum_(maximum) {}
    LinuxIdList(const LinuxIdList&) = delete;
    LinuxIdList& operator=(const LinuxIdList&) = delete;

    /// Stores `p` and returns its id. Throws `std::bad_alloc`.
    int add(void* p);
    /// Forgets the entry with that id and returns its pointer; null when no entry has it.
    void* remove(int id);
    void* get(int id) const;
    /// The pointer of the n-th entry, the most recently added first; null when there are not that many.
    void* operator[](int n) const;
    int numInList() const { return static_cast<int>(used_.size()); }
    int maxInList() const { return maximum_; }

    void lockList() { lock_.claim(); }
    void unlockList() { lock_.release(); }
    // For std::lock_guard.
    void lock() { lockList(); }
    void unlock() { unlockList(); }

private:
    struct Node {
        void* pointer;
        int id;
    };

    std::list<Node>::const_iterator find(int id) const;

    std::list<Node> used_;
    std::list<Node> free_;
    int maximum_;
    int lastId_ = 0;
    LinuxMutexLock lock_;
};

} // namespace Ovin
