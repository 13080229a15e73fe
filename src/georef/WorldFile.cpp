#include "georef/WorldFile.h"

#include "base/NumberText.h"
#include "georef/CorrelationUtils.h"

#include <cmath>
#include <numbers>

std::optional<WorldFileTerms> parseWorldFile(std::string_view text)
{
    // The text must end in a NUL for the line search; a NUL inside ends it early.
    const std::string terminated(text);
    const char* line = terminated.c_str();
    double terms[6] = {};
    for (int i = 0; i < 6; ++i) {
        if (i > 0 && (line = CorrelationUtils::getNextWordPtr(line)) == nullptr)
            return std::nullopt;
        const auto number = Ovin::parseDouble(line);
        if (!number)
            return std::nullopt;
        terms[i] = *number;
    }
    return WorldFileTerms{terms[0], terms[1], terms[2], terms[3], terms[4], terms[5]};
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
    g.rotation = cosine >= 1 ? 0 : cosine <= -1 ? std::numbers::pi : std::acos(cosine);
    if (lrY - llY < 0)
        g.rotation = 2 * std::numbers::pi - g.rotation;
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
    t.c = m.c + 0.5 * (m.a + m.b);
    t.f = m.f + 0.5 * (m.d + m.e);
    return t;
}

std::string formatWorldFile(const WorldFileTerms& t)
{
    return Ovin::printed("%37.14f\n%37.14f\n%37.14f\n%37.14f\n%37.14f\n%37.14f\n", t.a, t.d, t.b, t.e, t.c, t.f);
}

std::string worldFileExtension(std::string_view x, int candidate)
{
    if (x.size() == 4) {
        if (candidate == 0)
            return {'.', x[1], x[3], 'w'};
        return std::string(x.substr(0, 3)) + 'w';
    }
    return std::string(x) + 'w';
}
