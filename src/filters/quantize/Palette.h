#pragma once

// Palette copies and brute-force searches shared by the colour maps and the palette stages.

#include <ovin/pixel/RgbColor.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

namespace InternalFilters {

/// Copies up to 256 of `count` colours into `palette` and zeroes the rest; answers the count copied. A null
/// array copies nothing.
inline int copyPalette(const Ovin::RgbColor* colours, int count, std::array<Ovin::RgbColor, 256>& palette)
{
    palette.fill(Ovin::RgbColor());
    const int copied = colours == nullptr ? 0 : std::clamp(count, 0, 256);
    std::copy(colours, colours + copied, palette.begin());
    return copied;
}

inline int distance(Ovin::RgbColor a, Ovin::RgbColor b)
{
    const int red = a.red - b.red, green = a.green - b.green, blue = a.blue - b.blue;
    return red * red + green * green + blue * blue;
}

/// The lowest of the first `count` entries nearest to `colour`, passing over entry `skip`; 0 when there is none.
inline std::uint8_t nearestEntryBut(const Ovin::RgbColor* palette, int count, Ovin::RgbColor colour, int skip)
{
    int best = 0;
    int bestDistance = std::numeric_limits<int>::max();
    for (int i = 0; i < count && bestDistance > 0; ++i) {
        if (i == skip)
            continue;
        const int d = distance(palette[i], colour);
        if (d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return std::uint8_t(best);
}

/// The lowest of the entries nearest to `colour`; 0 for fewer than two entries.
inline std::uint8_t nearestEntry(const Ovin::RgbColor* palette, int count, Ovin::RgbColor colour)
{
    return count < 2 ? 0 : nearestEntryBut(palette, count, colour, -1);
}

/// The lowest of the entries other than `index` nearest to entry `index`; 0 for fewer than two entries.
inline std::uint8_t closestOtherEntry(const Ovin::RgbColor* palette, int count, int index)
{
    return count < 2 ? 0 : nearestEntryBut(palette, count, palette[index], index);
}

} // namespace InternalFilters

#include <ovin/pixel/DataBuffer.h>
#include <ovin/pixel/DataModel.h>
#include <ovin/rows/RowProviderInterface.h>

namespace InternalFilters {

/// Calls `visit(red, green, blue)` for every pixel of every row of `source`, when its rows are 32-bit RGB;
/// a source of any other model, or a null one, visits nothing.
template <class Visit> void forEachRgbaPixel(Ovin::RowProviderInterface* source, Visit&& visit)
{
    if (source == nullptr)
        return;
    const Ovin::DataModel* model = source->dataModel();
    if (model == nullptr || model->dataModelType() != Ovin::DataModelAttributes::kModelRgb ||
        model->bitsPerPixel() != Ovin::DataModelAttributes::kBits32)
        return;
    const Ovin::Size size = source->size();
    Ovin::DataBuffer row(source->bytesPerRow());
    for (int y = 0; y < size.height && source->rowsRemaining() > 0; ++y) {
        source->getNextRow(row);
        const unsigned char* pixel = row.dataPtr();
        for (int x = 0; x < size.width; ++x, pixel += 4)
            visit(pixel[0], pixel[1], pixel[2]);
    }
}

} // namespace InternalFilters
