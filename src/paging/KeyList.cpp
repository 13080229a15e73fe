/*
 * Hands out table indexes as keys, counting freed slots in `holes_` so that `add` searches only
 * when one exists: after removing keys 1 and then 3, the next two calls give 3 and then 1.
 */
#include "paging/KeyList.h"

#include <algorithm>

namespace Ovin {

int KeyList::add(void* p)
{
    if (holes_ > 0) {
        auto slot = hint_ >= 0 && static_cast<std::size_t>(hint_) < slots_.size() && !slots_[hint_]
                        ? slots_.begin() + hint_
                        : std::find(slots_.begin(), slots_.end(), nullptr);
        if (slot != slots_.end()) {
            *slot = p;
            --holes_;
            return static_cast<int>(slot - slots_.begin());
        }
    }
    slots_.push_back(p);
    hint_ = static_cast<int>(slots_.size());
    return hint_ - 1;
}

void KeyList::remove(unsigned key)
{
    if (key >= slots_.size() || !slots_[key])
        return;
    slots_[key] = nullptr;
    hint_ = static_cast<int>(key);
    ++holes_;
}

} // namespace Ovin
