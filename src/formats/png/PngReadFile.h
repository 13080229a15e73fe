#pragma once

#include <ovin/base/FileSpecifier.h>
#include <ovin/codec/ReadImageFileFrameInterface.h>
#include <ovin/codec/ReadImageFileInterface.h>
#include <ovin/codec/RowIteratorInterface.h>
#include <ovin/formats/png/PngFormatCodec.h>
#include <ovin/georef/CorrelationPropertySetIterator.h>

#include "formats/common/RasterFrame.h"
#include "formats/png/PngLibrary.h"
#include "formats/png/PngPasses.h"

#include <memory>
#include <mutex>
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
    /// Whether the file is read from its path, which each pass opens again, rather than from a stream.
    bool hasPath() const { return stream_ == nullptr; }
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

    /// Rows, and rows of a region of a file read from its path.
    bool isSupportedAccessMethod(AccessMethod method) const override
    {
        return method == kAccessRows || (method == kAccessSubRegion && file_.hasPath());
    }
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

    /// A reader that an iterator of a file that is not interlaced let go of, with the number of rows it has
    /// decoded, when that is at most `row`; so that regions read top to bottom decode the file once.
    std::unique_ptr<Png::PngReader> takeReader(int row, int& decoded);
    void keepReader(std::unique_ptr<Png::PngReader> reader, int decoded);

private:
    PngReadFile& file_;
    std::mutex spareLock_;
    std::unique_ptr<Png::PngReader> spare_;
    int spareDecoded_ = 0;
    png_uint_32 width_ = 0;
    png_uint_32 height_ = 0;
    int depth_ = 0;
    int colorType_ = 0;
    int interlace_ = 0;
    bool alpha_ = false;
    Ovin::DataModelAttributes::DataModelType model_ = Ovin::DataModelAttributes::kModelData;
    std::vector<unsigned char> palette_;
    PngPropertySetIterator properties_;
    std::unique_ptr<PngHistogram> histogram_;
};

/// Rows of a PNG, or of a region of it, in one of the four delivered layouts. A region of a file that is not
/// interlaced decodes the rows down to its last, one at a time, and keeps the region's columns of each; an
/// interlaced file is decoded whole at the start, keeping the passes' pixels of the region's rows.
class PngRowIterator final : public Ovin::SubRegionRowIteratorInterface {
public:
    /// Borrows the frame, which takes the reader back when the iterator is done with it.
    PngRowIterator(std::unique_ptr<Png::PngReader> reader, Ovin::DataModelAttributes::DataModelType model,
                   PngReadFileFrame0* frame = nullptr);
    ~PngRowIterator() override;

    int rowBytes() const override { return rowBytes_; }
    void getRow(Ovin::DataBuffer* row) override;
    /// Throws "Corrupt image file" when the data cannot be decoded.
    bool incrementRowPointer() override;
    int numRows() const override { return endRow_ - startRow_ + 1; }
    int numColumns() const override { return endColumn_ - startColumn_ + 1; }
    void beginReadingRows() override;
    void doneReadingRows() override {}
    void setRegionToExtents() override;
    void setStart(int row, int column) override;
    void getStart(int& row, int& column) const override;
    void setEnd(int row, int column) override;
    void getEnd(int& row, int& column) const override;

private:
    void readRow();
    /// Throws when one of `count` palette indices is past the palette.
    void checkIndices(const unsigned char* indices, std::size_t count) const;

    std::unique_ptr<Png::PngReader> reader_;
    Ovin::DataModelAttributes::DataModelType model_;
    PngReadFileFrame0* frame_;
    int decoded_ = 0; ///< rows that the reader has decoded
    bool failed_ = false;
    int rows_ = 0;
    int columns_ = 0;
    int rowBytes_ = 0;
    /// Bytes of a row as the file's reader delivers it: three a pixel for plain RGB, widened as it is handed on.
    int storedBytes_ = 0;
    int row_ = 0;
    int startRow_ = 0;
    int startColumn_ = 0;
    int endRow_ = 0;
    int endColumn_ = 0;
    bool interlaced_ = false;
    bool widen_ = false;
    /// Palette indices, one a byte, looked up here as RGBA in `colours_`.
    bool lookUp_ = false;
    int paletteEntries_ = 256;
    std::vector<unsigned char> colours_;
    /// The row in hand.
    std::vector<unsigned char> buffer_;
    std::unique_ptr<Png::PngPasses> passes_;
};
