#pragma once

#include <ovin/base/FileSpecifier.h>
#include <ovin/codec/ReadImageFileFrameInterface.h>
#include <ovin/codec/ReadImageFileInterface.h>
#include <ovin/codec/RowIteratorInterface.h>
#include <ovin/formats/jfif/JfifFormatCodec.h>
#include <ovin/georef/CorrelationPropertySetIterator.h>

#include "codec/RowsTakenWhole.h"
#include "formats/common/RasterFrame.h"
#include "formats/jfif/JpegLibrary.h"

#include <memory>
#include <string>
#include <vector>

/// An opened JPEG file or stream: one frame.
class JfifReadFile final : public InternalFormats::RasterReadFile {
public:
    /// `sideFiles` may be null.
    JfifReadFile(const Ovin::ImageFormatCodec& codec, const Ovin::FileSpecifier& file,
                 std::unique_ptr<CorrelationPropertySetIterator> sideFiles);
    /// The stream stays the caller's.
    JfifReadFile(const Ovin::ImageFormatCodec& codec, Ovin::DataStreamInterface* stream);
    ~JfifReadFile() override;

    /// Throws "Corrupt image file" when the header cannot be read.
    Ovin::ReadImageFileFrameInterface* getFrame(int index) override;

private:
    Ovin::DataStreamInterface* stream_ = nullptr;
};

/// The frame of a JPEG: 8-bit gray or 32-bit RGB rows.
class JfifReadFileFrame final : public Ovin::ReadImageFileFrameInterface {
public:
    /// Throws "Corrupt image file" when the header cannot be read; an unopenable file gives a frame of no size.
    JfifReadFileFrame(std::string path, CorrelationPropertySetIterator* sideFiles);
    explicit JfifReadFileFrame(Ovin::DataStreamInterface* stream);
    ~JfifReadFileFrame() override;

    bool isSupportedAccessMethod(AccessMethod method) const override { return method == kAccessRows; }
    int index() const override { return 0; }
    void dimensions(int& rows, int& columns) const override
    {
        rows = rows_;
        columns = columns_;
    }
    Ovin::DataModelAttributes::DataModelType dataModel() const override { return model_; }
    Ovin::DataModelAttributes::BitsPerPixel bitsPerPixel() const override { return bitsPerPixel_; }
    int bitsUsedPerPixel() const override { return bitsUsed_; }
    Ovin::DataModelAttributes::DataType dataType() const override { return Ovin::DataModelAttributes::kDataUnsigned; }
    Ovin::DataModelAttributes::BitFields bitFields() const override { return Ovin::DataModelAttributes::kFieldsNone; }
    Ovin::Orientation dataOrientation() override { return Ovin::Orientation(0); }
    int numPaletteEntries() override { return 0; }
    void getPaletteEntries(int, unsigned char*) override {}
    /// Null for a frame without data or of unknown colour space. Each iterator reads from its own position.
    Ovin::RowIteratorInterface* getRowIterator() override;
    bool canProvideTileSize(int, int*) const override { return false; }
    Ovin::FormatCodecPropertySetIterator* newPropertySetIterator() override;
    Ovin::FormatCodecPropertyInterface* getProperty(Ovin::PropertyIdentifier identifier) override;
    Ovin::FormatCodecPropertyInterface* getProperty(const Ovin::StringBuffer& name) override;

private:
    void takeHeader();
    std::unique_ptr<Jfif::JpegDecoder> newDecoder();

    std::string path_;
    CorrelationPropertySetIterator* sideFiles_ = nullptr;
    int rows_ = -1;
    int columns_ = -1;
    Ovin::DataModelAttributes::DataModelType model_ = Ovin::DataModelAttributes::kModelData;
    Ovin::DataModelAttributes::BitsPerPixel bitsPerPixel_ = Ovin::DataModelAttributes::kBits1;
    int bitsUsed_ = 0;
    JfifPropertySetIterator properties_;
    Ovin::DataStreamInterface* stream_ = nullptr;
    bool hasData_ = false;
    std::unique_ptr<Jfif::JpegDecoder> decoder_;
};

/// Rows of a JPEG, decoded a few at a time.
class JfifRowIterator final : public Ovin::RowIteratorInterface, public InternalCodec::RowsTakenWhole {
public:
    explicit JfifRowIterator(std::unique_ptr<Jfif::JpegDecoder> decoder);
    ~JfifRowIterator() override;

    int rowBytes() const override { return rowBytes_; }
    /// Zeros past the last row.
    void getRow(Ovin::DataBuffer* row) override;
    /// Throws "Corrupt image file" when the data cannot be decoded.
    bool incrementRowPointer() override;
    int numRows() const override { return rows_; }
    int numColumns() const override { return columns_; }
    void beginReadingRows() override;
    /// Never throws.
    void doneReadingRows() override;
    /// Once the rows decoded ahead are used up, decodes each RGB or gray row straight into `row`.
    void takeRow(Ovin::DataBuffer& row) override;

private:
    void readRows();

    static constexpr int kBatch = 4;
    std::unique_ptr<Jfif::JpegDecoder> decoder_;
    int columns_ = 0;
    int rows_ = 0;
    int currentRow_ = 0;
    int rowBytes_ = 0;
    int decoderRowBytes_ = 0;
    int index_ = 0;
    int rowsInBuffer_ = 0;
    bool cmyk_ = false;
    bool started_ = false;
    std::vector<unsigned char> buffer_;
};
