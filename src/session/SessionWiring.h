#pragma once

// What the session needs of the pagers and images that stand above it. The session names them only through these
// interfaces; the code that knows the concrete classes implements them.

namespace Ovin {

class AddPagingVolumeInterface;
class FileSpecifier;
class Image;
class ImageRep;
class JobManager;
class PagingSystemInterface;

/// The swap pager, which is also the job manager. Deleting it destroys both.
class SessionPagerInterface {
public:
    virtual ~SessionPagerInterface() = default;

    virtual PagingSystemInterface* pagingSystem() = 0;
    virtual JobManager* jobManager() = 0;
    /// Adds a swap volume; a limit of 0 lets the pager choose from the volume's free space.
    virtual bool addVolume(const FileSpecifier& file, long long limit, int& index) = 0;
    virtual void setVolumeLimit(int index, long long limit) = 0;
    /// The job manager's tile memory in kilobytes; 0 sizes it from the machine's memory.
    virtual void setMemoryLimit(int kilobytes) = 0;
    virtual int memoryLimit() const = 0;
    /// Returns the previous one.
    virtual AddPagingVolumeInterface* setAddPagingVolumeInterface(AddPagingVolumeInterface* volumes) = 0;
};

/// How the session reaches the pagers and images. Calls come from the session only, in any thread.
class SessionWiringInterface {
public:
    virtual ~SessionWiringInterface() = default;

    /// A swap pager whose first volume is `pageFile`, limited to `limit` bytes when that is above 0. A file that
    /// cannot be made is reported through `OVINSession::throwPageFileFailure`. The session is already the
    /// singleton and holds its run time.
    virtual SessionPagerInterface* newSwapPager(const FileSpecifier& pageFile, long long limit) = 0;
    /// The delay-load pager over `defaultPager`, and the direct-read pager; the session deletes them with
    /// `deletePager`.
    virtual PagingSystemInterface* newDelayLoadPager(PagingSystemInterface* defaultPager) = 0;
    virtual PagingSystemInterface* newDirectReadPager() = 0;
    virtual void deletePager(PagingSystemInterface* pager) = 0;
    /// Called last while the session is made, after the swap pager: probes the processor for the blitters.
    virtual void sessionStarted() = 0;

    /// Whether the session registers this representation (only the implementations of image handles).
    virtual bool isRegistrable(const ImageRep* image) = 0;
    virtual int imageId(const ImageRep* image) = 0;
    virtual void setImageId(ImageRep* image, int id) = 0;
    /// Called under the session mutex.
    virtual void closeImageFile(Image& image) = 0;
    /// Called under the session mutex, with the image registry locked.
    virtual void releaseDefaultContext(ImageRep* image) = 0;
};

/// The wiring of this library. The image code defines it beside the image handle, so that every program that makes
/// images links it; without that, a weak default answers null and the session runs without a swap pager.
SessionWiringInterface* sessionWiring();

} // namespace Ovin
