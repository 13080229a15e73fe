#pragma once

#include <cstdint>

namespace Ovin {
class FileReadDescriptor;
class Image;
} // namespace Ovin

/// Opens, deletes and measures the pool's images, turning the imaging library's exceptions into the host's.
/// Called only by the pool, under the session lock.
class MurOvinImageFactoryOvin {
public:
    MurOvinImageFactoryOvin() = delete;

    /// A new image of the descriptor's file and frame. Raises `MurException*`: null pointer for a null
    /// descriptor, "The image is not readable." when no registered codec decodes the file (followed by the path and
    /// the system's error when the file cannot be opened), else the library's own message and its cause. A failure
    /// leaves no image behind.
    static void CreateImage(Ovin::FileReadDescriptor* fd, Ovin::Image*& image);
    /// Deletes the image; null is ignored.
    static void DestroyImage(const Ovin::Image* image);
    /// The bytes of the image's rows, each padded as the data model pads it.
    static std::int64_t GetImageSize(const Ovin::Image* image);
};
