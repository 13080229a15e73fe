/*
 * Writes one grid of 32-bit float elevations, with its georeference, as a DEM file. setFileName
 * opens a replacement file, and the frame made afterwards collects the dimensions and properties.
 * writeImageFileFrame then checks the request, has the frame build the data set in memory, writes
 * it, and puts it in place of the named file only when every step has worked. The georeference
 * steers the build: grid() decides which image pixels form a profile, setDEMProperties fills the
 * header from that, and buildDEM lays out the elevations by both. A successful write uses up the
 * stream, so another file needs setFileName again.
 */
#include "formats/dem/DemWriteFile.h"

#include "codec/CorrelationCopy.h"
#include "formats/common/FilePath.h"
#include "formats/common/SideFiles.h"
#include "formats/dem/DEMBuilder.h"
#include "formats/dem/DemCorrelation.h"
#include "formats/dem/DemLocal.h"
#include "formats/dem/DemProperties.h"
#include "formats/dem/DemPropertySetIterator.h"
#include "formats/dem/DemReadFile.h"
#include "formats/dem/DemSystems.h"

#include <ovin/base/StringBuffer.h>
#include <ovin/codec/FormatCodecException.h>
#include <ovin/codec/RowIteratorInterface.h>
#include <ovin/formats/dem/DemFormatCodec.h>
#include <ovin/georef/CorrelationCSInfo.h>
#include <ovin/georef/CorrelationPropertySetIterator.h>
#include <ovin/georef/FormatCodecExternalCorrelation.h>
#include <ovin/pixel/DataBuffer.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

using Ovin::FormatCodecException;
using Units = Ovin::FormatCodecCorrelation::Units;

namespace {

/// Record A holds the profile count and the point count in six columns.
constexpr int kLargestSide = 999999;

/// How much smaller than the pixels' sides a term of the map may be and still count as zero.
constexpr double kAxisSlack = 1e-10;

// Throws a pointer to a heap object, so a handler has to catch FormatCodecException* and takes
// over the object; a catch by reference does not match.
[[noreturn]] void fail(const char* message, FormatCodecException::ExceptionType type)
{
    throw new FormatCodecException(Ovin::AsciiStringBuffer(message), type);
}

// Gives null when memory runs out, which is why the frame's methods test properties_ before they
// use it.
DemPropertySetIterator* newEmptySet()
{
    return new (std::nothrow) DemPropertySetIterator;
}

/// The template, then copies of the side-file georeferences.
DemPropertySetIterator* templateWith(CorrelationPropertySetIterator* correlations)
{
    // The caller owns the set returned. It may be null, and it is the bare template when there are
    // no side-file georeferences to add.
    DemPropertySetIterator* set = DemPropertySetIterator::createNewIterator();
    if (!set || !correlations)
        return set;
    for (correlations->start(); !correlations->endOfList(); correlations->step()) {
        if (auto* c = dynamic_cast<Ovin::FormatCodecCorrelation*>(correlations->openProperty()))
            set->appendProperty(c);
        // Closes what openProperty opened even when the cast above found no georeference.
        correlations->closeProperty();
    }
    return set;
}

/// The system that record A names for another codec's georeference, by its EPSG code and units.
bool heldSystem(const Ovin::FormatCodecGeoCorrelation& correlation, DemSystem& system)
{
    int code = 0;
    Ovin::FormatCodecCorrelation::Units units{};
    correlation.getHorizontalEPSGCode(code);
    correlation.getResolutionUnits(units);
    return demSystemOf(code, units, system);
}

} // namespace

// The write file

DemWriteFile::DemWriteFile(const DemFormatCodec* codec) : codec_(codec) {}

DemWriteFile::~DemWriteFile()
{
    closeOutput();
}

// The stream goes first, so that the file is closed before its ReplacingFile lets go of it.
void DemWriteFile::closeOutput()
{
    // A file never completed goes with its new name; what stood at the path stays.
    stream_.reset();
    output_.reset();
}

