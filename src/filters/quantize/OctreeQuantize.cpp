/*
 * Builds a palette of at most 256 colours by growing an octree over the image's pixels, all within
 * the constructor. Each pixel passes through insert, which adds it to the sums of every node on
 * its path; when the leaves outnumber wanted_, reduceTree folds a branching node into one leaf.
 * fillPalette then numbers the remaining leaves and stores their mean colours, which quantizeColor
 * and getColors only read. leafCount_, leafLevel_ and the reducible_ lists have to stay in step
 * with the tree.
 */
#include <ovin/filters/quantize/OctreeQuantize.h>

#include "filters/quantize/Palette.h"

#include <algorithm>

namespace OvinFilters {

using Ovin::RgbColor;

namespace {

constexpr int kDepth = 8;
constexpr int kMaxColours = 256;
constexpr int kFewestColours = 3;
constexpr std::uint8_t kOffTree = 255;

// Takes one bit of each channel, the top one at level 0, so level must be 0 to 7. For (200, 100,
// 50), level 0 gives 4 and level 1 gives 6.
int childIndex(RgbColor colour, int level)
{
    const int bit = 7 - level;
    return ((colour.red >> bit) & 1) << 2 | ((colour.green >> bit) & 1) << 1 | ((colour.blue >> bit) & 1);
}

} // namespace

OctreeNode::OctreeNode(int level, bool leaf) : level(level), leaf(leaf) {}

OctreeNode::~OctreeNode() = default;

// Takes ownership of source. A count outside 3 to 256 becomes 256 rather than the nearest limit,
// so 2 asks for 256. A null source leaves the palette empty.
OctreeQuantize::OctreeQuantize(Ovin::RowProviderInterface* source, int colours)
    : wanted_(colours < kFewestColours || colours > kMaxColours ? kMaxColours : colours)
{
    palette_.fill(RgbColor(0, 0, 0, 255));
    if (source != nullptr) {
        height_ = source->size().height;
        width_ = source->size().width;
    }
    root_ = makeNode(0);
    InternalFilters::forEachRgbaPixel(source, [this](int red, int green, int blue) {
        insert(RgbColor(std::uint8_t(red), std::uint8_t(green), std::uint8_t(blue)));
        if (leafCount_ > wanted_)
            reduceTree();
    });
    fillPalette(*root_);
    delete source;
}

OctreeQuantize::~OctreeQuantize() = default;

std::unique_ptr<OctreeNode> OctreeQuantize::makeNode(int level)
{
    const bool leaf = level >= leafLevel_;
    auto node = std::make_unique<OctreeNode>(level, leaf);
    if (leaf)
        ++leafCount_;
    return node;
}

void OctreeQuantize::insert(RgbColor colour)
{
    OctreeNode* node = root_.get();
    for (;;) {
        ++node->pixelCount;
        node->redSum += colour.red;
        node->greenSum += colour.green;
        node->blueSum += colour.blue;
        if (node->leaf || node->level >= leafLevel_)
            return;
        std::unique_ptr<OctreeNode>& child = node->children[std::size_t(childIndex(colour, node->level))];
        if (child == nullptr) {
            child = makeNode(node->level + 1);
            ++node->childCount;
        }
        // A node is listed only from its second child on, since folding a single child would not
        // lower the leaf count.
        if (node->childCount > 1 && !node->listed)
            makeReducible(node);
        node = child.get();
    }
}

void OctreeQuantize::makeReducible(OctreeNode* node)
{
    OctreeNode*& head = reducible_[std::size_t(node->level)];
    node->next = head;
    node->previous = nullptr;
    if (head != nullptr)
        head->previous = node;
    head = node;
    node->listed = true;
}

OctreeNode* OctreeQuantize::takeReducible()
{
    // Starts just above the leaf level and climbs, so the deepest branching nodes, whose colours
    // differ least, go first.
    int level = std::min(leafLevel_, kDepth) - 1;
    while (level >= 0 && reducible_[std::size_t(level)] == nullptr)
        --level;
    if (level < 0)
        return nullptr;
    OctreeNode* taken = reducible_[std::size_t(level)];
    // The strict comparison lets the most recently listed node win a tie.
    for (OctreeNode* node = taken->next; node != nullptr; node = node->next)
        if (node->pixelCount < taken->pixelCount)
            taken = node;
    if (taken->previous != nullptr)
        taken->previous->next = taken->next;
    else
        reducible_[std::size_t(level)] = taken->next;
    if (taken->next != nullptr)
        taken->next->previous = taken->previous;
    taken->next = taken->previous = nullptr;
    taken->listed = false;
    return taken;
}

void OctreeQuantize::reduceTree()
{
    OctreeNode* node = takeReducible();
    if (node == nullptr)
        return;
    deleteChildren(*node);
    node->leaf = true;
    ++leafCount_;
    // No deeper level branches any more, so a node just below this one leads to a single leaf and
    // can stand for it. Taking a node of level 4 while leafLevel_ is 8 lowers it to 5.
    if (node->level < leafLevel_ - 1)
        leafLevel_ = node->level + 1;
}

void OctreeQuantize::deleteChildren(OctreeNode& node)
{
    for (std::unique_ptr<OctreeNode>& child : node.children) {
        if (child == nullptr)
            continue;
        // Resetting the child would free its descendants too, but their leaves must first be taken
        // off leafCount_.
        deleteChildren(*child);
        if (child->listed) {
            // A listed node leaves its list before it goes.
            if (child->previous != nullptr)
                child->previous->next = child->next;
            else
                reducible_[std::size_t(child->level)] = child->next;
            if (child->next != nullptr)
                child->next->previous = child->previous;
        }
        if (child->leaf)
            --leafCount_;
        child.reset();
        --node.childCount;
    }
}

void OctreeQuantize::fillPalette(OctreeNode& node)
{
    // Nodes at leafLevel_ may lack the leaf flag, having been made before the level dropped, so
    // both are tested.
    if (node.leaf || node.level == leafLevel_) {
        node.paletteIndex = std::min(colourCount_, kMaxColours - 1);
        if (colourCount_ < kMaxColours && node.pixelCount > 0) {
            // The division truncates: reds of 10 and 13 average to 11.
            palette_[std::size_t(colourCount_)] =
                RgbColor(std::uint8_t(node.redSum / node.pixelCount), std::uint8_t(node.greenSum / node.pixelCount),
                         std::uint8_t(node.blueSum / node.pixelCount), 255);
        }
        if (colourCount_ < kMaxColours && node.pixelCount > 0)
            ++colourCount_;
        return;
    }
    for (std::unique_ptr<OctreeNode>& child : node.children)
        if (child != nullptr)
            fillPalette(*child);
}

unsigned char OctreeQuantize::quantizeColor(RgbColor colour) const
{
    const OctreeNode* node = root_.get();
    // Must stop where fillPalette did, as only those nodes were given an index.
    while (!node->leaf && node->level != leafLevel_) {
        node = node->children[std::size_t(childIndex(colour, node->level))].get();
        if (node == nullptr)
            return kOffTree;
    }
    return std::uint8_t(node->paletteIndex);
}

void OctreeQuantize::getColors(RgbColor* colours) const
{
    std::copy(palette_.begin(), palette_.begin() + colourCount_, colours);
}

} // namespace OvinFilters
