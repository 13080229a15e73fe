#pragma once

#include "image/TileBands.h"

#include <ovin/blit/Blitters.h>
#include <ovin/image/RowComposer.h>
#include <ovin/paging/Job.h>
#include <ovin/pixel/ImagePixel.h>
#include <ovin/runtime/HeapOperators.h>

#include <memory>
#include <vector>

namespace Ovin {

class ProgressCallbackInterface;
class RowProviderInterface;
class TiledImage;

/// Where the rows of a source land: `region` is the part of the image they cover, already inside it; the first
/// `skipRows` source rows and the first `skipPixels` pixels of each row, counted from the side that lands first,
/// fall outside. An empty window writes nothing.
struct DecomposerWindow {
    BoundingBox region;
    int skipRows = 0;
    int skipPixels = 0;
};

/// Writes rows into a tiled image, one band of tiles in memory at a time, as a job of the session's job manager;
/// with less memory than a band it writes each line in passes. It owns its source and deletes it. Progress goes to
/// the session's callback, which may stop it; the band in hand is still written.
class TiledImageDecomposer : public Job, public HeapOperators {
public:
    using HeapOperators::operator new;
    using HeapOperators::operator delete;

    ~TiledImageDecomposer() override;

    int tileBytes() const override { return tileBytes_; }
    void jobDimensions(int& bands, int& tilesPerBand) const override
    {
        bands = walk_.bands;
        tilesPerBand = walk_.tilesPerBand;
    }
    int jobTileProgression() const override { return walk_.backward ? 1 : 0; }
    void onRow(int& row, int& rows) const override
    {
        row = currentRow_;
        rows = totalRows_;
    }
    /// Writes the rows; once.
    virtual void doJob();

protected:
    /// `opacity` of 0 to 255 makes an RGBA blending decomposer; below 0, a copying one.
    TiledImageDecomposer(TiledImage* image, RowProviderInterface* source, const DecomposerWindow& window,
                         RowComposer::RowProgression progression, bool transparent, ImagePixel key, int opacity,
                         bool columns, bool backward);

private:
    bool progressStep();
    bool readLine();
    void writeLine(int firstTile, int count);
    void writeBack(int band, int firstTile, int count);
    /// `overwritten`: what the caller writes of the band before storing it (see `TiledImage::pageInTiles`).
    void pageIn(int band, int firstTile, int count, const BoundingBox& overwritten);
    /// The part of the image that the lines of the band now in hand replace whole, at most `linesLeft` of them;
    /// empty unless the source's rows are copied as they are and surely come.
    BoundingBox bandOverwritten(int linesLeft) const;

    TiledImage* image_;
    std::unique_ptr<RowProviderInterface> source_;
    TileBands walk_;
    std::unique_ptr<RowSplitter> splitter_;
    BandMemory memory_;
    std::vector<unsigned char> row_;
    std::vector<std::pair<int, int>> spans_; ///< the current line's runs in line pixels: first, end
    ProgressCallbackInterface* progress_ = nullptr;
    int tileBytes_;
    int lines_;      ///< lines of the region
    int lineLength_; ///< pixels of a line
    int skipRows_;
    int sourceBase_;  ///< added to line positions for the splitter
    int sourceWidth_; ///< the row width the splitter mirrors about
    int skipPixels_;
    bool spanned_ = false;
    bool reversed_ = false;
    BoundingBox region_;
    int totalRows_;
    bool copiesWhole_; ///< rows are copied over the tiles, not keyed or blended
    int currentRow_ = 0;
    int progressStep_ = 1;
    int progressCounter_ = 0;
    bool keepGoing_ = true;
};

class TiledImageTopDownRowDecomposer final : public TiledImageDecomposer {
public:
    TiledImageTopDownRowDecomposer(TiledImage* image, RowProviderInterface* source, const DecomposerWindow& window,
                                   RowComposer::RowProgression progression, bool transparent, ImagePixel key)
        : TiledImageDecomposer(image, source, window, progression, transparent, key, -1, false, false)
    {}
    /// Blends RGBA rows at `opacity`.
    TiledImageTopDownRowDecomposer(TiledImage* image, RowProviderInterface* source, const DecomposerWindow& window,
                                   RowComposer::RowProgression progression, int opacity, bool transparent,
                                   ImagePixel key)
        : TiledImageDecomposer(image, source, window, progression, transparent, key, opacity < 0 ? 0 : opacity, false,
                               false)
    {}
};

class TiledImageBottomUpRowDecomposer final : public TiledImageDecomposer {
public:
    TiledImageBottomUpRowDecomposer(TiledImage* image, RowProviderInterface* source, const DecomposerWindow& window,
                                    RowComposer::RowProgression progression, bool transparent, ImagePixel key)
        : TiledImageDecomposer(image, source, window, progression, transparent, key, -1, false, true)
    {}
};

class TiledImageLeftRightColumnDecomposer final : public TiledImageDecomposer {
public:
    TiledImageLeftRightColumnDecomposer(TiledImage* image, RowProviderInterface* source, const DecomposerWindow& window,
                                        RowComposer::RowProgression progression, bool transparent, ImagePixel key)
        : TiledImageDecomposer(image, source, window, progression, transparent, key, -1, true, false)
    {}
};

class TiledImageRightLeftColumnDecomposer final : public TiledImageDecomposer {
public:
    TiledImageRightLeftColumnDecomposer(TiledImage* image, RowProviderInterface* source, const DecomposerWindow& window,
                                        RowComposer::RowProgression progression, bool transparent, ImagePixel key)
        : TiledImageDecomposer(image, source, window, progression, transparent, key, -1, true, true)
    {}
};

} // namespace Ovin
