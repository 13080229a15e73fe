#include <ovin/base/StringBuffer.h>
#include <ovin/codec/FileWriteDescriptor.h>
#include <ovin/codec/ImageFormatCodec.h>
#include <ovin/codec/WriteImageFileFrameInterface.h>
#include <ovin/codec/WriteImageFileInterface.h>
#include <ovin/pixel/DataModel.h>
#include <ovin/session/Internal.h>
#include <ovin/session/OVINSession.h>

#include "codec/FileWriteDescriptorImp.h"

#include <memory>

namespace Ovin {

namespace {

bool canEncode(const ImageFormatCodec& codec)
{
    return codec.codecCapability() == ImageFormatCodec::kDecodeAndEncode ||
           codec.codecCapability() == ImageFormatCodec::kEncodeOnly;
}

} // namespace

bool FileWriteDescriptor::isCompatibleFormatCodec(const ImageFormatCodec* codec, const DataModel* model, Size size)
{
    return codec && model && codec->isEncodableImage(*model, size);
}

void FileWriteDescriptor::getCompatibleFormatCodecs(const DataModel* model, const Size& size,
                                                    const ImageFormatCodec**& codecs, int& count)
{
    count = 0;
    OVINSession* session = OVINSession::Session();
    const int registered = session ? session->numberOfRegisteredCodecs() : 0;
    codecs = new const ImageFormatCodec*[std::size_t(registered > 0 ? registered : 0)];
    for (int i = 0; i < registered && model; ++i) {
        const ImageFormatCodec* codec = session->getCodecAt(i);
        if (codec && canEncode(*codec) && codec->isEncodableImage(*model, size))
            codecs[count++] = codec;
    }
}

FileWriteDescriptor::FileWriteDescriptor(const ImageFormatCodec* codec)
{
    auto imp = std::make_unique<FileWriteDescriptorImp>();
    imp->construct(codec);
    imp_ = imp.release();
}

FileWriteDescriptor::~FileWriteDescriptor()
{
    delete imp_;
}

FileWriteDescriptorImp* Internal::getRep(const FileWriteDescriptor* descriptor)
{
    return descriptor ? descriptor->imp_ : nullptr;
}

const ImageFormatCodec* FileWriteDescriptor::formatCodec() const
{
    return imp_->formatCodec();
}

void FileWriteDescriptor::getFileSpecifier(FileSpecifier& file) const
{
    imp_->getFileSpecifier(file);
}

bool FileWriteDescriptor::setFileSpecifier(const FileSpecifier& file)
{
    return imp_->setFileSpecifier(file);
}

void FileWriteDescriptor::setOutputStream(DataStreamInterface* stream)
{
    imp_->setOutputStream(stream);
}

bool FileWriteDescriptor::createImageFrame(const DataModel& model, Size size)
{
    return imp_->createImageFrame(model, size);
}

bool FileWriteDescriptor::requiredPropertiesSet() const
{
    return imp_->requiredPropertiesSet();
}

FormatCodecPropertySetIterator* FileWriteDescriptor::newPropertySetIterator() const
{
    return imp_->newPropertySetIterator();
}

FormatCodecPropertyInterface* FileWriteDescriptor::getProperty(PropertyIdentifier identifier) const
{
    return imp_->getProperty(identifier);
}

FormatCodecPropertyInterface* FileWriteDescriptor::getProperty(const StringBuffer& name) const
{
    return imp_->getProperty(name);
}

bool FileWriteDescriptor::setProperty(const FormatCodecPropertyInterface* property)
{
    return imp_->setProperty(property);
}

bool FileWriteDescriptor::setProperties(const FileReadDescriptor* source)
{
    return imp_->setProperties(source);
}

bool FileWriteDescriptor::writeImageFrame(RowProviderInterface* rows)
{
    return imp_->writeImageFrame(rows);
}

void FileWriteDescriptor::getFailureCause(StringBuffer& cause) const
{
    cause = AsciiStringBuffer(imp_->failureCause().c_str());
}

} // namespace Ovin
