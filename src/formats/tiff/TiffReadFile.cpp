/*
 * Opens a TIFF file or stream, walks its directories once to learn which can be read and how many
 * frames each gives, and hands out frames by number. Both constructors fill directories_,
 * planeCounts_ and offsets_ through screen; getFrame then turns a number into a directory and
 * plane with frameToImagePlane. Frames of a file take a handle with takeHandle, position it with
 * selectDirectory and return it with giveBack, under sparesLock_. Frames of a stream share one
 * TiffStreamUse, which holds the stream open.
 */
#include "formats/tiff/TiffReadFile.h"

#include "formats/common/FilePath.h"
#include "formats/tiff/TiffDirectory.h"
#include "formats/tiff/TiffHandle.h"
#include "formats/tiff/TiffReadFileFrame.h"

#include <ovin/base/OVINException.h>
#include <ovin/codec/DataStreamInterface.h>
#include <ovin/codec/FormatCodecException.h>
#include <ovin/codec/FormatCodecPropertySets.h>
#include <ovin/formats/tiff/TiffFormatCodec.h>

#include <algorithm>
#include <string>

namespace {

// Directory indexes stop at 65,534, so the casts to tdir_t keep their value even where that type
// has 16 bits.
constexpr int kMaxDirectories = 65535;

[[noreturn]] void throwNotSeekable()
{
    // Thrown as a pointer: a handler has to catch the pointer type and delete the exception.
    throw new Ovin::OVINException(Ovin::AsciiStringBuffer("Non-seekable streaming interface used"));
}

/// Refuses a frame of a file whose damage leaves none to read, saying what is damaged.
[[noreturn]] void throwDamaged(const std::string& damage)
{
    auto* exception = new Ovin::FormatCodecException(Ovin::AsciiStringBuffer("Corrupt image file"),
                                                     Ovin::FormatCodecException::kCorruptImageFile);
    exception->setCause(Ovin::AsciiStringBuffer(("a damaged TIFF file: " + damage).c_str()));
    throw exception;
}

/// Why no directory of a file whose directories are all whole is read, named from the first of them.
std::string unreadLayoutOf(TIFF* tiff)
{
    // Screening leaves the handle at a later directory, so it goes back to the first.
    if (!TIFFSetDirectory(tiff, 0))
        return "a damaged TIFF file: its first directory cannot be read";
    return tiffUnreadLayout(TiffDirectoryInfo::read(tiff));
}

} // namespace

TiffStreamUse::TiffStreamUse(Ovin::SeekableDataStreamInterface* stream) : stream_(stream)
{
    // The stream is held by plain pointer and has to outlive this object.
    stream_->open(Ovin::DataStreamInterface::kStreamRead);
}

TiffStreamUse::~TiffStreamUse()
{
    stream_->close();
}

TiffReadFile::TiffReadFile(const TiffFormatCodec& codec, const Ovin::FileSpecifier& file,
                           Ovin::FormatCodecPropertySetIterator* correlations)
    : codec_(codec), file_(file), correlations_(correlations)
{
    const std::string path = InternalFormats::pathOf(file_);
    auto handle = TiffHandle::openFile(path.c_str());
    std::string damage;
    if (handle)
        screen(handle->get(), true, codec_.patentedEncodingEnabled() > 0, directories_, planeCounts_, nullptr,
               &offsets_, &damage);
    else if (const auto first = tiffFirstDirectoryOffset(path.c_str())) {
        damage = "its first directory, at offset " + std::to_string(*first) + ", cannot be read";
        // libtiff reads no directory of an empty picture.
        const auto size = tiffFirstDirectorySize(path.c_str());
        if (size && (size->first == 0 || size->second == 0))
            damage += ": it gives a size of " + std::to_string(size->first) + " x " + std::to_string(size->second) +
                      " pixels";
    }
    for (int count : planeCounts_)
        frameCount_ += count;
    // Damage and an unread layout exclude each other: unread_ is filled only when screening found
    // no damage, and damage_ is kept only when no frame is left.
    if (frameCount_ == 0 && damage.empty() && handle)
        unread_ = unreadLayoutOf(handle->get());
    if (frameCount_ == 0)
        damage_ = std::move(damage);
    // The screening went through every directory: the first frame opened takes its handle.
    if (handle)
        spares_.push_back(std::move(handle));
}

TiffReadFile::TiffReadFile(const TiffFormatCodec& codec, Ovin::DataStreamInterface* stream) : codec_(codec)
{
    // A null stream gives null here too and ends in the same exception.
    stream_ = dynamic_cast<Ovin::SeekableDataStreamInterface*>(stream);
    if (!stream_)
        throwNotSeekable();
    // Declared before the handle and so destroyed after it: the stream stays open for as long as
    // the handle exists, and also closes when screening throws.
    auto use = std::make_shared<TiffStreamUse>(stream_);
    auto handle = TiffHandle::openStream(stream_);
    std::string damage;
    if (handle)
        screen(handle->get(), true, codec_.patentedEncodingEnabled() > 0, directories_, planeCounts_, nullptr,
               &offsets_, &damage);
    for (int count : planeCounts_)
        frameCount_ += count;
    if (frameCount_ == 0 && damage.empty() && handle)
        unread_ = unreadLayoutOf(handle->get());
}

TiffReadFile::~TiffReadFile() = default;

const Ovin::ImageFormatCodec* TiffReadFile::formatCodec() const
{
    return &codec_;
}

Ovin::FileSpecifier TiffReadFile::getClosureSetMember(int) const
{
    return file_;
}

