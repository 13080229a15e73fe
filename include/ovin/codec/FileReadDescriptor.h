#pragma once

#include <ovin/base/Export.h>
#include <ovin/base/Extents.h>
#include <ovin/base/FileSpecifier.h>
#include <ovin/base/Orientation.h>
#include <ovin/codec/PropertyIdentifier.h>

namespace Ovin {

class DataModel;
class DataStreamInterface;
class FileReadDescriptorImp;
class FindFileInterface;
class FormatCodecPropertyInterface;
class FormatCodecPropertySetIterator;
class ImageFormatCodec;
class RowProviderInterface;
class StringBuffer;

namespace Resample {
enum FilterTypes : int; // the kernels, defined with the resampling passes
}

/// Opens an image file or stream through a codec, selects one of its frames and hands out its size, pixel layout,
/// properties and rows. A closed descriptor opens its file again whenever an operation needs the frame; a stream
/// descriptor cannot. Used by one thread at a time. Failures of the descriptor's own are `FileDescriptorException*`;
/// a codec's, such as a damaged TIFF or JPEG header or rows that give out, come as its `FormatCodecException*`.
/// Either's cause names the file and why it cannot be read; after a false or null answer `getFailureCause` says
/// why.
class OVIN_API FileReadDescriptor {
public:
    /// How a frame can be read.
    enum MethodType : int {
        kMethodRows = 0,         ///< rows of the whole frame
        kMethodDirectTiles = 1,  ///< tiles straight from the file
        kMethodReduced = 2,      ///< regions at reduced resolution
        kMethodRegion = 3,       ///< rows of regions
        kMethodAssociations = 4, ///< frames associated with one another
        kMethodStream = 5,       ///< a data stream
    };

    /// The codec the session chooses for the file, and its `isDecodableFile` answer (0 to 3); 2 for an empty path.
    /// A file reference is judged by its first component.
    static int findImageFileCodec(const FileSpecifier& file, const ImageFormatCodec*& codec);
    /// Whether `codec`, or without one the session's choice, can decode the file (0 to 3).
    static int isDecodableFile(const FileSpecifier& file, const ImageFormatCodec* codec);

    /// The session chooses the codec. Throws type 4 for an empty path or when no codec is found, type 0 when the
    /// file cannot be opened.
    explicit FileReadDescriptor(const FileSpecifier& file);
    FileReadDescriptor(const FileSpecifier& file, FindFileInterface* finder);
    /// Opens the file with `codec`. Throws type 4 for an empty path, type 0 for a null codec or a file it cannot
    /// open.
    FileReadDescriptor(const FileSpecifier& file, const ImageFormatCodec* codec);
    FileReadDescriptor(const FileSpecifier& file, const ImageFormatCodec* codec, FindFileInterface* finder);
    /// Reads `stream`, which stays the caller's and must outlive the descriptor. Throws type 1 when the codec cannot
    /// read streams, type 0 when it cannot open this one.
    FileReadDescriptor(DataStreamInterface* stream, const ImageFormatCodec* codec);
    /// The same file, opened anew, and the same frame. Throws type 3 for a stream descriptor.
    FileReadDescriptor(const FileReadDescriptor& other);
    FileReadDescriptor& operator=(const FileReadDescriptor&) = delete;
    virtual ~FileReadDescriptor();

    void open() const;
    /// Lets go of the file; the frame's number and data model stay.
    void close() const;
    /// Copies the file's specifier; leaves `file` alone for a stream descriptor.
    void getFileSpecifier(FileSpecifier& file) const;
    const ImageFormatCodec* formatCodec() const;
    int numFrames() const;
    /// -1 until a frame was selected.
    int selectedFrame() const;
    /// False, keeping the frame selected before, when the file has no such frame or its pixel layout has no model.
    /// Throws type 3 for a 16-bit RGB frame whose data type is not bit fields.
    bool setFrame(int index);
    MethodType loadMethod() const;
    /// Width and height as stored; (0, 0) without a frame.
    void getDataSize(Size& size) const;
    Orientation dataOrientation() const;
    /// As `getDataSize`, exchanged for the transposing orientations.
    void getOrientedSize(Size& size) const;
    /// The selected frame's pixel layout, owned by the descriptor; null without one.
    const DataModel* dataModel() const;
    /// New objects that the caller owns; null without a frame.
    FormatCodecPropertySetIterator* newPropertySetIterator() const;
    FormatCodecPropertyInterface* getProperty(PropertyIdentifier identifier) const;
    FormatCodecPropertyInterface* getProperty(const StringBuffer& name) const;
    /// A new provider of the frame's rows in stored order, owned by the caller; null without a frame.
    RowProviderInterface* read();
    /// A new provider of the frame's rows scaled by `scale` on both axes (each side rounded, at least 1) through
    /// `filter`, from a reduced resolution of the file when it offers one; owned by the caller. The kernel is
    /// approximated by nearest-neighbour steps: a change under a tenth, and the step of an axis scaled by between
    /// about 0.38 and 1.5, are nearest neighbour whatever `filter` names. `newResampleFilter` over `read()` gives
    /// the kernel's own result. Null without a
    /// frame, for a scale that is not finite and above 0, a kernel outside 0 to 6 or a side beyond an int, or when
    /// no stage serves the frame's layout.
    /// A frame stored in another orientation comes back upright (width and height exchanged for codes 4 to 7),
    /// through a filter that reads every scaled row before the first is delivered.
    RowProviderInterface* scaledRead(const double& scale, Resample::FilterTypes filter);
    int numClosureSetFiles() const;
    FileSpecifier getClosureSetFilename(int index) const;
    /// Why the last false or null answer of `setFrame`, `read` or `scaledRead` was given, in words for a person
    /// that name the file; empty after their success.
    void getFailureCause(StringBuffer& cause) const;

private:
    friend class Internal;
    FileReadDescriptorImp* imp_;
};

} // namespace Ovin
