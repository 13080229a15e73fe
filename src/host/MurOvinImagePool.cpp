/*
 * Lends shared, counted images keyed by file and frame, and settles when an image nobody holds is
 * deleted. GetImage finds or makes an entry and adds a reference; ReleaseImage takes one back and,
 * at zero, hands the image to the cache strategy or unloads it. The map, the counts and the set of
 * keys being made are guarded by sessionLock, while images are made and deleted outside it. The
 * thread begun by Start calls _refresh between waits to expire idle entries, and is joined before
 * the pool goes away.
 */
#include "host/MurOvinImagePool.h"

#include "host/Multibyte.h"
#include "host/MurOvinImageFactoryOvin.h"

#include <ovin/base/FileSpecifier.h>
#include <ovin/base/StringBuffer.h>
#include <ovin/codec/FileReadDescriptor.h>

#include <mur/MurException.h>

#include <cstdio>
#include <system_error>
#include <vector>

namespace {

/// Constant-initialised, so it exists before any start-up and outlives the static destructors that shut down.
std::mutex sessionLock;

} // namespace

Critical::Critical() : m_guard(sessionLock) {}

Critical::~Critical() = default;

MurOvinImagePool::MurOvinImagePool() : m_clock([] { return std::time(nullptr); }) {}

MurOvinImagePool::~MurOvinImagePool()
{
    // The sweep takes the session lock, so the thread is joined before that lock is taken here;
    // joining it with the lock held could wait for ever.
    Stop();
    {
        // An image still being made lands in the pool first, and goes with the rest.
        Critical lock;
        // The signal comes for each finished image and a wake may be spurious, so the set is
        // tested again after every wake.
        while (!m_making.empty())
            lock.wait(m_made);
    }
    ReleaseImage(nullptr, true);
}

void MurOvinImagePool::SetCacheStrategy(MurOvinICacheStrategy* strategy)
{
    m_strategy.reset(strategy);
}

void MurOvinImagePool::Start()
{
    if (m_running.exchange(true))
        return;
    try {
        m_thread = std::thread([this] { proc(); });
    } catch (const std::system_error&) {
        m_running = false;
    }
}

