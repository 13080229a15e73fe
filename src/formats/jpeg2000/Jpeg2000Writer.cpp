/*
 * Pulls image rows from a callback and turns them into a tiled JP2 file. The rows of one tile row
 * are buffered band by band, cut into tiles and handed to the encoder in index order, so the
 * buffers grow with the image's width and not its height. A georeference is appended after the
 * encoder has closed the file, and the result is committed only after all of that succeeded.
 */
#include "formats/jpeg2000/Jpeg2000Writer.h"

#include "formats/jpeg2000/OpenJpeg.h"

#include "runtime/ReplacingFile.h"

#include "base/Checked.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace Jpeg2000 {
namespace {

constexpr int kTileSize = 1024;

bool encode(const Ovin::ReplacingFile& output, const WriteRequest& request, const RowSource& rows, std::string& error,
            bool& opened)
{
    opened = false;
    const auto width = static_cast<std::size_t>(request.width);
    const auto bands = static_cast<std::size_t>(request.bands);
    if (!Ovin::checkedProduct<std::int64_t>(request.width, kTileSize, request.bands)) {
        error = "image too wide";
        return false;
    }
    std::unique_ptr<Encoder> encoder = Encoder::create(
        output.open("wb"), {request.width, request.height, request.bands, request.rate, kTileSize}, error, opened);
    if (!encoder)
        return false;
    // A width of 2500 gives 3 tiles across, the last of them 452 pixels wide.
    const int tilesAcross = Ovin::divideRoundingUp(request.width, kTileSize);
    // Each band owns 1024 full-width lines here, even when the last tile row is lower, so band b
    // starts at b · 1024 · width.
    std::vector<std::uint8_t> planes(bands * width * kTileSize);
    std::vector<std::uint8_t> tile(bands * kTileSize * kTileSize);
    std::vector<std::uint8_t*> lines(bands);
    for (int top = 0, tileRow = 0; top < request.height; top += kTileSize, ++tileRow) {
        const int height = std::min(kTileSize, request.height - top);
        for (int row = 0; row < height; ++row) {
            for (std::size_t b = 0; b < bands; ++b)
                lines[b] = planes.data() + (b * kTileSize + static_cast<std::size_t>(row)) * width;
            if (!rows(lines)) {
                error = "the rows stopped";
                return false;
            }
        }
        for (int across = 0; across < tilesAcross; ++across) {
            const int left = across * kTileSize;
            const auto tileWidth = static_cast<std::size_t>(std::min(kTileSize, request.width - left));
            std::uint8_t* out = tile.data();
            // The tile is packed without gaps at its real size, unlike `planes`: in an edge tile
            // 452 wide and 1024 high, the second band starts at byte 462848.
            for (std::size_t b = 0; b < bands; ++b)
                for (int row = 0; row < height; ++row, out += tileWidth)
                    std::copy_n(planes.data() + (b * kTileSize + static_cast<std::size_t>(row)) * width +
                                    static_cast<std::size_t>(left),
                                tileWidth, out);
            // Tiles are numbered left to right, then down: with 3 across, the last tile of the
            // second row is 1 · 3 + 2 = 5.
            if (!encoder->writeTile(tileRow * tilesAcross + across, tile.data(),
                                    static_cast<std::size_t>(out - tile.data()))) {
                error = "a tile was refused";
                return false;
            }
        }
    }
    if (!encoder->finish()) {
        error = "the code stream could not be finished";
        return false;
    }
    encoder.reset();
    if (!request.geo)
        return true;
    const std::vector<std::uint8_t> box =
        geoJp2Box(request.geo->georeference, request.height, request.geo->datum, request.geo->projection);
    // Append mode keeps the code stream just written; an empty box opens nothing and ends in the
    // error below.
    FILE* file = box.empty() ? nullptr : output.open("ab");
    const bool appended = file && std::fwrite(box.data(), 1, box.size(), file) == box.size();
    // The close is tested first so that it happens after a short write too; it can itself report a
    // failed flush.
    if ((file && std::fclose(file) != 0) || !appended) {
        error = "the georeference could not be written";
        return false;
    }
    return true;
}

} // namespace

bool writeJpeg2000(const std::string& path, const WriteRequest& request, const RowSource& rows, std::string& error)
{
    // The rate test is a negation so that NaN is refused too.
    if (request.width < 1 || request.height < 1 || (request.bands != 1 && request.bands != 3 && request.bands != 4) ||
        !(request.rate >= 1) || !rows) {
        error = "unsupported image";
        return false;
    }
    // The file is made under a new name and replaces the named one only once whole, so that a failed or cancelled
    // write leaves what was there; a device is written as it is.
    Ovin::ReplacingFile output(path);
    if (output.writePath().empty()) {
        error = "the file could not be created";
        return false;
    }
    bool opened = false;
    if (!encode(output, request, rows, error, opened))
        return false;
    if (!output.commit()) {
        error = "the file could not be put in place";
        return false;
    }
    return true;
}

} // namespace Jpeg2000
