#pragma once

#include "paging/GroupHandle.h"

#include <memory>
#include <mutex>
#include <set>

namespace Ovin {

/// The groups that a pager has made, owned and deleted by it, and found by their handles. Safe from several
/// threads; a group that is found stays the caller's to use until its last block goes.
template <class Group> class PageGroups {
public:
    PageGroups() = default;
    ~PageGroups()
    {
        for (Group* group : groups_)
            delete group;
    }
    PageGroups(const PageGroups&) = delete;
    PageGroups& operator=(const PageGroups&) = delete;

    /// Takes `group` and gives back its handle.
    long long add(std::unique_ptr<Group> group)
    {
        std::lock_guard guard(lock_);
        groups_.insert(group.get());
        return pageGroupHandle(group.release());
    }

    /// `use(group)` under the lock, with the group that `handle` names, or with null when it names none.
    template <class Use> auto with(long long handle, Use&& use) const
    {
        Group* found = pageGroupAt<Group>(handle);
        std::lock_guard guard(lock_);
        return use(groups_.count(found) ? found : nullptr);
    }

    /// Deletes `group`, one of these.
    void drop(Group* group)
    {
        {
            std::lock_guard guard(lock_);
            groups_.erase(group);
        }
        delete group;
    }

    /// Deletes the group that `handle` names unless one of its blocks is in use; does nothing for another handle.
    void dropIdle(long long handle)
    {
        Group* found = pageGroupAt<Group>(handle);
        {
            std::lock_guard guard(lock_);
            if (!groups_.count(found) || found->anyInUse())
                return;
            groups_.erase(found);
        }
        delete found;
    }

    int count() const
    {
        std::lock_guard guard(lock_);
        return static_cast<int>(groups_.size());
    }

private:
    mutable std::mutex lock_;
    std::set<Group*> groups_;
};

} // namespace Ovin
