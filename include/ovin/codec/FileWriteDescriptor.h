#pragma once

#include <ovin/base/Export.h>
#include <ovin/base/Extents.h>
#include <ovin/codec/PropertyIdentifier.h>

namespace Ovin {

class DataModel;
class DataStreamInterface;
class FileReadDescriptor;
class FileSpecifier;
class FileWriteDescriptorImp;
class FormatCodecPropertyInterface;
class FormatCodecPropertySetIterator;
class ImageFormatCodec;
class RowProviderInterface;
class StringBuffer;

/// Writes one image through one codec: name a file or hand over a stream, create the frame, set properties, then
/// write the frame from a row provider. Progress goes to the session's progress callback, which can cancel the
/// write. Used by one thread at a time. Failures are `FileDescriptorException*`, with their cause.
class OVIN_API FileWriteDescriptor {
public:
    /// Whether `codec` can write an image of that layout and size.
    static bool isCompatibleFormatCodec(const ImageFormatCodec* codec, const DataModel* model, Size size);
    /// The registered codecs that can write such an image, in registration order: `codecs` becomes a new array
    /// (the caller frees it with `delete[]`) of which the first `count` entries are meaningful.
    static void getCompatibleFormatCodecs(const DataModel* model, const Size& size, const ImageFormatCodec**& codecs,
                                          int& count);

    /// Writes through `codec`, which must outlive the descriptor.
    explicit FileWriteDescriptor(const ImageFormatCodec* codec);
    FileWriteDescriptor(const FileWriteDescriptor&) = delete;
    FileWriteDescriptor& operator=(const FileWriteDescriptor&) = delete;
    virtual ~FileWriteDescriptor();

    const ImageFormatCodec* formatCodec() const;
    void getFileSpecifier(FileSpecifier& file) const;
    /// False, keeping the previous name, for an empty path or one the codec refuses: a missing or unwritable
    /// folder, or a file that the codec does not write over.
    bool setFileSpecifier(const FileSpecifier& file);
    /// Writes to `stream`, which stays the caller's and must outlive the descriptor; a frame created before is
    /// discarded. Throws type 4 "...Codec not compatible" when the codec cannot write streams or makes no writer
    /// for this one; the previous output then stays.
    void setOutputStream(DataStreamInterface* stream);
    /// Replaces the frame by one of that layout and size; false, with no frame, when the codec cannot encode such
    /// an image. Throws type 4 "...Output file or stream not valid" when no output is set.
    bool createImageFrame(const DataModel& model, Size size);
    /// The frame's answers; false or null without a frame. Iterators and properties are new and the caller's.
    bool requiredPropertiesSet() const;
    FormatCodecPropertySetIterator* newPropertySetIterator() const;
    FormatCodecPropertyInterface* getProperty(PropertyIdentifier identifier) const;
    FormatCodecPropertyInterface* getProperty(const StringBuffer& name) const;
    bool setProperty(const FormatCodecPropertyInterface* property);
    /// Offers every property of `source` to the frame. When the frame refuses one, all its properties return to
    /// their defaults and the answer is false. Georeferences kept in the source's side files are written to this
    /// image's own side files, never to the source's.
    bool setProperties(const FileReadDescriptor* source);
    /// Takes `rows` over and writes them as the frame; true when the frame was written completely. Rows of a
    /// blue-first model are stored in the file's own order. After a false answer `getFailureCause` says why.
    bool writeImageFrame(RowProviderInterface* rows);
    /// Why the last refusal happened, in words for a person: a false answer of `setFileSpecifier`,
    /// `createImageFrame`, `setProperty`, `setProperties` or `writeImageFrame`, or what they or `setOutputStream`
    /// threw. Empty after a success.
    void getFailureCause(StringBuffer& cause) const;

private:
    friend class Internal;
    FileWriteDescriptorImp* imp_;
};

} // namespace Ovin
