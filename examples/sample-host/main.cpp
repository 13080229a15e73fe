// sample-host: describes an image file, or converts it to another format, through the host interface.
//
//   sample-host info FILE [--frame N]
//   sample-host convert IN OUT [--frame N] [--region X,Y,W,H] [--scale S] [--kernel K] [--rotate DEGREES]
//                              [--progress]
//   sample-host [COMMAND] --help
//
// A conversion takes the region, scales it and turns it clockwise, in that order, all on the upright picture: a
// frame stored in another orientation is read upright. A reduced read comes from the file's smallest
// reduced-resolution frame that still holds the pixels asked for. Elevations and other plain data are scaled and
// turned as data.
//
// The written image carries the source's georeference moved to the written pixels, each of which lies where its
// sample was taken from: a kernel centres written sample i on source sample i x in / out, so the first samples
// of the two coincide and a scaled image's ground may differ from the source's by a fraction of a pixel. It is
// kept inside the file where the format holds one (the writer offers its own georeference to fill, with the EPSG
// codes where the source has them), else in a world file beside it. A turned image keeps its georeference when its
// pixels stay square on the ground, and is written without one otherwise.
//
// Every failure is one line on standard error that names the file and a reason a person can act on: the system's
// where it has one, else what the host finds out itself, with the library's own text where that says more.
// A write shows its progress on standard error, as a line of percentages that ends at 100%, when that is a
// terminal or with --progress.
//
// Exit status: 0 on success and for --help, 1 on failure, 2 on wrong usage.

#include <mur/MurException.h>
#include <ovin/base/FileSpecifier.h>
#include <ovin/base/OVINException.h>
#include <ovin/base/StringBuffer.h>
#include <ovin/codec/FileDescriptorException.h>
#include <ovin/codec/FileReadDescriptor.h>
#include <ovin/codec/FileWriteDescriptor.h>
#include <ovin/codec/FormatCodecCorrelation.h>
#include <ovin/codec/FormatCodecException.h>
#include <ovin/codec/FormatCodecImageProperties.h>
#include <ovin/codec/FormatCodecPropertySets.h>
#include <ovin/codec/ImageFormatCodec.h>
#include <ovin/codec/WriteImageFileInterface.h>
#include <ovin/filters/point/ColorFilters.h>
#include <ovin/georef/FormatCodecExternalCorrelation.h>
#include <ovin/georef/FormatCodecWorldCorrelation.h>
#include <ovin/host/MurOvinSession.h>
#include <ovin/image/Image.h>
#include <ovin/pixel/DataBuffer.h>
#include <ovin/pixel/DataModel.h>
#include <ovin/rows/ImageFilter.h>
#include <ovin/rows/RowProviderInterface.h>
#include <ovin/session/OVINSettingsInterface.h>
#include <ovin/session/ProgressCallbackInterface.h>
#include <ovin/transform/OrientedRotate.h>
#include <ovin/transform/ResampleFactory.h>
#include <ovin/transform/Rotate.h>

#include "placement.h"
#include "variant.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>
#include <new>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

using namespace Ovin;

/// A failure to report: the file it concerns and why.
struct Failure {
    std::string file;
    std::string reason;
};

/// Wrong usage of the command line.
struct Usage {
    std::string reason;
};

/// A request for the usage of `command`, or of every command when it is empty.
struct Help {
    std::string command;
};

const char* const infoUsage = "usage: sample-host info FILE [--frame N]\n"
                              "  Describes one frame of FILE: its size, pixel layout and georeference.\n"
                              "  --frame N          the frame to describe, counted from 0 (default 0)\n";
const char* const convertUsage =
    "usage: sample-host convert IN OUT [--frame N] [--region X,Y,W,H] [--scale S] [--kernel K]\n"
    "                           [--rotate DEGREES] [--progress]\n"
    "  Writes a frame of IN, or part of it, as OUT in the format of OUT's extension (tif, tiff, png, jpg,\n"
    "  jpeg, dem, jp2, j2k and the other JPEG 2000 ones), with its georeference moved along; OUT - writes\n"
    "  raw rows to standard output.\n"
    "  --frame N          the frame to read, counted from 0 (default 0)\n"
    "  --region X,Y,W,H   the part to take: W by H pixels from column X and row Y of the upright frame\n"
    "  --scale S          the factor to scale it by (default 1)\n"
    "  --kernel K         the scaling kernel: nearest, triangle (default), cubic, bell, bspline, lanczos3\n"
    "                     or mitchell, applied as it is to the whole frame and to a region alike (from a\n"
    "                     reduced-resolution frame of the file when one holds the pixels asked for)\n"
    "  --rotate DEGREES   the angle to turn it by, clockwise\n"
    "  --progress         show the write's progress on standard error; on by default when that is a terminal\n";

const char* const kernelNames[] = {"nearest", "triangle", "cubic", "bell", "bspline", "lanczos3", "mitchell"};

/// The usage of `command`, or of every command for another word.
std::string usageOf(const std::string& command)
{
    if (command == "info")
        return infoUsage;
    if (command == "convert")
        return convertUsage;
    return std::string(infoUsage) + convertUsage + "usage: sample-host [COMMAND] --help\n";
}

std::string text(const StringBuffer& buffer)
{
    if (buffer.data() == nullptr)
        return {};
    return std::string(reinterpret_cast<const char*>(buffer.data()), static_cast<size_t>(buffer.numDataBytes()));
}

std::string text(const wchar_t* wide)
{
    std::string out;
    for (; wide != nullptr && *wide != 0; ++wide)
        out += *wide < 128 ? static_cast<char>(*wide) : '?';
    return out;
}

