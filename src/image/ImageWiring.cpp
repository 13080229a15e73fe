#include <ovin/blit/PixelRuns.h>
#include <ovin/image/Image.h>
#include <ovin/image/TiledImage.h>
#include <ovin/paging/JobManager.h>
#include <ovin/paging/TemporaryFilePagingSystemException.h>
#include <ovin/paging/TemporaryFilePagingSystemInterface.h>
#include <ovin/session/Internal.h>
#include <ovin/session/OVINSession.h>

#include "paging/DelayLoadPageSystem.h"
#include "paging/DirectReadPagingSystem.h"
#include "session/SessionWiring.h"

#include <memory>
#include <new>

namespace Ovin {

namespace {

/// The swap pager and job manager that the session owns, as one object.
class SwapPager final : public SessionPagerInterface {
public:
    SwapPager(JobManager* manager, TemporaryFilePagingSystemInterface* pager) : manager_(manager), pager_(pager) {}
    ~SwapPager() override { destroyTemporaryFilePagingSystem(pager_); }

    PagingSystemInterface* pagingSystem() override { return pager_; }
    JobManager* jobManager() override { return manager_; }
    bool addVolume(const FileSpecifier& file, long long limit, int& index) override
    {
        return pager_->addVolume(file, limit, index);
    }
    void setVolumeLimit(int index, long long limit) override { pager_->setVolumeLimit(index, limit); }
    void setMemoryLimit(int kilobytes) override { manager_->setMemoryLimit(kilobytes); }
    int memoryLimit() const override { return manager_->memoryLimit(); }
    AddPagingVolumeInterface* setAddPagingVolumeInterface(AddPagingVolumeInterface* volumes) override
    {
        return pager_->setAddPagingVolumeInterface(volumes);
    }

private:
    JobManager* manager_;
    TemporaryFilePagingSystemInterface* pager_;
};

class ImageWiring final : public SessionWiringInterface {
public:
    SessionPagerInterface* newSwapPager(const FileSpecifier& pageFile, long long) override
    {
        // Volumes keep the size they are made with, so the first one's limit is not applied.
        JobManager* manager = makeJobManager(OVINSession::Session()->runTime());
        TemporaryFilePagingSystemInterface* pager = nullptr;
        try {
            pager = makeTemporaryFilePagingSystem(manager, pageFile);
        } catch (TemporaryFilePagingSystemException* failure) {
            const int code = failure->getExceptionType();
            delete failure;
            delete manager;
            OVINSession::throwPageFileFailure(code);
        }
        return new SwapPager(manager, pager);
    }
    PagingSystemInterface* newDelayLoadPager(PagingSystemInterface* defaultPager) override
    {
        return new DelayLoadPageSystem(defaultPager);
    }
    /// Decoded tiles read straight from files are kept in an eighth of the session's tile memory.
    PagingSystemInterface* newDirectReadPager() override
    {
        auto pager = std::make_unique<DirectReadPagingSystem>();
        if (OVINSession* session = OVINSession::Session())
            pager->setKeptBytes(static_cast<long long>(session->getTileMemoryLimit()) * 1024 / 8);
        return pager.release();
    }
    void deletePager(PagingSystemInterface* pager) override { delete pager; }
    void sessionStarted() override { pixelBlitsInitialize(); }

    bool isRegistrable(const ImageRep* image) override { return dynamic_cast<const ImageImp*>(image); }
    int imageId(const ImageRep* image) override { return static_cast<int>(dynamic_cast<const ImageImp*>(image)->id()); }
    void setImageId(ImageRep* image, int id) override
    {
        dynamic_cast<ImageImp*>(image)->setId(static_cast<unsigned>(id));
    }
    void closeImageFile(Image& image) override
    {
        if (auto* tiled = dynamic_cast<TiledImage*>(Internal::getRep(&image)))
            tiled->closeImageFile();
    }
    void releaseDefaultContext(ImageRep* image) override
    {
        if (auto* tiled = dynamic_cast<TiledImage*>(image))
            tiled->releaseDefaultCxt();
    }
};

} // namespace

SessionWiringInterface* imageWiring()
{
    // Never destroyed, and not on the heap: a host's session may be deleted by its own static destructors after
    // ours have run, and an unloaded library must leave no block behind.
    alignas(ImageWiring) static unsigned char storage[sizeof(ImageWiring)];
    static ImageWiring* const wiring = new (storage) ImageWiring;
    return wiring;
}

} // namespace Ovin
