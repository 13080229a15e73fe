// sample-host convert IN OUT [options]: writes a frame of a file, or part of it, scaled and turned, as another.
//
// The options make a plan (what to read, the region, the scale and its kernel, the turn, where the written image
// lies and what to write), worked out before anything is read; the conversion then carries it out from top to
// bottom: read, scale, turn, keep the look, write.

#include "frame.h"
#include "georeference.h"
#include "host.h"
#include "placement.h"
#include "wavelet.h"
#include "write.h"

#include <ovin/codec/FormatCodecImageProperties.h>
#include <ovin/codec/FormatCodecValueProperties.h>
#include <ovin/color/RgbGrayModel.h>
#include <ovin/filters/point/ColorFilters.h>
#include <ovin/host/MurOvinSession.h>
#include <ovin/image/Image.h>
#include <ovin/rows/ImageFilter.h>
#include <ovin/transform/OrientedRotate.h>
#include <ovin/transform/ResampleFactory.h>
#include <ovin/transform/Rotate.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <numbers>
#include <optional>

#include <unistd.h>

namespace SampleHost {

namespace {

/// The kernels by the names the command line gives them.
constexpr struct {
    const char* name;
    Resample::FilterTypes kernel;
} kKernels[] = {
    {"nearest", Resample::kNearest},   {"triangle", Resample::kTriangle}, {"cubic", Resample::kCubic},
    {"bell", Resample::kBell},         {"bspline", Resample::kBSpline},   {"lanczos3", Resample::kLanczos3},
    {"mitchell", Resample::kMitchell},
};

/// The kernel of a conversion that names none.
constexpr Resample::FilterTypes kDefaultKernel = Resample::kTriangle;

/// The kernels' names as a sentence says them, "nearest, triangle, ... and mitchell", the default marked when
/// asked.
std::string kernelList(bool markDefault = false)
{
    std::string list;
    for (const auto& entry : kKernels) {
        if (!list.empty())
            list += &entry == std::end(kKernels) - 1 ? " and " : ", ";
        list += entry.name;
        if (markDefault && entry.kernel == kDefaultKernel)
            list += " (default)";
    }
    return list;
}

/// What the command line asks of a conversion.
struct Request {
    std::string in, out;
    int frame = 0;
    std::optional<std::vector<int>> region; // x, y, width, height
    double scale = 1.0;
    Resample::FilterTypes kernel = kDefaultKernel;
    std::optional<double> rotate; // degrees, clockwise
    bool progress = false;
};

std::vector<int> parseRegion(const char* value)
{
    std::vector<int> numbers;
    const std::string rest = value;
    size_t start = 0;
    while (true) {
        size_t comma = rest.find(',', start);
        numbers.push_back(parseInt("--region", rest.substr(start, comma - start).c_str()));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    if (numbers.size() != 4 || numbers[2] == 0 || numbers[3] == 0)
        throw Usage{"--region takes X,Y,W,H with a width and height of at least 1"};
    return numbers;
}

double parseScale(const char* value)
{
    char* end = nullptr;
    const double scale = std::strtod(value, &end);
    if (end == value || *end != 0 || !std::isfinite(scale) || scale <= 0)
        throw Usage{std::string("--scale takes a positive number, not \"") + value + "\""};
    return scale;
}

Resample::FilterTypes parseKernel(const char* value)
{
    for (const auto& entry : kKernels)
        if (std::strcmp(value, entry.name) == 0)
            return entry.kernel;
    throw Usage{std::string("unknown kernel \"") + value + "\"; the kernels are " + kernelList()};
}

double parseDegrees(const char* value)
{
    char* end = nullptr;
    const double degrees = std::strtod(value, &end);
    if (end == value || *end != 0 || !std::isfinite(degrees))
        throw Usage{std::string("--rotate takes a number of degrees, not \"") + value + "\""};
    return degrees;
}

/// The options of `convert`, read into `request`.
std::vector<Option> convertOptions(Request& request)
{
    static const std::string kernelHelp =
        "the scaling kernel: " + kernelList(true) +
        ";\napplied as it is to the whole frame and to a region alike (from a reduced-resolution\n"
        "frame of the file when one holds the pixels asked for, and for a whole JPEG 2000\n"
        "frame from the finest of its own levels that does)";
    return {
        {"--frame", "N", "the frame to read, counted from 0 (default 0)",
         [&](const char* value) { request.frame = parseInt("--frame", value); }},
        {"--region", "X,Y,W,H", "the part to take: W by H pixels from column X and row Y of the upright frame",
         [&](const char* value) { request.region = parseRegion(value); }},
        {"--scale", "S", "the factor to scale it by (default 1)",
         [&](const char* value) { request.scale = parseScale(value); }},
        {"--kernel", "K", kernelHelp.c_str(), [&](const char* value) { request.kernel = parseKernel(value); }},
        {"--rotate", "DEGREES", "the angle to turn it by, clockwise",
         [&](const char* value) { request.rotate = parseDegrees(value); }},
        {"--progress", nullptr, "show the write's progress on standard error; on by default when that is a terminal",
         [&](const char*) { request.progress = true; }},
    };
}

std::string convertUsage()
{
    Request request;
    return "usage: sample-host convert IN OUT [--frame N] [--region X,Y,W,H] [--scale S] [--kernel K]\n"
           "                           [--rotate DEGREES] [--progress]\n"
           "  Writes a frame of IN, or part of it, as OUT in the format of OUT's extension (tif, tiff, png, jpg,\n"
           "  jpeg, dem, jp2, j2k and the other JPEG 2000 ones), with its georeference moved along. OUT - writes\n"
           "  to standard output a line of text, \"WIDTH HEIGHT BITS\" (the bits of a pixel), then the rows top to\n"
           "  bottom in the frame's own pixel layout, each packed to whole bytes.\n" +
           optionLines(convertOptions(request));
}

Request parseConvert(int argc, char** argv)
{
    Request request;
    const std::vector<std::string> operands = parseArguments(argc, argv, convertOptions(request));
    if (operands.size() != 2)
        throw Usage{"convert takes an input and an output"};
    request.in = operands[0];
    request.out = operands[1];
    return request;
}

/// The value `value` as a pixel of the plain data `model`: in its sample type, clamped to the type's range.
ImagePixel dataPixel(const DataModel& model, double value)
{
    unsigned char bytes[8] = {};
    const bool isSigned = model.dataType() == DataModel::kDataSigned;
    auto put = [&](auto sample) { std::memcpy(bytes, &sample, sizeof sample); };
    auto whole = [&](double lo, double hi) {
        return std::isnan(value) ? 0.0 : std::clamp(std::nearbyint(value), lo, hi);
    };
    switch (model.bitsPerPixel()) {
    case DataModel::kBits8: isSigned ? put(std::int8_t(whole(-128, 127))) : put(std::uint8_t(whole(0, 255))); break;
    case DataModel::kBits16:
        isSigned ? put(std::int16_t(whole(-32768, 32767))) : put(std::uint16_t(whole(0, 65535)));
        break;
    case DataModel::kBits32:
        if (model.dataType() == DataModel::kDataFloat)
            put(static_cast<float>(value));
        else
            isSigned ? put(std::int32_t(whole(-2147483648.0, 2147483647.0)))
                     : put(std::uint32_t(whole(0, 4294967295.0)));
        break;
    default: put(value); break;
    }
    return ImagePixel(model.pixelType(), bytes, sizeof bytes);
}

/// How samples are carried through the 16-bit unsigned passes while they are scaled and turned, so that none is
/// blended with the no-data value: signed 16-bit samples with their sign bit flipped, which keeps their order, and
/// 8-bit gray levels widened.
enum class Carried { kAsTheyAre, kSigned16, kGray8 };

/// Rows of `carried` samples made into 16-bit unsigned data, or, `back`, 16-bit unsigned data made into them
/// again. Takes the rows over.
class CarriedRows final : public ImageFilter {
public:
    CarriedRows(RowProviderInterface* rows, Carried carried, bool back) : carried_(carried), back_(back)
    {
        const DataModel data(DataModel::kDataUnsigned, DataModel::kBits16, 16);
        const DataModel signedData(DataModel::kDataSigned, DataModel::kBits16, 16);
        const RgbGrayModel gray;
        const DataModel& model = !back ? data : carried == Carried::kSigned16 ? signedData : gray;
        connectInput(rows);
        init(rows->size(), model);
        from_.setSize(rows->bytesPerRow());
    }
    void getNextRow(DataBuffer& row) override
    {
        input(0)->getNextRow(from_);
        const unsigned char* in = from_.dataPtr();
        unsigned char* out = row.dataPtr();
        const int width = size().width;
        std::uint16_t sample = 0;
        if (carried_ == Carried::kSigned16) {
            for (int x = 0; x < width; ++x) {
                std::memcpy(&sample, in + 2 * x, 2);
                sample ^= 0x8000;
                std::memcpy(out + 2 * x, &sample, 2);
            }
        } else if (!back_) {
            for (int x = 0; x < width; ++x) {
                sample = in[x];
                std::memcpy(out + 2 * x, &sample, 2);
            }
        } else {
            for (int x = 0; x < width; ++x) {
                std::memcpy(&sample, in + 2 * x, 2);
                out[x] = static_cast<unsigned char>(std::min<std::uint16_t>(sample, 255));
            }
        }
    }
    int rowsRemaining() override { return input(0)->rowsRemaining(); }

private:
    Carried carried_;
    bool back_;
    DataBuffer from_;
};

/// Turns `rows` clockwise by `degrees` and records in `placed` how the turned pixels map back to the upright ones.
/// Plain data, such as elevations, is turned as data around `dataFill`, which it is never blended with.
void turn(std::unique_ptr<RowProviderInterface>& rows, double degrees, Placement& placed, bool raw,
          std::optional<double> dataFill)
{
    const double angle = degrees * std::numbers::pi / 180;
    const Size upright = rows->size();
    // Data is turned around a fill that stands for no data, so that the corners around the picture read as no
    // data and no sample is blended with them.
    const ImagePixel fill =
        raw && dataFill ? dataPixel(*rows->dataModel(), *dataFill) : ImagePixel(rows->dataModel()->pixelType());
    // Where the source names no no-data value, the corners hold the fill: float data marks them as no data, with
    // a value that no sample holds.
    if (raw && dataFill && !placed.noData && std::remainder(degrees, 90.0) != 0) {
        placed.corners = dataFill;
        if (rows->dataModel()->dataType() == DataModel::kDataFloat)
            placed.noData = dataFill;
    }
    // The rotation owns the rows from the call on, whatever happens.
    rows.reset(newRotateFilter(rows.release(), angle, fill, Shear::Interpolated, false, raw));
    auto* rotate = dynamic_cast<Rotate*>(rows.get());
    if (rotate == nullptr)
        throw Failure{"-", "the image cannot be turned"};
    // Quarter turns come first, then the rotation's own map, which is affine: three points give it.
    Orientation quarter = kOrientationNormal;
    double small = 0;
    OrientedRotate::getOrientationAndSmallAngle(angle, quarter, small);
    auto forward = [&](double x, double y) {
        const double w = upright.width - 1, h = upright.height - 1;
        Point2d p(x, y);
        if (quarter == kOrientationHalfTurn)
            p = Point2d(w - x, h - y);
        else if (quarter == kOrientationQuarterTurnCounterClockwise)
            p = Point2d(y, w - x);
        else if (quarter == kOrientationQuarterTurnClockwise)
            p = Point2d(h - y, x);
        rotate->transform(p);
        return p;
    };
    const Point2d o = forward(0, 0), ex = forward(1, 0), ey = forward(0, 1);
    const double a = ex.x - o.x, b = ey.x - o.x, d = ex.y - o.y, e = ey.y - o.y, det = a * e - b * d;
    // Written corner (u, v) is pixel (u - 0.5, v - 0.5); back through the inverse, and half a pixel on again.
    Affine back;
    back.a = e / det;
    back.b = -b / det;
    back.d = -d / det;
    back.e = a / det;
    const double cx = -0.5 - o.x, cy = -0.5 - o.y;
    back.c = back.a * cx + back.b * cy + 0.5;
    back.f = back.d * cx + back.e * cy + 0.5;
    placed.turn(back);
}

/// The reduced-resolution frame of the source with the fewest pixels that still holds at least `target` pixels
/// over the area `region` of the `full` upright frame; -1 when the file has none.
int reducedFrameFor(const FileReadDescriptor& source, Size full, Size region, Size target)
{
    // The file's reduced-resolution frames are tied to their image by an association of type 0.
    constexpr auto kReducedResolution = static_cast<FormatCodecAssociation::AssociationType>(0);
    FileReadDescriptor probe(source);
    int best = -1;
    int bestWidth = full.width;
    for (int frame = 0; frame < probe.numFrames(); ++frame) {
        if (frame == source.selectedFrame() || !probe.setFrame(frame))
            continue;
        std::unique_ptr<FormatCodecPropertyInterface> property(probe.getProperty(kPropertyAssociation));
        auto* association = dynamic_cast<const FormatCodecAssociation*>(property.get());
        if (association == nullptr || association->getType() != kReducedResolution ||
            probe.dataOrientation() != source.dataOrientation() ||
            probe.dataModel()->dataModelType() != source.dataModel()->dataModelType() ||
            probe.dataModel()->bitsPerPixel() != source.dataModel()->bitsPerPixel())
            continue;
        Size size;
        probe.getOrientedSize(size);
        if (size.width >= full.width || size.height >= full.height || size.width >= bestWidth ||
            static_cast<double>(region.width) * size.width / full.width < target.width ||
            static_cast<double>(region.height) * size.height / full.height < target.height)
            continue;
        best = frame;
        bestWidth = size.width;
    }
    return best;
}

/// The pixel layout of `model` as a sentence names it: "32-bit signed integer data", "8-bit gray".
std::string layoutOf(const DataModel& model)
{
    std::string bits = std::to_string(DataModel::bitsPerPixel(model.bitsPerPixel())) + "-bit ";
    if (model.dataModelType() != DataModel::kModelData)
        return bits + modelName(model);
    switch (model.dataType()) {
    case DataModel::kDataSigned: return bits + "signed integer data";
    case DataModel::kDataFloat: return bits + "floating-point data";
    default: return bits + "unsigned integer data";
    }
}

/// The command line's name of `kernel`.
const char* kernelName(Resample::FilterTypes kernel)
{
    for (const auto& entry : kKernels)
        if (entry.kernel == kernel)
            return entry.name;
    return "unknown";
}

/// Resamples `rows` to `size`, and records in `placed` where the resampled pixels lie; plain data, such as
/// elevations, is resampled as data.
void resample(std::unique_ptr<RowProviderInterface>& rows, Size size, Resample::FilterTypes kernel, bool raw,
              std::optional<double> dataFill, const std::string& in, Placement& placed)
{
    const Size before = rows->size();
    if (before == size)
        return;
    // Float data and unsigned 16-bit data are resampled around their fill, which no output is blended with.
    const DataModel& model = *rows->dataModel();
    const bool holes = raw && dataFill && kernel != Resample::kNearest &&
                       ((model.dataType() == DataModel::kDataFloat && model.bitsPerPixel() == DataModel::kBits32) ||
                        (model.dataType() == DataModel::kDataUnsigned && model.bitsPerPixel() == DataModel::kBits16));
    const float fill = dataFill ? static_cast<float>(*dataFill) : 0.0f;
    RowProviderInterface* resampled = nullptr;
    try {
        resampled = newResampleFilter(rows.get(), size, kernel, false, true, raw, holes ? &fill : nullptr);
    } catch (...) {
        // Whether the input went with the failed chain is not ours to know; leave it.
        (void)rows.release();
        throw;
    }
    if (resampled == nullptr)
        throw Failure{in, "its " + layoutOf(*rows->dataModel()) + " has no " + kernelName(kernel) +
                              " resampler; the nearest kernel scales it"};
    if (resampled != rows.get()) {
        (void)rows.release();
        rows.reset(resampled);
    }
    const bool nearest = kernel == Resample::kNearest;
    placed.resample(before.width, before.height, size.width, size.height,
                    nearest ? Sampling::nearestColumns : Sampling::kernel,
                    nearest ? Sampling::nearestRows : Sampling::kernel);
}

/// What a conversion does, worked out before anything is read. Every size and place is upright: an image of
/// an oriented frame is upright already.
struct Plan {
    Request request;
    /// The frame's upright size, and the area taken from it in its pixels.
    Size full;
    Offset at;
    Size region;
    /// The area's size once scaled.
    Size target;
    /// The reduced-resolution frame to read from, or -1 for the frame itself.
    int reducedFrame = -1;
    /// Plain data, such as elevations, scaled and turned as data.
    bool raw = false;
    /// The source's own no-data value, if it names one; a NaN marks its NaN samples.
    std::optional<double> noData;
    /// For plain data, the value that stands for no data while it is scaled and turned: the source's own no-data
    /// value, or else the lowest float for float data, which no elevation reaches, and 0 for other data.
    std::optional<double> dataFill;
    /// How the samples are carried while they are scaled and turned.
    Carried carried = Carried::kAsTheyAre;
    /// A quarter turn of a file with its own tiles reads the pool's image of them in the turned order.
    bool ownTiles = false;
    /// The file's own wavelet level to read from, if any.
    std::optional<WaveletLevel> level;
};

/// The source's own no-data value, where it names one; a NaN included.
std::optional<double> noDataOf(const FileReadDescriptor& descriptor)
{
    std::unique_ptr<FormatCodecPropertyInterface> property(descriptor.getProperty(kPropertyVoidData));
    const auto* voidData = dynamic_cast<const FormatCodecVoidDataProperty*>(property.get());
    if (voidData == nullptr)
        return std::nullopt;
    float f = 0;
    double d = 0;
    int i = 0;
    short h = 0;
    if (voidData->getValue(f))
        d = f;
    else if (voidData->getValue(i))
        d = i;
    else if (voidData->getValue(h))
        d = h;
    else if (!voidData->getValue(d))
        return std::nullopt;
    return d;
}

Plan makePlan(const Request& request, const FileReadDescriptor& descriptor)
{
    Plan plan;
    plan.request = request;
    const std::string& in = request.in;
    plan.raw = descriptor.dataModel()->dataModelType() == DataModel::kModelData;
    plan.noData = noDataOf(descriptor);
    const DataModel& model = *descriptor.dataModel();
    // Signed 16-bit data, and 8-bit gray whose no-data value marks samples, go through the 16-bit passes.
    if (plan.raw && model.dataType() == DataModel::kDataSigned && model.bitsPerPixel() == DataModel::kBits16)
        plan.carried = Carried::kSigned16;
    if (plan.noData && model.dataModelType() == DataModel::kModelGray && model.bitsPerPixel() == DataModel::kBits8 &&
        dynamic_cast<const RgbGrayModel*>(&model) != nullptr && *plan.noData >= 0 && *plan.noData <= 255) {
        plan.carried = Carried::kGray8;
        plan.raw = true;
    }
    if (plan.raw)
        plan.dataFill = plan.noData ? *plan.noData
                        : descriptor.dataModel()->dataType() == DataModel::kDataFloat
                            ? double(std::numeric_limits<float>::lowest())
                            : 0.0;
    descriptor.getOrientedSize(plan.full);
    plan.region = plan.full;
    if (request.region) {
        const std::vector<int>& r = *request.region;
        const Size& full = plan.full;
        if (static_cast<long long>(r[0]) + r[2] > full.width || static_cast<long long>(r[1]) + r[3] > full.height)
            throw Failure{in, "the region " + std::to_string(r[0]) + "," + std::to_string(r[1]) + "," +
                                  std::to_string(r[2]) + "," + std::to_string(r[3]) + " leaves the image, which is " +
                                  std::to_string(full.width) + " x " + std::to_string(full.height) + " pixels"};
        plan.at = Offset(r[0], r[1]);
        plan.region = Size(r[2], r[3]);
    }
    plan.target = plan.region;
    if (request.scale != 1.0)
        plan.target = Size(std::max(1, static_cast<int>(std::lround(plan.region.width * request.scale))),
                           std::max(1, static_cast<int>(std::lround(plan.region.height * request.scale))));
    // A reduced read comes from the file's smallest reduced-resolution frame that still holds the pixels asked
    // for; its pixels cover the full frame's ground. A file whose other frames cannot be looked at is read at
    // full resolution.
    if (request.scale < 1.0) {
        try {
            plan.reducedFrame =
                guarded(in, [&] { return reducedFrameFor(descriptor, plan.full, plan.region, plan.target); });
        } catch (const Failure&) {
        }
    }
    // A whole JPEG 2000 frame scaled by a kernel starts from the finest of the file's own wavelet levels that is
    // still at least as fine as the output, whose samples the scaled read gives one for one.
    if (request.scale <= 0.5 && request.kernel != Resample::kNearest && !request.region && plan.reducedFrame < 0 &&
        descriptor.dataOrientation() == kOrientationNormal && formatOf(descriptor.formatCodec()) == "JPEG 2000")
        plan.level = levelFor(in, plan.full, plan.target);
    plan.ownTiles = request.rotate && std::remainder(*request.rotate, 90.0) == 0 && request.scale == 1.0 &&
                    descriptor.loadMethod() == FileReadDescriptor::kMethodDirectTiles;
    return plan;
}

/// A conversion under way: the rows made so far and where their pixels lie.
class Conversion {
public:
    Conversion(const Plan& plan, FileReadDescriptor& source) : plan_(plan), source_(source)
    {
        placed_.sourceHeight = plan.full.height;
        placed_.noData = plan.noData;
    }
    Conversion(const Conversion&) = delete;
    Conversion& operator=(const Conversion&) = delete;
    ~Conversion()
    {
        // The rows go before the pool's image that they read goes back to the pool.
        rows_.reset();
        if (image_ != nullptr)
            MurOvinSession::ReleaseImage(image_, true);
    }

    /// Every step of the plan, from top to bottom.
    void carryOut()
    {
        const std::string& in = plan_.request.in;
        guarded(in, [&] {
            read();
            const bool scaled = rows_->size() != plan_.target;
            const bool carry = plan_.carried != Carried::kAsTheyAre && (scaled || plan_.request.rotate);
            std::optional<double> fill = plan_.dataFill;
            if (carry) {
                rows_ = std::make_unique<CarriedRows>(rows_.release(), plan_.carried, false);
                if (fill && plan_.carried == Carried::kSigned16)
                    fill = *fill + 32768;
            }
            resample(rows_, plan_.target, plan_.request.kernel, plan_.raw, fill, in, placed_);
            if (plan_.request.rotate)
                turn(rows_, *plan_.request.rotate, placed_, plan_.raw, fill);
            if (carry) {
                rows_ = std::make_unique<CarriedRows>(rows_.release(), plan_.carried, true);
                if (placed_.corners && plan_.carried == Carried::kSigned16)
                    placed_.corners = *placed_.corners - 32768;
            }
            keepTheLook();
        });
        const std::string& out = plan_.request.out;
        if (out == "-") {
            guarded(in, [&] { writeRaw(*rows_); });
            return;
        }
        const bool progress = plan_.request.progress || ::isatty(STDERR_FILENO) == 1;
        writeFile(out, rows_.release(), in, source_, placed_, progress);
    }

private:
    /// The frame, or the reduced frame the plan names.
    FileReadDescriptor& from()
    {
        if (plan_.reducedFrame < 0)
            return source_;
        if (!reduced_) {
            reduced_ = std::make_unique<FileReadDescriptor>(source_);
            if (!reduced_->setFrame(plan_.reducedFrame))
                throw Failure{plan_.request.in, "there is no frame " + std::to_string(plan_.reducedFrame)};
        }
        return *reduced_;
    }

    /// The rows of the area, in the pixels of the frame read, widened to whole pixels. The whole frame streams
    /// straight from the file; anything else takes the pool's image.
    void read()
    {
        FileReadDescriptor& frame = from();
        const std::string& in = plan_.request.in;
        const bool whole = !plan_.request.region && frame.dataOrientation() == kOrientationNormal;
        if (plan_.level) {
            rows_.reset(frame.scaledRead(plan_.level->scale, plan_.request.kernel));
            if (rows_ == nullptr || rows_->size() != plan_.level->size)
                throw Failure{in, "the frame cannot be read at this scale"};
            placed_.takeLevel(plan_.level->levels, plan_.level->first.x, plan_.level->first.y);
            return;
        }
        if (&frame == &source_ && whole && !plan_.ownTiles) {
            rows_.reset(frame.read());
            if (rows_ == nullptr)
                throw Failure{in, "the frame cannot be read"};
            placed_.takeArea(0, 0, 1, 1);
            return;
        }
        Size size;
        frame.getOrientedSize(size);
        const Size& full = plan_.full;
        const Offset& at = plan_.at;
        const double kx = static_cast<double>(size.width) / full.width;
        const double ky = static_cast<double>(size.height) / full.height;
        const int x0 = static_cast<int>(std::floor(at.x * kx)), y0 = static_cast<int>(std::floor(at.y * ky));
        const int x1 =
            std::max(x0 + 1, std::min(size.width, static_cast<int>(std::ceil((at.x + plan_.region.width) * kx))));
        const int y1 =
            std::max(y0 + 1, std::min(size.height, static_cast<int>(std::ceil((at.y + plan_.region.height) * ky))));
        placed_.takeArea(x0, y0, kx, ky);
        if (&frame != &source_ && x0 == 0 && y0 == 0 && x1 == size.width && y1 == size.height &&
            frame.dataOrientation() == kOrientationNormal) {
            rows_.reset(frame.read());
        } else {
            image_ = MurOvinSession::GetImage(&frame);
            if (image_ == nullptr)
                throw Failure{in, "the image cannot be loaded"};
            rows_.reset(image_->read(Size(x1 - x0, y1 - y0), Offset(x0, y0)));
        }
        if (rows_ == nullptr)
            throw Failure{in, "the frame cannot be read"};
    }

    /// A bitonal image marks black with its set bits, so the gray rows that scaling makes of it come out as a
    /// negative; inverting them keeps the picture's look.
    void keepTheLook()
    {
        const DataModel& model = *rows_->dataModel();
        if (source_.dataModel()->dataModelType() == DataModel::kModelBitonal &&
            model.dataModelType() == DataModel::kModelGray && DataModel::bitsPerPixel(model.bitsPerPixel()) == 8)
            rows_ = std::make_unique<InternalFilters::Invert>(rows_.release());
    }

    const Plan& plan_;
    FileReadDescriptor& source_;
    std::unique_ptr<FileReadDescriptor> reduced_;
    Image* image_ = nullptr;
    std::unique_ptr<RowProviderInterface> rows_;
    Placement placed_;
};

int runConvert(int argc, char** argv)
{
    const Request request = parseConvert(argc, argv);
    startLibrary();
    auto descriptor = openFrame(request.in, request.frame);
    const Plan plan = makePlan(request, *descriptor);
    Conversion conversion(plan, *descriptor);
    conversion.carryOut();
    return 0;
}

} // namespace

const Verb convert{"convert", convertUsage, runConvert};

} // namespace SampleHost
