#pragma once

// One key of a coordinate system's definition, as GeoTIFF keys define one.

#include <string>
#include <vector>

namespace Ovin {

/// One key of a coordinate-system definition in GeoTIFF's form: its number, and either numbers (a key of shorts
/// or of doubles) or a text.
struct GeoKey {
    enum Type : int { kShort = 1, kDouble = 2, kText = 3 };
    unsigned short key = 0;
    Type type = kShort;
    std::vector<double> numbers;
    std::string text;
    bool operator==(const GeoKey& other) const = default;
};

} // namespace Ovin
