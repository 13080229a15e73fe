#pragma once

#include <string>

namespace Ovin {

/// A read file that can say why it holds no frame that is read; the file read descriptor gives that as its cause.
class FramelessFile {
public:
    /// Why no frame of the file is read, such as "a 16-bit RGB TIFF (separate planes, LZW) that no codec reads";
    /// empty when a frame is read or the file cannot say.
    virtual std::string whyFrameless() const = 0;

protected:
    ~FramelessFile() = default;
};

} // namespace Ovin
