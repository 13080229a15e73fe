#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace Ovin {

/// Decoded tiles kept after their read, so that a tile asked for again is copied and not decoded again. The tiles
/// of all groups share one budget of bytes, the least recently used leaving first. Keys are a group's serial, never
/// reused, and the tile's index in the group. The tiles are spread over shards, each with its own lock, held only
/// to find, insert or drop an entry: the pixels are copied in and out with no lock held.
class KeptTiles {
public:
    KeptTiles() = default;
    KeptTiles(const KeptTiles&) = delete;
    KeptTiles& operator=(const KeptTiles&) = delete;

    /// Sets the bytes that the kept tiles may take together; 0 keeps none. Tiles over a smaller budget leave as
    /// others come.
    void setBudget(long long bytes);
    long long budget() const { return budget_.load(std::memory_order_relaxed); }

    /// A serial for a new group.
    std::uint64_t newSerial() { return nextSerial_.fetch_add(1, std::memory_order_relaxed); }

    /// Copies the kept tile into `data`, `bytes` long, and says whether it was kept.
    bool copyOut(std::uint64_t serial, long long index, unsigned char* data, std::size_t bytes);
    /// Keeps a copy of the tile's `bytes` at `data`, unless it is kept already or the budget is too small.
    void keep(std::uint64_t serial, long long index, const unsigned char* data, std::size_t bytes);
    /// Drops every tile of the group.
    void forget(std::uint64_t serial);

    /// For tests: the tiles kept, and their bytes.
    std::size_t count() const;
    long long heldBytes() const { return held_.load(std::memory_order_relaxed); }

private:
    struct Key {
        std::uint64_t serial;
        long long index;
        bool operator==(const Key&) const = default;
    };
    struct Hash {
        std::size_t operator()(const Key& key) const
        {
            return std::hash<std::uint64_t>()(key.serial * 0x9E3779B97F4A7C15ull ^ std::uint64_t(key.index));
        }
    };
    using Pixels = std::shared_ptr<std::vector<unsigned char>>;
    struct Entry {
        Key key;
        Pixels pixels;
    };
    struct Shard {
        mutable std::mutex lock;
        std::list<Entry> order; ///< most recently used first
        std::unordered_map<Key, std::list<Entry>::iterator, Hash> where;
        long long bytes = 0;
    };
    static constexpr int kShards = 16;

    Shard& shardOf(const Key& key) { return shards_[Hash()(key) % kShards]; }
    long long shardBudget() const { return budget() / kShards; }
    /// Under the shard's lock: drops the least recently used tiles until `room` more bytes fit, moving their pixels
    /// to `gone`, to be freed once the lock is given up.
    void makeRoom(Shard& shard, long long room, std::vector<Pixels>& gone);

    Shard shards_[kShards];
    std::atomic<long long> budget_{0};
    std::atomic<long long> held_{0};
    std::atomic<std::uint64_t> nextSerial_{1};
};

} // namespace Ovin
