#pragma once

#include <ovin/codec/WriteImageFileFrameInterface.h>
#include <ovin/formats/jfif/JfifFormatCodec.h>
#include <ovin/georef/CorrelationPropertySetIterator.h>

#include "formats/common/OneFrameWriteFile.h"

#include <memory>

namespace Jfif {
class JpegEncoder;
}

/// The description of one JPEG to write: size, gray or RGB, and its properties.
class JfifWriteFileFrame final : public InternalFormats::PalettelessWriteFileFrame<JfifPropertySetIterator> {
public:
    /// Takes `sideFiles` (may be null).
    explicit JfifWriteFileFrame(CorrelationPropertySetIterator* sideFiles);
    ~JfifWriteFileFrame() override;

    void setDataModel(Ovin::DataModelAttributes::DataModelType model) override;
    /// Throws "Invalid bits used per pixel" (type 7) for what JPEG cannot store.
    void setBitsPerPixel(int bits) override;
    void setBitsUsedPerPixel(int bits) override;
    Ovin::FormatCodecPropertySetIterator* newPropertySetIterator() override;
    Ovin::FormatCodecPropertyInterface* getProperty(Ovin::PropertyIdentifier identifier) override;
    Ovin::FormatCodecPropertyInterface* getProperty(const Ovin::StringBuffer& name) override;
    bool setProperty(const Ovin::FormatCodecPropertyInterface* property) override;
    bool requiredPropertiesSet() const override { return colorSpace_ != kUnset && width_ >= 1 && height_ >= 1; }

private:
    friend class JfifWriteFile;
    enum ColorSpace : int { kUnset = 0, kGray = 1, kRgb = 2 };

    void inscribeParameters(Jfif::JpegEncoder& encoder);
    void addComments(Jfif::JpegEncoder& encoder);
    /// Writes the side-file georeferences beside the finished image.
    void writeSideFiles();

    ColorSpace colorSpace_ = kUnset;
};

/// A JPEG being written to a file or a stream; at most one frame.
class JfifWriteFile final : public InternalFormats::OneFrameWriteFile<JfifWriteFileFrame> {
public:
    using OneFrameWriteFile::OneFrameWriteFile;

    /// True once the whole image is written. False for a second frame, a frame of another codec, rows that do
    /// not fit the frame, a file that cannot be created, or a cancelled write. Throws "Corrupt image file"
    /// (type 8) when the data cannot be stored; the target is closed in every case.
    bool writeImageFileFrame(Ovin::WriteImageFileFrameInterface* frame, Ovin::RowIteratorInterface* rows) override;
};
