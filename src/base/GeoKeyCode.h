#pragma once

#include <ovin/base/GeoKey.h>

#include <vector>

namespace Ovin {

/// The value of the key `number` in `keys` when it is one short, such as a code; else 0.
inline int geoKeyCode(const std::vector<GeoKey>& keys, unsigned short number)
{
    for (const GeoKey& key : keys)
        if (key.key == number && key.type == GeoKey::kShort && key.numbers.size() == 1)
            return static_cast<int>(key.numbers[0]);
    return 0;
}

} // namespace Ovin
