#pragma once

#include <ovin/base/Export.h>

namespace Ovin {

/// Second base of frames whose file holds square tiles that the library can use as its own: the direct-read pager
/// reads each tile straight from the file whenever its pixels are wanted. A frame serves one thread at a time.
class OVIN_API DirectTileReadInterface {
public:
    virtual ~DirectTileReadInterface() = default;

    /// The edge in pixels of the file's tiles when they are square, 0 otherwise; `edge` is the edge the caller
    /// would like, and it reads directly only when the answer equals it.
    virtual int getTileSize(int edge) = 0;
    /// Fills `data` with the file's tile at that tile row and column, laid out as the library's tiles: edge rows of
    /// `DataModel::bytesPerRow(edge, bits per pixel)` bytes. False when the tile cannot be read.
    virtual bool getTileData(unsigned tileRow, unsigned tileColumn, unsigned char* data) = 0;

protected:
    DirectTileReadInterface() = default;
    DirectTileReadInterface(const DirectTileReadInterface&) = default;
    DirectTileReadInterface& operator=(const DirectTileReadInterface&) = default;
};

} // namespace Ovin
