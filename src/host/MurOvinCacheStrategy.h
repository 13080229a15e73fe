#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

/// Decides how many of the images that nobody references stay open in the pool. The pool calls it under the
/// session lock, so it locks nothing itself.
class MurOvinICacheStrategy {
public:
    /// An image became idle. Appends to `evicted`, in order, the keys the pool is to unload now, already dropped
    /// from the strategy's own queue; the new key itself may be among them.
    virtual void AddIdleImage(const std::string& key, std::int64_t size, std::vector<std::string>& evicted) = 0;
    /// The idle image with this key is taken again or unloaded by the pool: forget its first occurrence.
    virtual void RemoveIdleImage(const std::string& key) = 0;
    virtual ~MurOvinICacheStrategy() = default;
};

/// Unloads every image as soon as it becomes idle.
class MurOvinNoCache final : public MurOvinICacheStrategy {
public:
    void AddIdleImage(const std::string& key, std::int64_t size, std::vector<std::string>& evicted) override;
    void RemoveIdleImage(const std::string& key) override;
};

/// Keeps at most `maxImages` idle images, the oldest leaving first. A negative limit keeps all of them.
class MurOvinFirstInFirstOut final : public MurOvinICacheStrategy {
public:
    explicit MurOvinFirstInFirstOut(int maxImages) : m_maxImages(maxImages) {}

    void AddIdleImage(const std::string& key, std::int64_t size, std::vector<std::string>& evicted) override;
    void RemoveIdleImage(const std::string& key) override;

    std::size_t QueuedImages() const { return m_queue.size(); }

private:
    int m_maxImages;
    std::deque<std::string> m_queue;
};

/// Keeps idle images while their sizes add up to no more than `maxBytes`, the oldest leaving first. A negative
/// budget keeps all of them.
class MurOvinMemory final : public MurOvinICacheStrategy {
public:
    explicit MurOvinMemory(std::int64_t maxBytes) : m_maxBytes(maxBytes) {}

    void AddIdleImage(const std::string& key, std::int64_t size, std::vector<std::string>& evicted) override;
    void RemoveIdleImage(const std::string& key) override;

    std::int64_t UsedBytes() const { return m_usedBytes; }
    std::size_t QueuedImages() const { return m_queue.size(); }

private:
    std::int64_t m_maxBytes;
    std::int64_t m_usedBytes = 0;
    std::deque<std::pair<std::string, std::int64_t>> m_queue;
};
