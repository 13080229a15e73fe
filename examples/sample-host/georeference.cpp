#include "georeference.h"

#include "frame.h"
#include "host.h"

#include <ovin/georef/FormatCodecExternalCorrelation.h>
#include <ovin/georef/FormatCodecWorldCorrelation.h>

#include <algorithm>
#include <cmath>

namespace SampleHost {

namespace {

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

} // namespace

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

} // namespace SampleHost
