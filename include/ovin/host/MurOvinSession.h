#pragma once

#include <ovin/base/Export.h>

namespace Ovin {
class FileReadDescriptor;
class Image;
class ImageFormatCodec;
class OVINSettingsInterface;
} // namespace Ovin

/// What a host calls: start the layer, lend and take back shared images, unload the ones nobody uses, and find the
/// codec of a file name. Failures reach the host as `MurException*`, which the catcher releases.
class OVIN_API MurOvinSession {
public:
    MurOvinSession() = delete;

    /// Reads the configuration beside the library and starts the imaging session, its codecs and the image pool.
    /// Call it before anything else; later calls do nothing. After a failure the next call tries again.
    static void InitializeOvinSession();
    /// The imaging session's settings; null before start-up.
    static Ovin::OVINSettingsInterface* GetOvinSession();
    /// The pool's image of the descriptor's file and frame, shared with every other caller of the same file and
    /// frame; give it back with `ReleaseImage`. Null before start-up. The descriptor only names the image.
    static Ovin::Image* GetImage(Ovin::FileReadDescriptor* fileDescriptor);
    /// Gives an image back; with `unload` it is closed at once when nobody else holds it. Null gives every image
    /// back, also the ones still in use. A release with nothing to give back, of an image the pool has closed or
    /// never lent or of an image given back as often as it was got, is ignored without touching the pointer; the
    /// first such one is written to standard error.
    static void ReleaseImage(const Ovin::Image* image, bool unload);
    /// Closes the images nobody holds of every frame of the file, named as its specifier names it, or of all files
    /// for null.
    static void UnloadUnreferencedImage(const wchar_t* fileName);
    /// The codec of the file name's extension, judged by the name alone; null for an extension the library does
    /// not list or whose codec this build lacks. The codec lives until the library is unloaded.
    static Ovin::ImageFormatCodec* GetFormatCodec(const wchar_t* fileName);
    /// Whether the extension is one the library lists, judged by the name alone.
    static bool IsFormatDecodable(const wchar_t* fileName);
    /// Always null: there is no separate codec for that variant.
    static Ovin::ImageFormatCodec* GetQBTiffFormatCodec();
};