// Gives null until setFileName has succeeded, and again once a write has consumed the stream. The
// frame takes over the georeference iterator, which may itself be null if its allocation failed;
// when the frame cannot be allocated, nothing has taken the iterator over and it is deleted here.
Ovin::WriteImageFileFrameInterface* DemWriteFile::newWriteImageFileFrameInterface()
{
    if (!stream_ || !codec_)
        return nullptr;
    auto* correlations = new (std::nothrow)
        CorrelationPropertySetIterator(CorrelationPropertySetIterator::kWriting, *codec_, file_, nullptr);
    auto* frame = new (std::nothrow) DemWriteFileFrame(correlations);
    if (!frame)
        delete correlations;
    return frame;
}

const Ovin::ImageFormatCodec* DemWriteFile::formatCodec() const
{
    return codec_;
}

// Drops any output not yet completed before it looks at the new name, so a refused name also ends
// the earlier one. On success written_ is cleared and a frame may be written again.
bool DemWriteFile::setFileName(const Ovin::FileSpecifier& file)
{
    closeOutput();
    if (file.type() != Ovin::FileSpecifier::kPath)
        return false;
    file_ = file;
    const std::string path = InternalFormats::pathOf(file_);
    if (path.empty())
        return false;
    // The file is made under a new name and replaces the named one only once whole.
    output_ = std::make_unique<Ovin::ReplacingFile>(path);
    stream_.reset(output_->open("w"));
    if (!stream_) {
        output_.reset();
        return false;
    }
    written_ = false;
    return true;
}

// Bad requests throw, while a cancelled read or a failed write returns false. Cancelling leaves
// the stream open, so the same file can still take a frame; a failed write closes it.
bool DemWriteFile::writeImageFileFrame(Ovin::WriteImageFileFrameInterface* frame, Ovin::RowIteratorInterface* rows)
{
    if (!frame || !rows)
        fail("NULL parameter", FormatCodecException::kInvalidWriteRequest);
    auto* dem = dynamic_cast<DemWriteFileFrame*>(frame);
    if (!dem)
        fail("Invalid Frame Attributes", FormatCodecException::kInvalidWriteRequest);
    if (rows->numColumns() < 1 || rows->numRows() < 1)
        fail("Invalid RowIterator dimensions", FormatCodecException::kInvalidRowIteratorDimensions);
    // buildDEM sizes its buffer and counts its rows by the frame's own dimensions, so the source
    // has to agree with them exactly.
    if (rows->numColumns() != dem->width() || rows->numRows() != dem->height())
        fail("RowIterator-Set Parameters mismatch", FormatCodecException::kRowIteratorMismatch);
    const DemWriteFileFrame::Build build = dem->buildDEM(rows);
    if (build == DemWriteFileFrame::Build::kCancelled)
        return false;
    // The reason is optional: buildDEM leaves it empty when the image buffer cannot be allocated,
    // and the message then ends after "DEM".
    if (build == DemWriteFileFrame::Build::kFailed) {
        const std::string message =
            "Could not build DEM" + (dem->buildFailure().empty() ? std::string() : ": " + dem->buildFailure());
        fail(message.c_str(), FormatCodecException::kInvalidWriteRequest);
    }
    if (!dem->requiredPropertiesSet() || !dem->dataSet() || !dem->dataSet()->isValid())
        fail("Required Properties Not Set", FormatCodecException::kRequiredPropertiesNotSet);
    // Has to come before the stream test: a successful write leaves stream_ null, and a second
    // frame would otherwise get a plain false instead of the exception.
    if (written_)
        fail("DEM does not support multiple frames", FormatCodecException::kMultipleFramesNotSupported);
    if (!stream_)
        return false;

    // A short write shows only once the buffer is flushed and the file closed.
    bool good =
        dem->dataSet()->writeToFile(stream_.get()) && std::fflush(stream_.get()) == 0 && !std::ferror(stream_.get());
    // release() comes first so that stream_ does not close the file a second time. fclose stands
    // to the left of good so that it runs even after a failed write.
    good = std::fclose(stream_.release()) == 0 && good;
    // Commits only when the write, the flush and the close have all worked; otherwise the
    // replacement is not put in place.
    good = good && output_->commit();
    written_ = good;
    if (!good)
        return false;

    // Side files follow the commit, so a DEM that failed leaves none behind. The size is passed
    // with the height before the width.
    DemPropertySetIterator* properties = dem->properties();
    for (properties->start(); !properties->endOfList(); properties->step()) {
        InternalFormats::writeSideFile(properties->openProperty(), dem->height(), dem->width(), 32);
        properties->closeProperty();
    }
    return true;
}

