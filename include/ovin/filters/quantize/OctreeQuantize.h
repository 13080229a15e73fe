#pragma once

#include <ovin/base/Export.h>
#include <ovin/filters/quantize/ColorMaps.h>
#include <ovin/pixel/RgbColor.h>
#include <ovin/rows/RowProviderInterface.h>

#include <array>
#include <cstdint>
#include <memory>

namespace OvinFilters {

/// One node of the colour octree: the pixels that passed through it and their channel sums.
struct OVIN_API OctreeNode {
    OctreeNode(int level, bool leaf);
    ~OctreeNode();
    OctreeNode(const OctreeNode&) = delete;
    OctreeNode& operator=(const OctreeNode&) = delete;

    int level;
    bool leaf;
    bool listed = false;
    std::uint64_t pixelCount = 0;
    std::uint64_t redSum = 0;
    std::uint64_t greenSum = 0;
    std::uint64_t blueSum = 0;
    int paletteIndex = 0;
    int childCount = 0;
    std::array<std::unique_ptr<OctreeNode>, 8> children;
    OctreeNode* next = nullptr;
    OctreeNode* previous = nullptr;
};

/// A palette of up to 256 colours for an RGBA image by an octree of colour bits pruned while the pixels stream in,
/// built entirely in the constructor. Colours that stay apart keep all 8 bits.
class OVIN_API OctreeQuantize final : public QuantizeColorInterface {
public:
    /// Reads every row of `source`, whose rows must be 32-bit red, green, blue, alpha, and deletes it. A wanted
    /// count below 3 or above 256 means 256. A source of another model is read as holding no pixels. An exception
    /// of the source passes through and leaves the source with the caller.
    OctreeQuantize(Ovin::RowProviderInterface* source, int colours);
    ~OctreeQuantize() override;

    /// The entry of the leaf on the colour's path; 255 when the path leaves the tree.
    unsigned char quantizeColor(Ovin::RgbColor colour) const override;
    int numColors() const { return colourCount_; }
    /// Copies `numColors()` entries into `colours`.
    void getColors(Ovin::RgbColor* colours) const;

private:
    std::unique_ptr<OctreeNode> makeNode(int level);
    void insert(Ovin::RgbColor colour);
    void makeReducible(OctreeNode* node);
    OctreeNode* takeReducible();
    void reduceTree();
    void deleteChildren(OctreeNode& node);
    void fillPalette(OctreeNode& node);

    int leafLevel_ = 8;
    int leafCount_ = 0;
    std::array<OctreeNode*, 8> reducible_{};
    int colourCount_ = 0;
    int height_ = 0;
    int width_ = 0;
    int wanted_ = 256;
    std::unique_ptr<OctreeNode> root_;
    std::array<Ovin::RgbColor, 256> palette_;
};

} // namespace OvinFilters
