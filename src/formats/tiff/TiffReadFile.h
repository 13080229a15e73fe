#pragma once

#include "codec/FramelessFile.h"
#include "formats/tiff/TiffHandle.h"

#include <ovin/base/FileSpecifier.h>
#include <ovin/codec/ReadImageFileInterface.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <tiffio.h>

namespace Ovin {
class DataStreamInterface;
class FormatCodecPropertySetIterator;
class SeekableDataStreamInterface;
} // namespace Ovin
class TiffFormatCodec;

/// Keeps a stream open for reading while any frame of its file reads it, and closes it after the last.
class TiffStreamUse {
public:
    explicit TiffStreamUse(Ovin::SeekableDataStreamInterface* stream);
    ~TiffStreamUse();
    TiffStreamUse(const TiffStreamUse&) = delete;
    TiffStreamUse& operator=(const TiffStreamUse&) = delete;
    Ovin::SeekableDataStreamInterface* stream() const { return stream_; }

private:
    Ovin::SeekableDataStreamInterface* stream_;
};

/// An opened TIFF file or stream: the directories it can read, screened once, and the frames they give. Frames
/// must be deleted before the file.
class TiffReadFile final : public Ovin::ReadImageFileInterface, public Ovin::FramelessFile {
public:
    /// Screens the file through a handle of its own, closed again at once. A file that cannot be opened has no
    /// frames. Takes `correlations`, the side-file georeferencing (may be null). Throws `FormatCodecException*`
    /// naming the damage of a directory that would be read but cannot be, such as a colour map of the wrong count.
    TiffReadFile(const TiffFormatCodec& codec, const Ovin::FileSpecifier& file,
                 Ovin::FormatCodecPropertySetIterator* correlations);
    /// Throws `OVINException*` "Non-seekable streaming interface used" for a stream that cannot seek.
    TiffReadFile(const TiffFormatCodec& codec, Ovin::DataStreamInterface* stream);
    ~TiffReadFile() override;

    const Ovin::ImageFormatCodec* formatCodec() const override;
    const Ovin::FileSpecifier& fileName() const override { return file_; }
    int numFilesInClosureSet() const override { return 1; }
    Ovin::FileSpecifier getClosureSetMember(int index) const override;
    int numFrames() const override { return frameCount_; }
    /// A new frame, or null outside the file or when its handle cannot be opened. Throws `FormatCodecException*`
    /// "Corrupt image file", whose cause says what is damaged, for a file whose damage leaves it no frame.
    Ovin::ReadImageFileFrameInterface* getFrame(int index) override;
    /// Of a file whose directories are whole and none of which is read, the layout of the first:
    /// "a 16-bit RGB TIFF (separate planes, LZW) that no codec reads".
    std::string whyFrameless() const override { return unread_; }

    /// Maps a frame to its directory and plane; false outside the file.
    bool frameToImagePlane(int frame, int& directory, int& plane, bool& multiPlane) const;
    /// Moves the handle to `directory` and answers how many frames it gives, 0 when it cannot be read.
    static int isReadableDirectory(TIFF* tiff, int directory, bool allowReducedResolution, bool lzwEnabled,
                                   bool& rejectFile);
    /// Counts the readable frames of every directory, at most 65,535 directories; `offsets`, when given, gets
    /// where in the file each directory that gives frames starts.
    /// `damage`, when given, gets what is damaged in a directory that names data the file does not hold.
    static void screen(TIFF* tiff, bool allowReducedResolution, bool lzwEnabled, std::vector<int>& directories,
                       std::vector<int>& planeCounts, bool* rejectFile, std::vector<std::uint64_t>* offsets = nullptr,
                       std::string* damage = nullptr);
    /// Moves `tiff`, a handle of this file, to `directory`, one that gives frames, straight to where the screening
    /// found it.
    bool selectDirectory(TIFF* tiff, int directory) const;
    /// A handle of the file for a frame: one that an earlier frame gave back, else a new one; null when the file
    /// cannot be opened. A handle that has been through every directory finds any of them at once, so opening
    /// every frame of a file of many directories costs each directory about once.
    std::unique_ptr<TiffHandle> takeHandle() const;
    /// Keeps a frame's handle for the next frame.
    void giveBack(std::unique_ptr<TiffHandle> handle) const;

private:
    const TiffFormatCodec& codec_;
    Ovin::FileSpecifier file_;
    Ovin::SeekableDataStreamInterface* stream_ = nullptr;
    std::weak_ptr<TiffStreamUse> streamUse_;
    std::unique_ptr<Ovin::FormatCodecPropertySetIterator> correlations_;
    std::vector<int> directories_;
    std::vector<int> planeCounts_;
    std::vector<std::uint64_t> offsets_;
    mutable std::mutex sparesLock_;
    mutable std::vector<std::unique_ptr<TiffHandle>> spares_;
    int frameCount_ = 0;
    /// What is damaged in a file of a TIFF header that gives no frame; a frame asked of it throws that.
    std::string damage_;
    /// Why no frame of a whole file is read.
    std::string unread_;
};
