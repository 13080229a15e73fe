#pragma once

namespace Ovin {

/// Second base of frames whose region iterators each read the file through a state of their own: iterators of one
/// frame may then read rows in different threads at once, and a pager may load tiles of the frame side by side.
/// Frames without it serve one thread at a time.
class SideBySideRegions {
public:
    /// Whether iterators made from now on read side by side; a frame that cannot open its file again says no.
    virtual bool readsRegionsSideBySide() const = 0;

protected:
    SideBySideRegions() = default;
    SideBySideRegions(const SideBySideRegions&) = default;
    SideBySideRegions& operator=(const SideBySideRegions&) = default;
    ~SideBySideRegions() = default;
};

} // namespace Ovin
