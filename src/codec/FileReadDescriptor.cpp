/*
 * Forms the public face of reading an image: it finds a codec, builds the FileReadDescriptorImp
 * that does the work and forwards the queries to it. The constructors differ in whether the caller
 * supplies a codec, a finder or a stream. Because calls go through a pointer, even const ones may
 * open the file and change the state behind it. The two codec queries at the top are static and
 * need no descriptor.
 */
#include <ovin/base/FileSpecifier.h>
#include <ovin/codec/FileReadDescriptor.h>
#include <ovin/codec/ImageFormatCodec.h>
#include <ovin/codec/ReadImageFileFrameInterface.h>
#include <ovin/codec/ReadImageFileInterface.h>
#include <ovin/session/Internal.h>
#include <ovin/session/OVINSession.h>

#include "codec/FileReadDescriptorImp.h"

#include <memory>
#include <utility>

namespace Ovin {

// Without a session or a file name the answer is kNotDecodable and `codec` stays as it was. A
// reference is judged by its first component, so the codec found is the one for that file.
int FileReadDescriptor::findImageFileCodec(const FileSpecifier& file, const ImageFormatCodec*& codec)
{
    OVINSession* session = OVINSession::Session();
    if (file.string().isZero() || !session)
        return ImageFormatCodec::kNotDecodable;
    FileSpecifier tested = file;
    if (file.type() == FileSpecifier::kReference) {
        int frame = 0;
        if (!session->extractFileReference(file, 0, tested, frame))
            return ImageFormatCodec::kNotDecodable;
    }
    return session->selectFormatCodec(tested, codec);
}

int FileReadDescriptor::isDecodableFile(const FileSpecifier& file, const ImageFormatCodec* codec)
{
    OVINSession* session = OVINSession::Session();
    FileSpecifier tested = file;
    // Only a reference to a single file is replaced by that file. One of several components is
    // passed on whole, just as FileReadDescriptorImp::openTarget() does when opening.
    if (session && file.type() == FileSpecifier::kReference && session->numComponentsInReference(file) == 1) {
        int frame = 0;
        session->extractFileReference(file, 0, tested, frame);
    }
    // A given codec alone decides; otherwise the session chooses one, and just its verdict is
    // returned.
    if (codec)
        return codec->isDecodableFile(tested, FileReadDescriptorImp::sessionFinder());
    if (!session)
        return ImageFormatCodec::kNotDecodable;
    const ImageFormatCodec* chosen = nullptr;
    return session->selectFormatCodec(tested, chosen);
}

namespace {

// A destructor does not run for an object whose constructor throws, so the unique_ptr frees the
// half-built implementation if construct() fails, and lets go of it only when it is complete.
template <class... Arguments> FileReadDescriptorImp* constructed(Arguments&&... arguments)
{
    auto imp = std::make_unique<FileReadDescriptorImp>();
    imp->construct(std::forward<Arguments>(arguments)...);
    return imp.release();
}

} // namespace

// The typed null selects the overload of construct() that looks for the codec itself.
FileReadDescriptor::FileReadDescriptor(const FileSpecifier& file)
    : imp_(constructed(file, static_cast<FindFileInterface*>(nullptr)))
{}

FileReadDescriptor::FileReadDescriptor(const FileSpecifier& file, FindFileInterface* finder)
    : imp_(constructed(file, finder))
{}

FileReadDescriptor::FileReadDescriptor(const FileSpecifier& file, const ImageFormatCodec* codec)
    : imp_(constructed(file, codec, static_cast<FindFileInterface*>(nullptr)))
{}

FileReadDescriptor::FileReadDescriptor(const FileSpecifier& file, const ImageFormatCodec* codec,
                                       FindFileInterface* finder)
    : imp_(constructed(file, codec, finder))
{}

FileReadDescriptor::FileReadDescriptor(DataStreamInterface* stream, const ImageFormatCodec* codec)
    : imp_(constructed(stream, codec))
{}

// The copy has an open file of its own and selects the same frame; copying a descriptor of a
// stream throws.
FileReadDescriptor::FileReadDescriptor(const FileReadDescriptor& other) : imp_(constructed(*other.imp_)) {}

FileReadDescriptor::~FileReadDescriptor()
{
    delete imp_;
}

// Lends the implementation, which stays owned by the descriptor and ends with it.
FileReadDescriptorImp* Internal::getRep(const FileReadDescriptor* descriptor)
{
    return descriptor ? descriptor->imp_ : nullptr;
}

void FileReadDescriptor::open() const
{
    imp_->open();
}

void FileReadDescriptor::close() const
{
    imp_->close();
}

void FileReadDescriptor::getFileSpecifier(FileSpecifier& file) const
{
    imp_->getFileSpecifier(file);
}

const ImageFormatCodec* FileReadDescriptor::formatCodec() const
{
    return imp_->formatCodec();
}

int FileReadDescriptor::numFrames() const
{
    return imp_->numFrames();
}

int FileReadDescriptor::selectedFrame() const
{
    return imp_->selectedFrame();
}

bool FileReadDescriptor::setFrame(int index)
{
    return imp_->setFrame(index);
}

FileReadDescriptor::MethodType FileReadDescriptor::loadMethod() const
{
    return imp_->loadMethod();
}

void FileReadDescriptor::getDataSize(Size& size) const
{
    imp_->getDataSize(size);
}

Orientation FileReadDescriptor::dataOrientation() const
{
    return imp_->dataOrientation();
}

void FileReadDescriptor::getOrientedSize(Size& size) const
{
    imp_->getOrientedSize(size);
}

const DataModel* FileReadDescriptor::dataModel() const
{
    return imp_->dataModel();
}

FormatCodecPropertySetIterator* FileReadDescriptor::newPropertySetIterator() const
{
    return imp_->newPropertySetIterator();
}

FormatCodecPropertyInterface* FileReadDescriptor::getProperty(PropertyIdentifier identifier) const
{
    return imp_->getProperty(identifier);
}

FormatCodecPropertyInterface* FileReadDescriptor::getProperty(const StringBuffer& name) const
{
    return imp_->getProperty(name);
}

RowProviderInterface* FileReadDescriptor::read()
{
    return imp_->read();
}

int FileReadDescriptor::numClosureSetFiles() const
{
    return imp_->numClosureSetFiles();
}

FileSpecifier FileReadDescriptor::getClosureSetFilename(int index) const
{
    return imp_->getClosureSetFilename(index);
}

// The text belongs to the latest refusal by setFrame() or read(), which clear the one before.
void FileReadDescriptor::getFailureCause(StringBuffer& cause) const
{
    cause = AsciiStringBuffer(imp_->failureCause().c_str());
}

} // namespace Ovin
