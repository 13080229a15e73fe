#pragma once

#include <tiffio.h>

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>

/// The bytes of a decoded strip or tile. Growing it keeps nothing and zeroes nothing.
class TiffDecodedBytes {
public:
    unsigned char* data() const { return bytes_.get(); }
    std::int64_t size() const { return size_; }
    /// Throws `std::bad_alloc`.
    void resize(std::int64_t bytes)
    {
        if (bytes > capacity_) {
            bytes_.reset(new unsigned char[std::size_t(bytes)]);
            capacity_ = bytes;
        }
        size_ = bytes;
    }

private:
    std::unique_ptr<unsigned char[]> bytes_;
    std::int64_t size_ = 0;
    std::int64_t capacity_ = 0;
};

/// A decoded strip or tile.
using TiffDecoded = std::shared_ptr<TiffDecodedBytes>;

/// Strips and tiles that the iterators of one frame have decoded, so that reading the frame region by region, each
/// region with an iterator of its own, decodes each of them once. The most recently used are kept, up to a budget
/// of bytes. Strips and tiles that share their bytes in the file share one entry. Iterators in different threads
/// share it: it decodes through the caller's handle outside its own lock, so that two threads that want one strip
/// at once may both decode it, and the first kept is the one both get.
class TiffDecodedCache {
public:
    /// Decodes as `decodeTiffStrile` unless the data is held. The result stays valid while it is held, whatever
    /// the cache drops. The caller alone uses `tiff` meanwhile.
    TiffDecoded get(TIFF* tiff, bool tiled, std::uint32_t index, std::int64_t bytes);
    /// How many strips and tiles were decoded.
    long long decodes() const
    {
        std::lock_guard guard(lock_);
        return decodes_;
    }

private:
    /// Where the data lies in the file, how long it is there, and its decoded size.
    struct Key {
        std::uint64_t offset;
        std::uint64_t count;
        std::int64_t bytes;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const
        {
            return std::hash<std::uint64_t>()(key.offset * 0x9E3779B97F4A7C15ull ^ key.count) ^
                   std::hash<std::int64_t>()(key.bytes);
        }
    };
    struct Entry {
        Key key;
        TiffDecoded data;
    };
    mutable std::mutex lock_;
    std::list<Entry> used_; ///< the most recently used first
    std::unordered_map<Key, std::list<Entry>::iterator, KeyHash> entries_;
    std::int64_t held_ = 0;
    long long decodes_ = 0;
};