std::wstring wide(const std::string& narrow)
{
    std::wstring out(narrow.size() + 1, L'\0');
    size_t count = std::mbstowcs(out.data(), narrow.c_str(), out.size());
    if (count == static_cast<size_t>(-1))
        throw Failure{narrow, "the name cannot be converted"};
    out.resize(count);
    return out;
}

FileSpecifier pathOf(const std::string& path)
{
    return FileSpecifier(AsciiStringBuffer(path.c_str()), FileSpecifier::kPath);
}

/// Runs `body`, turning the library's exceptions into failures that name `file`.
template <typename Body> auto guarded(const std::string& file, Body body) -> decltype(body())
{
    try {
        return body();
    } catch (OVINException* exception) {
        std::string reason = text(exception->getMessage());
        delete exception;
        throw Failure{file, reason.empty() ? "the library failed" : reason};
    } catch (MurException* exception) {
        std::string reason = text(exception->GetMessage());
        exception->Release();
        throw Failure{file, reason.empty() ? "the library failed" : reason};
    } catch (const std::bad_alloc&) {
        throw Failure{file, "memory ran out"};
    }
}

int parseInt(const std::string& option, const char* value)
{
    char* end = nullptr;
    long number = std::strtol(value, &end, 10);
    if (end == value || *end != 0 || number < 0 || number > 0x7fffffff)
        throw Usage{option + " takes a whole number, not \"" + value + "\""};
    return static_cast<int>(number);
}

struct Options {
    std::vector<std::string> operands;
    int frame = 0;
    std::optional<std::vector<int>> region; // x, y, width, height
    double scale = 1.0;
    Resample::FilterTypes kernel = Resample::kTriangle;
    std::optional<double> rotate; // degrees, clockwise
    bool progress = false;
};

Options parse(int argc, char** argv, bool converting)
{
    Options options;
    for (int i = 2; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--help" || argument == "-h")
            throw Help{argv[1]};
        if (argument.size() < 2 || argument.compare(0, 2, "--") != 0) {
            options.operands.push_back(argument);
            continue;
        }
        if (converting && argument == "--progress") {
            options.progress = true;
            continue;
        }
        if (i + 1 >= argc)
            throw Usage{argument + " needs a value"};
        const char* value = argv[++i];
        if (argument == "--frame") {
            options.frame = parseInt(argument, value);
        } else if (converting && argument == "--region") {
            std::vector<int> numbers;
            std::string rest = value;
            size_t start = 0;
            while (true) {
                size_t comma = rest.find(',', start);
                numbers.push_back(parseInt(argument, rest.substr(start, comma - start).c_str()));
                if (comma == std::string::npos)
                    break;
                start = comma + 1;
            }
            if (numbers.size() != 4 || numbers[2] == 0 || numbers[3] == 0)
                throw Usage{"--region takes X,Y,W,H with a width and height of at least 1"};
            options.region = numbers;
        } else if (converting && argument == "--scale") {
            char* end = nullptr;
            options.scale = std::strtod(value, &end);
            if (end == value || *end != 0 || !std::isfinite(options.scale) || options.scale <= 0)
                throw Usage{std::string("--scale takes a positive number, not \"") + value + "\""};
        } else if (converting && argument == "--kernel") {
            const auto* known = std::find_if(std::begin(kernelNames), std::end(kernelNames),
                                             [&](const char* name) { return std::strcmp(value, name) == 0; });
            if (known == std::end(kernelNames))
                throw Usage{std::string("unknown kernel \"") + value +
                            "\"; the kernels are nearest, triangle, cubic, bell, bspline, lanczos3 and mitchell"};
            options.kernel = static_cast<Resample::FilterTypes>(known - std::begin(kernelNames));
        } else if (converting && argument == "--rotate") {
            char* end = nullptr;
            double degrees = std::strtod(value, &end);
            if (end == value || *end != 0 || !std::isfinite(degrees))
                throw Usage{std::string("--rotate takes a number of degrees, not \"") + value + "\""};
            options.rotate = degrees;
        } else {
            throw Usage{"unknown option " + argument};
        }
    }
    if (options.operands.size() != (converting ? 2u : 1u))
        throw Usage{converting ? "convert takes an input and an output" : "info takes one file"};
    return options;
}

/// The name of the format that `codec` reads, from the extensions that the session gives it.
std::string formatOf(const ImageFormatCodec* codec)
{
    static const std::pair<const wchar_t*, const char*> formats[] = {
        {L"a.tif", "TIFF"}, {L"a.png", "PNG"}, {L"a.jpg", "JPEG"},      {L"a.dem", "DEM"},
        {L"a.sid", "SID"},  {L"a.ecw", "ECW"}, {L"a.jp2", "JPEG 2000"},
    };
    for (const auto& [name, format] : formats)
        if (codec != nullptr && MurOvinSession::GetFormatCodec(name) == codec)
            return format;
    return "image";
}

/// Why no codec reads `file`, a file of `format` whose codec doubts its variant, from what its header says.
std::string refusal(const std::string& file, const std::string& format)
{
    const Variant header = variantOf(file, format);
    if (!header.words.empty())
        return header.words + " that no codec reads";
    // The TIFF codec doubts a file whose first directory cannot be read as well as one of a variant it does not
    // read.
    if (format == "TIFF")
        return "a damaged TIFF file: its first directory cannot be read";
    return "a " + format + " file of a variant that no codec reads";
}

