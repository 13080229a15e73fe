/*
 * Keeps the one session of the process: its run time and allocators, its pagers, and its registry
 * of images. `newOVINSession` publishes the singleton and then runs `start`, which sets up the run
 * time first and the swap pager after it; the destructor goes the opposite way. Pagers and images
 * are reached only through the wiring, and without it the pager calls fall back to null, 0 or
 * false, or throw. `lifeMutex_` guards making and deleting, `registryMutex_` the image list and
 * the two lazily made pagers, and `mutex_` the allocator exchanges and the closing of image files.
 */
#include <ovin/session/OVINSession.h>

#include <ovin/base/FileIOException.h>
#include <ovin/base/FileSpecifier.h>
#include <ovin/base/OVINException.h>
#include <ovin/runtime/Allocators.h>
#include <ovin/runtime/HeapOperators.h>
#include <ovin/runtime/IdList.h>
#include <ovin/runtime/RunTimeInterface.h>

#include "base/NumberText.h"
#include "runtime/RunTime.h"
#include "session/SessionWiring.h"

#include <climits>
#include <new>
#include <string_view>

namespace Ovin {

namespace {

constexpr int kMaximumIds = INT_MAX;

} // namespace

// Serialises the making and deleting of the session itself.
std::mutex OVINSession::lifeMutex_;

std::atomic<OVINSession*> OVINSession::singleton_{nullptr};

const char* OVINSession::versionText()
{
    return ", , , ,6,0,3,0,103,22,Ovin,OVINTHEBUILD";
}

// Answers null while there is no session, or before `start` has stored an allocator. `start`
// installs this as the lookup of `HeapOperators`, so an allocator set later is found without
// installing it again.
MemoryAllocatorInterface* OVINSession::currentGeneralAllocator()
{
    OVINSession* session = Session();
    return session ? session->generalAllocator_.load(std::memory_order_acquire) : nullptr;
}

OVINSession::OVINSession()
    : images_(std::make_unique<IdList>(kMaximumIds)), globalPointers_(std::make_unique<IdList>(kMaximumIds))
{}

void OVINSession::start(const FileSpecifier& pageFile, long long pageFileLimit)
{
    runTime_ = makeRunTime();
    if (!runTime_)
        throw std::bad_alloc();
    // The allocators are stored before the lookup is installed, since the lookup reads
    // `generalAllocator_`.
    generalAllocator_ = runTime_->getGeneralAllocator();
    largeAllocator_ = runTime_->getLargeBlockAllocator();
    fixedBlockCreator_ = runTime_->getFixedBlockCreator();
    HeapOperators::setAllocatorLookup(currentGeneralAllocator);

    wiring_ = sessionWiring();
    if (wiring_) {
        pager_.reset(wiring_->newSwapPager(pageFile, pageFileLimit));
        // The tile heap exists from the start, so that a first tiled read finds one.
        if (pager_)
            pager_->setMemoryLimit(0);
        wiring_->sessionStarted();
    }
}

OVINSession::~OVINSession()
{
    // The delay-load pager was made over the default pager, so it goes before `pager_` does.
    if (wiring_) {
        wiring_->deletePager(delayLoadPager_);
        wiring_->deletePager(directReadPager_);
    }
    pager_.reset();
    deleteFindFileInterface(findFile_);
    globalPointers_.reset();
    // The lookup is withdrawn before the run time that supplied the first allocators is destroyed.
    HeapOperators::setAllocatorLookup(nullptr);
    destroyRunTime(runTime_);
}

bool OVINSession::appendPageFileLocation(const FileSpecifier& file, int limit)
{
    // The pager reports the new volume's index here; it is dropped, and the caller learns only
    // whether the volume was added.
    int index = 0;
    return pager_ && pager_->addVolume(file, limit, index);
}

void OVINSession::setTileMemoryLimit(int kilobytes)
{
    if (pager_)
        pager_->setMemoryLimit(kilobytes);
}

int OVINSession::getTileMemoryLimit() const
{
    return pager_ ? pager_->memoryLimit() : 0;
}

int OVINSession::numberOfRegisteredCodecs() const
{
    return static_cast<int>(codecs_.size());
}

ImageFormatCodec* OVINSession::getCodecAt(int i) const
{
    return i >= 0 && i < numberOfRegisteredCodecs() ? codecs_[static_cast<std::size_t>(i)] : nullptr;
}

// The session deletes the finder it holds when it is destroyed. The previous one goes back to the
// caller and is no longer the session's to delete.
FindFileInterface* OVINSession::setFindFileInterface(FindFileInterface* finder)
{
    FindFileInterface* previous = findFile_;
    findFile_ = finder;
    return previous;
}

// Kept in the session and also handed to the swap pager, when there is one.
AddPagingVolumeInterface* OVINSession::setAddPagingVolumeInterface(AddPagingVolumeInterface* volumes)
{
    AddPagingVolumeInterface* previous = addPagingVolume_;
    addPagingVolume_ = volumes;
    if (pager_)
        pager_->setAddPagingVolumeInterface(volumes);
    return previous;
}

ProgressCallbackInterface* OVINSession::registerProgressCallback(ProgressCallbackInterface* callback)
{
    ProgressCallbackInterface* previous = progress_;
    progress_ = callback;
    return previous;
}

// Allowed only while no image is registered. The registry stays locked over the check and the
// change, so no image can be added between them.
void OVINSession::setDelayLoadBehavior(DelayLoadBehaviorOption option)
{
    std::lock_guard lock(registryMutex_);
    // The cast fixes the type thrown: a handler for `OVINException*` catches it, one for
    // `OVINSettingsException*` does not.
    if (images_->numInList() > 0)
        throw static_cast<OVINException*>(new OVINSettingsException(
            AsciiStringBuffer("Must be called before loading any images"), OVINSettingsException::kImagesExist));
    delayLoadBehavior_ = option;
}

void OVINSession::closeImageFile(Image& image) const
{
    if (wiring_) {
        std::lock_guard lock(mutex_);
        wiring_->closeImageFile(image);
    }
}

// Reads five numbers from `versionText`: here 6, 0, 3, 0 and 103; the 22 after them is not read.
// The prefix of seven characters must change with the text.
void OVINSession::getVersionInfo(unsigned& a, unsigned& b, unsigned& c, unsigned& d, unsigned& e) const
{
    unsigned* numbers[] = {&a, &b, &c, &d, &e};
    std::string_view text = versionText();
    text.remove_prefix(7); // the four empty leading fields
    for (unsigned* number : numbers) {
        std::string_view field = text.substr(0, text.find(','));
        *number = static_cast<unsigned>(parseInteger(field).value_or(0));
        // Drops the field and its comma; the minimum keeps the last field, which has no comma,
        // from running past the end.
        text.remove_prefix(std::min(text.size(), field.size() + 1));
    }
}

// Returns the allocator it replaces. `deallocate` uses whichever allocator is set at that moment,
// not the one that made the block.
MemoryAllocatorInterface* OVINSession::setGeneralAllocator(MemoryAllocatorInterface* allocator)
{
    std::lock_guard lock(mutex_);
    return generalAllocator_.exchange(allocator);
}

MemoryAllocatorInterface* OVINSession::setLargeBlockAllocator(MemoryAllocatorInterface* allocator)
{
    std::lock_guard lock(mutex_);
    return largeAllocator_.exchange(allocator);
}

FixedBlockHeapCreatorInterface* OVINSession::setFixedBlockCreator(FixedBlockHeapCreatorInterface* creator)
{
    std::lock_guard lock(mutex_);
    return fixedBlockCreator_.exchange(creator);
}

void OVINSession::appendImage(ImageRep* image)
{
    if (!image || !wiring_ || !wiring_->isRegistrable(image))
        return;
    std::lock_guard lock(registryMutex_);
    // The id that the list gives is stored in the image, where `removeImage` finds it again.
    wiring_->setImageId(image, images_->add(image));
}

void OVINSession::removeImage(ImageRep* image)
{
    if (!image || !wiring_ || !wiring_->isRegistrable(image))
        return;
    std::lock_guard lock(registryMutex_);
    const int id = wiring_->imageId(image);
    // The slot must still hold this very image, so a negative or stale id removes nothing and
    // cannot take out another image.
    if (id >= 0 && images_->get(static_cast<unsigned>(id)) == image)
        images_->remove(static_cast<unsigned>(id));
}

int OVINSession::numImages() const
{
    std::lock_guard lock(registryMutex_);
    return images_->numInList();
}

ImageRep* OVINSession::getImage(int n) const
{
    std::lock_guard lock(registryMutex_);
    // `n` is a position in the list, from 0 to `numImages()` - 1, whereas `removeImage` works with
    // ids.
    return n >= 0 && n < images_->numInList() ? static_cast<ImageRep*>((*images_)[n]) : nullptr;
}

// Throws when there is no swap pager, so a caller that gets an answer need not test it for null.
PagingSystemInterface* OVINSession::defaultPagingSystem() const
{
    PagingSystemInterface* pager = pager_ ? pager_->pagingSystem() : nullptr;
    if (!pager)
        throw new SystemException(AsciiStringBuffer("Invalid Page Volume"), SystemException::kInvalidPageVolume);
    return pager;
}

// Made at the first call, under the lock, so that threads share one pager. If
// `defaultPagingSystem` throws, nothing is stored and the next call tries again.
PagingSystemInterface* OVINSession::delayLoadPagingSystem()
{
    std::lock_guard lock(registryMutex_);
    if (!delayLoadPager_) {
        PagingSystemInterface* defaultPager = defaultPagingSystem();
        if (wiring_)
            delayLoadPager_ = wiring_->newDelayLoadPager(defaultPager);
    }
    return delayLoadPager_;
}

PagingSystemInterface* OVINSession::directReadPagingSystem()
{
    std::lock_guard lock(registryMutex_);
    if (!directReadPager_ && wiring_)
        directReadPager_ = wiring_->newDirectReadPager();
    return directReadPager_;
}

JobManager* OVINSession::jobManager() const
{
    return pager_ ? pager_->jobManager() : nullptr;
}

void* OVINSession::allocate(unsigned bytes)
{
    return generalAllocator_.load(std::memory_order_acquire)->allocate(bytes);
}

void OVINSession::deallocate(void* block)
{
    if (block)
        generalAllocator_.load(std::memory_order_acquire)->deallocate(block);
}

void* OVINSession::largeAllocate(unsigned bytes)
{
    return largeAllocator_.load(std::memory_order_acquire)->allocate(bytes);
}

void OVINSession::largeDeallocate(void* block)
{
    if (block)
        largeAllocator_.load(std::memory_order_acquire)->deallocate(block);
}

void OVINSession::createFixedBlockHeap(int blockBytes, FixedBlockAllocatorInterface*& heap)
{
    std::lock_guard lock(mutex_);
    // A heap that exists is left alone. The test is made under the lock, so two threads passing
    // the same pointer make one heap between them.
    if (!heap)
        heap = fixedBlockCreator_.load()->createFixedBlockheap(static_cast<unsigned>(blockBytes), 50, 0);
}

void OVINSession::registerGlobalPointer(void* pointer)
{
    std::lock_guard lock(globalMutex_);
    globalPointers_->add(pointer);
}

void OVINSession::forceAllImagesToReleaseDefaultContexts()
{
    if (!wiring_)
        return;
    // Takes both mutexes, `mutex_` first; other code that needs both must keep this order, or the
    // two can deadlock.
    std::lock_guard lock(mutex_);
    std::lock_guard registry(registryMutex_);
    for (int n = 0; n < images_->numInList(); ++n)
        wiring_->releaseDefaultContext(static_cast<ImageRep*>((*images_)[n]));
}

// Codes 0, 1 and 2 become exception types 1, 3 and 9; any other code, such as -1 or 3, becomes 10.
void OVINSession::throwPageFileFailure(int swapPagerCode)
{
    static constexpr int kTranslated[] = {1, 3, 9};
    const int type = swapPagerCode >= 0 && swapPagerCode < 3 ? kTranslated[swapPagerCode] : 10;
    throw new FileIOException(AsciiStringBuffer("Unable to create temporary file"),
                              static_cast<FileIOException::ExceptionType>(type));
}

void hackClearOvinTileCacheForApplyAffine()
{
    if (OVINSession* session = OVINSession::Session())
        session->forceAllImagesToReleaseDefaultContexts();
}

void ovinAssert(void* expression, void* file, unsigned line)
{
    if (OVINSession* session = OVINSession::Session())
        if (RunTimeInterface* runTime = session->runTime())
            runTime->runtimeAssert(expression, file, line);
}

} // namespace Ovin

using Ovin::OVINSession;

// When a session exists it is returned as it is, and both arguments are ignored.
Ovin::OVINSettingsInterfaceEx* newOVINSession(const Ovin::FileSpecifier& pageFile, long long pageFileLimit)
{
    std::lock_guard lock(OVINSession::lifeMutex_);
    if (OVINSession* session = OVINSession::Session())
        return session;
    // The pagers find the session and its run time through the singleton while they are made.
    auto* session = new OVINSession();
    OVINSession::singleton_.store(session, std::memory_order_release);
    try {
        session->start(pageFile, pageFileLimit);
    } catch (...) {
        // Deleted before the singleton is cleared, because pagers already made may look the
        // session up while they go.
        delete session;
        OVINSession::singleton_.store(nullptr, std::memory_order_release);
        throw;
    }
    return session;
}

// Does nothing harmful without a session, as deleting null has no effect.
void deleteOVINSession()
{
    std::lock_guard lock(OVINSession::lifeMutex_);
    // The pagers may still reach the session while they are destroyed.
    delete OVINSession::Session();
    OVINSession::singleton_.store(nullptr, std::memory_order_release);
}
