#pragma once

#include "host/MurOvinCacheStrategy.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace Ovin {
class FileReadDescriptor;
class Image;
} // namespace Ovin

/// The session lock: one process-wide lock held by start-up, every pool operation and the idle sweep, for the life
/// of a `Critical` object. It is not recursive. The lock exists from the start of the process, so two first
/// start-ups cannot both create it; `Initialize` and `Uninitialize` remain as the points where start-up and
/// shutdown take and give up the lock's life, and do nothing.
class Critical {
public:
    Critical();
    ~Critical();
    Critical(const Critical&) = delete;
    Critical& operator=(const Critical&) = delete;

    static void Initialize() {}
    static void Uninitialize() {}

    /// Gives the lock up for work that needs none of what it guards, and takes it back.
    void unlock() { m_guard.unlock(); }
    void lock() { m_guard.lock(); }
    /// Gives the lock up until `changed` is signalled, and takes it back.
    void wait(std::condition_variable& changed) { changed.wait(m_guard); }

private:
    std::unique_lock<std::mutex> m_guard;
};

/// The images the host has asked for, one per file and frame, counted, with the unreferenced ones kept or unloaded
/// by the cache strategy and expired by an idle thread.
class MurOvinImagePool {
public:
    MurOvinImagePool();
    /// Ends the idle thread, waits for the images being made, then unloads every image, referenced or not.
    ~MurOvinImagePool();
    MurOvinImagePool(const MurOvinImagePool&) = delete;
    MurOvinImagePool& operator=(const MurOvinImagePool&) = delete;

    /// Takes the strategy, which must not be null, deleting the one before.
    void SetCacheStrategy(MurOvinICacheStrategy* strategy);
    /// Seconds an idle image may stay before the sweep unloads it; a negative timeout never expires one.
    void SetTimeout(int seconds) { m_timeout = seconds; }
    /// Starts the idle thread, which sweeps every three seconds, unless it runs already. A thread that cannot be
    /// made leaves the pool without expiry.
    void Start();
    /// Ends the idle thread and waits for it. Never call it holding the session lock.
    void Stop();

    /// The shared image of the descriptor's file and frame, with one more reference. Raises the factory's
    /// `MurException*`, leaving no entry. The image is made without the session lock, so other files are taken
    /// and given back meanwhile; a request for a file that another thread is making waits for that image.
    void GetImage(Ovin::FileReadDescriptor* fd, Ovin::Image*& image);
    /// Gives one reference back; an image at count 0 then goes to the strategy, or is unloaded at once with
    /// `unload`; null unloads every image. A release with no reference to give back is ignored: of an idle image,
    /// of one the pool has unloaded, or of one it never lent. Such an image is neither touched nor deleted, and the
    /// first such release is written to standard error.
    void ReleaseImage(const Ovin::Image* image, bool unload);
    /// Unloads the unreferenced images of every frame of the file `name`, the same path text as its specifier's,
    /// or of all files for null. Raises `MurException*` (bad alloc) when the name has no multibyte form.
    void UnloadUnreferencedImage(const wchar_t* name);
    /// The idle sweep: unloads the idle images idle for more whole seconds than the timeout.
    void _refresh();

    /// For tests: the clock that idle times are read from, and the time between sweeps.
    void SetClock(std::function<std::time_t()> clock) { m_clock = std::move(clock); }
    void SetSweepInterval(std::chrono::milliseconds interval) { m_sweepInterval = interval; }
    /// For tests: the count of the entry with the key, -1 without one.
    int ReferenceCount(const std::string& key) const;
    std::size_t NumberOfImages() const;

    /// The pool's key of the descriptor's file and frame: the specifier's path, "#" and the frame number.
    static std::string KeyOf(const Ovin::FileReadDescriptor& fd);

private:
    struct Entry {
        Ovin::Image* image;
        int count;
        std::time_t idleSince;
    };

    /// Images taken out of the pool under the lock, to be deleted once it is given up: closing a file and freeing
    /// its tiles holds up no other caller.
    using Doomed = std::vector<const Ovin::Image*>;

    /// Under the lock: tell the strategy, erase the entry, and add its image to `doomed`.
    void unload(const std::string& key, Doomed& doomed);
    /// `ReleaseImage` under the lock.
    void release(const Ovin::Image* image, bool unloadNow, Doomed& doomed);
    static void destroy(const Doomed& doomed);
    /// Under the lock: a release that matches no reference, reported once.
    void refuse(const Ovin::Image* image);
    void proc();

    std::map<std::string, Entry> m_images;
    /// Keys whose images a thread is making now, outside the lock; `m_made` is signalled when one is done.
    std::set<std::string> m_making;
    std::condition_variable m_made;
    std::unique_ptr<MurOvinICacheStrategy> m_strategy;
    bool m_refusalReported = false;
    int m_timeout = 0;
    std::function<std::time_t()> m_clock;
    std::chrono::milliseconds m_sweepInterval{3000};

    std::atomic<bool> m_running{false};
    std::mutex m_wakeMutex;
    std::condition_variable m_wake;
    std::thread m_thread;
};
