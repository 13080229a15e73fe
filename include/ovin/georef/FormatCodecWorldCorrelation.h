#pragma once

#include <ovin/base/CopyCloned.h>

#include <ovin/base/Export.h>
#include <ovin/georef/FormatCodecExternalCorrelation.h>

/// A world file: six lines of an affine map from pixel centres to ground positions.
class OVIN_API FormatCodecWorldCorrelation
    : public Ovin::CopyCloned<FormatCodecWorldCorrelation, Ovin::FormatCodecWritableExternalCorrelation> {
public:
    /// For an image being read: looks for its world file (".tfw", then ".tiw" for ".tif"; through `finder` when
    /// there is one, which is asked for ".WLD" for an image that is not a file-system path).
    FormatCodecWorldCorrelation(const Ovin::ImageFormatCodec& codec, const Ovin::FileSpecifier& image,
                                Ovin::FindFileInterface* finder);
    /// For an image being written: names its world file, and starts invalid.
    explicit FormatCodecWorldCorrelation(const Ovin::FileSpecifier& image);
    FormatCodecWorldCorrelation(const FormatCodecWorldCorrelation&) = default;
    ~FormatCodecWorldCorrelation() override;
    /// A new entry, owned by the caller, that writes the side file of `image`.
    Ovin::FormatCodecCorrelation* newSideFileEntryFor(const Ovin::FileSpecifier& image) const override;

    /// Names the world file after `imagePath` for writing.
    void makeFilename(const Ovin::StringBuffer& imagePath);
    /// Reads the file for an image of the dimensions set. A file that is empty, over 32767 bytes, short of six
    /// numbers or that places the image nowhere finite leaves the entry invalid.
    void readCorrelation() override;
    /// Writes the georeference, valid or not. Throws `FileIOException*` "File Create Error" when the file cannot
    /// be created or is the image itself, "Unknown Error" when it cannot be written or closed.
    void writeCorrelation() override;

private:
    [[maybe_unused]] const Ovin::ImageFormatCodec* codec_ = nullptr;
    [[maybe_unused]] Ovin::FindFileInterface* finder_ = nullptr;
};
