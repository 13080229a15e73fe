#pragma once

#include <ovin/base/Extents.h>
#include <ovin/base/FileSpecifier.h>
#include <ovin/base/Orientation.h>
#include <ovin/codec/FileReadDescriptor.h>
#include <ovin/codec/PropertyIdentifier.h>
#include <ovin/pixel/DataModel.h>
#include <ovin/runtime/HeapOperators.h>

#include <memory>
#include <string>

namespace Ovin {

class DataStreamInterface;
class FindFileInterface;
class FormatCodecPropertyInterface;
class FormatCodecPropertySetIterator;
class ImageFormatCodec;
class OVINException;
class ReadImageFileFrameInterface;
class ReadImageFileInterface;
class RowIteratorInterface;
class RowProviderInterface;
class StringBuffer;

/// What a `FileReadDescriptor` holds: the file, the selected frame and its data model. Images and views reach it
/// through `Internal::getRep` for the reads that choose how an image is paged.
class FileReadDescriptorImp final : public HeapOperators {
public:
    FileReadDescriptorImp() = default;
    FileReadDescriptorImp(const FileReadDescriptorImp&) = delete;
    FileReadDescriptorImp& operator=(const FileReadDescriptorImp&) = delete;
    /// Deletes the data model, the specifier, the frame and the file, in that order.
    ~FileReadDescriptorImp();

    /// The session's file finder, or null without a session or finder.
    static FindFileInterface* sessionFinder();

    void construct(const FileSpecifier& file, FindFileInterface* finder);
    void construct(const FileSpecifier& file, const ImageFormatCodec* codec, FindFileInterface* finder);
    void construct(DataStreamInterface* stream, const ImageFormatCodec* codec);
    void construct(const FileReadDescriptorImp& other);

    void open();
    void close();
    void getFileSpecifier(FileSpecifier& file) const;
    void getDataSize(Size& size);
    Orientation dataOrientation();
    void getOrientedSize(Size& size);
    const DataModel* dataModel() const { return dataModel_.get(); }
    const ImageFormatCodec* formatCodec() const { return codec_; }
    int numFrames();
    int selectedFrame() const { return frameIndex_; }
    bool setFrame(int index);
    FileReadDescriptor::MethodType loadMethod();
    FormatCodecPropertySetIterator* newPropertySetIterator();
    FormatCodecPropertyInterface* getProperty(PropertyIdentifier identifier);
    FormatCodecPropertyInterface* getProperty(const StringBuffer& name);
    int numClosureSetFiles();
    FileSpecifier getClosureSetFilename(int index);

    bool isSupportedAccessMethod(FileReadDescriptor::MethodType method);
    /// The file's tile size for a wanted one, when the frame reads tiles directly and they are squares of one of
    /// the fixed sizes.
    bool getTileSize(DataModel::TileSize wanted, DataModel::TileSize& provided);
    /// New providers owned by the caller, or null when the frame cannot deliver them.
    RowProviderInterface* read();
    RowProviderInterface* read(const Size& size, const Offset& offset);
    RowProviderInterface* read(const Size& size, const Offset& offset, const Size& scaledSize);
    bool getAvailableResolution(const Size& region, const Size& wanted, Size& available, Size& readSize);
    /// The selected frame, opening the file first when needed; null without one. The descriptor keeps it.
    ReadImageFileFrameInterface* fileFrameInterface();
    bool isStream() const { return isStream_; }

    /// Why the last false or null answer was given, in words that name the file; empty when none was.
    const std::string& failureCause() const { return cause_; }
    /// Records why an answer is false or null.
    void refuse(std::string cause);
    /// The file's path as causes name it; empty for a stream.
    std::string pathText() const;

private:
    /// The specifier a codec opens and the frame it names: a file reference of one component opens that
    /// component's file.
    void openTarget(FileSpecifier& target, int& frame) const;
    void openWith(const FileSpecifier& target, FindFileInterface* finder);
    void ensureFrame();
    std::unique_ptr<DataModel> modelOf(ReadImageFileFrameInterface& frame) const;
    /// Why the codec opened nothing, or no frame: what an opened file says of its lack of frames, else the
    /// system's refusal, else what the codec makes of the file, else `otherwise`; each after the file's path.
    std::string unopenedCause(const std::string& otherwise) const;
    /// Opens the target, naming the file in the cause of what the codec throws.
    void openNamed(const FileSpecifier& target, FindFileInterface* finder);
    /// Names the file in the cause of what its codec threw, and says what the codec found when it said nothing.
    void nameIn(OVINException& exception) const;
    /// A provider of the iterator's rows, which it takes over, whose failures name the file.
    RowProviderInterface* namedRows(RowIteratorInterface* iterator) const;

    std::unique_ptr<ReadImageFileInterface> file_;
    std::unique_ptr<ReadImageFileFrameInterface> frame_;
    std::unique_ptr<FileSpecifier> fileSpecifier_;
    std::unique_ptr<DataModel> dataModel_;
    const ImageFormatCodec* codec_ = nullptr;
    int frameIndex_ = -1;
    bool isStream_ = false;
    std::string cause_;
};

} // namespace Ovin
