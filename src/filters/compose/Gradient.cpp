/*
 * Produces rows of pixels for colour gradients between two or more stops, along a line or outwards
 * from the centre of a rectangle. The base class holds the stops in RGB and HSV, their positions
 * from 0 to 1 and the rounding carries. A derived class works out a parameter t from a pixel's
 * place, colourAt finds the segment holding t and blends its two stops, and putPixel or a row fill
 * stores the result. A row has to begin with readyForRow, which checks the buffer and clears the
 * carries, and ends by moving the row counters on.
 */
#include <ovin/filters/compose/Gradient.h>

#include "base/Rounding.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace OvinFilters {

using Ovin::DataModelAttributes;
using Ovin::RgbColor;
using Band = GradientInterpolator::EColorBand;

GradientInterpolator::~GradientInterpolator() = default;

// Leaves t unchanged for every band, so colours blend evenly between the stop positions.
double GradientInterpolator::interpolate(EColorBand, const double& t)
{
    return t;
}

// Stops and positions are prepared before the model is looked at, so colour queries work even with
// a null or unsupported model; producing rows also needs valid_.
Gradient::Gradient(const Ovin::Size& size, const Ovin::DataModel* model, EColorSpace space, int count,
                   const RgbColor* colours)
    : rowsRemaining_(std::max(size.height, 0)), size_(size), space_(space)
{
    // Two stops are the least that form a segment, so a smaller count or a null array gives white
    // to black. This also keeps n - 1 below from being zero.
    if (count < 2 || colours == nullptr)
        stops_ = {RgbColor(255, 255, 255, 255), RgbColor(0, 0, 0, 255)};
    else
        stops_.assign(colours, colours + count);
    // Every space keeps the HSV stops, so that the HSV queries answer whatever the space.
    hsvStops_.resize(stops_.size());
    for (std::size_t i = 0; i < stops_.size(); ++i)
        RgbToHsv(stops_[i], hsvStops_[i]);
    const std::size_t n = stops_.size();
    // The stops are spread evenly: three of them sit at 0, 0.5 and 1.
    positions_.resize(n);
    for (std::size_t i = 0; i + 1 < n; ++i)
        positions_[i] = double(i) * (1.0 / double(n - 1));
    // Stored as exactly 1.0, not computed, so that rounding cannot leave a gap under the u >= 1.0
    // test in findSegment.
    positions_[n - 1] = 1.0;
    if (model == nullptr)
        return;
    model_.reset(model->clone());
    const bool rgb = model_->dataModelType() == DataModelAttributes::kModelRgb &&
                     model_->bitsPerPixel() == DataModelAttributes::kBits32;
    const bool gray = model_->dataModelType() == DataModelAttributes::kModelGray &&
                      model_->bitsPerPixel() == DataModelAttributes::kBits8;
    // Rows are written as four-byte RGB or one-byte gray; another format leaves here before valid_
    // is set, though dataModel() still returns its clone.
    if (!rgb && !gray)
        return;
    bytesPerRow_ = Ovin::DataModel::bytesPerRow(std::max(size.width, 0), model_->bitsPerPixel());
    valid_ = true;
}

Gradient::~Gradient() = default;

// Takes one position per stop; a different count or a null table leaves the old positions in
// place. The ends are forced to 0 and 1 because findSegment relies on them to enclose the u it
// searches for.
void Gradient::setTransitionTable(int count, const double* positions)
{
    if (count != int(positions_.size()) || positions == nullptr)
        return;
    positions_.assign(positions, positions + count);
    positions_.front() = 0.0;
    positions_.back() = 1.0;
}

bool Gradient::findSegment(Band band, double t, int& k, double& f, int& stop)
{
    const double u = interpolator_.interpolate(band, t);
    const int n = int(stops_.size());
    if (!(u > 0.0)) { // NaN counts as the start
        stop = 0;
        return false;
    }
    if (u >= 1.0) {
        stop = n - 1;
        return false;
    }
    // The lower bound is strict, so two stops at one position form a segment that nothing matches,
    // and the divisor below is above zero. If the table does not rise steadily, the first matching
    // segment wins.
    for (k = 0; k + 1 < n; ++k)
        if (positions_[std::size_t(k)] < u && u <= positions_[std::size_t(k) + 1]) {
            f = (u - positions_[std::size_t(k)]) / (positions_[std::size_t(k) + 1] - positions_[std::size_t(k)]);
            return true;
        }
    stop = n - 1; // only a table holding NaN gets here
    return false;
}

