#pragma once

namespace Ovin {

class ReadImageFileFrameInterface;

/// The open image file that a delay-load or direct-read group reads its tiles from. The group owns it, and the
/// file stays open as long as the group lives.
class PagedFile {
public:
    virtual ~PagedFile() = default;
    /// The frame the group's tiles come from; it lives as long as this object.
    virtual ReadImageFileFrameInterface* frame() = 0;
};

} // namespace Ovin
