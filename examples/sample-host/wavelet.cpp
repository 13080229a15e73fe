#include "wavelet.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace SampleHost {

using Ovin::Offset;
using Ovin::Size;

namespace {

/// What a JPEG 2000 code stream's main header says of its wavelet levels: the fewest halvings that any of its
/// components has, and where the image starts on the reference grid.
struct WaveletLevels {
    int levels = 0;
    unsigned originX = 0, originY = 0;
};

/// Reads the main header of the JPEG 2000 file `path` (a code stream, or the first one in a JP2 file's top-level
/// boxes). Only when every component is sampled on the full grid, and no palette maps them, does it give levels;
/// otherwise, or when any length or count leaves the file, none.
std::optional<WaveletLevels> waveletLevelsOf(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return std::nullopt;
    // The main header sits near the start; this much holds it for any file written in the ordinary way.
    std::vector<unsigned char> bytes(1 << 20);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
    std::fclose(file);
    const std::size_t size = bytes.size();
    auto word = [&](std::size_t at) { return unsigned(bytes[at]) << 8 | bytes[at + 1]; };
    auto longWord = [&](std::size_t at) { return word(at) << 16 | word(at + 2); };
    std::size_t at = 0;
    if (size >= 12 && longWord(0) == 12 && longWord(4) == 0x6A502020) {
        // Boxes of a JP2 file, up to the code stream's.
        while (true) {
            if (at + 8 > size)
                return std::nullopt;
            std::uint64_t length = longWord(at);
            const unsigned type = longWord(at + 4);
            std::size_t header = 8;
            if (length == 1) {
                if (at + 16 > size)
                    return std::nullopt;
                length = std::uint64_t(longWord(at + 8)) << 32 | longWord(at + 12);
                header = 16;
            }
            if (type == 0x6A703263) {
                at += header;
                break;
            }
            if (length < header || length > size - at)
                return std::nullopt;
            // A palette maps the decoded indices to colours, and a level's indices are means of indices, not of
            // colours: such a file has no level to read from.
            if (type == 0x6A703268)
                for (std::size_t child = at + header; child + 8 <= at + length;) {
                    const unsigned childLength = longWord(child);
                    if (longWord(child + 4) == 0x70636C72)
                        return std::nullopt;
                    if (childLength < 8 || childLength > at + length - child)
                        break;
                    child += childLength;
                }
            at += static_cast<std::size_t>(length);
        }
    }
    if (at + 4 > size || word(at) != 0xFF4F)
        return std::nullopt;
    at += 2;
    WaveletLevels found;
    unsigned components = 0;
    bool coded = false;
    // Marker segments up to the first tile-part.
    while (at + 4 <= size && word(at) != 0xFF90) {
        const unsigned marker = word(at), length = word(at + 2);
        if ((marker & 0xFF00) != 0xFF00 || length < 2 || at + 2 + length > size)
            return std::nullopt;
        const std::size_t body = at + 4;
        if (marker == 0xFF51) {
            if (length < 38)
                return std::nullopt;
            found.originX = longWord(body + 10);
            found.originY = longWord(body + 14);
            components = word(body + 34);
            if (components == 0 || length < 38 + 3 * components)
                return std::nullopt;
            for (unsigned c = 0; c < components; ++c)
                if (bytes[body + 36 + 3 * c + 1] != 1 || bytes[body + 36 + 3 * c + 2] != 1)
                    return std::nullopt;
        } else if (marker == 0xFF52) {
            if (length < 10)
                return std::nullopt;
            found.levels = coded ? std::min<int>(found.levels, bytes[body + 5]) : bytes[body + 5];
            coded = true;
        } else if (marker == 0xFF53) {
            const std::size_t index = components < 257 ? 1 : 2;
            if (length < 4 + index + 1 || components == 0)
                return std::nullopt;
            found.levels = std::min<int>(coded ? found.levels : 255, bytes[body + index + 1]);
        }
        at += 2 + length;
    }
    if (!coded || components == 0)
        return std::nullopt;
    return found;
}

/// A scale at which the library's scaled read gives `level` samples of a `full` frame; none when no one scale
/// rounds to both sides.
std::optional<double> scaleGiving(Size full, Size level)
{
    // Each side is rounded to the nearest: the scale must lie within half a sample of both.
    const double low = std::max((level.width - 0.499) / full.width, (level.height - 0.499) / full.height);
    const double high = std::min((level.width + 0.499) / full.width, (level.height + 0.499) / full.height);
    if (low > high)
        return std::nullopt;
    const double scale = (low + high) / 2;
    if (std::nearbyint(full.width * scale) != level.width || std::nearbyint(full.height * scale) != level.height)
        return std::nullopt;
    return scale;
}

} // namespace

std::optional<WaveletLevel> levelFor(const std::string& path, Size full, Size target)
{
    const std::optional<WaveletLevels> wavelet = waveletLevelsOf(path);
    // A level `levels` down holds the points of its grid, every 2^levels-th of the reference grid, that lie
    // in the image: from the first at or after the image's origin.
    auto samples = [](unsigned origin, int extent, int levels) {
        const std::uint64_t step = std::uint64_t(1) << levels;
        return static_cast<int>((origin + std::uint64_t(extent) + step - 1) / step - (origin + step - 1) / step);
    };
    auto first = [](unsigned origin, int levels) {
        const std::uint64_t step = std::uint64_t(1) << levels;
        return static_cast<int>((origin + step - 1) / step * step - origin);
    };
    // A level of fewer than four samples a side is not read as one.
    constexpr int kLeastSide = 4;
    int levels = 0;
    while (wavelet && levels < std::min(wavelet->levels, 30) &&
           samples(wavelet->originX, full.width, levels + 1) >= std::max(target.width, kLeastSide) &&
           samples(wavelet->originY, full.height, levels + 1) >= std::max(target.height, kLeastSide))
        ++levels;
    if (levels == 0)
        return std::nullopt;
    const Size size(samples(wavelet->originX, full.width, levels), samples(wavelet->originY, full.height, levels));
    const std::optional<double> scale = scaleGiving(full, size);
    if (!scale)
        return std::nullopt;
    return WaveletLevel{levels, size, *scale, Offset(first(wavelet->originX, levels), first(wavelet->originY, levels))};
}

} // namespace SampleHost