/// Opens the file and selects the frame. The library tells a file that no codec reads only from one that it
/// cannot open; the reason a person can act on is found here first.
std::unique_ptr<FileReadDescriptor> openFrame(const std::string& file, int frame)
{
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0)
        throw Failure{file, std::strerror(errno)};
    if (S_ISDIR(status.st_mode))
        throw Failure{file, "this is a folder, not an image file"};
    if (::access(file.c_str(), R_OK) != 0)
        throw Failure{file, std::strerror(errno)};
    return guarded(file, [&] {
        const ImageFormatCodec* codec = nullptr;
        const int answer = FileReadDescriptor::findImageFileCodec(pathOf(file), codec);
        if (codec == nullptr || answer == 2)
            throw Failure{file, "not an image in any format that is read (TIFF, PNG, JPEG, DEM, JPEG 2000, SID)"};
        const std::string format = formatOf(codec);
        if (answer == 3) {
            // The JPEG decoder fails on the header of a precision or coding process that it does not read.
            const Variant header = variantOf(file, format);
            throw Failure{file, header.unread ? header.words + " that no codec reads"
                                              : "a damaged " + format + " file: its header cannot be read"};
        }
        // A codec that doubts the variant (1) may still read it, as the session's own choice would; only when no
        // frame of it can then be read does the host look at its header for the variant.
        std::unique_ptr<FileReadDescriptor> descriptor;
        try {
            descriptor = std::make_unique<FileReadDescriptor>(pathOf(file), codec);
        } catch (FileDescriptorException* exception) {
            delete exception;
            throw Failure{file, answer == 1 ? refusal(file, format) : "the " + format + " codec cannot open it"};
        } catch (FormatCodecException* exception) {
            const std::string message = text(exception->getMessage());
            delete exception;
            throw Failure{file, answer == 1 ? refusal(file, format) : "a damaged " + format + " file: " + message};
        }
        const int frames = descriptor->numFrames();
        if (frames == 0)
            throw Failure{file,
                          answer == 1 ? refusal(file, format) : "a " + format + " file with no frame that is read"};
        if (frame >= frames)
            throw Failure{file, "there is no frame " + std::to_string(frame) + ": the file has " +
                                    (frames == 1 ? "only frame 0" : "frames 0 to " + std::to_string(frames - 1))};
        // A frame whose pixel layout has no model is refused, and the descriptor keeps none.
        if (!descriptor->setFrame(frame) || descriptor->dataModel() == nullptr)
            throw Failure{file, "frame " + std::to_string(frame) + " is of a pixel layout that is not read"};
        return descriptor;
    });
}

const char* modelName(const DataModel& model)
{
    switch (model.dataModelType()) {
    case DataModel::kModelData: return "data";
    case DataModel::kModelPalette: return "palette";
    case DataModel::kModelBitonal: return "bitonal";
    case DataModel::kModelGray:
    case DataModel::kModelGray16i:
    case DataModel::kModelGray16f:
    case DataModel::kModelGray32f: return "gray";
    default: return "rgb";
    }
}

/// The frame's georeference, when it has a valid one; the caller owns it.
std::unique_ptr<FormatCodecCorrelation> georeferenceOf(const FileReadDescriptor& descriptor)
{
    std::unique_ptr<FormatCodecPropertyInterface> property(descriptor.getProperty(kPropertyCorrelation));
    auto* correlation = dynamic_cast<FormatCodecCorrelation*>(property.get());
    if (correlation == nullptr || !correlation->isValid())
        return nullptr;
    (void)property.release();
    return std::unique_ptr<FormatCodecCorrelation>(correlation);
}

/// The name of a georeference's units.
const char* unitsName(FormatCodecCorrelation::Units units)
{
    switch (static_cast<int>(units)) {
    case 3: return "centimetres";
    case 4: return "metres";
    case 6: return "inches";
    case 7: return "feet";
    case 8: return "US survey feet";
    case 23: return "radians";
    case 24: return "arc-seconds";
    case 25: return "degrees";
    default: return "unknown";
    }
}

int info(const Options& options)
{
    const std::string& file = options.operands[0];
    auto descriptor = openFrame(file, options.frame);
    guarded(file, [&] {
        Size size;
        descriptor->getOrientedSize(size);
        const DataModel& model = *descriptor->dataModel();
        std::printf("frames: %d\nwidth: %d\nheight: %d\norientation: %d\nmodel: %s\nbits: %d\nbits-used: %d\n",
                    descriptor->numFrames(), size.width, size.height, static_cast<int>(descriptor->dataOrientation()),
                    modelName(model), DataModel::bitsPerPixel(model.bitsPerPixel()), model.bitsUsedPerPixel());
        if (auto correlation = georeferenceOf(*descriptor)) {
            Point3d origin;
            Vector2d scale, resolution;
            double rotation = 0;
            FormatCodecCorrelation::Units units = FormatCodecCorrelation::kUnitsNone;
            correlation->getInsertionPoint(origin);
            correlation->getScale(scale);
            correlation->getResolution(resolution);
            correlation->getRotation(rotation);
            correlation->getResolutionUnits(units);
            std::printf("origin: %.17g %.17g (the outer lower-left corner of the upright image)\n"
                        "pixel-size: %.17g %.17g\nrotation: %.17g\nunits: %d (%s)\n",
                        origin.x, origin.y, scale.x * resolution.x, scale.y * resolution.y, rotation,
                        static_cast<int>(units), unitsName(units));
            auto* geo = dynamic_cast<FormatCodecGeoCorrelation*>(correlation.get());
            if (geo != nullptr && geo->hasHorizontalEPSGCode()) {
                int code = 0;
                geo->getHorizontalEPSGCode(code);
                std::printf("epsg: %d\n", code);
            }
        }
    });
    return 0;
}

