#include "codec/FileWriteDescriptorImp.h"

#include <ovin/codec/FileDescriptorException.h>
#include <ovin/codec/FileReadDescriptor.h>
#include <ovin/codec/FileWriteDescriptor.h>
#include <ovin/codec/FormatCodecCorrelation.h>
#include <ovin/codec/FormatCodecPropertySets.h>
#include <ovin/codec/FormatCodecValueProperties.h>
#include <ovin/codec/ImageFormatCodec.h>
#include <ovin/codec/WriteImageFileFrameInterface.h>
#include <ovin/codec/WriteImageFileInterface.h>
#include <ovin/color/RgbPaletteModel.h>
#include <ovin/pixel/DataModel.h>
#include <ovin/pixel/RgbColor.h>
#include <ovin/rows/RowProviderInterface.h>
#include <ovin/session/Internal.h>
#include <ovin/session/OVINSession.h>
#include <ovin/session/ProgressCallbackInterface.h>

#include "base/Cause.h"
#include "codec/CodecCauses.h"
#include "codec/CorrelationCopy.h"
#include "codec/RowProviderToRowIterator.h"
#include "codec/WriteFailure.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <optional>
#include <typeinfo>
#include <vector>

namespace Ovin {

namespace {

constexpr const char* kStreamMessage = "FileWriteDescriptorImp::setOutputStream **Codec not compatible**";
constexpr const char* kFrameMessage = "FileWriteDescriptorImp::createImageFrame **Output file or stream not valid**";
constexpr int kPaletteBitsUsed = 8;

[[noreturn]] void fail(const char* message, const std::string& cause)
{
    throw withCause(new FileDescriptorException(AsciiStringBuffer(message), FileDescriptorException::kInvalidRequest),
                    cause);
}

/// The folder that holds the file `path` names.
std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

/// Why a writer of `format` files refused the name `path`, as far as the file system shows it.
std::string refusedName(const std::string& path, const std::string& format)
{
    const std::string folder = folderOf(path);
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0)
        return "its folder " + folder + " cannot be used: " + systemError(errno);
    if (!S_ISDIR(status.st_mode))
        return folder + " is not a folder";
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return "its folder " + folder + " cannot be written: " + systemError(errno);
    if (::stat(path.c_str(), &status) == 0)
        return S_ISDIR(status.st_mode) ? "this is a folder"
                                       : "the file exists, and " + format + " files are not written over";
    return "the " + format + " codec refuses this name";
}

/// How the samples of a data model's rows are to be read: null for models other than plain data.
std::optional<FormatCodecSampleFormatProperty::SampleFormat> sampleFormatOf(const DataModel& model)
{
    if (model.dataModelType() != DataModelAttributes::kModelData)
        return std::nullopt;
    switch (model.dataType()) {
    case DataModelAttributes::kDataSigned: return FormatCodecSampleFormatProperty::kSignedInteger;
    case DataModelAttributes::kDataFloat: return FormatCodecSampleFormatProperty::kFloatingPoint;
    default: return FormatCodecSampleFormatProperty::kUnsignedInteger;
    }
}

/// Whether `error` says why a file could not be stored, rather than being left by a look-up on the way.
bool isStorageError(int error)
{
    return error == ENOSPC || error == EDQUOT || error == EFBIG || error == EIO || error == EROFS || error == EACCES ||
           error == EPERM;
}

} // namespace

FileWriteDescriptorImp::~FileWriteDescriptorImp()
{
    writeFrame_.reset();
    writeFile_.reset();
}

void FileWriteDescriptorImp::construct(const ImageFormatCodec* codec)
{
    codec_ = codec;
    if (codec_)
        writeFile_.reset(codec_->writeImage());
}

bool FileWriteDescriptorImp::setFileSpecifier(const FileSpecifier& file)
{
    cause_.clear();
    const std::string path = causeText(file.string());
    if (file.string().isZero()) {
        cause_ = "no file was named";
        return false;
    }
    if (!writeFile_) {
        cause_ = path + ": " + (codec_ ? "the " + formatName(codec_) + " codec writes no files" : "no codec was given");
        return false;
    }
    WriteFailure::take();
    if (!writeFile_->setFileName(file)) {
        cause_ = WriteFailure::take();
        if (cause_.empty())
            cause_ = file.type() == FileSpecifier::kPath ? refusedName(path, formatName(codec_))
                                                         : "the " + formatName(codec_) + " codec writes only to paths";
        cause_ = path + ": " + cause_;
        return false;
    }
    outputFileSpecifier_ = file;
    return true;
}

