#pragma once

#include <string>

#include <ovin/base/Extents.h>
#include <ovin/base/FileSpecifier.h>
#include <ovin/codec/FormatCodecValueProperties.h>
#include <ovin/codec/PropertyIdentifier.h>
#include <ovin/runtime/HeapOperators.h>

#include <memory>
#include <optional>

namespace Ovin {

class DataModel;
class DataStreamInterface;
class FileReadDescriptor;
class FormatCodecCorrelation;
class FormatCodecPropertyInterface;
class FormatCodecPropertySetIterator;
class ImageFormatCodec;
class RowProviderInterface;
class StringBuffer;
class WriteImageFileFrameInterface;
class WriteImageFileInterface;

/// What a `FileWriteDescriptor` holds: the codec's writer and the frame being written.
class FileWriteDescriptorImp final : public HeapOperators {
public:
    FileWriteDescriptorImp() = default;
    FileWriteDescriptorImp(const FileWriteDescriptorImp&) = delete;
    FileWriteDescriptorImp& operator=(const FileWriteDescriptorImp&) = delete;
    /// Deletes the frame, then the writer.
    ~FileWriteDescriptorImp();

    void construct(const ImageFormatCodec* codec);
    const ImageFormatCodec* formatCodec() const { return codec_; }
    void getFileSpecifier(FileSpecifier& file) const { file = outputFileSpecifier_; }
    bool setFileSpecifier(const FileSpecifier& file);
    void setOutputStream(DataStreamInterface* stream);
    bool createImageFrame(const DataModel& model, Size size);
    bool requiredPropertiesSet() const;
    FormatCodecPropertySetIterator* newPropertySetIterator() const;
    FormatCodecPropertyInterface* getProperty(PropertyIdentifier identifier) const;
    FormatCodecPropertyInterface* getProperty(const StringBuffer& name) const;
    bool setProperty(const FormatCodecPropertyInterface* property);
    bool setProperties(const FileReadDescriptor* source);
    bool writeImageFrame(RowProviderInterface* rows);
    /// Why the last refusal of a name, stream, frame, property or write happened; empty after a success.
    const std::string& failureCause() const { return cause_; }

private:
    /// Offers the writer this image's own side-file entry carrying `source`'s georeference. True when the
    /// writer took it or has no such side file.
    bool setSideFileProperty(const FormatCodecCorrelation& source);
    /// Tells the frame the sample format of the rows' data model, where it has one.
    void offerSampleFormat();

    const ImageFormatCodec* codec_ = nullptr;
    FileSpecifier outputFileSpecifier_{AsciiStringBuffer(""), FileSpecifier::kDefault};
    DataStreamInterface* outputStream_ = nullptr;
    std::unique_ptr<WriteImageFileInterface> writeFile_;
    std::unique_ptr<WriteImageFileFrameInterface> writeFrame_;
    bool streamOutput_ = false;
    std::string cause_;
    std::optional<FormatCodecSampleFormatProperty::SampleFormat> sampleFormat_;
};

} // namespace Ovin
