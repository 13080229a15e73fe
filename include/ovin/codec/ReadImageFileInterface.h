#pragma once

#include <ovin/base/Export.h>

namespace Ovin {

class FileSpecifier;
class ImageFormatCodec;
class ReadImageFileFrameInterface;

/// An opened image file, made by a codec's `openImage`.
class OVIN_API ReadImageFileInterface {
public:
    virtual ~ReadImageFileInterface() = default;

    /// The codec that made this file.
    virtual const ImageFormatCodec* formatCodec() const = 0;
    virtual const FileSpecifier& fileName() const = 0;
    /// The number of files that make up the image.
    virtual int numFilesInClosureSet() const = 0;
    virtual FileSpecifier getClosureSetMember(int index) const = 0;
    virtual int numFrames() const = 0;
    /// A new frame that the caller owns and deletes before this file, or null for an index outside the file.
    virtual ReadImageFileFrameInterface* getFrame(int index) = 0;

protected:
    ReadImageFileInterface() = default;
    ReadImageFileInterface(const ReadImageFileInterface&) = default;
    ReadImageFileInterface& operator=(const ReadImageFileInterface&) = default;
};

} // namespace Ovin