/// Writes the rows to standard output after a line with their width, height and bits per pixel.
void writeRaw(RowProviderInterface& rows)
{
    Size size = rows.size();
    std::printf("%d %d %d\n", size.width, size.height, DataModel::bitsPerPixel(rows.dataModel()->bitsPerPixel()));
    DataBuffer row(rows.bytesPerRow());
    // Rows come padded to whole words; only the bytes that hold pixels are written, and the bits of the last byte
    // past the last pixel, which nothing set, are written as 0.
    const size_t bits = static_cast<size_t>(size.width) * DataModel::bitsPerPixel(rows.dataModel()->bitsPerPixel());
    const size_t bytes = (bits + 7) / 8;
    const auto lastByteMask = static_cast<unsigned char>(bits % 8 == 0 ? 0xff : 0xff << (8 - bits % 8));
    while (rows.rowsRemaining() > 0) {
        rows.getNextRow(row);
        if (bytes > 0)
            row.dataPtr()[bytes - 1] &= lastByteMask;
        if (std::fwrite(row.dataPtr(), 1, bytes, stdout) != bytes)
            throw Failure{"-", "standard output cannot be written"};
    }
    if (std::fflush(stdout) != 0)
        throw Failure{"-", "standard output cannot be written"};
}

/// The georeference of the written image: every written pixel corner is taken back through `placed` to the
/// source, whose lower left corner is the insertion point and whose pixels step by `column` and `row` on the
/// ground. Null when the written pixels are not square on the ground, which the georeference cannot say.
std::unique_ptr<FormatCodecCorrelation> movedGeoreference(std::unique_ptr<FormatCodecCorrelation> correlation,
                                                          const Placement& placed, Size written, Vector2d column,
                                                          Vector2d row)
{
    Point3d origin;
    Vector2d scale, resolution;
    correlation->getInsertionPoint(origin);
    correlation->getScale(scale);
    correlation->getResolution(resolution);
    auto ground = [&](double u, double v) {
        const Affine::Point at = placed.toSource(u, v);
        const double y = at.y - placed.sourceHeight;
        return Point2d(origin.x + at.x * column.x + y * row.x, origin.y + at.x * column.y + y * row.y);
    };
    const Point2d lowerLeft = ground(0, written.height);
    if (placed.toSource.keepsAxes()) {
        // The pixels keep the source's axes: they only move and grow.
        correlation->setInsertionPoint(Point3d(lowerLeft.x, lowerLeft.y, origin.z));
        correlation->setScale(Vector2d(scale.x * placed.toSource.a, scale.y * placed.toSource.e));
        return correlation;
    }
    if (resolution.x == 0 || resolution.y == 0)
        return nullptr;
    Point2d corner = ground(0, 0), right = ground(1, 0), below = ground(0, 1);
    Vector2d along(right.x - corner.x, right.y - corner.y), down(below.x - corner.x, below.y - corner.y);
    double turn = std::atan2(along.y, along.x);
    Vector2d square(std::sin(turn) * down.length(), -std::cos(turn) * down.length());
    if ((down - square).length() > 1e-9 * std::max(1.0, down.length()))
        return nullptr;
    correlation->setInsertionPoint(Point3d(lowerLeft.x, lowerLeft.y, origin.z));
    correlation->setScale(Vector2d(along.length() / resolution.x, down.length() / resolution.y));
    correlation->setRotation(turn);
    return correlation;
}

/// The source's georeference moved to the written image, each of whose pixels `placed` takes back to the source.
std::unique_ptr<FormatCodecCorrelation> placedGeoreference(const FileReadDescriptor& source, const Placement& placed,
                                                           Size written)
{
    auto correlation = georeferenceOf(source);
    if (!correlation)
        return nullptr;
    Point3d origin;
    Vector2d scale, resolution;
    double rotation = 0;
    correlation->getInsertionPoint(origin);
    correlation->getScale(scale);
    correlation->getResolution(resolution);
    correlation->getRotation(rotation);
    // Ground steps of one column to the right and of one row down.
    double along = scale.x * resolution.x, down = scale.y * resolution.y;
    double columnX = std::cos(rotation) * along, columnY = std::sin(rotation) * along;
    double rowX = std::sin(rotation) * down, rowY = -std::cos(rotation) * down;
    // A georeference of pixel centres moves half a pixel up and to the left first, to the corners of the pixels,
    // so that the written image's pixels, whatever their size, are placed by their corners.
    auto* geo = dynamic_cast<FormatCodecGeoCorrelation*>(correlation.get());
    FormatCodecGeoCorrelation::PixelType pixelType = FormatCodecGeoCorrelation::kPixelTypeUnset;
    if (geo != nullptr)
        geo->getPixelType(pixelType);
    if (pixelType == FormatCodecGeoCorrelation::kPixelIsPoint) {
        origin.x -= 0.5 * (columnX + rowX);
        origin.y -= 0.5 * (columnY + rowY);
        correlation->setInsertionPoint(origin);
        geo->setPixelType(FormatCodecGeoCorrelation::kPixelIsArea);
    }
    return movedGeoreference(std::move(correlation), placed, written, {columnX, columnY}, {rowX, rowY});
}

/// Removes what a failed write left at `path`; a device, pipe or link named as the output stays where it is.
void removeRegularFile(const std::string& path)
{
    struct stat status {};
    if (::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode))
        ::unlink(path.c_str());
}

