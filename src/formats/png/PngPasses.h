#pragma once

#include "formats/png/PngLibrary.h"

#include <memory>
#include <vector>

namespace Ovin {
class ImageContext;
class RowProviderInterface;
class TiledImage;
} // namespace Ovin

namespace Png {

/// The seven passes of an interlaced PNG, each kept apart as libpng delivers it, and the picture's rows put back
/// together from them, top to bottom. Passes larger than a mebibyte in all are kept in paged images of the
/// imaging session, which its swap files hold beyond the tile memory, so a large picture costs about a band of
/// tiles of each pass; smaller ones, and all of them outside a session, are kept in memory.
class PngPasses {
public:
    /// Rows of `columns` pixels of `bitsPerPixel` bits (1, 8, 24 or 32) in a picture of `rows` rows, of which
    /// those from `first` to `last` are kept. Throws "Corrupt image file" when they cannot be held.
    PngPasses(int columns, int rows, int bitsPerPixel, int first, int last);
    PngPasses(const PngPasses&) = delete;
    PngPasses& operator=(const PngPasses&) = delete;
    ~PngPasses();

    /// Decodes every pass of the reader's image data, which must not be read with libpng's interlace handling.
    /// Throws "Corrupt image file"; paging failures pass through.
    void decode(PngReader& reader);
    /// Puts the next kept row together into `row`, which holds a whole row of the picture.
    void nextRow(unsigned char* row);

private:
    struct Pass;

    /// Keeps pass row `row`, just decoded into the scratch row, when it is one of those kept.
    void store(Pass& pass, int row);
    const unsigned char* fetch(Pass& pass);

    int bitsPerPixel_;
    int first_;
    int last_;
    int next_;
    bool paged_ = false;
    std::vector<Pass> passes_;
    /// A whole row of the picture, into which libpng decodes each pass row.
    std::vector<unsigned char> scratch_;
};

} // namespace Png
