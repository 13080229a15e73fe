#pragma once

#include <vector>

namespace Ovin {

/// Small integer keys for pointers, reusing the keys given back. The key freed last is tried first, then the lowest
/// free one; the table grows only when no key is free. The pointers are not owned. Not locked: the owner locks.
class KeyList {
public:
    /// `maximum` is reported by `maxInList` and not enforced.
    explicit KeyList(int maximum) : maximum_(maximum) {}

    /// Stores `p` and returns its key.
    int add(void* p);
    /// Frees the key; one that holds nothing, or lies beyond the table, is ignored.
    void remove(unsigned key);
    /// The pointer of the key; null for a free key or one beyond the table.
    void* get(unsigned key) const { return key < slots_.size() ? slots_[key] : nullptr; }
    void* operator[](int key) const { return key < 0 ? nullptr : get(static_cast<unsigned>(key)); }
    /// Keys in use.
    int numInList() const { return static_cast<int>(slots_.size()) - holes_; }
    int maxInList() const { return maximum_; }

private:
    int hint_ = 0;
    std::vector<void*> slots_;
    int maximum_;
    int holes_ = 0;
};

} // namespace Ovin
