#pragma once

// Writing new TIFF files, one directory for each frame whose pixels were written.

#include "formats/tiff/TiffHandle.h"

#include <ovin/base/FileSpecifier.h>
#include <ovin/codec/WriteImageFileFrameInterface.h>
#include <ovin/codec/WriteImageFileInterface.h>
#include <ovin/pixel/DataModelAttributes.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CorrelationPropertySetIterator;
class TiffFormatCodec;
class TiffWriteFileFrame;

/// A new TIFF file. It is made exclusively, so an existing file is never written over, and removed again when
/// no frame was written.
class TiffWriteFile final : public Ovin::WriteImageFileInterface {
public:
    explicit TiffWriteFile(const TiffFormatCodec& codec);
    ~TiffWriteFile() override;

    Ovin::WriteImageFileFrameInterface* newWriteImageFileFrameInterface() override;
    const Ovin::ImageFormatCodec* formatCodec() const override;
    /// Creates the file; false when the path exists or cannot be made, or a file is open already.
    bool setFileName(const Ovin::FileSpecifier& file) override;
    const Ovin::FileSpecifier& fileName() const override { return file_; }
    int numFilesInClosureSet() const override { return 1; }
    Ovin::FileSpecifier getClosureSetMember(int) const override { return file_; }
    /// Writes the frame's tags, pixels and directory; false, with nothing counted and no directory, when any of
    /// them fails or the rows are cancelled.
    /// A first frame whose file could pass the classic format's 4 GB is written as BigTIFF, so that small files
    /// stay readable everywhere.
    bool writeImageFileFrame(Ovin::WriteImageFileFrameInterface* frame, Ovin::RowIteratorInterface* rows) override;

    /// The bytes that the offsets of a classic TIFF reach.
    static constexpr std::int64_t kClassicLimit = 0xFFFFFFFFLL;
    /// Whether a frame of that size and file depth could make a file larger than `limit` bytes, uncompressed
    /// and with room for its directory, strip tables and compression that grows the data.
    static bool needsBigTiff(std::int64_t width, std::int64_t height, int bitsPerPixel,
                             std::int64_t limit = kClassicLimit);
    /// The size past which a frame is written as BigTIFF; `kClassicLimit` unless set.
    void setClassicLimit(std::int64_t bytes) { classicLimit_ = bytes; }

private:
    bool writeFrame(TiffWriteFileFrame& frame, Ovin::RowIteratorInterface& rows);
    /// Starts the file again, empty, as a BigTIFF; false when it cannot.
    bool reopenAsBigTiff();

    const TiffFormatCodec& codec_;
    Ovin::FileSpecifier file_;
    std::string path_;
    std::unique_ptr<TiffHandle> handle_;
    /// The handle's libtiff handle, which the frames read through this, as a reopening changes it.
    TIFF* tiff_ = nullptr;
    /// A second descriptor of the file, for starting it again.
    int descriptor_ = -1;
    std::int64_t classicLimit_ = kClassicLimit;
    bool big_ = false;
    int framesWritten_ = 0;
    bool broken_ = false;
};

/// One frame being described. Properties are held until the write, so that a frame never written leaves nothing
/// in the file and `resetProperties` restores the defaults.
class TiffWriteFileFrame final : public Ovin::WriteImageFileFrameInterface {
public:
    /// `tiff` is the file's own handle slot, which must outlive the frame.
    TiffWriteFileFrame(TIFF* const& tiff, const TiffFormatCodec& codec, const Ovin::FileSpecifier& file,
                       bool lzwAllowed);
    ~TiffWriteFileFrame() override;

    void setDimensions(int rows, int columns) override;
    void setDataModel(Ovin::DataModelAttributes::DataModelType model) override { model_ = model; }
    void setBitsPerPixel(int bits) override { bitsPerPixel_ = bits; }
    void setBitsUsedPerPixel(int bits) override { bitsUsed_ = bits; }
    void setNumPaletteEntries(int count) override { paletteEntries_ = count; }
    void setPaletteEntries(const unsigned char* rgb) override;
    Ovin::FormatCodecPropertySetIterator* newPropertySetIterator() override;
    Ovin::FormatCodecPropertyInterface* getProperty(Ovin::PropertyIdentifier identifier) override;
    Ovin::FormatCodecPropertyInterface* getProperty(const Ovin::StringBuffer& name) override;
    /// A georeference that is neither GeoTIFF nor one of the frame's own side-file entries is kept in the world
    /// file beside the image.
    bool setProperty(const Ovin::FormatCodecPropertyInterface* property) override;
    void resetProperties() override;
    bool requiredPropertiesSet() const override { return true; }

private:
    friend class TiffWriteFile;

    /// Puts the frame's own tags into the handle's fresh directory.
    bool setBasicTags() const;
    /// Everything of the directory before the pixels; false when libtiff refuses a tag.
    bool applyTags();
    std::uint16_t basicPhotometric() const;
    /// Bits per sample and samples per pixel in the file.
    std::pair<std::uint16_t, std::uint16_t> sampleLayout() const;

    TIFF* const& tiff_;
    const TiffFormatCodec& codec_;
    Ovin::FileSpecifier file_;
    bool lzwAllowed_;
    int width_ = 0;
    int height_ = 0;
    int bitsPerPixel_ = 0;
    int bitsUsed_ = 0;
    int paletteEntries_ = 0;
    Ovin::DataModelAttributes::DataModelType model_ = Ovin::DataModelAttributes::kModelData;
    std::vector<std::uint16_t> colourMap_;
    std::vector<std::unique_ptr<Ovin::FormatCodecPropertyInterface>> properties_;
    std::vector<std::unique_ptr<Ovin::FormatCodecPropertyInterface>> sideFiles_;
    /// The world and resource files that can be written beside the image.
    std::unique_ptr<CorrelationPropertySetIterator> ownSideFiles_;
    bool tiled_ = false;
    bool transparency_ = false;
};