// Blends a towards b and hands the rounding error to the next pixel through carry. For a = 10, b =
// 20, f = 0.3 and no carry, v is 13.3 and the result 14, leaving -0.7; the same blend repeated
// then has v = 12.6 and gives 13.
std::uint8_t Gradient::blendChannel(int a, int b, double f, double& carry)
{
    // Clamping comes before the carry is taken, so what it cuts off is dropped and does not build
    // up along a run at 0 or 255.
    const double v = std::clamp(a + f * (b - a + 1) + carry, 0.0, 255.0);
    const int result = std::min(255, Ovin::roundToEven(v + 0.5));
    carry = v - result;
    return std::uint8_t(result);
}

void Gradient::resetCarries()
{
    redCarry_ = greenCarry_ = blueCarry_ = hueCarry_ = saturationCarry_ = valueCarry_ = 0.0;
}

// kGray shares the red channel and the red carry, so a gray gradient is defined by the red values
// of its stops. Bands outside kGray to kBlue give 0.
std::uint8_t Gradient::getRgbPixelColor(Band band, double t)
{
    if (band < GradientInterpolator::kGray || band > GradientInterpolator::kBlue)
        return 0;
    const auto channel = [band](const RgbColor& colour) {
        return band == GradientInterpolator::kGreen  ? colour.green
               : band == GradientInterpolator::kBlue ? colour.blue
                                                     : colour.red;
    };
    double& carry = band == GradientInterpolator::kGreen  ? greenCarry_
                    : band == GradientInterpolator::kBlue ? blueCarry_
                                                          : redCarry_;
    int k = 0, stop = 0;
    double f = 0;
    // At or beyond the ends the stop's value is returned exactly and the carry is left alone.
    if (!findSegment(band, t, k, f, stop))
        return channel(stops_[std::size_t(stop)]);
    return blendChannel(channel(stops_[std::size_t(k)]), channel(stops_[std::size_t(k) + 1]), f, carry);
}

// Blends hue as an angle in degrees, with space_ choosing the way round. From 350 to 10, kHsvDown
// keeps d = -340 and passes 180 halfway, while the other direction turns d into 20 and passes 360.
// Equal hues make a full turn either way.
std::uint16_t Gradient::getHsvPixelHue(double t)
{
    int k = 0, stop = 0;
    double f = 0;
    if (!findSegment(GradientInterpolator::kHue, t, k, f, stop))
        return hsvStops_[std::size_t(stop)].hue;
    const double h0 = hsvStops_[std::size_t(k)].hue, h1 = hsvStops_[std::size_t(k) + 1].hue;
    double d = h1 - h0;
    if (space_ == kHsvDown) {
        if (d >= 0)
            d -= 360;
    } else if (d <= 0) {
        d += 360;
    }
    // An undefined hue counts as 500, so the blend can lie several turns out: wrap it fully.
    double v = std::fmod(h0 + f * d + hueCarry_, 360.0);
    // fmod keeps the sign of its first operand, so the result lies between -360 and 360 and one
    // added turn is enough.
    if (v < 0)
        v += 360;
    // A hue just under 360 can round up to 360, which HsvToRgb treats as 0.
    const int hue = std::clamp(Ovin::roundToEven(v + 0.5), 0, 360);
    hueCarry_ = v - hue;
    return std::uint16_t(hue);
}

std::uint8_t Gradient::getHsvPixelSaturation(double t)
{
    int k = 0, stop = 0;
    double f = 0;
    if (!findSegment(GradientInterpolator::kSaturation, t, k, f, stop))
        return hsvStops_[std::size_t(stop)].saturation;
    return blendChannel(hsvStops_[std::size_t(k)].saturation, hsvStops_[std::size_t(k) + 1].saturation, f,
                        saturationCarry_);
}

std::uint8_t Gradient::getHsvPixelValue(double t)
{
    int k = 0, stop = 0;
    double f = 0;
    if (!findSegment(GradientInterpolator::kValue, t, k, f, stop))
        return hsvStops_[std::size_t(stop)].value;
    return blendChannel(hsvStops_[std::size_t(k)].value, hsvStops_[std::size_t(k) + 1].value, f, valueCarry_);
}