void FileWriteDescriptorImp::setOutputStream(DataStreamInterface* stream)
{
    cause_.clear();
    auto* streaming = dynamic_cast<const ImageFormatCodecStreamingInterface*>(codec_);
    if (!codec_ || !codec_->isFormatFeature(ImageFormatCodec::kFeatureDataStreams) || !streaming)
        fail(kStreamMessage, cause_ = "the " + formatName(codec_) + " codec writes no streams");
    std::unique_ptr<WriteImageFileInterface> writer(streaming->writeImage(stream));
    if (!writer)
        fail(kStreamMessage, cause_ = "the " + formatName(codec_) + " codec makes no writer for this stream");
    // A frame belongs to the writer that made it.
    writeFrame_.reset();
    writeFile_ = std::move(writer);
    outputStream_ = stream;
    streamOutput_ = true;
}

bool FileWriteDescriptorImp::createImageFrame(const DataModel& model, Size size)
{
    writeFrame_.reset();
    cause_.clear();
    if (!codec_ || !codec_->isEncodableImage(model, size) || !RowProviderToRowIterator::deliversRedFirst(model)) {
        cause_ = "the " + formatName(codec_) + " codec cannot write an image of " + layoutOf(model) + " at " +
                 std::to_string(size.width) + " x " + std::to_string(size.height) + " pixels";
        return false;
    }
    if (!writeFile_)
        fail(kFrameMessage, cause_ = "no file or stream was given to write to");
    std::unique_ptr<WriteImageFileFrameInterface> frame(writeFile_->newWriteImageFileFrameInterface());
    if (!frame)
        fail(kFrameMessage, cause_ = outputFileSpecifier_.string().isZero() && !streamOutput_
                                         ? "no file or stream was given to write to"
                                         : "the writer takes no further frame");
    frame->setDataModel(model.dataModelType());
    frame->setDimensions(size.height, size.width);
    frame->setBitsPerPixel(DataModel::bitsPerPixel(model.bitsPerPixel()));
    frame->setBitsUsedPerPixel(model.bitsUsedPerPixel());
    if (model.dataModelType() == DataModelAttributes::kModelPalette) {
        if (model.bitsUsedPerPixel() < kPaletteBitsUsed)
            frame->setBitsUsedPerPixel(kPaletteBitsUsed);
        if (auto* palette = dynamic_cast<const RgbPaletteModel*>(&model); palette && palette->numEntries() >= 1) {
            const int count = palette->numEntries();
            std::vector<RgbColor> colors(static_cast<std::size_t>(count));
            palette->getEntries(0, count, colors.data());
            std::vector<unsigned char> rgb;
            rgb.reserve(std::size_t(3 * count));
            for (const RgbColor& color : colors)
                rgb.insert(rgb.end(), {color.red, color.green, color.blue});
            frame->setNumPaletteEntries(count);
            frame->setPaletteEntries(rgb.data());
        }
    }
    writeFrame_ = std::move(frame);
    sampleFormat_ = sampleFormatOf(model);
    offerSampleFormat();
    return true;
}

void FileWriteDescriptorImp::offerSampleFormat()
{
    // Writers that hold no sample format refuse it, and need not know it.
    if (sampleFormat_ && writeFrame_) {
        const FormatCodecSampleFormatProperty format(*sampleFormat_);
        writeFrame_->setProperty(&format);
    }
}

bool FileWriteDescriptorImp::requiredPropertiesSet() const
{
    return writeFrame_ && writeFrame_->requiredPropertiesSet();
}

FormatCodecPropertySetIterator* FileWriteDescriptorImp::newPropertySetIterator() const
{
    return writeFrame_ ? writeFrame_->newPropertySetIterator() : nullptr;
}

FormatCodecPropertyInterface* FileWriteDescriptorImp::getProperty(PropertyIdentifier identifier) const
{
    return writeFrame_ ? writeFrame_->getProperty(identifier) : nullptr;
}

FormatCodecPropertyInterface* FileWriteDescriptorImp::getProperty(const StringBuffer& name) const
{
    return writeFrame_ ? writeFrame_->getProperty(name) : nullptr;
}

bool FileWriteDescriptorImp::setProperty(const FormatCodecPropertyInterface* property)
{
    cause_.clear();
    if (!writeFrame_ || !property) {
        cause_ = !writeFrame_ ? "no image frame was created" : "no property was given";
        return false;
    }
    if (!writeFrame_->setProperty(property)) {
        cause_ = "the " + formatName(codec_) + " writer refuses property " +
                 std::to_string(static_cast<int>(property->getIdentifier())) + " with this value";
        return false;
    }
    // The rows' own model says how their samples read, also after the frame's own offer is handed back.
    if (dynamic_cast<const FormatCodecSampleFormatProperty*>(property))
        offerSampleFormat();
    return true;
}

