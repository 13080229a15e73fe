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
#include <string>
#include <thread>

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

private:
    std::unique_lock<std::mutex> m_guard;
};

/// The images the host has asked for, one per file and frame, counted, with the unreferenced ones kept or unloaded
/// by the cache strategy and expired by an idle thread.
class MurOvinImagePool {
public:
    MurOvinImagePool();
    /// Unloads every image, referenced or not, then ends the idle thread.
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
    /// `MurException*`, leaving no entry.
    void GetImage(Ovin::FileReadDescriptor* fd, Ovin::Image*& image);
    /// Gives one reference back; an image at count 0 then goes to the strategy, or is unloaded at once with
    /// `unload`. An image the pool does not hold is deleted; null unloads every image. A release of an idle image
    /// is ignored.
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

    /// Under the lock: tell the strategy, delete the image, erase the entry.
    void unload(const std::string& key);
    void proc();

    std::map<std::string, Entry> m_images;
    std::unique_ptr<MurOvinICacheStrategy> m_strategy;
    int m_timeout = 0;
    std::function<std::time_t()> m_clock;
    std::chrono::milliseconds m_sweepInterval{3000};

    std::atomic<bool> m_running{false};
    std::mutex m_wakeMutex;
    std::condition_variable m_wake;
    std::thread m_thread;
};