int TiffReadFile::isReadableDirectory(TIFF* tiff, int directory, bool allowReducedResolution, bool lzwEnabled,
                                      bool& rejectFile)
{
    rejectFile = false;
    // The range is tested before the cast, and the handle moves before tiffDirectoryIsWhole, which
    // looks at the current directory.
    if (directory < 0 || directory >= kMaxDirectories || !TIFFSetDirectory(tiff, tdir_t(directory)) ||
        !tiffDirectoryIsWhole(tiff))
        return 0;
    return screenTiffDirectory(TiffDirectoryInfo::read(tiff), allowReducedResolution, lzwEnabled, rejectFile);
}

void TiffReadFile::screen(TIFF* tiff, bool allowReducedResolution, bool lzwEnabled, std::vector<int>& directories,
                          std::vector<int>& planeCounts, bool* rejectFile, std::vector<std::uint64_t>* offsets,
                          std::string* damage)
{
    // One pass: each directory is read once, in file order.
    if (!TIFFSetDirectory(tiff, 0))
        return;
    for (int directory = 0; directory < kMaxDirectories; ++directory) {
        if (!tiffDirectoryIsWhole(tiff, damage)) {
            // A directory that names data the file does not hold marks the file as damaged: none of it is read.
            directories.clear();
            planeCounts.clear();
            if (offsets)
                offsets->clear();
            return;
        }
        bool reject = false;
        const TiffDirectoryInfo info = TiffDirectoryInfo::read(tiff);
        const int frames = screenTiffDirectory(info, allowReducedResolution, lzwEnabled, reject);
        // Without rejectFile a rejection is ignored and the walk goes on. With it the walk stops,
        // the lists keep what earlier directories gave, and the caller has to test the flag, which
        // is not reset here.
        if (reject && rejectFile) {
            *rejectFile = true;
            return;
        }
        // A directory that would be read but is damaged makes the file damaged, and says how.
        if (const std::string damage = frames > 0 ? tiffDirectoryDamage(info) : std::string(); !damage.empty())
            throw new Ovin::FormatCodecException(Ovin::AsciiStringBuffer(damage.c_str()),
                                                 Ovin::FormatCodecException::kCorruptImageFile);
        // The lists grow together, so one index finds a directory, its frame count and its offset.
        if (frames > 0) {
            directories.push_back(directory);
            planeCounts.push_back(frames);
            if (offsets)
                offsets->push_back(TIFFCurrentDirOffset(tiff));
        }
        if (directory + 1 >= kMaxDirectories || !TIFFReadDirectory(tiff))
            break;
    }
}

bool TiffReadFile::selectDirectory(TIFF* tiff, int directory) const
{
    const auto found = std::find(directories_.begin(), directories_.end(), directory);
    // Without a matching offset the directory is sought by number. With directories 0, 2 and 5,
    // directory 5 is found at index 2 and uses the third offset, which spares a walk along the
    // chain.
    if (found == directories_.end() || offsets_.size() != directories_.size())
        return TIFFSetDirectory(tiff, tdir_t(directory)) != 0;
    return TIFFSetSubDirectory(tiff, offsets_[std::size_t(found - directories_.begin())]) != 0;
}

std::unique_ptr<TiffHandle> TiffReadFile::takeHandle() const
{
    {
        // The lock covers only the list, so opening a file does not hold up other threads. A spare
        // still stands at its last directory, and the caller has to select its own.
        const std::lock_guard<std::mutex> hold(sparesLock_);
        if (!spares_.empty()) {
            std::unique_ptr<TiffHandle> handle = std::move(spares_.back());
            spares_.pop_back();
            return handle;
        }
    }
    return TiffHandle::openFile(InternalFormats::pathOf(file_).c_str());
}

void TiffReadFile::giveBack(std::unique_ptr<TiffHandle> handle) const
{
    // Two are enough for a caller that opens the next frame before it lets the last one go.
    constexpr std::size_t kSpares = 2;
    const std::lock_guard<std::mutex> hold(sparesLock_);
    // A handle beyond the limit stays in the parameter and closes as the call ends, after the lock
    // is released.
    if (handle && spares_.size() < kSpares)
        spares_.push_back(std::move(handle));
}

bool TiffReadFile::frameToImagePlane(int frame, int& directory, int& plane, bool& multiPlane) const
{
    if (frame < 0 || frame >= frameCount_)
        return false;
    int before = 0;
    for (std::size_t k = 0; k < directories_.size(); ++k) {
        // With plane counts 1, 3 and 1, frame 2 is not below 1, so before becomes 1; 2 is below 4,
        // which gives the second directory, plane 1, multiPlane true.
        if (frame < before + planeCounts_[k]) {
            directory = directories_[k];
            plane = frame - before;
            multiPlane = planeCounts_[k] > 1;
            return true;
        }
        before += planeCounts_[k];
    }
    return false;
}

Ovin::ReadImageFileFrameInterface* TiffReadFile::getFrame(int index)
{
    int directory = 0, plane = 0;
    bool multiPlane = false;
    if (!frameToImagePlane(index, directory, plane, multiPlane)) {
        if (!damage_.empty())
            throwDamaged(damage_);
        return nullptr;
    }
    const bool lzw = codec_.patentedEncodingEnabled() > 0;
    std::shared_ptr<TiffStreamUse> use;
    if (stream_) {
        // While an earlier frame still lives its use is shared and the stream is not opened twice;
        // once the last is gone, the weak pointer is empty and the stream is opened again.
        use = streamUse_.lock();
        if (!use) {
            use = std::make_shared<TiffStreamUse>(stream_);
            streamUse_ = use;
        }
    }
    auto frame = TiffReadFileFrame::make(this, codec_, file_, use, directory, plane, index, correlations_.get(), lzw);
    return frame.release();
}
