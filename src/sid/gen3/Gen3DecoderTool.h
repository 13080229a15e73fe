#pragma once

#include "sid/gen3/DecodeBase.h"
#include "sid/gen3/Gen3GeorefData.h"
#include "sid/gen3/Gen3ImageInfo.h"
#include "sid/gen3/Gen3PipelineInfo.h"
#include "sid/gen3/Gen3PlaneStore.h"
#include "sid/gen3/PipelinedWaveletDecoder.h"
#include "sid/stage/ImageStage.h"
#include "sid/support/Geometry.h"

#include <cstdint>
#include <memory>

namespace Sid {

/// The band table that the pixel pipeline needs, with the window of each band that the image's support
/// asks for. Throws `UtilException` 8 without memory.
Gen3PipelineInfo makePipelineInfo(const Gen3ImageInfo& info);

/// The stage that decodes one generation-3 image: each scene is placed on the level of its
/// magnification and handed out strip by strip from a line-pipelined inverse wavelet. One thread at a
/// time; two tools of one image need two plane-store clients.
class Gen3DecoderTool : public ImageReader {
public:
    /// `info` (carrying the planeset's order and style) and `georef` (may be null) stay the caller's and
    /// must outlive the tool.
    Gen3DecoderTool(const Gen3ImageInfo& info, const Gen3GeorefData* georef);
    ~Gen3DecoderTool() override;

    /// Given once, before `initialize`; the tool owns it.
    void setPlaneStoreClient(std::unique_ptr<Gen3PlaneStoreClient> client) { client_ = std::move(client); }
    Gen3PlaneStoreClient* getPlaneStoreClient() const { return client_.get(); }

    /// 2006 unless the image has 32 planes per band; 50019 and 50001 for colour spaces and data types
    /// without an image equivalent; 2004 without a plane-store client.
    Status initialize() override;
    const Gen3ImageInfo& getImageInfo() const { return info_; }
    /// The presented image's levels: fewer by the scale offset when it is cropped or scaled.
    unsigned int getNumLevels() const;
    Status getDimsAtLevel(std::int8_t level, unsigned int& width, unsigned int& height) const;
    Status projectToScale(const GeomRect<int, true>& rect, std::int8_t level, GeomRect<int, true>& out) const;

    Status getDimsAtMag(double mag, unsigned int& width, unsigned int& height) const override;
    /// 2020 when the result leaves the 32-bit range.
    Status projectPointAtMag(double point, double mag, double& out) const override;
    Status projectDimAtMag(double dim, double mag, double& out) const override;

    /// Decodes `rect` at `level` and writes it band-interleaved by pixel to `stream`.
    Status decodeToStream(IOStreamInf& stream, const GeomRect<int, true>& rect, std::int8_t level);

protected:
    Status decodeBegin(const Scene& scene) override;
    Status decodeStrip(SceneBuffer& buffer, const Scene& stripScene) override;
    Status decodeEnd() override;

private:
    Status imageInit();
    Status placeScene(const Scene& scene);
    void dropDecoder();

    const Gen3ImageInfo& info_;
    const Gen3GeorefData* georef_;
    std::unique_ptr<Gen3PlaneStoreClient> client_;
    std::uint8_t levels_ = 0;
    GeomRect<int, true> support_ = GeomRect<int, true>::empty();
    Gen3PipelineInfo pipelineInfo_;
    std::unique_ptr<Gen3PlaneStoreSource> planes_;
    std::unique_ptr<DecodeBase> source_;
    std::unique_ptr<PipelinedWaveletDecoder> decoder_;
    GeomRect<int, true> decodeRect_ = GeomRect<int, true>::empty();
    GeomRect<int, true> sceneRect_ = GeomRect<int, true>::empty();
    std::int8_t level_ = 0;
    std::int8_t effectiveLevel_ = 0;
    GeomRect<int, true> placed_ = GeomRect<int, true>::empty();
    GeomRect<int, true> sceneDecodeRect_ = GeomRect<int, true>::empty();
    std::uint32_t stripIndex_ = 0;
};

} // namespace Sid
