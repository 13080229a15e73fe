#pragma once

#include "formats/dem/DemProperty.h"
#include "runtime/ReplacingFile.h"
#include "runtime/StdioFile.h"

#include <ovin/base/FileSpecifier.h>
#include <ovin/codec/WriteImageFileFrameInterface.h>
#include <ovin/codec/WriteImageFileInterface.h>

#include <memory>
#include <string>

class CorrelationPropertySetIterator;
class DEMBuilder;
class DemFormatCodec;
class DemPropertySetIterator;

/// Writes one 32-bit float elevation image as a DEM file, one profile per image column, and then its
/// side-file georeferences. A file whose frame was not written completely is removed.
class DemWriteFile final : public Ovin::WriteImageFileInterface {
public:
    explicit DemWriteFile(const DemFormatCodec* codec);
    ~DemWriteFile() override;
    DemWriteFile(const DemWriteFile&) = delete;
    DemWriteFile& operator=(const DemWriteFile&) = delete;

    /// Null while no output file is open.
    Ovin::WriteImageFileFrameInterface* newWriteImageFileFrameInterface() override;
    const Ovin::ImageFormatCodec* formatCodec() const override;
    /// Opens a new file beside the path, which replaces it once the frame is written; a file opened before and
    /// never written is removed.
    bool setFileName(const Ovin::FileSpecifier& file) override;
    const Ovin::FileSpecifier& fileName() const override { return file_; }
    int numFilesInClosureSet() const override { return 1; }
    Ovin::FileSpecifier getClosureSetMember(int) const override { return file_; }
    /// Throws `FormatCodecException*` for a refused frame or source. False, writing no side files, when the
    /// source cancels or the records cannot be written.
    bool writeImageFileFrame(Ovin::WriteImageFileFrameInterface* frame, Ovin::RowIteratorInterface* rows) override;

private:
    void closeOutput();

    const DemFormatCodec* codec_;
    Ovin::FileSpecifier file_;
    std::unique_ptr<Ovin::ReplacingFile> output_;
    Ovin::StdioFile stream_;
    bool written_ = false;
};

/// The frame of a DEM being written: its size, its properties (a `DemCorrelation` is required) and the
/// data set built from the rows.
class DemWriteFileFrame final : public Ovin::WriteImageFileFrameInterface {
public:
    /// Takes `correlations` (may be null).
    explicit DemWriteFileFrame(CorrelationPropertySetIterator* correlations);
    ~DemWriteFileFrame() override;
    DemWriteFileFrame(const DemWriteFileFrame&) = delete;
    DemWriteFileFrame& operator=(const DemWriteFileFrame&) = delete;

    void setDimensions(int rows, int columns) override;
    void setDataModel(Ovin::DataModelAttributes::DataModelType model) override;
    void setBitsPerPixel(int bits) override;
    void setBitsUsedPerPixel(int bits) override;
    void setNumPaletteEntries(int count) override;
    void setPaletteEntries(const unsigned char* rgb) override;
    Ovin::FormatCodecPropertySetIterator* newPropertySetIterator() override;
    Ovin::FormatCodecPropertyInterface* getProperty(Ovin::PropertyIdentifier identifier) override;
    Ovin::FormatCodecPropertyInterface* getProperty(const Ovin::StringBuffer& name) override;
    bool setProperty(const Ovin::FormatCodecPropertyInterface* property) override;
    void resetProperties() override;
    bool requiredPropertiesSet() const override;

    /// The file's grid: profiles running north, one after another from the west, each of the same points. It
    /// holds the image's pixels where the georeference puts them when the map's axes are the grid's (the image
    /// north-up, mirrored or turned by quarter turns); for any other map (a shear, or another turn) no grid lies
    /// where the pixels do, nor do control points make one, and the grid is placed nowhere: at (0, 0), one metre a
    /// point, in no system.
    struct Grid {
        int profiles = 0;
        int points = 0;
        /// Point spacing across and along the profiles, and the grid's outer south-west corner, in the
        /// georeference's units.
        double xResolution = 1;
        double yResolution = 1;
        double west = 0;
        double south = 0;
        bool placed = false;
        /// Profiles run down image rows rather than columns; profiles or points run against the image's order.
        bool transposed = false;
        bool profilesReversed = false;
        bool pointsReversed = false;
    };
    /// The grid of the image that the frame's georeference (if any) places.
    Grid grid() const;

    enum class Build { kBuilt, kFailed, kCancelled };
    /// Reads every row and builds the data set.
    Build buildDEM(Ovin::RowIteratorInterface* rows);
    /// Record A's layout from the georeference and `grid`; false without a data set or property set.
    bool setDEMProperties(const Grid& grid);
    /// The frame's own property with that DEM id, or null.
    DemProperty* getDemProperty(DemProperty::DemPropertyId id) const;

    const DEMBuilder* dataSet() const { return built_.get(); }
    /// Why the last build failed, where it can be said; empty otherwise.
    const std::string& buildFailure() const { return failure_; }
    int width() const { return width_; }
    int height() const { return height_; }
    DemPropertySetIterator* properties() const { return properties_.get(); }

private:
    std::unique_ptr<DEMBuilder> built_;
    std::string failure_;
    int width_ = 0;
    int height_ = 0;
    std::unique_ptr<CorrelationPropertySetIterator> correlations_;
    std::unique_ptr<DemPropertySetIterator> properties_;
};
