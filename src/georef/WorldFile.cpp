/*
 * Reads and writes the text of world files, converts their terms to a georeference or to and from
 * an affine map, and derives the extensions such files go by. The terms place pixel centres,
 * whereas the map and the georeference place corners, so each conversion allows for half a pixel.
 * Reading and writing share the order A, D, B, E, C, F.
 */
#include "georef/WorldFile.h"

#include "base/NumberText.h"

#include <algorithm>
#include <cmath>
#include <numbers>

std::optional<WorldFileTerms> parseWorldFile(std::string_view text)
{
    // A NUL ends the text.
    text = text.substr(0, text.find('\0'));
    double terms[6] = {};
    int found = 0;
    while (found < 6 && !text.empty()) {
        const std::size_t end = std::min(text.find_first_of("\r\n"), text.size());
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end);
        while (!text.empty() && (text.front() == '\r' || text.front() == '\n'))
            text.remove_prefix(1);
        // On a blank line the search gives npos, which the minimum turns into the whole length, so
        // the line becomes empty.
        line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
        if (line.empty())
            continue;
        const auto number = parseWorldFileNumber(line);
        if (!number)
            return std::nullopt;
        terms[found++] = *number;
    }
    if (found < 6)
        return std::nullopt;
    // The members of WorldFileTerms are declared in the file's order, a, d, b, e, c, f; this
    // positional list depends on it.
    return WorldFileTerms{terms[0], terms[1], terms[2], terms[3], terms[4], terms[5]};
}

std::optional<double> parseWorldFileNumber(std::string_view line)
{
    constexpr std::size_t kMarkSearch = 50;
    const std::size_t mark = line.substr(0, kMarkSearch).find_first_of(",.");
    if (mark == std::string_view::npos || line[mark] == '.')
        return Ovin::parseDouble(line);
    // A decimal comma: it becomes the point, and a point after it ends the number.
    std::string number(line);
    const std::size_t point = number.find('.');
    if (point != std::string::npos)
        number.resize(point);
    // The mark is still there after the cut, since a point can only follow it here: "1,25.5"
    // becomes "1,25" and then "1.25".
    number[mark] = '.';
    return Ovin::parseDouble(number);
}

std::optional<SideGeoreference> georeferenceFromWorldFile(WorldFileTerms t, int rows, int columns)
{
    if (t.b != 0 && t.d != 0 && (t.b < 0) != (t.d < 0))
        t.b = -t.b;
    const auto corner = [&t](double column, double row, double& x, double& y) {
        x = t.a * column + t.b * row + t.c;
        y = t.d * column + t.e * row + t.f;
    };
    const double r = rows;
    const double k = columns;
    double llX, llY, ulX, ulY, lrX, lrY;
    // Centres have whole numbers, so the outer edges lie half a pixel beyond them: 100 rows run
    // from -0.5 to 99.5.
    corner(-0.5, r - 0.5, llX, llY);
    corner(-0.5, -0.5, ulX, ulY);
    corner(k - 0.5, r - 0.5, lrX, lrY);

    SideGeoreference g;
    g.x = llX;
    g.y = llY;
    const double bottom = std::hypot(lrX - llX, lrY - llY);
    g.resolutionX = bottom / k;
    g.resolutionY = std::hypot(ulX - llX, ulY - llY) / r;
    const double cosine = (lrX - llX) / bottom;
    // Rounding can take the cosine just past 1 or -1, where acos would give NaN.
    g.rotation = cosine >= 1 ? 0 : cosine <= -1 ? std::numbers::pi : std::acos(cosine);
    // acos covers only half a turn. When the bottom edge descends to the right, the angle is taken
    // from the full turn: a cosine of 0 then gives 3π/2, not π/2.
    if (lrY - llY < 0)
        g.rotation = 2 * std::numbers::pi - g.rotation;
    // An image without rows or columns divides 0 by 0 above, and the NaN ends here.
    for (double value : {g.x, g.y, g.resolutionX, g.resolutionY, g.rotation})
        if (!std::isfinite(value))
            return std::nullopt;
    return g;
}

Ovin::MapAffine affineFromWorldFile(const WorldFileTerms& t)
{
    // Corner (x, y) is the centre of pixel (x - 1/2, y - 1/2).
    return {t.a, t.b, t.c - 0.5 * (t.a + t.b), t.d, t.e, t.f - 0.5 * (t.d + t.e)};
}

WorldFileTerms worldFileFromAffine(const Ovin::MapAffine& m)
{
    WorldFileTerms t;
    t.a = m.a;
    t.b = m.b;
    t.d = m.d;
    t.e = m.e;
    // With a = 2, b = 0 and a corner at 100, the first centre lies at 101.
    t.c = m.c + 0.5 * (m.a + m.b);
    t.f = m.f + 0.5 * (m.d + m.e);
    return t;
}

std::string formatWorldFile(const WorldFileTerms& t)
{
    return Ovin::printed("%37.14f\n%37.14f\n%37.14f\n%37.14f\n%37.14f\n%37.14f\n", t.a, t.d, t.b, t.e, t.c, t.f);
}

std::vector<std::string> worldFileExtensions(std::string_view x)
{
    std::vector<std::string> found;
    const auto add = [&](std::string extension) {
        // Without the first test, an image named ".tfw" would be offered as its own world file.
        if (extension != x && std::find(found.begin(), found.end(), extension) == found.end())
            found.push_back(std::move(extension));
    };
    if (x.size() == 4) {
        add({'.', x[1], x[3], 'w'});
        add(std::string(x.substr(0, 3)) + 'w');
    } else {
        add(std::string(x) + 'w');
        if (x.size() > 4)
            add({'.', x[1], x.back(), 'w'});
    }
    return found;
}

std::string worldFileWriteExtension(std::string_view x)
{
    if (x.size() >= 4)
        return {'.', x[1], x.back(), 'w'};
    return std::string(x) + 'w';
}
