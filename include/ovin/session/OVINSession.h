#pragma once

#include <ovin/base/Export.h>
#include <ovin/session/OVINSettingsInterface.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

extern "C" {
/// The session; made now unless one exists, in which case the arguments are ignored. `pageFile` becomes the swap
/// pager's first volume, limited to `pageFileLimit` bytes when that is above 0. A swap file that cannot be made
/// does not stop the session; images that need swap then fail with the reason. A pager that fails to start throws
/// `FileIOException*` "Unable to create temporary file"; then no session remains.
OVIN_API Ovin::OVINSettingsInterfaceEx* newOVINSession(const Ovin::FileSpecifier& pageFile, long long pageFileLimit);
/// Deletes the session, if any. Images still registered are not touched.
OVIN_API void deleteOVINSession();
}

namespace Ovin {

class FixedBlockAllocatorInterface;
class IdList;
class ImageRep;
class JobManager;
class PagingSystemInterface;
class RunTimeInterface;
class SessionPagerInterface;
class SessionWiringInterface;

/// The one imaging session of the process: the run time, the allocators, the pagers, the registered codecs, the
/// registry of live images and the settings. Made by `newOVINSession`, reached through `Session()`.
class OVIN_API OVINSession final : public OVINSettingsInterfaceEx {
public:
    /// The session, or null when there is none.
    static OVINSession* Session() { return singleton_.load(std::memory_order_acquire); }

    // Settings.
    bool appendPageFileLocation(const FileSpecifier& file, int limit) override;
    void setTileMemoryLimit(int kilobytes) override;
    int getTileMemoryLimit() const override;
    bool isCompatibleFormatCodec(const FormatCodecApiVersionInterface* version) const override;
    bool registerFormatCodec(ImageFormatCodec& codec) override;
    int numberOfRegisteredCodecs() const override;
    ImageFormatCodec* getCodecAt(int i) const override;
    FindFileInterface* setFindFileInterface(FindFileInterface* finder) override;
    AddPagingVolumeInterface* setAddPagingVolumeInterface(AddPagingVolumeInterface* volumes) override;
    ProgressCallbackInterface* registerProgressCallback(ProgressCallbackInterface* callback) override;
    void setDelayLoadBehavior(DelayLoadBehaviorOption option) override;
    DelayLoadBehaviorOption delayLoadBehavior() const override { return delayLoadBehavior_; }
    void disableDirectLoad(bool disabled) override { directLoadDisabled_ = disabled; }
    bool isDirectLoadEnabled() const override { return !directLoadDisabled_; }
    void keepImageFilesOpen(KeepImageFilesOpenOption option) override { keepImageFilesOpen_ = option; }
    KeepImageFilesOpenOption keepingImageFilesOpen() const override { return keepImageFilesOpen_; }
    void closeImageFile(Image& image) const override;
    void getVersionInfo(unsigned& a, unsigned& b, unsigned& c, unsigned& d, unsigned& e) const override;
    MemoryAllocatorInterface* setGeneralAllocator(MemoryAllocatorInterface* allocator) override;
    MemoryAllocatorInterface* setLargeBlockAllocator(MemoryAllocatorInterface* allocator) override;
    FixedBlockHeapCreatorInterface* setFixedBlockCreator(FixedBlockHeapCreatorInterface* creator) override;

    /// The version text shared in layout with the codecs.
    static const char* versionText();

    /// Chooses the codec for a plain path and returns its answer to `isDecodableFile`: first-pass codecs in
    /// registration order, the first answer other than 2 winning; then second-pass codecs, the first 0 winning,
    /// then the first 1. Sets `codec` only when a codec wins; otherwise the last answer given, or 2, stands (2 also
    /// for any other kind of specifier). A codec that throws `OVINException*` is skipped.
    int selectFormatCodec(const FileSpecifier& file, const ImageFormatCodec*& codec) const;
    FindFileInterface* findFileInterface() const { return findFile_; }
    AddPagingVolumeInterface* addPagingVolumeInterface() const { return addPagingVolume_; }
    ProgressCallbackInterface* progressCallback() const { return progress_; }

    /// The image registry. Safe from any thread. `appendImage` gives a registered image its id.
    void appendImage(ImageRep* image);
    void removeImage(ImageRep* image);
    int numImages() const;
    /// The n-th registered image in id order; null out of range.
    ImageRep* getImage(int n) const;

