/*
 * Answers a codec's identification queries from the record behind identity_, which has to be set
 * before they are made. Text queries pass an entry of that record to its loadText and return the
 * answer. Both openImage overloads meet in openImageFile, which gets a null finder when the caller
 * has none.
 */
#include <ovin/codec/IdentifiedFormatCodec.h>

#include <ovin/base/FileSpecifier.h>
#include <ovin/codec/CodecVersion.h>
#include <ovin/codec/ReadImageFileInterface.h>

namespace Ovin {

void IdentifiedFormatCodec::getLibVersionInfo(unsigned& major, unsigned& minor, unsigned& revision) const
{
    codecVersionFromText(identity_->versionText, major, minor, revision);
}

void IdentifiedFormatCodec::getApiVersionInfo(unsigned& major, unsigned& minor) const
{
    major = kCodecApiMajorVersion;
    minor = kCodecApiMinorVersion;
}

int IdentifiedFormatCodec::getNumExtensions() const
{
    return identity_->extensionCount;
}

bool IdentifiedFormatCodec::getExtensionText(int index, StringBuffer& text) const
{
    // No index is refused: anything but 0 and 1, negative values included, takes the row that
    // otherIndexes names. If that is 0, index 5 gives the first extension.
    const int row = index == 0 || index == 1 ? index : identity_->otherIndexes;
    return identity_->loadText(identity_->extensions[row], text);
}

bool IdentifiedFormatCodec::getFormatName(StringBuffer& text) const
{
    return identity_->loadText(identity_->formatName, text);
}

bool IdentifiedFormatCodec::getDescriptionText(StringBuffer& text) const
{
    return identity_->loadText(identity_->description, text);
}

bool IdentifiedFormatCodec::getCopyrightText(StringBuffer& text) const
{
    return identity_->loadText(identity_->copyright, text);
}

ReadImageFileInterface* IdentifiedFormatCodec::openImage(const FileSpecifier* file) const
{
    return openImageFile(file, nullptr);
}

ReadImageFileInterface* IdentifiedFormatCodec::openImage(const FileSpecifier* file, FindFileInterface& finder) const
{
    return openImageFile(file, &finder);
}

ReadImageFileInterface* IdentifiedFormatCodec::cloneOpenImage(const ReadImageFileInterface* file) const
{
    if (!file)
        return nullptr;
    // The copy is a fresh open by file name, without a finder. spec ends with this call, so
    // openImageFile must not keep the pointer.
    const FileSpecifier spec(file->fileName());
    return openImage(&spec);
}

} // namespace Ovin
