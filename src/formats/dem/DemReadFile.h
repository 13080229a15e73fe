#pragma once

#include <ovin/base/FileSpecifier.h>
#include <ovin/codec/ReadImageFileFrameInterface.h>
#include <ovin/codec/ReadImageFileInterface.h>

#include <cstdio>
#include <memory>
#include <string>

class CorrelationPropertySetIterator;
class DEMDataSet;
class DemFormatCodec;

/// An open DEM file: the stream stays open, the data set reads its profiles from it when first asked and keeps
/// them. The copies of one open file share the stream and the data set, so the file is read once.
class DemReadFile final : public Ovin::ReadImageFileInterface {
public:
    /// Takes `correlations` (may be null).
    DemReadFile(const DemFormatCodec* codec, const Ovin::FileSpecifier& file,
                CorrelationPropertySetIterator* correlations);
    /// A copy of `source` with georeferences of its own; takes `correlations` (may be null).
    DemReadFile(const DemReadFile& source, CorrelationPropertySetIterator* correlations);
    ~DemReadFile() override;
    DemReadFile(const DemReadFile&) = delete;
    DemReadFile& operator=(const DemReadFile&) = delete;

    const Ovin::ImageFormatCodec* formatCodec() const override;
    const Ovin::FileSpecifier& fileName() const override { return file_; }
    int numFilesInClosureSet() const override { return 1; }
    Ovin::FileSpecifier getClosureSetMember(int) const override { return file_; }
    /// 2 when the file could be opened, else 0.
    int numFrames() const override;
    /// Frames 0 and 1 of a file whose profiles form a raster; null otherwise.
    Ovin::ReadImageFileFrameInterface* getFrame(int index) override;

private:
    /// The stream and the data set read from it, shared by the copies of one open file.
    struct Opened;

    const DEMDataSet* dataSet() const;

    const DemFormatCodec* codec_;
    Ovin::FileSpecifier file_;
    std::shared_ptr<const Opened> opened_;
    std::unique_ptr<CorrelationPropertySetIterator> correlations_;
};

/// Frame 0 (float elevations) or 1 (8-bit gray thumbnail) of a DEM file. Borrows the file's data set and
/// side-file georeferences; delete it before the file.
class DemReadFileFrame final : public Ovin::ReadImageFileFrameInterface {
public:
    DemReadFileFrame(CorrelationPropertySetIterator* correlations, const DEMDataSet* dataSet, int index);

    bool isSupportedAccessMethod(AccessMethod method) const override { return method == kAccessRows; }
    int index() const override { return index_; }
    /// Profiles first, then the span along a profile; 1 by 1 without a raster.
    void dimensions(int& rows, int& columns) const override;
    Ovin::DataModelAttributes::DataModelType dataModel() const override { return model_; }
    Ovin::DataModelAttributes::BitsPerPixel bitsPerPixel() const override { return bits_; }
    int bitsUsedPerPixel() const override;
    Ovin::DataModelAttributes::DataType dataType() const override;
    Ovin::DataModelAttributes::BitFields bitFields() const override;
    /// Each row is one profile, a column of the upright image, from its southern end.
    Ovin::Orientation dataOrientation() override;
    int numPaletteEntries() override { return 0; }
    void getPaletteEntries(int, unsigned char*) override {}
    Ovin::RowIteratorInterface* getRowIterator() override;
    bool canProvideTileSize(int, int*) const override { return false; }
    /// The DEM properties, then the valid side-file georeferences (read once per frame).
    Ovin::FormatCodecPropertySetIterator* newPropertySetIterator() override;
    Ovin::FormatCodecPropertyInterface* getProperty(Ovin::PropertyIdentifier identifier) override;
    Ovin::FormatCodecPropertyInterface* getProperty(const Ovin::StringBuffer& name) override;

private:
    CorrelationPropertySetIterator* correlations_;
    bool sideFilesPrepared_ = false;
    const DEMDataSet* dataSet_;
    int index_;
    Ovin::DataModelAttributes::DataModelType model_{};
    Ovin::DataModelAttributes::BitsPerPixel bits_{};
};
