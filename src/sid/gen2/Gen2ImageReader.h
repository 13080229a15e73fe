#pragma once

#include "sid/gen2/Gen2Decoder.h"
#include "sid/stage/SidImageReaderBase.h"
#include "sid/support/FileSpec.h"

#include <memory>

namespace Sid {

/// The reader of generation-2 files: properties from the file's metadata and header at `initialize()`,
/// pixels through its decoder. One thread at a time.
class Gen2ImageReader final : public SidImageReaderBase {
public:
    Gen2ImageReader(SidMemoryUsage memoryUsage, SidStreamUsage streamUsage);
    /// A reader of the file, which it opens and closes itself. Throws `UtilException` 8.
    Gen2ImageReader(const FileSpec& file, bool useWorldFile, SidMemoryUsage memoryUsage, SidStreamUsage streamUsage);
    /// A reader of a stream it does not own; world files are read from the second stream when given.
    Gen2ImageReader(IOStreamInf* stream, IOStreamInf* worldFileStream, SidMemoryUsage memoryUsage,
                    SidStreamUsage streamUsage);
    ~Gen2ImageReader() override;

    void setStreamOwnership(bool owns) { ownsStream_ = owns; }
    /// 50613 when the file cannot be opened; 50601 without a colour scheme for the band count; 50602
    /// without a maximum for the data type; 50603 for an unexpected failure; 50605 when the metadata
    /// block cannot be reached; the file's statuses (8101 to 8106) as they come.
    Status initialize() override;

    unsigned char getNumLevels() const override;
    void getVersion(unsigned char& major, unsigned char& minor, unsigned char& revision, char& letter) const override;
    bool isDithered() const { return dithered_; }
    const Gen2DBInfo* getDBInfo() const { return db_; }

    unsigned int getStripHeight() const override { return stripHeight_; }
    /// 1 for a height of 0, which is refused.
    Status setStripHeight(unsigned int height) override;
    /// 8117 when the size does not fit 32 bits.
    Status getDimsAtMag(double mag, unsigned int& width, unsigned int& height) const override;
    std::int64_t getPhysicalFileSize() const override;
    Status projectPointAtMag(double point, double mag, double& result) const override;
    Status projectDimAtMag(double dim, double mag, double& result) const override;

    /// The scene in stored coordinates and its level there; 8117 when it reaches outside the image.
    Status getSupport(const Scene& scene, Gen2Rect& real, int& realLevel) const;

protected:
    Status decodeBegin(const Scene& scene) override;
    Status decodeStrip(SceneBuffer& buffer, const Scene& stripScene) override;
    Status decodeEnd() override;

private:
    Status createDecoder();
    Status loadMetadata();
    Status init();

    Gen2DBInfo* db_ = nullptr;
    bool dithered_ = true;
    std::unique_ptr<Gen2Decoder> decoder_;
    unsigned int stripHeight_ = 64;
    std::unique_ptr<FileSpec> file_;
    IOStreamInf* stream_ = nullptr;
    bool ownsStream_ = false;
    IOStreamInf* worldFileStream_ = nullptr;
};

} // namespace Sid
