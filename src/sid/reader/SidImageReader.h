#pragma once

#include "sid/gen2/Gen2ImageReader.h"
#include "sid/gen3/Gen3CompositeImageReader.h"
#include "sid/gen3/Gen3Container.h"
#include "sid/gen3/Gen3SingleImageReader.h"
#include "sid/stage/SidImageReaderBase.h"
#include "sid/support/FileSpec.h"

#include <memory>

namespace Sid {

/// The SID image that outside code opens: it reads the file's signature, builds the reader of its
/// generation (a mosaic for a generation-3 file of several images), takes that reader's properties and
/// forwards every decode to it. One thread at a time.
class SidImageReader final : public SidImageReaderBase {
public:
    enum ReaderKind : int { kNoReader = 0, kGen2Reader = 2, kGen3SingleReader = 3, kGen3CompositeReader = 4 };

    /// Throws `UtilException` 8 without memory; the file is not touched before `initialize`.
    SidImageReader(const FileSpec& file, bool useWorldFile, SidMemoryUsage memoryUsage, SidStreamUsage streamUsage);
    /// The streams stay the caller's; the world file is read from the second when given.
    SidImageReader(IOStreamInf* stream, IOStreamInf* worldStream, SidMemoryUsage memoryUsage,
                   SidStreamUsage streamUsage);
    ~SidImageReader() override;

    /// Once, before anything else. 50607 for a file that is not SID or whose version is not read here
    /// (8105 for generation-2 versions other than 1.0 and 1.1), 50613 when a generation-3 file cannot be
    /// opened, 2010 for a container without images; the reader's statuses.
    Status initialize() override;

    ReaderKind getReaderKind() const { return kind_; }
    Gen2ImageReader* getGen2Reader() const;
    Gen3SingleImageReader* getGen3SingleReader() const;
    Gen3CompositeImageReader* getGen3CompositeReader() const;

    unsigned char getNumLevels() const override;
    void getVersion(unsigned char& major, unsigned char& minor, unsigned char& revision, char& letter) const override;
    std::int64_t getPhysicalFileSize() const override;
    unsigned int getStripHeight() const override;
    Status setStripHeight(unsigned int height) override;
    void setProgressDelegate(ProgressDelegate* delegate) override;
    void setInterruptDelegate(InterruptDelegate* delegate) override;
    Status getDimsAtMag(double mag, unsigned int& width, unsigned int& height) const override;
    Status projectPointAtMag(double point, double mag, double& out) const override;
    Status projectDimAtMag(double dim, double mag, double& out) const override;

protected:
    Status decodeBegin(const Scene& scene) override;
    Status decodeStrip(SceneBuffer& buffer, const Scene& stripScene) override;
    Status decodeEnd() override;

private:
    Status createGen2Reader();
    Status createGen3Reader();

    IOStreamInf* stream_ = nullptr;
    std::unique_ptr<FileSpec> file_;
    bool ownsStream_ = false;
    IOStreamInf* worldStream_ = nullptr;
    std::unique_ptr<Gen3FileSimpleContainer> container_;
    std::unique_ptr<SidImageReaderBase> reader_;
    ReaderKind kind_ = kNoReader;
};

} // namespace Sid
