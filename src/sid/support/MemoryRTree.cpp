/*
 * Keeps boxes with identifiers in a tree whose leaves are at level 0 and whose inner branches
 * carry a box covering their child. Inserting descends to the child that grows least, splits full
 * nodes on the way back up and adds a new root when the old one splits. Removing takes underfilled
 * nodes apart, collects their branches as orphans and inserts these again at the level they came
 * from. Searching follows just the branches whose boxes meet the query.
 */
#include "sid/support/MemoryRTree.h"

#include <algorithm>
#include <new>
#include <vector>

namespace Sid {

namespace {

constexpr int kMaxBranches = 10;
// A node other than the root that falls below this during a removal is dissolved. `splitNode` also
// leaves at least this many branches on each side.
constexpr int kMinFill = 4;

using Rect = RTree::Rect;

double volume(const Rect& r)
{
    const double w = r.xMax - r.xMin, h = r.yMax - r.yMin;
    // The measure grows with the squared diagonal, not the area, so a box without width still
    // counts by its height. A 3 by 4 box gives 0.78539825 * 25, about 19.63.
    return 0.78539825 * (w * w + h * h);
}

Rect combine(const Rect& a, const Rect& b)
{
    return {std::min(a.xMin, b.xMin), std::min(a.yMin, b.yMin), std::max(a.xMax, b.xMax), std::max(a.yMax, b.yMax)};
}

bool meet(const Rect& a, const Rect& b)
{
    // Boxes that merely share an edge or corner meet. A NaN coordinate makes the test false.
    return a.xMin <= b.xMax && b.xMin <= a.xMax && a.yMin <= b.yMax && b.yMin <= a.yMax;
}

} // namespace

// At level 0 the branches carry identifiers and no child; above it each owns a child one level
// lower. Only the first `count` branches are in use, in no particular order. A level of -1 marks a
// node dissolved by `removeChild2`, which its parent then drops.
struct MemoryRTree::Node {
    struct Branch {
        Rect rect{};
        std::uint32_t id = 0;
        std::unique_ptr<Node> child; // in inner nodes
    };

    int level = 0;
    int count = 0;
    Branch branches[kMaxBranches];

