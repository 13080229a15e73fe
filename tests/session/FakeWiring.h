#pragma once

#include "session/SessionWiring.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Testing {

/// A pager that records what the session asks of it.
class FakePager final : public Ovin::SessionPagerInterface {
public:
    struct Log {
        std::vector<std::string> volumes; ///< "path limit" for every volume added, the first one included
        std::vector<int> memoryLimits;    ///< every memory limit set
        Ovin::AddPagingVolumeInterface* volumeRequests = nullptr;
        bool destroyed = false;
    };

    explicit FakePager(Log& log) : log_(log) {}
    ~FakePager() override { log_.destroyed = true; }

    Ovin::PagingSystemInterface* pagingSystem() override
    {
        return reinterpret_cast<Ovin::PagingSystemInterface*>(this);
    }
    Ovin::JobManager* jobManager() override { return reinterpret_cast<Ovin::JobManager*>(this); }
    bool addVolume(const Ovin::FileSpecifier& file, long long limit, int& index) override;
    void setVolumeLimit(int, long long) override {}
    void setMemoryLimit(int kilobytes) override
    {
        log_.memoryLimits.push_back(kilobytes);
        limit_ = kilobytes ? kilobytes : 4096;
    }
    int memoryLimit() const override { return limit_; }
    Ovin::AddPagingVolumeInterface* setAddPagingVolumeInterface(Ovin::AddPagingVolumeInterface* volumes) override
    {
        auto* previous = log_.volumeRequests;
        log_.volumeRequests = volumes;
        return previous;
    }

private:
    Log& log_;
    int limit_ = 0;
};

/// Stands in for the image code. Images are any objects; the wiring keeps their ids.
class FakeWiring final : public Ovin::SessionWiringInterface {
public:
    FakePager::Log pager;
    int failWithCode = -1; ///< a swap-pager failure code to report when the pager is made, or -1
    int pagersMade = 0, pagersDeleted = 0, starts = 0;
    std::map<const Ovin::ImageRep*, int> ids;
    std::vector<const Ovin::ImageRep*> released;

    Ovin::SessionPagerInterface* newSwapPager(const Ovin::FileSpecifier& pageFile, long long limit) override;
    Ovin::PagingSystemInterface* newDelayLoadPager(Ovin::PagingSystemInterface* defaultPager) override
    {
        ++pagersMade;
        return defaultPager;
    }
    Ovin::PagingSystemInterface* newDirectReadPager() override
    {
        ++pagersMade;
        return reinterpret_cast<Ovin::PagingSystemInterface*>(&ids);
    }
    void deletePager(Ovin::PagingSystemInterface* made) override { pagersDeleted += made != nullptr; }
    void sessionStarted() override { ++starts; }
    bool isRegistrable(const Ovin::ImageRep*) override { return true; }
    int imageId(const Ovin::ImageRep* image) override { return ids.at(image); }
    void setImageId(Ovin::ImageRep* image, int id) override { ids[image] = id; }
    void closeImageFile(Ovin::Image&) override {}
    void releaseDefaultContext(Ovin::ImageRep* image) override { released.push_back(image); }
};

/// The wiring that the session finds while the guard lives; without a guard it finds none. The guard deletes the
/// session before the wiring goes.
class WiredSession {
public:
    explicit WiredSession(FakeWiring& wiring);
    ~WiredSession();
};

template <class T> Ovin::ImageRep* imageOf(T& object)
{
    return reinterpret_cast<Ovin::ImageRep*>(&object);
}

} // namespace Testing