// The frame

DemWriteFileFrame::DemWriteFileFrame(CorrelationPropertySetIterator* correlations)
    : correlations_(correlations), properties_(newEmptySet())
{}

DemWriteFileFrame::~DemWriteFileFrame() = default;

// Takes any numbers, rows before columns; buildDEM is where sizes outside 1 to 999999 are turned
// down.
void DemWriteFileFrame::setDimensions(int rows, int columns)
{
    height_ = rows;
    width_ = columns;
}

// This setter and the four after it store nothing. They let through the one layout the writer
// handles, 32-bit data without a palette, and throw on the rest.
void DemWriteFileFrame::setDataModel(Ovin::DataModelAttributes::DataModelType model)
{
    if (model != Ovin::DataModelAttributes::kModelData)
        fail("Unsupported data model type", FormatCodecException::kUnsupportedDataModel);
}

void DemWriteFileFrame::setBitsPerPixel(int bits)
{
    if (bits != 32)
        fail("Invalid Bits Per Pixel", FormatCodecException::kInvalidPixelLayout);
}

void DemWriteFileFrame::setBitsUsedPerPixel(int bits)
{
    if (bits != 32)
        fail("Invalid Bits Per Pixel", FormatCodecException::kInvalidPixelLayout);
}

void DemWriteFileFrame::setNumPaletteEntries(int count)
{
    if (count != 0)
        fail("Unsupported palette", FormatCodecException::kUnsupportedDataModel);
}

void DemWriteFileFrame::setPaletteEntries(const unsigned char* rgb)
{
    if (rgb)
        fail("Unsupported palette", FormatCodecException::kUnsupportedDataModel);
}

// A new set each time, owned by the caller. Changes made to it do not reach the file until they
// come back through setProperty.
Ovin::FormatCodecPropertySetIterator* DemWriteFileFrame::newPropertySetIterator()
{
    return templateWith(correlations_.get());
}

Ovin::FormatCodecPropertyInterface* DemWriteFileFrame::getProperty(Ovin::PropertyIdentifier identifier)
{
    // The georeference given, as the file will hold it; the writer's own to fill before one is given.
    if (identifier == Ovin::kPropertyCorrelation)
        if (const auto* held = dynamic_cast<const DemCorrelation*>(getDemProperty(DemProperty::kCorrelation)))
            return held->clone();
    std::unique_ptr<DemPropertySetIterator> set(templateWith(correlations_.get()));
    if (!set)
        return nullptr;
    // What openProperty finds belongs to the set, which is destroyed on return, so the caller is
    // given a clone.
    Ovin::FormatCodecPropertyInterface* found = set->openProperty(identifier);
    return found ? found->clone() : nullptr;
}

// Searches the template alone: neither the side-file georeferences nor the properties already
// given to the frame are looked at.
Ovin::FormatCodecPropertyInterface* DemWriteFileFrame::getProperty(const Ovin::StringBuffer& name)
{
    return DemLocal::cloneNamed(DemPropertySetIterator::createNewIterator(), name);
}