    Rect cover() const
    {
        // Starts from the first branch, so the result has meaning only when `count` is above 0.
        Rect r = branches[0].rect;
        for (int i = 1; i < count; ++i)
            r = combine(r, branches[i].rect);
        return r;
    }
};

namespace {

using Node = MemoryRTree::Node;
using Branch = Node::Branch;

std::unique_ptr<Node> newNode(int level)
{
    std::unique_ptr<Node> node(new (std::nothrow) Node);
    // Allocation failure leaves the tree code as an exception, not as a `Status`.
    if (!node)
        throw UtilException(kOutOfMemory);
    node->level = level;
    return node;
}

// Splits a full node and the extra branch between it and a new node; the new node's branch goes to
// `sibling`.
void splitNode(Node& node, Branch extra, Branch& sibling)
{
    constexpr int kTotal = kMaxBranches + 1;
    Branch entries[kTotal];
    for (int i = 0; i < kMaxBranches; ++i)
        entries[i] = std::move(node.branches[i]);
    entries[kMaxBranches] = std::move(extra);
    double volumes[kTotal];
    for (int i = 0; i < kTotal; ++i)
        volumes[i] = volume(entries[i].rect);
    node.count = 0;
    auto other = newNode(node.level);

    int seedA = 0, seedB = 1;
    double worst = -1;
    // The first pair is taken whatever its waste, since waste can lie below -1: two equal boxes of
    // volume 19.63 waste 19.63 - 19.63 - 19.63 = -19.63.
    bool first = true;
    for (int i = 0; i < kTotal; ++i) {
        for (int j = i + 1; j < kTotal; ++j) {
            // The seeds are the two entries that would waste the most if they shared a box, so
            // they start the two groups apart.
            const double waste = volume(combine(entries[i].rect, entries[j].rect)) - volumes[i] - volumes[j];
            if (first || waste > worst) {
                worst = waste;
                seedA = i;
                seedB = j;
                first = false;
            }
        }
    }
    // -1 means not yet assigned, 0 stays in `node`, 1 goes to the new node.
    int group[kTotal];
    std::fill(std::begin(group), std::end(group), -1);
    Rect covers[2] = {entries[seedA].rect, entries[seedB].rect};
    int counts[2] = {1, 1};
    group[seedA] = 0;
    group[seedB] = 1;
    int left = kTotal - 2;
    // Stops once a group holds 11 - 4 = 7 entries; the rest then go to the other group, which
    // brings it to 4.
    while (left > 0 && counts[0] < kTotal - kMinFill && counts[1] < kTotal - kMinFill) {
        double best = 0;
        int chosen = -1, to = 0;
        for (int i = 0; i < kTotal; ++i) {
            if (group[i] >= 0)
                continue;
            const double growOld = volume(combine(entries[i].rect, covers[0])) - volume(covers[0]);
            const double growNew = volume(combine(entries[i].rect, covers[1])) - volume(covers[1]);
            // The entry with the strongest preference for one group is placed first, in the group
            // it enlarges less.
            const double difference = growNew - growOld;
            if (difference > best) {
                chosen = i;
                to = 0;
                best = difference;
            } else if (-difference > best) {
                chosen = i;
                to = 1;
                best = -difference;
            } else if (-difference == best) {
                chosen = i;
                const double va = volume(covers[0]), vb = volume(covers[1]);
                // Without a preference the smaller cover wins, then the group with fewer entries.
                to = va < vb ? 0 : vb < va ? 1 : counts[0] < counts[1] ? 0 : 1;
            }
        }
        // NaN boxes compare with nothing; the first entry left is taken then.
        if (chosen < 0) {
            chosen = static_cast<int>(std::find(std::begin(group), std::end(group), -1) - std::begin(group));
            to = counts[0] <= counts[1] ? 0 : 1;
        }
        group[chosen] = to;
        covers[to] = combine(covers[to], entries[chosen].rect);
        ++counts[to];
        --left;
    }
    if (left > 0) {
        const int to = counts[0] < counts[1] ? 0 : 1;
        for (int i = 0; i < kTotal; ++i) {
            if (group[i] < 0)
                group[i] = to;
        }
    }
    for (int i = 0; i < kTotal; ++i) {
        Node& target = group[i] == 0 ? node : *other;
        target.branches[target.count++] = std::move(entries[i]);
    }
    // Only the new node's box is set here. The box of `node` is held by its parent, so the caller
    // must recompute it.
    sibling.rect = other->cover();
    sibling.child = std::move(other);
}

// Adds a branch in a node at or below `level`; true when the node split into `sibling`.
bool insertChild2(Node& node, Branch branch, int level, Branch& sibling)
{
    // `level` is where the branch belongs: 0 for a new entry, the former node's level for an
    // orphan. Putting a subtree back at its own level keeps all leaves equally deep.
    if (node.level <= level) {
        if (node.count < kMaxBranches) {
            node.branches[node.count++] = std::move(branch);
            return false;
        }
        splitNode(node, std::move(branch), sibling);
        return true;
    }
    int chosen = 0;
    double bestGrowth = 0, bestVolume = 0;
    for (int i = 0; i < node.count; ++i) {
        const double own = volume(node.branches[i].rect);
        const double growth = volume(combine(node.branches[i].rect, branch.rect)) - own;
        // The least growth wins, and equal growth goes to the smaller box.
        if (i == 0 || growth < bestGrowth || (growth == bestGrowth && own < bestVolume)) {
            chosen = i;
            bestGrowth = growth;
            bestVolume = own;
        }
    }
    Branch below;
    const bool split = insertChild2(*node.branches[chosen].child, std::move(branch), level, below);
    // Needed after either outcome: the child has gained a branch or lost some to `below`.
    node.branches[chosen].rect = node.branches[chosen].child->cover();
    if (!split)
        return false;
    if (node.count < kMaxBranches) {
        node.branches[node.count++] = std::move(below);
        return false;
    }
    splitNode(node, std::move(below), sibling);
    return true;
}

bool insertChild1(std::unique_ptr<Node>& root, Branch branch, int level)
{
    Branch sibling;
    if (!insertChild2(*root, std::move(branch), level, sibling))
        return false;
    // The old root and its sibling become the two children of a root one level higher, so the tree
    // gains depth at the top alone. The old root's level and cover are read before it is moved.
    auto grown = newNode(root->level + 1);
    grown->branches[0].rect = root->cover();
    grown->branches[0].child = std::move(root);
    grown->branches[1] = std::move(sibling);
    grown->count = 2;
    root = std::move(grown);
    return true;
}

Status find(const Node& node, const Rect& box, RTree::SearchCallback& callback)
{
    for (int i = 0; i < node.count; ++i) {
        const Branch& branch = node.branches[i];
        if (!meet(branch.rect, box))
            continue;
        // A status other than `kSuccess` from the callback ends the whole search and is passed up
        // unchanged.
        const Status status = node.level > 0 ? find(*branch.child, box, callback) : callback.found(branch.id);
        if (status != kSuccess)
            return status;
    }
    return kSuccess;
}

struct Orphan {
    Branch branch;
    int level;
};

// Removes entries with the identifier below `node`. A node left with fewer than the minimum fill (the
// root: with none) hands its branches over to be inserted again and is marked emptied.
bool removeChild2(Node& node, const Rect& box, std::uint32_t id, bool isRoot, std::vector<Orphan>& orphans)
{
    bool removed = false;
    if (node.level == 0) {
        for (int i = 0; i < node.count; ++i) {
            // The box only steers the descent; in the leaf the identifier alone decides. One match
            // per leaf is removed, but the other branches that meet the box are still visited.
            if (node.branches[i].id == id) {
                node.branches[i] = std::move(node.branches[--node.count]);
                removed = true;
                break;
            }
        }
    } else {
        for (int i = 0; i < node.count; ++i) {
            if (!meet(node.branches[i].rect, box))
                continue;
            Node& child = *node.branches[i].child;
            removed = removeChild2(child, box, id, false, orphans) || removed;
            if (child.level < 0) {
                node.branches[i] = std::move(node.branches[--node.count]);
                // The last branch has moved into this slot and must be looked at as well.
                --i;
            }
        }
    }
    const bool underflow = isRoot ? node.count == 0 : node.count < kMinFill;
    if (underflow && !isRoot) {
        // Orphans record the level of this node, not of their children, because that is where
        // `insertChild2` has to put them.
        for (int i = 0; i < node.count; ++i)
            orphans.push_back({std::move(node.branches[i]), node.level});
        node.level = -1;
        node.count = 0;
    }
    return removed;
}

} // namespace

// The root exists from the start as an empty leaf, so the other methods use it without a null
// test.
MemoryRTree::MemoryRTree() : root_(newNode(0)) {}

MemoryRTree::~MemoryRTree()
{
    // Freed level by level, not by recursion, however deep the tree.
    std::vector<std::unique_ptr<Node>> pending;
    pending.push_back(std::move(root_));
    while (!pending.empty()) {
        std::unique_ptr<Node> node = std::move(pending.back());
        pending.pop_back();
        for (int i = 0; i < node->count; ++i) {
            // Taking the children out first leaves the node nothing to free recursively when it
            // goes out of scope. Leaf branches have no child.
            if (node->branches[i].child)
                pending.push_back(std::move(node->branches[i].child));
        }
    }
}

RTree::Rect MemoryRTree::getBBox() const
{
    return root_->count > 0 ? root_->cover() : Rect{0, 0, 0, 0};
}

Status MemoryRTree::search(const Rect& box, SearchCallback& callback) const
{
    return find(*root_, box, callback);
}

Status MemoryRTree::insert(const Rect& box, std::uint32_t id)
{
    Branch branch;
    branch.rect = box;
    branch.id = id;
    // The entry is stored in both cases; 1 tells that the root split and the tree became one level
    // deeper.
    return insertChild1(root_, std::move(branch), 0) ? 1 : kSuccess;
}

Status MemoryRTree::remove(const Rect& box, std::uint32_t id)
{
    std::vector<Orphan> orphans;
    removeChild2(*root_, box, id, true, orphans);
    if (root_->count == 0) {
        int level = 0;
        for (const Orphan& orphan : orphans)
            level = std::max(level, orphan.level);
        // An emptied root takes the level of its highest orphan, so that branches from that level
        // fit directly into it. Without orphans it becomes an empty leaf again.
        root_->level = level;
    }
    while (!orphans.empty()) {
        Orphan orphan = std::move(orphans.back());
        orphans.pop_back();
        insertChild1(root_, std::move(orphan.branch), orphan.level);
    }
    // The result is the same when no entry matched.
    return kSuccess;
}

} // namespace Sid
