#include "georef/TabFile.h"

#include "base/NumberText.h"
#include "georef/CorrelationUtils.h"
#include "georef/SidePaths.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <string>

namespace {

void skipSpace(std::string_view& text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
}

/// Matches a literal character after optional white space, as a scanf directive " c" does.
bool take(std::string_view& text, char c)
{
    skipSpace(text);
    if (text.empty() || text.front() != c)
        return false;
    text.remove_prefix(1);
    return true;
}

std::optional<double> takeFinite(std::string_view& text)
{
    const auto value = Ovin::takeDouble(text);
    return value && std::isfinite(*value) ? value : std::nullopt;
}

/// "( x , y ) ( column , row )" from the start of `line`; what follows the row is ignored.
std::optional<TabControlPoint> controlPoint(std::string_view line)
{
    if (line.empty() || line.front() != '(')
        return std::nullopt;
    line.remove_prefix(1);
    const auto x = takeFinite(line);
    if (!x || !take(line, ','))
        return std::nullopt;
    const auto y = takeFinite(line);
    if (!y || !take(line, ')') || !take(line, '('))
        return std::nullopt;
    const auto column = takeFinite(line);
    if (!column || !take(line, ','))
        return std::nullopt;
    const auto row = takeFinite(line);
    if (!row)
        return std::nullopt;
    return TabControlPoint{*x, *y, *column, *row};
}

/// Pixels per ground unit along one axis, from the first point and the last later one at which both the pixel
/// and the summed ground differences are not 0.
double axisScale(const std::vector<TabControlPoint>& points, double start, bool alongX)
{
    double scale = start;
    double ground = 0;
    for (std::size_t k = 1; k < points.size(); ++k) {
        const auto& p = points[k];
        const auto& previous = points[k - 1];
        ground += alongX ? p.x - previous.x : p.y - previous.y;
        const double pixels = alongX ? p.column - points[0].column : p.row - points[0].row;
        if (ground != 0 && pixels != 0)
            scale = pixels / ground;
    }
    return scale;
}

} // namespace

TabFile parseTabFile(std::string_view text)
{
    std::string buffer(text);
    std::string lineBuffer(buffer.size() + 1, '\0');
    char* cursor = buffer.data();
    char* line = lineBuffer.data();
    TabFile file;
    while (CorrelationUtils::returnALine(cursor, line)) {
        std::string_view content(line);
        while (!content.empty() && content.front() == ' ')
            content.remove_prefix(1);
        if (content.empty() || content.front() == '!' || strnicmp(content.data(), "type", 4) == 0)
            continue;
        std::string_view word = content;
        while (!word.empty() && word.front() == '\t')
            word.remove_prefix(1);
        if (strnicmp(word.data(), "coordsys", 8) == 0)
            file.namesCoordinateSystem = true;
        if (content.front() != '(' || file.points.size() >= std::size_t(kMaxTabControlPoints))
            continue;
        if (const auto point = controlPoint(content))
            file.points.push_back(*point);
    }
    return file;
}

namespace {

/// The affine map nearest the points in least squares, or nothing when their pixel positions lie on one line.
/// Sums are taken about the points' mean, which keeps large ground coordinates exact.
std::optional<Ovin::MapAffine> leastSquares(const std::vector<TabControlPoint>& points)
{
    if (points.size() < 3)
        return std::nullopt;
    const double n = double(points.size());
    double meanColumn = 0, meanRow = 0, meanX = 0, meanY = 0;
    for (const auto& p : points) {
        meanColumn += p.column / n;
        meanRow += p.row / n;
        meanX += p.x / n;
        meanY += p.y / n;
    }
    double cc = 0, cr = 0, rr = 0, cx = 0, rx = 0, cy = 0, ry = 0;
    for (const auto& p : points) {
        const double c = p.column - meanColumn, r = p.row - meanRow;
        const double x = p.x - meanX, y = p.y - meanY;
        cc += c * c;
        cr += c * r;
        rr += r * r;
        cx += c * x;
        rx += r * x;
        cy += c * y;
        ry += r * y;
    }
    const double determinant = cc * rr - cr * cr;
    if (!(std::abs(determinant) > 1e-12 * cc * rr))
        return std::nullopt;
    Ovin::MapAffine map;
    map.a = (cx * rr - rx * cr) / determinant;
    map.b = (rx * cc - cx * cr) / determinant;
    map.d = (cy * rr - ry * cr) / determinant;
    map.e = (ry * cc - cy * cr) / determinant;
    map.c = meanX - map.a * meanColumn - map.b * meanRow;
    map.f = meanY - map.d * meanColumn - map.e * meanRow;
    return map;
}

/// The map along the picture's axes: per axis, pixels per ground unit from the points where they give one.
Ovin::MapAffine alongAxes(const std::vector<TabControlPoint>& points, double pixelsPerUnitX, double pixelsPerUnitY)
{
    const double sx = axisScale(points, std::numeric_limits<double>::quiet_NaN(), true);
    const double sy = axisScale(points, std::numeric_limits<double>::quiet_NaN(), false);
    // A starting value says only the pixels' size: the picture is then north-up on that axis.
    Ovin::MapAffine map;
    map.a = std::isnan(sx) ? 1 / std::abs(pixelsPerUnitX) : 1 / sx;
    map.e = std::isnan(sy) ? -1 / std::abs(pixelsPerUnitY) : 1 / sy;
    map.c = points[0].x - points[0].column * map.a;
    for (const auto& p : points)
        if (p.column == 0) {
            map.c = p.x;
            break;
        }
    map.f = points[0].y - points[0].row * map.e;
    for (const auto& p : points)
        if (p.row == 0) {
            map.f = p.y;
            break;
        }
    return map;
}

/// Whether every point lies where `map` puts its pixel position, within a millionth of a pixel.
bool meetsEvery(const Ovin::MapAffine& map, const std::vector<TabControlPoint>& points)
{
    const double pixel = std::min(std::hypot(map.a, map.d), std::hypot(map.b, map.e));
    for (const auto& p : points) {
        const Ovin::Point2d at = map(p.column, p.row);
        if (!(std::hypot(at.x - p.x, at.y - p.y) <= 1e-6 * pixel))
            return false;
    }
    return true;
}

} // namespace

std::optional<Ovin::MapAffine> fitTabFile(const std::vector<TabControlPoint>& points, double pixelsPerUnitX,
                                          double pixelsPerUnitY)
{
    if (points.empty())
        return std::nullopt;
    // Points that a map along the picture's axes meets exactly take that map, as its own terms say it: a least
    // squares fit of the same points would differ from it by rounding, and turn a north-up picture by a hair.
    const Ovin::MapAffine axes = alongAxes(points, pixelsPerUnitX, pixelsPerUnitY);
    const Ovin::MapAffine map =
        points.size() >= 3 && !meetsEvery(axes, points) ? leastSquares(points).value_or(axes) : axes;
    for (const double term : {map.a, map.b, map.c, map.d, map.e, map.f})
        if (!std::isfinite(term))
            return std::nullopt;
    return map;
}
