#include "host/MurOvinImageFactoryOvin.h"

#include "host/HostException.h"

#include "formats/common/FilePath.h"

#include <ovin/base/FileSpecifier.h>
#include <ovin/base/OVINException.h>
#include <ovin/codec/FileReadDescriptor.h>
#include <ovin/codec/ImageFormatCodec.h>
#include <ovin/image/Image.h>
#include <ovin/pixel/DataModel.h>

#include <mur/MurException.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

/// What keeps the file of a path from being opened, after the path: " /d/a.tif: No such file or directory"; empty
/// when it opens, as a file that no codec reads does.
std::string whyUnread(const Ovin::FileSpecifier& file)
{
    if (file.type() != Ovin::FileSpecifier::kPath)
        return {};
    const std::string path = InternalFormats::pathOf(file);
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor >= 0) {
        ::close(descriptor);
        return {};
    }
    return " " + path + ": " + std::strerror(errno);
}

} // namespace

void MurOvinImageFactoryOvin::CreateImage(Ovin::FileReadDescriptor* fd, Ovin::Image*& image)
{
    if (!fd)
        throw MurException::CreateMessage(MurNullPointer, L"MUR_60_NULL_POINTER");
    std::unique_ptr<Ovin::Image> made;
    try {
        Ovin::FileSpecifier file;
        fd->getFileSpecifier(file);
        const Ovin::ImageFormatCodec* codec = nullptr;
        if (Ovin::FileReadDescriptor::findImageFileCodec(file, codec) != 0)
            throw MurException::CreateMessage(MurText, L"%1$s",
                                              ("The image is not readable." + whyUnread(file)).c_str());
        made = std::make_unique<Ovin::Image>(*fd, Ovin::DataModel::kTileRecommended);
    } catch (Ovin::OVINException* exception) {
        throw hostExceptionFor(exception);
    }
    image = made.release();
}

void MurOvinImageFactoryOvin::DestroyImage(const Ovin::Image* image)
{
    // The image's destructor throws nothing: it unregisters the image and closes its file.
    delete image;
}

std::int64_t MurOvinImageFactoryOvin::GetImageSize(const Ovin::Image* image)
{
    const Ovin::Size& size = image->size();
    return Ovin::DataModel::bytesPerRowLong(size.width, image->dataModel().bitsPerPixel()) *
           static_cast<std::int64_t>(size.height);
}