/// Copies `from`'s georeference into `to`, which may be of another class: the map placement always, and the
/// coordinate system where both can hold one. `name` describes an image whose source describes none.
void fillGeoreference(FormatCodecCorrelation& to, const FormatCodecCorrelation& from, Size written,
                      const std::string& name)
{
    Point3d origin;
    Vector2d vector;
    double rotation = 0;
    FormatCodecCorrelation::Units units = FormatCodecCorrelation::kUnitsNone;
    from.getInsertionPoint(origin);
    to.setInsertionPoint(origin);
    // The pixel size goes over as the resolution alone, which every writer reads.
    Vector2d scale;
    from.getScale(scale);
    from.getResolution(vector);
    to.setScale(Vector2d(1, 1));
    to.setResolution(Vector2d(scale.x * vector.x, scale.y * vector.y));
    from.getRotation(rotation);
    to.setRotation(rotation);
    from.getResolutionUnits(units);
    to.setResolutionUnits(units);
    auto* target = dynamic_cast<FormatCodecGeoCorrelation*>(&to);
    if (target == nullptr)
        return;
    target->setImageSize(written);
    auto* geo = dynamic_cast<const FormatCodecGeoCorrelation*>(&from);
    StringBuffer description;
    if (geo != nullptr) {
        int code = 0;
        FormatCodecGeoCorrelation::PixelType pixelType = FormatCodecGeoCorrelation::kPixelTypeUnset;
        geo->getPixelType(pixelType);
        target->setPixelType(pixelType);
        geo->getHorizontalEPSGCode(code);
        target->setHorizontalEPSGCode(code);
        geo->getVerticalEPSGCode(code);
        target->setVerticalEPSGCode(code);
        if (geo->hasVerticalUnits()) {
            geo->getVerticalUnits(units);
            target->setVerticalUnits(units);
        }
        if (geo->hasVerticalResolution()) {
            double resolution = 0;
            const_cast<FormatCodecGeoCorrelation*>(geo)->getVerticalResolution(resolution);
            target->SetVerticalResolution(resolution);
        }
        if (geo->hasGeoDescription())
            geo->getGeoDescription(description);
        std::vector<GeoKey> keys;
        geo->getGeoKeys(keys);
        target->setGeoKeys(keys);
        target->setGeoKeysRevision(geo->getGeoKeysRevision());
    }
    if (description.numDataBytes() == 0)
        description = AsciiStringBuffer(name.c_str());
    target->setGeoDescription(description);
}

/// Offers the writer every property of the source but its georeferences, which `placeGeoreference` moves, and its
/// compression, which is the source's own: the written file keeps the codec's. A property the writer refuses is
/// left at the writer's default.
void copyProperties(FileWriteDescriptor& writer, const FileReadDescriptor& source)
{
    std::unique_ptr<FormatCodecPropertySetIterator> properties(source.newPropertySetIterator());
    if (!properties)
        return;
    for (properties->start(); !properties->endOfList(); properties->step()) {
        const FormatCodecPropertyInterface* property = properties->openProperty();
        if (property != nullptr && property->getIdentifier() != kPropertyCorrelation &&
            property->getIdentifier() != kPropertyCorrelationSet && property->getIdentifier() != kPropertyCompression &&
            dynamic_cast<const FormatCodecCorrelation*>(property) == nullptr)
            (void)writer.setProperty(property);
        properties->closeProperty();
    }
}

/// The side file that `correlation` names, or an empty text when it is kept in the image file.
std::string sideFileOf(const FormatCodecCorrelation& correlation)
{
    auto* external = dynamic_cast<const FormatCodecExternalCorrelationInterface*>(&correlation);
    if (external == nullptr)
        return {};
    FileSpecifier side;
    external->getFileSpecifier(side);
    return text(side.string());
}

/// Whether a georeference names a coordinate system: a code, or the keys that define one.
bool namesCoordinateSystem(const FormatCodecCorrelation& correlation)
{
    auto* geo = dynamic_cast<const FormatCodecGeoCorrelation*>(&correlation);
    return geo != nullptr && (geo->hasGeoKeys() || geo->hasHorizontalEPSGCode());
}

/// Hands the writer the moved georeference `moved`. The write frame's own georeference comes first: the writer
/// fills it in the file. An image of the source's format takes the source's georeference class as it is; every
/// other writer gets a world file. Returns the side file written beside the image, if any; `lacks` becomes what
/// the copy then lacks of the source's coordinate system, and why, or stays empty.
std::string placeGeoreference(FileWriteDescriptor& writer, const FormatCodecCorrelation& moved, bool sameCodec,
                              const std::string& out, Size written, const std::string& name, std::string& lacks)
{
    const std::string format = formatOf(writer.formatCodec());
    const bool system = namesCoordinateSystem(moved);
    std::unique_ptr<FormatCodecPropertyInterface> offered(writer.getProperty(kPropertyCorrelation));
    auto* own = dynamic_cast<FormatCodecCorrelation*>(offered.get());
    const bool inFile = own != nullptr && sideFileOf(*own).empty();
    if (inFile) {
        fillGeoreference(*own, moved, written, name);
        if (writer.setProperty(own)) {
            // TIFF and JPEG 2000 files hold the definition whole; other files hold codes and units.
            auto* geo = dynamic_cast<const FormatCodecGeoCorrelation*>(&moved);
            if (geo != nullptr && geo->hasGeoKeys() && format != "TIFF" && format != "JPEG 2000")
                lacks = "the coordinate system is kept only as far as a code and units say it: " + format +
                        " files hold no other definition";
            return {};
        }
    }
    if (sameCodec && writer.setProperty(&moved))
        return {};
    // A side file: the writer's own entry when it offers one, else a world file beside the image.
    std::unique_ptr<FormatCodecCorrelation> side;
    if (own != nullptr && !inFile) {
        (void)offered.release();
        side.reset(own);
    } else {
        side = std::make_unique<FormatCodecWorldCorrelation>(pathOf(out));
    }
    fillGeoreference(*side, moved, written, name);
    if (!writer.setProperty(side.get())) {
        lacks = "no georeference is written: the " + format + " writer takes none, in the file or beside it";
        return {};
    }
    std::string sideFile = sideFileOf(*side);
    if (system && dynamic_cast<const FormatCodecWorldCorrelation*>(side.get()) != nullptr)
        lacks = "the coordinate system is not kept, only the place, in " + sideFile + ": " +
                (inFile ? "the " + format + " writer refuses this georeference" : format + " files hold none");
    return sideFile;
}

