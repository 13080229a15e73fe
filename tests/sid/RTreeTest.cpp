/*
 * Checks an in-memory R-tree against a plain list of the same boxes, which is searched by testing
 * box after box. Random boxes go into both, and queries during the inserts and after a round of
 * removals must give the same ids. Hand-made cases then cover node splits, shared edges, a
 * callback that ends the search, reuse of an emptied tree and NaN coordinates.
 */
#include "sid/support/MemoryRTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <vector>

using namespace Sid;

namespace {

// Gathers ids and can end a search early: found() returns 5 once stopAfter ids are in. The default
// of 0 never matches, because the size is at least 1 after the push.
class Collect : public RTree::SearchCallback {
public:
    Status found(std::uint32_t id) override
    {
        ids.push_back(id);
        return ids.size() == stopAfter ? 5 : kSuccess;
    }
    std::vector<std::uint32_t> ids;
    std::size_t stopAfter = 0;
};

bool meet(const RTree::Rect& a, const RTree::Rect& b)
{
    // Edges are inclusive, so boxes that merely touch meet. A NaN on either side makes the
    // comparison false.
    return a.xMin <= b.xMax && b.xMin <= a.xMax && a.yMin <= b.yMax && b.yMin <= a.yMax;
}

// A multiset ignores the order of the hits but still shows an id that is reported twice.
std::multiset<std::uint32_t> brute(const std::vector<std::pair<RTree::Rect, std::uint32_t>>& boxes,
                                   const RTree::Rect& q)
{
    std::multiset<std::uint32_t> ids;
    for (const auto& [box, id] : boxes) {
        if (meet(box, q))
            ids.insert(id);
    }
    return ids;
}

std::multiset<std::uint32_t> search(const MemoryRTree& tree, const RTree::Rect& q)
{
    Collect collect;
    EXPECT_EQ(tree.search(q, collect), kSuccess);
    return {collect.ids.begin(), collect.ids.end()};
}

} // namespace

TEST(MemoryRTree, EqualsABruteForceSearch)
{
    std::mt19937 random(3);
    std::uniform_real_distribution<double> place(0, 1000), size(0, 60);
    MemoryRTree tree;
    std::vector<std::pair<RTree::Rect, std::uint32_t>> boxes;
    for (std::uint32_t id = 0; id < 600; ++id) {
        const double x = place(random), y = place(random);
        const RTree::Rect box{x, y, x + size(random), y + size(random)};
        tree.insert(box, id);
        boxes.emplace_back(box, id);
        // Queries run while the tree grows, first with one box at id 0 and last with 593 boxes at
        // id 592.
        if (id % 37 == 0) {
            for (int q = 0; q < 5; ++q) {
                const double qx = place(random), qy = place(random);
                const RTree::Rect query{qx, qy, qx + size(random) * 3, qy + size(random) * 3};
                ASSERT_EQ(search(tree, query), brute(boxes, query)) << id;
            }
        }
    }
    const RTree::Rect all = tree.getBBox();
    for (const auto& [box, id] : boxes)
        EXPECT_TRUE(all.xMin <= box.xMin && all.yMin <= box.yMin && all.xMax >= box.xMax && all.yMax >= box.yMax);

    // Remove two thirds and search again.
    for (std::uint32_t id = 0; id < 600; ++id) {
        if (id % 3 == 0)
            continue;
        // boxes[id] is the box of that id only while the list is untouched, so the list is thinned
        // after this loop.
        ASSERT_EQ(tree.remove(boxes[id].first, id), kSuccess);
    }
    std::erase_if(boxes, [](const auto& entry) { return entry.second % 3 != 0; });
    for (int q = 0; q < 50; ++q) {
        const double qx = place(random), qy = place(random);
        const RTree::Rect query{qx, qy, qx + 150, qy + 150};
        ASSERT_EQ(search(tree, query), brute(boxes, query));
    }
    EXPECT_EQ(search(tree, {-1, -1, 2000, 2000}).size(), boxes.size());
}

TEST(MemoryRTree, SplitsAtTheEleventhEntry)
{
    MemoryRTree tree;
    EXPECT_EQ(tree.getBBox().xMax, 0);
    for (std::uint32_t id = 0; id < 10; ++id)
        EXPECT_EQ(tree.insert({id * 10.0, 0, id * 10.0 + 10, 5}, id), kSuccess);
    // The insert that splits the full node is expected to return 1, and the one after it kSuccess
    // again.
    EXPECT_EQ(tree.insert({100, 0, 110, 5}, 10), 1u);
    EXPECT_EQ(tree.insert({110, 0, 120, 5}, 11), kSuccess);
    EXPECT_EQ(search(tree, {-1, -1, 200, 10}).size(), 12u);

    MemoryRTree two;
    two.insert({0, 0, 10, 5}, 1);
    two.insert({10, 0, 20, 5}, 2);
    const RTree::Rect box = two.getBBox();
    EXPECT_EQ(box.xMin, 0);
    EXPECT_EQ(box.xMax, 20);
    EXPECT_EQ(box.yMax, 5);
    // A query of zero size on the shared edge x = 10 must find both boxes.
    EXPECT_EQ(search(two, {10, 2, 10, 2}), (std::multiset<std::uint32_t>{1, 2}));

    Collect first;
    first.stopAfter = 1;
    // The status from found() ends the search and comes back as its result.
    EXPECT_EQ(two.search({0, 0, 20, 5}, first), 5u);
    EXPECT_EQ(first.ids.size(), 1u);

    MemoryRTree single;
    single.insert({0, 0, 1, 1}, 7);
    single.remove({0, 0, 1, 1}, 7);
    EXPECT_TRUE(search(single, {-10, -10, 10, 10}).empty());
    single.insert({0, 0, 1, 1}, 8);
    EXPECT_EQ(search(single, {-10, -10, 10, 10}), (std::multiset<std::uint32_t>{8}));

    // Boxes of NaN meet nothing, but a full node of them still splits.
    MemoryRTree odd;
    for (std::uint32_t id = 0; id < 10; ++id)
        EXPECT_EQ(odd.insert({NAN, NAN, NAN, NAN}, id), kSuccess);
    // NaN boxes can't be ranked by area or overlap, yet the eleventh must split the node like any
    // other.
    EXPECT_EQ(odd.insert({NAN, NAN, NAN, NAN}, 10), 1u);
    for (std::uint32_t id = 11; id < 200; ++id)
        odd.insert({NAN, NAN, NAN, NAN}, id);
    EXPECT_TRUE(search(odd, {-1e300, -1e300, 1e300, 1e300}).empty());
}
