#pragma once

#include <ovin/codec/WriteImageFileFrameInterface.h>
#include <ovin/formats/png/PngFormatCodec.h>
#include <ovin/georef/CorrelationPropertySetIterator.h>

#include "formats/common/OneFrameWriteFile.h"

#include <memory>
#include <optional>
#include <vector>

namespace Png {
class PngWriter;
}
struct PngLayout;

/// The description of one PNG to write.
class PngWriteFileFrame final : public InternalFormats::OneFrameWriteFileFrame<PngPropertySetIterator> {
public:
    /// Takes `sideFiles` (may be null).
    explicit PngWriteFileFrame(CorrelationPropertySetIterator* sideFiles);
    ~PngWriteFileFrame() override;

    void setDataModel(Ovin::DataModelAttributes::DataModelType model) override;
    void setBitsPerPixel(int bits) override { bitsPerPixel_ = bits; }
    void setBitsUsedPerPixel(int bits) override { bitsUsed_ = bits; }
    /// More than 256 entries are refused: the frame then cannot be written.
    void setNumPaletteEntries(int count) override;
    void setPaletteEntries(const unsigned char* rgb) override;
    Ovin::FormatCodecPropertySetIterator* newPropertySetIterator() override;
    Ovin::FormatCodecPropertyInterface* getProperty(Ovin::PropertyIdentifier identifier) override;
    Ovin::FormatCodecPropertyInterface* getProperty(const Ovin::StringBuffer& name) override;
    bool setProperty(const Ovin::FormatCodecPropertyInterface* property) override;
    bool requiredPropertiesSet() const override
    {
        return colorType_ >= 0 && bitsPerPixel_ >= 1 && width_ >= 1 && height_ >= 1;
    }

private:
    friend class PngWriteFile;
    int pngColorType() const;
    int declaredColorType() const;
    bool keepsAlpha() const;

    int bitsPerPixel_ = 0;
    int bitsUsed_ = 0;
    int colorType_ = -1;
    Ovin::DataModelAttributes::DataModelType model_ = Ovin::DataModelAttributes::kModelData;
    int paletteCount_ = 0;
    bool paletteRefused_ = false;
    std::vector<unsigned char> palette_;
};

/// A PNG being written to a file or a stream; at most one frame.
class PngWriteFile final : public InternalFormats::OneFrameWriteFile<PngWriteFileFrame> {
public:
    using OneFrameWriteFile::OneFrameWriteFile;

    /// True once the whole image is written. False for a second frame, a model outside bitonal, gray, palette
    /// and RGB, rows that do not fit the frame, a file that cannot be created, or a cancelled write. Throws
    /// "Corrupt image file" (type 8) when the data cannot be stored; the target is closed in every case.
    bool writeImageFileFrame(Ovin::WriteImageFileFrameInterface* frame, Ovin::RowIteratorInterface* rows) override;

private:
    /// How the frame is stored; none, with the cause noted, for a frame PNG cannot hold or rows that do not fit.
    static std::optional<PngLayout> layoutOf(const PngWriteFileFrame& frame, const Ovin::RowIteratorInterface& rows);
    /// The header, the palette and the chunks of the frame's properties.
    static void writeHeader(Png::PngWriter& writer, const PngWriteFileFrame& frame, const PngLayout& layout);
    /// Writes the header out and sets how rows are taken; the number of passes over the rows.
    static int startRows(Png::PngWriter& writer, const PngLayout& layout);
};
