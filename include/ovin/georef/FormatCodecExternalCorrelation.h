#pragma once

#include <ovin/base/CopyCloned.h>

// Georeferences kept in files beside an image: world, TAB and resource files.

#include <ovin/base/Export.h>
#include <ovin/base/FileSpecifier.h>
#include <ovin/base/Orientation.h>
#include <ovin/base/StringBuffer.h>
#include <ovin/codec/FormatCodecCorrelation.h>

namespace Ovin {

class FindFileInterface;
class ImageFormatCodec;

/// What a georeference kept in a side file adds: where the file lies, what the image is, reading and writing.
class OVIN_API FormatCodecExternalCorrelationInterface {
public:
    virtual ~FormatCodecExternalCorrelationInterface();

    /// The side file's full path.
    virtual void getFileSpecifier(FileSpecifier& file) const = 0;
    /// A path whose directory is the side file's, with a trailing "/".
    virtual void getFilePath(FileSpecifier& path) const = 0;
    /// The side file's base name, without directory and extension.
    virtual void getFileName(StringBuffer& name) const = 0;
    /// The side file's extension with its ".".
    virtual void getFileExtension(StringBuffer& extension) const = 0;
    /// Renames the side file; only the base name of `name` is taken.
    virtual void setWriteFileName(const StringBuffer& name) = 0;
    /// Moves the side file into the directory of `path`.
    virtual void setWritePath(const FileSpecifier& path) = 0;
    /// Reads the side file once, if it was found; `isValid()` then tells whether it was read completely.
    virtual void readCorrelation() = 0;
    /// Writes the georeference into the side file. Throws `FileIOException*` when it cannot.
    virtual void writeCorrelation() = 0;
    virtual void setOrientation(Orientation orientation) = 0;
    /// Rows (the image height) first.
    virtual void setImageDimensions(int rows, int columns) = 0;
    virtual void setImageBitsPerPixel(int bitsPerPixel) = 0;

protected:
    FormatCodecExternalCorrelationInterface() = default;
    FormatCodecExternalCorrelationInterface(const FormatCodecExternalCorrelationInterface&) = default;
    FormatCodecExternalCorrelationInterface& operator=(const FormatCodecExternalCorrelationInterface&) = default;
};

/// A georeference property kept in a side file. Codecs find side-file entries among properties by a dynamic
/// cast to this class.
class OVIN_API FormatCodecExternalCorrelation : public FormatCodecCorrelation,
                                                public FormatCodecExternalCorrelationInterface {
protected:
    FormatCodecExternalCorrelation() = default;
    FormatCodecExternalCorrelation(const FormatCodecExternalCorrelation&) = default;
    FormatCodecExternalCorrelation& operator=(const FormatCodecExternalCorrelation&) = default;
};

/// The names, image facts and path handling that every side file shares. Its own `readCorrelation` and
/// `writeCorrelation` do nothing. Outside a reading entry's `isValid()` means "found and read"; a writing entry
/// starts invalid and becomes valid when a georeference is given to it, which marks it as one to write.
class OVIN_API FormatCodecExternalCorrelationBase
    : public Ovin::CopyCloned<FormatCodecExternalCorrelationBase, FormatCodecExternalCorrelation> {
public:
    /// Names no side file; valid, like a default georeference.
    FormatCodecExternalCorrelationBase();
    FormatCodecExternalCorrelationBase(const FormatCodecExternalCorrelationBase&) = default;
    FormatCodecExternalCorrelationBase& operator=(const FormatCodecExternalCorrelationBase&) = default;
    ~FormatCodecExternalCorrelationBase() override;

    void getFileSpecifier(FileSpecifier& file) const override;
    void getFilePath(FileSpecifier& path) const override;
    void getFileName(StringBuffer& name) const override;
    void getFileExtension(StringBuffer& extension) const override;
    void setWriteFileName(const StringBuffer& name) override;
    void setWritePath(const FileSpecifier& path) override;
    void readCorrelation() override {}
    void writeCorrelation() override {}
    void setOrientation(Orientation orientation) override { orientation_ = orientation; }
    void setImageDimensions(int rows, int columns) override;
    void setImageBitsPerPixel(int bitsPerPixel) override { bitsPerPixel_ = bitsPerPixel; }
    bool namesSourceSideFile() const override { return reading_; }

    /// The side file becomes the directory of the write path, the file name and the extension, once both
    /// name and extension are set; with no write path it lies in the current directory.
    virtual void regenerateFileSpecFromPathAndName();
    /// File name, extension and write path are taken from the side file's path, when there is one.
    virtual void regeneratePathAndNameFromFileSpec();

protected:
    /// Clears the flag, names no side file, loads the property's texts, and remembers the image.
    void beginSideFile(unsigned nameText, unsigned descriptionText, const FileSpecifier& image, bool reading);
    /// Finds the side file of `image` with this entry's extension: through `finder` when there is one, else
    /// beside a file-system image under its base name. The flag then tells whether the file can be read.
    void findBesideImage(const ImageFormatCodec* codec, const FileSpecifier& image, FindFileInterface* finder);
    /// Names the side file for writing after `imagePath`, with `extension`.
    void nameAfterImage(const StringBuffer& imagePath, const StringBuffer& extension);
    /// Throws `FileIOException*` "File Create Error" when the side file is the image itself or not a path.
    void refuseToWriteOverImage() const;

    FileSpecifier fileSpecifier_;
    FileSpecifier writePath_;
    StringBuffer fileName_;
    StringBuffer fileExtension_;
    Orientation orientation_ = kOrientationNormal;
    int rows_ = 0;
    int columns_ = 0;
    int bitsPerPixel_ = 0;
    FileSpecifier image_;
    bool reading_ = false;
};

/// A side file that can be written: giving it any part of a georeference marks it as one to write.
class OVIN_API FormatCodecWritableExternalCorrelation : public FormatCodecExternalCorrelationBase {
public:
    void setInsertionPoint(const Point3d& point) override;
    void setScale(const Vector2d& scale) override;
    void setRotation(const double& rotation) override;
    void setResolution(const Vector2d& resolution) override;
    void setResolutionUnits(Units units) override;

protected:
    FormatCodecWritableExternalCorrelation() = default;
    FormatCodecWritableExternalCorrelation(const FormatCodecWritableExternalCorrelation&) = default;
    FormatCodecWritableExternalCorrelation& operator=(const FormatCodecWritableExternalCorrelation&) = default;
};

} // namespace Ovin
