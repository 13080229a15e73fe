#include "formats/tiff/TiffDecodedCache.h"

#include "formats/tiff/TiffStrile.h"

namespace {

// Decoded strips and tiles kept for the frame's region reads: a band of tiles or strips as wide as a large image.
constexpr std::int64_t kDecodedBudget = std::int64_t(16) << 20;

} // namespace

TiffDecoded TiffDecodedCache::get(TIFF* tiff, bool tiled, std::uint32_t index, std::int64_t bytes)
{
    const std::uint64_t count = TIFFGetStrileByteCount(tiff, index);
    const Key key{count != 0 ? TIFFGetStrileOffset(tiff, index) : 0, count, bytes};
    {
        std::lock_guard guard(lock_);
        if (auto found = entries_.find(key); found != entries_.end()) {
            used_.splice(used_.begin(), used_, found->second);
            return found->second->data;
        }
    }
    auto data = std::make_shared<TiffDecodedBytes>();
    decodeTiffStrile(tiff, tiled, index, bytes, *data);
    std::lock_guard guard(lock_);
    ++decodes_;
    if (auto found = entries_.find(key); found != entries_.end()) {
        used_.splice(used_.begin(), used_, found->second);
        return found->second->data;
    }
    // The least recently used go until the new one fits the budget; it stays even alone above it.
    while (!used_.empty() && held_ + bytes > kDecodedBudget) {
        held_ -= used_.back().key.bytes;
        entries_.erase(used_.back().key);
        used_.pop_back();
    }
    used_.push_front(Entry{key, data});
    entries_.emplace(key, used_.begin());
    held_ += bytes;
    return data;
}
