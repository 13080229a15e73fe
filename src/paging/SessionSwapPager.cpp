/*
 * Puts the swap pager and the job manager, which are one object, behind the single interface that
 * the session holds. newSessionSwapPager makes that object, gives it its first swap file and wraps
 * it; from then on the wrapper owns it, forwards the session's calls to it and destroys it at its
 * own end. Until the wrapper exists, ownership passes by hand from step to step, so their order
 * matters.
 */
#include "paging/SessionSwapPager.h"

#include "paging/TemporaryPagingAndJobManager.h"
#include "session/SessionWiring.h"

#include <ovin/paging/TemporaryFilePagingSystemException.h>
#include <ovin/session/OVINSession.h>

#include <memory>
#include <new>

namespace Ovin {

namespace {

class SessionSwapPager final : public SessionPagerInterface {
public:
    explicit SessionSwapPager(TemporaryPagingAndJobManager* pager) : pager_(pager) {}
    ~SessionSwapPager() override { destroyTemporaryFilePagingSystem(pager_); }
    SessionSwapPager(const SessionSwapPager&) = delete;
    SessionSwapPager& operator=(const SessionSwapPager&) = delete;

    PagingSystemInterface* pagingSystem() override { return pager_; }
    JobManager* jobManager() override { return pager_; }
    bool addVolume(const FileSpecifier& file, long long limit, int& index) override
    {
        return pager_->addVolume(file, limit, index);
    }
    void setVolumeLimit(int index, long long limit) override { pager_->setVolumeLimit(index, limit); }
    void setMemoryLimit(int kilobytes) override { pager_->setMemoryLimit(kilobytes); }
    int memoryLimit() const override { return pager_->memoryLimit(); }
    AddPagingVolumeInterface* setAddPagingVolumeInterface(AddPagingVolumeInterface* volumes) override
    {
        return pager_->setAddPagingVolumeInterface(volumes);
    }

private:
    TemporaryPagingAndJobManager* pager_;
};

} // namespace

SessionPagerInterface* newSessionSwapPager(RunTimeInterface* runTime, const FileSpecifier& pageFile, long long limit)
{
    std::unique_ptr<JobManager> manager(makeJobManager(runTime));
    if (!manager)
        throw std::bad_alloc();
    TemporaryFilePagingSystemInterface* made = nullptr;
    try {
        made = makeTemporaryFilePagingSystem(manager.get(), pageFile);
    } catch (TemporaryFilePagingSystemException* failure) {
        // The type is read before the delete, since it lives in the exception.
        const int type = failure->getExceptionType();
        delete failure;
        OVINSession::throwPageFileFailure(type);
    }
    auto* pager = static_cast<TemporaryPagingAndJobManager*>(made);
    // Both pointers name one object, so manager lets go of it before the wrapper takes it over;
    // two owners would delete it twice.
    manager.release();
    std::unique_ptr<SessionSwapPager> wrapped;
    try {
        wrapped = std::make_unique<SessionSwapPager>(pager);
    } catch (...) {
        destroyTemporaryFilePagingSystem(pager);
        throw;
    }
    // Index 0 is the first swap file; if that could not be made, the call finds no such volume and
    // changes nothing.
    if (limit > 0)
        pager->setVolumeLimit(0, limit);
    return wrapped.release();
}

JobManager* makeJobManager()
{
    OVINSession* session = OVINSession::Session();
    return session ? makeJobManager(session->runTime()) : nullptr;
}

} // namespace Ovin