// Sorts what a host hands over into georeferences, the DEM's own properties and no-data values,
// and returns false for the rest. Accepted properties are appended and do not replace earlier
// ones; getDemProperty settles which one counts.
bool DemWriteFileFrame::setProperty(const Ovin::FormatCodecPropertyInterface* property)
{
    if (!property || !properties_)
        return false;
    auto* correlation = dynamic_cast<const Ovin::FormatCodecCorrelation*>(property);
    if (property->getIdentifier() == Ovin::kPropertyCorrelation && correlation && correlation->isValid()) {
        // Another codec's georeference becomes the file's own, so that a DEM can be written from any source.
        if (!dynamic_cast<const DemCorrelation*>(correlation) && !correlation->namesSourceSideFile() &&
            !dynamic_cast<const Ovin::FormatCodecExternalCorrelation*>(correlation)) {
            DemCorrelation own;
            Ovin::copyGeoreference(*correlation, own);
            // A source without vertical units is taken to be in metres, since the unit check
            // further down would refuse it otherwise. The call below passes a DemCorrelation,
            // which skips this conversion, so it recurses just once.
            Units vertical{};
            own.getVerticalUnits(vertical);
            if (vertical == Ovin::FormatCodecCorrelation::kUnitsNone)
                own.setVerticalUnits(DemCorrelation::kMetre);
            return setProperty(&own);
        }
        if (auto* geo = dynamic_cast<const Ovin::FormatCodecGeoCorrelation*>(correlation)) {
            Units ground{}, vertical{};
            geo->getResolutionUnits(ground);
            geo->getVerticalUnits(vertical);
            // These are the ground units that setDEMProperties can turn into header units, and the
            // vertical ones likewise. A georeference in other units is refused here, before it can
            // reach the header.
            const bool groundKnown = ground == DemCorrelation::kMetre || ground == DemCorrelation::kUSSurveyFoot ||
                                     ground == DemCorrelation::kRadian || ground == DemCorrelation::kArcSecond ||
                                     ground == DemCorrelation::kDegree;
            const bool verticalKnown = vertical == DemCorrelation::kMetre || vertical == DemCorrelation::kUSSurveyFoot;
            if (!groundKnown || !verticalKnown)
                return false;
        }
        // A system that record A cannot name is not claimed: its code and keys go.
        if (const auto* dem = dynamic_cast<const DemCorrelation*>(correlation)) {
            // Only whether a system can be named matters at this point, so own and system are
            // filled and dropped. The stripped copy still counts as a georeference and keeps the
            // frame writable.
            DemCorrelation::ReferenceSystem own;
            DemSystem system;
            if (!dem->referenceSystem(own) && !heldSystem(*dem, system)) {
                DemCorrelation kept(*dem);
                kept.setHorizontalEPSGCode(0);
                kept.setGeoKeys({});
                properties_->appendProperty(&kept);
                return true;
            }
        }
        properties_->appendProperty(property);
        return true;
    }
    if (dynamic_cast<const DemProperty*>(property)) {
        properties_->appendProperty(property);
        return true;
    }
    // Another codec's no-data value marks the DEM's voids, so that it is not taken for an elevation.
    if (auto* voidData = dynamic_cast<const Ovin::FormatCodecVoidDataProperty*>(property)) {
        float f = 0;
        double d = 0;
        int i = 0;
        short h = 0;
        // Tries float, double, int and short in turn and stops at the first that answers. The
        // comma expressions convert the value to float inside the condition and yield true, so an
        // int of -9999 leaves f at -9999.0.
        const bool held = voidData->getValue(f) || (voidData->getValue(d) && (f = float(d), true)) ||
                          (voidData->getValue(i) && (f = float(i), true)) ||
                          (voidData->getValue(h) && (f = float(h), true));
        DemVoidData own;
        if (!held || !own.setValue(f))
            return false;
        properties_->appendProperty(&own);
        return true;
    }
    return false;
}

// Keeps the old set when a new one cannot be allocated, so a reset does not turn properties_ into
// null.
void DemWriteFileFrame::resetProperties()
{
    if (DemPropertySetIterator* fresh = newEmptySet())
        properties_.reset(fresh);
}

// The georeference is the one property a DEM cannot be written without; void data stays optional.
bool DemWriteFileFrame::requiredPropertiesSet() const
{
    return getDemProperty(DemProperty::kCorrelation) != nullptr;
}

DemProperty* DemWriteFileFrame::getDemProperty(DemProperty::DemPropertyId id) const
{
    if (!properties_)
        return nullptr;
    // The last one given holds: a host hands over the source's georeference before the one moved to the image.
    DemProperty* found = nullptr;
    // Moves the position of the shared set although the method is const, so it must not be called
    // from inside another walk over properties_. The pointer returned belongs to the set and ends
    // with it.
    for (properties_->start(); !properties_->endOfList(); properties_->step()) {
        auto* dem = dynamic_cast<DemProperty*>(properties_->openProperty());
        properties_->closeProperty();
        if (dem && dem->getDemPropertyId() == id)
            found = dem;
    }
    return found;
}

