/*
 * Converts between pixel and ground coordinates with a six-number affine transform, and moves that
 * transform in and out of world files and image metadata. The path-based world-file functions
 * first work out the file's name, then go through a stream or a formatted text. Both readers
 * gather the numbers in locals before changing the object, so a failure while reading them leaves
 * the old placement intact. The coordinate-system text travels with metadata but not with world
 * files.
 */
#include "sid/metadata/GeoCoord.h"

#include "sid/metadata/MetadataAcc.h"
#include "sid/support/IOStreamUtils.h"

#include "base/NumberText.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

namespace Sid {

GeoCoord::GeoCoord(double x, double y, double xRes, double yRes, double xRot, double yRot, const char* wkt)
    : x_(x), y_(y), xRes_(xRes), yRes_(yRes), xRot_(xRot), yRot_(yRot)
{
    setWKT(wkt);
}

void GeoCoord::set(double x, double y, double xRes, double yRes, double xRot, double yRot)
{
    x_ = x;
    y_ = y;
    xRes_ = xRes;
    yRes_ = yRes;
    xRot_ = xRot;
    yRot_ = yRot;
}

void GeoCoord::get(double& x, double& y, double& xRes, double& yRes, double& xRot, double& yRot) const
{
    x = x_;
    y = y_;
    xRes = xRes_;
    yRes = yRes_;
    xRot = xRot_;
    yRot = yRot_;
}

// Keeps its own copy of the text. The function-level try turns an allocation failure into the
// library's exception, so std::bad_alloc does not leave this class here.
void GeoCoord::setWKT(const char* wkt)
try {
    if (wkt)
        wkt_ = wkt;
    else
        wkt_.reset();
} catch (const std::bad_alloc&) {
    throw UtilException(kOutOfMemory);
}

// Dividing by `mag` turns pixels of a scaled image into full-size pixels. With x 500000, xRes 2
// and no rotation, column 10 at magnification 0.5 lies at 500000 + 20 / 0.5 = 500040. `mag` must
// not be 0.
Status GeoCoord::pixelToGeo(double col, double row, double mag, double& gx, double& gy) const
{
    gx = x_ + (xRes_ * col + xRot_ * row) / mag;
    gy = y_ + (yRot_ * col + yRes_ * row) / mag;
    return kSuccess;
}

Status GeoCoord::geoToPixel(double gx, double gy, double mag, double& col, double& row) const
{
    // The determinant of the 2 x 2 step matrix. It is 0 when the two pixel axes are parallel or a
    // step vanishes; `col` and `row` are then left unset.
    const double d = xRes_ * yRes_ - xRot_ * yRot_;
    if (d == 0)
        return kFailure;
    // Solves the pair of equations by Cramer's rule. With steps 2 and -2, d is -4; at
    // magnification 0.5 a dx of 40 gives k = -0.125 and column -0.125 * (-2 * 40) = 10, undoing
    // pixelToGeo.
    const double k = mag / d, dx = gx - x_, dy = gy - y_;
    col = k * (yRes_ * dx - xRot_ * dy);
    row = k * (xRes_ * dy - yRot_ * dx);
    return kSuccess;
}

// Moves the origin to the scene's corner and divides all four steps by the magnification, so the
// result is used with magnification 1 and pixels counted from that corner. At 0.5, a step of 2
// becomes 4. The WKT is carried over by the copy.
GeoCoord GeoCoord::getGeoCoordForScene(const Scene& scene) const
{
    const double m = scene.getMag();
    GeoCoord result(*this);
    pixelToGeo(scene.getUpperLeftCol(), scene.getUpperLeftRow(), m, result.x_, result.y_);
    result.xRes_ = xRes_ * (1 / m);
    result.yRes_ = yRes_ * (1 / m);
    result.xRot_ = xRot_ * (1 / m);
    result.yRot_ = yRot_ * (1 / m);
    return result;
}

Status GeoCoord::readWorldFile(IOStreamInf& stream)
{
    const std::int64_t length = IOStreamUtils::getEndPos(stream);
    // The bound makes the later cast to 32 bits lossless and also rejects a negative position.
    if (length < 0 || length > 0x7FFFFFFF)
        return kWorldFileReadFailed;
    std::vector<char> text;
    try {
        text.resize(static_cast<std::size_t>(length) + 1);
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
    const auto count = static_cast<std::uint32_t>(length);
    if (stream.read(reinterpret_cast<std::uint8_t*>(text.data()), count) < count) {
        // A short read may come without a stream error, and that must still not be reported as
        // success.
        const Status status = stream.getLastError();
        return status != kSuccess ? status : kWorldFileReadFailed;
    }
    std::string_view rest(text.data(), count);
    double numbers[6];
    // takeDouble consumes the number from `rest`, so the loop walks through the text. Fewer than
    // six numbers is an error; whatever follows the sixth is ignored.
    for (double& number : numbers) {
        const auto value = Ovin::takeDouble(rest);
        if (!value)
            return kWorldFileReadFailed;
        number = *value;
    }
    xRes_ = numbers[0];
    xRot_ = numbers[1];
    yRot_ = numbers[2];
    yRes_ = numbers[3];
    x_ = numbers[4];
    y_ = numbers[5];
    return kSuccess;
}

// A suffix tif gives tfw and TIF gives TFW. JP2 gives J2w, because its last character is a digit
// and not a capital.
Status GeoCoord::getWorldFileExtension(const FileSpec& file, char* suffix)
{
    if (!suffix || !file.utf8())
        return kNoWorldFileSuffix;
    const std::string_view from(file.getSuffix());
    // One character cannot supply both a first and a last letter, so a fixed suffix stands in and
    // the call still succeeds.
    if (from.size() < 2) {
        std::memcpy(suffix, "xxx", 4);
        return kSuccess;
    }
    const char first = from.front(), last = from.back();
    const bool capitals = first >= 'A' && first <= 'Z' && last >= 'A' && last <= 'Z';
    suffix[0] = first;
    suffix[1] = last;
    suffix[2] = capitals ? 'W' : 'w';
    suffix[3] = '\0';
    return kSuccess;
}

namespace {

// Without the suffix rule, `file` is taken to be the world file itself.
Status worldFileOf(const FileSpec& file, bool applySuffixRule, FileSpec& out)
{
    out = file;
    if (!applySuffixRule)
        return kSuccess;
    char suffix[4];
    if (const Status status = GeoCoord::getWorldFileExtension(file, suffix))
        return status;
    out.replaceSuffix(suffix);
    return kSuccess;
}

bool sameIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The casts matter: tolower is undefined for negative values, which bytes above 127 would
        // give where char is signed.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

} // namespace

// `found` separates a missing file from a bad one. No match, or a directory that cannot be listed,
// returns success with `found` false; once a file is located `found` is true, even if opening or
// parsing it then fails.
Status GeoCoord::readWorldFile(const FileSpec& file, bool applySuffixRule, bool& found)
{
    found = false;
    FileSpec spec;
    if (const Status status = worldFileOf(file, applySuffixRule, spec))
        return status;
    if (!FileUtils::fileExists(spec)) {
        std::vector<FileSpec> files, dirs;
        const FileSpec dir = spec.dirname();
        if (FileUtils::getContents(dir, files, dirs) != kSuccess)
            return kSuccess;
        const std::string_view name(spec.basename());
        const FileSpec* match = nullptr;
        for (const FileSpec& candidate : files) {
            if (sameIgnoringCase(candidate.basename(), name)) {
                match = &candidate;
                break;
            }
        }
        if (!match)
            return kSuccess;
        // Copies the match, since `match` points into `files`, which ends with this block.
        spec = *match;
    }
    found = true;
    IOStreamInf* stream = IOStreamUtils::openFileStreamR(spec);
    if (!stream)
        return kWorldFileReadFailed;
    const Status status = readWorldFile(*stream);
    IOStreamUtils::closeStream(stream);
    return status;
}

Status GeoCoord::writeWorldFile(const FileSpec& file, bool applySuffixRule) const
{
    FileSpec spec;
    if (const Status status = worldFileOf(file, applySuffixRule, spec))
        return status;
    const std::string text =
        Ovin::printed("%.15f\n%.15f\n%.15f\n%.15f\n%.15f\n%.15f\n", xRes_, xRot_, yRot_, yRes_, x_, y_);
    FILE* out = FileUtils::open(spec, "w");
    if (!out)
        return kWorldFileWriteFailed;
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    // fclose flushes the buffered text, so a full disk may only show here. It runs even after a
    // short write, so the handle is not leaked.
    const bool closed = std::fclose(out) == 0;
    return written && closed ? kSuccess : kWorldFileWriteFailed;
}

Status GeoCoord::writeMetadata(MetadataDatabase& db) const
{
    MetadataAcc acc(db);
    if (const Status status = acc.set_xy_origin(x_, y_))
        return status;
    if (const Status status = acc.set_x_res(xRes_))
        return status;
    // Steps normally run down the image, so a yRes of -2 is stored as 2 and readMetadata makes it
    // -2 again.
    if (const Status status = acc.set_y_res(-yRes_))
        return status;
    // Rotations are written as a pair or not at all, matching readMetadata, which uses them only
    // when both tags exist.
    if (xRot_ != 0 || yRot_ != 0) {
        if (const Status status = acc.set_x_rot(xRot_))
            return status;
        if (const Status status = acc.set_y_rot(yRot_))
            return status;
    }
    if (wkt_)
        return acc.set_string(kTagWKT, wkt_->c_str());
    return kSuccess;
}

Status GeoCoord::readMetadata(const MetadataDatabase& db, bool& found)
{
    // Origin and both resolutions are required together. Without all three the object stays as it
    // was and the call succeeds.
    found = db.has(kTagXYOrigin) && db.has(kTagXResolution) && db.has(kTagYResolution);
    if (!found)
        return kSuccess;
    // The accessor takes a non-const database; only its getters are called here.
    MetadataAcc acc(const_cast<MetadataDatabase&>(db));
    double x = 0, y = 0, xStep = 0, yStep = 0, xRot = 0, yRot = 0;
    if (const Status status = acc.get_xy_origin(x, y))
        return status;
    if (const Status status = acc.get_x_res(xStep))
        return status;
    if (const Status status = acc.get_y_res(yStep))
        return status;
    // Accepts either sign in the stored step; the magnitude is negated again when it is set below.
    if (yStep < 0)
        yStep = -yStep;
    // A zero step would leave an unrotated transform without an inverse, so it is replaced by 1.
    if (xStep == 0)
        xStep = 1;
    if (yStep == 0)
        yStep = 1;
    if (db.has(kTagXRotation) && db.has(kTagYRotation)) {
        if (const Status status = acc.get_x_rot(xRot))
            return status;
        if (const Status status = acc.get_y_rot(yRot))
            return status;
    }
    set(x, y, xStep, -yStep, xRot, yRot);
    // Without this tag, a WKT set earlier is kept.
    if (db.has(kTagWKT)) {
        const char* wkt = nullptr;
        if (const Status status = acc.get_string(kTagWKT, wkt))
            return status;
        setWKT(wkt);
    }
    return kSuccess;
}

} // namespace Sid