    /// The swap pager. Throws `SystemException*` "Invalid Page Volume" when there is none.
    PagingSystemInterface* defaultPagingSystem() const;
    /// Made on first use, then the same object; they need the swap pager.
    PagingSystemInterface* delayLoadPagingSystem();
    PagingSystemInterface* directReadPagingSystem();
    /// Null without a swap pager.
    JobManager* jobManager() const;
    int configuredJobMemoryLimit() const { return getTileMemoryLimit(); }
    RunTimeInterface* runTime() const { return runTime_; }

    /// Memory of the current general and large-block allocators; null when they have none.
    void* allocate(unsigned bytes);
    void deallocate(void* block);
    void* largeAllocate(unsigned bytes);
    void largeDeallocate(void* block);
    /// When `heap` is still null, sets it to a new heap of `blockBytes` blocks, under the session mutex, so that
    /// concurrent first users share one heap.
    void createFixedBlockHeap(int blockBytes, FixedBlockAllocatorInterface*& heap);
    /// Records a process-wide object made for the library; nothing is deleted through the list.
    void registerGlobalPointer(void* pointer);
    /// Asks every registered tiled image to let go of its default context.
    void forceAllImagesToReleaseDefaultContexts();

    /// File references: a specifier of the file-reference kind whose text lists component files and frames.
    /// The components of the first image; 0 for other specifiers and texts without one.
    int numComponentsInReference(const FileSpecifier& reference) const;
    /// Component `index`'s file as a path and its frame; false, leaving `file` alone, when there is none.
    bool extractFileReference(const FileSpecifier& reference, int index, FileSpecifier& file, int& frame) const;
    /// Appends `file` and `frame` as the last component, starting a record when `reference` holds none.
    void addFileReference(const FileSpecifier& file, int frame, FileSpecifier& reference) const;

    /// Throws the session's `FileIOException*` "Unable to create temporary file" for a swap-pager failure code.
    [[noreturn]] static void throwPageFileFailure(int swapPagerCode);

    OVINSession(const OVINSession&) = delete;
    OVINSession& operator=(const OVINSession&) = delete;

private:
    friend OVINSettingsInterfaceEx* ::newOVINSession(const Ovin::FileSpecifier&, long long);
    friend void ::deleteOVINSession();

    OVINSession();
    ~OVINSession() override;
    void start(const FileSpecifier& pageFile, long long pageFileLimit);
    static MemoryAllocatorInterface* currentGeneralAllocator();
    /// Defined with the codec interfaces.
    static void deleteFindFileInterface(FindFileInterface* finder);

    static std::atomic<OVINSession*> singleton_;
    static std::mutex lifeMutex_;

    RunTimeInterface* runTime_ = nullptr;
    SessionWiringInterface* wiring_ = nullptr;
    std::unique_ptr<SessionPagerInterface> pager_;
    mutable std::mutex mutex_;

    // The image registry and the pagers made on demand have a lock of their own, since images are made and
    // deleted in any thread.
    mutable std::recursive_mutex registryMutex_;
    std::unique_ptr<IdList> images_;
    PagingSystemInterface* delayLoadPager_ = nullptr;
    PagingSystemInterface* directReadPager_ = nullptr;

    std::mutex globalMutex_;
    std::unique_ptr<IdList> globalPointers_;

    std::vector<ImageFormatCodec*> codecs_;
    FindFileInterface* findFile_ = nullptr;
    AddPagingVolumeInterface* addPagingVolume_ = nullptr;
    ProgressCallbackInterface* progress_ = nullptr;
    std::atomic<MemoryAllocatorInterface*> generalAllocator_{nullptr};
    std::atomic<MemoryAllocatorInterface*> largeAllocator_{nullptr};
    std::atomic<FixedBlockHeapCreatorInterface*> fixedBlockCreator_{nullptr};
    KeepImageFilesOpenOption keepImageFilesOpen_ = kKeepFilesAlways;
    DelayLoadBehaviorOption delayLoadBehavior_ = kDelayLoadAllowed;
    bool directLoadDisabled_ = false;
};

/// Clears the cached tiles of every image's default context.
OVIN_API void hackClearOvinTileCacheForApplyAffine();

/// Hands a failed check to the run time's `runtimeAssert`, which does nothing on Linux. Safe without a session.
OVIN_API void ovinAssert(void* expression, void* file, unsigned line);

} // namespace Ovin
