#pragma once

#include <ovin/base/CopyCloned.h>

#include <ovin/base/FileSpecifier.h>
#include <ovin/codec/FormatCodecCorrelation.h>
#include <ovin/codec/FormatCodecPropertySets.h>
#include <ovin/codec/FormatCodecValueProperties.h>
#include <ovin/georef/CorrelationPropertySetIterator.h>

#include "formats/common/RasterFrame.h"
#include "formats/common/RasterRowIterator.h"
#include "formats/jpeg2000/Jpeg2000Reader.h"

#include <memory>
#include <string>
#include <vector>

/// The georeference that a JPEG 2000 file carries: resolution, units, the outer lower-left corner and the
/// datum and projection as its coordinate-system description.
class Jpeg2000Correlation final : public Ovin::CopyCloned<Jpeg2000Correlation, Ovin::FormatCodecGeoCorrelation> {
public:
    /// Read and write, at the base defaults, with an empty description.
    Jpeg2000Correlation();
    explicit Jpeg2000Correlation(const InternalFormats::RasterDescription& description);
    bool hasCoordinateSystemDescription() const override { return !description_.empty(); }
    void getCoordinateSystemDescription(Ovin::StringBuffer& description) const override;

private:
    std::string description_;
    [[maybe_unused]] int height_ = 0;
    [[maybe_unused]] int width_ = 0;
};

/// The datum (type 0) or projection (type 1) text of a file.
class Jpeg2000StringProperty final : public Ovin::CopyCloned<Jpeg2000StringProperty, Ovin::FormatCodecStringProperty> {
public:
    enum TypeId : int { kDatum = 0, kProjection = 1 };
    Jpeg2000StringProperty(const std::string& text, TypeId type);
    TypeId typeId() const { return type_; }

private:
    TypeId type_;
};

/// The properties of a JPEG 2000 frame; appending stores a copy.
class Jpeg2000PropertySetIterator final : public Ovin::FormatCodecPropertySetIterator {
public:
    Jpeg2000PropertySetIterator() = default;
};

/// An opened JPEG 2000 file: one frame.
class Jpeg2000ReadFile final : public InternalFormats::RasterReadFile {
public:
    /// `sideFiles` may be null.
    Jpeg2000ReadFile(const Ovin::ImageFormatCodec& codec, const Ovin::FileSpecifier& file,
                     std::unique_ptr<CorrelationPropertySetIterator> sideFiles)
        : RasterReadFile(codec, file, std::move(sideFiles))
    {}

    /// The index is not consulted. Throws "Corrupt image file", or the damage found, when the file no longer
    /// opens; a sound file of a kind that is not read throws an unsupported data model, saying which.
    Ovin::ReadImageFileFrameInterface* getFrame(int index) override;
};

/// The one frame of a JPEG 2000 file, holding the file open for its whole life.
class Jpeg2000ReadFileFrame final : public InternalFormats::RasterFrame {
public:
    /// Borrows `sideFiles` (may be null). Throws "Corrupt image file", or the damage that the reader found, or
    /// an unsupported data model naming what is not read.
    Jpeg2000ReadFileFrame(const Ovin::FileSpecifier& file, CorrelationPropertySetIterator* sideFiles);
    ~Jpeg2000ReadFileFrame() override;

    /// One iterator at a time reads through the frame's file; delete it before the frame.
    Ovin::RowIteratorInterface* getRowIterator() override;
    Ovin::FormatCodecPropertySetIterator* newPropertySetIterator() override;

private:
    const Ovin::FormatCodecCorrelation* fileGeoreference() const override { return correlation_.get(); }

    Ovin::FileSpecifier file_;
    std::unique_ptr<Jpeg2000Correlation> correlation_;
    std::unique_ptr<Jpeg2000StringProperty> datum_;
    std::unique_ptr<Jpeg2000StringProperty> projection_;
    Jpeg2000::Jpeg2000Reader reader_;
};

/// Rows of a region of a JPEG 2000 frame, at full or a scaled size, read through the frame's reader.
class Jpeg2000RowIteratorUC : public InternalFormats::RasterRowIterator {
protected:
    /// Borrows the frame's reader.
    Jpeg2000RowIteratorUC(Jpeg2000::Jpeg2000Reader& reader, int rows, int columns, Pixels pixels)
        : RasterRowIterator(&reader, rows, columns, pixels)
    {}
};

/// Opaque 32-bit RGBA rows from the first three bands.
class Jpeg2000RowIteratorUC_24_32 final : public Jpeg2000RowIteratorUC {
public:
    Jpeg2000RowIteratorUC_24_32(Jpeg2000::Jpeg2000Reader& reader, int rows, int columns)
        : Jpeg2000RowIteratorUC(reader, rows, columns, Pixels::Rgb)
    {}
};

/// 32-bit RGBA rows, the opacity from the fourth band.
class Jpeg2000RowIteratorUC_32_32 final : public Jpeg2000RowIteratorUC {
public:
    Jpeg2000RowIteratorUC_32_32(Jpeg2000::Jpeg2000Reader& reader, int rows, int columns)
        : Jpeg2000RowIteratorUC(reader, rows, columns, Pixels::Rgba)
    {}
};

/// 8-bit gray rows of the first band.
class Jpeg2000RowIteratorUC_8_8 final : public Jpeg2000RowIteratorUC {
public:
    Jpeg2000RowIteratorUC_8_8(Jpeg2000::Jpeg2000Reader& reader, int rows, int columns)
        : Jpeg2000RowIteratorUC(reader, rows, columns, Pixels::Gray)
    {}
};
