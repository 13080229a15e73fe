#pragma once

#include <ovin/base/Export.h>

namespace Ovin {

class AddPagingVolumeInterface;
class FileSpecifier;
class FindFileInterface;
class FixedBlockHeapCreatorInterface;
class FormatCodecApiVersionInterface;
class Image;
class ImageFormatCodec;
class MemoryAllocatorInterface;
class ProgressCallbackInterface;

/// How the host configures the imaging session, usually once at start-up, before it makes images.
class OVIN_API OVINSettingsInterface {
public:
    /// Whether file-backed images may load their tiles from the file when first touched.
    enum DelayLoadBehaviorOption : int {
        kDelayLoadAllowed = 0,      ///< large enough images load tile by tile on first use
        kDelayLoadWithoutStore = 1, ///< as 0, but the tiles read are never kept in the swap files
        kDelayLoadNever = 2,
    };

    /// Whether an image keeps its source file open.
    enum KeepImageFilesOpenOption : int {
        kKeepFilesNever = 0,
        kKeepFilesAlways = 1,
        kKeepFilesForReducedResolution = 2, ///< only files whose frames offer reduced-resolution reads
    };

    /// Adds a further swap file; a limit of 0 lets the swap pager choose. False without a swap pager.
    virtual bool appendPageFileLocation(const FileSpecifier& file, int limit) = 0;
    /// The tile memory in kilobytes; 0 sizes it from the machine's memory.
    virtual void setTileMemoryLimit(int kilobytes) = 0;
    /// The effective tile memory in kilobytes.
    virtual int getTileMemoryLimit() const = 0;
    /// Whether a codec library was built for this library's codec interface.
    virtual bool isCompatibleFormatCodec(const FormatCodecApiVersionInterface* version) const = 0;
    /// Appends a codec, which stays the caller's and must outlive the session; false for another interface version.
    virtual bool registerFormatCodec(ImageFormatCodec& codec) = 0;
    virtual int numberOfRegisteredCodecs() const = 0;
    /// The i-th codec in registration order; null out of range.
    virtual ImageFormatCodec* getCodecAt(int i) const = 0;
    /// The session takes ownership; the previous one, returned, passes back to the caller.
    virtual FindFileInterface* setFindFileInterface(FindFileInterface* finder) = 0;
    /// Not owned; returns the previous one.
    virtual AddPagingVolumeInterface* setAddPagingVolumeInterface(AddPagingVolumeInterface* volumes) = 0;
    /// Not owned; returns the previous one.
    virtual ProgressCallbackInterface* registerProgressCallback(ProgressCallbackInterface* callback) = 0;
    /// Only while no image exists; otherwise throws `OVINSettingsException` "Must be called before loading any
    /// images" as an `OVINException*`.
    virtual void setDelayLoadBehavior(DelayLoadBehaviorOption option) = 0;
    virtual DelayLoadBehaviorOption delayLoadBehavior() const = 0;
    virtual void disableDirectLoad(bool disabled) = 0;
    virtual bool isDirectLoadEnabled() const = 0;
    /// Applies to images made afterwards.
    virtual void keepImageFilesOpen(KeepImageFilesOpenOption option) = 0;
    virtual KeepImageFilesOpenOption keepingImageFilesOpen() const = 0;
    /// Lets a file-backed image, and every image on the same file, let go of the file.
    virtual void closeImageFile(Image& image) const = 0;
    /// The first five numbers of the session's version text.
    virtual void getVersionInfo(unsigned& a, unsigned& b, unsigned& c, unsigned& d, unsigned& e) const = 0;
    virtual ~OVINSettingsInterface() = default;
};

/// The settings with replaceable allocators. Each setter returns the previous object; pass it back to restore it.
/// Replace the general allocator only while no library object lives, or with one that takes back the previous
/// one's blocks.
class OVIN_API OVINSettingsInterfaceEx : public OVINSettingsInterface {
public:
    virtual MemoryAllocatorInterface* setGeneralAllocator(MemoryAllocatorInterface* allocator) = 0;
    virtual MemoryAllocatorInterface* setLargeBlockAllocator(MemoryAllocatorInterface* allocator) = 0;
    virtual FixedBlockHeapCreatorInterface* setFixedBlockCreator(FixedBlockHeapCreatorInterface* creator) = 0;
};

} // namespace Ovin
