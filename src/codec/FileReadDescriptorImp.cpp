#include "codec/FileReadDescriptorImp.h"

#include <ovin/base/FileSpecifier.h>
#include <ovin/codec/DirectTileReadInterface.h>
#include <ovin/codec/FileDescriptorException.h>
#include <ovin/codec/FormatCodecPropertyInterface.h>
#include <ovin/codec/FormatCodecPropertySets.h>
#include <ovin/codec/ImageFormatCodec.h>
#include <ovin/codec/ReadImageFileFrameInterface.h>
#include <ovin/codec/ReadImageFileInterface.h>
#include <ovin/codec/RowIteratorInterface.h>
#include <ovin/color/BitonalModel.h>
#include <ovin/color/HighDepthModels.h>
#include <ovin/color/RgbGrayModel.h>
#include <ovin/color/RgbModel.h>
#include <ovin/color/RgbPaletteModel.h>
#include <ovin/pixel/RgbColor.h>
#include <ovin/rows/ReadRowProviderImp.h>
#include <ovin/session/Internal.h>
#include <ovin/session/OVINSession.h>

#include <algorithm>
#include <array>
#include <vector>

namespace Ovin {

namespace {

constexpr const char* kConstructMessage = "FileReadDescriptorImp::construct";
constexpr const char* kCopyMessage = "FileReadDescriptor::FileReadDescriptor";
constexpr int kPaletteEntries = 256;
constexpr int kBitsUsedFourChannel555 = 16;
constexpr int kBitsUsedThreeChannels = 24;

[[noreturn]] void fail(const char* message, FileDescriptorException::ExceptionType type)
{
    throw new FileDescriptorException(AsciiStringBuffer(message), type);
}

/// The fixed tile sizes and their edges.
constexpr std::array<int, 5> kTileEdges = {64, 128, 256, 512, 1024};

} // namespace

FindFileInterface* FileReadDescriptorImp::sessionFinder()
{
    OVINSession* session = OVINSession::Session();
    return session ? session->findFileInterface() : nullptr;
}

FileReadDescriptorImp::~FileReadDescriptorImp()
{
    dataModel_.reset();
    fileSpecifier_.reset();
    frame_.reset();
    file_.reset();
}

void FileReadDescriptorImp::construct(const FileSpecifier& file, FindFileInterface* finder)
{
    const ImageFormatCodec* codec = nullptr;
    if (!file.string().isZero())
        FileReadDescriptor::findImageFileCodec(file, codec);
    if (!codec)
        fail(kConstructMessage, FileDescriptorException::kInvalidRequest);
    construct(file, codec, finder);
}

void FileReadDescriptorImp::construct(const FileSpecifier& file, const ImageFormatCodec* codec,
                                      FindFileInterface* finder)
{
    if (file.string().isZero())
        fail(kConstructMessage, FileDescriptorException::kInvalidRequest);
    fileSpecifier_ = std::make_unique<FileSpecifier>(file);
    codec_ = codec;
    if (!codec)
        fail(kConstructMessage, FileDescriptorException::kCannotOpen);
    FileSpecifier target;
    int frame = 0;
    openTarget(target, frame);
    openWith(target, finder ? finder : sessionFinder());
    if (!file_)
        fail(kConstructMessage, FileDescriptorException::kCannotOpen);
    setFrame(frame);
}

void FileReadDescriptorImp::construct(DataStreamInterface* stream, const ImageFormatCodec* codec)
{
    codec_ = codec;
    auto* streaming = dynamic_cast<const ImageFormatCodecStreamingInterface*>(codec);
    if (!codec || !codec->isFormatFeature(ImageFormatCodec::kFeatureDataStreams) || !streaming)
        fail(kConstructMessage, FileDescriptorException::kNoStreams);
    file_.reset(streaming->openImage(stream));
    if (!file_)
        fail(kConstructMessage, FileDescriptorException::kCannotOpen);
    isStream_ = true;
    setFrame(0);
}

void FileReadDescriptorImp::construct(const FileReadDescriptorImp& other)
{
    if (other.isStream_ || !other.fileSpecifier_)
        fail(kCopyMessage, FileDescriptorException::kInvalidSource);
    fileSpecifier_ = std::make_unique<FileSpecifier>(*other.fileSpecifier_);
    codec_ = other.codec_;
    if (other.file_ && codec_)
        file_.reset(codec_->cloneOpenImage(other.file_.get()));
    setFrame(other.frameIndex_);
}

void FileReadDescriptorImp::openTarget(FileSpecifier& target, int& frame) const
{
    target = *fileSpecifier_;
    frame = 0;
    OVINSession* session = OVINSession::Session();
    // A reference of several components is the codec's to open whole; its first component alone would be
    // another image.
    if (session && target.type() == FileSpecifier::kReference && session->numComponentsInReference(target) == 1)
        session->extractFileReference(*fileSpecifier_, 0, target, frame);
}

void FileReadDescriptorImp::openWith(const FileSpecifier& target, FindFileInterface* finder)
{
    file_.reset(finder ? codec_->openImage(&target, *finder) : codec_->openImage(&target));
}

void FileReadDescriptorImp::open()
{
    if (file_ || !fileSpecifier_ || !codec_)
        return;
    FileSpecifier target;
    int frame = 0;
    openTarget(target, frame);
    openWith(target, sessionFinder());
    if (file_ && !frame_ && frameIndex_ != -1)
        frame_.reset(file_->getFrame(frameIndex_));
}

void FileReadDescriptorImp::close()
{
    frame_.reset();
    file_.reset();
}

void FileReadDescriptorImp::ensureFrame()
{
    if (!frame_)
        open();
}

void FileReadDescriptorImp::getFileSpecifier(FileSpecifier& file) const
{
    if (fileSpecifier_)
        file = *fileSpecifier_;
}

std::unique_ptr<DataModel> FileReadDescriptorImp::modelOf(ReadImageFileFrameInterface& frame) const
{
    const int bitsUsed = frame.bitsUsedPerPixel();
    switch (frame.dataModel()) {
    case DataModelAttributes::kModelBitonal: return std::make_unique<BitonalModel>();
    case DataModelAttributes::kModelGray: return std::make_unique<RgbGrayModel>();
    case DataModelAttributes::kModelPalette: {
        // Files may hold indices beyond their palette: every entry exists, and those the file leaves out are
        // opaque black.
        const int count = std::clamp(frame.numPaletteEntries(), 0, kPaletteEntries);
        std::vector<unsigned char> rgb(std::size_t(3 * kPaletteEntries), 0);
        if (count > 0)
            frame.getPaletteEntries(count, rgb.data());
        std::array<RgbColor, kPaletteEntries> table;
        table.fill(RgbColor(0, 0, 0, 255));
        for (int i = 0; i < count; ++i)
            table[i] = RgbColor(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2], 255);
        return std::make_unique<RgbPaletteModel>(bitsUsed, count, table.data());
    }
    case DataModelAttributes::kModelRgb:
        return std::make_unique<RgbModel>(bitsUsed == kBitsUsedThreeChannels ? RgbModelAttributes::kThreeChannels
                                                                             : RgbModelAttributes::kFourChannels,
                                          DataModelAttributes::kOrderRgba);
    case DataModelAttributes::kModelRgb5b: {
        if (frame.dataType() != DataModelAttributes::kDataBitFields)
            fail(kCopyMessage, FileDescriptorException::kInvalidSource);
        switch (frame.bitFields()) {
        case DataModelAttributes::kFields555:
            return std::make_unique<RgbModel5b>(bitsUsed == kBitsUsedFourChannel555
                                                    ? RgbModelAttributes::kFourChannels
                                                    : RgbModelAttributes::kThreeChannels,
                                                DataModelAttributes::kOrderBgra, DataModelAttributes::kFields555);
        case DataModelAttributes::kFields565:
            return std::make_unique<RgbModel5b>(RgbModelAttributes::kThreeChannels, DataModelAttributes::kOrderBgra,
                                                DataModelAttributes::kFields565);
        default: return nullptr; // no model describes other fields
        }
    }
    default: return std::make_unique<DataModel>(frame.dataType(), frame.bitsPerPixel(), bitsUsed);
    }
}