// Works in a fixed order: sizes, header, void value, image, profiles. Each depends on the ones
// before it, as the profiles are placed by reading the header back. When rows is not null, an
// earlier result is dropped first, so a failed build does not leave an older data set to be
// written.
DemWriteFileFrame::Build DemWriteFileFrame::buildDEM(Ovin::RowIteratorInterface* rows)
{
    failure_.clear();
    if (!rows)
        return Build::kFailed;
    built_.reset();
    // Also keeps the row size below within an int: 999999 floats take 3,999,996 bytes.
    if (width_ < 1 || height_ < 1 || width_ > kLargestSide || height_ > kLargestSide) {
        failure_ = "a DEM holds from 1 to 999999 rows and columns";
        return Build::kFailed;
    }
    // The source must deliver at least a whole row of floats.
    if (rows->rowBytes() < width_ * int(sizeof(float))) {
        failure_ = "the rows are not 32-bit floats";
        return Build::kFailed;
    }
    const Grid layout = grid();
    // Counts profiles by the layout and not by width_, since a transposed grid has one for each
    // image row. The header has to be filled here, before any profile is made.
    built_.reset(new (std::nothrow) DEMBuilder(layout.profiles));
    if (!built_ || !built_->isInitialized() || !setDEMProperties(layout)) {
        failure_ = "out of memory";
        return Build::kFailed;
    }

    // A void property given to the frame wins over the georeference's no-data value. With neither,
    // voidValue merely fills the buffer before the rows overwrite it.
    auto* voidData = dynamic_cast<DemVoidData*>(getDemProperty(DemProperty::kVoidData));
    float voidValue = DEMProfile::voidElevValue();
    bool hasVoid = voidData && voidData->getValue(voidValue);
    // Else the georeference's no-data value marks the voids.
    if (auto* correlation = dynamic_cast<const DemCorrelation*>(getDemProperty(DemProperty::kCorrelation));
        !hasVoid && correlation && correlation->hasNoData()) {
        double noData = 0;
        correlation->getNoData(noData);
        voidValue = static_cast<float>(noData);
        hasVoid = true;
    }

    // The whole image is held in memory because a profile usually runs up a column from the south,
    // while the source delivers rows one after another.
    std::vector<float> image;
    std::unique_ptr<Ovin::DataBuffer> row;
    try {
        image.assign(std::size_t(width_) * std::size_t(height_), voidValue);
        row = std::make_unique<Ovin::DataBuffer>(rows->rowBytes());
    } catch (const std::bad_alloc&) {
        return Build::kFailed;
    }
    rows->beginReadingRows();
    for (int y = 0; y < height_; ++y) {
        // Advances between rows, not before the first, as beginReadingRows already stands on it. A
        // false return means the host has cancelled: reading is closed properly and the half-made
        // data set dropped.
        if (y > 0 && !rows->incrementRowPointer()) {
            rows->doneReadingRows();
            built_.reset();
            return Build::kCancelled;
        }
        rows->getRow(row.get());
        // Copies width_ floats, whatever more the source's row may hold.
        std::memcpy(image.data() + std::size_t(y) * std::size_t(width_), row->dataPtr(),
                    std::size_t(width_) * sizeof(float));
    }
    rows->doneReadingRows();

    // Read back from the header because setDEMProperties has converted them to its units, for
    // instance degrees to arc-seconds. Corner 0 is the south-western elevation, where the first
    // profile starts.
    const DEMHeaderFields& f = built_->headerBuilder()->fields();
    const double xres = f.xResolution;
    const DEMXYCoord corner = built_->headerBuilder()->cornerPoint(0);
    for (int j = 0; built_->nextProfileBuilder(layout.points); ++j) {
        DEMProfileBuilder* profile = built_->currentProfileBuilder();
        profile->setFirstCoord(corner.x + j * xres, corner.y);
        if (hasVoid)
            profile->setVoid(voidValue);
        // The profile runs north from the grid's south edge, over the image pixels that lie there.
        const int along = layout.profilesReversed ? layout.profiles - 1 - j : j;
        // Turns a place in the grid into an image pixel. For a north-up image 3 wide and 2 high,
        // point 0 of profile 0 has along = 0 and up = 0, so x = 0 and y = 2 - 1 - 0 = 1: the
        // bottom left pixel. In a transposed grid the two trade places, and up runs along the
        // image row.
        for (int i = 0; profile->nextPointBuilder(); ++i) {
            const int up = layout.pointsReversed ? layout.points - 1 - i : i;
            const int x = layout.transposed ? up : along;
            const int y = layout.transposed ? along : height_ - 1 - up;
            profile->setElev(i, image[std::size_t(y) * std::size_t(width_) + std::size_t(x)]);
        }
    }
    if (hasVoid)
        built_->setVoid(voidValue);
    if (built_->finalize())
        return Build::kBuilt;
    failure_ = "the georeference gives no ground units that a DEM holds (metres, feet, arc-seconds or radians)";
    return Build::kFailed;
}