/// The folder that holds the file `path` names.
std::string folderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

/// Why no file can be made at `out`, as far as that shows before writing; empty when nothing is in the way.
std::string outputProblem(const std::string& out)
{
    const std::string folder = folderOf(out);
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0)
        return "its folder " + folder + " cannot be used: " + std::strerror(errno);
    if (!S_ISDIR(status.st_mode))
        return folder + " is not a folder";
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return "its folder " + folder + " cannot be written: " + std::strerror(errno);
    if (::stat(out.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
        return "this is a folder";
    return {};
}

/// The system's reason, where one shows, why writing to `out` failed: `error` is errno after the write.
std::string systemReason(const std::string& out, int error)
{
    struct statvfs disk {};
    if (error == ENOSPC || (::statvfs(folderOf(out).c_str(), &disk) == 0 && disk.f_bavail == 0))
        return std::strerror(ENOSPC);
    switch (error) {
    case EDQUOT:
    case EFBIG:
    case EIO:
    case EROFS: return std::strerror(error);
    default: return {};
    }
}

/// Whether making the rows that a writer pulls failed, and why: that is the input's failure, not the output's.
struct InputFailure {
    bool failed = false;
    std::string reason;
};

/// Passes the rows through to a writer, noting in `failure` when making them fails. Takes the rows over.
class InputRows final : public ImageFilter {
public:
    InputRows(RowProviderInterface* rows, InputFailure& failure) : failure_(failure)
    {
        connectInput(rows);
        init(rows->size());
    }
    void getNextRow(DataBuffer& row) override
    {
        try {
            input(0)->getNextRow(row);
        } catch (OVINException* exception) {
            // A codec that fails while it decodes found the file damaged; other failures, such as swap files
            // that cannot be written, say what they are.
            const std::string message = text(exception->getMessage());
            failure_.failed = true;
            if (dynamic_cast<FormatCodecException*>(exception) != nullptr)
                failure_.reason = "the image is damaged" + (message.empty() ? std::string() : ": " + message);
            else
                failure_.reason = message.empty() ? "the image cannot be read" : message;
            throw;
        }
    }
    int rowsRemaining() override { return input(0)->rowsRemaining(); }

private:
    InputFailure& failure_;
};

/// Shows a write's progress on standard error as a line of percentages that ends at 100%; on a terminal the
/// line is drawn again in place at each step.
class ProgressLine final : public ProgressCallbackInterface {
public:
    ProgressLine(int rows, bool terminal) : rows_(rows), terminal_(terminal) {}
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;
    ~ProgressLine() override
    {
        if (shown_ >= 0 && shown_ < 100)
            std::fputc('\n', stderr);
    }
    bool reportProgress(int done, int total) override
    {
        // Other work, such as tiles loaded on the way, reports through the same callback with a total of its own.
        if (total == rows_ && done >= 0)
            show(done >= total ? 100 : static_cast<int>(100LL * done / total));
        return true;
    }
    /// The write is complete.
    void finish() { show(100); }

private:
    void show(int percent)
    {
        if (percent <= shown_)
            return;
        if (terminal_) {
            std::fprintf(stderr, "\r%3d%%", percent);
        } else {
            for (; next_ <= percent; next_ += 10)
                std::fprintf(stderr, next_ == 0 ? "%d%%" : " %d%%", next_);
        }
        shown_ = percent;
        if (percent == 100)
            std::fputc('\n', stderr);
        std::fflush(stderr);
    }

    const int rows_;
    const bool terminal_;
    int shown_ = -1;
    int next_ = 0;
};

/// Registers `line` as the session's progress callback for as long as it lives.
class ProgressShown {
public:
    explicit ProgressShown(ProgressLine* line)
        : session_(line != nullptr ? MurOvinSession::GetOvinSession() : nullptr),
          before_(session_ != nullptr ? session_->registerProgressCallback(line) : nullptr)
    {}
    ProgressShown(const ProgressShown&) = delete;
    ProgressShown& operator=(const ProgressShown&) = delete;
    ~ProgressShown()
    {
        if (session_ != nullptr)
            session_->registerProgressCallback(before_);
    }

private:
    OVINSettingsInterface* session_;
    ProgressCallbackInterface* before_;
};

/// Writes the rows to `out` with the codec of its extension and its default settings, carrying the source's
/// properties and its georeference moved to the written image over, and shows the progress when asked. On failure
/// neither the image nor its side file is left behind, and a failure of the rows is blamed on the input, `in`.
void writeFile(const std::string& out, RowProviderInterface* rowsIn, const std::string& in, FileReadDescriptor& source,
               const Placement& placed, bool progress)
{
    InputFailure inputFailure;
    std::unique_ptr<RowProviderInterface> rows = std::make_unique<InputRows>(rowsIn, inputFailure);
    ImageFormatCodec* codec = guarded(out, [&] { return MurOvinSession::GetFormatCodec(wide(out).c_str()); });
    if (codec == nullptr)
        throw Failure{out, "no codec writes files of this extension (tif, tiff, png, jpg, jpeg, dem, jp2, j2k and the "
                           "other JPEG 2000 ones)"};
    if (std::unique_ptr<WriteImageFileInterface>(codec->writeImage()) == nullptr)
        throw Failure{out, "this build writes no files of this format"};
    if (std::string problem = outputProblem(out); !problem.empty())
        throw Failure{out, problem};
    Size written = rows->size();
    std::string sideFile;
    std::string lacks;
    bool started = false;
    // A file that was there before is the writer's to keep or to replace whole; only what this write made goes.
    auto exists = [](const std::string& path) {
        struct stat status {};
        return ::lstat(path.c_str(), &status) == 0;
    };
    const bool existed = exists(out);
    bool sideExisted = false;
    try {
        guarded(out, [&] {
            FileWriteDescriptor writer(codec);
            if (!writer.setFileSpecifier(pathOf(out))) {
                struct stat status {};
                throw Failure{out, ::stat(out.c_str(), &status) == 0
                                       ? "the file exists, and " + formatOf(codec) + " files are not written over"
                                       : "the " + formatOf(codec) + " codec refuses this name"};
            }
            // A TIFF file is made as soon as it is named.
            started = true;
            if (!writer.createImageFrame(*rows->dataModel(), written))
                throw Failure{out, "the codec cannot write an image of this layout"};
            copyProperties(writer, source);
            // A turn that leaves the pixels slanted on the ground writes no georeference.
            auto correlation = placedGeoreference(source, placed, written);
            if (!correlation && georeferenceOf(source))
                lacks = "no georeference is written: the turned pixels are not square on the ground, which a "
                        "georeference cannot say";
            if (correlation) {
                FileSpecifier file;
                source.getFileSpecifier(file);
                std::string name = text(file.string());
                name = name.substr(name.find_last_of('/') + 1);
                sideFile =
                    placeGeoreference(writer, *correlation, codec == source.formatCodec(), out, written, name, lacks);
                sideExisted = !sideFile.empty() && exists(sideFile);
            }
            std::optional<ProgressLine> line;
            if (progress)
                line.emplace(written.height, ::isatty(STDERR_FILENO) == 1);
            const ProgressShown shown(line ? &*line : nullptr);
            // The writer reports a failed write of its own as false or as "Corrupt image file"; the system's
            // reason is sought beside it.
            errno = 0;
            bool complete = false;
            try {
                complete = writer.writeImageFrame(rows.release());
            } catch (OVINException* exception) {
                const std::string reason = inputFailure.failed ? std::string() : systemReason(out, errno);
                if (reason.empty())
                    throw;
                delete exception;
                throw Failure{out, "the image could not be written: " + reason};
            }
            if (!complete) {
                // The system's reason first, where one shows; else the writer's own.
                std::string reason = systemReason(out, errno);
                if (reason.empty()) {
                    StringBuffer cause;
                    writer.getFailureCause(cause);
                    reason = text(cause);
                }
                throw Failure{out, "the image could not be written" + (reason.empty() ? "" : ": " + reason)};
            }
            if (line)
                line->finish();
            // What the copy lacks of its source's georeference is said once the copy is made.
            if (!lacks.empty())
                std::fprintf(stderr, "sample-host: %s: %s\n", out.c_str(), lacks.c_str());
        });
    } catch (...) {
        if (started && !existed)
            removeRegularFile(out);
        if (started && !sideFile.empty() && !sideExisted)
            removeRegularFile(sideFile);
        if (inputFailure.failed)
            throw Failure{in, inputFailure.reason};
        throw;
    }
}

/// Turns `rows` clockwise by `degrees` and records in `placed` how the turned pixels map back to the upright ones.
/// Plain data, such as elevations, is turned as data.
void turn(std::unique_ptr<RowProviderInterface>& rows, double degrees, Placement& placed, bool raw)
{
    const double angle = degrees * std::numbers::pi / 180;
    const Size upright = rows->size();
    const ImagePixel fill(rows->dataModel()->pixelType());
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

/// Resamples `rows` to `size`, and records in `placed` where the resampled pixels lie; plain data, such as
/// elevations, is resampled as data.
void resample(std::unique_ptr<RowProviderInterface>& rows, Size size, Resample::FilterTypes kernel, bool raw,
              const std::string& in, Placement& placed)
{
    const Size before = rows->size();
    if (before == size)
        return;
    RowProviderInterface* resampled = nullptr;
    try {
        resampled = newResampleFilter(rows.get(), size, kernel, false, true, raw, nullptr);
    } catch (...) {
        // Whether the input went with the failed chain is not ours to know; leave it.
        (void)rows.release();
        throw;
    }
    if (resampled == nullptr)
        throw Failure{in, "the frame cannot be read at this scale"};
    if (resampled != rows.get()) {
        (void)rows.release();
        rows.reset(resampled);
    }
    const bool nearest = kernel == Resample::kNearest;
    placed.resample(before.width, before.height, size.width, size.height,
                    nearest ? Sampling::nearestColumns : Sampling::kernel,
                    nearest ? Sampling::nearestRows : Sampling::kernel);
}

int convert(const Options& options)
{
    const std::string& in = options.operands[0];
    const std::string& out = options.operands[1];
    auto descriptor = openFrame(in, options.frame);
    const bool raw = descriptor->dataModel()->dataModelType() == DataModel::kModelData;
    // Every size and place here is upright: an image of an oriented frame is upright already.
    Size full;
    descriptor->getOrientedSize(full);
    Offset at(0, 0);
    Size region = full;
    if (options.region) {
        const std::vector<int>& r = *options.region;
        if (static_cast<long long>(r[0]) + r[2] > full.width || static_cast<long long>(r[1]) + r[3] > full.height)
            throw Failure{in, "the region " + std::to_string(r[0]) + "," + std::to_string(r[1]) + "," +
                                  std::to_string(r[2]) + "," + std::to_string(r[3]) + " leaves the image, which is " +
                                  std::to_string(full.width) + " x " + std::to_string(full.height) + " pixels"};
        at = Offset(r[0], r[1]);
        region = Size(r[2], r[3]);
    }
    Size target = region;
    if (options.scale != 1.0)
        target = Size(std::max(1, static_cast<int>(std::lround(region.width * options.scale))),
                      std::max(1, static_cast<int>(std::lround(region.height * options.scale))));
    Placement placed;
    placed.sourceHeight = full.height;
    // A reduced read comes from the file's smallest reduced-resolution frame that still holds the pixels asked
    // for; its pixels cover the full frame's ground.
    std::unique_ptr<FileReadDescriptor> reduced;
    FileReadDescriptor* from = descriptor.get();
    if (options.scale < 1.0) {
        int frame = -1;
        try {
            frame = guarded(in, [&] { return reducedFrameFor(*descriptor, full, region, target); });
        } catch (const Failure&) {
            // A file whose other frames cannot be looked at is read at full resolution.
        }
        if (frame >= 0) {
            guarded(in, [&] {
                reduced = std::make_unique<FileReadDescriptor>(*descriptor);
                if (!reduced->setFrame(frame))
                    throw Failure{in, "there is no frame " + std::to_string(frame)};
            });
            from = reduced.get();
        }
    }
    Image* image = nullptr;
    // The pool's image, when one is taken, goes back to the pool however the conversion ends.
    struct Release {
        Image*& image;
        ~Release()
        {
            if (image != nullptr)
                MurOvinSession::ReleaseImage(image, true);
        }
    } release{image};
    // Deleted before the image goes back.
    std::unique_ptr<RowProviderInterface> rows;
    // A quarter turn of a file with its own tiles reads the pool's image of them in the turned order.
    const bool ownTiles = options.rotate && std::remainder(*options.rotate, 90.0) == 0 && options.scale == 1.0 &&
                          descriptor->loadMethod() == FileReadDescriptor::kMethodDirectTiles;
    guarded(in, [&] {
        if (from == descriptor.get() && !options.region && !ownTiles &&
            descriptor->dataOrientation() == kOrientationNormal) {
            // The whole frame streams straight from the file.
            rows.reset(descriptor->read());
            if (rows == nullptr)
                throw Failure{in, "the frame cannot be read"};
            placed.takeArea(0, 0, 1, 1);
            resample(rows, target, options.kernel, raw, in, placed);
            return;
        }
        // The area of the frame read, in its own pixels, widened to whole pixels.
        Size size;
        from->getOrientedSize(size);
        const double kx = static_cast<double>(size.width) / full.width;
        const double ky = static_cast<double>(size.height) / full.height;
        const int x0 = static_cast<int>(std::floor(at.x * kx)), y0 = static_cast<int>(std::floor(at.y * ky));
        const int x1 = std::max(x0 + 1, std::min(size.width, static_cast<int>(std::ceil((at.x + region.width) * kx))));
        const int y1 =
            std::max(y0 + 1, std::min(size.height, static_cast<int>(std::ceil((at.y + region.height) * ky))));
        placed.takeArea(x0, y0, kx, ky);
        if (from != descriptor.get() && x0 == 0 && y0 == 0 && x1 == size.width && y1 == size.height &&
            from->dataOrientation() == kOrientationNormal) {
            rows.reset(from->read());
        } else {
            image = MurOvinSession::GetImage(from);
            if (image == nullptr)
                throw Failure{in, "the image cannot be loaded"};
            rows.reset(image->read(Size(x1 - x0, y1 - y0), Offset(x0, y0)));
        }
        if (rows == nullptr)
            throw Failure{in, "the frame cannot be read"};
        resample(rows, target, options.kernel, raw, in, placed);
    });
    if (options.rotate)
        guarded(in, [&] { turn(rows, *options.rotate, placed, raw); });
    const DataModel& sourceModel = *descriptor->dataModel();
    const DataModel& model = *rows->dataModel();
    // A bitonal image marks black with its set bits, so the gray rows that scaling makes of it come out as a
    // negative; inverting them keeps the picture's look.
    if (sourceModel.dataModelType() == DataModel::kModelBitonal && model.dataModelType() == DataModel::kModelGray &&
        DataModel::bitsPerPixel(model.bitsPerPixel()) == 8)
        rows = std::make_unique<InternalFilters::Invert>(rows.release());
    if (out == "-") {
        guarded(in, [&] { writeRaw(*rows); });
        return 0;
    }
    writeFile(out, rows.release(), in, *descriptor, placed, options.progress || ::isatty(STDERR_FILENO) == 1);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::string command = argc >= 2 ? argv[1] : "";
    try {
        if (command == "--help" || command == "-h")
            throw Help{};
        if (argc < 2)
            throw Usage{"a command is needed"};
        if (command != "info" && command != "convert")
            throw Usage{"unknown command \"" + command + "\""};
        Options options = parse(argc, argv, command == "convert");
        guarded("libovin", [] { MurOvinSession::InitializeOvinSession(); });
        return command == "info" ? info(options) : convert(options);
    } catch (const Help& help) {
        std::fputs(usageOf(help.command).c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    } catch (const Usage& usage) {
        std::fprintf(stderr, "sample-host: %s\n%s", usage.reason.c_str(), usageOf(command).c_str());
        return 2;
    } catch (const Failure& failure) {
        std::fprintf(stderr, "sample-host: %s: %s\n", failure.file.c_str(), failure.reason.c_str());
        return 1;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "sample-host: memory ran out\n");
        return 1;
    }
}