bool FileWriteDescriptorImp::setSideFileProperty(const FormatCodecCorrelation& source)
{
    if (!source.isValid())
        return true; // the source has no such side file to copy
    // The writer's own entry of that class, where it lists one...
    std::unique_ptr<FormatCodecCorrelation> entry;
    std::unique_ptr<FormatCodecPropertySetIterator> own(writeFrame_->newPropertySetIterator());
    for (own ? own->start() : void(); own && !own->endOfList() && !entry; own->step()) {
        auto* candidate = dynamic_cast<FormatCodecCorrelation*>(own->openProperty());
        if (candidate && typeid(*candidate) == typeid(source) && !candidate->namesSourceSideFile())
            entry.reset(dynamic_cast<FormatCodecCorrelation*>(candidate->clone()));
        own->closeProperty();
    }
    // ...or one made for the file being written.
    if (!entry && !streamOutput_ && outputFileSpecifier_.type() == FileSpecifier::kPath)
        entry.reset(source.newSideFileEntryFor(outputFileSpecifier_));
    if (!entry)
        return true; // this image gets no side file of that kind
    copyGeoreference(source, *entry);
    return writeFrame_->setProperty(entry.get());
}

bool FileWriteDescriptorImp::setProperties(const FileReadDescriptor* source)
{
    cause_.clear();
    if (!source || !writeFrame_) {
        cause_ = !writeFrame_ ? "no image frame was created" : "no source was given";
        return false;
    }
    std::unique_ptr<FormatCodecPropertySetIterator> properties(source->newPropertySetIterator());
    if (!properties) {
        cause_ = "the source has no frame whose properties can be read";
        return false;
    }
    bool accepted = true;
    for (properties->start(); !properties->endOfList() && accepted; properties->step()) {
        const FormatCodecPropertyInterface* property = properties->openProperty();
        auto* sideFile = dynamic_cast<const FormatCodecCorrelation*>(property);
        if (sideFile && sideFile->namesSourceSideFile())
            accepted = setSideFileProperty(*sideFile);
        else
            accepted = property && writeFrame_->setProperty(property);
        if (!accepted) {
            cause_ = "the " + formatName(codec_) + " writer refuses the source's property " +
                     (property ? std::to_string(static_cast<int>(property->getIdentifier())) : std::string("null")) +
                     ", so every property is back at its default";
            writeFrame_->resetProperties();
        }
        properties->closeProperty();
    }
    // The rows' own model says how their samples read, whatever the source's properties said.
    offerSampleFormat();
    return accepted;
}

bool FileWriteDescriptorImp::writeImageFrame(RowProviderInterface* rows)
{
    auto iterator = std::make_unique<RowProviderToRowIterator>(rows);
    cause_.clear();
    if (!rows || !writeFile_ || !writeFrame_) {
        cause_ = !rows ? "no rows were given" : "no image frame was created";
        return false;
    }
    if (const DataModel* model = rows->dataModel(); model && !RowProviderToRowIterator::deliversRedFirst(*model)) {
        cause_ = "the rows' channel order cannot be written";
        return false;
    }
    const int total = iterator->numRows();
    WriteFailure::take();
    errno = 0;
    bool written = false;
    try {
        written = writeFile_->writeImageFileFrame(writeFrame_.get(), iterator.get());
    } catch (OVINException* exception) {
        WriteFailure::take();
        // What failed is most often the rows given, which a file's rows name; other rows are named here.
        cause_ = causeText(exception->getCause());
        if (cause_.empty()) {
            cause_ = "the rows given failed: " + causeText(exception->getMessage());
            exception->setCause(AsciiStringBuffer(cause_.c_str()));
        }
        throw;
    } catch (...) {
        WriteFailure::take();
        throw;
    }
    if (!written) {
        const int error = errno;
        cause_ = WriteFailure::take();
        if (cause_.empty() && iterator->cancelled())
            cause_ = "the write was cancelled";
        else if (cause_.empty() && isStorageError(error))
            cause_ = std::strerror(error);
        else if (cause_.empty())
            cause_ = "the writer could not store this frame";
        return false;
    }
    // One report of the whole, after the last row is written; it cannot cancel what is done.
    if (OVINSession* session = OVINSession::Session())
        if (ProgressCallbackInterface* progress = session->progressCallback())
            progress->reportProgress(total, total);
    return true;
}

} // namespace Ovin