// Decides how the image lies in the DEM. A map applies as x = a * column + b * row + c and y = d *
// column + e * row + f. Until one of the two cases below fits, the grid stays unplaced, with a
// profile for each image column.
DemWriteFileFrame::Grid DemWriteFileFrame::grid() const
{
    Grid grid;
    grid.profiles = width_;
    grid.points = height_;
    auto* correlation = dynamic_cast<const DemCorrelation*>(getDemProperty(DemProperty::kCorrelation));
    // Control points with no map place no grid: a DEM holds none.
    if (!correlation || (correlation->hasControlPoints() && !correlation->hasMapAffine()))
        return grid;
    const Ovin::MapAffine map = correlation->mapAffine(height_);
    if (map.unusable())
        return grid;
    // A term this much smaller than the pixels is a rounding of zero: it moves no pixel of the largest grid by a
    // ten-thousandth of itself.
    const double size = std::max({std::abs(map.a), std::abs(map.b), std::abs(map.d), std::abs(map.e)});
    // The limit follows the pixel size: with terms of 30, anything up to 0.000000003 counts as
    // zero.
    const auto zero = [size](double term) { return std::abs(term) <= kAxisSlack * size; };
    if (zero(map.b) && zero(map.d)) {
        // The minimum picks the western and southern edges whichever way the axes run. With a =
        // 30, c = 500000 and 100 columns, west is 500000; with e = -30, f = 4000000 and 200 rows,
        // south is 3994000. That e is negative, so row 0 lies in the north and the points are not
        // reversed.
        grid.xResolution = std::abs(map.a);
        grid.yResolution = std::abs(map.e);
        grid.west = std::min(map.c, map.c + map.a * width_);
        grid.south = std::min(map.f, map.f + map.e * height_);
        grid.profilesReversed = map.a < 0;
        grid.pointsReversed = map.e > 0;
        grid.placed = true;
    } else if (zero(map.a) && zero(map.e)) {
        // Image rows run north or south: each is a profile.
        grid.transposed = true;
        grid.profiles = height_;
        grid.points = width_;
        grid.xResolution = std::abs(map.b);
        grid.yResolution = std::abs(map.d);
        grid.west = std::min(map.c, map.c + map.b * height_);
        grid.south = std::min(map.f, map.f + map.d * width_);
        grid.profilesReversed = map.b < 0;
        grid.pointsReversed = map.d < 0;
        grid.placed = true;
    }
    // A map turned by any other angle fits neither case and comes back unplaced: its elevations
    // are written, but setDEMProperties then records metres and no system.
    return grid;
}

