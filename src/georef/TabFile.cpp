#include "georef/TabFile.h"

#include "base/NumberText.h"
#include "base/Rounding.h"
#include "georef/CorrelationUtils.h"
#include "georef/SidePaths.h"

#include <cctype>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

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

std::optional<std::int32_t> takePixelInteger(std::string_view& text)
{
    const auto value = Ovin::takeInteger(text);
    if (!value || !std::in_range<std::int32_t>(*value))
        return std::nullopt;
    return std::int32_t(*value);
}

std::optional<std::int32_t> takePixelDecimal(std::string_view& text)
{
    const auto value = Ovin::takeDouble(text);
    if (!value)
        return std::nullopt;
    const double rounded = std::rint(*value);
    if (!(rounded >= std::numeric_limits<std::int32_t>::min() && rounded <= std::numeric_limits<std::int32_t>::max()))
        return std::nullopt;
    return std::int32_t(rounded);
}

/// "( x , y ) ( column , row )" from the start of `line`, the pixel position read by `takePixel`.
template <class TakePixel> std::optional<TabControlPoint> controlPoint(std::string_view line, TakePixel takePixel)
{
    if (line.empty() || line.front() != '(')
        return std::nullopt;
    line.remove_prefix(1);
    const auto x = Ovin::takeDouble(line);
    if (!x || !take(line, ','))
        return std::nullopt;
    const auto y = Ovin::takeDouble(line);
    if (!y || !take(line, ')') || !take(line, '('))
        return std::nullopt;
    const auto column = takePixel(line);
    if (!column || !take(line, ','))
        return std::nullopt;
    const auto row = takePixel(line);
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
        const double pixels =
            alongX ? double(p.column) - double(points[0].column) : double(p.row) - double(points[0].row);
        if (ground != 0 && pixels != 0)
            scale = pixels / ground;
    }
    return scale;
}

} // namespace

std::vector<TabControlPoint> parseTabFile(std::string_view text)
{
    std::string buffer(text);
    std::string lineBuffer(buffer.size() + 1, '\0');
    char* cursor = buffer.data();
    char* line = lineBuffer.data();
    std::vector<TabControlPoint> points;
    while (CorrelationUtils::returnALine(cursor, line)) {
        std::string_view content(line);
        while (!content.empty() && content.front() == ' ')
            content.remove_prefix(1);
        if (content.empty() || content.front() == '!' || strnicmp(content.data(), "type", 4) == 0)
            continue;
        if (content.front() != '(' || points.size() >= std::size_t(kMaxTabControlPoints))
            continue;
        auto point = controlPoint(content, takePixelInteger);
        if (!point)
            point = controlPoint(content, takePixelDecimal);
        if (point)
            points.push_back(*point);
    }
    return points;
}

std::optional<SideGeoreference> fitTabFile(const std::vector<TabControlPoint>& points, double resolutionX,
                                           double resolutionY, int rows)
{
    if (points.empty())
        return std::nullopt;
    const double sx = axisScale(points, resolutionX, true);
    const double sy = axisScale(points, resolutionY, false);

    double originX = points[0].x - points[0].column / sx;
    for (const auto& p : points)
        if (p.column == 0) {
            originX = p.x;
            break;
        }
    double originY = points[0].y - points[0].row / sy;
    for (const auto& p : points)
        if (p.row == 0) {
            originY = p.y;
            break;
        }

    SideGeoreference g;
    g.x = originX;
    g.y = originY + rows / sy;
    g.resolutionX = sx == 0 ? 1 : 1 / std::abs(sx);
    g.resolutionY = sy == 0 ? 1 : 1 / std::abs(sy);
    for (double value : {g.x, g.y, g.resolutionX, g.resolutionY})
        if (!std::isfinite(value))
            return std::nullopt;
    return g;
}
