/*
 * Decodes a scene in strips: begin clips the requested rectangle to the image at the chosen level
 * and counts the strips, decodeStrip produces them in order, and end drops the state held between
 * them. For a strip, a tree of sub-bands is filled with coefficients, synthesized into float
 * planes and converted to the buffer's sample type. The tree of the following strip is set up in
 * the same call, so that coefficients the two have in common are carried over and not read again.
 */
#include "sid/gen2/Gen2Decoder.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <new>

namespace Sid {

namespace {

// Turns whatever `body` throws into a status, so that decodeStrip still reaches its closeStream
// after a failed decode.
template <class F> Status guarded(F&& body)
{
    try {
        return body();
    } catch (const UtilException& e) {
        return e.getStatus();
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    } catch (...) {
        return kGen2Exception;
    }
}

// The f suffix rounds each weight to float before it is widened to long double; dropping it could
// change the last digits of the results.
constexpr long double kRedI = 0.9452160596847534f;
constexpr long double kRedQ = 0.6327160596847534f;
constexpr long double kGreenI = -0.28935185074806213f;
constexpr long double kGreenQ = -0.6018518805503845f;
constexpr long double kBlueI = -1.0995370149612427f;
constexpr long double kBlueQ = 1.7129629850387573f;

/// v + 0.5 truncated into 0 .. max; NaN gives 0. The integer part is found by rounding through 2^63
/// and stepping back, which keeps the x87 unit's rounding mode as it is: a cast would switch it twice
/// per sample.
template <class Sample> Sample toInteger(long double v, long double max)
{
    const long double u = v + 0.5L;
    // Negated so that NaN, which fails every ordered comparison, takes this branch too.
    if (!(u >= 0))
        return 0;
    if (u >= max)
        return static_cast<Sample>(max);
    constexpr long double kShift = 0x1p63L;
    // From 2^63 up, a long double with a 64-bit significand has a spacing of 1, so the sum is
    // rounded to an integer, possibly upwards. For v = 3.2, u is 3.7 and `whole` becomes 4, which
    // the test below steps back to 3; for v = 3.7, u is 4.2 and `whole` stays 4.
    long double whole = (u + kShift) - kShift;
    if (whole > u)
        whole -= 1;
    return static_cast<Sample>(static_cast<int>(static_cast<double>(whole)));
}

float toFloat(long double v)
{
    const long double u = v + 0.5L;
    if (!(u >= 0))
        return 0.0f;
    constexpr long double kMax = std::numeric_limits<float>::max();
    // Compared before narrowing, since converting a value beyond float's range is undefined.
    return u > kMax ? std::numeric_limits<float>::max() : static_cast<float>(u);
}

struct Rgb {
    long double r, g, b;
};

Rgb fromYiq(long double y, long double i, long double q)
{
    return {y + kRedI * i + kRedQ * q, y + kGreenI * i + kGreenQ * q, y + kBlueI * i + kBlueQ * q};
}

/// Gray as it is, RGB from YIQ, or CMYK from YIQK (K taken away where the colour planes share it).
template <class Sample, unsigned int Bands>
void writeBands(SceneBuffer& buffer, unsigned int width, unsigned int height, const float* const* planes,
                long double max)
{
    // Rows in the buffer lie its total column count apart, while the planes are packed at the
    // strip's width, hence the two indices per pixel.
    const std::size_t pitch = buffer.getTotalNumCols();
    Sample* out[Bands] = {};
    for (unsigned int b = 0; b < Bands; ++b)
        out[b] = static_cast<Sample*>(buffer.getWindowBandData(static_cast<unsigned short>(b)));
    auto put = [&](unsigned int band, std::size_t index, long double v) {
        if constexpr (std::is_same_v<Sample, float>)
            out[band][index] = toFloat(v);
        else
            out[band][index] = toInteger<Sample>(v, max);
    };
    for (unsigned int row = 0; row < height; ++row) {
        for (unsigned int col = 0; col < width; ++col) {
            const std::size_t in = std::size_t(row) * width + col;
            const std::size_t at = std::size_t(row) * pitch + col;
            if constexpr (Bands == 1) {
                put(0, at, planes[0][in]);
            } else {
                const Rgb c = fromYiq(planes[0][in], planes[1][in], planes[2][in]);
                if constexpr (Bands == 3) {
                    put(0, at, c.r);
                    put(1, at, c.g);
                    put(2, at, c.b);
                } else {
                    // With max = 255 and RGB 200, 220, 240, the doubled complements are 110, 70
                    // and 30, so k = 30. A black plane value of 10 leaves u = 20, and the output
                    // is 90, 50, 10 and 20. Complements may reach 510; `put` limits what is stored
                    // to max.
                    const long double twice = 2 * max;
                    const long double cyan = std::clamp<long double>(2 * (max - c.r), 0, twice);
                    const long double magenta = std::clamp<long double>(2 * (max - c.g), 0, twice);
                    const long double yellow = std::clamp<long double>(2 * (max - c.b), 0, twice);
                    const long double k = std::min({cyan, magenta, yellow});
                    const long double black = planes[3][in];
                    const long double u = std::max<long double>(k - std::max<long double>(black, 0), 0);
                    put(0, at, cyan - u);
                    put(1, at, magenta - u);
                    put(2, at, yellow - u);
                    put(3, at, u);
                }
            }
        }
    }
}

template <class Sample>
void writeSamples(SceneBuffer& buffer, unsigned int bands, unsigned int width, unsigned int height,
                  const float* const* planes, long double max)
{
    // Four bands are not built for float samples; extractFromYIQFloats turns that pair away first.
    if (bands == 1)
        writeBands<Sample, 1>(buffer, width, height, planes, max);
    else if (bands == 3)
        writeBands<Sample, 3>(buffer, width, height, planes, max);
    else if constexpr (!std::is_same_v<Sample, float>)
        writeBands<Sample, 4>(buffer, width, height, planes, max);
}

} // namespace

Gen2Decoder::~Gen2Decoder() = default;

Status Gen2Decoder::initialize()
{
    return kSuccess;
}

void Gen2Decoder::dropTrees()
{
    current_.reset();
    next_.reset();
    overlap_.reset();
}

Status Gen2Decoder::begin(const Gen2Rect& rect, std::int8_t level, unsigned int stripHeight)
{
    return guarded([&]() -> Status {
        // Trees still held mean that an earlier decode was not ended, so it is ended here. Its
        // restart states must go as well: their keys name a record but no rectangle, so they would
        // be matched again in the new scene.
        if (current_ || next_ || overlap_) {
            dropTrees();
            restarts_.clear();
            db_->endDecodeX();
        }
        requested_ = rect;
        level_ = level;
        // A height of 0 becomes 1, as calcSceneRect divides by it.
        stripHeight_ = std::max(stripHeight, 1u);
        if (const Status status = db_->beginDecodeX())
            return status;
        stripIndex_ = 0;
        return calcSceneRect();
    });
}

Status Gen2Decoder::calcSceneRect()
{
    const std::int64_t w = db_->getWidth();
    const std::int64_t h = db_->getHeight();
    std::int64_t ws = 0;
    std::int64_t hs = 0;
    if (level_ >= 0) {
        // Rounds the size up when halving: a width of 1001 at level 3 gives (1000 >> 3) + 1 = 126.
        // Negative levels enlarge instead, so 1000 at level -1 gives 2000; the 64-bit type lets
        // the range test below see sizes beyond 32 bits.
        ws = ((w - 1) >> level_) + 1;
        hs = ((h - 1) >> level_) + 1;
    } else {
        ws = w << -level_;
        hs = h << -level_;
    }
    // Reset before the range test, so that a failure leaves no strips and getStripRect answers
    // empty.
    numStrips_ = 0;
    scene_ = Gen2Rect::empty();
    if (ws > std::numeric_limits<std::int32_t>::max() || hs > std::numeric_limits<std::int32_t>::max())
        return kGen2OutsideSupport;
    scene_ = requested_ & Gen2Rect(0, 0, static_cast<int>(ws - 1), static_cast<int>(hs - 1));
    // Rectangles include their last row, so this rounds the row count up: rows 0 to 99 in strips
    // of 32 give (99 + 32) / 32 = 4, the last one holding rows 96 to 99.
    if (!scene_.isEmpty())
        numStrips_ = static_cast<unsigned int>((std::int64_t{scene_.y1} - scene_.y0 + stripHeight_) / stripHeight_);
    return kSuccess;
}

Gen2Rect Gen2Decoder::getStripRect(unsigned int index) const
{
    if (index >= numStrips_)
        return Gen2Rect::empty();
    const std::int64_t top = std::int64_t{scene_.y0} + std::int64_t{index} * stripHeight_;
    const std::int64_t bottom = std::min<std::int64_t>(top + stripHeight_ - 1, scene_.y1);
    return Gen2Rect(scene_.x0, static_cast<int>(top), scene_.x1, static_cast<int>(bottom));
}

Status Gen2Decoder::decodeStrip(SceneBuffer& buffer)
{
    const Gen2Rect r = getStripRect(stripIndex_);
    // Past the last strip the call succeeds and leaves the buffer untouched.
    if (r.isEmpty()) {
        ++stripIndex_;
        return kSuccess;
    }
    if (const Status status = db_->openStream())
        return status;
    const Status status = guarded([&] { return decodeStripX(r, buffer); });
    // Closed whether or not the decode worked; if both fail, the decode's status is the one
    // returned.
    const Status closed = db_->closeStream();
    if (status != kSuccess)
        return status;
    if (closed != kSuccess)
        return closed;
    ++stripIndex_;
    return kSuccess;
}

Status Gen2Decoder::decodeStripX(const Gen2Rect& r, SceneBuffer& buffer)
{
    const Gen2DBInfo& db = *db_;
    current_.reset();
    if (next_) {
        // The previous call set this tree up for the present strip, and the move leaves next_
        // null.
        current_ = std::move(next_);
        if (overlap_) {
            // Only the part of the tree outside the overlap is read from the file; both parts are
            // then copied into the current tree.
            const std::unique_ptr<Gen2Subband> d(Gen2Subband::difference(current_.get(), overlap_.get(), nullptr));
            if (d) {
                d->input_data(db, level_, restarts_, interrupt_);
                current_->copy(d.get());
            }
            current_->copy(overlap_.get());
            overlap_.reset();
        } else {
            current_->input_data(db, level_, restarts_, interrupt_);
        }
    } else {
        current_.reset(Gen2Subband::subband_init(db, r, level_));
        current_->input_data(db, level_, restarts_, interrupt_);
    }
    const Gen2Rect n = getStripRect(stripIndex_ + 1);
    if (!n.isEmpty())
        next_.reset(Gen2Subband::subband_init(db, n, level_));
    // Taken before synthesis, while the current tree holds the coefficients as read. On the last
    // strip next_ is null here.
    overlap_.reset(Gen2Subband::intersect(current_.get(), next_.get(), nullptr));
    current_->synthesize(interrupt_);
    std::vector<const float*> planes(static_cast<std::size_t>(current_->getNumPlanes()));
    for (int p = 0; p < current_->getNumPlanes(); ++p) {
        // The pointers belong to current_ and are used up before this call returns; the next strip
        // releases that tree.
        planes[static_cast<std::size_t>(p)] = current_->getPlane(p);
        if (planes[static_cast<std::size_t>(p)] == nullptr)
            return kGen2BadPlane;
    }
    return extractFromYIQFloats(buffer, static_cast<unsigned int>(r.getWidth()),
                                static_cast<unsigned int>(r.getHeight()), planes.data());
}

Status Gen2Decoder::end()
{
    dropTrees();
    restarts_.clear();
    return db_->endDecodeX();
}

Status Gen2Decoder::extractFromYIQFloats(SceneBuffer& buffer, unsigned int width, unsigned int height,
                                         const float* const* planes) const
{
    const unsigned int bands = db_->getNumBands();
    const SampleType type = buffer.getPixelProps().getDataType();
    // The buffer may have more bands and a larger window than the strip needs, but not less,
    // because writeBands does no bounds checks of its own.
    const bool known = bands == 1 || bands == 3 || (bands == 4 && type != kSampleFloat32);
    if (!known || buffer.getPixelProps().getNumBands() < bands || buffer.getWindowNumCols() < width ||
        buffer.getWindowNumRows() < height)
        return kGen2UnsupportedPixel;
    switch (type) {
    case kSampleUint8: writeSamples<std::uint8_t>(buffer, bands, width, height, planes, 255); return kSuccess;
    case kSampleUint16: writeSamples<std::uint16_t>(buffer, bands, width, height, planes, 65535); return kSuccess;
    // The 0 is not used: for float samples `put` goes through toFloat, which has its own limit.
    case kSampleFloat32: writeSamples<float>(buffer, bands, width, height, planes, 0); return kSuccess;
    default: return kGen2UnsupportedPixel;
    }
}

} // namespace Sid
