/*
 * Keeps the naming state that the georeference side files share: the whole specifier, and its
 * directory, base name and extension apart. Setting a part rebuilds the whole, while finding a
 * file splits the whole back into its parts. An entry for reading calls beginSideFile, sets its
 * extension and then calls findBesideImage, which decides valid_. An entry for writing goes
 * through nameAfterImage instead, and calls refuseToWriteOverImage before it creates its file.
 */
#include <ovin/base/FileIOException.h>
#include <ovin/codec/ImageFormatCodec.h>
#include <ovin/georef/FormatCodecExternalCorrelation.h>

#include "georef/SideFile.h"
#include "georef/SideFileNames.h"

namespace Ovin {

FormatCodecExternalCorrelationInterface::~FormatCodecExternalCorrelationInterface() = default;

FormatCodecExternalCorrelationBase::FormatCodecExternalCorrelationBase() = default;

FormatCodecExternalCorrelationBase::~FormatCodecExternalCorrelationBase() = default;

void FormatCodecExternalCorrelationBase::getFileSpecifier(FileSpecifier& file) const
{
    file = fileSpecifier_;
}

void FormatCodecExternalCorrelationBase::getFilePath(FileSpecifier& path) const
{
    path = writePath_;
}

void FormatCodecExternalCorrelationBase::getFileName(StringBuffer& name) const
{
    name = fileName_;
}

void FormatCodecExternalCorrelationBase::getFileExtension(StringBuffer& extension) const
{
    extension = fileExtension_;
}

void FormatCodecExternalCorrelationBase::setWriteFileName(const StringBuffer& name)
{
    // Directory and extension are dropped from what the caller passes; the entry keeps its own
    // fileExtension_, so a name such as "a.tif" cannot change the kind of side file written.
    fileName_ = textBuffer(splitPath(textOf(name)).name);
    regenerateFileSpecFromPathAndName();
}

void FormatCodecExternalCorrelationBase::setWritePath(const FileSpecifier& path)
{
    writePath_ = path;
    regenerateFileSpecFromPathAndName();
}

// Needed before a read or a write, since the entries derive the picture's lower-left corner from
// rows_.
void FormatCodecExternalCorrelationBase::setImageDimensions(int rows, int columns)
{
    rows_ = rows;
    columns_ = columns;
}

void FormatCodecExternalCorrelationBase::regenerateFileSpecFromPathAndName()
{
    // The name is a base name already, and may hold dots of its own.
    const std::string name = textOf(fileName_);
    const std::string extension = textOf(fileExtension_);
    // With either part still unknown there is no file to name: a setter called early just records
    // its part, and a later call joins them.
    if (name.empty() || extension.empty())
        return;
    const std::string writePath = textOf(writePath_.string());
    if (writePath.empty()) {
        fileSpecifier_ = pathSpecifier(makePath("", name, extension));
        return;
    }
    std::string dir = splitPath(writePath).dir;
    fileSpecifier_ = pathSpecifier(makePath(dir, name, extension));
    if (dir.empty() || dir.back() != '/')
        dir += '/';
    writePath_ = pathSpecifier(dir);
}

void FormatCodecExternalCorrelationBase::regeneratePathAndNameFromFileSpec()
{
    const std::string path = textOf(fileSpecifier_.string());
    if (path.empty())
        return;
    PathParts parts = splitPath(path);
    fileExtension_ = textBuffer(parts.ext);
    fileName_ = textBuffer(parts.name);
    if (parts.dir.empty() || parts.dir.back() != '/')
        parts.dir += '/';
    writePath_ = pathSpecifier(parts.dir);
}

void FormatCodecExternalCorrelationBase::beginSideFile(unsigned nameText, unsigned descriptionText,
                                                       const FileSpecifier& image, bool reading)
{
    setTexts(nameText, descriptionText);
    // Stays false until a search finds a readable file or a setter supplies a value.
    valid_ = false;
    fileSpecifier_ = pathSpecifier("");
    image_ = image;
    reading_ = reading;
}

void FormatCodecExternalCorrelationBase::findBesideImage(const ImageFormatCodec* codec, const FileSpecifier& image,
                                                         FindFileInterface* finder)
{
    // With a finder the place is the finder's choice; a search that fails returns here with valid_
    // still false.
    if (finder != nullptr) {
        if (codec == nullptr || !finder->findFile(*codec, image, fileExtension_, fileSpecifier_))
            return;
    } else {
        const auto path = sideFilePath(image);
        if (!path)
            return;
        const PathParts parts = splitPath(*path);
        fileSpecifier_ = pathSpecifier(makePath(parts.dir, parts.name, textOf(fileExtension_)));
    }
    // Done before the check for readability, so that an entry whose file is absent still names the
    // place where it was looked for.
    regeneratePathAndNameFromFileSpec();
    valid_ = isReadableSideFile(fileSpecifier_);
}

void FormatCodecExternalCorrelationBase::nameAfterImage(const StringBuffer& imagePath, const StringBuffer& extension)
{
    PathParts parts = splitPath(textOf(imagePath));
    fileExtension_ = extension;
    fileName_ = textBuffer(parts.name);
    // An empty directory stays empty, because adding the slash would turn a bare image name into a
    // file in the root directory.
    if (!parts.dir.empty() && parts.dir.back() != '/')
        parts.dir += '/';
    writePath_ = pathSpecifier(parts.dir);
    regenerateFileSpecFromPathAndName();
}

void FormatCodecExternalCorrelationBase::refuseToWriteOverImage() const
{
    // Callers dereference sideFilePath after this call, so a specifier without a path has to be
    // refused here too. The exception is thrown as a pointer and must be caught as one.
    if (!sideFilePath(fileSpecifier_) || isSameFile(fileSpecifier_, image_))
        throw new FileIOException(AsciiStringBuffer("File Create Error"), FileIOException::kSideFileWrite);
}

void FormatCodecWritableExternalCorrelation::setInsertionPoint(const Point3d& point)
{
    // One value set is enough to make the entry valid; the other setters below follow the same
    // rule.
    FormatCodecCorrelation::setInsertionPoint(point);
    valid_ = true;
}

void FormatCodecWritableExternalCorrelation::setScale(const Vector2d& scale)
{
    FormatCodecCorrelation::setScale(scale);
    valid_ = true;
}

void FormatCodecWritableExternalCorrelation::setRotation(const double& rotation)
{
    FormatCodecCorrelation::setRotation(rotation);
    valid_ = true;
}

void FormatCodecWritableExternalCorrelation::setResolution(const Vector2d& resolution)
{
    FormatCodecCorrelation::setResolution(resolution);
    valid_ = true;
}

void FormatCodecWritableExternalCorrelation::setResolutionUnits(Units units)
{
    FormatCodecCorrelation::setResolutionUnits(units);
    valid_ = true;
}

} // namespace Ovin
