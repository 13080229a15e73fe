#pragma once

#include <ovin/base/BoundingBox.h>
#include <ovin/base/Export.h>
#include <ovin/filters/clip/SpanProviderInterface.h>
#include <ovin/image/Image.h>
#include <ovin/pixel/DataBuffer.h>
#include <ovin/pixel/ImagePixel.h>
#include <ovin/rows/RowProviderInterface.h>

#include <memory>

namespace InternalFilters {

/// A clip shape cut out by an image: the runs of each row are the stencil's pixels that differ from the key, for
/// stencils of 1, 8, 16 and 32 bits a pixel (other depths give no runs). A 1-bit key of 1 makes set bits the
/// background. The shape keeps its own handle on the image as it was at construction; an image over caller memory
/// cannot be shared and throws `Ovin::ImageConstructionException*` type 3. `begin` passes on the image's read
/// exceptions, as for an image without pixels.
class OVIN_API StencilClip : public OvinFilters::SpanProviderInterface {
public:
    StencilClip(Ovin::Image* stencil, Ovin::ImagePixel key);
    ~StencilClip() override;

    SpanProviderInterface* clone() const override;
    Mode mode() override { return kIntersection; }
    void begin() override;
    void end() override;
    bool nextRow() override;
    int numRows() override { return height_; }
    bool getNextSpan(int& x, int& length) override;
    int numSpans() override { return count_; }
    const Ovin::BoundingBox& bounds() const override { return bounds_; }

private:
    bool getNextRunOne(int& position, int& length) const;
    bool getNextRunEight(int& position, int& length) const;
    bool getNextRunSixteen(int& position, int& length) const;
    bool getNextRunThirtytwo(int& position, int& length) const;
    template <class Value> bool nextRun(int& position, int& length) const;
    void readRow();

    int width_ = 0;
    int height_ = 0;
    int row_ = 0;
    Ovin::ImagePixel key_;
    std::unique_ptr<Ovin::Image> stencil_;
    int count_ = 0;
    int position_ = 0;
    int pixelBits_ = -1;
    Ovin::BoundingBox bounds_;
    Ovin::DataBuffer rowBuffer_;
    std::unique_ptr<Ovin::RowProviderInterface> reader_;
};

} // namespace InternalFilters