bool FileReadDescriptorImp::setFrame(int index)
{
    ensureFrame();
    if (index == frameIndex_)
        return frame_ != nullptr;
    if (!file_)
        return false;
    std::unique_ptr<ReadImageFileFrameInterface> frame(file_->getFrame(index));
    if (!frame)
        return false;
    // The model is made before anything changes, so a frame without one leaves the previous frame selected.
    std::unique_ptr<DataModel> model = modelOf(*frame);
    if (!model)
        return false;
    frameIndex_ = index;
    frame_ = std::move(frame);
    dataModel_ = std::move(model);
    return true;
}

int FileReadDescriptorImp::numFrames()
{
    ensureFrame();
    return file_ ? file_->numFrames() : 0;
}

FileReadDescriptor::MethodType FileReadDescriptorImp::loadMethod()
{
    ensureFrame();
    if (isStream_)
        return FileReadDescriptor::kMethodStream;
    if (!frame_)
        return FileReadDescriptor::kMethodRows;
    if (dynamic_cast<SubSamplingInterface*>(frame_.get()))
        return FileReadDescriptor::kMethodReduced;
    // A frame that could hand out tiles, but not of this layout, gives rows.
    if (dynamic_cast<DirectTileReadInterface*>(frame_.get()) &&
        frame_->isSupportedAccessMethod(ReadImageFileFrameInterface::kAccessDirectTiles))
        return FileReadDescriptor::kMethodDirectTiles;
    return FileReadDescriptor::kMethodRows;
}

