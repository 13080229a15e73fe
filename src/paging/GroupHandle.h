#pragma once

#include <cstdint>

namespace Ovin {

/// A page group is handed to callers as its address.
template <class Group> long long pageGroupHandle(Group* group)
{
    return static_cast<long long>(reinterpret_cast<std::uintptr_t>(group));
}

/// The address that a handle names. It is a key only: the system looks it up among its own groups before
/// anything is reached through it.
template <class Group> Group* pageGroupAt(long long handle)
{
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the handle was made from a group's address
    return reinterpret_cast<Group*>(static_cast<std::uintptr_t>(handle));
}

} // namespace Ovin