// In the HSV spaces the components are blended separately and then converted; otherwise the RGB
// channels are blended directly and alpha stays as the caller set it.
void Gradient::getPixelColor(const double& t, RgbColor& colour)
{
    if (space_ == kHsvDown || space_ == kHsvUp) {
        SHsvColor hsv;
        hsv.hue = getHsvPixelHue(t);
        hsv.saturation = getHsvPixelSaturation(t);
        hsv.value = getHsvPixelValue(t);
        HsvToRgb(hsv, colour);
        return;
    }
    colour.red = getRgbPixelColor(GradientInterpolator::kRed, t);
    colour.green = getRgbPixelColor(GradientInterpolator::kGreen, t);
    colour.blue = getRgbPixelColor(GradientInterpolator::kBlue, t);
}

// Hue is in degrees, while saturation and value run from 0 to 255. Orange (255, 128, 0) gives
// value 255, saturation 255 and 60 * 128 / 255 = 30.1, stored as hue 30.
void Gradient::RgbToHsv(const RgbColor& rgb, SHsvColor& hsv)
{
    const int r = rgb.red, g = rgb.green, b = rgb.blue;
    const int max = std::max({r, g, b}), min = std::min({r, g, b});
    hsv.value = std::uint8_t(max);
    hsv.saturation = std::uint8_t(max == 0 ? 0 : 255 * (max - min) / max);
    // With max at most 255, a difference of one already gives a saturation of at least 1, so this
    // catches exactly the grays and keeps delta below from being zero.
    if (hsv.saturation == 0) {
        hsv.hue = kUndefinedHue;
        return;
    }
    const double delta = max - min;
    // The largest channel sets the base angle (red 0, green 120, blue 240) and the other two shift
    // it by up to 60 degrees. Red can go below zero: (255, 0, 128) gives -30.1, which becomes
    // 329.9.
    double h = r == max ? (g - b) / delta : g == max ? (b - r) / delta + 2 : (r - g) / delta + 4;
    h *= 60;
    if (h < 0)
        h += 360;
    hsv.hue = std::uint16_t(Ovin::roundToEven(h));
}

void Gradient::HsvToRgb(const SHsvColor& hsv, RgbColor& rgb)
{
    // A gray's hue is not read, which is why RgbToHsv can store kUndefinedHue for it.
    if (hsv.saturation == 0) {
        rgb.red = rgb.green = rgb.blue = hsv.value;
        return;
    }
    // The hue splits into a 60-degree sector and a fraction f; p is the lowest channel, q falls
    // and r rises across the sector. Hue 20 at full saturation and value has f = 1/3 and r = 1/3,
    // giving (255, 85, 0). Hue 360 is folded to 0 because sector 6 would set no channel.
    const double x = (hsv.hue == 360 ? 0 : hsv.hue) / 60.0;
    const int sector = int(x);
    const double f = x - sector, s = hsv.saturation / 255.0, v = hsv.value / 255.0;
    const double p = v * (1 - s), q = v * (1 - s * f), r = v * (1 - s * (1 - f));
    double channels[3] = {0, 0, 0};
    switch (sector) {
    case 0: channels[0] = v, channels[1] = r, channels[2] = p; break;
    case 1: channels[0] = q, channels[1] = v, channels[2] = p; break;
    case 2: channels[0] = p, channels[1] = v, channels[2] = r; break;
    case 3: channels[0] = p, channels[1] = q, channels[2] = v; break;
    case 4: channels[0] = r, channels[1] = p, channels[2] = v; break;
    case 5: channels[0] = v, channels[1] = p, channels[2] = q; break;
    default: break;
    }
    rgb.red = std::uint8_t(std::clamp(Ovin::roundToEven(255 * channels[0]), 0, 255));
    rgb.green = std::uint8_t(std::clamp(Ovin::roundToEven(255 * channels[1]), 0, 255));
    rgb.blue = std::uint8_t(std::clamp(Ovin::roundToEven(255 * channels[2]), 0, 255));
    rgb.alpha = 255;
}

int Gradient::rowsRemaining()
{
    return rowsRemaining_;
}

Ovin::Size Gradient::size() const
{
    return size_;
}

