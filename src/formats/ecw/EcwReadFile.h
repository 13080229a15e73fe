#pragma once

#include <ovin/base/CopyCloned.h>

#include <ovin/base/FileSpecifier.h>
#include <ovin/codec/FormatCodecCorrelation.h>
#include <ovin/georef/CorrelationPropertySetIterator.h>

#include "formats/common/RasterFrame.h"
#include "formats/common/RasterReader.h"
#include "formats/common/RasterRowIterator.h"
#include "runtime/StdioFile.h"

#include <cstdio>
#include <memory>
#include <string>

/// The georeference that an ECW file carries: resolution, units, the outer lower-left corner, and the datum
/// and projection as its coordinate-system description.
class EcwCorrelation final : public Ovin::CopyCloned<EcwCorrelation, Ovin::FormatCodecCorrelation> {
public:
    explicit EcwCorrelation(const InternalFormats::RasterDescription& description);
    bool hasCoordinateSystemDescription() const override { return true; }
    void getCoordinateSystemDescription(Ovin::StringBuffer& description) const override;

private:
    std::string description_;
    [[maybe_unused]] int height_;
    [[maybe_unused]] int width_;
};

/// The properties of an ECW frame; appending stores a copy.
class EcwPropertySetIterator final : public Ovin::FormatCodecPropertySetIterator {
public:
    EcwPropertySetIterator() = default;
};

/// An opened ECW file: one frame.
class EcwReadFile final : public InternalFormats::RasterReadFile {
public:
    /// `sideFiles` may be null.
    EcwReadFile(const Ovin::ImageFormatCodec& codec, const Ovin::FileSpecifier& file,
                std::unique_ptr<CorrelationPropertySetIterator> sideFiles)
        : RasterReadFile(codec, file, std::move(sideFiles))
    {}

    /// The one frame, whatever the index; null when the file no longer opens or has a band count other than
    /// 1, 3 or 4. Built under the internal formats' lock.
    Ovin::ReadImageFileFrameInterface* getFrame(int index) override;
};

/// The one frame of an ECW file. Each row iterator reads through a view of its own.
class EcwReadFileFrame final : public InternalFormats::RasterFrame {
public:
    /// Borrows `sideFiles` (may be null). A file that does not open, or whose band count has no layout,
    /// leaves the frame empty: no size, no georeference and no rows.
    EcwReadFileFrame(const Ovin::FileSpecifier& file, CorrelationPropertySetIterator* sideFiles);
    ~EcwReadFileFrame() override;

    /// Whether the file opened with a band count of 1, 3 or 4.
    bool isOpen() const { return bitsUsed_ != 0; }

    /// Null for an empty frame. Built under the internal formats' lock; delete it before the frame.
    Ovin::RowIteratorInterface* getRowIterator() override;
    /// Null when there is no georeference at all.
    Ovin::FormatCodecPropertySetIterator* newPropertySetIterator() override;

private:
    const Ovin::FormatCodecCorrelation* fileGeoreference() const override { return correlation_.get(); }

    Ovin::FileSpecifier file_;
    std::unique_ptr<EcwCorrelation> correlation_;
    /// Kept open for the frame's life, so that the file stays reachable while the frame exists; nothing reads it.
    Ovin::StdioFile stream_;
};

/// Rows of a region of an ECW frame, at full or a scaled size, through a view of the iterator's own.
class EcwRowIteratorUC : public InternalFormats::RasterRowIterator {
protected:
    /// Opens the view; one that does not open delivers no rows.
    EcwRowIteratorUC(const Ovin::FileSpecifier& file, int height, int width, Pixels pixels);
};

/// 8-bit gray rows of a one-band file.
class EcwRowIteratorUC_8_8 final : public EcwRowIteratorUC {
public:
    EcwRowIteratorUC_8_8(const Ovin::FileSpecifier& file, int height, int width)
        : EcwRowIteratorUC(file, height, width, Pixels::Gray)
    {}
};

/// Opaque 32-bit RGBA rows of a three-band file.
class EcwRowIteratorUC_24_32 final : public EcwRowIteratorUC {
public:
    EcwRowIteratorUC_24_32(const Ovin::FileSpecifier& file, int height, int width)
        : EcwRowIteratorUC(file, height, width, Pixels::Rgb)
    {}
};

/// 32-bit RGBA rows of a four-band file, the fourth band as alpha.
class EcwRowIteratorUC_32_32 final : public EcwRowIteratorUC {
public:
    EcwRowIteratorUC_32_32(const Ovin::FileSpecifier& file, int height, int width)
        : EcwRowIteratorUC(file, height, width, Pixels::Rgba)
    {}
};
