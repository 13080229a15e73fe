#pragma once

#include "formats/jpeg2000/OpenJpeg.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Jpeg2000 {

struct Jp2Header;

/// `value` divided by 2^`shift`, rounded up; a shift past the value's bits gives 1 for anything but 0.
inline std::uint64_t ceilShift(std::uint64_t value, unsigned shift)
{
    return shift >= 63 ? (value > 0 ? 1 : 0) : (value + (std::uint64_t(1) << shift) - 1) >> shift;
}

/// How one component is coded: its decomposition levels, the code-block exponents and, per resolution from the
/// lowest, the precinct exponents (low nibble across, high nibble down).
struct Coding {
    unsigned levels = 5;
    unsigned blockWidth = 6, blockHeight = 6;
    std::array<std::uint8_t, 33> precincts = filledPrecincts();

    static constexpr std::array<std::uint8_t, 33> filledPrecincts()
    {
        std::array<std::uint8_t, 33> all{};
        all.fill(0xFF);
        return all;
    }
    /// Reads the levels, code-block sizes and precincts that start at `spcod` (`room` bytes), with precincts
    /// when `style` says so.
    void read(const std::uint8_t* spcod, std::size_t room, bool userPrecincts);
};

/// What the main header of a code stream declares, and where its tile-parts are.
struct CodeStream {
    std::uint64_t start = 0, bytes = 0;
    std::uint64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    std::uint64_t tileWidth = 0, tileHeight = 0, tileX0 = 0, tileY0 = 0;
    std::uint64_t tilesAcross = 0, tilesDown = 0;
    std::vector<std::pair<unsigned, unsigned>> sampling;
    std::vector<Coding> coding;
    /// The main header packs the packet headers of every tile, which the library reads in one run through the
    /// tiles: a decode that skips a tile reads the next tile's packets with the skipped one's headers.
    bool packedHeaders = false;
    /// The fewest decomposition levels that a tile-part header gives a tile or a component of one.
    unsigned tileLevels = 32;
    /// Bytes of the records that the library makes for every tile and component as it reads the main header.
    double headerRecords = 0;

    std::uint64_t tiles() const { return tilesAcross * tilesDown; }
    /// The fewest decomposition levels of any component in any tile: no tile can be read reduced further.
    unsigned lowestLevel() const;
    /// Whether any component has a sample in the tile numbered `tile`.
    bool holdsSamples(std::uint64_t tile) const;
};

/// What the survey of a file found: nothing that it can judge (the library then judges the file), a sound code
/// stream, or damage with its cause.
struct Survey {
    enum Verdict { Unknown, Sound, Damaged } verdict = Unknown;
    std::string cause;
    CodeStream stream;
};

/// Surveys the code stream of the file at `path`: what its main header declares, whether the file has room for
/// that, and whether every tile has its tile-parts. The library makes a record for each tile and component that
/// the size marker declares as it reads the header, and works through every quality layer of every tile as it
/// decodes, so a few damaged bytes could otherwise ask for gigabytes or minutes.
Survey surveyCodeStream(const std::string& path, Container container, const Jp2Header& header);

/// Bytes of the records that the library makes for a tile of `width` × `height` on the grid: its code blocks and
/// precincts at every level of every component, whatever the level it decodes.
double tileRecords(const CodeStream& stream, std::uint64_t width, std::uint64_t height);

} // namespace Jpeg2000