const Ovin::DataModel* Gradient::dataModel() const
{
    return model_.get();
}

bool Gradient::hasSpanInfo() const
{
    return false;
}

bool Gradient::getNextSpan(int& start, int& count)
{
    start = 0;
    count = size_.width;
    return true;
}

void Gradient::restartSpans() {}

int Gradient::numSpans()
{
    return 0;
}

int Gradient::bytesPerRow() const
{
    return bytesPerRow_;
}

bool Gradient::isValid() const
{
    return valid_;
}

// When this returns false, getNextRow must leave both the row and the counters alone. Clearing the
// carries here makes a row independent of the one before it.
bool Gradient::readyForRow(int bytes)
{
    if (!valid_ || bytes < bytesPerRow_ || rowsRemaining_ <= 0)
        return false;
    resetCarries();
    return true;
}

// The colour's alpha is ignored: RGB pixels are written opaque, and gray ones take their single
// byte from red.
void Gradient::putPixel(unsigned char* row, int x, RgbColor colour) const
{
    if (isGray()) {
        row[x] = colour.red;
        return;
    }
    unsigned char* pixel = row + 4 * std::size_t(x);
    pixel[0] = colour.red;
    pixel[1] = colour.green;
    pixel[2] = colour.blue;
    pixel[3] = 255;
}

RgbColor Gradient::colourAt(double t)
{
    // Starts opaque because the RGB path of getPixelColor does not set alpha.
    RgbColor colour(0, 0, 0, 255);
    if (isGray())
        colour.red = getRgbPixelColor(GradientInterpolator::kGray, t);
    else
        getPixelColor(t, colour);
    return colour;
}

LinearGradient::LinearGradient(const Ovin::Size& size, const Ovin::DataModel* model, const Ovin::Offset& start,
                               const Ovin::Offset& end, Gradient::EColorSpace space, int count, const RgbColor* colours)
    : Gradient(size, model, space, count, colours), start_(start.x, start.y), end_(end.x, end.y)
{
    // Sorting the line by kind keeps the divisions sound: slope_ is computed just for a nonzero
    // dx, and its reciprocal is used just for a nonzero dy. A start and end that coincide count as
    // vertical.
    const double dx = end_.x - start_.x, dy = end_.y - start_.y;
    if (dx == 0) {
        kind_ = kVertical;
    } else if (dy == 0) {
        kind_ = kHorizontal;
        intercept_ = start_.y;
    } else {
        kind_ = kSloped;
        slope_ = dy / dx;
        intercept_ = start_.y - slope_ * start_.x;
    }
    length_ = start_.distance(end_);
    // The fill is built just for a valid gradient, since model_ may be null otherwise.
    if (kind_ == kVertical && valid_)
        rowFill_.reset(Ovin::PixelCopier::construct(model_->bitsPerPixel(), false, nullptr));
}

LinearGradient::~LinearGradient() = default;

// Finds the point of the line nearest to p, then pulls it back to an end if it lies off the
// segment, so pixels beyond the ends take the end stops. For a line from (0, 0) to (4, 4), p = (4,
// 0) gives x = (0 + 4 - 0) / 2 = 2 and the foot (2, 2).
void LinearGradient::perpendicularIntercept(const Ovin::Point2d& p, Ovin::Point2d& foot)
{
    if (kind_ == kHorizontal) {
        foot.set(p.x, start_.y);
    } else if (kind_ == kVertical) {
        foot.set(start_.x, p.y);
    } else {
        const double x = (p.y + p.x / slope_ - intercept_) / (slope_ + 1 / slope_);
        foot.set(x, slope_ * x + intercept_);
    }
    // The clamp compares along x, or along y when x does not change. Coinciding ends skip it, so
    // that parameterAt still sees the distance from the start's row.
    const bool alongX = end_.x != start_.x;
    if (!alongX && end_.y == start_.y)
        return;
    const double at = alongX ? foot.x : foot.y;
    const double from = alongX ? start_.x : start_.y, to = alongX ? end_.x : end_.y;
    if (to > from) {
        if (at < from)
            foot = start_;
        else if (at > to)
            foot = end_;
    } else {
        if (at < to)
            foot = end_;
        else if (at > from)
            foot = start_;
    }
}