// Returns false only when the builder or the property set is missing. Without a georeference it
// returns true and leaves the header as the builder made it; writeImageFileFrame refuses such a
// frame later.
bool DemWriteFileFrame::setDEMProperties(const Grid& grid)
{
    if (!built_ || !properties_)
        return false;
    auto* correlation = dynamic_cast<DemCorrelation*>(getDemProperty(DemProperty::kCorrelation));
    if (!correlation)
        return true;
    DEMHeaderBuilder& head = *built_->headerBuilder();

    Units units{};
    correlation->getResolutionUnits(units);
    // A grid placed nowhere is counted in metres, in no system.
    if (!grid.placed)
        units = Units(DemCorrelation::kMetre);
    // Degrees are written as arc-seconds, so every length and position below is multiplied by
    // 3600: a cell of 0.0025 degrees becomes 9, a west edge of -105 becomes -378000.
    double factor = 1;
    switch (int(units)) {
    case DemCorrelation::kUSSurveyFoot: head.setGroundUnits(DEMHeader::Feet); break;
    case DemCorrelation::kMetre: head.setGroundUnits(DEMHeader::Meters); break;
    case DemCorrelation::kDegree:
        head.setGroundUnits(DEMHeader::ArcSeconds);
        factor = 3600;
        break;
    case DemCorrelation::kArcSecond: head.setGroundUnits(DEMHeader::ArcSeconds); break;
    case DemCorrelation::kRadian: head.setGroundUnits(DEMHeader::Radians); break;
    default: break;
    }

    const double xres = grid.xResolution * factor;
    const double yres = grid.yResolution * factor;
    head.setXYResolution(xres, yres);

    // The corners are those of the outermost elevations, which stand at the cells' centres: readers take the
    // raster's extent from them.
    const double x0 = grid.west * factor + xres / 2;
    const double y0 = grid.south * factor + yres / 2;
    // One step fewer than there are profiles, since the corners are centres. For 100 profiles of
    // 30 from a west edge of 500000, x0 is 500015 and x1 is 500015 + 99 * 30 = 502985.
    const double x1 = x0 + (grid.profiles - 1) * xres;
    const double y1 = y0 + (grid.points - 1) * yres;
    // Clockwise from the south-west. buildDEM starts its profiles at corner 0, so this order
    // matters to it too.
    head.setCornerPoint(0, x0, y0);
    head.setCornerPoint(1, x0, y1);
    head.setCornerPoint(2, x1, y1);
    head.setCornerPoint(3, x1, y0);

    // Record A's name is free text, blank where the georeference has none.
    head.setDescription("");
    if (correlation->hasGeoDescription()) {
        Ovin::StringBuffer text, ascii;
        correlation->getGeoDescription(text);
        Ovin::StringBuffer::convertString(text, ascii, Ovin::StringBuffer::CharacterType(0));
        const auto* bytes = reinterpret_cast<const char*>(ascii.data());
        const int count = ascii.numDataBytes();
        // The length is bounded by the byte count, so the text need not end in a zero, and it
        // stops at the first zero if there is one.
        if (bytes && count > 0)
            head.setDescription(std::string(bytes, strnlen(bytes, std::size_t(count))).c_str());
    }

    // A DEM's own georeference names its system even where no EPSG code does; another's names it by its code.
    // Angles without a system are written as a geographic grid, planar units as UTM without a zone, which
    // readers take for a grid of no known system.
    const bool angles =
        factor != 1 || int(units) == DemCorrelation::kArcSecond || int(units) == DemCorrelation::kRadian;
    // Written first as the fallback; a known system overwrites it below.
    head.setRefSystem(angles ? DEMHeader::Geographic : DEMHeader::UTM, 0);
    // Three outcomes: the georeference's own system, else the one its EPSG code names, else -1 for
    // none. An unplaced grid gets -1 whatever its georeference says.
    DemSystem system;
    if (DemCorrelation::ReferenceSystem own; grid.placed && correlation->referenceSystem(own))
        system = DemSystem{own.system, own.zone, own.horizontalDatum};
    else if (!grid.placed || !heldSystem(*correlation, system))
        system.refSystem = -1;
    if (system.refSystem >= 0) {
        head.setRefSystem(DEMHeader::RefSystem(system.refSystem), system.zone);
        // A datum of 0 leaves the header's datum as it stands.
        if (system.horizontalDatum != 0)
            head.setHorizontalDatum(system.horizontalDatum);
    }
    if (correlation->hasVerticalEPSGCode()) {
        int code = 0;
        correlation->getVerticalEPSGCode(code);
        CorrelationCSInfo::VerticalDatum datum = CorrelationCSInfo::kNoVerticalDatum;
        // A code that is not recognised, or whose datum lies outside 1 to 3, leaves the vertical
        // datum untouched.
        if (CorrelationCSInfo::getVerticalEPSGInfo(code, datum) && datum >= 1 && datum <= 3)
            head.setVerticalDatum(datum);
    }

    if (correlation->hasVerticalUnits()) {
        // units is reused for the heights from here on, so whatever depends on the ground units,
        // such as angles, has to be worked out above.
        correlation->getVerticalUnits(units);
        if (units == DemCorrelation::kUSSurveyFoot)
            head.setElevUnits(DEMHeader::Feet);
        else if (units == DemCorrelation::kMetre)
            head.setElevUnits(DEMHeader::Meters);
    } else {
        // Heights without units of their own take the ground units, read from the header and
        // therefore after the switch has set them.
        head.setElevUnits(DEMHeader::Units(head.fields().groundUnits));
    }
    head.setZResolution(1.0f);
    return true;
}
