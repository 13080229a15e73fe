#pragma once

#include <ovin/base/CopyCloned.h>

#include <ovin/base/Export.h>
#include <ovin/georef/FormatCodecExternalCorrelation.h>
#include <ovin/pixel/ImagePixel.h>

struct ImageParms;

/// A resource file (".res"): insertion point, scale, resolution and an image colour, in version 1 for bitonal
/// images and version 2 for others.
class OVIN_API FormatCodecResourceCorrelation
    : public Ovin::CopyCloned<FormatCodecResourceCorrelation, Ovin::FormatCodecWritableExternalCorrelation> {
public:
    /// Looks for the image's ".res" file. The orientation starts at 4, which lets quarter turns be read.
    FormatCodecResourceCorrelation(const Ovin::ImageFormatCodec& codec, const Ovin::FileSpecifier& image,
                                   Ovin::FindFileInterface* finder);
    /// For an image being written: names its resource file, and starts invalid.
    explicit FormatCodecResourceCorrelation(const Ovin::FileSpecifier& image);
    FormatCodecResourceCorrelation(const FormatCodecResourceCorrelation&) = default;
    ~FormatCodecResourceCorrelation() override;
    /// A new entry, owned by the caller, that writes the side file of `image`.
    Ovin::FormatCodecCorrelation* newSideFileEntryFor(const Ovin::FileSpecifier& image) const override;

    /// Copies the colour; answers whether the entry is valid.
    virtual bool getColor(Ovin::ImagePixel& color) const;
    /// A bitonal or palette pixel for 1 bit per pixel, an RGBA pixel for 8 or more; false, keeping the colour,
    /// for anything else.
    virtual bool setColor(Ovin::ImagePixel color);

    void makeFilename(const Ovin::StringBuffer& imagePath);
    /// Reads the file for an image of the dimensions set. A file whose place is not a finite number, or whose scale
    /// or resolution gives the pixels no size, leaves the entry invalid, with the cause said (`getUnusableCause`).
    void readCorrelation() override;
    /// Writes version 1 for 1 bit per pixel, version 2 for more. Throws `FileIOException*` "File Create Error"
    /// when the file cannot be opened or is the image itself, and "Write file error", removing the file, for
    /// bits per pixel below 1 or an incomplete write.
    void writeCorrelation() override;
    /// Write one version into an open file from its start; true when everything was written.
    bool WriteVer1ResourceFile(int fd);
    bool WriteVer2ResourceFile(int fd);
    /// Takes a version-1 raster header's parameters for an image of the dimensions set.
    void setCorrelationFromIP(const ImageParms& parms);

private:
    const Ovin::ImageFormatCodec* codec_ = nullptr;
    Ovin::FindFileInterface* finder_ = nullptr;
    Ovin::ImagePixel color_;
};
