#pragma once

#include <ovin/base/CopyCloned.h>

#include <ovin/base/Export.h>
#include <ovin/georef/FormatCodecExternalCorrelation.h>

/// A world file: six lines of an affine map from pixel centres to ground positions.
class OVIN_API FormatCodecWorldCorrelation
    : public Ovin::CopyCloned<FormatCodecWorldCorrelation, Ovin::FormatCodecWritableExternalCorrelation> {
public:
    /// For an image being read: looks for its world file under the image's name up to its last "." (".tfw", then
    /// ".tiw" for ".tif"; ".tiffw", then ".tfw" for ".tiff"; each also in small letters and in capitals; through
    /// `finder` when there is one, which is asked for each extension as it is formed, and for ".WLD" for an image
    /// that is not a file-system path).
    FormatCodecWorldCorrelation(const Ovin::ImageFormatCodec& codec, const Ovin::FileSpecifier& image,
                                Ovin::FindFileInterface* finder);
    /// For an image being written: names its world file (".tfw" for ".tif" and ".tiff"), and starts invalid.
    explicit FormatCodecWorldCorrelation(const Ovin::FileSpecifier& image);
    FormatCodecWorldCorrelation(const FormatCodecWorldCorrelation&) = default;
    ~FormatCodecWorldCorrelation() override;
    /// A new entry, owned by the caller, that writes the side file of `image`.
    Ovin::FormatCodecCorrelation* newSideFileEntryFor(const Ovin::FileSpecifier& image) const override;

    /// Names the world file after `imagePath` for writing.
    void makeFilename(const Ovin::StringBuffer& imagePath);
    /// Reads the file for an image of the dimensions set, numbers with a decimal point or a decimal comma; a file
    /// over 32767 bytes is read for its first lines. A file that is empty or short of six numbers leaves the entry
    /// invalid; so does one whose map is not finite or singular, with the cause said (`getUnusableCause`).
    void readCorrelation() override;
    /// Writes the georeference, valid or not. Throws `FileIOException*` "File Create Error" when the file cannot
    /// be created or is the image itself, "Unknown Error" when it cannot be written or closed.
    void writeCorrelation() override;

private:
    [[maybe_unused]] const Ovin::ImageFormatCodec* codec_ = nullptr;
    [[maybe_unused]] Ovin::FindFileInterface* finder_ = nullptr;
};
