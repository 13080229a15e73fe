#pragma once

#include <ovin/base/FileSpecifier.h>
#include <ovin/codec/FormatCodecCorrelation.h>
#include <ovin/codec/FormatCodecPropertySets.h>
#include <ovin/codec/FormatCodecValueProperties.h>
#include <ovin/codec/ReadImageFileFrameInterface.h>
#include <ovin/codec/ReadImageFileInterface.h>
#include <ovin/codec/RowIteratorInterface.h>
#include <ovin/formats/jpeg2000/Jpeg2000FormatCodec.h>
#include <ovin/georef/CorrelationPropertySetIterator.h>

#include "formats/common/RasterRowIterator.h"
#include "formats/jpeg2000/Jpeg2000Reader.h"

#include <memory>
#include <string>
#include <vector>

/// The georeference that a JPEG 2000 file carries: resolution, units, the outer lower-left corner and the
/// datum and projection as its coordinate-system description.
class Jpeg2000Correlation final : public Ovin::FormatCodecCorrelation {
public:
    /// Read and write, at the base defaults, with an empty description.
    Jpeg2000Correlation();
    explicit Jpeg2000Correlation(const InternalFormats::RasterDescription& description);
    Ovin::FormatCodecPropertyInterface* clone() const override { return new Jpeg2000Correlation(*this); }
    bool hasCoordinateSystemDescription() const override { return !description_.empty(); }
    void getCoordinateSystemDescription(Ovin::StringBuffer& description) const override;

private:
    std::string description_;
    int height_ = 0;
    int width_ = 0;
};

/// The datum (type 0) or projection (type 1) text of a file.
class Jpeg2000StringProperty final : public Ovin::FormatCodecStringProperty {
public:
    enum TypeId : int { kDatum = 0, kProjection = 1 };
    Jpeg2000StringProperty(const std::string& text, TypeId type);
    Ovin::FormatCodecPropertyInterface* clone() const override { return new Jpeg2000StringProperty(*this); }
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
class Jpeg2000ReadFile final : public Ovin::ReadImageFileInterface {
public:
    /// Takes `sideFiles` (may be null).
    Jpeg2000ReadFile(const Ovin::ImageFormatCodec& codec, const Ovin::FileSpecifier& file,
                     CorrelationPropertySetIterator* sideFiles);
    ~Jpeg2000ReadFile() override;

    const Ovin::ImageFormatCodec* formatCodec() const override { return codec_; }
    const Ovin::FileSpecifier& fileName() const override { return file_; }
    int numFilesInClosureSet() const override { return 1; }
    Ovin::FileSpecifier getClosureSetMember(int) const override { return file_; }
    int numFrames() const override { return 1; }
    /// The index is not consulted. Throws "Corrupt image file" when the file no longer opens or has a band
    /// count other than 1, 3 or 4.
    Ovin::ReadImageFileFrameInterface* getFrame(int index) override;

private:
    const Ovin::ImageFormatCodec* codec_;
    Ovin::FileSpecifier file_;
    std::unique_ptr<CorrelationPropertySetIterator> sideFiles_;
};

/// The one frame of a JPEG 2000 file, holding the file open for its whole life.
class Jpeg2000ReadFileFrame final : public Ovin::ReadImageFileFrameInterface, public Ovin::SubSamplingInterface {
public:
    /// Borrows `sideFiles` (may be null). Throws "Corrupt image file".
    Jpeg2000ReadFileFrame(const Ovin::FileSpecifier& file, CorrelationPropertySetIterator* sideFiles);
    ~Jpeg2000ReadFileFrame() override;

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
    /// One iterator at a time reads through the frame's file; delete it before the frame.
    Ovin::RowIteratorInterface* getRowIterator() override;
    bool canProvideTileSize(int, int*) const override { return false; }
    Ovin::FormatCodecPropertySetIterator* newPropertySetIterator() override;
    Ovin::FormatCodecPropertyInterface* getProperty(Ovin::PropertyIdentifier identifier) override;
    Ovin::FormatCodecPropertyInterface* getProperty(const Ovin::StringBuffer&) override { return nullptr; }
    bool getAvailableResolution(const Ovin::Size& region, const Ovin::Size& wanted, Ovin::Size& available,
                                Ovin::Size& readSize) override;

private:
    Ovin::FileSpecifier file_;
    CorrelationPropertySetIterator* sideFiles_;
    std::unique_ptr<Jpeg2000Correlation> correlation_;
    std::unique_ptr<Jpeg2000StringProperty> datum_;
    std::unique_ptr<Jpeg2000StringProperty> projection_;
    int width_ = 0;
    int height_ = 0;
    int bitsUsed_ = 8;
    Ovin::DataModelAttributes::DataModelType model_ = Ovin::DataModelAttributes::kModelGray;
    Ovin::DataModelAttributes::BitsPerPixel bitsCode_ = Ovin::DataModelAttributes::kBits8;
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

/// 8-bit gray rows of the first band.
class Jpeg2000RowIteratorUC_8_8 final : public Jpeg2000RowIteratorUC {
public:
    Jpeg2000RowIteratorUC_8_8(Jpeg2000::Jpeg2000Reader& reader, int rows, int columns)
        : Jpeg2000RowIteratorUC(reader, rows, columns, Pixels::Gray)
    {}
};
