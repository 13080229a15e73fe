#include "georeference.h"

#include "frame.h"
#include "host.h"

#include <ovin/georef/FormatCodecExternalCorrelation.h>
#include <ovin/georef/FormatCodecTabCorrelation.h>
#include <ovin/georef/FormatCodecWorldCorrelation.h>

#include <algorithm>
#include <cmath>

namespace SampleHost {

namespace {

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
    // The map whole, where the fields above hold only the nearest place.
    if (from.hasMapAffine())
        to.keepMapAffine(from.mapAffine(0), 0);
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
        std::vector<FormatCodecGeoCorrelation::ControlPoint> points;
        geo->getControlPoints(points);
        target->setControlPoints(points);
        if (geo->hasNoData()) {
            double noData = 0;
            geo->getNoData(noData);
            target->setNoData(noData);
        }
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

/// Whether the pixels' sides run north-south and east-west, as a DEM's grid does: the picture north-up, mirrored
/// or turned by quarter turns. A term a ten-billionth of the pixels' sides counts as a rounding of zero.
bool axesAreGrid(const MapAffine& map)
{
    const double size = std::max({std::abs(map.a), std::abs(map.b), std::abs(map.d), std::abs(map.e)});
    const auto zero = [size](double term) { return std::abs(term) <= 1e-10 * size; };
    return (zero(map.b) && zero(map.d)) || (zero(map.a) && zero(map.e));
}

/// Whether the georeference that `writer` holds, as its file will hold it, names a coordinate system by code.
bool keepsSystem(const FileWriteDescriptor& writer)
{
    std::unique_ptr<FormatCodecPropertyInterface> held(writer.getProperty(kPropertyCorrelation));
    auto* geo = dynamic_cast<const FormatCodecGeoCorrelation*>(held.get());
    return geo != nullptr && geo->hasHorizontalEPSGCode();
}

} // namespace

/// The source's georeference moved to the written image, each of whose pixels `placed` takes back to the source.
std::unique_ptr<FormatCodecCorrelation> placedGeoreference(const FileReadDescriptor& source, const Placement& placed,
                                                           Size written)
{
    auto correlation = georeferenceOf(source);
    if (!correlation)
        return nullptr;
    // Written corners go to the source's corners, and those to the map: the written image's map, exactly,
    // whatever the area, the resampling and the turn.
    const Affine& back = placed.toSource;
    const MapAffine map = correlation->mapAffine(placed.sourceHeight);
    correlation->setMapAffine(map.after(back.a, back.b, back.c, back.d, back.e, back.f), written.height);
    return correlation;
}

/// The control points of a source placed by them alone, moved to the written image, with its coordinate system.
std::unique_ptr<FormatCodecGeoCorrelation> placedControlPoints(const FileReadDescriptor& source,
                                                               const Placement& placed)
{
    std::unique_ptr<FormatCodecPropertyInterface> property(source.getProperty(kPropertyCorrelation));
    auto* geo = dynamic_cast<FormatCodecGeoCorrelation*>(property.get());
    if (geo == nullptr || geo->isValid() || !geo->hasControlPoints())
        return nullptr;
    // Source corners go back through the map from written corners to the source's.
    const Affine& t = placed.toSource;
    const double area = t.a * t.e - t.b * t.d;
    std::vector<FormatCodecGeoCorrelation::ControlPoint> points;
    geo->getControlPoints(points);
    for (auto& point : points) {
        const double x = point.column - t.c, y = point.row - t.f;
        point.column = (t.e * x - t.b * y) / area;
        point.row = (t.a * y - t.d * x) / area;
    }
    geo->setControlPoints(points);
    (void)property.release();
    return std::unique_ptr<FormatCodecGeoCorrelation>(geo);
}

/// Hands the writer the moved control points in its own georeference; what the copy lacks, or an empty text.
std::string placeControlPoints(FileWriteDescriptor& writer, const FormatCodecGeoCorrelation& points, Size written,
                               const std::string& name)
{
    std::unique_ptr<FormatCodecPropertyInterface> offered(writer.getProperty(kPropertyCorrelation));
    auto* own = dynamic_cast<FormatCodecGeoCorrelation*>(offered.get());
    const std::string format = formatOf(writer.formatCodec());
    if (own != nullptr && sideFileOf(*own).empty()) {
        fillGeoreference(*own, points, written, name);
        // The DEM writer places a grid that control points alone give at (0, 0), in no system.
        if (writer.setProperty(own) && format != "DEM")
            return {};
    }
    return "the control points are not kept, and with them no georeference: " + format + " files hold none";
}

/// Why the source's own georeference cannot be used, or an empty text when it can or it has none.
std::string unusableGeoreference(const FileReadDescriptor& source)
{
    // A frame offers a georeference that it cannot use after every one that it can.
    std::unique_ptr<FormatCodecPropertyInterface> property(source.getProperty(kPropertyCorrelation));
    auto* correlation = dynamic_cast<const FormatCodecCorrelation*>(property.get());
    if (correlation == nullptr || correlation->isValid() || !correlation->hasUnusableCause())
        return {};
    StringBuffer cause;
    correlation->getUnusableCause(cause);
    return text(cause);
}

std::string unreadCoordinateSystem(const FormatCodecCorrelation& georeference)
{
    auto* tab = dynamic_cast<const FormatCodecTabCorrelation*>(&georeference);
    if (tab == nullptr || !tab->namesCoordinateSystem())
        return {};
    return "the coordinate system is not kept, only the place: the CoordSys line of the TAB file " + sideFileOf(*tab) +
           " is not read";
}

/// What the reader passed over to read the source's own georeference, such as a damaged key beside sound ones,
/// or an empty text when it read the source whole.
std::string georeferenceWarnings(const FileReadDescriptor& source)
{
    std::unique_ptr<FormatCodecPropertyInterface> property(source.getProperty(kPropertyCorrelation));
    auto* correlation = dynamic_cast<const FormatCodecCorrelation*>(property.get());
    if (correlation == nullptr || !correlation->hasWarnings())
        return {};
    StringBuffer warnings;
    correlation->getWarnings(warnings);
    return text(warnings);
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
            // The writer's georeference, as the file holds it, names a system only where its header can.
            if (format == "DEM" && system && !keepsSystem(writer))
                lacks = "the coordinate system is not kept: a DEM names only geographic, UTM and State Plane "
                        "systems on NAD 27, NAD 83, WGS 72, WGS 84, Old Hawaiian and Puerto Rico";
            // The DEM writer places a grid that no map of the pixels' axes puts anywhere at (0, 0), in no system.
            if (format == "DEM" && !axesAreGrid(moved.mapAffine(written.height)))
                lacks = "no georeference is kept: a DEM's grid runs north and east, and this map's pixels are "
                        "sheared or turned by other than quarter turns, so the grid is placed at (0, 0) in no system";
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
