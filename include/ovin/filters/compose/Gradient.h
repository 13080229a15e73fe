#pragma once

#include <ovin/base/Export.h>
#include <ovin/base/Extents.h>
#include <ovin/base/Point2d.h>
#include <ovin/blit/Blitters.h>
#include <ovin/pixel/DataBuffer.h>
#include <ovin/pixel/DataModel.h>
#include <ovin/pixel/ImagePixel.h>
#include <ovin/pixel/RgbColor.h>
#include <ovin/rows/RowProviderInterface.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace OvinFilters {

/// The hook through which every channel parameter of a gradient passes before the stops are looked up; this one
/// passes it unchanged.
class OVIN_API GradientInterpolator {
public:
    /// The channel being computed.
    enum EColorBand : int { kGray = 0, kRed = 1, kGreen = 2, kBlue = 3, kHue = 4, kSaturation = 5, kValue = 6 };

    virtual ~GradientInterpolator();
    virtual double interpolate(EColorBand band, const double& t);
};

/// The base of the gradient row providers: sources without input that colour every pixel from a list of colour
/// stops by a parameter t from 0 to 1 that the derived provider works out from the pixel's position. Stops are
/// blended in RGB or in HSV, with each channel's rounding remainder carried along the row. Only gray and RGB models
/// make a valid gradient. Gradients report no span information; every row is whole. One thread at a time.
class OVIN_API Gradient : public Ovin::RowProviderInterface {
public:
    /// 0 blends red, green and blue; 1 and 2 blend hue, saturation and value with the hue turning down or up. Other
    /// values behave as 0.
    enum EColorSpace : int { kRgb = 0, kHsvDown = 1, kHsvUp = 2 };

    /// Hue in degrees, 0 to 360, or `kUndefinedHue` for a colour without saturation.
    struct SHsvColor {
        std::uint16_t hue = 0;
        std::uint8_t saturation = 0;
        std::uint8_t value = 0;
    };
    static constexpr std::uint16_t kUndefinedHue = 500;

    /// Fewer than two stops, or none given, make opaque white to opaque black. The stops are spaced evenly.
    Gradient(const Ovin::Size& size, const Ovin::DataModel* model, EColorSpace space, int count,
             const Ovin::RgbColor* colours);
    ~Gradient() override;
    Gradient(const Gradient&) = delete;
    Gradient& operator=(const Gradient&) = delete;

    /// Replaces the stop positions when `count` is the stop count; the first becomes 0 and the last 1.
    void setTransitionTable(int count, const double* positions);
    /// The colour for `t` in the gradient's colour space; the alpha byte is left alone in RGB space and set to 255
    /// in the HSV spaces.
    void getPixelColor(const double& t, Ovin::RgbColor& colour);
    /// One channel blended in RGB: band 0 or 1 red, 2 green, 3 blue; other bands give 0.
    std::uint8_t getRgbPixelColor(GradientInterpolator::EColorBand band, double t);
    std::uint16_t getHsvPixelHue(double t);
    std::uint8_t getHsvPixelSaturation(double t);
    std::uint8_t getHsvPixelValue(double t);

    static void RgbToHsv(const Ovin::RgbColor& rgb, SHsvColor& hsv);
    /// Alpha becomes 255 except for a colour without saturation, whose alpha is left alone.
    static void HsvToRgb(const SHsvColor& hsv, Ovin::RgbColor& rgb);

    int rowsRemaining() override;
    Ovin::Size size() const override;
    const Ovin::DataModel* dataModel() const override;
    bool hasSpanInfo() const override;
    bool getNextSpan(int& start, int& count) override;
    void restartSpans() override;
    int numSpans() override;
    int bytesPerRow() const override;
    bool isValid() const override;

protected:
    /// The stop segment that `t` falls in through the interpolator, as a stop index k and a fraction f of the way
    /// to stop k + 1; false with `stop` set when t lies at or beyond an end.
    bool findSegment(GradientInterpolator::EColorBand band, double t, int& k, double& f, int& stop);
    std::uint8_t blendChannel(int a, int b, double f, double& carry);
    void resetCarries();
    /// Whether a row may be produced into a buffer of `bytes` bytes; clears the carries when it may.
    bool readyForRow(int bytes);
    bool isGray() const { return model_->dataModelType() == Ovin::DataModelAttributes::kModelGray; }
    /// Writes one pixel: the red component in a gray row, red, green, blue and an opaque alpha in an RGB row.
    void putPixel(unsigned char* row, int x, Ovin::RgbColor colour) const;
    /// The pixel for `t`: gray from the red components, or the colour in the gradient's space.
    Ovin::RgbColor colourAt(double t);

    int rowsRemaining_ = 0;
    Ovin::Size size_;
    std::unique_ptr<Ovin::DataModel> model_;
    int bytesPerRow_ = 0;
    EColorSpace space_;
    GradientInterpolator interpolator_;
    std::vector<Ovin::RgbColor> stops_;
    std::vector<SHsvColor> hsvStops_;
    std::vector<double> positions_;
    double redCarry_ = 0, greenCarry_ = 0, blueCarry_ = 0, hueCarry_ = 0, saturationCarry_ = 0, valueCarry_ = 0;
    bool valid_ = false;
};

/// A gradient along the segment from a start point to an end point: a pixel takes the colour of the point of the
/// segment nearest to it, the first stop at the start and before it, the last at the end and beyond.
class OVIN_API LinearGradient : public Gradient {
public:
    LinearGradient(const Ovin::Size& size, const Ovin::DataModel* model, const Ovin::Offset& start,
                   const Ovin::Offset& end, Gradient::EColorSpace space, int count, const Ovin::RgbColor* colours);
    ~LinearGradient() override;

    /// The point of the segment nearest to `p`.
    void perpendicularIntercept(const Ovin::Point2d& p, Ovin::Point2d& foot);
    /// Writes the width's pixels; an invalid gradient, a buffer smaller than `bytesPerRow()` or a call after the
    /// last row writes nothing.
    void getNextRow(Ovin::DataBuffer& row) override;

private:
    enum Kind : int { kHorizontal = 0, kVertical = 1, kSloped = 2 };
    double parameterAt(int x, int y);

    Ovin::Point2d start_;
    Ovin::Point2d end_;
    double length_ = 0;
    int row_ = 0;
    Kind kind_ = kVertical;
    double slope_ = 0;
    double intercept_ = 0;
    std::vector<unsigned char> cachedRow_;
    std::unique_ptr<Ovin::PixelCopier> rowFill_;
};

/// A gradient from the centre of a rectangle out to its edges: t = 1 - d / (half the shorter side), d being the
/// distance to the nearer edge, so the first stop colours the innermost pixels and the last the edge and all
/// beyond.
class OVIN_API RectangularGradient : public Gradient {
public:
    /// `corner` is any corner of the rectangle, which is centred on `centre`.
    RectangularGradient(const Ovin::Size& size, const Ovin::DataModel* model, const Ovin::Offset& centre,
                        const Ovin::Offset& corner, Gradient::EColorSpace space, int count,
                        const Ovin::RgbColor* colours);
    ~RectangularGradient() override;

    /// As `LinearGradient::getNextRow`.
    void getNextRow(Ovin::DataBuffer& row) override;

private:
    std::int64_t centreX_ = 0, centreY_ = 0;
    std::int64_t left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;
    int row_ = 0;
    std::int64_t width_ = 0, height_ = 0;
    bool degenerate_ = false;
};

} // namespace OvinFilters
