#pragma once

#include <ovin/base/CopyCloned.h>

#include <ovin/base/FileSpecifier.h>
#include <ovin/codec/FormatCodecPropertySets.h>
#include <ovin/codec/WriteImageFileFrameInterface.h>
#include <ovin/codec/WriteImageFileInterface.h>
#include <ovin/georef/CorrelationPropertySetIterator.h>
#include <ovin/pixel/DataBuffer.h>

#include "formats/common/OneFrameWriteFile.h"
#include "formats/jpeg2000/GeoJp2.h"
#include "formats/jpeg2000/Jpeg2000ReadFile.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace Ovin {
class FormatCodecExternalCorrelation;
}

/// One compression choice of `Jpeg2000Compression`.
class Jpeg2000CompressionType final
    : public Ovin::CopyCloned<Jpeg2000CompressionType, Ovin::FormatCodecPropertyInterface> {
public:
    /// The target compression ratio: 1 (lossless), 4, 10 or 25.
    enum Compression : int { kLossless = 0, kRatio4 = 1, kRatio10 = 2, kRatio25 = 3 };

    explicit Jpeg2000CompressionType(int compression);
    int type() const { return compression_; }

private:
    int compression_;
};

/// The compression of a JPEG 2000 file being written: one of the four `Jpeg2000CompressionType` choices,
/// lossless by default.
class Jpeg2000Compression final
    : public Ovin::CopyCloned<Jpeg2000Compression, Ovin::FormatCodecExclusivePropertySetInterface> {
public:
    /// Selects `compression`, or lossless when it is not a choice.
    explicit Jpeg2000Compression(int compression = Jpeg2000CompressionType::kLossless);
    /// Selects the first choice of that type; false, keeping the selection, when none is.
    bool selectCompression(int compression);
    /// The type of choice `index`; lossless for an index without a choice.
    int getCompressionType(int index) const;
    /// The ratio that the selected choice asks for: 1, 4, 10 or 25.
    float rate() const;
};

namespace Jpeg2000 {

/// Everything that the compressor needs of a frame, gathered before any row is read.
struct FileInfo {
    int width = 0;
    int height = 0;
    int bands = 1; ///< 1 gray, 3 RGB, 4 RGB with opacity
    float rate = 1;
    bool georeferenced = false; ///< whether the file gets a georeference
    BoxGeoreference geo;
    /// Side files to write once the image is complete (not owned).
    std::vector<Ovin::FormatCodecExternalCorrelation*> sideFiles;
};

} // namespace Jpeg2000

/// Compresses the rows of a row source into a JPEG 2000 file, taking one row per line that the encoder asks
/// for. The rows are begun on construction and done on destruction.
class CJp2Compressor {
public:
    /// Borrows `rows` and `info`.
    CJp2Compressor(const Ovin::FileSpecifier& file, Ovin::RowIteratorInterface& rows, const Jpeg2000::FileInfo& info);
    ~CJp2Compressor();
    CJp2Compressor(const CJp2Compressor&) = delete;
    CJp2Compressor& operator=(const CJp2Compressor&) = delete;

    /// True only when the whole file is written; a partial file is removed.
    bool Compress();
    /// Fills the band lines (width bytes each) from the next row. False when the row source cancels.
    bool WriteReadLine(int nextLine, std::span<std::uint8_t* const> bandBuffers);

private:
    Ovin::FileSpecifier file_;
    Ovin::RowIteratorInterface& rows_;
    const Jpeg2000::FileInfo& info_;
    Ovin::DataBuffer row_;
};

class Jpeg2000WriteFile;

/// The description of the one frame of a JPEG 2000 file: its size and layout, compression, georeference,
/// datum and projection texts, and side-file georeferences.
class Jpeg2000WriteFileFrame final : public InternalFormats::PalettelessWriteFileFrame<Jpeg2000PropertySetIterator> {
public:
    /// Takes `sideFiles` (may be null).
    explicit Jpeg2000WriteFileFrame(CorrelationPropertySetIterator* sideFiles);
    ~Jpeg2000WriteFileFrame() override;

    /// Gray or RGB; throws "Unsupported data model" (type 7) for any other.
    void setDataModel(Ovin::DataModelAttributes::DataModelType model) override;
    /// 8 for gray, 32 for RGB; throws "Invalid bits used per pixel" (type 7) for any other.
    void setBitsPerPixel(int bits) override;
    /// 8 for gray, 24 or 32 for RGB; throws "Invalid bits used per pixel" (type 7) for any other.
    void setBitsUsedPerPixel(int bits) override;
    Ovin::FormatCodecPropertySetIterator* newPropertySetIterator() override;
    /// A lossless compression for 2, a blank georeference for 7, else null.
    Ovin::FormatCodecPropertyInterface* getProperty(Ovin::PropertyIdentifier identifier) override;
    Ovin::FormatCodecPropertyInterface* getProperty(const Ovin::StringBuffer&) override { return nullptr; }
    /// Keeps a copy of a compression, a datum or projection text, or a valid georeference; always true.
    bool setProperty(const Ovin::FormatCodecPropertyInterface* property) override;
    bool requiredPropertiesSet() const override { return true; }

    /// What the compressor needs, from the frame's settings and the last property of each kind.
    void inscribeParameters(Jpeg2000::FileInfo& info);

private:
    friend class Jpeg2000WriteFile;

    Ovin::DataModelAttributes::DataModelType model_{};
    int bitsPerPixel_ = 0;
    int bitsUsed_ = 0;
    Jpeg2000Correlation correlation_;
};

/// A JPEG 2000 file being written: one frame, gray or RGB, to a file-system path. The frame's side files are
/// named after the file set when the frame is made.
class Jpeg2000WriteFile final : public InternalFormats::OneFrameWriteFile<Jpeg2000WriteFileFrame> {
public:
    using OneFrameWriteFile::OneFrameWriteFile;

    /// True only for a complete file; a partial one is removed. False for a second frame, a frame of another
    /// codec, a frame without a size or data model, rows whose size differs from the frame's, a cancelled
    /// write, or a file that cannot be written.
    bool writeImageFileFrame(Ovin::WriteImageFileFrameInterface* frame, Ovin::RowIteratorInterface* rows) override;
};