void MurOvinImagePool::Stop()
{
    {
        // Changing the flag under the mutex keeps the change from falling between the thread's
        // test of the flag and its sleep; the notification would then be missed and the join could
        // last a whole sweep interval.
        std::lock_guard<std::mutex> wake(m_wakeMutex);
        m_running = false;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void MurOvinImagePool::proc()
{
    for (;;) {
        {
            std::unique_lock<std::mutex> wake(m_wakeMutex);
            m_wake.wait_for(wake, m_sweepInterval, [this] { return !m_running; });
        }
        if (!m_running)
            return;
        try {
            _refresh();
        } catch (MurException* exception) {
            exception->Release();
        } catch (...) {
            // Nothing may end the process from here; the next sweep tries again.
        }
    }
}

std::string MurOvinImagePool::KeyOf(const Ovin::FileReadDescriptor& fd)
{
    Ovin::FileSpecifier file;
    fd.getFileSpecifier(file);
    const Ovin::StringBuffer& path = file.string();
    // A stream descriptor has no path: its key is empty, and the factory finds it unreadable.
    std::string key = path.data() ? std::string(reinterpret_cast<const char*>(path.data())) : std::string();
    // Frame 2 of /a/b.tif gives /a/b.tif#2, so the frames of one file are separate entries.
    key += "#" + std::to_string(fd.selectedFrame());
    return key;
}

void MurOvinImagePool::GetImage(Ovin::FileReadDescriptor* fd, Ovin::Image*& image)
{
    if (!fd)
        throw MurException::CreateMessage(MurNullPointer, L"MUR_60_NULL_POINTER");
    const std::string key = KeyOf(*fd);
    Critical lock;
    for (;;) {
        auto found = m_images.find(key);
        if (found != m_images.end()) {
            // The strategy is given idle images only, so one going back into use is withdrawn
            // before its count rises.
            if (found->second.count == 0 && m_strategy)
                m_strategy->RemoveIdleImage(key);
            ++found->second.count;
            image = found->second.image;
            return;
        }
        if (!m_making.contains(key))
            break;
        // Another thread makes this image: take the one it makes, or, when making it failed, try again.
        lock.wait(m_made);
    }
    // Entering the key under the same hold of the lock that found no entry means two threads
    // cannot both make one image.
    m_making.insert(key);
    Ovin::Image* made = nullptr;
    lock.unlock();
    try {
        MurOvinImageFactoryOvin::CreateImage(fd, made);
    } catch (...) {
        lock.lock();
        // Without this erase and the signal, waiters for the key and the destructor would sleep
        // for ever.
        m_making.erase(key);
        m_made.notify_all();
        throw;
    }
    lock.lock();
    m_making.erase(key);
    // The count of 1 is this caller's reference; woken waiters add their own. The idle time may
    // start at 0 because release sets it before an entry is left idle.
    m_images.emplace(key, Entry{made, 1, 0});
    m_made.notify_all();
    image = made;
}

void MurOvinImagePool::unload(const std::string& key, Doomed& doomed)
{
    auto found = m_images.find(key);
    if (found == m_images.end())
        return;
    if (m_strategy)
        m_strategy->RemoveIdleImage(key);
    doomed.push_back(found->second.image);
    m_images.erase(found);
}

void MurOvinImagePool::destroy(const Doomed& doomed)
{
    for (const Ovin::Image* image : doomed)
        MurOvinImageFactoryOvin::DestroyImage(image);
}

void MurOvinImagePool::ReleaseImage(const Ovin::Image* image, bool unloadNow)
{
    Doomed doomed;
    {
        Critical lock;
        release(image, unloadNow, doomed);
    }
    destroy(doomed);
}

void MurOvinImagePool::release(const Ovin::Image* image, bool unloadNow, Doomed& doomed)
{
    if (!image) {
        // Keys are gathered first because unload erases from the map being walked.
        std::vector<std::string> keys;
        for (const auto& [key, entry] : m_images)
            keys.push_back(key);
        for (const auto& key : keys)
            unload(key, doomed);
        return;
    }
    auto found = m_images.begin();
    while (found != m_images.end() && found->second.image != image)
        ++found;
    // Only the pointer's value is compared: an image the pool no longer holds may already be freed, and one it never
    // held belongs to someone else.
    if (found == m_images.end()) {
        refuse(image);
        return;
    }
    Entry& entry = found->second;
    // An idle image has no reference to give back; counting below 0 would let it be unloaded in use later.
    if (entry.count == 0) {
        refuse(image);
        return;
    }
    if (--entry.count > 0)
        return;
    // A copy, as erasing the entry destroys the key that found points to.
    const std::string key = found->first;
    if (unloadNow || !m_strategy) {
        unload(key, doomed);
        return;
    }
    entry.idleSince = m_clock();
    std::vector<std::string> evicted;
    m_strategy->AddIdleImage(key, MurOvinImageFactoryOvin::GetImageSize(entry.image), evicted);
    for (const auto& gone : evicted) {
        auto victim = m_images.find(gone);
        // The strategy answers with keys; one that has no entry or is still referenced is passed
        // over, so an eviction does not delete an image in use.
        if (victim == m_images.end() || victim->second.count != 0)
            continue;
        doomed.push_back(victim->second.image);
        m_images.erase(victim);
    }
}

void MurOvinImagePool::refuse(const Ovin::Image* image)
{
    if (m_refusalReported)
        return;
    m_refusalReported = true;
    std::fprintf(stderr,
                 "** MurOvinImagePool: ignored a release of image %p, which has no reference left to give back; "
                 "further ones are ignored silently\n",
                 static_cast<const void*>(image));
}

void MurOvinImagePool::UnloadUnreferencedImage(const wchar_t* name)
{
    std::string prefix;
    // The closing # keeps a.tif from matching a.tiff#0, whose text also starts with a.tif.
    if (name)
        prefix = multibyteOf(name) + "#";
    Doomed doomed;
    {
        Critical lock;
        std::vector<std::string> keys;
        for (const auto& [key, entry] : m_images)
            if (entry.count == 0 && (!name || (key.size() > prefix.size() && key.starts_with(prefix))))
                keys.push_back(key);
        for (const auto& key : keys)
            unload(key, doomed);
    }
    destroy(doomed);
}

void MurOvinImagePool::_refresh()
{
    Doomed doomed;
    {
        Critical lock;
        if (m_timeout < 0)
            return;
        const std::time_t now = m_clock();
        std::vector<std::string> keys;
        for (const auto& [key, entry] : m_images) {
            if (entry.count != 0)
                continue;
            const auto idle = static_cast<long long>(std::difftime(now, entry.idleSince));
            // Only more than the timeout counts: with 10, an image idle for 10 seconds stays and
            // one idle for 11 goes.
            if (idle > m_timeout)
                keys.push_back(key);
        }
        for (const auto& key : keys)
            unload(key, doomed);
    }
    destroy(doomed);
}

int MurOvinImagePool::ReferenceCount(const std::string& key) const
{
    Critical lock;
    auto found = m_images.find(key);
    return found == m_images.end() ? -1 : found->second.count;
}

std::size_t MurOvinImagePool::NumberOfImages() const
{
    Critical lock;
    return m_images.size();
}
