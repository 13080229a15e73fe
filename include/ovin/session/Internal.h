#pragma once

namespace Ovin {

class FileReadDescriptor;
class FileReadDescriptorImp;
class FileWriteDescriptor;
class FileWriteDescriptorImp;
class Image;
class ImageContext;
class ImageContextRep;
class ImageRep;

/// The library's way behind its public handles: a friend of each handle class. Each accessor is defined with the
/// handle it opens.
class Internal {
public:
    static ImageRep* getRep(const Image* image);
    static FileReadDescriptorImp* getRep(const FileReadDescriptor* descriptor);
    static FileWriteDescriptorImp* getRep(const FileWriteDescriptor* descriptor);
    static ImageContextRep* getRep(const ImageContext* context);
    /// A new handle over `context`, which it takes over; the caller owns the handle.
    static ImageContext* makeContext(ImageContextRep* context);
};

} // namespace Ovin
