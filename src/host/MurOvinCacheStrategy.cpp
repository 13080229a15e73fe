/*
 * Queues idle image keys in arrival order and drops them from the front once a limit is passed,
 * while the strategy without a cache hands each key straight back.
 */
#include "host/MurOvinCacheStrategy.h"

#include <algorithm>

void MurOvinNoCache::AddIdleImage(const std::string& key, std::int64_t, std::vector<std::string>& evicted)
{
    evicted.push_back(key);
}

void MurOvinNoCache::RemoveIdleImage(const std::string&) {}

void MurOvinFirstInFirstOut::AddIdleImage(const std::string& key, std::int64_t, std::vector<std::string>& evicted)
{
    // The new key joins before the limit is checked, so a limit of 0 evicts the new key itself.
    m_queue.push_back(key);
    if (m_maxImages < 0)
        return;
    while (m_queue.size() > static_cast<std::size_t>(m_maxImages)) {
        evicted.push_back(std::move(m_queue.front()));
        m_queue.pop_front();
    }
}

void MurOvinFirstInFirstOut::RemoveIdleImage(const std::string& key)
{
    auto found = std::find(m_queue.begin(), m_queue.end(), key);
    if (found != m_queue.end())
        m_queue.erase(found);
}

void MurOvinMemory::AddIdleImage(const std::string& key, std::int64_t size, std::vector<std::string>& evicted)
{
    m_queue.emplace_back(key, size);
    m_usedBytes += size;
    if (m_maxBytes < 0)
        return;
    // With a budget of 100, sizes 60, 30 and 40 add up to 130; dropping the 60 leaves 70. An image
    // larger than the whole budget empties the queue, itself included.
    while (!m_queue.empty() && m_usedBytes > m_maxBytes) {
        m_usedBytes -= m_queue.front().second;
        evicted.push_back(std::move(m_queue.front().first));
        m_queue.pop_front();
    }
}

void MurOvinMemory::RemoveIdleImage(const std::string& key)
{
    auto found = std::find_if(m_queue.begin(), m_queue.end(), [&](const auto& entry) { return entry.first == key; });
    if (found == m_queue.end())
        return;
    m_usedBytes -= found->second;
    m_queue.erase(found);
}
