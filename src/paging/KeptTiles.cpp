/*
 * Holds decoded tiles in shards, each with a list in order of use and a map from key to list
 * entry. The two change together under the shard's lock. `copyOut` moves a found tile to the
 * front, while `keep` drops tiles from the back until a new one fits. Each shard has an equal part
 * of the budget, so one may drop tiles while others have room.
 */
#include "paging/KeptTiles.h"

#include <algorithm>
#include <cstring>

namespace Ovin {

void KeptTiles::setBudget(long long bytes)
{
    // Stored before the walk, because `makeRoom` reads the new limit from it.
    budget_.store(std::max(bytes, 0LL), std::memory_order_relaxed);
    for (Shard& shard : shards_) {
        // Declared before the guard, so it is destroyed after it and the pixels are freed with the
        // lock given up.
        std::vector<Pixels> gone;
        std::lock_guard guard(shard.lock);
        makeRoom(shard, 0, gone);
    }
}

bool KeptTiles::copyOut(std::uint64_t serial, long long index, unsigned char* data, std::size_t bytes)
{
    if (budget() == 0)
        return false;
    const Key key{serial, index};
    Shard& shard = shardOf(key);
    Pixels pixels;
    {
        std::lock_guard guard(shard.lock);
        auto found = shard.where.find(key);
        if (found == shard.where.end())
            return false;
        // Splicing moves the node itself, so the iterator in `where` stays valid.
        shard.order.splice(shard.order.begin(), shard.order, found->second);
        pixels = found->second->pixels;
    }
    if (pixels->size() != bytes)
        return false;
    // The shared pointer keeps the pixels while they are copied, even if the tile leaves meanwhile.
    std::memcpy(data, pixels->data(), bytes);
    return true;
}

void KeptTiles::keep(std::uint64_t serial, long long index, const unsigned char* data, std::size_t bytes)
{
    const long long size = static_cast<long long>(bytes);
    // A tile must fit one shard's part: a budget of 1600000 gives 100000 each, so a tile of 196608
    // bytes is not kept.
    if (size == 0 || size > shardBudget())
        return;
    const Key key{serial, index};
    Shard& shard = shardOf(key);
    {
        std::lock_guard guard(shard.lock);
        if (shard.where.contains(key))
            return;
    }
    // A tile kept costs one allocation, beside the decoding that it saves later; its copy is made outside the lock.
    auto pixels = std::make_shared<std::vector<unsigned char>>(data, data + bytes);
    // Tiles that leave are freed once the lock is given up.
    std::vector<Pixels> gone;
    std::lock_guard guard(shard.lock);
    // Another thread may have kept the same tile meanwhile.
    if (shard.where.contains(key) || size > shardBudget())
        return;
    makeRoom(shard, size, gone);
    shard.order.push_front(Entry{key, std::move(pixels)});
    shard.where.emplace(key, shard.order.begin());
    shard.bytes += size;
    held_.fetch_add(size, std::memory_order_relaxed);
}

// With a limit of 100, 90 bytes held and `room` of 30, tiles leave until at most 70 remain.
void KeptTiles::makeRoom(Shard& shard, long long room, std::vector<Pixels>& gone)
{
    const long long limit = shardBudget();
    while (!shard.order.empty() && shard.bytes + room > limit) {
        Entry& last = shard.order.back();
        const auto size = static_cast<long long>(last.pixels->size());
        // Erased first, while the entry that holds the key still exists.
        shard.where.erase(last.key);
        gone.push_back(std::move(last.pixels));
        shard.order.pop_back();
        shard.bytes -= size;
        held_.fetch_sub(size, std::memory_order_relaxed);
    }
}

void KeptTiles::forget(std::uint64_t serial)
{
    // The index is part of the hash, so a group's tiles may lie in any shard.
    for (Shard& shard : shards_) {
        std::vector<Pixels> gone;
        std::lock_guard guard(shard.lock);
        for (auto entry = shard.order.begin(); entry != shard.order.end();) {
            if (entry->key.serial != serial) {
                ++entry;
                continue;
            }
            const auto size = static_cast<long long>(entry->pixels->size());
            shard.where.erase(entry->key);
            gone.push_back(std::move(entry->pixels));
            entry = shard.order.erase(entry);
            shard.bytes -= size;
            held_.fetch_sub(size, std::memory_order_relaxed);
        }
    }
}

std::size_t KeptTiles::count() const
{
    // Shards are locked in turn, so the sum may mix moments while others write.
    std::size_t tiles = 0;
    for (const Shard& shard : shards_) {
        std::lock_guard guard(shard.lock);
        tiles += shard.where.size();
    }
    return tiles;
}

} // namespace Ovin
