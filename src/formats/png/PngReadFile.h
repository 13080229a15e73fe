#pragma once

#include <ovin/base/FileSpecifier.h>
#include <ovin/codec/ReadImageFileFrameInterface.h>
#include <ovin/codec/ReadImageFileInterface.h>
#include <ovin/codec/RowIteratorInterface.h>
#include <ovin/formats/png/PngFormatCodec.h>
#include <ovin/georef/CorrelationPropertySetIterator.h>

#include "formats/common/RasterFrame.h"
#include "formats/png/PngLibrary.h"

#include <memory>
#include <string>
#include <vector>

/// An opened PNG file or stream: one frame, or none when the file cannot be opened.
class PngReadFile final : public InternalFormats::RasterReadFile {
public:
    /// `sideFiles` may be null. Throws "Corrupt image file" when the header cannot be read.
    PngReadFile(const Ovin::ImageFormatCodec& codec, const Ovin::FileSpecifier& file,
                std::unique_ptr<CorrelationPropertySetIterator> sideFiles);
    /// The stream stays the caller's; it is closed with this file.
    PngReadFile(const Ovin::ImageFormatCodec& codec, Ovin::DataStreamInterface* stream);
    ~PngReadFile() override;

    int numFrames() const override { return header_ ? 1 : 0; }
    Ovin::ReadImageFileFrameInterface* getFrame(int index) override;

    /// A new reader at the start of the file or stream, for one pass over the rows.
    std::unique_ptr<Png::PngReader> restart();
    Png::PngReader& header() { return *header_; }
    CorrelationPropertySetIterator* sideFiles() { return sideFiles_.get(); }

private:
    std::string path_;
    Ovin::DataStreamInterface* stream_ = nullptr;
    std::unique_ptr<Png::PngReader> header_;
};

/// The one frame of a PNG.
class PngReadFileFrame0 final : public Ovin::ReadImageFileFrameInterface {
public:
    /// Borrows the file, which must outlive the frame and its iterators.
    explicit PngReadFileFrame0(PngReadFile& file);
    ~PngReadFileFrame0() override;

    bool isSupportedAccessMethod(AccessMethod method) const override { return method == kAccessRows; }
    int index() const override { return 0; }
    void dimensions(int& rows, int& columns) const override
    {
        rows = int(height_);
        columns = int(width_);
    }
    Ovin::DataModelAttributes::DataModelType dataModel() const override { return model_; }
    Ovin::DataModelAttributes::BitsPerPixel bitsPerPixel() const override;
    int bitsUsedPerPixel() const override;
    Ovin::DataModelAttributes::DataType dataType() const override { return Ovin::DataModelAttributes::kDataUnsigned; }
    Ovin::DataModelAttributes::BitFields bitFields() const override { return Ovin::DataModelAttributes::kFieldsNone; }
    Ovin::Orientation dataOrientation() override { return Ovin::Orientation(0); }
    int numPaletteEntries() override { return int(palette_.size() / 3); }
    void getPaletteEntries(int count, unsigned char* rgb) override;
    /// Each iterator reads the file again from its start. Throws "Corrupt image file".
    Ovin::RowIteratorInterface* getRowIterator() override;
    bool canProvideTileSize(int, int*) const override { return false; }
    Ovin::FormatCodecPropertySetIterator* newPropertySetIterator() override;
    Ovin::FormatCodecPropertyInterface* getProperty(Ovin::PropertyIdentifier identifier) override;
    Ovin::FormatCodecPropertyInterface* getProperty(const Ovin::StringBuffer& name) override;

private:
    PngReadFile& file_;
    png_uint_32 width_ = 0;
    png_uint_32 height_ = 0;
    int depth_ = 0;
    int colorType_ = 0;
    int interlace_ = 0;
    int channels_ = 0;
    Ovin::DataModelAttributes::DataModelType model_ = Ovin::DataModelAttributes::kModelData;
    std::vector<unsigned char> palette_;
    PngPropertySetIterator properties_;
    std::unique_ptr<PngHistogram> histogram_;
};

/// Rows of a PNG in one of the four delivered layouts; interlaced files are decoded whole at the start.
class PngRowIterator final : public Ovin::RowIteratorInterface {
public:
    PngRowIterator(std::unique_ptr<Png::PngReader> reader, Ovin::DataModelAttributes::DataModelType model);
    ~PngRowIterator() override;

    int rowBytes() const override { return rowBytes_; }
    void getRow(Ovin::DataBuffer* row) override;
    /// Throws "Corrupt image file" when the data cannot be decoded.
    bool incrementRowPointer() override;
    int numRows() const override { return rows_; }
    int numColumns() const override { return columns_; }
    void beginReadingRows() override;
    void doneReadingRows() override {}

private:
    void readRow();

    std::unique_ptr<Png::PngReader> reader_;
    Ovin::DataModelAttributes::DataModelType model_;
    int rows_ = 0;
    int columns_ = 0;
    int rowBytes_ = 0;
    /// Bytes of a row as the file's reader delivers it: three a pixel for plain RGB, widened as it is handed on.
    int storedBytes_ = 0;
    int row_ = 0;
    bool interlaced_ = false;
    bool widen_ = false;
    std::vector<unsigned char> buffer_;
};
