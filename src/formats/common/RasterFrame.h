#pragma once

#include <ovin/base/FileSpecifier.h>
#include <ovin/codec/FormatCodecCorrelation.h>
#include <ovin/codec/FormatCodecPropertySets.h>
#include <ovin/codec/ImageFormatCodec.h>
#include <ovin/codec/ReadImageFileFrameInterface.h>
#include <ovin/codec/ReadImageFileInterface.h>
#include <ovin/georef/CorrelationPropertySetIterator.h>

#include <memory>

namespace InternalFormats {

/// The one frame of a file that a raster reader decodes: 8-bit gray or 32-bit RGB rows, by region and at any
/// size, with the file's own georeference and those of its side files.
class RasterFrame : public Ovin::ReadImageFileFrameInterface, public Ovin::SubSamplingInterface {
public:
    bool isSupportedAccessMethod(AccessMethod method) const override
    {
        return method == kAccessRows || method == kAccessSubRegion || method == kAccessReducedRegion;
    }
    int index() const override { return 0; }
    void dimensions(int& rows, int& columns) const override
    {
        rows = height_;
        columns = width_;
    }
    Ovin::DataModelAttributes::DataModelType dataModel() const override { return model_; }
    Ovin::DataModelAttributes::BitsPerPixel bitsPerPixel() const override { return bitsCode_; }
    int bitsUsedPerPixel() const override { return bitsUsed_; }
    Ovin::DataModelAttributes::DataType dataType() const override { return Ovin::DataModelAttributes::kDataUnsigned; }
    Ovin::DataModelAttributes::BitFields bitFields() const override { return Ovin::DataModelAttributes::kFieldsNone; }
    Ovin::Orientation dataOrientation() override { return Ovin::Orientation(0); }
    int numPaletteEntries() override { return 0; }
    void getPaletteEntries(int, unsigned char*) override {}
    bool canProvideTileSize(int, int*) const override { return false; }
    /// For the georeference only: a copy of the file's own when it has a valid one, else of the first valid
    /// one of its side files; null when there is none.
    Ovin::FormatCodecPropertyInterface* getProperty(Ovin::PropertyIdentifier identifier) override;
    Ovin::FormatCodecPropertyInterface* getProperty(const Ovin::StringBuffer&) override { return nullptr; }
    /// The wanted size when it is smaller than the region both ways, else the region's size; the reader
    /// resamples to any size. Always true.
    bool getAvailableResolution(const Ovin::Size& region, const Ovin::Size& wanted, Ovin::Size& available,
                                Ovin::Size& readSize) override;

protected:
    /// Borrows `sideFiles` (may be null), which the read file owns.
    explicit RasterFrame(CorrelationPropertySetIterator* sideFiles) : sideFiles_(sideFiles) {}

    /// The georeference that the file itself carries, or null.
    virtual const Ovin::FormatCodecCorrelation* fileGeoreference() const = 0;
    /// Gray for `bitsUsed` 8, RGB for 24 or 32; false, with nothing set, when a row of such pixels would hold
    /// more bytes than an int counts.
    [[nodiscard]] bool setLayout(int width, int height, int bitsUsed);
    /// Tells the side files the image's size and reads them.
    void readSideFiles();
    /// Appends a copy of each valid georeference of the side files.
    void appendSideFiles(Ovin::FormatCodecPropertySetIterator& set);

    int width_ = 0;
    int height_ = 0;
    int bitsUsed_ = 0;
    Ovin::DataModelAttributes::DataModelType model_ = Ovin::DataModelAttributes::kModelData;
    Ovin::DataModelAttributes::BitsPerPixel bitsCode_{};

private:
    CorrelationPropertySetIterator* sideFiles_;
};

/// An opened file of one frame. The read file owns the side files' georeferences, which its frames borrow.
class RasterReadFile : public Ovin::ReadImageFileInterface {
public:
    const Ovin::ImageFormatCodec* formatCodec() const override { return codec_; }
    const Ovin::FileSpecifier& fileName() const override { return file_; }
    int numFilesInClosureSet() const override { return 1; }
    Ovin::FileSpecifier getClosureSetMember(int) const override { return file_; }
    int numFrames() const override { return 1; }

protected:
    /// `sideFiles` may be null.
    RasterReadFile(const Ovin::ImageFormatCodec& codec, const Ovin::FileSpecifier& file,
                   std::unique_ptr<CorrelationPropertySetIterator> sideFiles)
        : codec_(&codec), file_(file), sideFiles_(std::move(sideFiles))
    {}

    const Ovin::ImageFormatCodec* codec_;
    Ovin::FileSpecifier file_;
    std::unique_ptr<CorrelationPropertySetIterator> sideFiles_;
};

/// A new `ReadFile` for `file` with the georeferences of its side files (none when it has none); null for a
/// null file. The caller owns it.
template <class ReadFile>
Ovin::ReadImageFileInterface* openRasterFile(const Ovin::ImageFormatCodec& codec, const Ovin::FileSpecifier* file,
                                             Ovin::FindFileInterface* finder)
{
    if (!file)
        return nullptr;
    auto sideFiles = std::make_unique<CorrelationPropertySetIterator>(CorrelationPropertySetIterator::kReading, codec,
                                                                      *file, finder);
    if (sideFiles->numProperties() < 1)
        sideFiles.reset();
    return new ReadFile(codec, *file, std::move(sideFiles));
}

} // namespace InternalFormats