bool FileReadDescriptorImp::isSupportedAccessMethod(FileReadDescriptor::MethodType method)
{
    ensureFrame();
    switch (method) {
    case FileReadDescriptor::kMethodRows: return true;
    case FileReadDescriptor::kMethodDirectTiles:
        return frame_ && frame_->isSupportedAccessMethod(ReadImageFileFrameInterface::kAccessDirectTiles);
    case FileReadDescriptor::kMethodReduced:
        return frame_ && frame_->isSupportedAccessMethod(ReadImageFileFrameInterface::kAccessReducedRegion);
    case FileReadDescriptor::kMethodRegion:
        return frame_ && frame_->isSupportedAccessMethod(ReadImageFileFrameInterface::kAccessSubRegion);
    case FileReadDescriptor::kMethodAssociations:
        return codec_ && codec_->isSupportedProperty(kPropertyAssociation, nullptr);
    default: return false;
    }
}

bool FileReadDescriptorImp::getTileSize(DataModel::TileSize wanted, DataModel::TileSize& provided)
{
    if (wanted < DataModel::kTile64 || wanted > DataModel::kTile1024)
        return false;
    ensureFrame();
    auto* tiles = dynamic_cast<DirectTileReadInterface*>(frame_.get());
    if (!tiles)
        return false;
    const int edge = tiles->getTileSize(kTileEdges[wanted]);
    const auto found = std::find(kTileEdges.begin(), kTileEdges.end(), edge);
    if (found == kTileEdges.end())
        return false;
    provided = DataModel::TileSize(found - kTileEdges.begin());
    return true;
}

void FileReadDescriptorImp::getDataSize(Size& size)
{
    ensureFrame();
    size = Size();
    if (frame_)
        frame_->dimensions(size.height, size.width);
}

Orientation FileReadDescriptorImp::dataOrientation()
{
    ensureFrame();
    return frame_ ? frame_->dataOrientation() : kOrientationNormal;
}

void FileReadDescriptorImp::getOrientedSize(Size& size)
{
    getDataSize(size);
    if (deliversColumns(dataOrientation()))
        std::swap(size.width, size.height);
}

FormatCodecPropertySetIterator* FileReadDescriptorImp::newPropertySetIterator()
{
    ensureFrame();
    return frame_ ? frame_->newPropertySetIterator() : nullptr;
}

FormatCodecPropertyInterface* FileReadDescriptorImp::getProperty(PropertyIdentifier identifier)
{
    ensureFrame();
    return frame_ ? frame_->getProperty(identifier) : nullptr;
}

FormatCodecPropertyInterface* FileReadDescriptorImp::getProperty(const StringBuffer& name)
{
    ensureFrame();
    return frame_ ? frame_->getProperty(name) : nullptr;
}

int FileReadDescriptorImp::numClosureSetFiles()
{
    ensureFrame();
    return file_ ? file_->numFilesInClosureSet() : 0;
}

FileSpecifier FileReadDescriptorImp::getClosureSetFilename(int index)
{
    ensureFrame();
    return file_ ? file_->getClosureSetMember(index) : FileSpecifier();
}

ReadImageFileFrameInterface* FileReadDescriptorImp::fileFrameInterface()
{
    ensureFrame();
    return frame_.get();
}

RowProviderInterface* FileReadDescriptorImp::read()
{
    ensureFrame();
    if (!frame_ || !dataModel_)
        return nullptr;
    return new ReadRowProviderImp(frame_->getRowIterator(), dataModel_.get());
}

namespace {

void setRegion(SubRegionRowIteratorInterface& rows, const Size& size, const Offset& offset)
{
    rows.setStart(offset.y, offset.x);
    rows.setEnd(offset.y + size.height - 1, offset.x + size.width - 1);
}

} // namespace

RowProviderInterface* FileReadDescriptorImp::read(const Size& size, const Offset& offset)
{
    ensureFrame();
    if (!frame_ || !dataModel_)
        return nullptr;
    std::unique_ptr<RowIteratorInterface> iterator(frame_->getRowIterator());
    auto* region = dynamic_cast<SubRegionRowIteratorInterface*>(iterator.get());
    if (!region)
        return nullptr;
    setRegion(*region, size, offset);
    return new ReadRowProviderImp(iterator.release(), dataModel_.get());
}

RowProviderInterface* FileReadDescriptorImp::read(const Size& size, const Offset& offset, const Size& scaledSize)
{
    ensureFrame();
    if (!frame_ || !dataModel_)
        return nullptr;
    std::unique_ptr<RowIteratorInterface> iterator(frame_->getRowIterator());
    auto* reduced = dynamic_cast<SubSamplingRowIteratorInterface*>(iterator.get());
    if (!reduced || !reduced->setScaledSize(scaledSize))
        return nullptr;
    setRegion(*reduced, size, offset);
    return new ReadRowProviderImp(iterator.release(), dataModel_.get());
}

bool FileReadDescriptorImp::getAvailableResolution(const Size& region, const Size& wanted, Size& available,
                                                   Size& readSize)
{
    ensureFrame();
    auto* levels = dynamic_cast<SubSamplingInterface*>(frame_.get());
    return levels && levels->getAvailableResolution(region, wanted, available, readSize);
}

} // namespace Ovin