double LinearGradient::parameterAt(int x, int y)
{
    Ovin::Point2d foot;
    perpendicularIntercept(Ovin::Point2d(x, y), foot);
    const double distance = start_.distance(foot);
    if (length_ == 0)
        return distance > 0 ? 1.0 : 0.0; // start and end coincide: the start's own row takes the first stop
    return distance / length_;
}

void LinearGradient::getNextRow(Ovin::DataBuffer& row)
{
    if (!readyForRow(row.numBytes()))
        return;
    unsigned char* out = row.dataPtr();
    const int width = std::max(size_.width, 0);
    const std::size_t pixelBytes = std::size_t(width) * (isGray() ? 1 : 4);
    // Along a horizontal line the colour depends on x alone, so the first row is kept and copied
    // for the later ones.
    if (kind_ == kHorizontal && !cachedRow_.empty()) {
        std::memcpy(out, cachedRow_.data(), pixelBytes);
    } else if (kind_ == kVertical) {
        // Every column has the same parameter here, so column 0 stands for the whole row.
        const RgbColor colour = colourAt(parameterAt(0, row_));
        Ovin::ImagePixel pixel(model_->pixelType());
        if (isGray())
            pixel.setValue8(colour.red);
        else
            pixel.setRgba(RgbColor(colour.red, colour.green, colour.blue, 255));
        rowFill_->draw(out, 0, pixel, width);
    } else {
        // The columns must go from left to right, as each blend uses the carry left by the one
        // before.
        for (int x = 0; x < width; ++x)
            putPixel(out, x, colourAt(parameterAt(x, row_)));
    }
    if (kind_ == kHorizontal && cachedRow_.empty())
        cachedRow_.assign(out, out + pixelBytes);
    --rowsRemaining_;
    ++row_;
}

RectangularGradient::RectangularGradient(const Ovin::Size& size, const Ovin::DataModel* model,
                                         const Ovin::Offset& centre, const Ovin::Offset& corner,
                                         Gradient::EColorSpace space, int count, const RgbColor* colours)
    : Gradient(size, model, space, count, colours), centreX_(centre.x), centreY_(centre.y)
{
    // The corner may be any of the four, as mirroring it through the centre finds the opposite
    // edge: centre 10 with corner 4 or 16 gives 4 and 16. The sums are 64-bit because 2 * c - at
    // can exceed an int.
    const auto mirror = [](std::int64_t c, std::int64_t at, std::int64_t& low, std::int64_t& high) {
        low = at <= c ? at : 2 * c - at;
        high = at <= c ? 2 * c - at : at;
    };
    mirror(centreX_, corner.x, left_, right_);
    mirror(centreY_, corner.y, top_, bottom_);
    width_ = right_ - left_;
    height_ = bottom_ - top_;
    degenerate_ = width_ == 0 || height_ == 0;
}

RectangularGradient::~RectangularGradient() = default;

void RectangularGradient::getNextRow(Ovin::DataBuffer& row)
{
    if (!readyForRow(row.numBytes()))
        return;
    unsigned char* out = row.dataPtr();
    const std::int64_t y = row_;
    // Distance inwards from the nearer of the top and bottom edges; it is negative outside the
    // rectangle, which puts t above 1 and so gives the last stop.
    const std::int64_t dy = y <= centreY_ ? y - top_ : bottom_ - y;
    // Half the shorter side, so that t falls from 1 at the edge to 0 at the middle. A degenerate
    // rectangle makes it 0, hence the fixed values that replace the divisions.
    const double divisor = double(height_ > width_ ? centreX_ - left_ : centreY_ - top_);
    const double ty = degenerate_ ? 1.0 : double(dy) / divisor;
    const RgbColor rowValue = colourAt(1 - ty);
    for (int x = 0; x < size_.width; ++x) {
        const std::int64_t dx = x <= centreX_ ? x - left_ : right_ - x;
        // The nearer edge decides the colour. In a rectangle 20 wide and 10 high with its corner
        // at (0, 0), row 2 has dy = 2 and t = 0.6; column 1 has dx = 1 and takes t = 0.8, while
        // column 10 takes the row's colour.
        if (dx < dy)
            putPixel(out, x, colourAt(1 - (degenerate_ ? 0.0 : double(dx) / divisor)));
        else
            putPixel(out, x, rowValue);
    }
    --rowsRemaining_;
    ++row_;
}

} // namespace OvinFilters
