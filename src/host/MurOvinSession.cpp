/*
 * Static entry points through which a host reaches the shared images, settings and format codecs
 * kept by MurOvinApplication. The image calls pass to its pool and have no effect while there is
 * none; the codec calls share lookUp, which picks a table entry by file extension.
 */
#include <ovin/host/MurOvinSession.h>

#include "host/MurOvinApplication.h"
#include "host/MurOvinImagePool.h"

#include <mur/MurException.h>
#include <mur/MurStringCollection.h>

namespace {

/// The table's entry for the name's last "."-separated part, lower-cased; null when there is none.
const std::pair<const std::wstring, Ovin::ImageFormatCodec*>* lookUp(const wchar_t* fileName)
{
    if (!fileName)
        return nullptr;
    MurPtr<MurStringCollection> parts(MurStringCollection::Create(fileName, L".", false));
    const int count = parts->GetCount();
    // A name without a dot has a single part and so no extension.
    if (count < 2)
        return nullptr;
    // For scan.tar.TIF the parts are scan, tar and TIF, and the key looked up is tif.
    const MurStringP extension = parts->GetString(count - 1).Lower();
    auto found = MurOvinApplication::m_codecMap.find(extension.Text());
    return found == MurOvinApplication::m_codecMap.end() ? nullptr : &*found;
}

} // namespace

void MurOvinSession::InitializeOvinSession()
{
    MurOvinApplication::InitApplication();
}

Ovin::OVINSettingsInterface* MurOvinSession::GetOvinSession()
{
    return MurOvinApplication::m_ovinSettings;
}

Ovin::Image* MurOvinSession::GetImage(Ovin::FileReadDescriptor* fileDescriptor)
{
    if (!fileDescriptor)
        throw MurException::CreateMessage(MurInvalidInput, L"MUR_1_INVALID_INPUT_ON_CLASS_FUNCTION",
                                          "MurOvinSession::GetImage", "fileDescriptor");
    MurOvinImagePool* pool = MurOvinApplication::m_imagePool;
    // A missing pool gives null, while a missing descriptor raises. An image that is returned
    // carries a reference, to be given back through ReleaseImage.
    if (!pool)
        return nullptr;
    Ovin::Image* image = nullptr;
    pool->GetImage(fileDescriptor, image);
    return image;
}

void MurOvinSession::ReleaseImage(const Ovin::Image* image, bool unload)
{
    if (MurOvinImagePool* pool = MurOvinApplication::m_imagePool)
        pool->ReleaseImage(image, unload);
}

void MurOvinSession::UnloadUnreferencedImage(const wchar_t* fileName)
{
    if (MurOvinImagePool* pool = MurOvinApplication::m_imagePool)
        pool->UnloadUnreferencedImage(fileName);
}

Ovin::ImageFormatCodec* MurOvinSession::GetFormatCodec(const wchar_t* fileName)
{
    const auto* entry = lookUp(fileName);
    // Null means either no entry or an entry without a codec; IsFormatDecodable tests only for the
    // entry, so it can be true where this gives null.
    return entry ? entry->second : nullptr;
}

bool MurOvinSession::IsFormatDecodable(const wchar_t* fileName)
{
    return lookUp(fileName) != nullptr;
}

Ovin::ImageFormatCodec* MurOvinSession::GetQBTiffFormatCodec()
{
    return nullptr;
}
