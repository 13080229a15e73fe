#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Jpeg2000 {

/// What the first colour specification box of a JP2 header says.
struct ColourSpecification {
    /// 1 enumerated, 2 a restricted ICC profile, 3 any ICC profile.
    unsigned method = 0;
    std::uint32_t enumerated = 0;
    std::vector<std::uint8_t> profile;
    /// A CIELab space's ranges and offsets of L, a and b, then its illuminant; nothing for the defaults.
    std::optional<std::array<std::uint32_t, 7>> lab;
};

/// One entry of the channel definition box: which component it is, of what type, for which colour.
struct ChannelDefinition {
    unsigned component = 0;
    unsigned type = 0;        ///< 0 colour, 1 opacity, 2 premultiplied opacity, 65535 unspecified
    unsigned association = 0; ///< 0 the whole image, 1 to n the colours of the space in their order
};

/// The JP2 header box of a file, and where its code stream lies.
struct Jp2Header {
    bool found = false; ///< whether a header box comes before the code stream
    bool palette = false;
    std::optional<ColourSpecification> colour;
    std::vector<ChannelDefinition> channels;
    std::uint64_t codeStreamStart = 0, codeStreamBytes = 0; ///< 0 bytes when no code stream box was found
    /// Where the walk met a box whose length does not fit the file, if it did.
    std::optional<std::uint64_t> brokenBox;
};

/// Walks the top-level boxes of the JP2 file at `path` up to its code stream, and the boxes of its header. The
/// walk stops at a box whose length does not fit the file; what was read before it stays.
Jp2Header readJp2Header(const std::string& path);

} // namespace Jpeg2000
