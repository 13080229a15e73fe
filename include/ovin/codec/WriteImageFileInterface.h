#pragma once

#include <ovin/base/Export.h>

namespace Ovin {

class FileSpecifier;
class ImageFormatCodec;
class RowIteratorInterface;
class WriteImageFileFrameInterface;

/// An image file being written through a codec, made by its `writeImage`.
class OVIN_API WriteImageFileInterface {
public:
    virtual ~WriteImageFileInterface() = default;

    /// A new frame that the caller owns, or null while no output file or stream is set.
    virtual WriteImageFileFrameInterface* newWriteImageFileFrameInterface() = 0;
    virtual const ImageFormatCodec* formatCodec() const = 0;
    /// False when the codec refuses the name.
    virtual bool setFileName(const FileSpecifier& file) = 0;
    virtual const FileSpecifier& fileName() const = 0;
    virtual int numFilesInClosureSet() const = 0;
    virtual FileSpecifier getClosureSetMember(int index) const = 0;
    /// Writes one frame, pulling every row from `rows`; true when the frame was written completely. The
    /// frame and the rows stay the caller's. A false `incrementRowPointer()` cancels the write.
    virtual bool writeImageFileFrame(WriteImageFileFrameInterface* frame, RowIteratorInterface* rows) = 0;

protected:
    WriteImageFileInterface() = default;
    WriteImageFileInterface(const WriteImageFileInterface&) = default;
    WriteImageFileInterface& operator=(const WriteImageFileInterface&) = default;
};

} // namespace Ovin
