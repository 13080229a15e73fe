/*
 * Entries move between a used and a free list by splicing whole nodes, so an id stays with its
 * node and returns with it.
 */
#include "runtime/LinuxIdList.h"

#include <algorithm>
#include <iterator>

namespace Ovin {

int LinuxIdList::add(void* p)
{
    if (free_.empty())
        free_.push_front({nullptr, ++lastId_});
    // After ids 1 and 2 are added and 1 is removed, the next add returns 1, not 3.
    used_.splice(used_.begin(), free_, free_.begin());
    used_.front().pointer = p;
    return used_.front().id;
}

std::list<LinuxIdList::Node>::const_iterator LinuxIdList::find(int id) const
{
    return std::ranges::find(used_, id, &Node::id);
}

void* LinuxIdList::remove(int id)
{
    const auto node = find(id);
    if (node == used_.end())
        return nullptr;
    void* p = node->pointer;
    // Splicing allocates nothing, and the node becomes the front of the free list, where its
    // pointer is cleared.
    free_.splice(free_.begin(), used_, node);
    free_.front().pointer = nullptr;
    return p;
}

void* LinuxIdList::get(int id) const
{
    const auto node = find(id);
    return node == used_.end() ? nullptr : node->pointer;
}

void* LinuxIdList::operator[](int n) const
{
    if (n < 0 || n >= numInList())
        return nullptr;
    return std::next(used_.begin(), n)->pointer;
}

} // namespace Ovin
