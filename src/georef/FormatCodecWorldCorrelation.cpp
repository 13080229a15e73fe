#include <ovin/base/FileIOException.h>
#include <ovin/codec/ImageFormatCodec.h>
#include <ovin/georef/FormatCodecWorldCorrelation.h>

#include "georef/SideFile.h"
#include "georef/SideFileNames.h"
#include "georef/WorldFile.h"
#include "runtime/ReplacingFile.h"
#include "runtime/StdioFile.h"

#include <cstdio>
#include <memory>

namespace {

constexpr unsigned kNameText = 15121;
constexpr unsigned kDescriptionText = 15122;
constexpr std::int64_t kLargestWorldFile = 32767;

[[noreturn]] void fail(const char* message)
{
    throw new Ovin::FileIOException(Ovin::AsciiStringBuffer(message), Ovin::FileIOException::kSideFileWrite);
}

} // namespace

FormatCodecWorldCorrelation::FormatCodecWorldCorrelation(const Ovin::ImageFormatCodec& codec,
                                                         const Ovin::FileSpecifier& image,
                                                         Ovin::FindFileInterface* finder)
    : codec_(&codec), finder_(finder)
{
    beginSideFile(kNameText, kDescriptionText, image, true);
    if (image.type() != Ovin::FileSpecifier::kPath) {
        if (finder != nullptr && finder->findFile(codec, image, Ovin::AsciiStringBuffer(".WLD"), fileSpecifier_)) {
            regeneratePathAndNameFromFileSpec();
            valid_ = true;
        }
        return;
    }
    const std::string imagePath = textOf(image.string());
    if (imagePath.empty())
        return;
    const PathParts parts = splitPath(imagePath);
    const std::vector<std::string> extensions = worldFileExtensions(parts.ext);
    for (const std::string& extension : extensions) {
        if (finder != nullptr) {
            if (!finder->findFile(codec, image, textBuffer(extension), fileSpecifier_))
                continue;
            valid_ = isReadableSideFile(fileSpecifier_);
        } else {
            // Each extension as it is formed, then in small letters and in capitals, as GIS tools look for them.
            for (const std::string& form : {extension, lettersIn(extension, false), lettersIn(extension, true)}) {
                fileSpecifier_ = pathSpecifier(makePath(parts.dir, parts.name, form));
                valid_ = isReadableSideFile(fileSpecifier_);
                if (valid_)
                    break;
            }
        }
        if (valid_)
            break;
    }
    // Not found, the entry names the last extension as it is formed.
    if (!valid_ && finder == nullptr && !extensions.empty())
        fileSpecifier_ = pathSpecifier(makePath(parts.dir, parts.name, extensions.back()));
    regeneratePathAndNameFromFileSpec();
}

FormatCodecWorldCorrelation::FormatCodecWorldCorrelation(const Ovin::FileSpecifier& image)
{
    beginSideFile(kNameText, kDescriptionText, image, false);
    makeFilename(image.string());
}

FormatCodecWorldCorrelation::~FormatCodecWorldCorrelation() = default;

Ovin::FormatCodecCorrelation* FormatCodecWorldCorrelation::newSideFileEntryFor(const Ovin::FileSpecifier& image) const
{
    return new FormatCodecWorldCorrelation(image);
}

void FormatCodecWorldCorrelation::makeFilename(const Ovin::StringBuffer& imagePath)
{
    nameAfterImage(imagePath, textBuffer(worldFileWriteExtension(splitPath(textOf(imagePath)).ext)));
}

void FormatCodecWorldCorrelation::readCorrelation()
{
    if (!valid_)
        return;
    valid_ = false;
    const SideFileReader file(fileSpecifier_);
    // A longer file is read for its first lines, as GIS tools read it.
    const auto text = file.readLeadingLines(kLargestWorldFile);
    if (!text)
        return;
    const auto terms = parseWorldFile(*text);
    if (!terms)
        return;
    const Ovin::MapAffine affine = affineFromWorldFile(*terms);
    if (const char* cause = affine.unusable()) {
        setUnusable(sideFileCause(cause, "world file", fileSpecifier_).c_str());
        return;
    }
    if (!georeferenceFromWorldFile(*terms, rows_, columns_))
        return;
    // The terms whole, which say a mirror or a shear too, and the corner, sizes and turn nearest them: the
    // corner is the map's own lower-left one, whatever the map's shape.
    setMapAffine(affine, rows_);
    resolutionUnits_ = kUnitsNone;
    valid_ = true;
}

void FormatCodecWorldCorrelation::writeCorrelation()
{
    refuseToWriteOverImage();
    const auto path = sideFilePath(fileSpecifier_);
    // Made under a new name, so that a failed write leaves the old world file as it was.
    Ovin::ReplacingFile output(*path);
    Ovin::StdioFile file(output.open("w"));
    if (!file)
        fail("File Create Error");
    const std::string text = formatWorldFile(worldFileFromAffine(mapAffine(rows_)));
    const std::size_t written = std::fwrite(text.data(), 1, text.size(), file.get());
    if (std::fclose(file.release()) != 0 || written != text.size() || !output.commit())
        fail("Unknown Error");
}
