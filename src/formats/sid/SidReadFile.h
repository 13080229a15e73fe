#pragma once

#include <ovin/base/CopyCloned.h>

#include <ovin/base/FileSpecifier.h>
#include <ovin/codec/FormatCodecCorrelation.h>
#include <ovin/codec/FormatCodecValueProperties.h>
#include <ovin/georef/CorrelationPropertySetIterator.h>

#include "formats/common/RasterFrame.h"
#include "sid/reader/SidImageReader.h"

#include <memory>
#include <string>

/// The pixel layout of a frame, from the image's colour space, band count and sample type.
struct SidLayout {
    Ovin::DataModelAttributes::DataModelType model = Ovin::DataModelAttributes::kModelData;
    Ovin::DataModelAttributes::BitsPerPixel bits{};
    int bitsUsed = 0; ///< 0 for an image that no layout fits
    int depth = 0;    ///< bits of a delivered pixel: 8, 16 or 32
};
/// The specifier's path as 8-bit text, up to its first zero byte.
std::string sidPathOf(const Ovin::FileSpecifier& file);

/// Gray of 1 band and 8 or 16 bits, or RGB of 3 bands and 8 bits; every other image has no layout.
SidLayout sidLayoutOf(const Sid::ImageBase& image);

/// The georeference a SID image carries: valid only when the file gave one. Its insertion point is the outer
/// lower-left corner of the image. Its coordinate system is the GeoTIFF keys of the image's metadata, with their
/// EPSG codes and units; an image with a coordinate-system text (WKT) and no keys gives the EPSG code that the
/// text names.
class SidCorrelation final : public Ovin::CopyCloned<SidCorrelation, Ovin::FormatCodecGeoCorrelation> {
public:
    explicit SidCorrelation(const Sid::ImageBase& image);
    bool hasCoordinateSystemDescription() const override { return !description_.empty(); }
    /// The coordinate system's name, where the keys name one the registry knows; else an empty text.
    void getCoordinateSystemDescription(Ovin::StringBuffer& description) const override
    {
        description = Ovin::AsciiStringBuffer(description_.c_str());
    }

private:
    void readCoordinateSystem(const Sid::ImageBase& image);

    std::string description_;

    int height_;
    int width_;
};

/// The sample format of 16-bit gray images: unsigned.
class SidSampleFormat final : public Ovin::CopyCloned<SidSampleFormat, Ovin::FormatCodecSampleFormatProperty> {
public:
    explicit SidSampleFormat(SampleFormat format);
};

/// The properties of a SID frame: its georeference when valid, and the sample format of 16-bit gray.
class SidPropertySetIterator final : public Ovin::FormatCodecPropertySetIterator {
public:
    explicit SidPropertySetIterator(const Sid::ImageBase& image);
};

/// An opened SID file: one frame over a reader front of its own. The read file owns the side files'
/// georeferences, which its frames borrow.
class SidReadFile final : public InternalFormats::RasterReadFile {
public:
    /// `sideFiles` may be null. A file that does not open leaves the read file without a reader.
    SidReadFile(const Ovin::ImageFormatCodec& codec, const Ovin::FileSpecifier& file,
                std::unique_ptr<CorrelationPropertySetIterator> sideFiles);
    ~SidReadFile() override;
    /// The one frame, whatever the index; null without a reader or for an image no layout fits. Made under the
    /// internal formats' lock.
    Ovin::ReadImageFileFrameInterface* getFrame(int index) override;
    Sid::SidImageReader* reader() const { return reader_.get(); }

private:
    std::unique_ptr<Sid::SidImageReader> reader_;
};

/// The one frame of a SID file. It and its row iterators borrow the read file's reader, and must be deleted
/// before the read file.
class SidReadFileFrame final : public InternalFormats::RasterFrame {
public:
    /// Borrows both; the image must have a layout.
    SidReadFileFrame(Sid::SidImageReader& image, CorrelationPropertySetIterator* sideFiles);
    ~SidReadFileFrame() override;
    /// Made under the internal formats' lock.
    Ovin::RowIteratorInterface* getRowIterator() override;
    Ovin::FormatCodecPropertySetIterator* newPropertySetIterator() override;
    /// The georeference, or for 16-bit gray the sample format; null otherwise.
    Ovin::FormatCodecPropertyInterface* getProperty(Ovin::PropertyIdentifier identifier) override;
    using RasterFrame::getProperty;
    /// The power-of-two reductions that the decoder delivers: the wanted size itself when it is one, else the
    /// reductions on either side of it. Always true.
    bool getAvailableResolution(const Ovin::Size& full, const Ovin::Size& wanted, Ovin::Size& lower,
                                Ovin::Size& higher) override;

private:
    const Ovin::FormatCodecCorrelation* fileGeoreference() const override { return &correlation_; }

    Sid::SidImageReader& image_;
    SidLayout layout_;
    SidCorrelation correlation_;
};
