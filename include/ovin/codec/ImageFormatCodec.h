#pragma once

#include <ovin/base/Export.h>
#include <ovin/base/Extents.h>
#include <ovin/codec/PropertyIdentifier.h>

namespace Ovin {

class DataModelAttributes;
class DataStreamInterface;
class FileSpecifier;
class FindFileInterface;
class ReadImageFileInterface;
class StringBuffer;
class WriteImageFileInterface;

/// A format codec: it tests, opens and writes files of one format. Every object that an operation returns
/// by pointer is new and belongs to the caller, who deletes it through its virtual destructor. Texts are
/// resource identifiers turned into text by the resource finder.
class OVIN_API ImageFormatCodec {
public:
    /// Compared as whole values, not as bits.
    enum Capability : int { kDecodeOnly = 1, kEncodeOnly = 16, kDecodeAndEncode = 17 };
    /// When the codec choice asks this codec: in the first pass, or only after every first-pass codec declined.
    enum DecodabilityType : int { kFirstPass = 0, kSecondPass = 1 };
    /// Answers of `isDecodableFile`. The codec choice moves on only past `kNotDecodable`.
    enum Decodability : int {
        kDecodable = 0,
        kRecognisedNotDecodable = 1, ///< this format, but content this codec cannot decode
        kNotDecodable = 2,           ///< not this format, unreadable, or not a plain file path
        kRecognisedDamaged = 3,      ///< this format, but its header cannot be read
    };
    /// Values 0 to 5 carry no meaning of their own; codecs answer them as they always have.
    enum FormatFeature : int {
        kFeature0 = 0,
        kFeature1 = 1,
        kFeature2 = 2,
        kFeature3 = 3,
        kFeature4 = 4,
        kFeature5 = 5,
        kFeatureDataStreams = 6, ///< reads from and writes to data streams
    };

    virtual ~ImageFormatCodec() = default;

    /// The codec's own version, read from its version text.
    virtual void getLibVersionInfo(unsigned& major, unsigned& minor, unsigned& revision) const = 0;
    /// The codec interface version the codec was built for: 6 and 0.
    virtual void getApiVersionInfo(unsigned& major, unsigned& minor) const = 0;
    virtual Capability codecCapability() const = 0;
    /// Whether a new file can be created under that path.
    virtual bool isValidFileName(const FileSpecifier& file) const = 0;
    virtual DecodabilityType getFormatDecodabilityType() const = 0;
    /// 0 for every codec.
    virtual int getFormatOrganization() const = 0;
    /// 0 for every codec.
    virtual int getFormatFrameType() const = 0;
    virtual bool isFormatFeature(FormatFeature feature) const = 0;
    /// Whether the codec knows a property. A codec-specific identifier is answered by `name`, and a null
    /// name then gives false.
    virtual bool isSupportedProperty(PropertyIdentifier identifier, StringBuffer* name) const = 0;
    virtual int getNumExtensions() const = 0;
    virtual bool getExtensionText(int index, StringBuffer& text) const = 0;
    virtual bool getFormatName(StringBuffer& text) const = 0;
    virtual bool getDescriptionText(StringBuffer& text) const = 0;
    virtual bool getCopyrightText(StringBuffer& text) const = 0;
    /// May throw `OVINException*`, which the codec choice deletes before it asks the next codec.
    virtual Decodability isDecodableFile(const FileSpecifier& file, FindFileInterface* finder) const = 0;
    /// Whether the codec can write an image of that pixel layout and size.
    virtual bool isEncodableImage(const DataModelAttributes& model, Size size) const = 0;
    /// A new open file, or null when the file cannot be opened.
    virtual ReadImageFileInterface* openImage(const FileSpecifier* file) const = 0;
    /// The same, with a locator for the image's side files.
    virtual ReadImageFileInterface* openImage(const FileSpecifier* file, FindFileInterface& finder) const = 0;
    /// A new writer not yet bound to a file.
    virtual WriteImageFileInterface* writeImage() const = 0;
    /// A new open file on the same file as `file`.
    virtual ReadImageFileInterface* cloneOpenImage(const ReadImageFileInterface* file) const = 0;

protected:
    ImageFormatCodec() = default;
    ImageFormatCodec(const ImageFormatCodec&) = default;
    ImageFormatCodec& operator=(const ImageFormatCodec&) = default;
};

/// Second base of codecs that read and write data streams; reached from an `ImageFormatCodec` by a
/// dynamic cross-cast. A codec without it cannot be used with streams, whatever its features say.
class OVIN_API ImageFormatCodecStreamingInterface {
public:
    virtual ~ImageFormatCodecStreamingInterface() = default;

    /// A new open file reading from `stream`, or null. The stream stays the caller's and must outlive the file.
    virtual ReadImageFileInterface* openImage(DataStreamInterface* stream) const = 0;
    /// A new writer writing to `stream`, or null. The stream stays the caller's and must outlive the writer.
    virtual WriteImageFileInterface* writeImage(DataStreamInterface* stream) const = 0;

protected:
    ImageFormatCodecStreamingInterface() = default;
    ImageFormatCodecStreamingInterface(const ImageFormatCodecStreamingInterface&) = default;
    ImageFormatCodecStreamingInterface& operator=(const ImageFormatCodecStreamingInterface&) = default;
};

/// The codec interface version a codec library was built for. The imaging session accepts a codec only
/// when the major version is `kCodecApiMajorVersion` (CodecVersion.h).
class OVIN_API FormatCodecApiVersionInterface {
public:
    virtual ~FormatCodecApiVersionInterface() = default;
    virtual unsigned majorVersion() const = 0;
    virtual unsigned minorVersion() const = 0;

protected:
    FormatCodecApiVersionInterface() = default;
    FormatCodecApiVersionInterface(const FormatCodecApiVersionInterface&) = default;
    FormatCodecApiVersionInterface& operator=(const FormatCodecApiVersionInterface&) = default;
};

/// Implemented by the host: finds the companion files of an image (world, TAB and resource files).
class OVIN_API FindFileInterface {
public:
    virtual ~FindFileInterface() = default;

    /// Finds a file by its own name. The library never calls it; by default nothing is found.
    virtual bool locateFile(const FileSpecifier& wanted, FileSpecifier& found)
    {
        (void)wanted;
        (void)found;
        return false;
    }
    /// Whether the host knows the companion file of `image` with that extension text, and where.
    virtual bool findFile(const ImageFormatCodec& codec, const FileSpecifier& image, const StringBuffer& extension,
                          FileSpecifier& found) = 0;

protected:
    FindFileInterface() = default;
    FindFileInterface(const FindFileInterface&) = default;
    FindFileInterface& operator=(const FindFileInterface&) = default;
};

/// An abstract file handle offered to hosts; nothing in the library implements or calls it.
class OVIN_API FileHandleInterface {
public:
    enum Mode : int { kModeRead = 1, kModeWrite = 2 };

    virtual ~FileHandleInterface() = default;
    virtual bool open(const FileSpecifier& file, Mode mode) = 0;
    virtual void close() = 0;
    /// The bytes read, or -1.
    virtual long long read(void* buffer, long long bytes) = 0;
    /// The bytes written, or -1.
    virtual long long write(const void* buffer, long long bytes) = 0;
    /// The new position from the start, or -1.
    virtual long long seek(long long position) = 0;
    virtual long long size() const = 0;

protected:
    FileHandleInterface() = default;
    FileHandleInterface(const FileHandleInterface&) = default;
    FileHandleInterface& operator=(const FileHandleInterface&) = default;
};

} // namespace Ovin
