/*
 * Walks a JP2 file's top-level boxes until the code stream, and reads the first header box of
 * acceptable size into memory to walk its children in turn. boxHead checks the lengths for both
 * walks, with offsets into the file in one and into the buffer in the other. Colour and channel
 * boxes go to readColour and readChannels, which fill the same Jp2Header. A failure at any point
 * returns what has been gathered so far.
 */
#include "formats/jpeg2000/Jp2Header.h"

#include "base/ByteOrder.h"
#include "runtime/StdioFile.h"

#include <cstdio>
#include <cstring>
#include <span>
#include <sys/stat.h>

namespace Jpeg2000 {
namespace {

/// A header box larger than this is not read: what it holds, an ICC profile above all, is far smaller.
constexpr std::uint64_t kLargestHeader = 16 << 20;

/// A box's type and where its payload and the box end.
struct BoxHead {
    // The fifth byte stays zero, which ends the type as a string for the strcmp calls below.
    char type[5] = {};
    std::uint64_t payload = 0, end = 0;
};

/// The box whose first bytes are `head`, at `at` among boxes that end at `end`; nothing when its length does not
/// fit.
std::optional<BoxHead> boxHead(std::span<const std::uint8_t> head, std::uint64_t at, std::uint64_t end)
{
    // `at` is compared with `end` first, so that the subtraction cannot wrap. `head` may be
    // shorter than 16 bytes near the end; only the long form of a length needs them all.
    if (head.size() < 8 || at > end || end - at < 8)
        return std::nullopt;
    BoxHead box;
    std::memcpy(box.type, head.data() + 4, 4);
    std::uint64_t length = Ovin::loadBigEndian<std::uint32_t>(head.data());
    std::uint64_t headBytes = 8;
    if (length == 1) {
        if (head.size() < 16 || end - at < 16)
            return std::nullopt;
        length = Ovin::loadBigEndian<std::uint64_t>(head.data() + 8);
        headBytes = 16;
    } else if (length == 0) {
        length = end - at;
    }
    // Keeps the payload's start at or before the box's end, and makes each accepted box at least
    // eight bytes long, so both walks always advance.
    if (length < headBytes || length > end - at)
        return std::nullopt;
    box.payload = at + headBytes;
    box.end = at + length;
    return box;
}

// The first box of at least three bytes settles the colour, even when its method is none of those
// handled here; later ones are ignored.
void readColour(std::span<const std::uint8_t> box, Jp2Header& header)
{
    // The method, precedence and approximation, then the enumerated space or the profile.
    if (header.colour || box.size() < 3)
        return;
    ColourSpecification colour;
    colour.method = box[0];
    if (colour.method == 1 && box.size() >= 7) {
        colour.enumerated = Ovin::loadBigEndian<std::uint32_t>(box.data() + 3);
        // A CIELab space may give its ranges, offsets and illuminant.
        if (colour.enumerated == 14 && box.size() >= 35) {
            std::array<std::uint32_t, 7> lab{};
            for (std::size_t i = 0; i < lab.size(); ++i)
                lab[i] = Ovin::loadBigEndian<std::uint32_t>(box.data() + 7 + 4 * i);
            colour.lab = lab;
        }
    } else if (colour.method == 2 || colour.method == 3) {
        colour.profile.assign(box.begin() + 3, box.end());
    }
    header.colour = std::move(colour);
}

void readChannels(std::span<const std::uint8_t> box, Jp2Header& header)
{
    if (box.size() < 2)
        return;
    const unsigned count = Ovin::loadBigEndian<std::uint16_t>(box.data());
    // A later channel box replaces the entries of an earlier one, unlike the colour, where the
    // first stays.
    header.channels.clear();
    // Entries are taken only while they lie whole in the box: a count of 5 in a box of 14 bytes
    // gives two, as 2 + 6 * 2 = 14.
    for (unsigned i = 0; i < count && 2 + 6 * std::size_t(i + 1) <= box.size(); ++i) {
        const std::uint8_t* entry = box.data() + 2 + 6 * std::size_t(i);
        header.channels.push_back({Ovin::loadBigEndian<std::uint16_t>(entry),
                                   Ovin::loadBigEndian<std::uint16_t>(entry + 2),
                                   Ovin::loadBigEndian<std::uint16_t>(entry + 4)});
    }
}

} // namespace

Jp2Header readJp2Header(const std::string& path)
{
    Jp2Header header;
    Ovin::StdioFile file(std::fopen(path.c_str(), "rb"));
    struct stat status {};
    if (!file || fstat(fileno(file.get()), &status) != 0 || status.st_size < 0)
        return header;
    const auto size = static_cast<std::uint64_t>(status.st_size);
    std::uint8_t head[16];
    for (std::uint64_t at = 0; at < size;) {
        // Fewer than 16 bytes may be left, and asking for more would look like a failed read. With
        // 10 left, a box with a short head can still be read.
        const std::size_t want = std::size_t(std::min<std::uint64_t>(sizeof head, size - at));
        if (fseeko(file.get(), static_cast<off_t>(at), SEEK_SET) != 0 || std::fread(head, 1, want, file.get()) != want)
            return header;
        const auto box = boxHead({head, want}, at, size);
        // Stray bytes at the end, too few for a head, count as a broken box too.
        if (!box) {
            header.brokenBox = at;
            return header;
        }
        if (std::strcmp(box->type, "jp2c") == 0) {
            header.codeStreamStart = box->payload;
            header.codeStreamBytes = box->end - box->payload;
            return header;
        }
        // An oversized header is stepped over with `found` still false. Once `found` is set a
        // second header is ignored, even if reading the first one failed.
        if (std::strcmp(box->type, "jp2h") == 0 && !header.found && box->end - box->payload <= kLargestHeader) {
            header.found = true;
            std::vector<std::uint8_t> bytes(std::size_t(box->end - box->payload));
            if (fseeko(file.get(), static_cast<off_t>(box->payload), SEEK_SET) != 0 ||
                std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size())
                return header;
            for (std::uint64_t inner = 0; inner < bytes.size();) {
                const std::span<const std::uint8_t> rest(bytes.data() + inner, bytes.size() - inner);
                // A child whose length does not fit ends only this inner walk, and `brokenBox` is
                // not set for it. The outer walk goes on to look for the code stream.
                const auto child = boxHead(rest.first(std::min<std::size_t>(rest.size(), 16)), inner, bytes.size());
                if (!child)
                    break;
                const std::span<const std::uint8_t> payload(bytes.data() + child->payload, child->end - child->payload);
                if (std::strcmp(child->type, "colr") == 0)
                    readColour(payload, header);
                else if (std::strcmp(child->type, "pclr") == 0)
                    header.palette = true;
                else if (std::strcmp(child->type, "cdef") == 0)
                    readChannels(payload, header);
                inner = child->end;
            }
        }
        at = box->end;
    }
    return header;
}

} // namespace Jpeg2000
